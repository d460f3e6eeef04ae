#include "world/SitePrefetch.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "population/PolymorphPopulation.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"

namespace {
// Asks for the cache line of `at`, as an instruction the optimiser keeps (a
// loop of nothing but prefetch builtins may be dropped as doing nothing).
inline void line(const char* at) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*at));
#else
    __builtin_prefetch(at);
#endif
}

// Asks for every cache line of [first, first + count), each once.
inline void lines(const void* first, size_t count) {
    if (count == 0) return;
    const auto start = reinterpret_cast<uintptr_t>(first);
    const uintptr_t last = start + (count - 1);
    for (uintptr_t at = start & ~uintptr_t{63}; at <= last; at += 64) line(reinterpret_cast<const char*>(at));
}
}  // namespace

void SitePrefetch::bytes(const void* first, size_t bytes) { lines(first, bytes); }

void SitePrefetch::siteRecord(const Environment& site) { lines(&site, sizeof(Environment)); }

void SitePrefetch::registry(const Environment& site) {
    lines(&site.registry().populations(), sizeof(std::vector<std::unique_ptr<PolymorphPopulation>>));
}

void SitePrefetch::populationList(const Environment& site) {
    const auto& populations = site.registry().populations();
    lines(populations.data(), populations.size() * sizeof(populations[0]));
}

void SitePrefetch::populations(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        // The lines read of the population: its first ones (the size, the
        // genome's code), the stores and the genotype list.
        const PolymorphPopulation& u = *population;
        lines(&u, 192);
        lines(&u.nsStore(), 2 * sizeof(u.nsStore()));
        lines(&u.genotypes(), sizeof(u.genotypes()));
    }
}

void SitePrefetch::lists(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PolymorphPopulation& u = *population;
        lines(u.genotypes().data(), u.genotypes().size() * sizeof(Genotype));
        lines(u.nsStore().data(), u.nsStore().size() * sizeof(double));
        lines(u.ssStore().data(), u.ssStore().size() * sizeof(double));
    }
}

void SitePrefetch::growthLists(const Environment& site) {
    lists(site);
    lines(site.nsConcentrations().data(), site.nsConcentrations().size() * sizeof(float));
    lines(site.ssConcentrations().data(), site.ssConcentrations().size() * sizeof(float));
    lines(site.nsDemandTotal().data(), site.nsDemandTotal().size() * sizeof(float));
    lines(site.ssDemandTotal().data(), site.ssDemandTotal().size() * sizeof(float));
    for (const auto& population : site.registry().populations()) {
        const PolymorphPopulation& u = *population;
        lines(u.production().data(), u.production().size() * sizeof(double));
        lines(u.nsDemand().data(), u.nsDemand().size() * sizeof(float));
        lines(u.ssDemand().data(), u.ssDemand().size() * sizeof(float));
        lines(&u.strategyHolder(), 64);
        if (u.synthesisStrategy() != nullptr) lines(u.synthesisStrategy(), 64);
    }
}

void SitePrefetch::geneLists(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PopulationGenome& genome = population->genome();
        for (uint32_t type = 0; type < 5; ++type) {
            const GeneList& genes = genome.genes(type);
            lines(genes.data(), genes.size() * sizeof(GeneticSpectrumVector));
        }
    }
}

void SitePrefetch::geneSpectra(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PopulationGenome& genome = population->genome();
        for (uint32_t type = 0; type < 5; ++type)
            for (const GeneticSpectrumVector& gene : genome.genes(type)) {
                lines(gene.values().data(), gene.values().size() * sizeof(float));
                lines(gene.concentrations().data(), gene.concentrations().size() * sizeof(float));
            }
    }
}

void SitePrefetch::ahead(const Lattice3D& lattice, size_t flat, size_t sites) {
    if (flat + 5 < sites)
        if (const Environment* site = lattice.siteAt(flat + 5)) siteRecord(*site);
    if (flat + 4 < sites)
        if (const Environment* site = lattice.siteAt(flat + 4)) registry(*site);
    if (flat + 3 < sites)
        if (const Environment* site = lattice.siteAt(flat + 3)) populationList(*site);
    if (flat + 2 < sites)
        if (const Environment* site = lattice.siteAt(flat + 2)) populations(*site);
    if (flat + 1 < sites)
        if (const Environment* site = lattice.siteAt(flat + 1)) lists(*site);
}

void SitePrefetch::buffersAhead(const Lattice3D& lattice, size_t flat, size_t sites) {
    if (flat + 3 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 3)) lines(buffer, sizeof(MonoPopBuffer));
    if (flat + 2 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 2)) {
            lines(buffer->nsStores().data(), buffer->nsStores().size() * sizeof(std::vector<double>));
            lines(buffer->ssStores().data(), buffer->ssStores().size() * sizeof(std::vector<double>));
            if (buffer->model() == 1) {
                const auto& mono = static_cast<const MonoPopBuffer&>(*buffer);
                for (size_t p = 0; p < mono.slotCount(); ++p) lines(mono.result(p), sizeof(MonoPopResult));
            }
        }
    if (flat + 1 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 1)) {
            for (const std::vector<double>& store : buffer->nsStores()) lines(store.data(), store.size() * sizeof(double));
            for (const std::vector<double>& store : buffer->ssStores()) lines(store.data(), store.size() * sizeof(double));
            if (buffer->model() == 1) {
                const auto& mono = static_cast<const MonoPopBuffer&>(*buffer);
                for (size_t p = 0; p < mono.slotCount(); ++p) {
                    const std::vector<double>& sizes = mono.result(p)->sizes;
                    lines(sizes.data(), sizes.size() * sizeof(double));
                }
            }
        }
}
