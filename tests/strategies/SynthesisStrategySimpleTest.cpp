/*
 * Tests that SynthesisStrategySimple writes population size times mean allele value times CPROD
 * into production for each specific substrate carrying a P gene, under POP_MODEL_TYPE 1 and 2.
 * producer builds a population of size 1000 with CPROD 0.01 and three specific substrates from a
 * given P gene list. Further cases cover weighting by actual genotype sizes, untouched entries
 * without P genes, the report for an unknown model, and the fallback to SIMPLE for an unknown
 * synthesizer name.
 */
#include "strategies/SynthesisStrategySimple.h"

#include "base/Settings.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

using SynthesisStrategySimpleTest = FreshWorldTest;

// Size 1000, CPROD 0.01, three specific substrates.
std::unique_ptr<PolymorphPopulation> producer(const GeneList& p) {
    PopulationParameters values = kit::parameters("SYMBIOTIC", 1, 3);
    values.cprod = 0.01f;
    return std::make_unique<PolymorphPopulation>(nullptr, 1000.0, kit::genome({}, {}, p), values);
}

TEST_F(SynthesisStrategySimpleTest, BothModelsProduceSizeTimesMeanValueTimesCprod) {
    // P gene on substrate 1 with alleles 1.0 and 3.0 at 0.5 each: mean 2, so 1000 * 2 * 0.01 = 20;
    // P gene on substrate 2 with the single allele 0.5: 1000 * 0.5 * 0.01 = 5.
    const GeneList genes = {kit::gene(1, {1.0f, 3.0f}, {0.5f, 0.5f}, GENE_P),
                            kit::gene(2, {0.5f}, {1.0f}, GENE_P)};
    for (int32_t model : {1, 2}) {
        SCOPED_TRACE(model);
        // POP_MODEL_TYPE is global; FreshWorldTest's SetUp resets it for the next test.
        Settings::POP_MODEL_TYPE = model;
        auto population = producer(genes);
        SynthesisStrategySimple().synthesise(*population);
        EXPECT_DOUBLE_EQ(population->production()[0], 0.0);
        // The 1e-5 tolerance covers float allele values and frequencies.
        EXPECT_NEAR(population->production()[1], 20.0, 1e-5);
        EXPECT_NEAR(population->production()[2], 5.0, 1e-5);
    }
}

TEST_F(SynthesisStrategySimpleTest, GenotypeModelSumsTheGenotypesValuesWeightedBySize) {
    auto population = producer({kit::gene(0, {1.0f, 3.0f}, {0.5f, 0.5f}, GENE_P)});
    // Genotypes drift away from the genome's shares: 900 carry 1.0, 100 carry 3.0.
    population->genotypes()[0].size = 900.0;
    population->genotypes()[1].size = 100.0;
    SynthesisStrategySimple().synthesise(*population);
    // Weighted by sizes: (900 + 300) * 0.01 = 12, not the 20 that the genome's equal shares would
    // give; the test relies on the default model from Settings::resetDefaults.
    EXPECT_NEAR(population->production()[0], (900.0 * 1.0 + 100.0 * 3.0) * static_cast<double>(0.01f), 1e-9);
}

TEST_F(SynthesisStrategySimpleTest, NoProductionGenesProduceNothing) {
    for (int32_t model : {1, 2}) {
        SCOPED_TRACE(model);
        Settings::POP_MODEL_TYPE = model;
        auto population = producer({});
        population->setProduction(1, 7.0);  // left from an earlier generation
        SynthesisStrategySimple().synthesise(*population);
        // Without P genes nothing is written, so the stale 7.0 on substrate 1 stays.
        EXPECT_EQ(population->production(), (std::vector<double>{0.0, 7.0, 0.0}));
    }
}

TEST_F(SynthesisStrategySimpleTest, UnknownModelIsReported) {
    Settings::POP_MODEL_TYPE = 2;
    auto population = producer({kit::gene(0, {1.0f}, {1.0f}, GENE_P)});
    // The model changes only after construction, so only synthesise meets the value 3.
    Settings::POP_MODEL_TYPE = 3;
    CaptureStream log;
    SynthesisStrategySimple().synthesise(*population);
    EXPECT_EQ(log.text(), "Oops! Settings::POP_MODEL_TYPE == 3\n");
    EXPECT_DOUBLE_EQ(population->production()[0], 0.0);
}

TEST_F(SynthesisStrategySimpleTest, UnknownSynthesizerFallsBackToSimple) {
    Settings::POP_MODEL_TYPE = 2;
    CaptureStream log;
    const PopulationGenome genome({}, {}, {kit::gene(1, {1.0f, 3.0f}, {0.5f, 0.5f}, GENE_P)}, {}, {}, "SYMBIOTIC",
                                  "NO_SUCH_SYNTHESIZER");
    EXPECT_EQ(log.text(), "Bad synthesis strategy index!\n");
    // The bad name is kept as -1 in an unsigned index, which is read back through the signed cast.
    EXPECT_EQ(static_cast<int32_t>(genome.id().synthesisIndex), -1);

    log.clear();
    PolymorphPopulation population(nullptr, 1000.0, genome, kit::parameters("SYMBIOTIC", 1, 3));
    EXPECT_EQ(log.text(), "Warning! (SynthesisStrategies:103)\tCan't find the synthesis strategy by ssID:\t-1\n"
                          "\t(use default)\n");
    population.synthesis();
    // The fallback strategy gives the same 20 that SIMPLE produced for this gene in the first
    // test.
    EXPECT_NEAR(population.production()[1], 20.0, 1e-5);
}

}  // namespace
