#pragma once
#include <cstddef>
#include <array>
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
// are both filled from one read of the populations' genotype lists: per
// population its gene slots (taken from its first genotype, see GeneSlots),
// the genotype sizes and, slot by slot, the allele value every genotype
// carries there, in flat lists. Owned by the history, one per site; its lists
// keep their room from pass to pass, so that reading allocates nothing once
// they have grown to the site's genotypes.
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
    // The allele values of slot s of population p, one per genotype in list
    // order (a population whose genotypes lack some of the first one's
    // slots has none: see addTo).
    std::span<const float> values(size_t p, size_t s) const {
        const Population& entry = populations_[p];
        if (entry.ragged || s >= entry.slotCount) return {};
        return std::span<const float>(values_.data() + entry.valuesAt + s * entry.genotypes, entry.genotypes);
    }
    // The population code of population p as it was read.
    const GenomeId& code(size_t p) const { return populations_[p].code; }
    // The population p read (not owned; valid while the registry is).
    const PolymorphPopulation& population(size_t p) const { return *populations_[p].population; }

    // Population p's allele table, one slot per gene slot, weighted by the
    // genotype sizes: what addTo(table, p) makes in a cleared table. When the
    // last read found the same allele values as the read before, the table is
    // made from what the first of those reads worked out (where every
    // genotype's value went), with the same sums in the same order; else it
    // is built in `scratch` (which the view may then point to). Valid until
    // the next call or read.
    AlleleTableView tableOf(size_t p, AlleleTable& scratch);
    // Whether the last read found every population's genotypes holding the
    // allele values of the read before, in the same order.
    bool sameAsBefore() const { return same_; }

    // Adds every genotype of population p to the newest table of the series,
    // one slot per gene slot, weighted by the genotype's size: the same sums
    // in the same order as adding the genotypes one after the other.
    void addTo(AlleleSeries& series, size_t p) const;
    // The same into a table (which the caller has cleared to the slots).
    void addTo(AlleleTable& table, size_t p) const;

private:
    struct Population {
        const PolymorphPopulation* population;
        GenomeId code;
        GeneSlots slots;
        size_t slotCount;
        size_t sizesAt;
        size_t valuesAt;
        uint32_t genotypes;
        // Some genotype holds fewer values than the first one in some list:
        // its missing slots add nothing, so the flat values do not serve and
        // the genotypes are read again.
        bool ragged;
        // Every slot's values are sorted into kinds (see kindOf_), so that
        // adding to a table looks up each kind once (false: ragged, values
        // that are not finite, or too many kinds).
        bool kinds = false;
        size_t kindSlotsAt = 0;  // its first slot in kindSlots_
    };
    std::vector<Population> populations_;
    // The kinds of a slot: its bit-for-bit distinct values in order of first
    // appearance. Per slot and genotype (laid out as values_) the kind of
    // its value within the slot; per kind its value and first genotype; per
    // population slot the range of its kinds.
    std::vector<uint32_t> kindOf_;
    std::vector<float> kindValues_;
    std::vector<uint32_t> kindFirst_;
    std::vector<std::array<uint32_t, 2>> kindSlots_;
    // Sorts population p's values (just read) into kinds.
    void sortKinds(Population& entry);
    std::vector<double> sizes_;
    // Per population, slot by slot, one value per genotype.
    std::vector<float> values_;
    const PopulationRegistry* source_ = nullptr;
    bool fresh_ = false;

    // True when every population of `populations` holds the genotypes the
    // keys were taken from (same counts, list lengths and value bits).
    bool matchesKeys(const PopulationRegistry& populations) const;
    // Takes the keys from the populations just read.
    void takeKeys(const PopulationRegistry& populations);
    // Works out where every genotype's value went in `table` (population p's
    // table as built by addTo), for tableOf to make it again.
    void makePlan(size_t p, const AlleleTableView& table);

    // The allele values of the last changed read, genotype after genotype:
    // their list ends and values, and per population its genotype count.
    std::vector<std::array<uint16_t, 5>> keyEnds_;
    std::vector<float> keyValues_;
    std::vector<uint32_t> keyCounts_;
    bool same_ = false;
    // Per population, how its table is made while the alleles stay the same:
    // the table's values and slot ends, and for every slot and genotype
    // (slot-major) the pair its value went to, and per pair its first
    // genotype. A population whose values the plan cannot follow (unequal
    // list lengths, values that are not finite) keeps being built.
    struct Plan {
        enum State : uint8_t { NONE, MADE, UNUSABLE };
        State state = NONE;
        uint32_t slotCount = 0;
        uint32_t valuesAt = 0;  // in planValues_, also the first pair's place in planFirst_
        uint32_t endsAt = 0;
        uint32_t pairsAt = 0;  // in planPairs_
        uint32_t pairCount = 0;
    };
    std::vector<Plan> plans_;
    std::vector<float> planValues_;
    std::vector<uint32_t> planEnds_;
    std::vector<uint32_t> planPairs_;
    std::vector<uint32_t> planFirst_;
    std::vector<double> planConcentrations_;
};
