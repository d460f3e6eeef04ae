#include <cmath>
#include <limits>
#include <vector>

#include "base/Settings.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "support/TestSupport.h"
#include "world/DynamicsStep.h"
#include "world/SiteBuilder.h"

using testworld::gene;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;

namespace {

// Molecules per concentration unit in a volume V: V * 6.02e23 * 0.001.
double moleculesPerUnit(float volume) { return static_cast<double>(volume) * 6.02e23 * static_cast<double>(0.001f); }

// A population that uses nonspecific substrate 0 and specific substrate 0.
PopulationSpec consumer(double size) {
    PopulationSpec spec;
    spec.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    spec.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
    spec.size = size;
    return spec;
}

class DynamicsStepTest : public FreshWorldTest {
protected:
    DynamicsStep step;
};

TEST_F(DynamicsStepTest, DemandFactorScalesOnceTheTotalReachesTheVolumeLessTheThreshold) {
    struct Case {
        float total;
        float volume;
        float factor;
    };
    const float small = 1e-9f;
    const float limit = small - 1e-10f;  // V - 1e-10 in single precision
    const Case cases[] = {
        {limit, small, small / limit},                                             // exactly V - 1e-10: scaled
        {std::nextafter(limit, 0.0f), small, 1.0f},                                // just below: not scaled
        {2.0f * small, small, 0.5f},                                               // twice the volume: halved
        {0.0f, small, 1.0f},                                                       // no demand
        {1.0f, 1.0f, 1.0f},                                                        // 1 - 1e-10 rounds to 1
        {std::nextafter(1.0f, 0.0f), 1.0f, 1.0f},                                  // below the rounded limit
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DynamicsStep::demandFactor(c.total, c.volume), c.factor)
            << "total " << c.total << " volume " << c.volume;
}

// One site, one population, two generations without growth, every number
// worked out by hand.
TEST_F(DynamicsStepTest, SingleSiteUptakeAndSynthesisMatchTheHandComputation) {
    PopulationSpec spec = consumer(1000.0);
    spec.p = {gene(GENE_P, 0, {2.0f}, {1.0f})};
    spec.cconsNsp = 1e8f;
    spec.cconsSp = 1e10f;
    spec.cprod = 1e9f;
    auto site = makeSite(SubstrateSpec{{1.0f}, {0.5f}, 1e-8f, {}}, {spec});
    PolymorphPopulation& population = site->registry().at(0);
    const double unit = moleculesPerUnit(1e-8f);  // about 6.02e12 molecules per concentration unit

    // Generation 2 with ANTIVISCOSITY 10: no growth.
    // Demand: 1000 * 5.4e-12 = 5.4e-9 < V - 1e-10 = 9.9e-9, so the factor is 1.
    // Offer per concentration unit: (1 * 0.001 * 5.4e-9) * 6.02e23 = 3.2508e12.
    // N0 (c = 1): offered 3.2508e12, capacity 1e8 * 1000 = 1e11 -> takes 1e11;
    //   c = 1 - 1e11 / 6.02e12 = 0.9833887.
    // S0 (c = 0.5): offered 1.6254e12 < capacity 1e13 -> takes all of it;
    //   c = 0.5 - 1.6254e12 / 6.02e12 = 0.5 - 0.27 = 0.23.
    // Synthesis adds the production of the last generation (none yet) and
    // sets the next one: 2.0 * 1000 * CPROD 1e9 = 2e12 molecules of S0.
    EXPECT_TRUE(step.run(*site, 2, 10).empty());
    const double offerPerUnit = static_cast<double>(0.001f * static_cast<float>(1000.0 * 5.4e-12f)) * 6.02e23;
    EXPECT_NEAR(offerPerUnit, 3.2508e12, 1e6);
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 1e11);
    EXPECT_NEAR(population.ssStore()[0], 1.6254e12, 1e6);
    EXPECT_NEAR(site->nsConcentrations()[0], 1.0 - 1e11 / unit, 1e-6);
    EXPECT_NEAR(site->ssConcentrations()[0], 0.23, 1e-6);
    EXPECT_NEAR(population.production()[0], 2e12, 1.0);
    EXPECT_FLOAT_EQ(site->nsDemandTotal()[0], 0.0f);
    EXPECT_FLOAT_EQ(site->ssDemandTotal()[0], 0.0f);

    // Generation 3: the N0 store is full (takes 0, N0 unchanged).
    // S0 (c = 0.23): offered 3.2508e12 * 0.23 = 7.47684e11, all taken;
    //   c = 0.23 - 7.47684e11 / 6.02e12 = 0.23 - 0.1242 = 0.1058;
    // then the 2e12 molecules made last generation arrive:
    //   c = 0.1058 + 2e12 / 6.02e12 = 0.1058 + 0.332226 = 0.438026.
    step.run(*site, 3, 10);
    EXPECT_DOUBLE_EQ(population.nsStore()[0], 1e11);
    EXPECT_NEAR(population.ssStore()[0], 1.6254e12 + 7.47684e11, 1e6);
    EXPECT_NEAR(site->nsConcentrations()[0], 1.0 - 1e11 / unit, 1e-6);
    EXPECT_NEAR(site->ssConcentrations()[0], 0.438026, 1e-5);
    EXPECT_DOUBLE_EQ(population.size(), 1000.0);
}

TEST_F(DynamicsStepTest, AStoreAboveItsCapacityGivesTheExcessBackToTheSite) {
    // 1000 individuals with CCONS_NSP 1e8 (capacity 1e11) hold 1.5e11
    // molecules of N0 (they were more before): the uptake takes
    // min(offered, 1e11 - 1.5e11) = -5e10, and the site's content plus the
    // store stays what it was.
    PopulationSpec spec = consumer(1000.0);
    spec.cconsNsp = 1e8f;
    for (const float c : {0.0f, 0.01f}) {
        auto site = makeSite(SubstrateSpec{{c}, {0.0f}, 1e-8f, {}}, {spec});
        PolymorphPopulation& population = site->registry().at(0);
        population.nsStore()[0] = 1.5e11;
        const double before = static_cast<double>(c) * moleculesPerUnit(1e-8f) + 1.5e11;
        step.run(*site, 2, 10);
        EXPECT_DOUBLE_EQ(population.nsStore()[0], 1e11) << "c " << c;
        const double after = static_cast<double>(site->nsConcentrations()[0]) * moleculesPerUnit(1e-8f) + 1e11;
        EXPECT_NEAR(after, before, before * 1e-6) << "c " << c;
    }
}

TEST_F(DynamicsStepTest, ScaledOffersHandOutExactlyTheSiteContent) {
    // Demand 1000 * 5.4e-12 = 5.4e-9 against V = 1e-9: factor V / 5.4e-9, so
    // the offer is (1e-9 * 0.001) * 6.02e23 * c: the whole site content.
    // Unscaled it would have been 5.4 times more.
    auto site = makeSite(SubstrateSpec{{0.5f}, {0.0f}, 1e-9f, {}}, {consumer(1000.0)});
    step.run(*site, 2, 10);
    const double content = moleculesPerUnit(1e-9f) * 0.5;
    EXPECT_NEAR(site->registry().at(0).nsStore()[0], content, content * 1e-6);
    EXPECT_NEAR(site->nsConcentrations()[0], 0.0f, 1e-6);  // up to the float rounding of the factor
}

TEST_F(DynamicsStepTest, TwoPopulationsTakingMoreThanPresentBothKeepWhatTheyTook) {
    // No nonspecific demand (the populations use only S0), so the factor is 1
    // and the demands 150 * 5.4e-12 and 100 * 5.4e-12 (together 1.35e-9)
    // exceed V = 1e-9: each is offered from the full concentration, 0.81 and
    // 0.54 of the content.
    PopulationSpec a;
    a.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
    a.size = 150.0;
    a.cconsSp = 1e12f;  // room for everything offered
    PopulationSpec b = a;
    b.trophic = "LIEBIG";  // another code
    b.size = 100.0;
    auto site = makeSite(SubstrateSpec{{1.0f}, {0.5f}, 1e-9f, {}}, {a, b});
    step.run(*site, 2, 10);

    const double content = moleculesPerUnit(1e-9f) * 0.5;
    EXPECT_NEAR(site->registry().at(0).ssStore()[0], 0.81 * content, content * 1e-6);
    EXPECT_NEAR(site->registry().at(1).ssStore()[0], 0.54 * content, content * 1e-6);
    EXPECT_FLOAT_EQ(site->ssConcentrations()[0], 0.0f);
    // Nobody used N0.
    EXPECT_FLOAT_EQ(site->nsConcentrations()[0], 1.0f);
}

TEST_F(DynamicsStepTest, DemandsBelowTheThresholdAreOfferedNothing) {
    struct Case {
        double size;
        bool served;
    };
    // 5.4e-12 per individual against the threshold 1e-10: 18.52 individuals
    // are needed.
    const Case cases[] = {{0.0, false}, {10.0, false}, {18.0, false}, {20.0, true}, {1000.0, true}};
    for (const Case& c : cases) {
        auto site = makeSite(SubstrateSpec{{1.0f}, {1.0f}, 1e-8f, {}}, {consumer(c.size)});
        step.run(*site, 2, 10);
        const PolymorphPopulation& population = site->registry().at(0);
        EXPECT_EQ(population.nsStore()[0] > 0.0, c.served) << "size " << c.size;
        EXPECT_EQ(population.ssStore()[0] > 0.0, c.served) << "size " << c.size;
        EXPECT_EQ(site->nsConcentrations()[0] < 1.0f, c.served) << "size " << c.size;
    }
}

TEST_F(DynamicsStepTest, GrowthRunsEveryAntiviscosityGenerationsUptakeEveryGeneration) {
    const bool expected[] = {true, false, false, true, false, false, true, false};
    for (int32_t g = 1; g <= 8; ++g)
        EXPECT_EQ(DynamicsStep::isGrowthGeneration(g, 3), expected[g - 1]) << "generation " << g;
    EXPECT_TRUE(DynamicsStep::isGrowthGeneration(5, 1));
    EXPECT_TRUE(DynamicsStep::isGrowthGeneration(5, 0));  // 0 counts as 1

    PopulationSpec other = consumer(2000.0);
    other.trophic = "LIEBIG";
    auto site = makeSite(SubstrateSpec{{1.0f}, {1.0f}, 1e-6f, {}}, {consumer(1000.0), other});
    float lastConcentration = site->nsConcentrations()[0];
    for (int32_t g = 1; g <= 8; ++g) {
        const int64_t before = Settings::growthCounter;
        const double sizeBefore = site->registry().at(0).size();
        Settings::currentPopulationIndex = -5;
        step.run(*site, g, 3);
        if (expected[g - 1]) {
            EXPECT_EQ(Settings::growthCounter, before + 1) << "generation " << g;
            EXPECT_EQ(Settings::currentPopulationIndex, 1) << "generation " << g;  // the last one grown
            EXPECT_TRUE(site->registry().at(0).grownThisGeneration()) << "generation " << g;
        } else {
            EXPECT_EQ(Settings::growthCounter, before) << "generation " << g;
            EXPECT_EQ(Settings::currentPopulationIndex, -5) << "generation " << g;
            EXPECT_EQ(site->registry().at(0).size(), sizeBefore) << "generation " << g;
        }
        // Uptake runs in every generation (the site is large enough not to
        // run dry).
        EXPECT_LT(site->nsConcentrations()[0], lastConcentration) << "generation " << g;
        lastConcentration = site->nsConcentrations()[0];
        // What the apply pass does after transport ends the generation.
        for (size_t p = 0; p < site->registry().size(); ++p) site->registry().at(p).postSynthesisUpdate();
    }
}

class DynamicsInfectionTest : public DynamicsStepTest {
protected:
    // A site with one susceptible population and one phage population.
    std::unique_ptr<Environment> siteWithPhage(double populationSize, double phageSize) {
        PopulationSpec host;
        host.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
        host.size = populationSize;
        auto site = makeSite(SubstrateSpec{{0.0f}, {}, 1e-9f, {}}, {host});
        site->registry().addPhagePopulation({gene(GENE_V, 0, {1.0f}, {1.0f})}, phageSize);
        return site;
    }
};

TEST_F(DynamicsInfectionTest, EncountersBelowTenMakeNoInfectedPopulationButLowerBothSizes) {
    struct Case {
        double host;
        double phage;
        double hostAfter;
        double phageAfter;
    };
    // e = host * phage / V * 2e-16 with V = 1e-9.
    const Case cases[] = {
        {1000.0, 20000.0, 996.0, 19996.0},  // e = 1000 * 20000 * 2e-7 = 4
        {12.0, 1.25e6, 0.0, 1.25e6 - 3.0},  // e = 12 * 1.25e6 * 2e-7 = 3: 9 left -> 0
    };
    for (const Case& c : cases) {
        auto site = siteWithPhage(c.host, c.phage);
        const size_t before = site->registry().size();
        EXPECT_TRUE(step.run(*site, 2, 10).empty()) << "host " << c.host;
        EXPECT_EQ(site->registry().size(), before);
        EXPECT_NEAR(site->registry().at(0).size(), c.hostAfter, 1e-5) << "host " << c.host;
        EXPECT_NEAR(site->registry().phages()[0]->size(), c.phageAfter, 1e-5) << "host " << c.host;
    }
}

TEST_F(DynamicsInfectionTest, EncountersOfTenOrMoreReturnTheInfectedPopulation) {
    // e = 1000 * 1e5 * 2e-7 = 20 >= 10.
    auto site = siteWithPhage(1000.0, 1e5);
    const auto& made = step.run(*site, 2, 10);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[0]->kind(), 1);
    EXPECT_NEAR(made[0]->size(), 20.0, 1e-5);
    EXPECT_NEAR(site->registry().at(0).size(), 980.0, 1e-5);
    ASSERT_EQ(site->registry().infected().size(), 1u);
    EXPECT_EQ(site->registry().infected()[0], made[0]);
}

TEST_F(DynamicsInfectionTest, APhageMeetingMoreHostsThanItHasParticlesSharesThemOut) {
    // Two susceptible hosts of 1e6 (two codes) and 1000 phages in V = 1e-12:
    // each pair would meet e = 1e6 * 1000 / 1e-12 * 2e-16 = 2e5 times, so the
    // phage's encounters (4e5) are 400 times its size and its losses are
    // divided by that ratio. First host: eP = 2e5 (its own ratio is 0.2),
    // eQ = 2e5 / 400 = 500, 500 phages left. Second host, met by the 500 left:
    // e = 1e5, eP = 1e5, eQ = 1e5 / (4e5 / 500) = 125, 375 phages left.
    PopulationSpec first;
    first.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    first.size = 1e6;
    PopulationSpec second = first;
    second.trophic = "LIEBIG";  // another code
    auto site = makeSite(SubstrateSpec{{0.0f}, {}, 1e-12f, {}}, {first, second});
    site->registry().addPhagePopulation({gene(GENE_V, 0, {1.0f}, {1.0f})}, 1000.0);
    const PolymorphPopulation& phage = *site->registry().phages()[0];

    const auto& made = step.run(*site, 2, 10);
    ASSERT_EQ(made.size(), 2u);
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    // V = 1e-12f is 1e-12 to 4e-9 relative: the tolerances cover it.
    EXPECT_NEAR(made[0]->size(), 2e5, 1e-2);
    EXPECT_NEAR(made[1]->size(), 1e5, 1e-2);
    EXPECT_NEAR(site->registry().at(0).size(), 8e5, 1e-2);
    EXPECT_NEAR(site->registry().at(1).size(), 9e5, 1e-2);
    EXPECT_NEAR(phage.size(), 375.0, 1e-6);
}

TEST_F(DynamicsStepTest, ASiteWithoutPhagesReturnsAnEmptyList) {
    auto site = makeSite(SubstrateSpec{{1.0f}, {1.0f}, 1e-8f, {}}, {consumer(1e6)});
    EXPECT_TRUE(step.run(*site, 1, 1).empty());
    EXPECT_TRUE(step.run(*site, 2, 1).empty());
}

TEST_F(DynamicsStepTest, AWorldWithoutNonspecificSubstratesRuns) {
    // No nonspecific substrate: no scaling (factor 1), specific uptake as usual.
    PopulationSpec spec;
    spec.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
    spec.size = 1000.0;
    auto site = makeSite(SubstrateSpec{{}, {1.0f}, 1e-8f, {}}, {spec});
    ASSERT_TRUE(site->nsDemandTotal().empty());
    EXPECT_TRUE(step.run(*site, 1, 1).empty());
    EXPECT_TRUE(step.run(*site, 2, 1).empty());
    // First generation: offer (0.001 * 5.4e-9) * 6.02e23 * 1 = 3.2508e12 of the
    // 6.02e12 present (at most; growth may change the size afterwards).
    EXPECT_GT(site->registry().at(0).ssStore()[0], 0.0);
    EXPECT_LT(site->ssConcentrations()[0], 1.0f);
    EXPECT_GE(site->ssConcentrations()[0], 0.0f);
}

}  // namespace
