#pragma once
#include <algorithm>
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

// The outcome of one generation's moves for a population of the genotype-list
// model, worked out by the transport pass itself when every move of the
// population is made there (no chemotaxis in the lattice): the genotype sizes
// after the departures and the arrivals, the population size, the new stores
// and the arrivals of genotypes the population lacks, in order. The
// departures are taken first and the arrivals after them, each in the order
// made, as the apply pass takes the moves it replays: the same operations in
// the same order, so the same numbers. The sizes and stores are views of
// flat tables the population transport keeps (laid out as the values it
// takes), valid until its next pass.
struct MonoPopResult {
    // Set by start(); the apply pass then uses this outcome.
    bool ready = false;
    // Genotype sizes by position in the population's list.
    std::span<double> sizes;
    // The population size.
    double size = 0.0;
    // Set by setStores(): the new stores are these (not the buffer's entries).
    bool storesSet = false;
    std::span<const double> nsStore;
    std::span<const double> ssStore;
    // Arrivals with position -1, by genotype id.
    ReusableList<GenotypeMove> newGenotypes;

    // Starts from the population's size and genotype sizes, copied into
    // `room` (as many values), which holds the sizes from then on.
    void start(std::span<double> room, std::span<const double> genotypeSizes, double populationSize) {
        ready = true;
        std::copy(genotypeSizes.begin(), genotypeSizes.end(), room.begin());
        sizes = room.first(genotypeSizes.size());
        size = populationSize;
        storesSet = false;
        newGenotypes.clear();
    }
    // The new stores are kept in these values.
    void setStores(std::span<const double> ns, std::span<const double> ss) {
        storesSet = true;
        nsStore = ns;
        ssStore = ss;
    }
    // `moved` individuals leave the genotype at `position`.
    void leave(int32_t position, double moved) {
        if (position >= 0 && static_cast<size_t>(position) < sizes.size()) {
            double& at = sizes[static_cast<size_t>(position)];
            at = std::max(0.0, at - moved);
        }
        size -= moved;
    }
    // `moved` individuals arrive at the genotype at `position` (-1: the
    // genotype of id `genotype`, which the list lacks).
    void arrive(int32_t position, int32_t genotype, double moved) {
        if (position >= 0) {
            if (static_cast<size_t>(position) < sizes.size()) sizes[static_cast<size_t>(position)] += moved;
        } else {
            GenotypeMove& move = newGenotypes.append();
            move.position = -1;
            move.genotype = genotype;
            move.size = moved;
        }
        size += moved;
    }
};

// The transport buffer of one site in the genotype-list model
// (POP_MODEL_TYPE 1): besides the concentration changes and new stores of
// CellBuffer, per population slot (slot i is the site's population at
// registry index i) the genotypes that arrive from neighbours and those that
// leave, or the outcome of those moves (MonoPopResult) when the transport
// pass worked it out. Made by the transport pass, read by the apply pass;
// the transport step keeps the object and refills it every generation (reset)
// so that its storage is reused.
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
    std::span<const GenotypeMove> incoming(size_t i) const {
        return i < slots_.size() ? slots_[i].incoming.view() : std::span<const GenotypeMove>{};
    }
    std::span<const GenotypeMove> outgoing(size_t i) const {
        return i < slots_.size() ? slots_[i].outgoing.view() : std::span<const GenotypeMove>{};
    }
    // The outcome of slot i's moves (not ready until started); null beyond
    // the slots.
    MonoPopResult* result(size_t i) { return i < slots_.size() ? &slots_[i].result : nullptr; }
    const MonoPopResult* result(size_t i) const { return i < slots_.size() ? &slots_[i].result : nullptr; }
    // The bytes of the slots in use (for asking for their cache lines).
    std::span<const std::byte> slotBytes() const { return std::as_bytes(slots_.view()); }

private:
    struct Slot {
        ReusableList<GenotypeMove> incoming;
        ReusableList<GenotypeMove> outgoing;
        MonoPopResult result;
    };
    // Appends a cleared slot (reusing kept storage).
    Slot& newSlot();

    ReusableList<Slot> slots_;
};
