#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "population/PopulationGenome.h"

class Lattice3D;

// A copy of the genome of every population of a lattice, taken before the
// apply pass of the allele-spectra model (POP_MODEL_TYPE 2): arrivals name
// their source population, and the apply pass merges the source's genome as
// it was before the pass, even when the source's own site has merged its
// arrivals already (on this or another thread). Sites are taken by flat
// index, populations by registry index. Owned by the transport step; the
// copies are refilled in place every generation, so their storage is reused.
class GenomeSnapshot {
public:
    // Copies the genomes of every site (sites in parallel with `threads`).
    void take(const Lattice3D& lattice, int threads);
    // The copy of population p of site s, null when there was none.
    const PopulationGenome* at(size_t s, int32_t p) const;

private:
    std::vector<std::vector<PopulationGenome>> sites_;
    std::vector<size_t> counts_;  // populations copied per site
};
