/*
 * Exercises the script-line helpers. cutLine splits a line at each '=' into fields and an
 * upper-cased, trimmed key. The to* converters accept only a whole, finite text and throw
 * ConversionError otherwise. The list and case-insensitive helpers are checked last.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/ScriptLine.h"

TEST(ScriptLineTest, CutsKeyAndFieldsByTheScriptRules) {
    struct Case {
        std::string line;
        std::string key;
        size_t fields;
        std::string value;
        bool comment;
    };
    // value() is the trimmed second field, so "a=b=c" gives "b" and "x==3" gives an empty value; a
    // key that starts with '/' marks the line as a comment, though it is still cut and
    // upper-cased.
    const Case cases[] = {
        {"  iterate  = 10", "ITERATE", 2, "10", false},
        {"VOLUME=1.5", "VOLUME", 2, "1.5", false},
        {"a=b=c", "A", 3, "b", false},
        {"x==3", "X", 3, "", false},
        {"SUBSTRATES", "SUBSTRATES", 1, "", false},
        {"// ITERATE = 10", "// ITERATE", 2, "10", true},
        {"   / comment", "/ COMMENT", 1, "", true},
        {"  = 5", "", 2, "5", false},
    };
    for (const auto& c : cases) {
        ScriptLine line = cutLine(c.line);
        EXPECT_EQ(line.key, c.key) << c.line;
        EXPECT_EQ(line.fields.size(), c.fields) << c.line;
        EXPECT_EQ(line.value(), c.value) << c.line;
        EXPECT_EQ(line.isComment(), c.comment) << c.line;
    }
    // rawValue keeps the spaces that value() trims.
    EXPECT_EQ(cutLine("FLOW = (1, 2) ").rawValue(), " (1, 2) ");
}

TEST(ScriptLineTest, ConvertsWholeTextsOnly) {
    EXPECT_FLOAT_EQ(toFloat("1.5"), 1.5f);
    EXPECT_DOUBLE_EQ(toDouble("-2e3"), -2000.0);
    EXPECT_EQ(toInt32("-7"), -7);
    EXPECT_EQ(toUInt64("42"), 42u);
    EXPECT_EQ(toUInt64("+42"), 42u);
    EXPECT_EQ(toUInt64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    // A count never wraps a "-" round to a huge value.
    for (const char* negative : {"-1", "-0", "-18446744073709551615"}) {
        EXPECT_THROW(toUInt64(negative), ConversionError) << negative;
    }
    // Script numbers are finite: not-a-number, infinities and values beyond
    // the type's range are refused.
    for (const char* notFinite : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39"}) {
        EXPECT_THROW(toFloat(notFinite), ConversionError) << notFinite;
    }
    for (const char* notFinite : {"nan", "inf", "-inf", "1e309"}) {
        EXPECT_THROW(toDouble(notFinite), ConversionError) << notFinite;
    }
    EXPECT_DOUBLE_EQ(toDouble("1e39"), 1e39);
    // The converters trim nothing, so a space on either side refuses the text, and a comma is not
    // read as a decimal point.
    for (const char* bad : {"", "1.5x", " 1", "1 ", "abc", "1,5"}) {
        EXPECT_THROW(toFloat(bad), ConversionError) << bad;
        EXPECT_THROW(toInt32(bad), ConversionError) << bad;
    }
    EXPECT_THROW(toInt32("1.5"), ConversionError);
    EXPECT_THROW(toUInt64("2.0"), ConversionError);
    try {
        toFloat("oops");
        FAIL();
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "cannot read \"oops\" as a float");
    }
}

TEST(ScriptLineTest, SplitsListsKeepingEmptyFields) {
    EXPECT_EQ(splitFields("a,,b", ',').size(), 3u);
    EXPECT_EQ(splitFields("", ',').size(), 1u);
    // toFloatList trims each field, but splitFields keeps an empty field between two commas, so
    // "1,,2" fails on converting "".
    EXPECT_EQ(toFloatList(" 10, 20 ,30"), (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_THROW(toFloatList("1,,2"), ConversionError);
    EXPECT_TRUE(equalsIgnoreCase("End Declare", "end declare"));
    // Case is ignored but length is not: a trailing space makes the texts differ.
    EXPECT_FALSE(equalsIgnoreCase("end declare ", "end declare"));
    EXPECT_TRUE(startsWithIgnoreCase("END POP here", "end pop"));
}
