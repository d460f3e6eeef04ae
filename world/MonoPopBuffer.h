#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "population/Genotype.h"
#include "world/CellBuffer.h"
#include "world/ReusableList.h"

// The transport buffer of one site in the genotype-list model
// (POP_MODEL_TYPE 1): besides the concentration changes and new stores of
// CellBuffer, per population slot (slot i is the site's population at
// registry index i) the genotype records that arrive from neighbours and the
// records that leave. Records are owned copies. Made by the transport pass,
// read by the apply pass; the transport step keeps the object and refills it
// every generation (reset) so that its storage is reused.
class MonoPopBuffer : public CellBuffer {
public:
    // Deltas zero, one empty store entry and one empty slot per population.
    MonoPopBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount);

    // Makes the buffer equal to a freshly constructed one with these counts,
    // keeping the storage of its lists.
    void reset(uint32_t nsCount, uint32_t ssCount, size_t populationCount);

    // Number of population slots.
    size_t slotCount() const { return slots_.size(); }
    // Appends a slot for a population added to the site during the transport
    // pass: its incoming list holds copies of the given records with size 0,
    // its outgoing list is empty. Store entries are appended separately
    // (appendStores).
    void addSlot(std::span<const Genotype> records);
    // Appends a copy of `record` with size `size` to slot i's incoming /
    // outgoing list; an index beyond the slots is ignored.
    void addIncoming(size_t i, const Genotype& record, double size);
    void addOutgoing(size_t i, const Genotype& record, double size);
    // The records of slot i (empty beyond the slots); valid until the buffer
    // changes.
    std::span<const Genotype> incoming(size_t i) const;
    std::span<const Genotype> outgoing(size_t i) const;

private:
    struct Slot {
        ReusableList<Genotype> incoming;
        ReusableList<Genotype> outgoing;
    };
    // Appends a cleared slot (reusing kept storage).
    Slot& newSlot();

    ReusableList<Slot> slots_;
};
