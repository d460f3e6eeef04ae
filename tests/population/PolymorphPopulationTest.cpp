/*
 * Checks the plain polymorph population. The tests cover how the genome expands into a genotype
 * list and how demand is added to the site totals. They also cover store-capped uptake, the store
 * update after synthesis, and the order of synthesis against growth. Growth, unknown strategies,
 * susceptibility, printing, cloning, rescaling and swapping the synthesis strategy by name are
 * checked too. The fixture installs the scripted increaser before each test. Some tests write
 * global settings, such as `Settings::POP_MODEL_TYPE`, and read `Settings::lastGrowthRandom`.
 */
#include <sstream>

#include "base/Settings.h"
#include "growth/StrategyHolder.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

class PolymorphPopulationTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        kit::ScriptedIncreaser::install();
    }
};

TEST_F(PolymorphPopulationTest, GenotypeListHasOneRecordPerAlleleCombinationWithTheLastGeneFastest) {
    // N: 1 (0.25), 2 (0.75); S: 5 (1); P: 7 (0.5), 8 (0.5); I: 3 (0.2), 4 (0.8).
    const PopulationGenome genome = kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N)},
                                                {kit::gene(0, {5.0f}, {1.0f}, GENE_S)},
                                                {kit::gene(0, {7.0f, 8.0f}, {0.5f, 0.5f}, GENE_P)},
                                                {kit::gene(2, {3.0f, 4.0f}, {0.2f, 0.8f}, GENE_I)});
    PolymorphPopulation population(nullptr, 100.0, genome, kit::parameters());

    // Sizes multiply the float concentrations in double, gene by gene.
    struct Expected {
        float n, p, i;
        float nShare, pShare, iShare;
    };
    const std::vector<Expected> expected = {
        {1, 7, 3, 0.25f, 0.5f, 0.2f}, {1, 7, 4, 0.25f, 0.5f, 0.8f}, {1, 8, 3, 0.25f, 0.5f, 0.2f},
        {1, 8, 4, 0.25f, 0.5f, 0.8f}, {2, 7, 3, 0.75f, 0.5f, 0.2f}, {2, 7, 4, 0.75f, 0.5f, 0.8f},
        {2, 8, 3, 0.75f, 0.5f, 0.2f}, {2, 8, 4, 0.75f, 0.5f, 0.8f},
    };
    const auto& records = population.genotypes();
    ASSERT_EQ(records.size(), expected.size());
    for (size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(records[r].values[0], std::vector<float>{expected[r].n});
        EXPECT_EQ(records[r].values[1], std::vector<float>{5.0f});
        EXPECT_EQ(records[r].values[2], std::vector<float>{expected[r].p});
        EXPECT_EQ(records[r].values[3], std::vector<float>{expected[r].i});
        // The fifth list is empty in this genome, so every record has no value in slot 4.
        EXPECT_TRUE(records[r].values[4].empty());
        EXPECT_DOUBLE_EQ(records[r].size, 100.0 * static_cast<double>(expected[r].nShare) *
                                              static_cast<double>(expected[r].pShare) *
                                              static_cast<double>(expected[r].iShare));
    }
}

TEST_F(PolymorphPopulationTest, SpectrumModelKeepsNoGenotypeList) {
    // The model type is set before construction, because the genotype list is built, or skipped,
    // in the constructor.
    Settings::POP_MODEL_TYPE = 2;
    PolymorphPopulation population(nullptr, 100.0, kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)}),
                                   kit::parameters());
    EXPECT_TRUE(population.genotypes().empty());
}

// The genome first gives records of 50 each for alleles 1 and 2. Adding 7 with allele 2 joins the
// second record (57), and allele 3 has no match, so it becomes a third record of 7.
TEST_F(PolymorphPopulationTest, AddGenotypeJoinsTheRecordWithTheSameAllelesOrAppends) {
    PolymorphPopulation population(nullptr, 100.0, kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)}),
                                   kit::parameters());
    Genotype same;
    same.size = 7.0;
    same.values[0] = {2.0f};
    population.addGenotype(same);
    Genotype other = same;
    other.values[0] = {3.0f};
    population.addGenotype(other);

    const auto& records = population.genotypes();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_DOUBLE_EQ(records[0].size, 50.0);
    EXPECT_DOUBLE_EQ(records[1].size, 57.0);
    EXPECT_EQ(records[2].values[0], std::vector<float>{3.0f});
    EXPECT_DOUBLE_EQ(records[2].size, 7.0);
    // Only the records change; the population size is the caller's business.
    EXPECT_DOUBLE_EQ(population.size(), 100.0);
}

// Demand is the size times the float constant. One individual gives exactly that constant. For
// 1000 the product is taken in double from the widened constant and narrowed once to float. The
// site totals hold the sum of both populations, so each `demand` call adds to the site rather than
// replacing it.
TEST_F(PolymorphPopulationTest, DemandIsSizeTimesTheSinglePrecisionConstantAndGoesToTheSite) {
    auto site = kit::site(2, 1);
    const PopulationGenome genome =
        kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}, {kit::gene(0, {1.0f}, {1.0f}, GENE_S)});
    PolymorphPopulation one(site.get(), 1.0, genome, kit::parameters());
    PolymorphPopulation thousand(site.get(), 1000.0, genome, kit::parameters());

    one.demand();
    EXPECT_EQ(one.nsDemand()[0], 5.4e-12f);
    EXPECT_EQ(static_cast<double>(one.nsDemand()[0]), 5.399999891686491e-12);
    EXPECT_EQ(one.ssDemand()[0], 5.4e-12f);
    // Substrate 1 is not used by the population: its demand stays 0.
    EXPECT_EQ(one.nsDemand()[1], 0.0f);

    thousand.demand();
    const float expected = static_cast<float>(1000.0 * 5.399999891686491e-12);
    EXPECT_EQ(thousand.nsDemand()[0], expected);
    EXPECT_EQ(site->nsDemandTotal()[0], 5.4e-12f + expected);
    EXPECT_EQ(site->ssDemandTotal()[0], 5.4e-12f + expected);
    EXPECT_EQ(site->nsDemandTotal()[1], 0.0f);
}

// Capacity is the size times the per-individual constant: 10 * 100 = 1000 nonspecific and 10 * 10
// = 100 specific. The amount taken is the offer capped at capacity minus stored. For example, 300
// stored and 1500 offered leaves room for 700. When stored exceeds capacity the result is
// negative, as with 1200 stored giving -200.
TEST_F(PolymorphPopulationTest, UptakeIsCappedByTheFreeStoreCapacity) {
    // Capacities: CCONS_NSP 100 and CCONS_SP 10 per individual, size 10.
    struct Case {
        bool specific;
        double storedBefore;
        double offered;
        double taken;
    };
    const std::vector<Case> cases = {
        {false, 0.0, 300.0, 300.0},    {false, 300.0, 1500.0, 700.0}, {false, 1000.0, 5.0, 0.0},
        {true, 0.0, 60.0, 60.0},       {true, 60.0, 60.0, 40.0},      {true, 100.0, 1.0, 0.0},
        // More stored than the capacity (a population that shrank): the
        // excess goes back, whatever is offered.
        {false, 1200.0, 10.0, -200.0}, {true, 130.0, 0.0, -30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.specific ? "specific" : "nonspecific") << " stored " << c.storedBefore
                                        << " offered " << c.offered);
        PolymorphPopulation population(nullptr, 10.0, kit::genome(), kit::parameters());
        // A reference to the store, so the uptake's change to it can be checked after the call.
        auto& store = c.specific ? population.ssStore() : population.nsStore();
        store[0] = c.storedBefore;
        const double taken = c.specific ? population.takeSpecific(0, c.offered) : population.takeNonspecific(0, c.offered);
        EXPECT_DOUBLE_EQ(taken, c.taken);
        EXPECT_DOUBLE_EQ(store[0], c.storedBefore + c.taken);
    }
}

// The update multiplies each store by 0.001: 1000 becomes 1 and 2000 becomes 2. For specific
// substrate 0, the 50 shrinks to 0.05. Production then tops the store up to the capacity of 100,
// moving 99.95 and leaving 100.05 in production.
TEST_F(PolymorphPopulationTest, PostSynthesisUpdateShrinksStoresAndMovesOwnProductsIntoTheSpecificStore) {
    // S gene on specific substrate 0 only; size 10 with CCONS_SP 10 gives a capacity of 100.
    PolymorphPopulation population(nullptr, 10.0, kit::genome({}, {kit::gene(0, {1.0f}, {1.0f}, GENE_S)}),
                                   kit::parameters("SYMBIOTIC", 2, 2));
    population.nsStore() = {1000.0, 2000.0};
    population.ssStore() = {50.0, 40.0};
    population.setProduction(0, 200.0);
    population.setProduction(1, 300.0);

    population.postSynthesisUpdate();

    EXPECT_DOUBLE_EQ(population.nsStore()[0], 1.0);
    EXPECT_DOUBLE_EQ(population.nsStore()[1], 2.0);
    // Substrate 0: 0.05 kept, then 99.95 moved from the production (capacity 100).
    EXPECT_DOUBLE_EQ(population.ssStore()[0], 100.0);
    EXPECT_DOUBLE_EQ(population.production()[0], 200.0 - (100.0 - 50.0 * 0.001));
    // Substrate 1 is not the population's own: only shrunk.
    EXPECT_DOUBLE_EQ(population.ssStore()[1], 40.0 * 0.001);
    EXPECT_DOUBLE_EQ(population.production()[1], 300.0);
    EXPECT_FALSE(population.storesReleased());

    // Shrunk to 2 individuals (capacity 20) with 50 molecules left after the
    // shrink: the 30 above the capacity go back to the production.
    population.rescale(2.0);
    population.ssStore() = {50000.0, 0.0};
    population.postSynthesisUpdate();
    EXPECT_DOUBLE_EQ(population.ssStore()[0], 20.0);
    EXPECT_DOUBLE_EQ(population.production()[0], 200.0 - (100.0 - 50.0 * 0.001) + 30.0);
}

TEST_F(PolymorphPopulationTest, SynthesiseHandsOverProductionAndRunsTheUpdateOnlyWhenGrownSinceTheLast) {
    auto site = kit::site(2, 1, 1.0f);
    PolymorphPopulation population(site.get(), 100.0, kit::genome({}, {}, {kit::gene(0, {2.0f}, {1.0f}, GENE_P)}),
                                   kit::parameters());
    population.nsStore()[0] = 500.0;

    // First generation: nothing produced yet, the strategy sets the next production.
    population.synthesise();
    EXPECT_EQ(site->ssConcentrations()[0], 0.0f);
    EXPECT_NEAR(population.production()[0], 100.0 * 2.0 * 0.01, 1e-6);
    EXPECT_TRUE(population.storesReleased());
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 500.0);  // not grown: stores untouched

    // Second generation: the production reaches the site.
    const double produced = population.production()[0];
    // The expected concentration is the production divided by the product shown, computed in
    // double and narrowed to float, as the site's value is.
    population.synthesise();
    const double expected = produced / (1.0 * 6.02e23 * static_cast<double>(0.001f));
    EXPECT_EQ(site->ssConcentrations()[0], static_cast<float>(expected));

    // Grown and not yet updated after transport: synthesise runs the update
    // itself, which ends the grown state as well, so the next synthesis
    // leaves the stores alone.
    population.grow(0.0);
    EXPECT_TRUE(population.grownThisGeneration());
    population.synthesise();
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 0.5);
    EXPECT_FALSE(population.storesReleased());
    EXPECT_FALSE(population.grownThisGeneration());
    population.synthesise();
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 0.5);
    EXPECT_TRUE(population.storesReleased());

    // The update after transport ends both states.
    population.grow(0.0);
    population.postSynthesisUpdate();
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 0.0005);
    EXPECT_FALSE(population.storesReleased());
    EXPECT_FALSE(population.grownThisGeneration());
}

TEST_F(PolymorphPopulationTest, GrowSetsTheRelativeGrowth) {
    // The scripted strategy returns 80 for a size of 100, so relative growth is (80 - 100) / 100 =
    // -0.2.
    kit::ScriptedIncreaser::results = {80.0};
    PolymorphPopulation population(nullptr, 100.0, kit::genome(), kit::parameters(kit::ScriptedIncreaser::NAME));
    population.grow(123.0);
    EXPECT_DOUBLE_EQ(population.size(), 80.0);
    EXPECT_EQ(population.relativeGrowth(), -0.2f);
    EXPECT_TRUE(population.grownThisGeneration());
}

// An unknown name is logged and leaves a null increaser while the name is kept. Growth then
// changes nothing: the size stays 100, relative growth is 0 and `lastGrowthRandom` stays 0.
TEST_F(PolymorphPopulationTest, UnknownTrophicStrategyIsReportedAndNeverGrown) {
    CaptureStream log;
    PolymorphPopulation population(nullptr, 100.0, kit::genome(), kit::parameters("NO_SUCH"));
    EXPECT_EQ(log.text(), "No such increaser: NO_SUCH\tno Processor has been created\n");
    EXPECT_EQ(population.strategyHolder().increaser(), nullptr);
    EXPECT_EQ(population.trophicName(), "NO_SUCH");

    population.grow(0.0);
    population.growIfNotPhage(0.0);
    EXPECT_DOUBLE_EQ(population.size(), 100.0);
    EXPECT_EQ(population.relativeGrowth(), 0.0f);
    EXPECT_EQ(Settings::lastGrowthRandom, 0);  // no growth, no reseeding
}

// The population is immune to gene number 2, and only the first virulence gene of the phage list
// decides. A list starting with 2 is refused even if gene 1 follows, a list starting with 1 is
// accepted even if gene 2 follows, and an empty list counts as susceptible.
TEST_F(PolymorphPopulationTest, SusceptibilityDependsOnImmunityToTheFirstVirulenceGene) {
    PolymorphPopulation immune(nullptr, 100.0, kit::genome({}, {}, {}, {kit::gene(2, {1.0f}, {1.0f}, GENE_I)}),
                               kit::parameters());
    struct Case {
        GeneList phage;
        bool susceptible;
    };
    const std::vector<Case> cases = {
        {{kit::gene(2, {0.3f}, {1.0f}, GENE_V)}, false},
        {{kit::gene(1, {0.3f}, {1.0f}, GENE_V)}, true},
        {{kit::gene(1, {0.3f}, {1.0f}, GENE_V), kit::gene(2, {0.3f}, {1.0f}, GENE_V)}, true},
        {{kit::gene(2, {0.3f}, {1.0f}, GENE_V), kit::gene(1, {0.3f}, {1.0f}, GENE_V)}, false},
        {{}, true},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(immune.susceptibleTo(cases[c].phage), cases[c].susceptible);
    }

    const GeneList virus = {kit::gene(1, {0.3f}, {1.0f}, GENE_V)};
    CaptureStream log;  // the phage's missing strategy is reported
    // The host here would be susceptible to gene 1, yet its infected population and a phage both
    // report false for it.
    InfectedPolymorphPopulation infected(immune, 50.0, virus, 1.0);
    PhagePolymorphPopulation phage(nullptr, virus, 100.0, 2, 1);
    EXPECT_FALSE(infected.susceptibleTo(virus));
    EXPECT_FALSE(phage.susceptibleTo(virus));
}

TEST_F(PolymorphPopulationTest, PrintAndCodeLine) {
    const PopulationGenome genome =
        kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "glc")}, {kit::gene(0, {1.5f}, {1.0f}, GENE_S, "s0")},
                    {kit::gene(0, {3.0f}, {1.0f}, GENE_P, "x")});
    PolymorphPopulation population(nullptr, 100.0, genome, kit::parameters("SYMBIOTIC", 2, 1));

    // Print writes the label, then for each gene "#", its name and its (allele, concentration)
    // pairs, with P gene names prefixed by "P".
    std::ostringstream printed;
    population.print(printed);
    EXPECT_EQ(printed.str(), "Polymorph:\t# glc\t(1, 0.5)\t(2, 0.5)\t# s0\t(1.5, 1)\t# Px\t(3, 1)");

    std::ostringstream code;
    population.writeCode(code);
    EXPECT_EQ(code.str(), "| 1 0 | 1 | 1 | immune: 0 | phages: 0 | chemotaxis: 0 |");
}

// Both append methods log the same refusal on a plain population and leave the size at 100.
TEST_F(PolymorphPopulationTest, PlainPopulationsRefuseSubpopulations) {
    PolymorphPopulation population(nullptr, 100.0, kit::genome(), kit::parameters());
    CaptureStream log;
    population.appendSubpopulation({kit::gene(0, {0.3f}, {1.0f}, GENE_V)}, 50.0);
    population.appendSubpopulationWithSpectra(kit::genome(), 50.0, {}, 50.0, 0.1f);
    EXPECT_EQ(log.text(), "Wrong append subpopulation, use inherited classes: Infected or Phage\n"
                          "Wrong append subpopulation, use inherited classes: Infected or Phage\n");
    EXPECT_DOUBLE_EQ(population.size(), 100.0);
}

TEST_F(PolymorphPopulationTest, CloneKeepsValuesScalesGenotypesAndStartsWithEmptyStores) {
    auto site = kit::site(2, 1);
    PolymorphPopulation population(site.get(), 100.0,
                                   kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N)}),
                                   kit::parameters());
    population.nsStore()[0] = 42.0;
    population.setProduction(0, 3.0);

    auto copy = population.cloneWithSize(40.0);
    EXPECT_EQ(copy->kind(), 0);
    EXPECT_DOUBLE_EQ(copy->size(), 40.0);
    EXPECT_EQ(copy->code(), population.code());
    EXPECT_EQ(copy->site(), site.get());
    EXPECT_EQ(copy->trophicName(), "SYMBIOTIC");
    EXPECT_EQ(copy->kFlow(), 0.5f);
    EXPECT_DOUBLE_EQ(copy->motility(), 0.25);
    EXPECT_DOUBLE_EQ(copy->productionCoefficient(), static_cast<double>(0.01f));
    EXPECT_EQ(copy->nsStore(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(copy->production(), (std::vector<double>{0.0}));
    ASSERT_EQ(copy->genotypes().size(), 2u);
    EXPECT_DOUBLE_EQ(copy->genotypes()[0].size, 10.0);
    EXPECT_DOUBLE_EQ(copy->genotypes()[1].size, 30.0);

    // A zero-size clone keeps both records, with sizes summing to 0.
    auto empty = population.cloneWithSize(0.0);
    EXPECT_DOUBLE_EQ(empty->genotypes()[0].size + empty->genotypes()[1].size, 0.0);
}

// Rescaling keeps each record's share of the current size: 60 gives 15 and 45. From size 0 there
// are no shares to scale, so rescaling to 20 uses the genome's 0.25 and 0.75 instead, giving 5 and
// 15.
TEST_F(PolymorphPopulationTest, RescaleKeepsTheGenotypeListInStepWithTheSize) {
    PolymorphPopulation population(nullptr, 100.0, kit::genome({kit::gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N)}),
                                   kit::parameters());
    population.rescale(60.0);
    EXPECT_DOUBLE_EQ(population.genotypes()[0].size, 15.0);
    EXPECT_DOUBLE_EQ(population.genotypes()[1].size, 45.0);
    population.rescale(0.0);
    EXPECT_DOUBLE_EQ(population.genotypes()[0].size, 0.0);
    // A dead population that gains individuals again takes the genome's shares.
    population.rescale(20.0);
    EXPECT_DOUBLE_EQ(population.genotypes()[0].size, 5.0);
    EXPECT_DOUBLE_EQ(population.genotypes()[1].size, 15.0);
}

TEST_F(PolymorphPopulationTest, SynthesisStrategyReplacedByName) {
    PolymorphPopulation population(nullptr, 100.0, kit::genome(), kit::parameters());
    EXPECT_EQ(population.synthesisName(), "SIMPLE");

    CaptureStream log;
    // An unknown name logs both warnings, is still stored as the name, and leaves `synthesisIndex`
    // at -1 when read as a signed value.
    population.setSynthesisStrategyByName("NOPE");
    EXPECT_EQ(log.text(), "Warning! (SynthesisStrategies:103)\tCan't find the synthesis strategy:\tNOPE\n\t(use default)\n"
                          "Bad synthesis strategy index!\n");
    EXPECT_EQ(population.synthesisName(), "NOPE");
    EXPECT_EQ(static_cast<int32_t>(population.genome().id().synthesisIndex), -1);

    log.clear();
    // An empty name restores "SIMPLE" at index 0 with nothing logged.
    population.setSynthesisStrategyByName("");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(population.synthesisName(), "SIMPLE");
    EXPECT_EQ(population.genome().id().synthesisIndex, 0u);
}

}  // namespace
