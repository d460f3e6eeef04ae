/*
 * Tests the Environment site class: construction copies a substrate prototype and takes over a
 * population registry, substrate holds are set and released with setBuffer/deleteBuffer and
 * enforced by applyHolds, and demand totals, inflow and molecule additions and removals act on the
 * site's own substrates. Every test builds a new site through makeSite, so holds and
 * concentrations never carry over from one case to the next. Refusals are checked through the text
 * captured from std::cerr.
 */
#include "support/TestSupport.h"
#include "world/Environment.h"

namespace {

class EnvironmentTest : public FreshWorldTest {
protected:
    // Two nonspecific and three specific substrates.
    SubstratesSet prototype{2, {1.0f, 2.0f}, 3, {3.0f, 4.0f, 5.0f}, 0.25f};

    // The site volume (0.5) differs from the substrate volume (0.25), so the tests can tell which
    // of the two volume() and substrates().volume() return.
    std::unique_ptr<Environment> makeSite() {
        return std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), prototype,
                                             std::array<float, 3>{0.1f, 0.2f, 0.3f}, std::vector<float>{7.0f, 8.0f},
                                             0.5f);
    }
};

TEST_F(EnvironmentTest, ConstructionCopiesThePrototypeAndClaimsTheRegistry) {
    auto registry = std::make_unique<PopulationRegistry>();
    // The raw pointer is taken before the move, so the test can check that the site keeps this
    // very registry and that the registry points back at the site.
    PopulationRegistry* raw = registry.get();
    Environment site(std::move(registry), prototype, {0.1f, 0.2f, 0.3f}, {7.0f, 8.0f}, 0.5f);

    EXPECT_EQ(&site.registry(), raw);
    EXPECT_EQ(raw->site(), &site);
    EXPECT_EQ(site.nsConcentrations(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(site.ssConcentrations(), (std::vector<float>{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(site.substrates().volume(), 0.25f);
    EXPECT_EQ(site.volume(), 0.5f);
    EXPECT_EQ(site.nsDemandTotal(), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(site.ssDemandTotal(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(site.nsHeld().empty());
    EXPECT_TRUE(site.ssHeld().empty());
    EXPECT_EQ(site.siteFlow(), (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(site.siteInflow(), (std::vector<float>{7.0f, 8.0f}));

    // The site works on its own copy.
    site.nsConcentrations()[0] = 42.0f;
    // Writing 42 into the site left the fixture's prototype at 1.0, which shows the site holds a
    // copy rather than a reference.
    EXPECT_EQ(prototype.nsConcentrations()[0], 1.0f);
}

TEST_F(EnvironmentTest, MissingRegistryIsReplacedByAnEmptyOne) {
    // A null registry is accepted, and the site still ends up with a registry that points back at
    // it.
    Environment site(nullptr, prototype, {0.0f, 0.0f, 0.0f}, {}, 1.0f);
    EXPECT_EQ(site.registry().site(), &site);
}

TEST_F(EnvironmentTest, SetBufferSelectsTheClassAndRefusesWrongNumbers) {
    struct Case {
        std::string cls;
        int32_t number;
        std::map<int32_t, float> ns;
        std::map<int32_t, float> ss;
        std::string message;
    };
    // Valid numbers run from 0 to count - 1: N0 and N1 for two nonspecific substrates, S0 to S2
    // for three specific ones. Any class other than exactly "N" is treated as S, so class "X" with
    // number 3 is reported as S3.
    const Case cases[] = {
        {"N", 1, {{1, 9.0f}}, {}, ""},
        {"N", 2, {}, {}, "Environment::setBuffer : non correct number of substrate: N2\n"},
        {"N", -1, {}, {}, "Environment::setBuffer : non correct number of substrate: N-1\n"},
        {"S", 2, {}, {{2, 9.0f}}, ""},
        {"S", 3, {}, {}, "Environment::setBuffer : non correct number of substrate: S3\n"},
        // Only the exact text "N" means nonspecific; anything else is specific.
        {"X", 0, {}, {{0, 9.0f}}, ""},
        {"n", 2, {}, {{2, 9.0f}}, ""},
        {"", 0, {}, {{0, 9.0f}}, ""},
        {"X", 3, {}, {}, "Environment::setBuffer : non correct number of substrate: S3\n"},
    };
    for (const Case& c : cases) {
        auto site = makeSite();
        // The capture starts after makeSite, so only output from setBuffer is compared.
        CaptureStream log;
        site->setBuffer(c.cls, c.number, 9.0f);
        EXPECT_EQ(log.text(), c.message) << "class '" << c.cls << "' number " << c.number;
        EXPECT_EQ(site->nsHeld(), c.ns) << "class '" << c.cls << "' number " << c.number;
        EXPECT_EQ(site->ssHeld(), c.ss) << "class '" << c.cls << "' number " << c.number;
    }
}

TEST_F(EnvironmentTest, HoldingAgainReplacesAndReleasingRemoves) {
    auto site = makeSite();
    CaptureStream log;
    site->setBuffer("N", 0, 1.5f);
    // A second hold on N0 overwrites 1.5 with 2.5 instead of adding a new entry.
    site->setBuffer("N", 0, 2.5f);
    site->setBuffer("S", 1, 3.5f);
    EXPECT_EQ(site->nsHeld(), (std::map<int32_t, float>{{0, 2.5f}}));

    // Releasing what is not held changes nothing and prints nothing.
    site->deleteBuffer("N", 1);
    site->deleteBuffer("S", 0);
    EXPECT_EQ(site->nsHeld(), (std::map<int32_t, float>{{0, 2.5f}}));
    EXPECT_EQ(site->ssHeld(), (std::map<int32_t, float>{{1, 3.5f}}));
    EXPECT_EQ(log.text(), "");

    site->deleteBuffer("N", 0);
    // "Q" is not "N", so this releases S1, the last remaining hold.
    site->deleteBuffer("Q", 1);
    EXPECT_TRUE(site->nsHeld().empty());
    EXPECT_TRUE(site->ssHeld().empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(EnvironmentTest, DeleteBufferRefusesWrongNumbersWithItsMessage) {
    auto site = makeSite();
    site->setBuffer("N", 1, 4.0f);
    site->setBuffer("S", 2, 4.0f);
    // The capture starts after the two valid holds. The refused releases below must leave both
    // holds in place, as the size checks confirm.
    CaptureStream log;
    site->deleteBuffer("N", 2);
    site->deleteBuffer("S", 3);
    site->deleteBuffer("N", -5);
    EXPECT_EQ(log.text(),
              "Environment::deleteBuffer : non correct number of substrate: N2\n"
              "Environment::deleteBuffer : non correct number of substrate: S3\n"
              "Environment::deleteBuffer : non correct number of substrate: N-5\n");
    EXPECT_EQ(site->nsHeld().size(), 1u);
    EXPECT_EQ(site->ssHeld().size(), 1u);
}

TEST_F(EnvironmentTest, ApplyHoldsResetsHeldSubstratesOnly) {
    auto site = makeSite();
    site->setBuffer("S", 0, 0.5f);
    site->setBuffer("S", 2, 0.0f);
    site->setBuffer("N", 1, 6.0f);
    // Nothing changes until the holds are applied.
    EXPECT_EQ(site->ssConcentrations(), (std::vector<float>{3.0f, 4.0f, 5.0f}));

    site->applyHolds();
    // Only held entries change: S0 becomes 0.5 and S2 becomes 0.0, while the unheld S1 keeps 4.0.
    // Holding N1 at 6.0 replaces its 2.0.
    EXPECT_EQ(site->ssConcentrations(), (std::vector<float>{0.5f, 4.0f, 0.0f}));
    EXPECT_EQ(site->nsConcentrations(), (std::vector<float>{1.0f, 6.0f}));

    // A held substrate is pinned again every time, until it is released.
    site->ssConcentrations()[0] += 3.0f;
    site->nsConcentrations()[1] -= 2.0f;
    site->nsConcentrations()[0] = 11.0f;
    site->applyHolds();
    EXPECT_EQ(site->ssConcentrations(), (std::vector<float>{0.5f, 4.0f, 0.0f}));
    // N0 is not held, so the 11 written to it survives; the held entries return to their pinned
    // values.
    EXPECT_EQ(site->nsConcentrations(), (std::vector<float>{11.0f, 6.0f}));

    site->deleteBuffer("N", 1);
    site->nsConcentrations()[1] = 1.0f;
    site->applyHolds();
    EXPECT_EQ(site->nsConcentrations()[1], 1.0f);
}

TEST_F(EnvironmentTest, DemandTotalsAddElementwiseWithinTheirLength) {
    auto site = makeSite();
    site->addToDemandTotals({1.0f, 2.0f}, {0.5f, 0.0f, 0.25f});
    // Lists are added elementwise up to the totals' own lengths. Nonspecific: {1,2} + {1} gives
    // {2,2}. Specific: {0.5,0,0.25} + {0.5,1,0.25} gives {1,1,0.5}, and the extra 99 is dropped.
    site->addToDemandTotals({1.0f}, {0.5f, 1.0f, 0.25f, 99.0f});
    EXPECT_EQ(site->nsDemandTotal(), (std::vector<float>{2.0f, 2.0f}));
    EXPECT_EQ(site->ssDemandTotal(), (std::vector<float>{1.0f, 1.0f, 0.5f}));
    site->ssDemandTotal()[1] = 0.0f;
    EXPECT_EQ(site->ssDemandTotal()[1], 0.0f);
}

TEST_F(EnvironmentTest, SetInflowChangesOneEntryAndIgnoresWrongNumbers) {
    auto site = makeSite();
    // Only indexes 0 and 1 exist for the two inflow entries. A refused index returns false and
    // changes nothing.
    EXPECT_TRUE(site->setInflow(1, 3.0f));
    EXPECT_FALSE(site->setInflow(2, 4.0f));
    EXPECT_FALSE(site->setInflow(-1, 4.0f));
    EXPECT_EQ(site->siteInflow(), (std::vector<float>{7.0f, 3.0f}));
}

TEST_F(EnvironmentTest, MoleculeOperationsActOnTheSiteSubstrates) {
    auto site = makeSite();
    // 0.25 * 6.02e23 * 0.001 molecules make one concentration unit in V_S = 0.25.
    const double unit = 0.25 * 6.02e23 * static_cast<double>(0.001f);
    site->addSpecificMolecules(1, unit);
    site->removeSpecificMolecules(2, unit);
    site->removeNonspecificMolecules(0, 10 * unit);
    // S1 goes from 4 to 5 and S2 from 5 to 4. Removing 10 units from N0, which holds 1.0, is
    // expected to stop at exactly 0 rather than go negative.
    EXPECT_FLOAT_EQ(site->ssConcentrations()[1], 5.0f);
    EXPECT_FLOAT_EQ(site->ssConcentrations()[2], 4.0f);
    EXPECT_EQ(site->nsConcentrations()[0], 0.0f);
}

}  // namespace
