#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

// The allele concentrations of one population (or of one template summed over
// the lattice) at one recorded generation (model 1): one list per gene slot,
// each list holding (allele value, concentration) pairs in the order in which
// the values first appeared. Owned by the history's series.
class AlleleTable {
public:
    // One allele value with the summed concentration of the genotypes carrying it.
    struct Pair {
        float value;
        double concentration;
    };

    AlleleTable() = default;
    // A table with `slotCount` empty slot lists.
    explicit AlleleTable(size_t slotCount) : ends_(slotCount, 0) {}

    // True when two allele values count as the same allele: they differ by
    // less than 0.001, computed in single precision.
    static bool sameAllele(float a, float b);

    // Adds concentration c to the first pair of slot s holding the same allele
    // as v, or appends (v, c). A slot beyond the table extends it. Small slots
    // are searched in order; once a slot holds many pairs the table keeps a
    // value order of every slot and finds a pair in O(log n), so that a gene
    // of thousands of alleles costs n log n per table, not n squared.
    void add(size_t slot, float value, double concentration);

    size_t slotCount() const { return ends_.size(); }
    // The pairs of slot s (empty for a slot beyond the table).
    std::span<const Pair> slot(size_t s) const;
    // The concentration of the first pair of slot s holding the same allele
    // as v; none when there is no such pair. O(log n).
    std::optional<double> concentrationOf(size_t slot, float value) const;

private:
    // Position (within slot s) of the first pair holding the same allele as
    // v, and where v goes in the slot's value order.
    struct Found {
        std::optional<uint32_t> position;
        uint32_t orderAt;
    };
    Found find(size_t slot, float value) const;
    // Builds the value order of every slot (the table has grown large).
    void buildOrder();

    // The pairs of all slots in one list, grouped by slot: slot s holds the
    // positions [end of slot s - 1, ends_[s]). One allocation per table keeps
    // a history period of tables compact.
    std::vector<Pair> pairs_;
    // Per slot, grouped like pairs_: the positions of its pairs within the
    // slot, in ascending value order (not-a-number last). Empty until a slot
    // holds many pairs: small tables need no second allocation.
    std::vector<uint32_t> order_;
    boost::container::small_vector<uint32_t, 6> ends_;
};
