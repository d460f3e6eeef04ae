/*
 * Fills the slots of the genotype-list transport buffer: construction and reset both leave one
 * cleared slot per population, and addSlot gives a population added during the pass one zero-size
 * arrival per genotype position.
 */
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
    // A reused slot may still hold the previous generation's outcome, so it is marked not ready.
    slot.result.ready = false;
    return slot;
}

void MonoPopBuffer::addSlot(size_t genotypeCount) {
    Slot& slot = newSlot();
    for (size_t r = 0; r < genotypeCount; ++r) {
        GenotypeMove& move = slot.incoming.append();
        move.position = static_cast<int32_t>(r);
        move.genotype = -1;
        move.size = 0.0;
    }
}
