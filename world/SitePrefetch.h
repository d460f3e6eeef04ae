#pragma once
#include <cstddef>

class Environment;
class Lattice3D;

// Brings the scattered objects of the sites ahead of a site loop into the
// cache before the loop reaches them. A site's populations lie one behind
// the other on the heap (site, registry, its list of populations, each
// population, its genotype records and stores), so a visit of the sites in
// flat order that calls ahead() at every site asks for each object a few
// sites ahead, one step of the chain per site: every step reads an address
// that the step before brought in. Nothing is changed; the loop's results do
// not depend on it. It reads the populations' lists, so no other thread may
// change the sites asked for meanwhile. Holds nothing.
class SitePrefetch {
public:
    // Asks for the cache lines of [first, first + bytes).
    static void bytes(const void* first, size_t bytes);
    // The chain for the sites after flat index `flat`, up to the end `sites`
    // of the flat range visited (sites from `sites` on are not read).
    static void ahead(const Lattice3D& lattice, size_t flat, size_t sites);
    // The same for the sites' transport buffers (the buffer, its lists of
    // stores and population slots, the stores and the genotype sizes of the
    // slots' outcomes).
    static void buffersAhead(const Lattice3D& lattice, size_t flat, size_t sites);

private:
    // The steps of the chain, one per site, the first step farthest ahead.
    static void siteRecord(const Environment& site);
    static void registry(const Environment& site);
    static void populationList(const Environment& site);
    static void populations(const Environment& site);
    static void lists(const Environment& site);
};
