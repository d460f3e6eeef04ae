#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class PopulationRegistry;
class SubstratesSet;

// Estimates the memory a lattice will take before it is built, so that a
// lattice the machine cannot hold is refused with a message instead of dying
// of an allocation failure part-way through the set-up or the first history
// period.
//
// The bytes per site are measured, not guessed: one site is built from the
// templates and the substrate prototype and the heap it took is read from the
// allocator (this covers the populations, their genomes and strategies, and
// the substrate set). To that come the site's transport buffers (counted as a
// second copy of the site, which is what moving every population costs at
// most) and the history a site holds until it is swapped to disk: per
// recorded generation its size and concentration snapshots and one allele
// table or spectrum snapshot per population, for one history period.
class MemoryEstimate {
public:
    // The heap bytes in use now (the allocator's own count).
    static uint64_t heapInUse();
    // The memory this process may use: the machine's physical memory, or the
    // control group's limit or the process's address-space or data limit
    // when one is lower.
    static uint64_t machineBytes();

    // The bytes of one site built from `templates` and `prototype`, measured.
    static uint64_t measuredSiteBytes(const PopulationRegistry& templates, const SubstratesSet& prototype);
    // The history one site holds for one recorded generation, from the counts
    // of populations, their genes, substrates and recorded allele values (the
    // sum over the templates' genes of their allele counts).
    static uint64_t historyBytesPerGeneration(size_t populations, size_t genes, size_t nsCount, size_t ssCount,
                                              size_t alleleValues);
    // The whole estimate per site.
    static uint64_t bytesPerSite(const PopulationRegistry& templates, const SubstratesSet& prototype,
                                 int32_t historyPeriod);

    // The refusal message for `sites` sites of `perSite` bytes on a machine of
    // `available` bytes; empty when the lattice fits.
    static std::string refusal(uint64_t sites, uint64_t perSite, uint64_t available);
};
