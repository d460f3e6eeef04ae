#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The buffered history of one lattice site: per recorded generation, oldest
// first, the sizes of the site's populations in registry order and copies of
// its nonspecific and specific substrate concentrations. The generations lie
// one after the other in three flat lists, so that recording a generation
// allocates nothing once the lists have grown to a period; emptying keeps
// their room for the next period. Owned by the history, never holding more
// than one history period.
class SiteRecord {
public:
    // Appends one recorded generation: room for `populations` sizes, returned
    // for the caller to fill, and copies of the concentrations.
    std::span<double> append(size_t populations, std::span<const float> nsConcentrations,
                             std::span<const float> ssConcentrations);
    // Makes room for `generations` generations of `populations` sizes and the
    // given numbers of concentrations, so that a period fills it without
    // growing (nothing when the room is there).
    void reserve(size_t generations, size_t populations, size_t nsCount, size_t ssCount);
    // Number of recorded generations held.
    size_t entries() const { return entries_; }
    // Forgets every recorded generation (the room stays).
    void clear();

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
    // Where the lists of one generation end (or how long they are).
    struct Ends {
        uint32_t sizes;
        uint32_t ns;
        uint32_t ss;
        bool operator==(const Ends&) const = default;
    };
    // Where the lists of generation t begin (the ends of t - 1) and end.
    Ends begins(size_t t) const { return t == 0 ? Ends{0, 0, 0} : ends(t - 1); }
    Ends ends(size_t t) const {
        if (!uniform_) return ends_[t];
        const uint32_t n = static_cast<uint32_t>(t + 1);
        return Ends{n * lengths_.sizes, n * lengths_.ns, n * lengths_.ss};
    }

    std::vector<double> sizes_;
    std::vector<float> ns_;
    std::vector<float> ss_;
    // While every generation held has the same list lengths (the usual
    // case), they are kept once and no ends are stored; the first generation
    // of other lengths writes the ends of every generation.
    Ends lengths_{0, 0, 0};
    bool uniform_ = true;
    std::vector<Ends> ends_;
    size_t entries_ = 0;
};
