#include "world/GenomeSnapshot.h"

#include <algorithm>

#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

void GenomeSnapshot::take(const Lattice3D& lattice, int threads) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (sites_.size() != siteCount) sites_.resize(siteCount);
    const auto count = static_cast<int64_t>(siteCount);
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t s = 0; s < count; ++s) {
        const auto flat = static_cast<uint64_t>(s);
        SiteCopy& copy = sites_[static_cast<size_t>(s)];
        const Environment* site = lattice.site(flat / (ny * nz), flat / nz % ny, flat % nz);
        if (site == nullptr) {
            copy.populations.clear();
            continue;
        }
        copySite(site->registry(), copy);
    }
}

void GenomeSnapshot::copySite(const PopulationRegistry& registry, SiteCopy& copy) {
    // The lists are emptied and refilled: their room is kept from the last take.
    copy.populations.clear();
    copy.genes.clear();
    copy.values.clear();
    copy.concentrations.clear();
    for (size_t p = 0; p < registry.size(); ++p) {
        const PopulationGenome& genome = registry.at(p).genome();
        PopulationCopy& population = copy.populations.emplace_back();
        population.id = genome.id();
        for (int list = 0; list < 5; ++list) {
            population.firstGene[static_cast<size_t>(list)] = static_cast<uint32_t>(copy.genes.size());
            for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
                const std::vector<float>& values = gene.values();
                const std::vector<float>& concentrations = gene.concentrations();
                copy.genes.push_back(GeneCopy{static_cast<uint32_t>(copy.values.size()),
                                              static_cast<uint32_t>(values.size())});
                copy.values.insert(copy.values.end(), values.begin(), values.end());
                // One concentration per value, as a merge reads them.
                const size_t shares = std::min(values.size(), concentrations.size());
                copy.concentrations.insert(copy.concentrations.end(), concentrations.begin(),
                                           concentrations.begin() + static_cast<std::ptrdiff_t>(shares));
                copy.concentrations.resize(copy.values.size(), 0.0f);
            }
        }
        population.firstGene[5] = static_cast<uint32_t>(copy.genes.size());
    }
}
