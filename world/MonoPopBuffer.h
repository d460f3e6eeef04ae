#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "population/Genotype.h"
#include "world/CellBuffer.h"
#include "world/ReusableList.h"

// Individuals of one genotype that arrive at or leave a population during
// the transport step. `position` is the genotype's place in the list of the
// population the entry belongs to (the receiving population for arrivals, the
// leaving one for departures); it refers to the list as it stands during the
// transport pass, which the apply pass only extends at the end. An arrival
// whose genotype that population does not carry yet has position -1; the
// buffer then keeps a copy of the genotype (MonoPopBuffer::arrivingRecord).
struct GenotypeMove {
    int32_t position = -1;
    int32_t copy = -1;  // index of the kept copy, -1 when none is kept
    double size = 0.0;
};

// The transport buffer of one site in the genotype-list model
// (POP_MODEL_TYPE 1): besides the concentration changes and new stores of
// CellBuffer, per population slot (slot i is the site's population at
// registry index i) the genotypes that arrive from neighbours and those that
// leave. Made by the transport pass, read by the apply pass; the transport
// step keeps the object and refills it every generation (reset) so that its
// storage is reused.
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
    // pass, given that population's genotype list: every genotype arrives
    // with size 0 (at its own position), nothing leaves. Store entries are
    // appended separately (appendStores).
    void addSlot(std::span<const Genotype> records);
    // Records `size` individuals of `record` arriving at slot i's population,
    // whose list holds that genotype at `position` (-1: not at all, a copy is
    // kept). An index beyond the slots is ignored.
    void addIncoming(size_t i, const Genotype& record, double size, int32_t position);
    // Records `size` individuals leaving slot i's population from its genotype
    // at `position`. An index beyond the slots is ignored.
    void addOutgoing(size_t i, int32_t position, double size);
    // The arrivals / departures of slot i in the order recorded (empty beyond
    // the slots); valid until the buffer changes.
    std::span<const GenotypeMove> incoming(size_t i) const;
    std::span<const GenotypeMove> outgoing(size_t i) const;
    // The kept copy of an arrival of slot i with position -1 (its size is the
    // moved size); null for other arrivals or beyond the slots.
    const Genotype* arrivingRecord(size_t i, const GenotypeMove& arrival) const;

private:
    struct Slot {
        ReusableList<GenotypeMove> incoming;
        ReusableList<GenotypeMove> outgoing;
        ReusableList<Genotype> copies;
    };
    // Appends a cleared slot (reusing kept storage).
    Slot& newSlot();

    ReusableList<Slot> slots_;
};
