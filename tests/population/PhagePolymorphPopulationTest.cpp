/*
 * Checks the phage population: its construction, the size threshold in growth, its passivity
 * toward the site's substrates, appends and printing. A phage is built from a virulence gene list,
 * a size and two integers. It takes kind 2 and the "Virus increaser" name, and its code carries a
 * virulence mask made of bits for the virus gene numbers. Every test uses the plain fresh world,
 * and `CaptureStream` holds anything the phage logs.
 */
#include <sstream>

#include "population/PhagePolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

using kit::virus;

using PhageTest = FreshWorldTest;

TEST_F(PhageTest, PhageIsMadeWithTheVirusStrategyNameAndItsVirulenceCode) {
    CaptureStream log;
    // Gene number 2 sets bit 2, so `geneMaskV` is 4. `codeOf` on a virus with allele 0.7 instead
    // of 0.3 gives the same code, so the code depends on gene numbers and not on allele values.
    PhagePolymorphPopulation phage(nullptr, virus(2, {0.3f}, {1.0f}), 100.0, 2, 1);
    // A phage has no trophic strategy by design; nothing is reported.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(phage.kind(), 2);
    EXPECT_EQ(phage.trophicName(), "Virus increaser");
    EXPECT_EQ(phage.code().geneMaskV, 4u);
    EXPECT_EQ(phage.code(), PhagePolymorphPopulation::codeOf(virus(2, {0.7f}, {1.0f})));

    std::ostringstream code;
    phage.writeCode(code);
    EXPECT_EQ(code.str(), "| 0 0 | 0 | 0 | immune: 0 | phages: 4 | chemotaxis: 0 |");
}

TEST_F(PhageTest, PhageGrowthKeepsSizesAboveTenAndKillsTheRest) {
    CaptureStream log;
    struct Case {
        double before;
        double after;
    };
    // A size of exactly 10.0 dies, as does 9.0, while 10.5 survives. A phage must therefore be
    // strictly above 10 to keep its size. Calling both `grow` and `growIfNotPhage` shows that
    // neither changes a size above the threshold.
    for (const Case& c : std::vector<Case>{{10.0, 0.0}, {9.0, 0.0}, {10.5, 10.5}, {15000.0, 15000.0}}) {
        SCOPED_TRACE(c.before);
        PhagePolymorphPopulation phage(nullptr, virus(0, {0.3f}, {1.0f}), c.before, 2, 1);
        phage.grow(0.0);
        phage.growIfNotPhage(0.0);
        EXPECT_DOUBLE_EQ(phage.size(), c.after);
    }
}

// The phage sits at a real site so the checks can see that `demand` adds nothing to the site
// totals and `synthesise` adds no concentration. This holds even though a production of 5 was set.
TEST_F(PhageTest, PhagesNeitherTakeNorDemandNorProduce) {
    auto site = kit::site(2, 1);
    CaptureStream log;
    PhagePolymorphPopulation phage(site.get(), virus(0, {0.3f}, {1.0f}), 1000.0, 2, 1);
    phage.demand();
    EXPECT_EQ(site->nsDemandTotal(), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_DOUBLE_EQ(phage.takeNonspecific(0, 100.0), 0.0);
    EXPECT_DOUBLE_EQ(phage.takeSpecific(0, 100.0), 0.0);
    phage.setProduction(0, 5.0);
    phage.synthesise();
    EXPECT_EQ(site->ssConcentrations()[0], 0.0f);
    EXPECT_FALSE(phage.storesReleased());
}

TEST_F(PhageTest, PhageAppendsOnlyPhagesAndPrintsItsVirulenceGenes) {
    // The size-weighted merge itself: InfectedTest.AppendsWeightTheJoiningVirulenceGenesBySize.
    CaptureStream log;
    PhagePolymorphPopulation phage(nullptr, virus(0, {0.3f}, {1.0f}), 300.0, 2, 1);
    phage.appendSubpopulation(virus(0, {0.5f}, {1.0f}), 100.0);
    EXPECT_EQ(log.text(), "");

    // An append with a genome is refused with the log line below, and the size stays at the 400
    // reached by the virus-only append.
    phage.appendSubpopulationWithSpectra(kit::genome(), 10.0, {}, 10.0, 0.1f);
    EXPECT_EQ(log.text(), "Wrong append subpopulation, use inherited classes: Infected or Phage\n");
    EXPECT_DOUBLE_EQ(phage.size(), 400.0);

    std::ostringstream printed;
    // Print lists each (allele, concentration) pair after the merge of 300 with 100, which gives
    // 0.75 and 0.25.
    phage.print(printed);
    EXPECT_EQ(printed.str(), "Phage:\t# Virus 1\t(0.3, 0.75)\t(0.5, 0.25)");
}

}  // namespace
