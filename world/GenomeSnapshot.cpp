#include "world/GenomeSnapshot.h"


#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

void GenomeSnapshot::begin(const Lattice3D& lattice) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (sites_.size() != siteCount) sites_.resize(siteCount);
    if (stamps_.size() != siteCount) stamps_.assign(siteCount, 0);
    ++stamp_;
}

void GenomeSnapshot::copy(size_t s, const Environment* site) {
    if (s >= sites_.size() || stamps_[s] == stamp_) return;
    stamps_[s] = stamp_;
    if (site == nullptr) {
        sites_[s].populations.clear();
        return;
    }
    copySite(site->registry(), sites_[s]);
}

void GenomeSnapshot::take(const Lattice3D& lattice, int threads) {
    begin(lattice);
    const auto count = static_cast<int64_t>(sites_.size());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t s = 0; s < count; ++s) {
        const auto flat = static_cast<uint64_t>(s);
        copy(static_cast<size_t>(s), lattice.site(flat / (ny * nz), flat / nz % ny, flat % nz));
    }
}

void GenomeSnapshot::copySite(const PopulationRegistry& registry, SiteCopy& copy) {
    // The lists are sized first and then filled by position: their room is
    // kept from the last take, and a few floats per gene are copied without
    // a call each.
    size_t geneCount = 0;
    size_t alleleCount = 0;
    for (size_t p = 0; p < registry.size(); ++p) {
        const PopulationGenome& genome = registry.at(p).genome();
        for (int list = 0; list < 5; ++list)
            for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
                ++geneCount;
                alleleCount += gene.values().size();
            }
    }
    copy.populations.resize(registry.size());
    copy.genes.resize(geneCount);
    if (copy.values.size() < alleleCount) {
        copy.values.resize(alleleCount);
        copy.concentrations.resize(alleleCount);
    }
    uint32_t g = 0;
    uint32_t at = 0;
    float* values = copy.values.data();
    float* shares = copy.concentrations.data();
    for (size_t p = 0; p < registry.size(); ++p) {
        const PopulationGenome& genome = registry.at(p).genome();
        PopulationCopy& population = copy.populations[p];
        population.id = genome.id();
        for (int list = 0; list < 5; ++list) {
            population.firstGene[static_cast<size_t>(list)] = g;
            for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
                const std::vector<float>& geneValues = gene.values();
                const std::vector<float>& geneShares = gene.concentrations();
                const auto count = static_cast<uint32_t>(geneValues.size());
                copy.genes[g++] = GeneCopy{at, count};
                // One concentration per value, as a merge reads them (0 for any missing).
                for (uint32_t a = 0; a < count; ++a) {
                    values[at + a] = geneValues[a];
                    shares[at + a] = a < geneShares.size() ? geneShares[a] : 0.0f;
                }
                at += count;
            }
        }
        population.firstGene[5] = g;
    }
}
