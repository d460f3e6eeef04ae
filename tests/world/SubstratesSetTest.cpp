/*
 * Tests SubstratesSet, which holds a name and a float concentration for each nonspecific and
 * specific substrate, along with one volume. It turns molecule counts into concentration by
 * dividing by V * 6.02e23 * 0.001f. The tests cover how the constructors pad and name, copies
 * versus live arrays, adding and removing molecules with their warnings and clamping at zero, and
 * the exact single-precision factor.
 */
#include <cmath>

#include "support/TestSupport.h"
#include "world/SubstratesSet.h"

namespace {

class SubstratesSetTest : public FreshWorldTest {};

// The conversion divisor as the set computes it: V_S * 6.02e23 * 0.001f, in
// double precision, left to right.
double divisor(float volume) { return static_cast<double>(volume) * 6.02e23 * static_cast<double>(0.001f); }

TEST_F(SubstratesSetTest, CountConstructorNamesSubstratesFromZeroAndSizesArrays) {
    // There are three nonspecific substrates but only two starting values, and one specific
    // substrate but three values: the first list is padded and the second cut.
    SubstratesSet set(3, {1.0f, 2.0f}, 1, {4.0f, 5.0f, 6.0f}, 2.5f);
    EXPECT_EQ(set.nsCount(), 3u);
    EXPECT_EQ(set.ssCount(), 1u);
    EXPECT_EQ(set.nsNames(), (std::vector<std::string>{"N0", "N1", "N2"}));
    EXPECT_EQ(set.ssNames(), (std::vector<std::string>{"S0"}));
    // Short lists are padded with zeros, long ones cut to the count.
    EXPECT_EQ(set.nsConcentrations(), (std::vector<float>{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(set.ssConcentrations(), (std::vector<float>{4.0f}));
    EXPECT_FLOAT_EQ(set.volume(), 2.5f);
    EXPECT_EQ(set.nsNameTable(), (std::map<std::string, float>{{"N0", 1.0f}, {"N1", 2.0f}, {"N2", 0.0f}}));
    EXPECT_EQ(set.ssNameTable(), (std::map<std::string, float>{{"S0", 4.0f}}));
}

TEST_F(SubstratesSetTest, NamedConstructorKeepsGivenNamesAndCompletesShortLists) {
    // Given names fill positions in order; a short list is completed with the default name of each
    // remaining position, so the second specific substrate is S1.
    SubstratesSet set(2, {1.0f, 2.0f}, 2, {3.0f, 4.0f}, 1.0f, {"glucose", "N2"}, {"toxin"});
    EXPECT_EQ(set.nsNames(), (std::vector<std::string>{"glucose", "N2"}));
    EXPECT_EQ(set.ssNames(), (std::vector<std::string>{"toxin", "S1"}));
    EXPECT_EQ(set.nsNameTable().at("glucose"), 1.0f);
    EXPECT_EQ(set.ssNameTable().at("S1"), 4.0f);
}

TEST_F(SubstratesSetTest, CopiesAreIndependentAndReferencesAreLive) {
    SubstratesSet set(1, {1.0f}, 1, {2.0f}, 1.0f);
    std::vector<float> copy = set.nonspecificConcentrations();
    copy[0] = 99.0f;
    EXPECT_EQ(set.nsConcentrations()[0], 1.0f);
    std::vector<float> ssCopy = set.specificConcentrations();
    ssCopy[0] = 99.0f;
    EXPECT_EQ(set.ssConcentrations()[0], 2.0f);

    set.ssConcentrations()[0] = 7.0f;
    EXPECT_EQ(set.specificConcentrations()[0], 7.0f);

    // A copied set (a site made from the prototype) has its own arrays.
    SubstratesSet site = set;
    site.nsConcentrations()[0] = 5.0f;
    EXPECT_EQ(set.nsConcentrations()[0], 1.0f);
}

TEST_F(SubstratesSetTest, AddingAvogadroMilliMolesRaisesConcentrationByOne) {
    SubstratesSet set(1, {0.0f}, 2, {0.0f, 3.0f}, 1.0f);
    // In volume 1 the divisor is about 6.02e20, so 6.02e20 molecules raise a concentration by 1: 0
    // becomes 1 and 3 becomes 4.
    set.addSpecificMolecules(0, 6.02e20);
    set.addSpecificMolecules(1, 6.02e20);
    EXPECT_FLOAT_EQ(set.ssConcentrations()[0], 1.0f);
    EXPECT_FLOAT_EQ(set.ssConcentrations()[1], 4.0f);
    EXPECT_EQ(set.nsConcentrations()[0], 0.0f);
}

TEST_F(SubstratesSetTest, ConversionUsesSinglePrecisionLitreFactor) {
    // Find a case where 0.001 as a double and 0.001 as a float give different
    // float results, so the test tells the two apart.
    const float volume = 0.37f;
    float start = 0.0f;
    double amount = 0.0;
    bool found = false;
    // The search steps start and amount together until the float factor 0.001f and the double
    // 0.001 round to different floats. The assert below fails if no n under 1000 tells them apart,
    // so the final check cannot pass by accident.
    for (int n = 1; n < 1000 && !found; ++n) {
        start = 0.1f * n;
        amount = 1.234e20 * n;
        const float withFloat = static_cast<float>(start + amount / divisor(volume));
        const float withDouble = static_cast<float>(start + amount / (static_cast<double>(volume) * 6.02e23 * 0.001));
        found = withFloat != withDouble;
    }
    ASSERT_TRUE(found);
    SubstratesSet set(0, {}, 1, {start}, volume);
    set.addSpecificMolecules(0, amount);
    EXPECT_EQ(set.ssConcentrations()[0], static_cast<float>(start + amount / divisor(volume)));
}

TEST_F(SubstratesSetTest, RefusedAdditionsWriteTheirWarningsAndChangeNothing) {
    struct Case {
        int32_t substrate;
        double amount;
        std::string message;
    };
    // Numbers are zero-based: with two specific substrates, both 2 and -1 are out of range.
    const Case cases[] = {
        {0, -1.0, "Warning! Can not add nonpositive number of molecules (nothing done)\n"},
        {2, 1e20, "Warning! Wrong substrate number: 2 (nothing done)\n"},
        {-1, 1e20, "Warning! Wrong substrate number: -1 (nothing done)\n"},
        // The sign is tested first, even for a wrong number.
        {5, -3.0, "Warning! Can not add nonpositive number of molecules (nothing done)\n"},
        // Zero is accepted and adds nothing.
        {1, 0.0, ""},
    };
    for (const Case& c : cases) {
        SubstratesSet set(1, {1.0f}, 2, {2.0f, 3.0f}, 1.0f);
        CaptureStream log;
        set.addSpecificMolecules(c.substrate, c.amount);
        EXPECT_EQ(log.text(), c.message) << "substrate " << c.substrate << " amount " << c.amount;
        EXPECT_EQ(set.ssConcentrations(), (std::vector<float>{2.0f, 3.0f}));
        EXPECT_EQ(set.nsConcentrations(), (std::vector<float>{1.0f}));
    }
}

TEST_F(SubstratesSetTest, RemovingMoleculesFollowsThePresentAmount) {
    const float volume = 0.5f;
    const float c = 2.0f;
    // The content in molecules is formed from the float product V * c = 1.0, then the double
    // factors, the same shape as the formula checked in MoleculesOfUsesTheSetVolume.
    const double present = static_cast<double>(volume * c) * 6.02e23 * static_cast<double>(0.001f);
    struct Case {
        const char* what;
        double amount;
        float expected;
        float tolerance;
    };
    // Removing exactly the content leaves at most 1e-6, and removing more clamps to exactly 0. A
    // negative amount raises the concentration by the same conversion without a warning, unlike a
    // negative addition.
    const Case cases[] = {
        {"exactly what is present", present, 0.0f, 1e-6f},
        {"more than present", present * 1.5, 0.0f, 0.0f},
        {"a quarter", present / 4.0, static_cast<float>(c - (present / 4.0) / divisor(volume)), 0.0f},
        {"nothing", 0.0, c, 0.0f},
        // A population whose store is above its capacity gives molecules back.
        {"a quarter given back", -present / 4.0, static_cast<float>(c + (present / 4.0) / divisor(volume)), 0.0f},
    };
    for (const Case& k : cases) {
        for (bool specific : {true, false}) {
            SubstratesSet set(2, {c, c}, 2, {c, c}, volume);
            CaptureStream log;
            if (specific)
                set.removeSpecificMolecules(1, k.amount);
            else
                set.removeNonspecificMolecules(1, k.amount);
            const std::vector<float>& changed = specific ? set.ssConcentrations() : set.nsConcentrations();
            const std::vector<float>& other = specific ? set.nsConcentrations() : set.ssConcentrations();
            EXPECT_NEAR(changed[1], k.expected, k.tolerance) << k.what << (specific ? " (S)" : " (N)");
            EXPECT_GE(changed[1], 0.0f) << k.what;
            EXPECT_EQ(changed[0], c) << k.what;
            EXPECT_EQ(other, (std::vector<float>{c, c})) << k.what;
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST_F(SubstratesSetTest, RemovingMoreThanPresentEmptiesToExactlyZero) {
    SubstratesSet set(1, {1e-3f}, 0, {}, 1.0f);
    // 1e30 molecules is far more than present; the result must be +0, not -0, and signbit tells
    // the two apart.
    set.removeNonspecificMolecules(0, 1e30);
    EXPECT_EQ(set.nsConcentrations()[0], 0.0f);
    EXPECT_FALSE(std::signbit(set.nsConcentrations()[0]));
}

TEST_F(SubstratesSetTest, RemovingExactlyThePresentAmountNeverLeavesARoundingTraceBelowZero) {
    // Volume 0.3 and concentration 0.7: the content computed from the float
    // product V * c is a little more than c * divisor, so c - content /
    // divisor comes out near -1.2e-8 before it is set to 0.
    for (const auto& [volume, c] : {std::pair{0.3f, 0.7f}, std::pair{0.1f, 2.9f}, std::pair{0.7f, 1.3f}}) {
        SubstratesSet set(1, {c}, 1, {c}, volume);
        const double present = static_cast<double>(volume * c) * 6.02e23 * static_cast<double>(0.001f);
        // This assert proves that each pair really undershoots below zero, so the zero checks
        // below actually exercise the clamp.
        ASSERT_LT(static_cast<float>(c - present / divisor(volume)), 0.0f) << volume << " " << c;
        set.removeNonspecificMolecules(0, present);
        set.removeSpecificMolecules(0, present);
        EXPECT_EQ(set.nsConcentrations()[0], 0.0f) << volume << " " << c;
        EXPECT_EQ(set.ssConcentrations()[0], 0.0f) << volume << " " << c;
    }
}

TEST_F(SubstratesSetTest, RemovingFromAWrongNumberIsIgnored) {
    SubstratesSet set(1, {1.0f}, 1, {2.0f}, 1.0f);
    CaptureStream log;
    // An out-of-range number, above or below, is ignored without any message, unlike addition,
    // which warns.
    set.removeNonspecificMolecules(1, 1e20);
    set.removeNonspecificMolecules(-1, 1e20);
    set.removeSpecificMolecules(3, 1e20);
    EXPECT_EQ(set.nsConcentrations(), (std::vector<float>{1.0f}));
    EXPECT_EQ(set.ssConcentrations(), (std::vector<float>{2.0f}));
    EXPECT_EQ(log.text(), "");
}

TEST_F(SubstratesSetTest, MoleculesOfUsesTheSetVolume) {
    SubstratesSet set(0, {}, 0, {}, 2.0f);
    // The volume 2.0 times the concentration 1.5 gives 3.0, which is then scaled by 6.02e23 and
    // 0.001f.
    EXPECT_DOUBLE_EQ(set.moleculesOf(1.5f), 3.0 * 6.02e23 * static_cast<double>(0.001f));
}

}  // namespace
