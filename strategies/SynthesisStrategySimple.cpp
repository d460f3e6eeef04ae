/*
 * Sets each production gene's output for a population by the rule that Settings::POP_MODEL_TYPE
 * selects. Model 2 uses the gene's concentration-weighted mean allele value times the population
 * size. Model 1 sums the genotype sizes weighted by their P-gene values. Both rules scale by the
 * production coefficient and write through setProduction.
 */
#include "strategies/SynthesisStrategySimple.h"

#include <iostream>

#include "base/Settings.h"
#include "population/PolymorphPopulation.h"

void SynthesisStrategySimple::synthesise(PolymorphPopulation& population) {
    const GeneList& producers = population.productionGenes();
    if (Settings::POP_MODEL_TYPE == 2) {
        // Allele spectra: each P gene produces in proportion to its mean allele value.
        for (const auto& gene : producers) {
            float mean = 0.0f;
            // For example, values 0.5 and 1.0 at concentrations 0.5 each give a mean of 0.75; a
            // size of 1e6 and a coefficient of 2 then give 1.5e6.
            for (size_t a = 0; a < gene.alleleCount(); ++a) mean += gene.values()[a] * gene.concentrations()[a];
            const double amount =
                population.size() * static_cast<double>(mean) * population.productionCoefficient();
            population.setProduction(static_cast<int32_t>(gene.num()), amount);
        }
    } else if (Settings::POP_MODEL_TYPE == 1) {
        // Genotype lists: each P gene produces the size-weighted sum of the
        // genotypes' values for it.
        const auto& genotypes = population.genotypes();
        if (genotypes.empty()) return;
        // The count is read from the first genotype and capped by the production gene list;
        // shorter genotypes add nothing at the positions they lack.
        const size_t producerCount = genotypes.front().values[2].size();
        for (size_t j = 0; j < producerCount && j < producers.size(); ++j) {
            double sum = 0.0;
            for (const auto& genotype : genotypes)
                if (j < genotype.values[2].size())
                    sum += static_cast<double>(genotype.values[2][j]) * genotype.size;
            population.setProduction(static_cast<int32_t>(producers[j].num()),
                                     sum * population.productionCoefficient());
        }
    } else {
        std::cerr << "Oops! Settings::POP_MODEL_TYPE == " << Settings::POP_MODEL_TYPE << std::endl;
    }
}
