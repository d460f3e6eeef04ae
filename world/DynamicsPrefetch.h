#pragma once
#include <cstddef>

class Environment;

// Brings what the dynamics of a site reads into the cache before the site
// loop of the dynamics reaches it: the site record, its registry and list of
// populations, every population object whole, and then the lists that
// demand, uptake, synthesis and growth read (substrates and demand totals of
// the site; per population its used substrate numbers, stores, production,
// demands, strategy objects, genotype records and the gene lists of its N, S
// and P genes; with allele spectra also the genes' allele values and
// concentrations). A site's objects lie one behind the other on the heap, so
// a visit of the sites in order that calls ahead() at every site asks for
// each object a few sites ahead, one step of the chain per site: every step
// reads addresses that the step before brought in. Nothing is changed; the
// loop's results do not depend on it. It reads the populations' lists, so no
// other thread may change the sites asked for meanwhile. Holds nothing.
class DynamicsPrefetch {
public:
    // The chain for the sites of a list visited in order, after place `place`
    // and before place `end` (sites from `end` on are not read); `siteAt(i)`
    // gives the site at place i. `spectra`: the populations keep allele
    // spectra (their genes' values are read as well, one step later).
    template <class SiteAt>
    static void ahead(size_t place, size_t end, bool spectra, SiteAt&& siteAt) {
        // The spectra take one more step: the chain starts a site earlier.
        const size_t first = place + (spectra ? 1 : 0);
        if (first + 5 < end) siteRecord(siteAt(first + 5));
        if (first + 4 < end) registry(siteAt(first + 4));
        if (first + 3 < end) populationList(siteAt(first + 3));
        if (first + 2 < end) populations(siteAt(first + 2));
        if (first + 1 < end) lists(siteAt(first + 1));
        if (spectra && place + 1 < end) alleleSpectra(siteAt(place + 1));
    }

private:
    // The steps of the chain, one per site, the first step farthest ahead.
    static void siteRecord(const Environment& site);
    static void registry(const Environment& site);
    static void populationList(const Environment& site);
    static void populations(const Environment& site);
    static void lists(const Environment& site);
    static void alleleSpectra(const Environment& site);
};
