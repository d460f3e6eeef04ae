#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/AlleleTable.h"
#include "output/GeneSlots.h"
#include "population/PopulationGenome.h"

class AlleleSeries;
class AlleleTable;
class PolymorphPopulation;
class PopulationRegistry;

// The genotypes of one site's populations as one recording pass reads them
// (model 1), so that the site's allele tables and the whole-lattice totals
// are both filled from one read of the populations' genotype lists. Owned by
// the history, one per site.
//
// Per population it keeps its gene slots (taken from its first genotype, see
// GeneSlots), the genotype sizes and every genotype's allele values as read
// (for the next read to compare with). When every genotype shares the first
// one's list lengths and carries finite values, it also keeps, slot by slot,
// the kinds of values found there (the bit-for-bit distinct values, each
// kept once, in order of first appearance) with one byte per genotype and
// slot naming its kind, and the layout of the population's own allele table
// (its pairs' values and slot ends, and the pair each kind goes to): a later
// read that finds the same values only takes the new sizes, and a table is
// one pass over the bytes. Any other population (or one with a slot of more
// than 256 kinds) has its tables built genotype by genotype. The lists keep
// their room from read to read, so that reading allocates nothing once they
// have grown to the site's genotypes.
class SiteGenotypes {
public:
    // Reads every population of the registry (the registry is remembered, not
    // owned, until the next read) and marks the reading fresh.
    void read(const PopulationRegistry& populations);
    // True when the last read was of `populations` and has not been used up
    // (see markUsed).
    bool freshFor(const PopulationRegistry& populations) const { return fresh_ && source_ == &populations; }
    // The whole-lattice totals have taken this reading.
    void markUsed() { fresh_ = false; }

    // Number of populations read.
    size_t populationCount() const { return populations_.size(); }
    // The gene slots of population p.
    const GeneSlots& slots(size_t p) const { return populations_[p].slots; }
    // The genotype sizes of population p, in list order.
    std::span<const double> sizes(size_t p) const {
        const Population& entry = populations_[p];
        return std::span<const double>(sizes_.data() + entry.sizesAt, entry.genotypes);
    }
    // The allele value genotype g of population p carried in slot s when it
    // was read (g and s within the population's genotypes and slots); a
    // genotype that lacks the slot gives not-a-number.
    float value(size_t p, size_t s, size_t g) const;
    // The population code of population p as it was read.
    const GenomeId& code(size_t p) const { return populations_[p].code; }
    // The population p read (not owned; valid while the registry is).
    const PolymorphPopulation& population(size_t p) const { return *populations_[p].population; }

    // Population p's allele table, one slot per gene slot, weighted by the
    // genotype sizes: what addTo(table, p) makes in a cleared table, with the
    // same sums in the same order. The table's values are those kept since
    // the read; its concentrations are this thread's (valid until the next
    // call on the thread), or the table is built in `scratch` (which the
    // view then points to). Valid until then or the next read.
    AlleleTableView tableOf(size_t p, AlleleTable& scratch) const;
    // Whether the last read found every population's genotypes holding the
    // allele values of the read before, in the same order.
    bool sameAsBefore() const { return same_; }
    // A name of the values and slot ends of population p's table (what
    // tableOf gives): the same from read to read while the population's
    // allele values stay those read, never given to another layout in the
    // process; 0 when the table is built in the scratch table (see
    // AlleleSeries::appendTable).
    uint64_t layoutOf(size_t p) const { return populations_[p].layout; }

    // Adds every genotype of population p to the newest table of the series,
    // one slot per gene slot, weighted by the genotype's size: the same sums
    // in the same order as adding the genotypes one after the other.
    void addTo(AlleleSeries& series, size_t p) const;
    // The same into a table (which the caller has cleared to the slots).
    void addTo(AlleleTable& table, size_t p) const;

    // Ask for the memory that a later use reads, so that it is at hand then
    // (nothing changes; the results never depend on it): the entries of
    // every population, read by the next read's comparison and by the
    // totals' look-up of codes (or that of population p alone, when p is
    // within the populations read); and what addTo(.., p) reads beyond
    // population p's entry (which it reads to find it: ask for the entries
    // first).
    void prefetchEntries() const;
    void prefetchEntry(size_t p) const;
    void prefetchAddTo(size_t p) const;
    // Everything the next read and its tables read of what is kept (the
    // genotypes grouped by kind, not the kinds genotype by genotype, which
    // only populations whose kinds share pairs read).
    void prefetchRead() const;

private:
    struct Population {
        // What the whole-lattice totals read comes first (one cache line
        // from the start), the rest packed after it.
        GenomeId code;
        uint32_t slotCount;
        uint32_t genotypes;
        uint32_t sizesAt;  // in sizes_
        // Sorted: see below.
        uint32_t kindsAt;
        uint32_t kindEndsAt;
        uint32_t kindOfAt;
        // Sorted into kinds (see the class comment); else the genotypes'
        // list ends are kept beside their values (keyEnds_).
        bool sorted;
        // Sorted: the list ends every genotype shares.
        std::array<uint16_t, 5> ends;
        GeneSlots slots;
        // Every genotype's values as read, genotype after genotype
        // (floats_), for the next read to compare with.
        uint32_t keysAt;
        uint32_t keyEndsAt;
        // Sorted: its kinds' values (floats_, slot after slot, from
        // kindsAt), each slot's end of them (words_, from kindEndsAt), the
        // kind of every genotype's value (bytes_ from kindOfAt, slot-major,
        // one row of genotypes per slot) and each kind's pair within its
        // slot of the population's table (bytes_); the table's pair values
        // (floats_) and slot ends (words_, counted from its first pair).
        uint32_t kindPairAt;
        uint32_t pairsAt;
        uint32_t pairEndsAt;
        // Sorted: the genotypes grouped by kind (halves_, from membersAt,
        // slot-major, `genotypes` per slot, each kind's in list order) and
        // each kind's end of its group within its slot (halves_, from
        // groupEndsAt, one per kind as kindsAt counts them).
        uint32_t membersAt;
        uint32_t groupEndsAt;
        // Sorted: every kind of a slot has a pair of its own (no two kinds
        // within the tolerance of one pair), so that pair k of a slot is
        // the sum of kind k's group.
        bool pairPerKind;
        const PolymorphPopulation* population;
        // Sorted: the name of the table's layout (see layoutOf); else 0.
        uint64_t layout;
    };
    std::vector<Population> populations_;
    std::vector<double> sizes_;
    std::vector<float> floats_;
    std::vector<uint32_t> words_;
    std::vector<uint8_t> bytes_;
    std::vector<uint16_t> halves_;
    std::vector<std::array<uint16_t, 5>> keyEnds_;
    const PopulationRegistry* source_ = nullptr;
    bool fresh_ = false;
    bool same_ = false;

    // When every population of `populations` holds the allele values of the
    // last read (same counts, list lengths and value bits), takes the
    // populations, codes and sizes and gives true.
    bool takeIfSame(const PopulationRegistry& populations);
    // Reads the populations afresh.
    void readAfresh(const PopulationRegistry& populations);
    // Sorts the population's values into kinds and lays out its table;
    // false (nothing kept) when it cannot be sorted.
    bool sortKinds(Population& entry, const PolymorphPopulation& population);
    // Groups the genotypes of every slot by kind (see membersAt).
    void groupKinds(Population& entry);
    // Adds population p to a table (the newest of a series, or a cleared one).
    void addKinds(AlleleTable& table, const Population& entry) const;
    void addAsRead(AlleleTable& table, const Population& entry) const;
};
