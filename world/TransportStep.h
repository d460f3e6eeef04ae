#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Settings.h"

class CellBuffer;
class Environment;
class History3D;
class Lattice3D;
class MonoPopBuffer;
class PolymorphPopulation;
struct Genotype;
class Processor3D;
class SpectraBuffer;

// The transport of one generation: substrates and populations move between
// neighbouring sites by flow (upwind advection along the global flow vector),
// diffusion and, for populations, chemotaxis.
//
// The transport pass (transport) runs over the whole lattice and never
// changes a site directly: every change goes into the site's buffer
// (MonoPopBuffer with POP_MODEL_TYPE 1, SpectraBuffer with 2), so the result
// does not depend on the order the sites are visited in. The apply pass
// (apply) then adds the buffered changes to the sites of the active box,
// empties populations of 10 or fewer individuals and records every site in
// the history.
//
// Individuals that leave take their share of their population's stores
// (stores / size each), taken from the population itself, and the receiving
// side gets the same share. In model 2 chemotaxis deducts, for sensitivity
// allele a0, D = c1(a0) * (sum of c2(y) over the allele pairs (a0, y) that
// cannot pay for moving). In model 2 the apply pass merges the arriving
// spectra into the population's, each arrival weighted by its size relative
// to the individuals gathered before it (staying ones first).
//
// The lattice holds the buffers between the two passes. The apply pass hands
// each buffer back to this object, which keeps it and refills it in the next
// generation instead of making a new one; keep one TransportStep per lattice
// for the whole run to profit from that (results are the same either way).
class TransportStep {
public:
    // Populations of this size or below are emptied by the apply pass: the
    // run's minimum population size (MIN_POP_SIZE, 10 by default).
    static inline const double& MIN_POP_SIZE = Settings::minPopulationSize;

    TransportStep();
    ~TransportStep();
    TransportStep(const TransportStep&) = delete;
    TransportStep& operator=(const TransportStep&) = delete;

    // The transport pass over the whole lattice with the global flow vector,
    // the diffusion rate D, the inflow concentrations of the nonspecific
    // substrates and the current generation (for patterns). With a
    // POP_MODEL_TYPE other than 1 or 2 it writes
    // "Oops! Settings::POP_MODEL_TYPE == " and the value and does nothing.
    void transport(Lattice3D& lattice, const std::array<float, 3>& flow, double diffusionRate,
                   const std::vector<float>& nsInflow, int32_t generation);
    // The apply pass over the sites of the box (first corner inclusive, last
    // corner exclusive: x0, y0, z0, x1, y1, z1). Each applied site is recorded
    // in the history when one is given.
    void apply(Lattice3D& lattice, const std::array<uint64_t, 6>& activeBox, History3D* history);

    // The two passes with the processor's lattice, flow, diffusion rate,
    // inflow, generation, active box and history (what one generation of the
    // iteration loops runs after the dynamics of every site).
    void transportPass(Processor3D& processor);
    void applyPass(Processor3D& processor);

    // The stability sum s = |vx| + |vy| + |vz| + neighbourCount * D (double
    // sum): the share of a site's content that transport moves per generation.
    static double stabilitySum(const std::array<float, 3>& flow, int32_t neighbourCount, double diffusionRate);
    // The stability factor of the transport: 1 / s when s > 1, else 1.
    static double stabilityScale(const std::array<float, 3>& flow, int32_t neighbourCount, double diffusionRate);
    // Pays a chemotaxis cost from an energy store (entry 0 of a nonspecific
    // store): subtracted when the store covers it, otherwise the store is set
    // to 0 with the message "Somehow chemotaxis penalty for moving cell is
    // greater than its energy budget! The budget is set to zero\n". An empty
    // store is left alone.
    static void payCost(std::vector<double>& nsStore, double cost);

private:
    // Per-population values of one population transport.
    struct Rates {
        std::array<double, 3> flow{};  // scaled flow components
        double diffusion = 0.0;        // scaled diffusion rate Du
        double motility = 0.0;         // scaled motility Mu
    };
    // How a site's specific substrates enter its chemotaxis score.
    enum class ScoreRule { Add, Subtract, Split };
    // Working state of the site one thread is transporting.
    struct SiteWork {
        // Neighbour sites and buffers by direction code (index 0 unused; null
        // where there is no neighbour).
        std::array<Environment*, 7> neighbours{};
        std::array<CellBuffer*, 7> neighbourBuffers{};
        // Registry index of u's matching population per direction (entry 0: u).
        std::array<int32_t, 7> match{};
        // Chemotaxis scores (index 0 this site, 1..6 neighbours).
        std::array<double, 7> scores{};
        // Flat index of the site and of its neighbours by direction code.
        size_t site = 0;
        std::array<size_t, 7> neighbourSites{};
        // Looks up the neighbours of (i, j, k).
        void fillNeighbours(const Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k);
    };
    // The matches of every population a site held when it was matched, in
    // registry order.
    using SiteMatches = std::vector<std::array<int32_t, 7>>;

    // First pass: holds, a fresh buffer with the store copies, patterns.
    void prepareSite(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k, int32_t generation);
    // A buffer for the site: the one the lattice or this object kept, reset,
    // or a new one.
    std::unique_ptr<CellBuffer> takeBuffer(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k, uint32_t nsCount,
                                           uint32_t ssCount, size_t populationCount);
    // The working state of a thread (grown on demand outside parallel loops).
    SiteWork& work(int thread);
    // Matches every population of site (i, j, k) with the neighbours'.
    void matchSite(SiteWork& w, Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k);
    // Second pass for one site whose neighbours are in w.
    void transportSite(SiteWork& w, const SiteMatches& matches, Environment& site, CellBuffer& buffer);
    // Substrate flow and diffusion into the site's deltas.
    void transportSubstrates(const SiteWork& w, Environment& site, CellBuffer& buffer);
    // Flow, diffusion and chemotaxis of population `index` of the site.
    void transportPopulation(SiteWork& w, Environment& site, CellBuffer& buffer, size_t index, const Rates& rates);
    // Index of the population of u's type in the neighbour in `direction`,
    // adding a population of size 0 (with its buffer entries) when there is
    // none; -1 when the neighbour cannot take one.
    int32_t matchNeighbour(const SiteWork& w, int32_t direction, const PolymorphPopulation& u, size_t index);
    // Adds the individuals of neighbour population q that arrive (flow or
    // diffusion) at the site's population `receiver` (registry index `index`)
    // to its entries in the site's buffer.
    // `aligned`: the two genotype lists hold the same genotypes in the same
    // order (so a genotype's position in one is its position in the other).
    void addInflow(CellBuffer& buffer, size_t index, const PolymorphPopulation& receiver, const PolymorphPopulation& q,
                   double rate, bool diffusion, bool aligned);
    // Model 1: gives every genotype list of the lattice a number; two lists
    // get the same number when they hold the same genotypes in the same order.
    void numberGenotypeLists(Lattice3D& lattice);
    // True when population `index` of w's site and its match in `direction`
    // have lists of the same number.
    bool sameGenotypeList(const SiteWork& w, size_t index, int32_t direction) const;
    // The chemotaxis of population u; returns the individuals that leave.
    double chemotaxis(SiteWork& w, Environment& site, CellBuffer& buffer, size_t index, const PolymorphPopulation& u,
                      double motility);
    // A site's attraction for population u.
    double siteScore(const Environment& site, const PolymorphPopulation& u, ScoreRule rule) const;
    // Adds u's store share of `moved` individuals to the neighbour's entries of
    // population q and pays `cost` from the energy store there.
    void carryStores(const SiteWork& w, int32_t direction, int32_t q, const PolymorphPopulation& u, double moved,
                     double cost);

    // Apply pass for one site.
    void applySite(Environment& site, CellBuffer& buffer);
    void applyMonomorph(PolymorphPopulation& u, const MonoPopBuffer& buffer, size_t index);
    void applySpectra(PolymorphPopulation& u, const SpectraBuffer& buffer, size_t index);

    // Writes the message for a population model without a buffer class.
    static void reportModel();

    // --- state of the running pass ---
    int32_t model_ = 1;
    int32_t neighbourCount_ = 6;
    std::array<float, 3> flow_{};            // the global flow vector (unscaled)
    std::array<float, 3> substrateFlow_{};   // flow * scale, single precision
    float substrateDiffusion_ = 0.0f;        // D * scale, single precision
    double stability_ = 0.0;                 // s, unscaled
    double diffusionRate_ = 0.0;             // D, unscaled
    const std::vector<float>* nsInflow_ = nullptr;
    // Per site (flat index), the neighbour matches of this generation.
    std::vector<SiteMatches> matches_;
    // Model 1: per site (flat index) the number of every population's
    // genotype list, and one list of each number.
    struct ListKind {
        const std::vector<Genotype>* list = nullptr;
        int32_t next = -1;  // the previous kind of the same hash, -1 none
    };
    std::vector<std::vector<int32_t>> listNumbers_;
    std::vector<ListKind> listKinds_;
    std::unordered_map<uint64_t, int32_t> kindsByHash_;
    // Whether any population of the lattice moves by chemotaxis.
    bool chemotaxisActive_ = false;
    // Working state per thread.
    std::vector<SiteWork> work_;

    // Buffers handed back by the apply pass, by flat site index.
    std::vector<std::unique_ptr<CellBuffer>> spare_;
    // Per site (flat index): 1 when the last apply pass applied its buffer.
    std::vector<uint8_t> applied_;
};
