#pragma once
#include <cstddef>
#include <vector>

// The buffered history of one lattice site: per recorded generation, oldest
// first, the sizes of the site's populations in registry order and copies of
// its nonspecific and specific substrate concentrations. Owned by the history
// and emptied at every swap, so it never holds more than one history period.
class SiteRecord {
public:
    // Appends one recorded generation.
    void append(std::vector<double> sizes, std::vector<float> nsConcentrations, std::vector<float> ssConcentrations);
    // Number of recorded generations held.
    size_t entries() const { return populationSizes_.size(); }
    // Forgets every recorded generation.
    void clear();

    // Per recorded generation: one size per population of the registry.
    const std::vector<std::vector<double>>& populationSizes() const { return populationSizes_; }
    // Per recorded generation: the nonspecific / specific concentrations.
    const std::vector<std::vector<float>>& nsSnapshots() const { return nsSnapshots_; }
    const std::vector<std::vector<float>>& ssSnapshots() const { return ssSnapshots_; }

    // Size of the population at registry position p in entry t; 0 when the
    // entry or the position was not recorded.
    double sizeAt(size_t t, size_t p) const;

private:
    std::vector<std::vector<double>> populationSizes_;
    std::vector<std::vector<float>> nsSnapshots_;
    std::vector<std::vector<float>> ssSnapshots_;
};
