#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "output/AlleleTable.h"
#include "output/BlockChain.h"
#include "base/CacheLines.h"

class AlleleSeries;

// Where the allele table a thread read last lies (of which series, in which
// of its runs) and how many tables of that run follow it in its block: the
// next table read is found from there (see AlleleSeries::operator[]).
struct AlleleSeriesPlace {
    const AlleleSeries* series = nullptr;
    uint64_t holding = 0;
    size_t table = 0;
    size_t run = 0;
    const std::byte* at = nullptr;
    size_t followers = 0;
};

// The allele tables of one population at one site (or of one template summed
// over the lattice), one per recorded generation, oldest first (model 1).
// Owned by the history and emptied at every swap, which gives its blocks back
// to the pool the next period takes them from (see BlockChain), so that
// recording allocates nothing once a history period has been held.
//
// The newest table is built in place (an AlleleTable kept for that), or built
// elsewhere and appended whole. When the next one starts, the newest is
// stored compactly: the tables of a run of generations whose slots hold the
// same allele values in the same order share one copy of those values, and
// each keeps only its concentrations: full doubles, or, in a series whose
// concentrations are only ever printed with four significant digits (a
// site's tables), the printed form (Decimal4), in half the room, or in a
// quarter when a table's concentrations share a window of decimal exponents
// (see Decimal4::narrow). The storage grows block by block as the tables
// come.
class AlleleSeries {
public:
    // Reads the tables in order (for range loops).
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AlleleTableView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = AlleleTableView;

        Iterator() = default;
        Iterator(const AlleleSeries* series, size_t k) : series_(series), k_(k) {}
        AlleleTableView operator*() const { return (*series_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++k_;
            return before;
        }
        bool operator==(const Iterator& other) const { return k_ == other.k_; }

    private:
        const AlleleSeries* series_ = nullptr;
        size_t k_ = 0;
    };

    AlleleSeries() = default;
    // A copy holds the same tables in blocks of its own.
    AlleleSeries(const AlleleSeries& other);
    AlleleSeries& operator=(const AlleleSeries& other);
    AlleleSeries(AlleleSeries&& other) noexcept;
    AlleleSeries& operator=(AlleleSeries&& other) noexcept;

    // Number of tables held.
    size_t size() const { return stored_ + (open_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    // Table k, oldest first (k < size()). Valid until the series changes.
    // Reading the tables in order is the quick way: the place after the
    // table read last on the thread is kept at hand.
    AlleleTableView operator[](size_t k) const {
        Kept& kept = keptPlace;
        if (k != stored_ && k == kept.table + 1 && kept.series == this && kept.holding == holding_ &&
            kept.followers > 0) {
            const Run& run = runs_[kept.run];
            kept.at += run.tables.bytes;
            kept.table = k;
            --kept.followers;
            return viewOf(run, kept.at);
        }
        return locateTable(k);
    }
    AlleleTableView back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

    // Starts the next table with `slotCount` empty slots.
    void startTable(size_t slotCount);
    // Appends a whole table built elsewhere (the open one is stored first).
    // `layout`, when not 0, names the table's values and slot ends: a table
    // appended next with the same name holds the same ones bit for bit (see
    // SiteGenotypes::layoutOf), so it shares the stored layout without
    // comparing it. Unnamed tables are compared.
    void appendTable(const AlleleTableView& table, uint64_t layout = 0);
    // Adds concentration c to allele v of slot s of the newest table (see
    // AlleleTable::add); starts a table of s + 1 slots when there is none.
    void add(size_t slot, float value, double concentration) {
        if (!open_) startTable(slot + 1);
        newest_->add(slot, value, concentration);
    }
    // Adds concentration concentrations[i] to allele values[i] of slot s of
    // the newest table for every i in order (see AlleleTable::addSlot).
    void addSlot(size_t slot, std::span<const float> values, std::span<const double> concentrations) {
        if (!open_) startTable(slot + 1);
        newest_->addSlot(slot, values, concentrations);
    }
    // The newest table, to add to in place (a table of `slotCount` empty
    // slots is started when none is open).
    AlleleTable& newest(size_t slotCount) {
        if (!open_) startTable(slotCount);
        return *newest_;
    }
    // Stores the concentrations of later tables in their printed form (see
    // Decimal4): for a series whose concentrations are read only to be
    // printed with four significant digits. Reading one back gives the
    // nearest double of its text; the open table keeps full doubles. Set
    // while the series holds no stored table (the history sets it on a
    // site's series when it makes it).
    void keepPrinted() { printed_ = true; }
    bool keepsPrinted() const { return printed_; }
    // The bytes of the blocks holding the stored tables.
    size_t bytesHeld() const { return chain_.bytesHeld(); }
    // Asks for the memory where the next stored table most likely goes
    // (nothing changes).
    void prefetchAppend() const {
        if (const std::byte* next = chain_.nextAt()) prefetchLines(next, 1);
    }
    // Forgets every table and gives the blocks back to the pool.
    void clear();

private:
    // Stores the newest table compactly.
    void storeNewest();
    // Stores a complete table compactly as the next one (`layout`: see
    // appendTable).
    void store(const AlleleTableView& table, uint64_t layout = 0);

    // Consecutive stored tables of one layout (the same slot ends and
    // values, kept once in the chain) and one form of concentrations; the
    // tables' concentrations follow in the chain. A narrow table begins with
    // its base exponent (16 bits), then one 16-bit form per pair.
    struct Run {
        size_t firstTable;
        const float* values;
        const uint32_t* ends;
        BlockChain::Stretch tables;
        uint32_t slotCount;
        uint32_t pairCount;
        bool narrow;
    };
    std::vector<Run> runs_;
    using Kept = AlleleSeriesPlace;
    static inline thread_local Kept keptPlace;
    // Table k found from the runs (the place kept for the next read).
    AlleleTableView locateTable(size_t k) const;
    // The stored table of a run whose concentrations lie at `at`.
    AlleleTableView viewOf(const Run& run, const std::byte* at) const {
        ConcentrationList list;
        if (run.narrow) {
            int16_t base;
            std::memcpy(&base, at, sizeof base);
            list = ConcentrationList(reinterpret_cast<const uint16_t*>(at + sizeof base), base);
        } else if (printed_) {
            list = ConcentrationList(reinterpret_cast<const Decimal4*>(at));
        } else {
            list = ConcentrationList(reinterpret_cast<const double*>(at));
        }
        return AlleleTableView(run.values, list, run.ends, run.slotCount);
    }
    // The last run's layout name (0: none) and form, kept here so that a
    // table of the same layout and form reads nothing of the runs.
    uint64_t lastLayout_ = 0;
    bool lastNarrow_ = false;
    BlockChain chain_;
    size_t stored_ = 0;
    // The newest table, built in place (made at the first table started).
    std::unique_ptr<AlleleTable> newest_;
    bool open_ = false;
    bool printed_ = false;
    // Names what the series holds, anew whenever stored tables may have
    // gone (emptied, assigned, moved): a place kept at hand by operator[]
    // is used only for the series and name it was found for.
    uint64_t holding_ = nextHolding();
    static uint64_t nextHolding();
};
