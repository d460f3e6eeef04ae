#include "run/MemoryEstimate.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
// One small heap block: the allocator's header and rounding.
// "1.5 GB" style figure for messages.
std::string readable(uint64_t bytes) {
    std::ostringstream text;
    text.precision(3);
    const double value = static_cast<double>(bytes);
    if (value >= 1e12) {
        text << value / 1e12 << " TB";
    } else if (value >= 1e9) {
        text << value / 1e9 << " GB";
    } else {
        text << value / 1e6 << " MB";
    }
    return text.str();
}
}  // namespace

uint64_t MemoryEstimate::heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

uint64_t MemoryEstimate::machineBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                               : UINT64_MAX;
    // A control group limit ("max" when there is none).
    std::ifstream limit("/sys/fs/cgroup/memory.max");
    uint64_t value = 0;
    if (limit >> value && value > 0 && value < bytes) bytes = value;
    // The process's own limits (ulimit -v, ulimit -d), as batch systems set them.
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit own {};
        if (getrlimit(resource, &own) == 0 && own.rlim_cur != RLIM_INFINITY && own.rlim_cur < bytes)
            bytes = static_cast<uint64_t>(own.rlim_cur);
    }
    return bytes;
}

uint64_t MemoryEstimate::measuredSiteBytes(const PopulationRegistry& templates, const SubstratesSet& prototype) {
    const std::vector<double> sizes(templates.size(), 1000.0);
    const std::vector<float> inflow(prototype.nsCount(), 0.0f);
    const uint64_t before = heapInUse();
    auto site = std::make_unique<Environment>(templates.copyWithSizes(sizes), prototype,
                                              std::array<float, 3>{0.0f, 0.0f, 0.0f}, inflow, 1.0f);
    const uint64_t after = heapInUse();
    site.reset();
    if (after > before) return after - before;
    // An allocator that keeps no count (a sanitizer's): a generous figure
    // per population instead.
    return sizeof(Environment) + 4096 * templates.size() + 64 * (prototype.nsCount() + prototype.ssCount());
}

uint64_t MemoryEstimate::historyBytesPerGeneration(size_t populations, size_t genes, size_t nsCount,
                                                   size_t ssCount, size_t alleleValues) {
    // The site record: one size per population and both concentration lists,
    // padded to whole doubles, in blocks taken as the generations come.
    uint64_t bytes = 8 * populations + 4 * (nsCount + ssCount) + 8;
    // Model 1: per population one allele table, kept as one share in its
    // printed four-digit form (4 bytes) per allele, its allele values shared
    // with the tables before it; a few bytes per population for the values
    // of a table that differ and the room left in the blocks.
    const uint64_t tables = populations * 8 + 4 * alleleValues;
    // Model 2: per gene one snapshot, kept as one concentration (a float) per
    // allele, its values shared likewise.
    const uint64_t spectra = genes * 4 + 4 * alleleValues;
    return bytes + std::max(tables, spectra);
}

uint64_t MemoryEstimate::bytesPerSite(const PopulationRegistry& templates, const SubstratesSet& prototype,
                                      int32_t historyPeriod) {
    size_t alleleValues = 0;
    size_t genes = 0;
    for (size_t q = 0; q < templates.size(); ++q) {
        const PopulationGenome& genome = templates.at(q).genome();
        for (uint32_t type : {GENE_N, GENE_S, GENE_P, GENE_I, GENE_CH})
            for (const GeneticSpectrumVector& gene : genome.genes(type)) {
                alleleValues += gene.alleleCount();
                ++genes;
            }
    }
    const uint64_t site = measuredSiteBytes(templates, prototype);
    // The lattice's own pointers to the site and its buffer.
    const uint64_t lattice = 2 * sizeof(void*);
    // Two periods: the one being written and the one being recorded. Each
    // period's series of a site (its record, and one per population or gene)
    // end in a block the period has only begun to fill: up to 512 bytes each.
    const uint64_t lastBlocks = 512 * (1 + std::max<uint64_t>(templates.size(), genes));
    const uint64_t history = 2 * (static_cast<uint64_t>(historyPeriod > 0 ? historyPeriod : 1) *
                                      historyBytesPerGeneration(templates.size(), genes, prototype.nsCount(),
                                                                prototype.ssCount(), alleleValues) +
                                  lastBlocks);
    return 2 * site + lattice + history;
}

std::string MemoryEstimate::refusal(uint64_t sites, uint64_t perSite, uint64_t available) {
    const long double total = static_cast<long double>(sites) * static_cast<long double>(perSite);
    if (total <= static_cast<long double>(available)) return std::string();
    const uint64_t needed = total >= static_cast<long double>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(total);
    return "A lattice of " + std::to_string(sites) + " sites needs about " + readable(needed) + " (" +
           std::to_string(perSite) + " bytes per site), more than the " + readable(available) +
           " of memory this run may use: the run is not started (use fewer sites)";
}
