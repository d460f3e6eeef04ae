#include "world/GenomeSnapshot.h"

#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

void GenomeSnapshot::take(const Lattice3D& lattice, int threads) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (sites_.size() != siteCount) sites_.resize(siteCount);
    counts_.assign(siteCount, 0);
    const auto count = static_cast<int64_t>(siteCount);
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t s = 0; s < count; ++s) {
        const auto flat = static_cast<uint64_t>(s);
        const Environment* site = lattice.site(flat / (ny * nz), flat / nz % ny, flat % nz);
        if (site == nullptr) continue;
        const PopulationRegistry& registry = site->registry();
        std::vector<PopulationGenome>& copies = sites_[static_cast<size_t>(s)];
        if (copies.size() < registry.size()) copies.resize(registry.size());
        // Copy-assigning into a kept genome reuses its gene lists' storage.
        for (size_t p = 0; p < registry.size(); ++p) copies[p] = registry.at(p).genome();
        counts_[static_cast<size_t>(s)] = registry.size();
    }
}

const PopulationGenome* GenomeSnapshot::at(size_t s, int32_t p) const {
    if (s >= counts_.size() || p < 0 || static_cast<size_t>(p) >= counts_[s]) return nullptr;
    return &sites_[s][static_cast<size_t>(p)];
}
