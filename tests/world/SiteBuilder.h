#pragma once
// Small builders for the dynamics and transport tests: genes, sites with
// their populations, and lattices filled with such sites.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/GeneticSpectrum.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace testworld {

// A gene of the given type and number with its alleles (concentrations are
// normalised by the gene).
inline GeneticSpectrumVector gene(uint32_t type, uint32_t num, std::vector<float> values,
                                  std::vector<float> concentrations) {
    return GeneticSpectrumVector(num, std::move(values), std::move(concentrations), type,
                                 "g" + std::to_string(type) + "_" + std::to_string(num));
}

// One declared population of a test site.
struct PopulationSpec {
    std::string trophic = "SYMBIOTIC";
    GeneList n;
    GeneList s;
    GeneList p;
    GeneList i;
    GeneList ch;
    double size = 1000.0;
    double motility = 0.0;
    float kFlow = 1.0f;
    float cprod = 0.0f;
    float cconsNsp = 1e9f;
    float cconsSp = 1e9f;
};

// The substrates of a test site: counts follow the concentration lists.
struct SubstrateSpec {
    std::vector<float> ns;
    std::vector<float> ss;
    float volume = 1.0f;  // both the site volume V and the substrate volume V_S
    std::vector<float> inflow;
};

// A site with the given substrates and populations (in registry order).
inline std::unique_ptr<Environment> makeSite(const SubstrateSpec& substrates,
                                             const std::vector<PopulationSpec>& populations) {
    const auto nsCount = static_cast<uint32_t>(substrates.ns.size());
    const auto ssCount = static_cast<uint32_t>(substrates.ss.size());
    auto registry = std::make_unique<PopulationRegistry>();
    registry->setSubstrateCounts(nsCount, ssCount);
    for (const PopulationSpec& spec : populations) {
        const PopulationGenome genome(spec.n, spec.s, spec.p, spec.i, spec.ch, spec.trophic, "SIMPLE");
        registry->addNewPopulation(spec.trophic, nsCount, ssCount, genome, spec.size, spec.motility, 0.0f, spec.kFlow,
                                   spec.cprod, spec.cconsNsp, spec.cconsSp, "");
    }
    const SubstratesSet prototype(nsCount, substrates.ns, ssCount, substrates.ss, substrates.volume);
    std::vector<float> inflow = substrates.inflow;
    inflow.resize(nsCount, 0.0f);
    return std::make_unique<Environment>(std::move(registry), prototype, std::array<float, 3>{}, inflow,
                                         substrates.volume);
}

// A lattice whose site (i, j, k) is made by build(i, j, k).
template <class Build>
std::unique_ptr<Lattice3D> makeLattice(uint64_t nx, uint64_t ny, uint64_t nz, int32_t dimension, Build build) {
    auto lattice = std::make_unique<Lattice3D>(nx, ny, nz, dimension);
    for (uint64_t i = 0; i < nx; ++i)
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t k = 0; k < nz; ++k) lattice->setSite(i, j, k, build(i, j, k));
    return lattice;
}

// The whole lattice as the active box.
inline std::array<uint64_t, 6> wholeBox(const Lattice3D& lattice) {
    return {0, 0, 0, lattice.nx(), lattice.ny(), lattice.nz()};
}

}  // namespace testworld
