#include "world/MonoPopBuffer.h"

MonoPopBuffer::MonoPopBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount)
    : CellBuffer(nsCount, ssCount, populationCount) {
    for (size_t i = 0; i < populationCount; ++i) newSlot();
}

void MonoPopBuffer::reset(uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    resetBase(nsCount, ssCount, populationCount);
    slots_.clear();
    for (size_t i = 0; i < populationCount; ++i) newSlot();
}

MonoPopBuffer::Slot& MonoPopBuffer::newSlot() {
    Slot& slot = slots_.append();
    slot.incoming.clear();
    slot.outgoing.clear();
    slot.copies.clear();
    return slot;
}

void MonoPopBuffer::addSlot(std::span<const Genotype> records) {
    Slot& slot = newSlot();
    for (size_t r = 0; r < records.size(); ++r) {
        GenotypeMove& move = slot.incoming.append();
        move.position = static_cast<int32_t>(r);
        move.copy = -1;
        move.size = 0.0;
    }
}

void MonoPopBuffer::addIncoming(size_t i, const Genotype& record, double size, int32_t position) {
    if (i >= slots_.size()) return;
    Slot& slot = slots_[i];
    GenotypeMove& move = slot.incoming.append();
    move.position = position;
    move.copy = -1;
    move.size = size;
    if (position < 0) {
        move.copy = static_cast<int32_t>(slot.copies.size());
        Genotype& copy = slot.copies.append();
        copy = record;
        copy.size = size;
    }
}

void MonoPopBuffer::addOutgoing(size_t i, int32_t position, double size) {
    if (i >= slots_.size()) return;
    GenotypeMove& move = slots_[i].outgoing.append();
    move.position = position;
    move.copy = -1;
    move.size = size;
}

std::span<const GenotypeMove> MonoPopBuffer::incoming(size_t i) const {
    if (i >= slots_.size()) return {};
    return slots_[i].incoming.view();
}

std::span<const GenotypeMove> MonoPopBuffer::outgoing(size_t i) const {
    if (i >= slots_.size()) return {};
    return slots_[i].outgoing.view();
}

const Genotype* MonoPopBuffer::arrivingRecord(size_t i, const GenotypeMove& arrival) const {
    if (i >= slots_.size() || arrival.copy < 0) return nullptr;
    const auto& copies = slots_[i].copies;
    const auto copy = static_cast<size_t>(arrival.copy);
    return copy < copies.size() ? &copies[copy] : nullptr;
}
