#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "population/Genotype.h"
#include "world/GenomeSnapshot.h"
#include "world/PopulationTransport.h"
#include "world/SubstrateTransport.h"

class CellBuffer;
class Environment;
class History3D;
class Lattice3D;
class MonoPopBuffer;
class PolymorphPopulation;
class SpectraBuffer;
struct SpectraIncomingEntry;

// The transport of one generation: substrates and populations move between
// neighbouring sites by flow (upwind advection along the global flow vector),
// diffusion and, for populations, chemotaxis. This class runs the passes;
// SubstrateTransport, PopulationTransport and Chemotaxis move things.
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
// to the individuals gathered before it (staying ones first); an arrival's
// spectra are its source population's as they were before the apply pass.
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
    static void payCost(std::vector<double>& nsStore, double cost) { Chemotaxis::payCost(nsStore, cost); }

private:
    // Per-thread scratch of the apply pass, kept between generations.
    struct ApplyScratch {
        std::vector<float> values;          // spectrum merges
        std::vector<float> concentrations;  // spectrum merges
        std::vector<float> padded;          // a source's concentrations, one per value
        Genotype arriving;                  // an arriving genotype the receiver lacks
        // Model 2: a population's arrivals read from the snapshot, with
        // their weights, and one gene's allele lists from them.
        std::vector<std::pair<GenomeSnapshot::Genome, float>> arrivals;
        std::vector<WeightedAlleles> lists;
        // Model 2: a population's concentrations, all genes one after the other.
        std::vector<float> shares;
        // Model 2: the sites of a row being copied into the snapshot (flat index, site).
        std::vector<std::pair<size_t, const Environment*>> row;
    };

    // First pass: holds, a fresh buffer with the store copies.
    void prepareSite(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k);
    // A buffer for the site: the one the lattice or this object kept, reset,
    // or a new one.
    std::unique_ptr<CellBuffer> takeBuffer(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k, uint32_t nsCount,
                                           uint32_t ssCount, size_t populationCount);

    // Apply pass for one site (`flat`: its flat index).
    void applySite(const Lattice3D& lattice, Environment& site, size_t flat, CellBuffer& buffer,
                   ApplyScratch& scratch);
    void applyMonomorph(PolymorphPopulation& u, const MonoPopBuffer& buffer, size_t index, ApplyScratch& scratch);
    // Model 2: population `index` of the site of flat index `flat`.
    void applySpectra(const Lattice3D& lattice, PolymorphPopulation& u, size_t flat, const SpectraBuffer& buffer,
                      size_t index, ApplyScratch& scratch);
    // Merges one arrival's genes (a snapshot copy or a genome where it lives)
    // into the genome, list by list and gene by gene, with the weight.
    template <class Source>
    static void mergeArrival(PopulationGenome& genome, const Source& source, float weight, ApplyScratch& scratch);
    // Merges the arrivals of scratch.arrivals (snapshot copies with their
    // weights, in arrival order) gene by gene: every gene takes all its
    // arrivals in that order, which gives what merging whole arrivals one
    // after the other gives (a merge changes its own gene only).
    static void mergeArrivals(PopulationGenome& genome, ApplyScratch& scratch);
    // The usual case of applySpectra, all genes at once: when every arrival
    // among `entries` is a snapshot copy that lines up allele by allele with
    // the population (population `index` of the site of flat index `flat`,
    // `staying` individuals before the arrivals): as many genes and alleles,
    // each value within its gene's tolerance of the population's. Each
    // arrival then updates all the population's concentrations in one sweep
    // over its snapshot's flat lists, with the same operations in the same
    // order as merging gene by gene, and the genome takes the results. False,
    // with the genome unchanged, when an arrival does not line up or is read
    // where it lives (or the population's own copy lacks concentrations).
    bool mergeAlignedArrivals(size_t flat, int32_t index, std::span<const SpectraIncomingEntry> entries,
                              double staying, PopulationGenome& genome, ApplyScratch& scratch) const;

    // Writes the message for a population model without a buffer class.
    static void reportModel();

    int32_t model_ = 1;
    SubstrateTransport substrates_;
    PopulationTransport populations_;
    // Model 2: the genomes of the lattice before the apply pass.
    GenomeSnapshot snapshot_;
    std::vector<ApplyScratch> scratch_;

    // Buffers handed back by the apply pass, by flat site index.
    std::vector<std::unique_ptr<CellBuffer>> spare_;
    // Per site (flat index): 1 when the last apply pass applied its buffer.
    std::vector<uint8_t> applied_;
    // Per thread of the apply pass: the seconds it spent recording.
    std::vector<double> recordSeconds_;
};
