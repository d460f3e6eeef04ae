#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "world/CellBuffer.h"
#include "world/ReusableList.h"

// One arrival recorded in a SpectraBuffer slot: where the individuals come
// from (the flat index of their site and their population's registry index
// there; the genome is read from a snapshot taken before the apply pass, so
// no genome is copied per arrival), how many arrive, and a flag (true for
// individuals moved by chemotaxis). Sixteen bytes: a site's arrivals are read
// in a few cache lines.
struct SpectraIncomingEntry {
    // Source of an entry that has none (the placeholder beyond the slots, or
    // a site index beyond what an entry holds).
    static constexpr size_t NO_SITE = UINT32_MAX;

    double amount = 0.0;
    uint32_t site = UINT32_MAX;
    signed population : 31 = -1;
    bool flag : 1 = false;
};
static_assert(sizeof(SpectraIncomingEntry) == 16);

// The transport buffer of one site in the allele-spectra model
// (POP_MODEL_TYPE 2). Besides the concentration changes and new stores of
// CellBuffer it keeps, per population slot (slot i is the site's population at
// registry index i when the buffer was made; slots added later go to the end):
// the incoming entries, the outflow, two tables from an allele value to an
// amount (the second is the chemotaxis table: individuals moved in, keyed by
// their sensitivity allele; nothing writes the first one yet) and, once for
// the buffer, a list of floats. Made by the transport pass, read by the apply
// pass; the transport step keeps the object and refills it every generation
// (reset) so that its storage is reused.
class SpectraBuffer : public CellBuffer {
public:
    // Deltas zero, one empty store entry per population, and per population a
    // slot with no incoming entries, outflow 0 and two empty tables.
    SpectraBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount);

    // Makes the buffer equal to a freshly constructed one with these counts,
    // keeping the storage of its lists.
    void reset(uint32_t nsCount, uint32_t ssCount, size_t populationCount);

    int32_t model() const override { return 2; }

    // Number of population slots.
    size_t slotCount() const { return slots_.size(); }
    // Appends a slot for a population added to the site during the transport
    // pass: outflow 0, empty tables, and one incoming entry (flag false,
    // amount 0, the new population itself as source: population `population`
    // of the site of flat index `site`). Store entries are appended
    // separately (appendStores).
    void addSlot(size_t site, int32_t population);
    // Appends an entry (the source population, the amount, the flag) to slot
    // i's incoming list; an index beyond the slots is ignored.
    void addIncoming(size_t i, size_t site, int32_t population, double amount, bool flag) {
        if (i >= slots_.size()) return;
        SpectraIncomingEntry& entry = slots_[i].incoming.append();
        entry.flag = flag;
        entry.amount = amount;
        entry.site = site < SpectraIncomingEntry::NO_SITE ? static_cast<uint32_t>(site) : UINT32_MAX;
        entry.population = population;
    }
    // A copy of slot i's incoming list. For an index beyond the slots: a list
    // with one entry (flag true, amount 0, no source).
    std::vector<SpectraIncomingEntry> incoming(size_t i) const;
    // Slot i's incoming entries without copying (empty beyond the slots);
    // valid until the buffer changes. Used by the apply pass.
    std::span<const SpectraIncomingEntry> incomingEntries(size_t i) const;

    // Slot i's outflow (0 beyond the slots).
    double outflow(size_t i) const;
    // Sets slot i's outflow; an index beyond the slots is ignored.
    void setOutflow(size_t i, double amount);

    // Copies of slot i's tables (empty beyond the slots).
    std::map<float, float> firstTable(size_t i) const;
    std::map<float, float> secondTable(size_t i) const;
    // Adds amount to the second-table entry of exactly this key, creating it
    // with the amount when missing; an index beyond the slots is ignored.
    void addToSecondTable(size_t i, float key, float amount);

    // The buffer's list of floats (empty when made).
    std::vector<float>& floats() { return floats_; }
    const std::vector<float>& floats() const { return floats_; }

private:
    // A table kept as a list of (key, amount) pairs in ascending key order;
    // clearing it keeps its storage.
    using Table = std::vector<std::pair<float, float>>;
    struct Slot {
        ReusableList<SpectraIncomingEntry> incoming;
        double outflow = 0.0;
        Table first;
        Table second;
    };
    // Appends a cleared slot (reusing kept storage).
    Slot& newSlot();
    static std::map<float, float> toMap(const Table& table);

    ReusableList<Slot> slots_;
    std::vector<float> floats_;
};
