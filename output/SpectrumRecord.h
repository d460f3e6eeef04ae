#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "output/GeneticSpectrum.h"
#include "output/SpectrumSeries.h"

// One state of a gene as a list: its allele values (ascending) and their
// concentrations. The form in which whole-lattice sums are built.
struct SpectrumSnapshot {
    std::vector<float> values;
    std::vector<float> concentrations;
};

// The history of one gene of one population at one site (model 2), or of one
// template gene summed over the lattice: where the gene lives, its name (kept
// once per record) and one snapshot per recorded generation, oldest first.
// Owned by the history; a series of m snapshots ends at the last recorded
// generation.
class SpectrumRecord {
public:
    SpectrumRecord() = default;
    // A record of gene `geneIndex` in the list of type `geneType` of the
    // population at registry position `popIndex`, whose template is
    // `templateIndex` (-1 when it has none). Name and tolerance come from the
    // gene; the first snapshot is a copy of it.
    SpectrumRecord(int32_t popIndex, int32_t templateIndex, int32_t geneType, int32_t geneIndex,
                   const GeneticSpectrumVector& gene);
    // Makes this record what that constructor makes, keeping the storage of
    // its name and snapshots (records are reused from swap to swap).
    void reset(int32_t popIndex, int32_t templateIndex, int32_t geneType, int32_t geneIndex,
               const GeneticSpectrumVector& gene);

    // Appends a copy of the gene's current spectrum.
    void addSnapshot(const GeneticSpectrumVector& gene) { snapshots.append(gene.values(), gene.concentrations()); }
    // Appends a snapshot as given.
    void addSnapshot(const SpectrumSnapshot& snapshot) { snapshots.append(snapshot.values, snapshot.concentrations); }

    // Position of the population in the site's registry.
    int32_t popIndex = 0;
    // Position of the population's template, -1 when it has none.
    int32_t templateIndex = -1;
    // Gene type code: 0 N, 1 S, 2 P, 5 CH (3 I, other codes CH when looked up).
    int32_t geneType = 0;
    // Position of the gene in its list of the genome.
    int32_t geneIndex = 0;
    // The gene's name when the record was made.
    std::string name;
    // The gene's allele-matching tolerance.
    float tolerance = 0.01f;
    // One per recorded generation, oldest first.
    SpectrumSeries snapshots;
};
