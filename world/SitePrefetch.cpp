/*
 * Prefetches the memory of sites and buffers ahead of the one being transported, in stages where
 * each stage follows the pointers that an earlier stage asked for. ahead() fetches the site record
 * five sites ahead, its registry vector four ahead, the population pointer array three ahead, the
 * populations two ahead and their genotype and store arrays one ahead. Called once per site in
 * order, each stage reaches a site one call after the stage before it. buffersAhead() does the
 * same for buffers over three steps.
 */
#include "world/SitePrefetch.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "base/CacheLines.h"
#include "population/PolymorphPopulation.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"

void SitePrefetch::bytes(const void* first, size_t bytes) { prefetchLines(first, bytes); }

void SitePrefetch::siteRecord(const Environment& site) { prefetchLines(&site, sizeof(Environment)); }

void SitePrefetch::registry(const Environment& site) {
    // Only the vector object itself, whose data pointer and size populationList() reads one call
    // later.
    prefetchLines(&site.registry().populations(), sizeof(std::vector<std::unique_ptr<PolymorphPopulation>>));
}

void SitePrefetch::populationList(const Environment& site) {
    const auto& populations = site.registry().populations();
    // One unique_ptr per population; an empty registry asks for zero bytes.
    prefetchLines(populations.data(), populations.size() * sizeof(populations[0]));
}

void SitePrefetch::populations(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        // The lines read of the population: its first ones (the size, the
        // genome's code, K_FLOW and the motility), the stores and the
        // genotype list.
        const PolymorphPopulation& u = *population;
        // A fixed 256 bytes from the population's start, covering the fields listed above.
        prefetchLines(&u, 256);
        prefetchLines(&u.nsStore(), 2 * sizeof(u.nsStore()));
        prefetchLines(&u.genotypes(), sizeof(u.genotypes()));
    }
}

void SitePrefetch::lists(const Environment& site) {
    for (const auto& population : site.registry().populations()) {
        const PolymorphPopulation& u = *population;
        // The element arrays, whose addresses were fetched by populations() on the previous call.
        prefetchLines(u.genotypes().data(), u.genotypes().size() * sizeof(Genotype));
        prefetchLines(u.nsStore().data(), u.nsStore().size() * sizeof(double));
        prefetchLines(u.ssStore().data(), u.ssStore().size() * sizeof(double));
    }
}

void SitePrefetch::ahead(const Lattice3D& lattice, size_t flat, size_t sites) {
    // Each stage checks its offset against the site count and skips null sites, so the last sites
    // of the lattice fetch fewer stages.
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
    // Model 1 keeps its outcomes in flat tables read in order: only the
    // buffer and its population slots are asked for. Model 2 reads the
    // stores in the buffer.
    if (flat + 3 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 3)) prefetchLines(buffer, sizeof(MonoPopBuffer));
    if (flat + 2 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 2)) {
            if (buffer->model() == 1) {
                const std::span<const std::byte> slots = static_cast<const MonoPopBuffer&>(*buffer).slotBytes();
                prefetchLines(slots.data(), slots.size());
            } else {
                prefetchLines(buffer->nsStores().data(), buffer->nsStores().size() * sizeof(std::vector<double>));
                prefetchLines(buffer->ssStores().data(), buffer->ssStores().size() * sizeof(std::vector<double>));
            }
        }
    if (flat + 1 < sites)
        if (const CellBuffer* buffer = lattice.bufferAt(flat + 1); buffer != nullptr && buffer->model() != 1) {
            for (const std::vector<double>& store : buffer->nsStores()) prefetchLines(store.data(), store.size() * sizeof(double));
            for (const std::vector<double>& store : buffer->ssStores()) prefetchLines(store.data(), store.size() * sizeof(double));
        }
}
