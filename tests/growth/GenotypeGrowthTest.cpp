#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "growth/GenotypeGrowth.h"
#include "growth/StrategyHolder.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

using kit::ScriptedIncreaser;

class GenotypeGrowthTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        ScriptedIncreaser::install();
    }
    void TearDown() override {
        Clock::setSeed(std::nullopt);
        FreshWorldTest::TearDown();
    }

    // A population grown by the scripted strategy, with k = 0.5 and K_FLOW 0.5.
    static std::unique_ptr<PolymorphPopulation> population(double size, const GeneList& n, const GeneList& s = {},
                                                           const GeneList& p = {}) {
        PopulationParameters values = kit::parameters(ScriptedIncreaser::NAME, 2, 2);
        values.kDeath = 0.5f;
        return std::make_unique<PolymorphPopulation>(nullptr, size, kit::genome(n, s, p), values);
    }
};

TEST_F(GenotypeGrowthTest, SpectrumGrowthReweightsTheAllelesByTheirGrowth) {
    Settings::POP_MODEL_TYPE = 2;
    auto grown = population(100.0, {kit::gene(1, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)}, {},
                            {kit::gene(0, {4.0f}, {1.0f}, GENE_P)});
    grown->nsStore() = {300.0, 500.0};
    grown->ssStore() = {20.0, 0.0};
    ScriptedIncreaser::results = {80.0, 20.0};

    grown->grow(0.0);

    const auto& calls = ScriptedIncreaser::calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_DOUBLE_EQ(calls[0].x, 50.0);
    EXPECT_DOUBLE_EQ(calls[1].x, 50.0);
    EXPECT_EQ(calls[0].values, std::vector<float>{1.0f});
    EXPECT_EQ(calls[1].values, std::vector<float>{2.0f});
    EXPECT_EQ(calls[0].numbers, std::vector<int32_t>{1});
    EXPECT_EQ(calls[0].nN, 1);
    EXPECT_EQ(calls[0].nS, 0);
    EXPECT_EQ(calls[0].nP, 1);
    // Store shares: nsStore / CCONS_NSP (100), ssStore / CCONS_SP (10).
    EXPECT_EQ(calls[0].nsShares, (std::vector<double>{3.0, 5.0}));
    EXPECT_EQ(calls[0].ssShares, (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(calls[0].k, 0.5f);
    EXPECT_EQ(calls[0].kFlow, 0.5f);
    EXPECT_DOUBLE_EQ(calls[1].n, 100.0);

    EXPECT_DOUBLE_EQ(grown->size(), 100.0);
    const auto& gene = grown->genome().genes(GENE_N).front();
    EXPECT_FLOAT_EQ(gene.concentrations()[0], 0.8f);
    EXPECT_FLOAT_EQ(gene.concentrations()[1], 0.2f);
    const auto sums = grown->strategyHolder().alleleSums(0);
    EXPECT_EQ(std::vector<double>(sums.begin(), sums.end()), (std::vector<double>{80.0, 20.0}));
    EXPECT_DOUBLE_EQ(Settings::growthCconsNsp, 100.0);
    EXPECT_DOUBLE_EQ(Settings::growthCconsSp, 10.0);
}

TEST_F(GenotypeGrowthTest, SpectrumGrowthEnumeratesCombinationsLikeACounter) {
    Settings::POP_MODEL_TYPE = 2;
    // N: 1 (0.25), 2 (0.75); S: 5 (0.2), 6 (0.3), 7 (0.5). The S gene changes fastest.
    auto grown = population(1000.0, {kit::gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N)},
                            {kit::gene(1, {5.0f, 6.0f, 7.0f}, {0.2f, 0.3f, 0.5f}, GENE_S)});
    ScriptedIncreaser::results = {10.0, 20.0, 30.0, 40.0, 50.0, 50.0};

    grown->grow(0.0);

    struct Expected {
        float n, s;
        float nShare, sShare;
    };
    const std::vector<Expected> expected = {
        {1, 5, 0.25f, 0.2f}, {1, 6, 0.25f, 0.3f}, {1, 7, 0.25f, 0.5f},
        {2, 5, 0.75f, 0.2f}, {2, 6, 0.75f, 0.3f}, {2, 7, 0.75f, 0.5f},
    };
    const auto& calls = ScriptedIncreaser::calls;
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t c = 0; c < calls.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(calls[c].values, (std::vector<float>{expected[c].n, expected[c].s}));
        EXPECT_EQ(calls[c].numbers, (std::vector<int32_t>{0, 1}));
        // Computed in double, gene by gene, from the float concentrations.
        EXPECT_DOUBLE_EQ(calls[c].x,
                         1000.0 * static_cast<double>(expected[c].nShare) * static_cast<double>(expected[c].sShare));
    }

    // Total 200; N sums 60 / 140, S sums 50 / 70 / 80.
    EXPECT_DOUBLE_EQ(grown->size(), 200.0);
    const auto& nGene = grown->genome().genes(GENE_N).front();
    const auto& sGene = grown->genome().genes(GENE_S).front();
    EXPECT_FLOAT_EQ(nGene.concentrations()[0], 0.3f);
    EXPECT_FLOAT_EQ(nGene.concentrations()[1], 0.7f);
    EXPECT_FLOAT_EQ(sGene.concentrations()[0], 0.25f);
    EXPECT_FLOAT_EQ(sGene.concentrations()[1], 0.35f);
    EXPECT_FLOAT_EQ(sGene.concentrations()[2], 0.4f);
}

TEST_F(GenotypeGrowthTest, SpectrumGrowthBelowTenKeepsTheConcentrations) {
    Settings::POP_MODEL_TYPE = 2;
    struct Case {
        std::vector<double> results;
        double size;
    };
    for (const Case& c : std::vector<Case>{{{0.0, 0.0}, 0.0}, {{6.0, 3.0}, 9.0}}) {
        SCOPED_TRACE(c.size);
        ScriptedIncreaser::install();
        ScriptedIncreaser::results = c.results;
        auto grown = population(100.0, {kit::gene(0, {1.0f, 2.0f}, {0.4f, 0.6f}, GENE_N)});
        grown->grow(0.0);
        EXPECT_DOUBLE_EQ(grown->size(), c.size);
        const auto& gene = grown->genome().genes(GENE_N).front();
        EXPECT_FLOAT_EQ(gene.concentrations()[0], 0.4f);
        EXPECT_FLOAT_EQ(gene.concentrations()[1], 0.6f);
    }
}

TEST_F(GenotypeGrowthTest, SpectrumGrowthCallsTheStrategyOncePerExistingCombination) {
    Settings::POP_MODEL_TYPE = 2;
    GeneList nGenes;
    GeneList sGenes;
    for (uint32_t g = 0; g < 5; ++g) nGenes.push_back(kit::gene(g, {1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f}, GENE_N));
    for (uint32_t g = 0; g < 4; ++g) sGenes.push_back(kit::gene(g, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_S));
    auto grown = population(1000.0, nGenes, sGenes);
    grown->grow(0.0);
    // 3^5 * 2^4 combinations; each returns its own size, so the total is kept
    // (up to the float concentrations summing to about 1).
    EXPECT_EQ(ScriptedIncreaser::calls.size(), 243u * 16u);
    EXPECT_NEAR(grown->size(), 1000.0, 1e-3);
    EXPECT_EQ(ScriptedIncreaser::calls.back().values,
              (std::vector<float>{3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 2.0f, 2.0f, 2.0f, 2.0f}));
    const auto& gene = grown->genome().genes(GENE_N).front();
    EXPECT_FLOAT_EQ(gene.concentrations()[2], 0.5f);
}

TEST_F(GenotypeGrowthTest, GenotypeListGrowthGrowsEveryRecordAndSumsThem) {
    auto grown = population(100.0, {kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)},
                            {kit::gene(1, {5.0f}, {1.0f}, GENE_S)});
    grown->nsStore() = {100.0, 0.0};
    ScriptedIncreaser::results = {70.0, 5.0};

    grown->grow(0.0);

    const auto& calls = ScriptedIncreaser::calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].values, (std::vector<float>{1.0f, 5.0f}));
    EXPECT_EQ(calls[1].values, (std::vector<float>{2.0f, 5.0f}));
    EXPECT_EQ(calls[0].numbers, (std::vector<int32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(calls[0].x, 50.0);
    EXPECT_EQ(calls[0].nsShares, (std::vector<double>{1.0, 0.0}));
    EXPECT_DOUBLE_EQ(calls[1].n, 100.0);

    ASSERT_EQ(grown->genotypes().size(), 2u);
    EXPECT_DOUBLE_EQ(grown->genotypes()[0].size, 70.0);
    EXPECT_DOUBLE_EQ(grown->genotypes()[1].size, 5.0);
    EXPECT_DOUBLE_EQ(grown->size(), 75.0);
    // The genome's concentrations are not touched by the genotype-list model.
    EXPECT_FLOAT_EQ(grown->genome().genes(GENE_N).front().concentrations()[0], 0.5f);
}

TEST_F(GenotypeGrowthTest, GenotypeListWhoseGenotypesAllDieLeavesZeroRecords) {
    auto grown = population(100.0, {kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)});
    ScriptedIncreaser::results = {0.0, 0.0};
    grown->grow(0.0);
    ASSERT_EQ(grown->genotypes().size(), 2u);
    EXPECT_DOUBLE_EQ(grown->genotypes()[0].size, 0.0);
    EXPECT_DOUBLE_EQ(grown->genotypes()[1].size, 0.0);
    EXPECT_DOUBLE_EQ(grown->size(), 0.0);
}

TEST_F(GenotypeGrowthTest, PopulationsBelowTenAreNotGrownInEitherModel) {
    for (int32_t model : {1, 2}) {
        SCOPED_TRACE(model);
        Settings::POP_MODEL_TYPE = model;
        ScriptedIncreaser::install();
        auto small = population(9.9, {kit::gene(0, {1.0f}, {1.0f}, GENE_N)});
        small->grow(0.0);
        EXPECT_TRUE(ScriptedIncreaser::calls.empty());
        EXPECT_DOUBLE_EQ(small->size(), 9.9);
        EXPECT_EQ(Settings::lastGrowthRandom, 0);
    }
}

TEST_F(GenotypeGrowthTest, ReseedingFollowsTheClockAndTheLastDraw) {
    Clock::setSeed(1000);
    auto grown = population(100.0, {});

    grown->grow(0.0);
    // First growth: seed = clock (1000), the last draw being 0.
    Random::srand(1000);
    const int32_t first = Random::rand();
    const int32_t following = Random::rand();
    EXPECT_EQ(Settings::lastGrowthRandom, first);

    // Replay: after the same growth the process sequence continues identically.
    Clock::setSeed(1000);
    Settings::lastGrowthRandom = 0;
    grown->grow(0.0);
    EXPECT_EQ(Random::rand(), following);

    // Next growth: seed = next clock read (1001) + the last draw.
    grown->grow(0.0);
    Random::srand(static_cast<uint32_t>(1001 + first));
    EXPECT_EQ(Settings::lastGrowthRandom, Random::rand());
}

TEST_F(GenotypeGrowthTest, HolderWithoutStrategyDoesNotGrow) {
    CaptureStream log;
    StrategyHolder holder("MISSING");
    EXPECT_EQ(log.text(), "No such increaser: MISSING\tno Processor has been created\n");
    auto grown = population(100.0, {});
    holder.grow(*grown);
    EXPECT_DOUBLE_EQ(grown->size(), 100.0);
    EXPECT_EQ(holder.population(), nullptr);
}

}  // namespace
