/*
 * Checks how an infected population grows, bursts into phages, merges appended subpopulations and
 * clones. The fixture installs the scripted increaser, so a host's growth returns every genotype's
 * own size. The `infected` helper then builds each infected population from a host of 1000
 * individuals, a virulence gene list and an explicit infection level. Tests call `grow` and then
 * read the population, the phage population it registered at the site, and the infection level.
 * Several tests seed through `Clock`, so `TearDown` clears the seed before the world is torn down.
 */
#include <functional>
#include <sstream>
#include <vector>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

using kit::virus;

// Infected growth with a host whose growth keeps its size (the scripted
// strategy returns every genotype's own size).
class InfectedTest : public FreshWorldTest {
protected:
    // The increaser is installed after the base setup and before any host here is built with
    // `ScriptedIncreaser::NAME` in its parameters.
    void SetUp() override {
        FreshWorldTest::SetUp();
        kit::ScriptedIncreaser::install();
    }
    void TearDown() override {
        // Clears the seed that some tests set through `Clock::setSeed`, so later tests do not
        // start from seed 7.
        Clock::setSeed(std::nullopt);
        FreshWorldTest::TearDown();
    }

    // The constructor's last argument is 1.0. `setInfectionLevel` then overwrites whatever level
    // the constructor derived, so each test controls the level directly.
    std::unique_ptr<InfectedPolymorphPopulation> infected(Environment* site, double size, float level,
                                                          const GeneList& genes) {
        PolymorphPopulation host(site, 1000.0, kit::genome(), kit::parameters(kit::ScriptedIncreaser::NAME));
        auto population = std::make_unique<InfectedPolymorphPopulation>(host, size, genes, 1.0);
        population->setInfectionLevel(level);
        return population;
    }
};

// With level 0.1f and size 500, the float level widened to double gives about 50 deaths and a
// released phage size near 0.3 * 50 * 1000 = 15000. The exact checks reuse the same
// float-to-double products, and the `EXPECT_NEAR` lines confirm the rounded figures.
TEST_F(InfectedTest, InfectedShareBurstsIntoPhagesOfTheSite) {
    auto site = kit::site(2, 1);
    auto population = infected(site.get(), 500.0, 0.1f, virus(0, {0.3f}, {1.0f}));
    // The seed is set just before growth so that the reactivation draw below can be predicted.
    Clock::setSeed(7);
    CaptureStream log;  // the released phages report their missing strategy
    population->grow(0.0);

    // I = 0.1 * 500 = 50 individuals die and release 0.3 * 50 * 1000 phages.
    const double dead = static_cast<double>(0.1f) * 500.0;
    EXPECT_DOUBLE_EQ(population->size(), 500.0 - dead);
    EXPECT_NEAR(population->size(), 450.0, 1e-5);
    ASSERT_EQ(site->registry().phages().size(), 1u);
    const PhagePolymorphPopulation& released = *site->registry().phages().front();
    EXPECT_DOUBLE_EQ(released.size(), static_cast<double>(0.3f) * dead * 1000.0);
    EXPECT_NEAR(released.size(), 15000.0, 1e-2);
    EXPECT_EQ(released.virulenceGenes().front().num(), 0u);
    EXPECT_EQ(released.site(), site.get());
    // After growth, `lastStepSize` follows the new size of 450 rather than the starting 500.
    EXPECT_DOUBLE_EQ(population->lastStepSize(), population->size());

    // The level is reset, then reactivated when the draw after reseeding with
    // the clock is a multiple of 10. Growth itself read the clock first.
    Random::srand(8);
    const bool reactivated = Random::rand() % 10 == 0;
    EXPECT_EQ(population->infectionLevel(), reactivated ? InfectedPolymorphPopulation::ACTIVE_LEVEL : 0.0f);
}

// With size 50 and level 0.1, I = 5. That falls below the threshold of 10, so the size stays 50
// and the site registry stays empty.
TEST_F(InfectedTest, SmallInfectedShareReleasesNothing) {
    auto site = kit::site(2, 1);
    auto population = infected(site.get(), 50.0, 0.1f, virus(0, {0.3f}, {1.0f}));
    population->grow(0.0);
    // I = 5 is below 10: nothing dies, nothing is released.
    EXPECT_DOUBLE_EQ(population->size(), 50.0);
    EXPECT_TRUE(site->registry().phages().empty());
    // The registry size is checked as well as the phage list, so no other population is registered
    // either.
    EXPECT_EQ(site->registry().size(), 0u);
}

// Trace: w = 0.5 * 0.2 + 0.5 * 0.6 = 0.4 and I = 0.1 * 1000 = 100, so the release is 0.4 * 100 *
// 1000 = 40000. The first gene is normalised by w: 0.1 / 0.4 = 0.25 and 0.3 / 0.4 = 0.75. The
// second gene, number 3, passes through unchanged.
TEST_F(InfectedTest, ReleasedPhagesCarryTheVirulenceWeightedFirstGene) {
    auto site = kit::site(2, 1);
    // Alleles 0.2 and 0.6 at 0.5 each: w = 0.4, weighted shares 0.1 and 0.3 (1:3).
    auto population = infected(site.get(), 1000.0, 0.1f,
                               {kit::gene(1, {0.2f, 0.6f}, {0.5f, 0.5f}, GENE_V, "V2"),
                                kit::gene(3, {0.9f}, {1.0f}, GENE_V, "V4")});
    CaptureStream log;
    population->grow(0.0);
    ASSERT_EQ(site->registry().phages().size(), 1u);
    const PhagePolymorphPopulation& released = *site->registry().phages().front();
    EXPECT_NEAR(released.size(), 0.4 * 100.0 * 1000.0, 1e-2);
    const GeneList& genes = released.virulenceGenes();
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0].getName(), "V2");
    EXPECT_EQ(genes[0].getType(), static_cast<uint32_t>(GENE_V));
    EXPECT_FLOAT_EQ(genes[0].concentrations()[0], 0.25f);
    EXPECT_FLOAT_EQ(genes[0].concentrations()[1], 0.75f);
    EXPECT_EQ(genes[1].num(), 3u);
    // The infected population keeps its own genes as they were.
    EXPECT_FLOAT_EQ(population->virulenceGenes()[0].concentrations()[0], 0.5f);
    // The released mask sets one bit per virulence gene number: bits 1 and 3, giving 2 + 8 = 10.
    EXPECT_EQ(released.code().geneMaskV, (1u << 1) + (1u << 3));
}

// The last constructor argument sets the level: 20.0 gives 0.1 and 0.0 gives a dormant level of 0.
// Kind 1 marks an infected population. Its code is the host's code with `geneMaskV` replaced by
// bit 1 from virus gene number 1.
TEST_F(InfectedTest, InfectedPopulationTakesTheHostTypeAndTheVirusMask) {
    PolymorphPopulation host(nullptr, 1000.0, kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}),
                             kit::parameters());
    InfectedPolymorphPopulation active(host, 100.0, virus(1, {0.3f}, {1.0f}), 20.0);
    InfectedPolymorphPopulation dormant(host, 100.0, virus(1, {0.3f}, {1.0f}), 0.0);
    EXPECT_EQ(active.kind(), 1);
    EXPECT_EQ(active.infectionLevel(), 0.1f);
    EXPECT_EQ(dormant.infectionLevel(), 0.0f);
    EXPECT_DOUBLE_EQ(active.lastStepSize(), 100.0);
    GenomeId expected = host.code();
    expected.geneMaskV = 2;
    EXPECT_EQ(active.code(), expected);

    std::ostringstream printed;
    active.print(printed);
    EXPECT_EQ(printed.str(), "Infected:\t# g\t(1, 1)");

    CaptureStream log;
    // `appendSubpopulation` on an infected population only writes the log line checked below; the
    // size stays 100.
    active.appendSubpopulation(virus(1, {0.3f}, {1.0f}), 50.0);
    EXPECT_EQ(log.text(), "InfectedPolymorphPopulation::appendSubpopulation (line 119): deprecated method\n");
    EXPECT_DOUBLE_EQ(active.size(), 100.0);
}

// The level is the size-weighted mean of the two parts: (0.1 * 100 + 0.5 * 300) / 400 = 0.4. The
// genotype records are extended too, so their sizes sum to the new size of 400.
TEST_F(InfectedTest, AppendWithSpectraMergesAndAveragesTheLevels) {
    PolymorphPopulation host(nullptr, 1000.0, kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}),
                             kit::parameters());
    InfectedPolymorphPopulation population(host, 100.0, virus(1, {0.3f}, {1.0f}), 20.0);  // level 0.1
    population.appendSubpopulationWithSpectra(host.genome(), 300.0, virus(1, {0.5f}, {1.0f}), 300.0, 0.5f);

    EXPECT_DOUBLE_EQ(population.size(), 400.0);
    EXPECT_DOUBLE_EQ(population.lastStepSize(), 400.0);
    EXPECT_FLOAT_EQ(population.infectionLevel(), (0.1f * 100.0f + 0.5f * 300.0f) / 400.0f);
    // (The weights of the virulence genes: AppendsWeightTheJoiningVirulenceGenesBySize.)
    // The genotype list follows the absorbed individuals.
    double records = 0.0;
    for (const auto& genotype : population.genotypes()) records += genotype.size;
    EXPECT_DOUBLE_EQ(records, 400.0);
}

// Phage and infected appends merge the joining virulence genes weighted by
// the sizes: the own allele keeps own / (own + added), the joining one
// added / (own + added).
TEST_F(InfectedTest, AppendsWeightTheJoiningVirulenceGenesBySize) {
    // This host is used only by the infected case, which captures it by reference.
    PolymorphPopulation host(nullptr, 1000.0, kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}),
                             kit::parameters());
    struct Case {
        const char* what;
        std::function<GeneList()> append;  // makes a population, appends, returns its genes
        std::vector<float> concentrations;
    };
    // Phage case: 300 own and 100 joining give 300 / 400 = 0.75 for the own allele 0.3 and 0.25
    // for 0.5. Infected case: 100 own and 300 joining give the reverse, 0.25 and 0.75.
    const Case cases[] = {
        {"100 phages join 300",
         [] {
             PhagePolymorphPopulation phage(nullptr, virus(0, {0.3f}, {1.0f}), 300.0, 2, 1);
             phage.appendSubpopulation(virus(0, {0.5f}, {1.0f}), 100.0);
             EXPECT_DOUBLE_EQ(phage.size(), 400.0);
             return phage.virulenceGenes();
         },
         {0.75f, 0.25f}},
        {"300 infected join 100",
         [&host] {
             InfectedPolymorphPopulation population(host, 100.0, virus(1, {0.3f}, {1.0f}), 20.0);
             population.appendSubpopulationWithSpectra(host.genome(), 300.0, virus(1, {0.5f}, {1.0f}), 300.0, 0.5f);
             EXPECT_DOUBLE_EQ(population.size(), 400.0);
             return population.virulenceGenes();
         },
         {0.25f, 0.75f}},
    };
    // Each case builds its own population inside its lambda, so the two cases share no state.
    // `SCOPED_TRACE` names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GeneList genes = c.append();
        ASSERT_EQ(genes.size(), 1u);
        // The merged gene lists the own allele first and the joining allele second.
        EXPECT_EQ(genes[0].values(), (std::vector<float>{0.3f, 0.5f}));
        ASSERT_EQ(genes[0].concentrations().size(), 2u);
        EXPECT_FLOAT_EQ(genes[0].concentrations()[0], c.concentrations[0]);
        EXPECT_FLOAT_EQ(genes[0].concentrations()[1], c.concentrations[1]);
    }
}

// Cloning to 30 gives a size and `lastStepSize` of 30, while the level of 0.1 and the code are
// copied from the original.
TEST_F(InfectedTest, CloneKeepsVirulenceAndLevel) {
    PolymorphPopulation host(nullptr, 1000.0, kit::genome(), kit::parameters());
    InfectedPolymorphPopulation population(host, 100.0, virus(1, {0.3f}, {1.0f}), 20.0);
    auto copy = population.cloneWithSize(30.0);
    // `ASSERT_EQ` on kind stops the test before the `static_cast` if the clone is not an infected
    // population.
    ASSERT_EQ(copy->kind(), 1);
    auto& infectedCopy = static_cast<InfectedPolymorphPopulation&>(*copy);
    EXPECT_DOUBLE_EQ(infectedCopy.size(), 30.0);
    EXPECT_DOUBLE_EQ(infectedCopy.lastStepSize(), 30.0);
    EXPECT_EQ(infectedCopy.infectionLevel(), 0.1f);
    EXPECT_EQ(infectedCopy.code(), population.code());
}

}  // namespace
