/*
 * Checks two output helpers through their public calls alone. AlleleTable keeps, per numbered
 * slot, a list of value–concentration pairs in order of first appearance. An added value within
 * 0.001 of an earlier pair joins the first such pair and adds its concentration; otherwise it
 * opens a new pair. Look-ups follow the same matching rule. StatisticsPaths builds the statistics
 * file names, turning zero-based site, population and generation numbers into the shifted numbers
 * the names carry.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "output/AlleleTable.h"
#include "output/StatisticsPaths.h"

namespace {

// Each case builds a fresh one-slot table, adds the existing value with concentration 2 and then
// the added one with 3. A merge keeps the first value and sums to 5, while a difference of exactly
// 0.001 stays apart, so the match is strictly below the tolerance.
TEST(AlleleTableTest, ValuesCloserThanOneThousandthAreTheSameAllele) {
    struct Case {
        float existing;
        float added;
        bool same;
    };
    // 0.002f - 0.001f is exactly 0.001f in single precision.
    const std::vector<Case> cases = {
        {1.0f, 1.0005f, true},  {1.0005f, 1.0f, true},   {0.001f, 0.002f, false},
        {0.002f, 0.001f, false}, {5.0f, 5.0f, true},      {5.0f, 5.1f, false},
    };
    for (const Case& c : cases) {
        AlleleTable table(1);
        table.add(0, c.existing, 2.0);
        table.add(0, c.added, 3.0);
        SCOPED_TRACE(std::to_string(c.existing) + " then " + std::to_string(c.added));
        if (c.same) {
            ASSERT_EQ(table.slot(0).size(), 1u);
            EXPECT_FLOAT_EQ(table.slot(0)[0].value, c.existing);
            EXPECT_DOUBLE_EQ(table.slot(0)[0].concentration, 5.0);
        } else {
            ASSERT_EQ(table.slot(0).size(), 2u);
            EXPECT_FLOAT_EQ(table.slot(0)[1].value, c.added);
            EXPECT_DOUBLE_EQ(table.slot(0)[1].concentration, 3.0);
        }
    }
}

TEST(AlleleTableTest, PairsKeepTheOrderOfFirstAppearanceAndLookUpByAllele) {
    AlleleTable table(2);
    table.add(1, 3.0f, 1.0);
    table.add(1, 1.0f, 2.0);
    // 3.0004 lies 0.0004 from 3.0 and joins the first pair even though 1.0 came between, giving 1
    // + 4 = 5 on the pair that keeps the value 3.0.
    table.add(1, 3.0004f, 4.0);
    ASSERT_EQ(table.slot(1).size(), 2u);
    EXPECT_FLOAT_EQ(table.slot(1)[0].value, 3.0f);
    EXPECT_DOUBLE_EQ(table.slot(1)[0].concentration, 5.0);
    EXPECT_FLOAT_EQ(table.slot(1)[1].value, 1.0f);
    EXPECT_TRUE(table.slot(0).empty());

    // The look-up uses the same tolerance: 2.9996 is 0.0004 below 3.0, while 2.0 matches no pair.
    EXPECT_DOUBLE_EQ(table.concentrationOf(1, 2.9996f).value(), 5.0);
    EXPECT_FALSE(table.concentrationOf(1, 2.0f).has_value());
    // Slots beyond the table are empty, and adding to one extends the table.
    EXPECT_TRUE(table.slot(7).empty());
    EXPECT_FALSE(table.concentrationOf(7, 1.0f).has_value());
    // Adding to slot 3 of a two-slot table grows it to four slots, so slotCount reaches one past
    // the highest slot used.
    table.add(3, 8.0f, 1.0);
    EXPECT_EQ(table.slotCount(), 4u);
}

TEST(AlleleTableTest, ThousandsOfAllelesMatchTheFirstPairLikeAWalkInOrderOfAppearance) {
    // Values on a grid finer than the tolerance, added in a scrambled order
    // to three slots, so that a value often lies within 0.001 of two earlier
    // pairs: the first of them (in order of appearance) must take it. The
    // reference is the plain walk over the pairs in order.
    struct Reference {
        std::vector<float> values;
        std::vector<double> concentrations;
        void add(float value, double concentration) {
            for (size_t p = 0; p < values.size(); ++p)
                if (AlleleTable::sameAllele(values[p], value)) {
                    concentrations[p] += concentration;
                    return;
                }
            values.push_back(value);
            concentrations.push_back(concentration);
        }
    };
    AlleleTable table(3);
    std::vector<Reference> reference(3);
    uint32_t state = 12345;
    for (int i = 0; i < 6000; ++i) {
        // A fixed-seed linear congruential step keeps the run repeatable; the value uses the bits
        // from 8 up and the slot those from 4 up, giving 5000 grid values from 1.0 to 4.4993.
        state = state * 1103515245u + 12345u;
        const float value = 1.0f + static_cast<float>((state >> 8) % 5000) * 0.0007f;
        const size_t slot = (state >> 4) % 3;
        const double share = 1.0 + i % 7;
        table.add(slot, value, share);
        reference[slot].add(value, share);
    }
    for (size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(table.slot(s).size(), reference[s].values.size());
        for (size_t p = 0; p < reference[s].values.size(); ++p) {
            // Concentrations are compared exactly, so the table must add the shares to each pair
            // in the same order as the walk does.
            EXPECT_EQ(table.slot(s)[p].value, reference[s].values[p]);
            EXPECT_EQ(table.slot(s)[p].concentration, reference[s].concentrations[p]);
        }
        // Look-ups on and between the grid points, and outside the values.
        for (float value : {0.5f, 1.0f, 1.00035f, 2.2222f, 3.5f, 4.4993f, 9.0f}) {
            std::optional<double> expected;
            for (size_t p = 0; p < reference[s].values.size() && !expected; ++p)
                if (AlleleTable::sameAllele(reference[s].values[p], value)) expected = reference[s].concentrations[p];
            EXPECT_EQ(table.concentrationOf(s, value), expected) << value;
        }
    }
    // A value that is not a number matches nothing and is kept apart.
    table.add(0, std::numeric_limits<float>::quiet_NaN(), 1.0);
    EXPECT_FALSE(table.concentrationOf(0, std::numeric_limits<float>::quiet_NaN()).has_value());
    EXPECT_EQ(table.slot(0).size(), reference[0].values.size() + 1);
    // The NaN pair sits after the others and does not shadow them: the last ordinary value still
    // finds its own concentration, and adding to it raises that pair, at index size - 1, by 1.
    EXPECT_EQ(table.concentrationOf(0, reference[0].values.back()), reference[0].concentrations.back());
    table.add(0, reference[0].values.back(), 1.0);
    EXPECT_EQ(table.slot(0)[reference[0].values.size() - 1].concentration, reference[0].concentrations.back() + 1.0);
}

TEST(StatisticsPathsTest, FileNamesCountSitesAndPopulationsFromOne) {
    // Every zero-based index gains one in the name: site (0, 1, 0) becomes 1.2.1.
    EXPECT_EQ(StatisticsPaths::sitePopulationSizes(0, 1, 0), "statistics/1.2.1_popSize.txt");
    EXPECT_EQ(StatisticsPaths::siteSubstrates(1, 0, 0), "statistics/2.1.1_dump.substr.txt");
    EXPECT_EQ(StatisticsPaths::biography("glucose"), "statistics/biography/glucose.txt");
    EXPECT_EQ(StatisticsPaths::siteSpectrum(0, 0, 2, 0, "Pg"), "statistics/spectra/1.1.3_Pop1_Pg.txt");
    // A population index of -1 becomes Pop0 under the same plus one.
    EXPECT_EQ(StatisticsPaths::siteSpectrum(0, 0, 0, -1, "g"), "statistics/spectra/1.1.1_Pop0_g.txt");
    EXPECT_EQ(StatisticsPaths::globalSpectrum(2, "g"), "statistics/global_spectra/Pop3_g.txt");
    EXPECT_EQ(StatisticsPaths::siteConcentration(1, 2, 3, 0, "g"),
              "statistics/monomorph_concentration/2.3.4.monomorphConcentrationPop1_g.txt");
    EXPECT_EQ(StatisticsPaths::globalConcentration(4, "g"),
              "statistics/global_monomorph_concentration/monomorphConcentrationPop5_g.txt");
    // The substance name is copied as given, space included, and two-digit numbers are not padded.
    EXPECT_EQ(StatisticsPaths::siteConcentration(31, 9, 99, 11, "N 2"),
              "statistics/monomorph_concentration/32.10.100.monomorphConcentrationPop12_N 2.txt");
    // The third coordinate is a 64-bit unsigned number: one below its maximum plus one gives the
    // maximum itself, with no wrap.
    EXPECT_EQ(StatisticsPaths::siteTag(999, 0, 18446744073709551614ull), "1000.1.18446744073709551615");
}

// The name carries the generation minus one, zero-filled to six digits; longer numbers keep all
// their digits, so 12345679 gives 12345678.
TEST(StatisticsPathsTest, SnapshotNamesCarryThePreviousGenerationWithSixDigitsAtLeast) {
    struct Case {
        int32_t generation;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1, "statistics/monomorph_population/1.1.1.monomorphPop1_on_000000_generation.txt"},
        {10, "statistics/monomorph_population/1.1.1.monomorphPop1_on_000009_generation.txt"},
        {1000000, "statistics/monomorph_population/1.1.1.monomorphPop1_on_999999_generation.txt"},
        {12345679, "statistics/monomorph_population/1.1.1.monomorphPop1_on_12345678_generation.txt"},
        // A sign is padded in front of, as a stream's fill pads a field.
        {0, "statistics/monomorph_population/1.1.1.monomorphPop1_on_0000-1_generation.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatisticsPaths::genotypeSnapshot(0, 0, 0, 0, c.generation), c.expected);
    // The three coordinates keep their order and each gains one, as does the population: (2, 0, 1)
    // with population 3 gives 3.1.2 and Pop4, and generation 101 shows as 000100.
    EXPECT_EQ(StatisticsPaths::genotypeSnapshot(2, 0, 1, 3, 101),
              "statistics/monomorph_population/3.1.2.monomorphPop4_on_000100_generation.txt");
    EXPECT_EQ(StatisticsPaths::genotypeSnapshot(99, 31, 1234, 11, 100),
              "statistics/monomorph_population/100.32.1235.monomorphPop12_on_000099_generation.txt");
}

}  // namespace
