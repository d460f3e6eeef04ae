#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/Chemotaxis.h"
#include "world/LatticeGenotypes.h"

class CellBuffer;
class Environment;
class Lattice3D;
class MonoPopBuffer;
class PolymorphPopulation;
class SpectraBuffer;
struct MonoPopResult;
struct SiteNeighbourhood;

// The population part of the transport: flow (upwind, along the global flow
// vector), diffusion and chemotaxis (Chemotaxis) of every population of a
// site, written into the site's buffer as departures, arrivals and new stores.
//
// Before the pass the values neighbours read (sizes, K_FLOW, stores and, in
// the genotype-list model, the genotypes numbered by id) are taken from every
// population into flat tables laid out by site (LatticeGenotypes), and every
// population is matched with the population of its type in each neighbour
// (prepare); a neighbour without one gets an empty population of that type.
// Arriving genotypes find their record in the receiving list by id. In the
// allele-spectra model an arrival names its source population, whose genome
// the apply pass reads from a snapshot.
//
// Per population, with su = motility + s (the stability sum) and the scale
// 1 / su when su > 1: flow, diffusion and motility are scaled by it. Leaving
// individuals take their share of the population's stores (stores / size
// each); the receiving side gets the same share. No move of less than one
// individual is made.
class PopulationTransport {
public:
    // The values of one pass: population model, neighbour count, global flow
    // (unscaled), stability sum s and diffusion rate D (unscaled).
    void configure(int32_t model, int32_t neighbourCount, const std::array<float, 3>& flow, double stability,
                   double diffusionRate);
    // Matches the populations of every site with the neighbours', as site by
    // site in lattice order (adding empty populations to neighbours, with
    // their buffer entries, in that order); a site's transport covers the
    // populations it held when its turn came. Numbers the genotypes in the
    // genotype-list model. Uses up to `threads` threads when nothing is added.
    // With `visit`, calls it once for every site as the populations are
    // first read (LatticeGenotypes::take), before any site is matched.
    void prepare(Lattice3D& lattice, int threads, const LatticeGenotypes::SiteVisit& visit = {});
    // Whether any population of the lattice moves by chemotaxis (which writes
    // into the neighbours' buffers: the sites must then go one by one).
    bool chemotaxisActive() const { return chemotaxisActive_; }
    // Moves every matched population of the site into its buffer (and, by
    // chemotaxis, into the neighbours' buffers). In model 1 without
    // chemotaxis the outcomes' sizes and stores go into tables of this object
    // (MonoPopResult views them) and the buffers' store entries are not read;
    // otherwise the moves start from the buffers' store entries, which must
    // hold the populations' stores (storesIntoBuffers).
    void transportSite(const SiteNeighbourhood& around, const Environment& site, CellBuffer& buffer);
    // Model 1: whether the last prepare() left the stores to the buffers
    // (chemotaxis moves individuals, recorded as moves in the buffers).
    bool movesRecorded() const { return model_ == 1 && chemotaxisActive_; }
    // Copies the stores of every population taken by prepare() into its
    // store entries in its site's buffer, as the recorded moves start from
    // them.
    void storesIntoBuffers(Lattice3D& lattice) const;

    // The populations of the lattice as taken by the last prepare().
    const LatticeGenotypes& genotypes() const { return genotypes_; }

private:
    using Match = std::array<int32_t, 7>;
    // Per-population values of one population transport.
    struct Rates {
        std::array<double, 3> flow{};  // scaled flow components
        double diffusion = 0.0;        // scaled diffusion rate Du
        double motility = 0.0;         // scaled motility Mu
    };
    // Up to this many store values of a population are held apart while
    // its arrivals add to them.
    static constexpr size_t HELD_STORES = 16;
    // A neighbour's match when it lacks the type and nothing may be added.
    static constexpr int32_t MISSING = -2;
    // Matches every site from the populations taken (genotypes_), only
    // looking, on up to `threads` threads; false when some neighbour lacks a
    // type (the matches are then incomplete).
    bool matchTaken(const Lattice3D& lattice, int threads);
    // Matches every site one by one in lattice order, adding the missing
    // populations to the neighbours.
    void matchAdding(Lattice3D& lattice);
    // Index of the population of u's type in the neighbour in `direction`.
    // When there is none, a population of size 0 joins the neighbour (with
    // its buffer entries) and its index is returned (-1 when the neighbour
    // cannot take one).
    static int32_t addNeighbour(const SiteNeighbourhood& around, int32_t direction, const PolymorphPopulation& u,
                                size_t index);
    // Model 1, when no population of the lattice moves by chemotaxis: the
    // moves of population `index` (entry `own`) worked out into its outcome
    // (`result`): the departures first (flow along each axis, then
    // diffusion), then the arrivals (those recorded before, flow from
    // upstream along each axis, diffusion from every neighbour), which is
    // what the apply pass gives when it replays the moves
    // transportPopulation() records, with every sum taking its terms in the
    // same order.
    // The outcome's genotype sizes and stores are kept in outcomeSizes_ and
    // outcomeStores_ at the places of the entry's values.
    void transportOutcome(const SiteNeighbourhood& around, const Match& match, MonoPopBuffer& buffer, size_t index,
                          size_t own, MonoPopResult& result, const Rates& rates);
    // Model 1 with diffusion: every entry's diffusion moves at its own rate
    // (diffusionMoves_), on up to `threads` threads.
    void computeDiffusionMoves(int threads);
    // Model 1: flow, diffusion and chemotaxis of population `index` of the
    // site, recorded in its buffer as moves.
    void transportPopulation(const SiteNeighbourhood& around, const Match& match, const Environment& site,
                             CellBuffer& buffer, size_t index, const Rates& rates) const;
    // Model 2: what transportPopulation() records, with the same operations
    // in the same order: arrivals naming their source population (read from
    // the snapshot the apply pass takes), the stores they carry added to the
    // population's entries as they come, the outflow and the stores that
    // leave with it.
    void transportSpectra(const SiteNeighbourhood& around, const Match& match, const Environment& site,
                          SpectraBuffer& buffer, size_t index, const Rates& rates) const;
    // Chemotaxis of population `index` (entry `own`, of `size` individuals)
    // and the share of its stores that leaves with everything moved out
    // (`movedOut` by flow and diffusion before); returns all moved out.
    double leaveWithStores(const SiteNeighbourhood& around, const Match& match, const Environment& site,
                           CellBuffer& buffer, size_t index, size_t own, double size, double movedOut,
                           const Rates& rates) const;
    // Model 1: adds the individuals of a neighbour's population q (taken as
    // entry `from` of genotypes_) that arrive by flow or diffusion at the
    // site's population `index` (entry `to`) to its entries in the site's
    // buffer: to `result` when the outcome is worked out here, else as moves.
    // Returns the individuals moved (0 when no move is made); the stores they
    // carry are added only with `stores`.
    double addInflow(size_t from, size_t to, CellBuffer& buffer, size_t index, double rate, bool diffusion,
                     MonoPopResult* result, bool stores = true) const;

    int32_t model_ = 1;
    int32_t neighbourCount_ = 6;
    std::array<float, 3> flow_{};
    double stability_ = 0.0;
    double diffusionRate_ = 0.0;
    bool chemotaxisActive_ = false;
    // The matches of every population each site held when it was matched,
    // site by site in registry order; a site's first at firstMatch_[site]
    // (one more at the end).
    std::vector<Match> matches_;
    std::vector<uint32_t> firstMatch_;
    // Whether matches_ hold the complete matches of the layout taken last
    // (LatticeGenotypes::sameLayout) on a lattice of these sizes and
    // neighbour count: kept while the layout stays.
    bool matchesKept_ = false;
    std::array<uint64_t, 3> matchedSizes_{};
    int32_t matchedNeighbours_ = 0;
    // Model 1 with diffusion, per entry: the diffusion rate at its own
    // motility, the individuals it sends to each neighbour at that rate
    // (size * rate * K_FLOW) and, by record as the genotype sizes, those of
    // every genotype (a move of less than one individual as -0.0, which
    // leaves any sum it is added to as it was). Every receiver of the same
    // rate adds these instead of working them out again.
    std::vector<double> entryDiffusion_;
    std::vector<double> diffusionAmounts_;
    std::vector<double> diffusionMoves_;
    // Model 1 without chemotaxis: the outcomes of the pass, laid out as the
    // genotype sizes and the stores taken (LatticeGenotypes), each site
    // writing its own entries' places.
    std::vector<double> outcomeSizes_;
    std::vector<double> outcomeStores_;
    LatticeGenotypes genotypes_;
    Chemotaxis chemotaxis_;
};
