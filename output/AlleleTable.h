#pragma once
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "output/Decimal4.h"

// One allele value with the summed concentration of the genotypes carrying it.
struct AllelePair {
    float value;
    double concentration;
};

// The concentrations of a table's pairs as stored: full doubles, or (for
// tables whose concentrations are only printed) the four-digit form that
// %.4g prints, whole (Decimal4) or in its 16-bit form around a decimal
// exponent (see Decimal4::narrow). Reads one concentration as a double
// either way.
class ConcentrationList {
public:
    ConcentrationList() = default;
    explicit ConcentrationList(const double* exact) : exact_(exact) {}
    explicit ConcentrationList(const Decimal4* printed) : printed_(printed) {}
    ConcentrationList(const uint16_t* narrow, int base) : narrow_(narrow), base_(base) {}

    double operator[](size_t p) const { return exact_ ? exact_[p] : printedAt(p).toDouble(); }
    // The same list from position `offset` on.
    ConcentrationList from(size_t offset) const {
        if (exact_) return ConcentrationList(exact_ + offset);
        if (printed_) return ConcentrationList(printed_ + offset);
        return ConcentrationList(narrow_ + offset, base_);
    }
    // The full doubles (null when the list is kept printed).
    const double* exact() const { return exact_; }
    // True when the list holds the printed forms; printedAt reads them.
    bool isPrinted() const { return exact_ == nullptr; }
    Decimal4 printedAt(size_t p) const {
        return printed_ ? printed_[p] : Decimal4::fromNarrow(narrow_[p], base_);
    }

private:
    const double* exact_ = nullptr;
    const Decimal4* printed_ = nullptr;
    const uint16_t* narrow_ = nullptr;
    int base_ = 0;
};

// The pairs of one slot of an allele table, read in place from parallel lists
// of values and concentrations (the table's own, or a series' compact copy).
// Valid while the storage it reads is neither changed nor freed.
class AllelePairs {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AllelePair;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = AllelePair;

        Iterator() = default;
        Iterator(const float* values, ConcentrationList concentrations)
            : values_(values), concentrations_(concentrations) {}
        AllelePair operator*() const { return AllelePair{values_[at_], concentrations_[at_]}; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return values_ + at_ == other.values_ + other.at_; }

    private:
        const float* values_ = nullptr;
        ConcentrationList concentrations_;
        size_t at_ = 0;
    };

    AllelePairs() = default;
    AllelePairs(const float* values, ConcentrationList concentrations, size_t size)
        : values_(values), concentrations_(concentrations), size_(size) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    AllelePair operator[](size_t p) const { return AllelePair{values_[p], concentrations_[p]}; }
    Iterator begin() const { return Iterator(values_, concentrations_); }
    Iterator end() const { return Iterator(values_ + size_, concentrations_); }
    // The value of pair p alone.
    float valueAt(size_t p) const { return values_[p]; }
    // The concentrations as stored.
    const ConcentrationList& concentrations() const { return concentrations_; }

private:
    const float* values_ = nullptr;
    ConcentrationList concentrations_;
    size_t size_ = 0;
};

// A read-only look at one allele table: per slot, the pairs in the order in
// which their values first appeared. `ends` holds, per slot, the position
// (within the table's values) after its last pair. Valid while the storage it
// reads is neither changed nor freed.
class AlleleTableView {
public:
    AlleleTableView() = default;
    AlleleTableView(const float* values, ConcentrationList concentrations, const uint32_t* ends, size_t slotCount)
        : values_(values), concentrations_(concentrations), ends_(ends), slotCount_(slotCount) {}

    size_t slotCount() const { return slotCount_; }
    // The pairs of slot s (empty for a slot beyond the table).
    AllelePairs slot(size_t s) const {
        if (s >= slotCount_) return {};
        const uint32_t begin = s == 0 ? 0 : ends_[s - 1];
        return AllelePairs(values_ + begin, concentrations_.from(begin), ends_[s] - begin);
    }

    // The storage read: all values and concentrations of the table (slot
    // by slot) and the slot ends.
    size_t pairCount() const { return slotCount_ == 0 ? 0 : ends_[slotCount_ - 1]; }
    const float* values() const { return values_; }
    const ConcentrationList& concentrations() const { return concentrations_; }
    const uint32_t* ends() const { return ends_; }

private:
    const float* values_ = nullptr;
    ConcentrationList concentrations_;
    const uint32_t* ends_ = nullptr;
    size_t slotCount_ = 0;
};

// The allele concentrations of one population (or of one template summed over
// the lattice) at one recorded generation (model 1): one list per gene slot,
// each list holding (allele value, concentration) pairs in the order in which
// the values first appeared. The history builds each table in one of these
// and keeps it compactly in an AlleleSeries; the writers use them as
// look-up tables.
class AlleleTable {
public:
    using Pair = AllelePair;

    AlleleTable() = default;
    // A table with `slotCount` empty slot lists.
    explicit AlleleTable(size_t slotCount) : ends_(slotCount, 0) {}

    // True when two allele values count as the same allele: they differ by
    // less than 0.001, computed in single precision.
    static bool sameAllele(float a, float b) {
        const float difference = a - b;
        return std::fabs(difference) < 0.001f;
    }

    // Adds concentration c to the first pair of slot s holding the same allele
    // as v, or appends (v, c). A slot beyond the table extends it. Small slots
    // are searched in order; once a slot holds many pairs the table keeps a
    // value order of every slot and finds a pair in O(log n), so that a gene
    // of thousands of alleles costs n log n per table, not n squared.
    void add(size_t slot, float value, double concentration);
    // The place (in the whole table, valid until a pair is added to an
    // earlier slot) of the pair that add(slot, value, concentration) would
    // add to, without adding; or, when there is none, appends (v, c) as add()
    // does and gives its place with `appended` set.
    size_t place(size_t slot, float value, double concentration, bool& appended);
    // The places of the pairs that place(slot, values[i], concentration, ...)
    // gives for i = 0 .. count - 1 in turn (each new value appended with
    // `concentration`), written to places[i]: valid until a pair is added to
    // an earlier slot. A slot asked again for the same few values while the
    // table has not changed since gets the places it got then.
    void placeAll(size_t slot, const float* values, size_t count, double concentration, uint32_t* places) {
        if (count <= memoValues && slot < memos_.size() && slot < ends_.size()) {
            const PlaceMemo& memo = memos_[slot];
            if (memo.clearing == clearing_ && memo.pairs == values_.size() && memo.count == count) {
                bool same = true;
                for (size_t i = 0; i < count; ++i) same = same && std::bit_cast<uint32_t>(values[i]) == memo.bits[i];
                if (same) {
                    for (size_t i = 0; i < count; ++i) places[i] = memo.places[i];
                    return;
                }
            }
        }
        placeAndRemember(slot, values, count, concentration, places);
    }
    // The places that placeAll gives for the values of several slots in
    // turn, slot 0 first: slot s's values are values[ends[s - 1] - first,
    // ends[s] - first) (from 0 for slot 0), their places at the same
    // positions of the list given (the table's, valid until the next call).
    // Bit s of `distinct` is set when slot s's places are all different
    // (never for a slot past 63 or of more than 8 values). Asked again for
    // the same finite values (bit for bit) and slot ends while no pair has
    // been added since, the table gives the places it gave then without
    // looking them up.
    const uint32_t* placeSlots(const float* values, const uint32_t* ends, uint32_t first, size_t slotCount,
                               double concentration, uint64_t& distinct) {
        const size_t count = slotCount == 0 ? 0 : ends[slotCount - 1] - first;
        const SlotsMemo& memo = slotsMemo_;
        if (memo.clearing == clearing_ && memo.pairs == values_.size() && memo.ends.size() == slotCount &&
            memo.bits.size() == count) {
            const uint32_t* keptEnds = memo.ends.data();
            const uint32_t* keptBits = memo.bits.data();
            uint32_t differ = 0;
            for (size_t s = 0; s < slotCount; ++s) differ |= (ends[s] - first) ^ keptEnds[s];
            for (size_t i = 0; i < count; ++i) differ |= std::bit_cast<uint32_t>(values[i]) ^ keptBits[i];
            if (differ == 0) {
                distinct = memo.distinct;
                return memo.places.data();
            }
        }
        return placeSlotsAfresh(values, ends, first, slotCount, concentration, distinct);
    }
    // The concentration of the pair at a place given by place().
    double& concentrationAt(size_t place) { return concentrations_[place]; }
    // Adds concentration concentrations[i] to allele values[i] of slot s for
    // every i in order: the same as add() for each, faster when neighbouring
    // values repeat (both lists of one length).
    void addSlot(size_t slot, std::span<const float> values, std::span<const double> concentrations);
    // Empties the table and gives it `slotCount` empty slots; the lists keep
    // their capacity, so that a table refilled every generation allocates
    // nothing once it has reached its size.
    void clear(size_t slotCount);

    size_t slotCount() const { return ends_.size(); }
    // The pairs of slot s (empty for a slot beyond the table).
    AllelePairs slot(size_t s) const { return view().slot(s); }
    // The concentration of the first pair of slot s holding the same allele
    // as v; none when there is no such pair. O(log n).
    std::optional<double> concentrationOf(size_t slot, float value) const;
    // The whole table (valid until the table changes).
    AlleleTableView view() const {
        return AlleleTableView(values_.data(), ConcentrationList(concentrations_.data()), ends_.data(), ends_.size());
    }

private:
    // Position (within slot s) of the first pair holding the same allele as
    // v, and where v goes in the slot's value order.
    struct Found {
        std::optional<uint32_t> position;
        uint32_t orderAt;
    };
    Found find(size_t slot, float value) const;
    // Appends (v, c) to slot s, whose pairs lie at [begin, end); `orderAt` is
    // its place in the slot's value order.
    void append(size_t slot, uint32_t begin, uint32_t end, uint32_t orderAt, float value, double concentration);
    // placeAll without its remembered places: finds or makes the pairs, and
    // remembers them when they are few and finite.
    void placeAndRemember(size_t slot, const float* values, size_t count, double concentration, uint32_t* places);
    // placeSlots without its remembered places: finds or makes the pairs,
    // and remembers them when every value is finite.
    const uint32_t* placeSlotsAfresh(const float* values, const uint32_t* ends, uint32_t first, size_t slotCount,
                                     double concentration, uint64_t& distinct);
    // Builds the value order of every slot (the table has grown large).
    void buildOrder();

    // The pairs of all slots as two parallel lists, grouped by slot: slot s
    // holds the positions [end of slot s - 1, ends_[s]).
    std::vector<float> values_;
    std::vector<double> concentrations_;
    // Per slot, grouped like the pairs: the positions of its pairs within the
    // slot, in ascending value order (not-a-number last). Empty until a slot
    // holds many pairs: small tables need no look-up structure.
    std::vector<uint32_t> order_;
    boost::container::small_vector<uint32_t, 6> ends_;
    // Per slot, the last few values placeAll placed there (bit for bit) and
    // their places, with the table's number of pairs after that and the
    // clearing it belongs to: while no pair has been added since, the same
    // values have the same places.
    static constexpr size_t memoValues = 4;
    struct PlaceMemo {
        uint64_t clearing = 0;
        size_t pairs = 0;
        uint32_t count = 0;
        std::array<uint32_t, memoValues> bits{};
        std::array<uint32_t, memoValues> places{};
    };
    std::vector<PlaceMemo> memos_;
    // What placeSlots last answered: the values' bits, the slot ends (from
    // the first value), the places and the distinct slots, with the table's
    // number of pairs after that and its clearing (0: nothing kept).
    struct SlotsMemo {
        uint64_t clearing = 0;
        size_t pairs = 0;
        uint64_t distinct = 0;
        std::vector<uint32_t> bits;
        std::vector<uint32_t> ends;
        std::vector<uint32_t> places;
    };
    SlotsMemo slotsMemo_;
    // Counts the clearings (a memo of an earlier one is stale).
    uint64_t clearing_ = 1;
};
