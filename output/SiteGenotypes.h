#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
    };
    std::vector<Population> populations_;
    std::vector<double> sizes_;
    // Per population, slot by slot, one value per genotype.
    std::vector<float> values_;
    const PopulationRegistry* source_ = nullptr;
    bool fresh_ = false;
};
