/*
 * Stores each recorded generation as one chain entry holding its sizes, then its nonspecific and
 * then its specific concentrations, and indexes the entries through runs. A run records the index
 * of its first entry, the list lengths its entries share and the stretch of the chain that holds
 * them. append starts a new run only when the lengths change. Readers find an entry's run by a
 * binary search on first entries, then locate the entry within that run's stretch. A copy rebuilds
 * the record by appending every entry of the source in order.
 */
#include "output/SiteRecord.h"

#include <algorithm>
#include <cstring>

SiteRecord::SiteRecord(const SiteRecord& other) { *this = other; }

SiteRecord& SiteRecord::operator=(const SiteRecord& other) {
    // Without this check, clear() would empty the source before it is read.
    if (this == &other) return *this;
    clear();
    for (size_t t = 0; t < other.entries(); ++t) {
        const std::span<const double> from = other.sizes(t);
        const std::span<double> to = append(from.size(), other.ns(t), other.ss(t));
        std::copy(from.begin(), from.end(), to.begin());
    }
    return *this;
}

std::span<double> SiteRecord::append(size_t populations, std::span<const float> nsConcentrations,
                                     std::span<const float> ssConcentrations) {
    const Lengths lengths{static_cast<uint32_t>(populations), static_cast<uint32_t>(nsConcentrations.size()),
                          static_cast<uint32_t>(ssConcentrations.size())};
    // The sizes, then the concentrations; a whole number of doubles, so that
    // every entry of a stretch keeps the sizes aligned.
    const size_t sizeBytes = populations * sizeof(double);
    const size_t concentrationBytes = nsConcentrations.size_bytes() + ssConcentrations.size_bytes();
    // Rounds up to a multiple of eight bytes (the mask works because sizeof(double) is a power of
    // two): 3 sizes (24 bytes) and 3 concentrations (12 bytes) give 36, stored as 40.
    const size_t bytes = (sizeBytes + concentrationBytes + sizeof(double) - 1) & ~(sizeof(double) - 1);
    BlockChain::Place place;
    std::byte* entry = chain_.append(bytes, alignof(double), &place);
    // With every list empty, bytes is 0; the generation is still counted and gets a run.
    if (bytes > 0) {
        std::memset(entry, 0, bytes);
        if (!nsConcentrations.empty()) std::memcpy(entry + sizeBytes, nsConcentrations.data(), nsConcentrations.size_bytes());
        if (!ssConcentrations.empty())
            std::memcpy(entry + sizeBytes + nsConcentrations.size_bytes(), ssConcentrations.data(),
                        ssConcentrations.size_bytes());
    }
    // Generations with the same lengths as the last run join it, so sizes, ns and ss can find any
    // entry from its run's first entry and lengths.
    if (runs_.empty() || !(runs_.back().lengths == lengths))
        runs_.push_back(Run{entries_, lengths, chain_.stretchFrom(place, bytes)});
    ++entries_;
    return std::span<double>(reinterpret_cast<double*>(entry), populations);
}

void SiteRecord::clear() {
    runs_.clear();
    chain_.clear();
    entries_ = 0;
}

const SiteRecord::Run& SiteRecord::runOf(size_t t) const {
    if (runs_.size() == 1) return runs_.front();
    // The first run always starts at entry 0, so for t below entries_ a run before upper_bound's
    // result exists: with runs starting at 0 and 5, t = 7 gives end(), and the run before it is
    // the one starting at 5.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), t,
                                        [](size_t entry, const Run& run) { return entry < run.firstEntry; });
    return *(after - 1);
}

std::span<const double> SiteRecord::sizes(size_t t) const {
    // runOf needs t below entries(), so out-of-range generations return empty spans here.
    if (t >= entries_) return {};
    const Run& run = runOf(t);
    return std::span<const double>(reinterpret_cast<const double*>(entryOf(run, t)), run.lengths.sizes);
}

std::span<const float> SiteRecord::ns(size_t t) const {
    if (t >= entries_) return {};
    const Run& run = runOf(t);
    const std::byte* at = entryOf(run, t) + run.lengths.sizes * sizeof(double);
    return std::span<const float>(reinterpret_cast<const float*>(at), run.lengths.ns);
}

std::span<const float> SiteRecord::ss(size_t t) const {
    if (t >= entries_) return {};
    const Run& run = runOf(t);
    const std::byte* at = entryOf(run, t) + run.lengths.sizes * sizeof(double) + run.lengths.ns * sizeof(float);
    return std::span<const float>(reinterpret_cast<const float*>(at), run.lengths.ss);
}

double SiteRecord::sizeAt(size_t t, size_t p) const {
    const std::span<const double> entry = sizes(t);
    // A position past the recorded sizes, for example a population added after this generation was
    // recorded, reads as 0.
    return p < entry.size() ? entry[p] : 0.0;
}
