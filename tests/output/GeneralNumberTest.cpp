#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "output/GeneralNumber.h"
#include "output/TextBuffer.h"

namespace {
const double sampleValues[] = {0.0, -0.0, 1.0, 0.5, 100.0, 123456.0, 1234567.0, 1e6, 999999.5, 1e-4, 1e-5, 0.00012345678,
                             -2.5e-7, 6.02e23, 1.0 / 3.0, 1e300, std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             static_cast<double>(0.1f), static_cast<double>(2.0000002f)};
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
    for (int64_t value : {int64_t{0}, int64_t{-17}, std::numeric_limits<int64_t>::min()}) {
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
    auto exact = [](double value, int precision) {
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        return std::string(buffer, result.ptr);
    };
    auto check = [&](double value, int precision) {
        char buffer[64];
        const std::string actual(buffer, formatGeneral(buffer, value, precision));
        ASSERT_EQ(actual, exact(value, precision)) << std::hexfloat << value << " at precision " << precision;
    };
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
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
        for (int scale = -12; scale <= 12; ++scale) {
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
