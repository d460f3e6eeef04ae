#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PolymorphPopulation;

// The genotype lists of populations (genotype-list model) as they stood at a
// swap, kept in flat lists so that the snapshot files can be written while
// the run goes on: per population its size and slot counts, per genotype its
// size and the allele values its snapshot line shows. Filled site by site in
// lattice order; owned by the statistics context of one swap.
class GenotypeSnapshots {
public:
    // One population: its size, its slots per gene type (N, S, P, I, CH) and
    // its genotypes (rows).
    struct Population {
        double size = 0.0;
        std::array<uint32_t, 5> slotCounts{};
        uint32_t firstRow = 0;
        uint32_t rowCount = 0;
    };
    // One genotype: its size and, per gene type, how many values it shows
    // (taken from the values list from `firstValue` on, type after type; a
    // genotype holds at most 65535 values in all).
    struct Row {
        double size = 0.0;
        uint32_t firstValue = 0;
        std::array<uint16_t, 5> valueCounts{};
    };

    // Counts what adding the population will take; reserveCounted then
    // reserves room for everything counted, so that a lattice's snapshots
    // take their exact room once instead of growing list by list.
    void count(const PolymorphPopulation& population);
    void reserveCounted(size_t sites);

    // Starts the next site (sites are added in lattice order, from 0).
    void beginSite();
    // Adds a population to the current site.
    void add(const PolymorphPopulation& population);

    // Number of sites begun.
    size_t siteCount() const { return siteEnds_.size(); }
    // The populations of site `site`, in registry order (none beyond the sites begun).
    std::span<const Population> populationsOf(size_t site) const;
    // The genotypes of a population.
    std::span<const Row> rowsOf(const Population& population) const;
    // The values a genotype shows for gene type `list` (0 N ... 4 CH).
    std::span<const float> valuesOf(const Row& row, size_t list) const;

private:
    std::vector<Population> populations_;
    std::vector<uint32_t> siteEnds_;
    std::vector<Row> rows_;
    std::vector<float> values_;
    // Counted by count(): populations, rows and values.
    size_t countedPopulations_ = 0;
    size_t countedRows_ = 0;
    size_t countedValues_ = 0;
};
