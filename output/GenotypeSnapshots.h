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
    // (taken from the values list from `firstValue` on, type after type).
    struct Row {
        double size = 0.0;
        std::array<uint32_t, 5> valueCounts{};
        uint32_t firstValue = 0;
    };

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
};
