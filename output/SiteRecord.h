#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/BlockChain.h"

// The buffered history of one lattice site: per recorded generation, oldest
// first, the sizes of the site's populations in registry order and copies of
// its nonspecific and specific substrate concentrations. Each generation is
// one entry of a BlockChain (the sizes, then the concentrations), taken block
// by block as the generations come, so that recording a generation allocates
// nothing once a period has been held; emptying gives the blocks back to the
// pool. Owned by the history, never holding more than one history period.
class SiteRecord {
public:
    SiteRecord() = default;
    // A copy holds the same generations in blocks of its own.
    SiteRecord(const SiteRecord& other);
    SiteRecord& operator=(const SiteRecord& other);
    SiteRecord(SiteRecord&&) noexcept = default;
    SiteRecord& operator=(SiteRecord&&) noexcept = default;

    // Appends one recorded generation: room for `populations` sizes, returned
    // for the caller to fill (zero until then), and copies of the
    // concentrations.
    std::span<double> append(size_t populations, std::span<const float> nsConcentrations,
                             std::span<const float> ssConcentrations);
    // Number of recorded generations held.
    size_t entries() const { return entries_; }
    // Forgets every recorded generation and gives the blocks back to the pool.
    void clear();
    // The bytes of the blocks holding the generations.
    size_t bytesHeld() const { return chain_.bytesHeld(); }

    // The sizes of recorded generation t, one per population of the registry
    // (empty when t is not recorded).
    std::span<const double> sizes(size_t t) const;
    // The nonspecific / specific concentrations of recorded generation t.
    std::span<const float> ns(size_t t) const;
    std::span<const float> ss(size_t t) const;

    // Size of the population at registry position p in entry t; 0 when the
    // entry or the position was not recorded.
    double sizeAt(size_t t, size_t p) const;

private:
    // The lengths of a generation's lists.
    struct Lengths {
        uint32_t sizes;
        uint32_t ns;
        uint32_t ss;
        bool operator==(const Lengths&) const = default;
    };
    // Consecutive generations whose lists have the same lengths (usually all
    // of a period): their entries form one stretch of the chain.
    struct Run {
        size_t firstEntry;
        Lengths lengths;
        BlockChain::Stretch entries;
    };
    // The run holding generation t (t < entries()), and where its entry lies.
    const Run& runOf(size_t t) const;
    const std::byte* entryOf(const Run& run, size_t t) const { return chain_.locate(run.entries, t - run.firstEntry); }

    std::vector<Run> runs_;
    BlockChain chain_;
    size_t entries_ = 0;
};
