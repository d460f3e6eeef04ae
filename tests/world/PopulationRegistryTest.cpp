/*
 * Tests PopulationRegistry, which numbers populations in declaration order and finds them by
 * genome code through indexOf. Several addNewPopulation forms are covered: the parameter form
 * refuses a code already present, the forms that take a prototype merge into the existing entry or
 * append a new one, and the copy form always appends and chooses the class from kind(). Phage and
 * infected populations are also kept in side lists that point at objects in the main list, and
 * copyWithSizes rebuilds both the main list and these side lists. Further tests cover totalSize,
 * the writeCodes table and the infect stage, where encounters lower the host and the phage and
 * create or grow infected populations.
 */
#include "world/PopulationRegistry.h"

#include <sstream>

#include "base/Settings.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"

namespace {

using kit::virus;

// A population class of an unknown kind, to exercise the type dispatch.
class StrangePopulation : public PolymorphPopulation {
public:
    using PolymorphPopulation::PolymorphPopulation;
    // Kind 7 matches none of the kinds seen below (0 plain, 1 infected, 2 phage), so the copy form
    // refuses a population of this class.
    int32_t kind() const override { return 7; }
};

class PopulationRegistryTest : public FreshWorldTest {
protected:
    // Declares a population into a registry through the parameter form.
    static PolymorphPopulation* declare(PopulationRegistry& registry, const PopulationGenome& genome, double size,
                                        const std::string& name = "P") {
        // In order: trophic name, 2 nonspecific and 1 specific substrate counts, genome, size,
        // motility 0.25, 0.0f, kFlow 0.5, cprod 0.01, cconsNsp 100, cconsSp 10 and name; the
        // merging test checks several of these values on a copy.
        return registry.addNewPopulation("SYMBIOTIC", 2, 1, genome, size, 0.25, 0.0f, 0.5f, 0.01f, 100.0f, 10.0f,
                                         name);
    }
    static PopulationGenome usesN0() { return kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}); }
    static PopulationGenome usesN1() { return kit::genome({kit::gene(1, {1.0f}, {1.0f}, GENE_N)}); }
    static PopulationGenome immuneTo(uint32_t num) {
        return kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}, {}, {}, {kit::gene(num, {1.0f}, {1.0f}, GENE_I)});
    }
};

TEST_F(PopulationRegistryTest, DeclaredPopulationsAreNumberedAndLookedUpByCode) {
    PopulationRegistry templates;
    PolymorphPopulation* first = declare(templates, usesN0(), 100.0, "Alpha");
    PolymorphPopulation* second = declare(templates, usesN1(), 50.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(templates.size(), 2u);
    EXPECT_EQ(first->registryIndex(), 0);
    EXPECT_EQ(second->registryIndex(), 1);
    EXPECT_EQ(&templates.at(1), second);
    EXPECT_EQ(templates.indexOf(usesN1().id()), 1);
    // The code of an empty genome was never declared, so the lookup gives -1.
    EXPECT_EQ(templates.indexOf(kit::genome().id()), -1);
    EXPECT_EQ(first->genome().name(), "Alpha");
    // A registry built on its own, not taken from a site, leaves its populations without a site.
    EXPECT_EQ(first->site(), nullptr);
    EXPECT_EQ(first->nsStore().size(), 2u);
    EXPECT_EQ(templates.sizes(), (std::vector<double>{100.0, 50.0}));
    EXPECT_EQ(templates.populationList(), (std::vector<PolymorphPopulation*>{first, second}));
}

TEST_F(PopulationRegistryTest, DeclaringAPresentCodeIsRefusedWithDiagnostics) {
    PopulationRegistry templates;
    declare(templates, usesN0(), 100.0);
    CaptureStream log;
    // The code of usesN0 is already present, so the parameter form returns null and logs. Size 30
    // is not added, so the first entry keeps 100.
    EXPECT_EQ(declare(templates, usesN0(), 30.0), nullptr);
    EXPECT_EQ(templates.size(), 1u);
    EXPECT_DOUBLE_EQ(templates.at(0).size(), 100.0);
    const std::string code = "[ts 14]\t[ss 0]\t[n 1]\t[c 0]\t[d 0]\t[i 0]\t[v 0]\t[ch 0]";
    EXPECT_EQ(log.text(), "Can't add a population, use another addNewPopulation method\n"
                          "it->first = " + code + "\tit->second = 0\n" + code + " == " + code + " ? 1\n");
}

TEST_F(PopulationRegistryTest, MergingFormsAbsorbAPresentCodeAndAddANewOne) {
    auto site = kit::site(2, 1);
    PopulationRegistry& registry = site->registry();
    PolymorphPopulation* resident = declare(registry, usesN0(), 100.0);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(resident->site(), site.get());

    // Same code: absorbed as a subpopulation.
    EXPECT_FALSE(registry.addNewPopulation(kit::genome({kit::gene(0, {2.0f}, {1.0f}, GENE_N)}), 50.0, *resident));
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_DOUBLE_EQ(resident->size(), 150.0);
    EXPECT_EQ(resident->genome().genes(GENE_N).front().alleleCount(), 2u);
    double records = 0.0;
    for (const auto& genotype : resident->genotypes()) records += genotype.size;
    EXPECT_DOUBLE_EQ(records, 150.0);

    // New code: a new population with the prototype's values, in this site.
    EXPECT_TRUE(registry.addNewPopulation(usesN1(), 40.0, *resident));
    ASSERT_EQ(registry.size(), 2u);
    const PolymorphPopulation& added = registry.at(1);
    EXPECT_EQ(added.registryIndex(), 1);
    EXPECT_EQ(added.site(), site.get());
    EXPECT_DOUBLE_EQ(added.size(), 40.0);
    EXPECT_EQ(added.kFlow(), 0.5f);
    EXPECT_DOUBLE_EQ(added.motility(), 0.25);
    EXPECT_DOUBLE_EQ(added.cconsNsp(), 100.0);
    EXPECT_EQ(added.trophicName(), "SYMBIOTIC");
    EXPECT_EQ(registry.indexOf(usesN1().id()), 1);

    // Below the minimum size nothing changes.
    EXPECT_FALSE(registry.addNewPopulation(usesN0(), 9.0, *resident));
    EXPECT_FALSE(registry.addNewPopulation(kit::genome(), 9.0, *resident));
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_DOUBLE_EQ(resident->size(), 150.0);
}

TEST_F(PopulationRegistryTest, TemplateFormTakesExplicitSubstrateCounts) {
    PopulationRegistry templates;
    PolymorphPopulation* prototype = declare(templates, usesN0(), 100.0);
    // The explicit counts 3 and 2 size the new stores instead of the prototype's counts. Repeating
    // the same code merges into that entry, so 20 + 20 = 40 and no entry is appended.
    EXPECT_TRUE(templates.addNewPopulation(usesN1(), 20.0, *prototype, 3, 2));
    EXPECT_EQ(templates.at(1).nsStore().size(), 3u);
    EXPECT_EQ(templates.at(1).ssStore().size(), 2u);
    EXPECT_FALSE(templates.addNewPopulation(usesN1(), 20.0, *prototype, 3, 2));
    EXPECT_EQ(templates.size(), 2u);
    EXPECT_DOUBLE_EQ(templates.at(1).size(), 40.0);
}

TEST_F(PopulationRegistryTest, CopyFormAlwaysAppendsAndDispatchesOnTheKind) {
    auto site = kit::site(2, 1);
    PopulationRegistry& registry = site->registry();
    PolymorphPopulation* plain = declare(registry, usesN0(), 100.0);
    CaptureStream log;
    PhagePolymorphPopulation* phage = registry.addPhagePopulation(virus(0, {0.3f}, {1.0f}), 500.0);
    InfectedPolymorphPopulation* infected = registry.addInfectedPopulation(*plain, 20.0, *phage, 5.0);
    ASSERT_EQ(registry.size(), 3u);

    // The copy form appends even though each code already exists, and it keeps the given size 0
    // instead of refusing it as too small.
    PolymorphPopulation* plainCopy = registry.addNewPopulation(*plain, 0.0);
    PolymorphPopulation* phageCopy = registry.addNewPopulation(*phage, 0.0);
    PolymorphPopulation* infectedCopy = registry.addNewPopulation(*infected, 0.0);
    ASSERT_EQ(registry.size(), 6u);
    EXPECT_EQ(plainCopy->kind(), 0);
    EXPECT_EQ(phageCopy->kind(), 2);
    EXPECT_EQ(infectedCopy->kind(), 1);
    EXPECT_DOUBLE_EQ(plainCopy->size(), 0.0);
    // The code now points to the newest entry with it.
    EXPECT_EQ(registry.indexOf(plain->code()), 3);
    EXPECT_EQ(registry.indexOf(phage->code()), 4);
    EXPECT_EQ(registry.indexOf(infected->code()), 5);
    // Copies of a phage or of an infected population are also appended to the matching side list,
    // after the original.
    EXPECT_EQ(registry.phages(), (std::vector<PhagePolymorphPopulation*>{phage, static_cast<PhagePolymorphPopulation*>(phageCopy)}));
    EXPECT_EQ(registry.infected(),
              (std::vector<InfectedPolymorphPopulation*>{infected, static_cast<InfectedPolymorphPopulation*>(infectedCopy)}));
    EXPECT_EQ(phageCopy->site(), site.get());

    StrangePopulation strange(nullptr, 10.0, kit::genome(), kit::parameters());
    log.clear();
    // The unknown kind is logged and nothing is appended, so the count stays at 6.
    EXPECT_EQ(registry.addNewPopulation(strange, 10.0), nullptr);
    EXPECT_EQ(log.text(), "Bad type ID! Population was not added\n");
    EXPECT_EQ(registry.size(), 6u);
}

TEST_F(PopulationRegistryTest, PhagesOfAPresentCodeOnlyAddTheirSize) {
    auto site = kit::site(2, 1);
    PopulationRegistry& registry = site->registry();
    CaptureStream log;
    PhagePolymorphPopulation* phage = registry.addPhagePopulation(virus(1, {0.3f}, {1.0f}), 500.0);
    ASSERT_NE(phage, nullptr);
    // A phage has no trophic strategy by design; nothing is reported.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(phage->trophicName(), "Virus increaser");
    EXPECT_EQ(phage->site(), site.get());
    EXPECT_EQ(phage->nsStore().size(), 2u);

    // The same virulence gene gives back the existing phage, which grows from 500 by 250 to 750
    // without a new entry.
    EXPECT_EQ(registry.addPhagePopulation(virus(1, {0.3f}, {1.0f}), 250.0), phage);
    EXPECT_DOUBLE_EQ(phage->size(), 750.0);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.phages().size(), 1u);

    // Another virulence gene is another code; tiny phage populations are not made.
    EXPECT_NE(registry.addPhagePopulation(virus(2, {0.3f}, {1.0f}), 100.0), phage);
    // A size of 5 is refused, while 100 with another gene above was accepted.
    EXPECT_EQ(registry.addPhagePopulation(virus(3, {0.3f}, {1.0f}), 5.0), nullptr);
    EXPECT_EQ(registry.size(), 2u);
}

TEST_F(PopulationRegistryTest, InfectedPopulationsOfAPresentCodeAbsorbTheNewlyInfected) {
    auto site = kit::site(2, 1);
    PopulationRegistry& registry = site->registry();
    PolymorphPopulation* host = declare(registry, usesN0(), 1000.0);
    CaptureStream log;
    PhagePolymorphPopulation* phage = registry.addPhagePopulation(virus(1, {0.3f}, {1.0f}), 500.0);

    InfectedPolymorphPopulation* infected = registry.addInfectedPopulation(*host, 100.0, *phage, 10.0);
    ASSERT_NE(infected, nullptr);
    EXPECT_EQ(infected->registryIndex(), 2);
    GenomeId code = host->code();
    code.geneMaskV = 2;
    EXPECT_EQ(registry.indexOf(code), 2);
    // The host itself is not touched here (the infection stage lowers it).
    EXPECT_DOUBLE_EQ(host->size(), 1000.0);

    // The same host and phage give the same code, so the existing entry absorbs 50 (100 + 50 =
    // 150), and lastStepSize also reads 150.
    EXPECT_EQ(registry.addInfectedPopulation(*host, 50.0, *phage, 10.0), infected);
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_DOUBLE_EQ(infected->size(), 150.0);
    EXPECT_DOUBLE_EQ(infected->lastStepSize(), 150.0);
    EXPECT_EQ(registry.infected().size(), 1u);
}

TEST_F(PopulationRegistryTest, CopyWithSizesKeepsOneObjectPerPopulation) {
    PopulationRegistry templates;
    PolymorphPopulation* plain = declare(templates, usesN0(), 100.0);
    CaptureStream log;
    PhagePolymorphPopulation* phage = templates.addPhagePopulation(virus(0, {0.3f}, {1.0f}), 500.0);
    templates.addInfectedPopulation(*plain, 20.0, *phage, 5.0);
    declare(templates, usesN1(), 70.0);

    // Three sizes cover four populations, and the last one gets 0. Every entry is a new object
    // with the template's kind, index and code, and the copy has no site.
    auto copy = templates.copyWithSizes({1.0, 2.0, 3.0});
    ASSERT_EQ(copy->size(), 4u);
    EXPECT_EQ(copy->sizes(), (std::vector<double>{1.0, 2.0, 3.0, 0.0}));
    EXPECT_EQ(copy->site(), nullptr);
    for (size_t i = 0; i < copy->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(&copy->at(i), &templates.at(i));
        EXPECT_EQ(copy->at(i).kind(), templates.at(i).kind());
        EXPECT_EQ(copy->at(i).registryIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(copy->indexOf(templates.at(i).code()), static_cast<int32_t>(i));
    }
    // The side lists point at the very objects of the main list.
    ASSERT_EQ(copy->phages().size(), 1u);
    ASSERT_EQ(copy->infected().size(), 1u);
    // The side lists point into the copy, so setting the copy's phage to 9 leaves the template's
    // phage at 500.
    EXPECT_EQ(copy->phages()[0], &copy->at(1));
    EXPECT_EQ(copy->infected()[0], &copy->at(2));
    copy->at(1).setSize(9.0);
    EXPECT_DOUBLE_EQ(copy->phages()[0]->size(), 9.0);
    EXPECT_DOUBLE_EQ(templates.phages()[0]->size(), 500.0);

    // The site's environment hands itself to every copied population.
    SubstratesSet substrates(2, {0.0f, 0.0f}, 1, {0.0f}, 1.0f);
    // Building the Environment is what gives each moved population its site pointer.
    Environment site(std::move(copy), substrates, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f);
    for (const auto& population : site.registry().populations()) EXPECT_EQ(population->site(), &site);
}

TEST_F(PopulationRegistryTest, TotalSizeLeavesPhagesOut) {
    auto site = kit::site(2, 1);
    PopulationRegistry& registry = site->registry();
    EXPECT_DOUBLE_EQ(registry.totalSize(), 0.0);
    declare(registry, usesN0(), 100.0);
    CaptureStream log;
    registry.addPhagePopulation(virus(0, {0.3f}, {1.0f}), 5000.0);
    declare(registry, usesN1(), 25.0);
    // 100 + 25 = 125, with the phage's 5000 left out.
    EXPECT_DOUBLE_EQ(registry.totalSize(), 125.0);
}

TEST_F(PopulationRegistryTest, WritesThePopulationCodes) {
    PopulationRegistry templates;
    std::ostringstream empty;
    templates.writeCodes(empty);
    // An empty registry writes only the header.
    EXPECT_EQ(empty.str(), "Polymorph populations codes\n");

    // Two nonspecific and one specific substrate; gene 0 of N and of S.
    declare(templates, kit::genome({kit::gene(0, {1.0f}, {1.0f}, GENE_N)}, {kit::gene(0, {1.0f}, {1.0f}, GENE_S)}),
            100.0);
    declare(templates,
            kit::genome({kit::gene(1, {1.0f}, {1.0f}, GENE_N)}, {}, {kit::gene(0, {1.0f}, {1.0f}, GENE_P)},
                        {kit::gene(2, {1.0f}, {1.0f}, GENE_I)}, {kit::gene(0, {1.0f}, {1.0f}, GENE_CH)}),
            100.0);
    std::ostringstream codes;
    templates.writeCodes(codes);
    EXPECT_EQ(codes.str(), "Polymorph populations codes\n"
                           "P1:\t| 1 0 | 1 | 0 | immune: 0 | phages: 0 | chemotaxis: 0 |\n"
                           "P2:\t| 0 1 | 0 | 1 | immune: 4 | phages: 0 | chemotaxis: 1 |\n");
}

// The infection stage: encounters e = size(p) * size(q) / V * 2e-16.
TEST_F(PopulationRegistryTest, InfectionCreatesInfectedPopulationsAndLowersBothSides) {
    // The third argument gives the site volume 1e-3 that the encounter formula divides by.
    auto site = kit::site(2, 1, 1e-3f);
    PopulationRegistry& registry = site->registry();
    PolymorphPopulation* host = declare(registry, usesN0(), 1e6);
    PolymorphPopulation* immune = declare(registry, immuneTo(0), 1e6);
    CaptureStream log;
    PhagePolymorphPopulation* first = registry.addPhagePopulation(virus(0, {0.3f}, {1.0f}), 1e9);
    PhagePolymorphPopulation* second = registry.addPhagePopulation(virus(1, {0.3f}, {1.0f}), 1e9);
    // Widening the float 1e-3f, not using the double 1e-3, gives the expected values the same
    // rounding as the site's float volume.
    const double volume = static_cast<double>(1e-3f);
    auto encounter = [volume](double a, double b) { return a * b / volume * 2e-16; };

    const std::vector<InfectedPolymorphPopulation*> infected = registry.infect();

    // The host meets the first phage, then the second with its lowered size;
    // the immune population only meets the second phage.
    const double hostFirst = encounter(1e6, 1e9);
    const double hostSecond = encounter(1e6 - hostFirst, 1e9);
    const double immuneSecond = encounter(1e6, 1e9 - hostSecond);
    ASSERT_EQ(infected.size(), 3u);
    EXPECT_NEAR(infected[0]->size(), hostFirst, 1e-9);
    EXPECT_NEAR(infected[1]->size(), hostSecond, 1e-9);
    EXPECT_NEAR(infected[2]->size(), immuneSecond, 1e-9);
    EXPECT_EQ(infected[0]->code().geneMaskV, 1u);
    EXPECT_EQ(infected[1]->code().geneMaskV, 2u);
    // The third infected population comes from the immune population meeting phage 1, since it is
    // immune to gene 0, and it keeps that population's genome id.
    EXPECT_EQ(infected[2]->genome().id(), immune->genome().id());
    EXPECT_EQ(registry.infected(), infected);
    // 2 declared + 2 phages + 3 infected = 7 entries.
    EXPECT_EQ(registry.size(), 7u);

    // The host loses both encounters, about 200 + 199.96, and each phage loses the encounters it
    // was part of.
    EXPECT_NEAR(host->size(), 1e6 - hostFirst - hostSecond, 1e-6);
    EXPECT_NEAR(immune->size(), 1e6 - immuneSecond, 1e-6);
    EXPECT_NEAR(first->size(), 1e9 - hostFirst, 1e-3);
    EXPECT_NEAR(second->size(), 1e9 - hostSecond - immuneSecond, 1e-3);
    // The genotype list follows the lowered size.
    EXPECT_NEAR(host->genotypes().front().size, host->size(), 1e-6);

    // A second stage: the infected types exist and absorb the newly infected.
    const double infectedBefore = infected[0]->size();
    // The same pairs give the same codes, so the three existing infected populations are returned
    // again and grow instead of new ones being added.
    const std::vector<InfectedPolymorphPopulation*> again = registry.infect();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0], infected[0]);
    EXPECT_EQ(registry.size(), 7u);
    EXPECT_GT(infected[0]->size(), infectedBefore);
}

TEST_F(PopulationRegistryTest, EncountersAreCappedByTheSizeOfEachSide) {
    // e = 1000 * 1e16 / 1 * 2e-16 = 2000 exceeds the population: it meets its own size.
    auto site = kit::site(2, 1, 1.0f);
    PopulationRegistry& registry = site->registry();
    PolymorphPopulation* host = declare(registry, usesN0(), 1000.0);
    CaptureStream log;
    PhagePolymorphPopulation* phage = registry.addPhagePopulation(virus(0, {0.3f}, {1.0f}), 1e16);

    const auto infected = registry.infect();
    ASSERT_EQ(infected.size(), 1u);
    // The host side is capped at its own 1000, which leaves it at 0. The phage still loses the
    // full 2000, and the tolerance of 4 covers double spacing near 1e16.
    EXPECT_NEAR(infected[0]->size(), 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(host->size(), 0.0);
    EXPECT_NEAR(phage->size(), 1e16 - 2000.0, 4.0);
}

TEST_F(PopulationRegistryTest, SmallEncountersMakeNoInfectedPopulationButStillLowerSizes) {
    struct Case {
        double host;
        double phage;
        double hostAfter;
    };
    // e = 1000 * 1e9 * 2e-16 = 2e-4; e = 10.00001 * 1e10 * 2e-16 = 2.000002e-5 leaves 9.99999 -> 0.
    const std::vector<Case> cases = {{1000.0, 1e9, 1000.0 - 2e-4}, {10.00001, 1e10, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto site = kit::site(2, 1, 1.0f);
        PopulationRegistry& registry = site->registry();
        PolymorphPopulation* host = declare(registry, usesN0(), c.host);
        CaptureStream log;
        PhagePolymorphPopulation* phage = registry.addPhagePopulation(virus(0, {0.3f}, {1.0f}), c.phage);
        // No infected population is made in either case, yet both sizes still drop.
        EXPECT_TRUE(registry.infect().empty());
        EXPECT_EQ(registry.size(), 2u);
        EXPECT_NEAR(host->size(), c.hostAfter, 1e-12);
        EXPECT_LT(phage->size(), c.phage);
    }
}

TEST_F(PopulationRegistryTest, NoPhagesNoInfection) {
    auto site = kit::site(2, 1);
    declare(site->registry(), usesN0(), 1000.0);
    // With no phage present, infect returns nothing and leaves the host at 1000.
    EXPECT_TRUE(site->registry().infect().empty());
    EXPECT_DOUBLE_EQ(site->registry().at(0).size(), 1000.0);
}

}  // namespace
