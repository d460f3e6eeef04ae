/*
 * Fills a gene's history record; the constructor delegates to reset, so a fresh record and a
 * reused one come out the same.
 */
#include "output/SpectrumRecord.h"

#include "output/GeneticSpectrum.h"

SpectrumRecord::SpectrumRecord(int32_t popIndex, int32_t templateIndex, int32_t geneType, int32_t geneIndex,
                               const GeneticSpectrumVector& gene) {
    reset(popIndex, templateIndex, geneType, geneIndex, gene);
}

void SpectrumRecord::reset(int32_t popIndex, int32_t templateIndex, int32_t geneType, int32_t geneIndex,
                           const GeneticSpectrumVector& gene) {
    this->popIndex = popIndex;
    this->templateIndex = templateIndex;
    this->geneType = geneType;
    this->geneIndex = geneIndex;
    name = gene.getName();
    tolerance = gene.getTolerance();
    // Clearing before addSnapshot leaves the gene's current spectrum as snapshot 0 of the
    // restarted series.
    snapshots.clear();
    addSnapshot(gene);
}
