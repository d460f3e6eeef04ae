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
// whose genotype that population does not carry yet has position -1 and names
// the genotype by its id (LatticeGenotypes) instead: no copy of the genotype
// is kept.
struct GenotypeMove {
    int32_t position = -1;
    int32_t genotype = -1;  // genotype id of an arrival with position -1, else -1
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

    int32_t model() const override { return 1; }

    // Number of population slots.
    size_t slotCount() const { return slots_.size(); }
    // Appends a slot for a population added to the site during the transport
    // pass, given the size of that population's genotype list: every genotype
    // arrives with size 0 (at its own position), nothing leaves. Store
    // entries are appended separately (appendStores).
    void addSlot(size_t genotypeCount);
    // Records `size` individuals arriving at slot i's population, whose list
    // holds their genotype at `position`; with position -1 (the list lacks
    // it) `genotype` names the arriving genotype's id. An index beyond the
    // slots is ignored.
    void addIncoming(size_t i, int32_t position, int32_t genotype, double size) {
        if (i >= slots_.size()) return;
        GenotypeMove& move = slots_[i].incoming.append();
        move.position = position;
        move.genotype = position < 0 ? genotype : -1;
        move.size = size;
    }
    // Records `size` individuals leaving slot i's population from its genotype
    // at `position`. An index beyond the slots is ignored.
    void addOutgoing(size_t i, int32_t position, double size) {
        if (i >= slots_.size()) return;
        GenotypeMove& move = slots_[i].outgoing.append();
        move.position = position;
        move.genotype = -1;
        move.size = size;
    }
    // The arrivals / departures of slot i in the order recorded (empty beyond
    // the slots); valid until the buffer changes.
    std::span<const GenotypeMove> incoming(size_t i) const;
    std::span<const GenotypeMove> outgoing(size_t i) const;

private:
    struct Slot {
        ReusableList<GenotypeMove> incoming;
        ReusableList<GenotypeMove> outgoing;
    };
    // Appends a cleared slot (reusing kept storage).
    Slot& newSlot();

    ReusableList<Slot> slots_;
};
