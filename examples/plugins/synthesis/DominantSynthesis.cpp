// Example synthesis plug-in "DOMINANT": each production (P) gene makes its
// specific substrate in proportion to the gene's dominant allele value (the
// allele of greatest concentration) instead of the mean allele value:
//
//   production[num] = size * dominant value * CPROD
//
// for every P gene, num being the gene's number. The same rule serves both
// population models, since it reads the genome and not the genotype list.
//
// Built against the public plug-in header and the population header only:
// the population's operations used here are virtual and reached through the
// object, so the library links against no library of the simulator.
#include <microcosm/plugin.h>

#include "population/PolymorphPopulation.h"

namespace {

class DominantSynthesis : public SynthesisStrategy {
public:
    void synthesise(PolymorphPopulation& population) override {
        const GeneList& genes = population.productionGenes();
        const double amountPerValue = population.size() * population.productionCoefficient();
        for (const GeneticSpectrumVector& gene : genes)
            population.setProduction(static_cast<int32_t>(gene.num()),
                                     amountPerValue * static_cast<double>(gene.dominantValue()));
    }
};

}  // namespace

MICROCOSM_SYNTHESIS_PLUGIN(DominantSynthesis, "DOMINANT")
