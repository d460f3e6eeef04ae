/*
 * Tests how a PolymorphPopulation grows through its StrategyHolder. With POP_MODEL_TYPE 2 every
 * allele combination is grown once, at the population size times the chosen concentrations, and
 * the results are summed into the new size and used to reweight each allele by its share.
 * Otherwise each genotype record is grown alone and the sizes are summed. A scripted increaser
 * records each call's inputs and returns queued sizes, while the Liebig tests compare exactly
 * against LiebigIncreaser::calculate called directly; populations below 10 are left alone, and
 * reseeding is traced draw by draw.
 */
#include <algorithm>
#include <vector>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "growth/GenotypeGrowth.h"
#include "growth/StrategyHolder.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "strategies/LiebigIncreaser.h"
#include "support/TestSupport.h"

namespace {

using kit::ScriptedIncreaser;

class GenotypeGrowthTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        // Installed afresh so each test starts with no recorded calls; the looped tests below
        // install again per case for the same reason.
        ScriptedIncreaser::install();
    }
    void TearDown() override {
        // Clear a fixed clock seed so the reseeding test cannot change the draws of later tests.
        Clock::setSeed(std::nullopt);
        FreshWorldTest::TearDown();
    }

    // A population grown by the scripted strategy, with k = 0.5 and K_FLOW 0.5.
    static std::unique_ptr<PolymorphPopulation> population(double size, const GeneList& n, const GeneList& s = {},
                                                           const GeneList& p = {}) {
        PopulationParameters values = kit::parameters(ScriptedIncreaser::NAME, 2, 2);
        // kDeath reaches the strategy as k, as calls[0].k checks below.
        values.kDeath = 0.5f;
        return std::make_unique<PolymorphPopulation>(nullptr, size, kit::genome(n, s, p), values);
    }
};

TEST_F(GenotypeGrowthTest, SpectrumGrowthReweightsTheAllelesByTheirGrowth) {
    Settings::POP_MODEL_TYPE = 2;
    auto grown = population(100.0, {kit::gene(1, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)}, {},
                            {kit::gene(0, {4.0f}, {1.0f}, GENE_P)});
    // Against the capacities checked at the end (100 and 10), these stores give the shares {3, 5}
    // and {2, 0}.
    grown->nsStore() = {300.0, 500.0};
    grown->ssStore() = {20.0, 0.0};
    ScriptedIncreaser::results = {80.0, 20.0};

    grown->grow(0.0);

    const auto& calls = ScriptedIncreaser::calls;
    ASSERT_EQ(calls.size(), 2u);
    // Each N allele is grown at 100 times its 0.5 concentration = 50.
    EXPECT_DOUBLE_EQ(calls[0].x, 50.0);
    EXPECT_DOUBLE_EQ(calls[1].x, 50.0);
    EXPECT_EQ(calls[0].values, std::vector<float>{1.0f});
    EXPECT_EQ(calls[1].values, std::vector<float>{2.0f});
    EXPECT_EQ(calls[0].numbers, std::vector<int32_t>{1});
    // The P gene is counted in nP, but its value and number stay out of values and numbers.
    EXPECT_EQ(calls[0].nN, 1);
    EXPECT_EQ(calls[0].nS, 0);
    EXPECT_EQ(calls[0].nP, 1);
    // Store shares: nsStore / CCONS_NSP (100), ssStore / CCONS_SP (10).
    EXPECT_EQ(calls[0].nsShares, (std::vector<double>{3.0, 5.0}));
    EXPECT_EQ(calls[0].ssShares, (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(calls[0].k, 0.5f);
    EXPECT_EQ(calls[0].kFlow, 0.5f);
    // n is the size before growth, not the 80 + 20 grown now.
    EXPECT_DOUBLE_EQ(calls[1].n, 100.0);

    EXPECT_DOUBLE_EQ(grown->size(), 100.0);
    const auto& gene = grown->genome().genes(GENE_N).front();
    // New concentrations are each allele's growth over the total: 80 / 100 and 20 / 100.
    EXPECT_FLOAT_EQ(gene.concentrations()[0], 0.8f);
    EXPECT_FLOAT_EQ(gene.concentrations()[1], 0.2f);
    const auto sums = grown->strategyHolder().alleleSums(0);
    // alleleSums(0) holds gene 0's summed growth per allele, before the division.
    EXPECT_EQ(std::vector<double>(sums.begin(), sums.end()), (std::vector<double>{80.0, 20.0}));
    EXPECT_DOUBLE_EQ(Settings::growthCconsNsp, 100.0);
    EXPECT_DOUBLE_EQ(Settings::growthCconsSp, 10.0);
}

TEST_F(GenotypeGrowthTest, SpectrumGrowthEnumeratesCombinationsLikeACounter) {
    Settings::POP_MODEL_TYPE = 2;
    // N: 1 (0.25), 2 (0.75); S: 5 (0.2), 6 (0.3), 7 (0.5). The S gene changes fastest.
    auto grown = population(1000.0, {kit::gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N)},
                            {kit::gene(1, {5.0f, 6.0f, 7.0f}, {0.2f, 0.3f, 0.5f}, GENE_S)});
    // Six results for the 2 x 3 combinations, taken in the order the counter visits them.
    ScriptedIncreaser::results = {10.0, 20.0, 30.0, 40.0, 50.0, 50.0};

    grown->grow(0.0);

    struct Expected {
        float n, s;
        float nShare, sShare;
    };
    // The S gene, listed last, advances on every call, and the N gene advances only when S wraps.
    const std::vector<Expected> expected = {
        {1, 5, 0.25f, 0.2f}, {1, 6, 0.25f, 0.3f}, {1, 7, 0.25f, 0.5f},
        {2, 5, 0.75f, 0.2f}, {2, 6, 0.75f, 0.3f}, {2, 7, 0.75f, 0.5f},
    };
    const auto& calls = ScriptedIncreaser::calls;
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t c = 0; c < calls.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(calls[c].values, (std::vector<float>{expected[c].n, expected[c].s}));
        // numbers lists one gene number per gene, not allele indices, so it is the same on every
        // call.
        EXPECT_EQ(calls[c].numbers, (std::vector<int32_t>{0, 1}));
        // Computed in double, gene by gene, from the float concentrations.
        EXPECT_DOUBLE_EQ(calls[c].x,
                         1000.0 * static_cast<double>(expected[c].nShare) * static_cast<double>(expected[c].sShare));
    }

    // Total 200; N sums 60 / 140, S sums 50 / 70 / 80.
    EXPECT_DOUBLE_EQ(grown->size(), 200.0);
    const auto& nGene = grown->genome().genes(GENE_N).front();
    const auto& sGene = grown->genome().genes(GENE_S).front();
    // N: 60 / 200 and 140 / 200; S: 50, 70 and 80 over 200.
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
    // A grown total below 10 (0 and 9 here) still becomes the size, but the concentrations are not
    // reweighted, so a zero total is never divided by.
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
    // Five N genes of three alleles and four S genes of two give 3^5 x 2^4 = 3888 combinations.
    for (uint32_t g = 0; g < 5; ++g) nGenes.push_back(kit::gene(g, {1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f}, GENE_N));
    for (uint32_t g = 0; g < 4; ++g) sGenes.push_back(kit::gene(g, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_S));
    auto grown = population(1000.0, nGenes, sGenes);
    grown->grow(0.0);
    // 3^5 * 2^4 combinations; each returns its own size, so the total is kept
    // (up to the float concentrations summing to about 1).
    EXPECT_EQ(ScriptedIncreaser::calls.size(), 243u * 16u);
    EXPECT_NEAR(grown->size(), 1000.0, 1e-3);
    // The last call has every gene at its last allele, where the counter ends.
    EXPECT_EQ(ScriptedIncreaser::calls.back().values,
              (std::vector<float>{3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 2.0f, 2.0f, 2.0f, 2.0f}));
    const auto& gene = grown->genome().genes(GENE_N).front();
    // Each allele's growth sum equals its share of the total, so the 0.5 concentration comes back
    // unchanged.
    EXPECT_FLOAT_EQ(gene.concentrations()[2], 0.5f);
}

TEST_F(GenotypeGrowthTest, GenotypeListGrowthGrowsEveryRecordAndSumsThem) {
    // Without POP_MODEL_TYPE 2, the population holds one record per genome combination (2 x 1
    // here), and each starts at 50.
    auto grown = population(100.0, {kit::gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)},
                            {kit::gene(1, {5.0f}, {1.0f}, GENE_S)});
    grown->nsStore() = {100.0, 0.0};
    // The store of 100 over capacity 100 gives the share 1.0 for substrate 0.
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
    // Each record takes its own result, and the size is their sum, 75.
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
    // Records that shrink to 0 stay in the list.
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
        // 9.9 is below the smallest size of 10: there is no strategy call, the size stays, and
        // lastGrowthRandom stays 0, so no draw is taken either.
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
    // The second growth after the reset reads the clock as 1001, and its seed adds first, the draw
    // left by the growth before; the sum is cast to uint32_t to form the seed.
    Random::srand(static_cast<uint32_t>(1001 + first));
    EXPECT_EQ(Settings::lastGrowthRandom, Random::rand());
}

// The built-in Liebig strategy, with its terms worked out once per growth,
// against its own calculate called record by record (or combination by
// combination) as growth calls any other strategy.
class LiebigGrowthTest : public FreshWorldTest {
protected:
    // A Liebig population over 2 NS and 2 SS substrates with k = 1e-4: stores
    // NS {3e5, 5e5} (shares 3000 and 5000 of CCONS_NSP 100), SS {1e5, 4e3}
    // (shares 1e4 and 400 of CCONS_SP 10), so that factor products above 1
    // lift some small combinations to the smallest size. Gene number 3 lies
    // beyond both stores (share 0).
    static std::unique_ptr<PolymorphPopulation> population(double size, const GeneList& n, const GeneList& s) {
        PopulationParameters values = kit::parameters("LIEBIG", 2, 2);
        values.kDeath = 1e-4f;
        auto made = std::make_unique<PolymorphPopulation>(nullptr, size, kit::genome(n, s), values);
        made->nsStore() = {3e5, 5e5};
        made->ssStore() = {1e5, 4e3};
        return made;
    }

    // calculate's inputs for the population as growth hands them to any strategy.
    struct Reference {
        int32_t nN = 0, nS = 0;
        std::vector<int32_t> numbers;
        std::vector<double> nsShares, ssShares;
        float k = 0.0f;
        double n = 0.0;

        // Must be built before grow(), which replaces the size that n reads.
        explicit Reference(const PolymorphPopulation& grown) : k(grown.kDeath()), n(grown.size()) {
            // Shares are store / capacity per substrate, padded with zeros up to the highest gene
            // number, so gene 3, beyond the two-entry store, reads 0.
            const auto shares = [](const std::vector<double>& store, double capacity, const GeneList& genes) {
                std::vector<double> out(store.size());
                for (size_t s = 0; s < store.size(); ++s) out[s] = store[s] / capacity;
                for (const auto& gene : genes) out.resize(std::max<size_t>(out.size(), gene.num() + 1), 0.0);
                return out;
            };
            const GeneList& nGenes = grown.genome().genes(GENE_N);
            const GeneList& sGenes = grown.genome().genes(GENE_S);
            nN = static_cast<int32_t>(nGenes.size());
            nS = static_cast<int32_t>(sGenes.size());
            for (const auto& gene : nGenes) numbers.push_back(static_cast<int32_t>(gene.num()));
            for (const auto& gene : sGenes) numbers.push_back(static_cast<int32_t>(gene.num()));
            nsShares = shares(grown.nsStore(), grown.cconsNsp(), nGenes);
            ssShares = shares(grown.ssStore(), grown.cconsSp(), sGenes);
        }
        double grow(double x, const std::vector<float>& values) const {
            LiebigIncreaser liebig;
            // 0.5f matches the K_FLOW that growth passes, as the scripted tests check.
            return liebig.calculate(x, nN, nS, 0, values, numbers, nsShares, ssShares, k, 0.5f, n);
        }
    };
};

TEST_F(LiebigGrowthTest, GenotypeListGivesCalculatesSizesForEveryRecord) {
    // N genes on substrates 1 and 0, S genes on substrates 0 and 3 (beyond the store).
    auto grown = population(1000.0,
                            {kit::gene(1, {1.0f, 2.5f}, {0.5f, 0.5f}, GENE_N), kit::gene(0, {0.5f}, {1.0f}, GENE_N)},
                            {kit::gene(0, {1.0f, 4.0f}, {0.7f, 0.3f}, GENE_S), kit::gene(3, {2.0f}, {1.0f}, GENE_S)});
    // Records whose lists do not hold one value per gene (the missing ones
    // read 0, the extra ones are not read), and one below the smallest size.
    Genotype longRecord;
    longRecord.size = 60.0;
    longRecord.values = GenotypeAlleles({{3.0f, 0.5f, 7.0f}, {2.0f, 9.0f, 1.0f}});
    Genotype shortRecord;
    shortRecord.size = 40.0;
    shortRecord.values = GenotypeAlleles({{2.0f}, {}});
    Genotype small;
    small.size = 9.5;
    small.values = GenotypeAlleles({{1.0f, 0.5f}, {1.0f, 2.0f}});
    // The genome's 2 x 1 x 2 x 1 = 4 combinations come first, so these become records 4 to 6.
    grown->genotypes().push_back(longRecord);
    grown->genotypes().push_back(shortRecord);
    grown->genotypes().push_back(small);
    const Reference reference(*grown);

    struct Expected {
        double size;
        std::vector<float> values;  // as calculate reads them
    };
    std::vector<Expected> expected;
    // calculate sees two N slots then two S slots; missing values read 0 and extra ones are
    // dropped.
    for (const Genotype& record : grown->genotypes()) {
        std::vector<float> values(4, 0.0f);
        for (size_t g = 0; g < 2 && g < record.values[0].size(); ++g) values[g] = record.values[0][g];
        for (size_t g = 0; g < 2 && g < record.values[1].size(); ++g) values[2 + g] = record.values[1][g];
        expected.push_back({reference.grow(record.size, values), values});
    }
    ASSERT_EQ(expected.size(), 7u);
    // calculate itself gives 0 for the 9.5 record, below the smallest size, so growth must set
    // that record to 0 as well.
    EXPECT_EQ(expected[6].size, 0.0);
    EXPECT_GT(expected[0].size, 10.0);

    grown->grow(0.0);

    double total = 0.0;
    for (size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(r);
        // The comparisons are exact: sizes grown during the list growth must round just as
        // calculate's own.
        EXPECT_EQ(grown->genotypes()[r].size, expected[r].size);
        total += expected[r].size;
    }
    EXPECT_EQ(grown->size(), total);
}

// Records that carry the same values of their first genes as the record
// grown before them share those genes' factor products; every other record
// is worked out whole. Each record must still grow to what calculate gives
// it alone, whatever the order of the list.
TEST_F(LiebigGrowthTest, GenotypeListRecordsInAnyOrderGrowAsCalculateGrowsThemAlone) {
    auto grown = population(1000.0,
                            {kit::gene(1, {1.0f, 2.5f}, {0.5f, 0.5f}, GENE_N), kit::gene(0, {0.5f, 3.0f}, {0.5f, 0.5f}, GENE_N)},
                            {kit::gene(0, {1.0f, 4.0f}, {0.5f, 0.5f}, GENE_S), kit::gene(1, {2.0f, 1.0f}, {0.5f, 0.5f}, GENE_S)});
    struct Row {
        const char* label;
        double size;
        std::vector<float> n, s;
    };
    // -0.0 compares equal to 0.0 under ==, and that row checks that its result still matches
    // calculate's exactly.
    const std::vector<Row> rows = {
        {"first record", 100.0, {1.0f, 0.5f}, {1.0f, 2.0f}},
        {"the same values again", 50.0, {1.0f, 0.5f}, {1.0f, 2.0f}},
        {"differs in the first S gene", 80.0, {1.0f, 0.5f}, {4.0f, 2.0f}},
        {"below the smallest size (not grown)", 5.0, {2.5f, 3.0f}, {1.0f, 1.0f}},
        {"differs only in the last gene", 70.0, {1.0f, 0.5f}, {4.0f, 1.0f}},
        {"differs only in the first gene", 60.0, {2.5f, 0.5f}, {4.0f, 1.0f}},
        {"short record (missing values read 0)", 40.0, {2.5f}, {}},
        {"another short record right after", 45.0, {1.0f}, {4.0f}},
        {"a whole record after the short ones", 30.0, {1.0f, 0.0f}, {4.0f, 0.0f}},
        {"negative zero where the record before has zero", 35.0, {1.0f, -0.0f}, {4.0f, 0.0f}},
        {"back to the first values", 90.0, {1.0f, 0.5f}, {1.0f, 2.0f}},
    };
    // Drops the records made from the genome so only the rows below are grown.
    grown->genotypes().clear();
    for (const Row& row : rows) {
        Genotype record;
        record.size = row.size;
        record.values[0] = row.n;
        record.values[1] = row.s;
        grown->genotypes().push_back(record);
    }
    const Reference reference(*grown);
    std::vector<double> expected;
    double total = 0.0;
    for (const Row& row : rows) {
        std::vector<float> values(4, 0.0f);
        std::copy(row.n.begin(), row.n.end(), values.begin());
        std::copy(row.s.begin(), row.s.end(), values.begin() + 2);
        expected.push_back(reference.grow(row.size, values));
        total += expected.back();
    }
    // Row 3, at 5, is below the smallest size and comes out 0.
    EXPECT_EQ(expected[3], 0.0);

    grown->grow(0.0);

    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(grown->genotypes()[r].size, expected[r]) << rows[r].label;
    EXPECT_EQ(grown->size(), total);
}

TEST_F(LiebigGrowthTest, AlleleCombinationsGiveCalculatesSizesAndWeights) {
    Settings::POP_MODEL_TYPE = 2;
    struct Case {
        const char* label;
        GeneList n, s;
        double size;
    };
    const std::vector<Case> cases = {
        // Three genes; at size 400 the combinations with the 0.05 allele are
        // below the smallest size (7 and 3) and are not grown, although their
        // factor products would lift them above it.
        {"two N genes and an S gene",
         {kit::gene(1, {1.0f, 2.5f, 6.0f}, {0.2f, 0.75f, 0.05f}, GENE_N), kit::gene(0, {0.5f, 3.0f}, {0.5f, 0.5f}, GENE_N)},
         {kit::gene(1, {1.0f, 4.0f}, {0.7f, 0.3f}, GENE_S)},
         400.0},
        {"one S gene", {}, {kit::gene(0, {2.0f, 0.5f, 1.5f}, {0.25f, 0.25f, 0.5f}, GENE_S)}, 1000.0},
        {"no N or S gene", {}, {}, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto grown = population(c.size, c.n, c.s);
        const Reference reference(*grown);
        // Every combination, the last gene fastest: its size is the
        // population's times the chosen concentrations, gene by gene.
        std::vector<const GeneticSpectrumVector*> genes;
        for (const auto& gene : c.n) genes.push_back(&gene);
        for (const auto& gene : c.s) genes.push_back(&gene);
        std::vector<std::vector<double>> sums;
        // One running sum per allele of each gene, matched against alleleSums after growth.
        for (const auto* gene : genes) sums.emplace_back(gene->alleleCount(), 0.0);
        std::vector<size_t> counter(genes.size(), 0);
        double total = 0.0;
        bool skipped = false;
        // With no genes the counter has no digits, so the loop runs once, for a single combination
        // at the full size with no values.
        for (bool more = true; more;) {
            double x = c.size;
            std::vector<float> values;
            for (size_t g = 0; g < genes.size(); ++g) {
                x *= static_cast<double>(genes[g]->concentrations()[counter[g]]);
                values.push_back(genes[g]->values()[counter[g]]);
            }
            // In the first case 400 x 0.05 x 0.5 x 0.7 = 7 and 400 x 0.05 x 0.5 x 0.3 = 3, both
            // below 10.
            skipped = skipped || x < 10.0;
            const double size = reference.grow(x, values);
            total += size;
            for (size_t g = 0; g < genes.size(); ++g) sums[g][counter[g]] += size;
            more = false;
            // Advances the last gene first and carries into the one before when it wraps; more
            // stays false only after every gene has wrapped.
            for (size_t g = genes.size(); g-- > 0;) {
                if (++counter[g] < genes[g]->alleleCount()) {
                    more = true;
                    break;
                }
                counter[g] = 0;
            }
        }
        EXPECT_EQ(skipped, genes.size() == 3);

        grown->grow(0.0);

        EXPECT_EQ(grown->size(), total);
        size_t g = 0;
        // g runs over the N genes then the S genes, the same order the sums were built in.
        for (uint32_t type : {GENE_N, GENE_S})
            for (const auto& gene : grown->genome().genes(type)) {
                for (size_t a = 0; a < gene.alleleCount(); ++a)
                    EXPECT_EQ(gene.concentrations()[a], static_cast<float>(sums[g][a] / total))
                        << "gene " << g << " allele " << a;
                const auto held = grown->strategyHolder().alleleSums(g);
                EXPECT_EQ(std::vector<double>(held.begin(), held.end()), sums[g]) << "gene " << g;
                ++g;
            }
    }
}

TEST_F(LiebigGrowthTest, AGeneWithoutAllelesLeavesNoCombination) {
    Settings::POP_MODEL_TYPE = 2;
    // An S gene with no alleles leaves no combination, so nothing is grown: the size becomes 0
    // and, the total being below 10, the N concentrations stay.
    auto grown = population(1000.0, {kit::gene(1, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N)},
                            {kit::gene(0, {}, {}, GENE_S)});
    grown->grow(0.0);
    EXPECT_EQ(grown->size(), 0.0);
    EXPECT_EQ(grown->genome().genes(GENE_N).front().concentrations()[0], 0.5f);
}

TEST_F(GenotypeGrowthTest, HolderWithoutStrategyDoesNotGrow) {
    CaptureStream log;
    // Naming an unknown strategy logs the message and leaves the holder without one; grow then
    // changes nothing and attaches no population.
    StrategyHolder holder("MISSING");
    EXPECT_EQ(log.text(), "No such increaser: MISSING\tno Processor has been created\n");
    auto grown = population(100.0, {});
    holder.grow(*grown);
    EXPECT_DOUBLE_EQ(grown->size(), 100.0);
    EXPECT_EQ(holder.population(), nullptr);
}

}  // namespace
