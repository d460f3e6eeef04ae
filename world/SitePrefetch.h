#pragma once
#include <cstddef>

#include "world/Environment.h"
#include "world/PopulationRegistry.h"

// Starts loading the data of the sites a site loop is about to visit. A
// site's data hangs off a chain of pointers (site, registry, population list,
// populations, their lists and strategies), each step a likely cache miss on
// a lattice larger than the caches. Called once per visited site with that
// site's place in the loop, it fetches each step of the chain one site
// earlier than the next step, so that every pointer it follows was itself
// fetched on an earlier call and every load of the visit finds its line on the
// way. Only hints: it changes no value and is safe on any thread.
class SitePrefetch {
public:
    // How many sites ahead of the visited one the first step is fetched.
    static constexpr size_t depth = 5;

    // `siteAt(i)` gives the site at place i (< count) of the loop's order.
    template <class SiteAt>
    static void ahead(size_t place, size_t count, SiteAt&& siteAt) {
        if (place + 5 < count) __builtin_prefetch(&siteAt(place + 5));
        if (place + 4 < count) __builtin_prefetch(&siteAt(place + 4).registry());
        if (place + 3 < count) __builtin_prefetch(siteAt(place + 3).registry().populations().data());
        if (place + 2 < count) populations(siteAt(place + 2));
        if (place + 1 < count) lists(siteAt(place + 1));
    }

private:
    static void populations(const Environment& site) {
        for (const auto& population : site.registry().populations()) {
            __builtin_prefetch(population.get());
            __builtin_prefetch(reinterpret_cast<const char*>(population.get()) + 64);
        }
    }

    static void lists(const Environment& site) {
        __builtin_prefetch(site.nsConcentrations().data());
        __builtin_prefetch(site.ssConcentrations().data());
        __builtin_prefetch(site.nsDemandTotal().data());
        __builtin_prefetch(site.ssDemandTotal().data());
        for (const auto& population : site.registry().populations()) {
            __builtin_prefetch(population->genotypes().data());
            __builtin_prefetch(population->nsStore().data());
            __builtin_prefetch(population->ssStore().data());
            __builtin_prefetch(population->production().data());
            __builtin_prefetch(population->nsDemand().data());
            __builtin_prefetch(population->ssDemand().data());
            __builtin_prefetch(&population->strategyHolder());
            __builtin_prefetch(population->synthesisStrategy());
        }
    }
};
