#include "output/SpectrumRecord.h"

#include "output/GeneticSpectrum.h"

SpectrumRecord::SpectrumRecord(int32_t popIndex, int32_t templateIndex, int32_t geneType, int32_t geneIndex,
                               const GeneticSpectrumVector& gene)
    : popIndex(popIndex),
      templateIndex(templateIndex),
      geneType(geneType),
      geneIndex(geneIndex),
      name(gene.getName()),
      tolerance(gene.getTolerance()) {
    addSnapshot(gene);
}

void SpectrumRecord::addSnapshot(const GeneticSpectrumVector& gene) {
    snapshots.push_back(SpectrumSnapshot{gene.values(), gene.concentrations()});
}
