#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/GeneralNumber.h"
#include "output/PrintedFloats.h"
#include "output/TextBuffer.h"

namespace {
const double sampleValues[] = {0.0, -0.0, 1.0, 0.5, 100.0, 123456.0, 1234567.0, 1e6, 999999.5, 1e-4, 1e-5, 0.00012345678,
                             -2.5e-7, 6.02e23, 1.0 / 3.0, 1e300, std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             static_cast<double>(0.1f), static_cast<double>(2.0000002f)};

// The library's exact conversion (%g at the precision), as the reference.
std::string exact(double value, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}
}  // namespace

TEST(GeneralNumberTest, WritesTheSameBytesAsTheStreamDefault) {
    for (int precision : {4, 6, 7}) {
        for (double value : sampleValues) {
            std::ostringstream expected;
            expected.precision(precision);
            expected << value;
            std::ostringstream actual;
            actual << GeneralNumber{value, precision};
            EXPECT_EQ(actual.str(), expected.str()) << value << " at precision " << precision;
        }
    }
    std::ostringstream floats;
    floats << GeneralNumber{0.1f} << ' ' << GeneralNumber{std::nanf("")};
    std::ostringstream reference;
    reference << 0.1f << ' ' << std::nanf("");
    EXPECT_EQ(floats.str(), reference.str());
}

// A text built in memory holds the bytes the stream would have written, and
// reaches the file in order when written out piece by piece.
TEST(TextBufferTest, WritesTheSameBytesAsTheStreamAndEmptiesOnWriting) {
    for (int precision : {4, 6, 7}) {
        for (double value : sampleValues) {
            std::ostringstream expected;
            expected.precision(precision);
            expected << value << '\t';
            TextBuffer text;
            text.putGeneral(value, precision);
            text.put('\t');
            const std::string path = ::testing::TempDir() + "text_buffer_test.txt";
            std::ofstream out(path);
            text.writeTo(out);
            out.close();
            std::ifstream in(path);
            std::stringstream written;
            written << in.rdbuf();
            EXPECT_EQ(written.str(), expected.str()) << value << " at precision " << precision;
            EXPECT_EQ(text.size(), 0u);
        }
    }
    TextBuffer text;
    // Every digit count of the short path and its edges, and the wide ones.
    const int64_t integers[] = {0,       7,        9,        10,       99,        100,      999,
                                1000,    12345,    99999,    100000,   1234567,   9999999,  10000000,
                                99999999, 100000000, -1,      -17,      std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max()};
    for (int64_t value : integers) {
        std::ostringstream expected;
        expected << value;
        text.putInteger(value);
        text.put("|");
        EXPECT_EQ(text.size(), expected.str().size() + 1);
        const std::string path = ::testing::TempDir() + "text_buffer_integers.txt";
        std::ofstream out(path);
        text.writeIfFull(out, 1000);
        EXPECT_EQ(text.size(), expected.str().size() + 1) << "written before it was full";
        text.writeIfFull(out, 1);
        out.close();
        std::ifstream in(path);
        std::stringstream written;
        written << in.rdbuf();
        EXPECT_EQ(written.str(), expected.str() + "|");
    }
}

// Padded texts and numbers match the stream's std::setw with left or right
// alignment; a text longer than the width is kept whole.
TEST(TextBufferTest, PadsLikeTheStreamsFieldWidth) {
    struct Case {
        double value;
        int precision;
        size_t width;
        bool left;
    };
    const Case cases[] = {{1.0, 6, 20, true},       {0.15, 7, 25, false}, {123456.7, 7, 3, true},
                          {-2.5e-7, 6, 12, false}, {1e300, 6, 0, true},  {0.1f, 6, 20, true}};
    for (const Case& c : cases) {
        std::ostringstream expected;
        expected.precision(c.precision);
        expected << (c.left ? std::left : std::right) << std::setw(static_cast<int>(c.width)) << c.value << '|'
                 << std::setw(static_cast<int>(c.width)) << "No such genes" << '|';
        TextBuffer text;
        text.putPaddedGeneral(c.value, c.precision, c.width, c.left);
        text.put('|');
        text.putPadded("No such genes", c.width, c.left);
        text.put('|');
        EXPECT_EQ(text.text(), expected.str()) << c.value << " in " << c.width;
    }
}

// The short path of formatGeneral agrees with the library's exact conversion
// everywhere: random values over the whole range of magnitudes, values on and
// next to rounding ties (x.5 at the last digit, exact binary halves), values
// that round up to the next power of ten, and the limits of fixed notation.
TEST(GeneralNumberTest, ShortPathAgreesWithTheExactConversion) {
    auto check = [&](double value, int precision) {
        char buffer[64];
        const std::string actual(buffer, formatGeneral(buffer, value, precision));
        ASSERT_EQ(actual, exact(value, precision)) << std::hexfloat << value << " at precision " << precision;
    };
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 300000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random)) * (i % 7 == 0 ? -1.0 : 1.0);
        for (int precision : {1, 4, 6, 7, 9}) check(value, precision);
    }
    std::uniform_int_distribution<uint64_t> bits(0, ~uint64_t{0});
    for (int i = 0; i < 100000; ++i) {
        double value;
        const uint64_t pattern = bits(random);
        std::memcpy(&value, &pattern, sizeof value);
        for (int precision : {4, 6, 7}) check(value, precision);
    }
    for (int precision = 1; precision <= 9; ++precision) {
        for (int scale = -50; scale <= 50; ++scale) {
            const double unit = std::pow(10.0, scale);
            for (double base : {0.5, 1.5, 2.5, 12.5, 0.125, 0.375, 9.5, 99.5, 999.5, 9999.5, 99999.5, 999999.5,
                                9999995.0, 99999995.0, 999999995.0, 1.0, 9.999999999, 0.0001, 0.00009999995}) {
                const double value = base * unit;
                check(value, precision);
                check(std::nextafter(value, 0.0), precision);
                check(std::nextafter(value, 1e300), precision);
                check(-value, precision);
            }
        }
    }
    for (double value : {0.0, -0.0, 1e-320, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::nan(""), 1e22, 1e23, 1e-22, 1e-23})
        for (int precision : {0, 1, 6, 17}) check(value, precision);
}

// Where the scale by one power of ten is chosen and where it changes: both
// edges of every binade (the decimal exponent is estimated from the binary
// one) and every power of ten with its neighbours, at every precision the
// short path serves, agree with the library's exact conversion; so does
// roundSignificant's pair of digits and exponent.
TEST(GeneralNumberTest, BinadeEdgesAndPowersOfTenAgreeWithTheExactConversionAtEveryPrecision) {
    auto check = [&](double value) {
        for (int precision = 1; precision <= 9; ++precision) {
            char buffer[64];
            ASSERT_EQ(std::string(buffer, formatGeneral(buffer, value, precision)), exact(value, precision))
                << std::hexfloat << value << " at precision " << precision;
            if (value <= 0.0 || !std::isfinite(value)) continue;
            char scientific[64];
            const auto end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                           std::chars_format::scientific, precision - 1);
            const SignificantDigits rounded = roundSignificant(value, precision);
            char written[digitRoom];
            char* at = written;
            const std::string digits = std::to_string(rounded.digits);
            at[0] = digits[0];
            at += 1;
            if (precision > 1) {
                *at++ = '.';
                for (size_t i = 1; i < digits.size(); ++i) *at++ = digits[i];
            }
            const int x = rounded.exponent;
            at += std::snprintf(at, 8, "e%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
            ASSERT_EQ(std::string(written, at), std::string(scientific, end.ptr))
                << std::hexfloat << value << " at precision " << precision;
        }
    };
    for (int b = -1074; b < 1024; ++b) {
        const double low = std::ldexp(1.0, b);
        check(low);
        check(std::nextafter(low, 0.0));
        check(-std::nextafter(low, 0.0));
    }
    for (int e = -325; e <= 309; ++e) {
        double ten = 0.0;
        const std::string text = "1e" + std::to_string(e);
        std::from_chars(text.data(), text.data() + text.size(), ten);
        double value = ten;
        for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 7; ++step, value = std::nextafter(value, HUGE_VAL)) check(value);
    }
}

// Every layout of %g: for each number of significant digits, every decimal
// exponent around the switch between fixed and scientific notation, with
// digits that end in every count of zeros (dropped) and digits without any.
// Checked against the library and against printf.
TEST(GeneralNumberTest, EveryLayoutOfDigitsAndExponentMatchesTheLibraryAndPrintf) {
    for (int precision = 1; precision <= 9; ++precision) {
        // Digit patterns of `precision` digits: 1000..., 1200..., ..., 123456789
        // cut to the precision, 999..., and 100...01.
        std::vector<uint64_t> patterns;
        uint64_t unit = 1;
        for (int i = 1; i < precision; ++i) unit *= 10;
        const char* ascending = "123456789";
        for (int kept = 1; kept <= precision; ++kept) {
            uint64_t pattern = 0;
            for (int i = 0; i < precision; ++i) pattern = pattern * 10 + (i < kept ? uint64_t(ascending[i] - '0') : 0);
            patterns.push_back(pattern);
        }
        patterns.push_back(unit * 10 - 1);
        if (precision > 1) patterns.push_back(unit + 1);
        for (uint64_t pattern : patterns) {
            for (int exponent = -9; exponent <= 12; ++exponent) {
                // pattern * 10^(exponent - precision + 1), as a string read back:
                // the nearest double, whose rounding to `precision` digits is
                // the pattern itself.
                const std::string literal = std::to_string(pattern) + "e" + std::to_string(exponent - precision + 1);
                const double value = std::strtod(literal.c_str(), nullptr);
                for (double signed_value : {value, -value}) {
                    char buffer[64];
                    const std::string actual(buffer, formatGeneral(buffer, signed_value, precision));
                    char expected[64];
                    const auto result = std::to_chars(expected, expected + sizeof expected, signed_value,
                                                      std::chars_format::general, precision);
                    ASSERT_EQ(actual, std::string(expected, result.ptr)) << literal << " at precision " << precision;
                    char printed[64];
                    std::snprintf(printed, sizeof printed, "%.*g", precision, signed_value);
                    ASSERT_EQ(actual, printed) << literal << " at precision " << precision;
                }
            }
        }
    }
}

// Six significant digits (the common case) are split into characters all at
// once: every digit string, with trailing zeros or not, in the fixed and the
// scientific layouts, agrees with the digits written one pair at a time, and
// a sample of them with printf.
TEST(GeneralNumberTest, EverySixDigitNumberIsLaidOutAsItsDigitsSay) {
    for (uint32_t digits = 100000; digits <= 999999; ++digits) {
        char text[digitRoom] = {};
        putDigits(text, digits, 6);
        for (int exponent : {-3, 2, 8}) {
            char actual[digitRoom];
            const size_t length = writeSignificant(actual, digits % 2 == 1, SignificantDigits{digits, exponent}, 6);
            char expected[digitRoom];
            const size_t expectedLength = layOutDigits(expected, digits % 2 == 1, text, 6, exponent);
            ASSERT_EQ(std::string(actual, length), std::string(expected, expectedLength))
                << digits << "e" << exponent;
            if (digits % 997 == 0) {
                const std::string literal =
                    (digits % 2 == 1 ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent - 5);
                char printed[64];
                std::snprintf(printed, sizeof printed, "%.6g", std::strtod(literal.c_str(), nullptr));
                ASSERT_EQ(std::string(actual, length), printed) << literal;
            }
        }
    }
}

// A float's text is remembered by value: whatever was written before (more
// distinct values than can be remembered, signed zeros, not-a-number, texts
// too long to keep), every value gets the text formatGeneral gives it.
TEST(PrintedFloatsTest, EveryValueGetsItsOwnTextWhateverWasWrittenBefore) {
    std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), -1.2345678e-5f, 1.2345678e-5f,
                                 std::numeric_limits<float>::infinity(), 3.4e38f, 1e-45f};
    for (int i = 1; i <= 40000; ++i) values.push_back(static_cast<float>(i) * 1.25e-5f);
    PrintedFloats printed;
    auto check = [&printed](float value) {
        char actual[generalRoom];
        const size_t length = printed.write(actual, value);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(value));
        ASSERT_EQ(std::string(actual, length), expected) << value;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (float value : values) check(value);
        for (auto it = values.rbegin(); it != values.rend(); ++it) check(*it);
    }
}

// The writers copy in fixed blocks: they may use the room they are given,
// but not a byte more.
TEST(GeneralNumberTest, WritersStayWithinTheirRoom) {
    const double values[] = {-1.23456789e-300, -0.000123456789, -123456789.0, -1.0, 0.1, -9.87654321e+300,
                             std::nan(""), -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        for (int precision : {1, 4, 6, 9, 17, 40}) {
            char buffer[generalRoom + 16];
            std::memset(buffer, '#', sizeof buffer);
            const size_t length = formatGeneral(buffer, value, precision);
            EXPECT_LT(length, generalRoom);
            for (size_t i = generalRoom; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << value;
        }
        // Eight digits and fewer are laid out from a word, nine from text.
        for (int precision : {1, 4, 8, 9}) {
            char room[digitRoom + 16];
            std::memset(room, '#', sizeof room);
            if (!std::isfinite(value)) continue;
            const SignificantDigits rounded = roundSignificant(std::fabs(value), precision);
            const size_t length = writeSignificant(room, value < 0, rounded, precision);
            EXPECT_LE(length, digitRoom);
            for (size_t i = digitRoom; i < sizeof room; ++i) ASSERT_EQ(room[i], '#') << value;
        }
    }
}

// A buffer that grows while it is written keeps every character in order,
// whatever mixture of pieces filled it; emptying keeps its room.
TEST(TextBufferTest, KeepsEveryPieceInOrderAcrossGrowth) {
    TextBuffer text;
    std::ostringstream expected;
    for (int i = 0; i < 5000; ++i) {
        const double value = (i - 2500) * 0.37;
        expected.precision(i % 9 + 1);
        expected << value << '\t' << std::setw(i % 40) << std::right << i << std::left << '|';
        text.putGeneral(value, i % 9 + 1);
        text.put('\t');
        text.putPadded(std::to_string(i), static_cast<size_t>(i % 40), false);
        text.put("|");
    }
    EXPECT_EQ(text.text(), expected.str());
    text.clear();
    EXPECT_EQ(text.size(), 0u);
    text.put("again");
    EXPECT_EQ(text.text(), "again");
}

// Wide right-aligned numbers are moved behind their spaces without losing a
// digit, also where the width exceeds the room a number is formatted in.
TEST(TextBufferTest, PadsNumbersWiderThanTheirFormattingRoom) {
    for (size_t width : {size_t{0}, size_t{5}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        for (bool left : {true, false}) {
            std::ostringstream expected;
            expected.precision(7);
            expected << (left ? std::left : std::right) << std::setw(static_cast<int>(width)) << -1.234567e-12 << '|';
            TextBuffer text;
            text.put('>');
            text.putPaddedGeneral(-1.234567e-12, 7, width, left);
            text.put('|');
            EXPECT_EQ(text.text(), ">" + expected.str()) << width << (left ? " left" : " right");
        }
    }
}
