/*
 * Carries out the steps of the prefetch chain, each handing one layer of a site's data to
 * prefetchLines. The fixed-size records come first, then the arrays they point to, then each
 * population object, then its vectors and gene lists, and last the allele data inside the genes.
 * Pointers are followed only to find addresses, and no value read here is kept.
 */
#include "world/DynamicsPrefetch.h"

#include <memory>
#include <vector>

#include "base/CacheLines.h"
#include "growth/StrategyHolder.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/PopulationRegistry.h"

namespace {
// The gene lists that the dynamics reads: N and S (growth), P (synthesis).
constexpr uint32_t kReadTypes[] = {GENE_N, GENE_S, GENE_P};

// Asks for a vector's element storage, not the vector object; an empty vector gives a length of
// zero bytes.
template <typename T>
void prefetchData(const std::vector<T>& list) {
    prefetchLines(list.data(), list.size() * sizeof(T));
}
}  // namespace

void DynamicsPrefetch::siteRecord(const Environment& site) { prefetchLines(&site, sizeof(Environment)); }

void DynamicsPrefetch::registry(const Environment& site) {
    prefetchLines(&site.registry(), sizeof(PopulationRegistry));
}

void DynamicsPrefetch::populationList(const Environment& site) {
    prefetchData(site.registry().populations());
    prefetchData(site.nsConcentrations());
    prefetchData(site.ssConcentrations());
    prefetchData(site.nsDemandTotal());
    prefetchData(site.ssDemandTotal());
}

// Only the population object itself is fetched here; the vectors it owns are fetched by lists,
// which reaches this site on the next call.
void DynamicsPrefetch::populations(const Environment& site) {
    for (const auto& population : site.registry().populations())
        prefetchLines(population.get(), sizeof(PolymorphPopulation));
}

void DynamicsPrefetch::lists(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PolymorphPopulation& u = *population;
        prefetchData(u.usedNsSubstrates());
        prefetchData(u.usedSsSubstrates());
        prefetchData(u.nsStore());
        prefetchData(u.ssStore());
        prefetchData(u.production());
        prefetchData(u.nsDemand());
        prefetchData(u.ssDemand());
        prefetchData(u.genotypes());
        prefetchLines(&u.strategyHolder(), sizeof(StrategyHolder));
        // Only the first 64 bytes of the synthesis strategy are asked for; a population without
        // one is skipped.
        if (u.synthesisStrategy() != nullptr) prefetchLines(u.synthesisStrategy(), 64);
        const PopulationGenome& genome = u.genome();
        for (uint32_t type : kReadTypes) prefetchData(genome.genes(type));
    }
}

void DynamicsPrefetch::alleleSpectra(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PopulationGenome& genome = population->genome();
        // Walks the gene vectors that lists fetched for this site on the previous call, asking for
        // each gene's values and concentrations.
        for (uint32_t type : kReadTypes)
            for (const GeneticSpectrumVector& gene : genome.genes(type)) {
                prefetchData(gene.values());
                prefetchData(gene.concentrations());
            }
    }
}
