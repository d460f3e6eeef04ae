/*
 * Tests ValueDomain's readers, which convert a script value and refuse one outside its domain with
 * a message naming the key, the text and the domain. It also tests eventPeriod, which turns a
 * probability into a whole number of draws, and ScriptKeys' suggestion of a near known key by edit
 * distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/ScriptLine.h"
#include "run/ScriptKeys.h"
#include "base/ValueDomain.h"

TEST(ValueDomainTest, RefusesValuesOutsideTheDomainWithKeyValueAndDomain) {
    struct Case {
        std::string text;
        const ValueDomain* domain;
        std::string error;  // "" when accepted
    };
    // nonNegative takes 0 and positive refuses it, share takes 1 but not 1.0001, and a non-finite
    // text fails conversion before any domain check, so its message lacks the key.
    const Case cases[] = {
        {"0", &ValueDomain::nonNegative, ""},
        {"-0.5", &ValueDomain::nonNegative, "K = -0.5 is refused: it must be a finite number of at least 0"},
        {"0", &ValueDomain::positive, "K = 0 is refused: it must be a finite number above 0"},
        {"1e-30", &ValueDomain::positive, ""},
        {"1", &ValueDomain::share, ""},
        {"1.0001", &ValueDomain::share, "K = 1.0001 is refused: it must be a number from 0 to 1"},
        {"-1e30", &ValueDomain::anyNumber, ""},
        {"nan", &ValueDomain::anyNumber, "\"nan\" is not a finite number"},
        {"-inf", &ValueDomain::nonNegative, "\"-inf\" is not a finite number"},
    };
    for (const auto& c : cases) {
        try {
            ValueDomain::readDouble("K", c.text, *c.domain);
            EXPECT_EQ(c.error, "") << c.text;
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), c.error) << c.text;
        }
    }
    // readCount's bounds are inclusive: 4096 passes against a maximum of 4096, 4097 fails, and a
    // minimum of 1 refuses 0.
    EXPECT_EQ(ValueDomain::readCount("N", "4096", 0, 4096), 4096u);
    try {
        ValueDomain::readCount("NONSPECIFIC", "4097", 0, 4096);
        FAIL();
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "NONSPECIFIC = 4097 is refused: it must be a whole number from 0 to 4096");
    }
    EXPECT_THROW(ValueDomain::readCount("ANTIVISCOSITY", "0", 1, std::numeric_limits<uint64_t>::max()),
                 ConversionError);
}

TEST(ValueDomainTest, GivesEventPeriodsThatFitOrNone) {
    struct Case {
        double probability;
        bool roundUp;
        std::optional<int64_t> period;
    };
    // The period is 1 / probability, truncated or rounded up, and must fit int64_t: 1e-20 gives
    // 1e20, above 2^63 - 1, so there is none, just as for zero, negative or NaN probabilities.
    const Case cases[] = {
        {0.3, false, 3},          // 1/0.3 = 3.33 truncated
        {0.3, true, 4},           // rounded up
        {1.0, false, 1},
        {2.0, false, 1},          // above 1: every draw
        {std::ldexp(1.0, -62), false, int64_t{1} << 62},  // 2^62 still fits
        {std::ldexp(1.0, -63), false, std::nullopt},      // 2^63 does not: never
        {1e-20, false, std::nullopt},
        {1e-20, true, std::nullopt},
        {0.0, false, std::nullopt},
        {-0.5, false, std::nullopt},
        {std::nan(""), false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueDomain::eventPeriod(c.probability, c.roundUp), c.period) << c.probability << " " << c.roundUp;
}

TEST(ScriptKeysTest, SuggestsTheClosestKnownKeyOnlyWhenItIsClose) {
    const std::vector<std::string> keys = {"K_DEATH", "K_FLOW", "DIFFUSION_RATE", "ITERATE", "S_ITERATE", "P", "PH"};
    struct Case {
        std::string key;
        std::string suggestion;
    };
    // An exchange of two neighbouring letters counts as one step; "PX" is one step from both "P"
    // and "PH", and the test expects "P", the earlier key in the list.
    const Case cases[] = {
        {"K_DAETH", "K_DEATH"},           // two letters exchanged: one step
        {"DIFUSION_RATE", "DIFFUSION_RATE"},
        {"S_ITERRATE", "S_ITERATE"},
        {"ITERATEE", "ITERATE"},
        {"K_FLOWW", "K_FLOW"},
        {"VOLUMEN", ""},                  // nothing close
        {"PX", "P"},                      // short keys: one step at most
        {"XYZ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptKeys::closest(c.key, keys), c.suggestion) << c.key;
    EXPECT_EQ(ScriptKeys::distance("K_DAETH", "K_DEATH"), 1u);
    EXPECT_EQ(ScriptKeys::distance("abc", ""), 3u);
    EXPECT_EQ(ScriptKeys::distance("kitten", "sitting"), 3u);
}
