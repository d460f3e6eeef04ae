#include "world/MonoPopBuffer.h"

MonoPopBuffer::MonoPopBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount)
    : CellBuffer(nsCount, ssCount, populationCount) {
    for (size_t i = 0; i < populationCount; ++i) newSlot();
}

void MonoPopBuffer::reset(uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    nsDelta().assign(nsCount, 0.0f);
    ssDelta().assign(ssCount, 0.0f);
    nsStores().resize(populationCount);
    ssStores().resize(populationCount);
    for (auto& entry : nsStores()) entry.clear();
    for (auto& entry : ssStores()) entry.clear();
    slots_.clear();
    for (size_t i = 0; i < populationCount; ++i) newSlot();
}

MonoPopBuffer::Slot& MonoPopBuffer::newSlot() {
    Slot& slot = slots_.append();
    slot.incoming.clear();
    slot.outgoing.clear();
    return slot;
}

void MonoPopBuffer::addSlot(std::span<const Genotype> records) {
    Slot& slot = newSlot();
    for (const Genotype& record : records) {
        Genotype& copy = slot.incoming.append();
        copy = record;
        copy.size = 0.0;
    }
}

void MonoPopBuffer::addIncoming(size_t i, const Genotype& record, double size) {
    if (i >= slots_.size()) return;
    Genotype& copy = slots_[i].incoming.append();
    copy = record;
    copy.size = size;
}

void MonoPopBuffer::addOutgoing(size_t i, const Genotype& record, double size) {
    if (i >= slots_.size()) return;
    Genotype& copy = slots_[i].outgoing.append();
    copy = record;
    copy.size = size;
}

std::span<const Genotype> MonoPopBuffer::incoming(size_t i) const {
    if (i >= slots_.size()) return {};
    return slots_[i].incoming.view();
}

std::span<const Genotype> MonoPopBuffer::outgoing(size_t i) const {
    if (i >= slots_.size()) return {};
    return slots_[i].outgoing.view();
}
