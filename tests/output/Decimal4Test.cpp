#include "output/Decimal4.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/TextBuffer.h"

namespace {

// The text of a double in general notation with four significant digits, as
// the library formats it.
std::string libraryText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

std::string compactText(double value) {
    char text[Decimal4::maxLength];
    return std::string(text, Decimal4::of(value).write(text));
}

// The stored bits of the rounding Decimal4::of had before its one-multiplication path, kept
// as the reference: the exponent from the binary one, scaled by one or two
// exact powers of ten with up to three attempts at the exponent, and the
// library's exact conversion near a tie, for subnormals and far exponents.
uint32_t referenceBits(double value) {
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int largest = 22;
    constexpr int precision = 4;
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    auto finite = [negative](int exponent, uint64_t digits) {
        // The stored form: sign, kind Finite (0), biased exponent, digits.
        return (negative ? 1u << 31 : 0u) | (static_cast<uint32_t>(exponent + 1024) << 14) |
               static_cast<uint32_t>(digits);
    };
    // The other kinds (Zero 1, Infinite 2, NotANumber 3) keep the biased
    // exponent of 0.
    auto other = [negative](uint32_t kind) { return (negative ? 1u << 31 : 0u) | (kind << 29) | (1024u << 14); };
    uint32_t expected = 0;
    if (std::isnan(value)) {
        expected = other(3);
    } else if (std::isinf(value)) {
        expected = other(2);
    } else if (value == 0.0) {
        expected = other(1);
    } else {
        bool decided = false;
        const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
        const int binaryExponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
        int e = (binaryExponent * 78913) >> 18;
        for (int attempt = 0; attempt < 3 && binaryExponent != -1023 && !decided; ++attempt) {
            const int scale = precision - 1 - e;
            if (scale > 2 * largest || scale < -2 * largest) break;
            double scaled;
            if (scale >= 0)
                scaled = scale <= largest ? magnitude * powers[scale]
                                          : magnitude * powers[largest] * powers[scale - largest];
            else
                scaled = -scale <= largest ? magnitude / powers[-scale]
                                           : magnitude / powers[largest] / powers[-scale - largest];
            if (scaled >= 1e17) break;
            const int64_t whole = static_cast<int64_t>(scaled);
            const double fraction = scaled - static_cast<double>(whole);
            if (std::fabs(fraction - 0.5) < 1e-6) break;
            uint64_t m = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            if (m < 1000) {
                --e;
                continue;
            }
            if (m > 10000) {
                ++e;
                continue;
            }
            if (m == 10000) {
                m = 1000;
                ++e;
            }
            expected = finite(e, m);
            decided = true;
        }
        if (!decided) {
            char text[64];
            const auto result =
                std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, precision - 1);
            const char* at = text;
            uint64_t digits = 0;
            for (; at < result.ptr && *at != 'e'; ++at)
                if (*at >= '0' && *at <= '9') digits = digits * 10 + static_cast<uint64_t>(*at - '0');
            int exponent = 0;
            std::from_chars(at + (at[1] == '+' ? 2 : 1), result.ptr, exponent);
            expected = finite(exponent, digits);
        }
    }
    return expected;
}

// Whether Decimal4::of agrees with the reference on `value`, with the
// value's bits in the message otherwise.
::testing::AssertionResult sameAsReference(double value) {
    const uint32_t actual = Decimal4::of(value).bits();
    const uint32_t expected = referenceBits(value);
    if (actual == expected) return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << std::setprecision(17) << value << " (" << std::hexfloat << value << "): bits " << std::hex << actual
            << " instead of " << expected;
    return ::testing::AssertionFailure() << message.str();
}

double parsed(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TEST(Decimal4Test, RoundsEveryKindOfValueAsTheExactReferenceDoes) {
    using limits = std::numeric_limits<double>;
    const double awkward[] = {0.0, limits::infinity(), limits::quiet_NaN(), limits::denorm_min(),
                               limits::min(), std::nextafter(limits::min(), 0.0), limits::max(),
                               limits::epsilon(), 1.0, 0.5, 9999.5, 999.95, 1000.5, 1001.5, 0.00099995,
                               12345.0, 12355.0, 1e22, 1e23};
    for (const double value : awkward) {
        ASSERT_TRUE(sameAsReference(value));
        ASSERT_TRUE(sameAsReference(-value));
    }
    // Both edges of every binade: where the decimal exponent is estimated.
    for (int b = -1074; b < 1024; ++b) {
        const double low = std::ldexp(1.0, b);
        ASSERT_TRUE(sameAsReference(low));
        ASSERT_TRUE(sameAsReference(std::nextafter(low, 0.0)));
        ASSERT_TRUE(sameAsReference(-std::nextafter(low, 0.0)));
    }
    // Every power of ten of the range and its neighbours, as doubles and
    // floats: where the printed exponent steps.
    for (int e = -325; e <= 309; ++e) {
        const double ten = parsed("1e" + std::to_string(e));
        double value = ten;
        for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 9; ++step, value = std::nextafter(value, HUGE_VAL))
            ASSERT_TRUE(sameAsReference(value));
        float single = static_cast<float>(ten);
        for (int step = 0; step < 4; ++step) single = std::nextafter(single, 0.0f);
        for (int step = 0; step < 9; ++step, single = std::nextafter(single, HUGE_VALF))
            ASSERT_TRUE(sameAsReference(single));
    }
}

TEST(Decimal4Test, RoundsAroundEveryFourDigitBoundaryAsTheExactReferenceDoes) {
    // Every midpoint between neighbouring four-digit numbers, from below the
    // scaled range to above it, as the nearest double and float and their
    // neighbours: the ties and near-ties that decide the digits.
    for (int e = -48; e <= 52; ++e) {
        const double unit = parsed("1e" + std::to_string(e - 3));
        for (int d = 999; d <= 9999; ++d) {
            const double midpoint = parsed(std::to_string(d) + "5e" + std::to_string(e - 4));
            const double values[] = {midpoint, std::nextafter(midpoint, 0.0), std::nextafter(midpoint, HUGE_VAL),
                                     d * unit};
            for (const double value : values) ASSERT_TRUE(sameAsReference(value));
            const float single = static_cast<float>(midpoint);
            const float singles[] = {single, std::nextafter(single, 0.0f), std::nextafter(single, HUGE_VALF)};
            for (const float value : singles) ASSERT_TRUE(sameAsReference(value));
        }
    }
}

TEST(Decimal4Test, RoundsEveryFloatOfTwoBinadesAndRandomValuesAsTheExactReferenceDoes) {
    // All floats of [8192, 16384), which holds the carry at 9999.5 and the
    // exact ties of five-digit whole numbers, and of [0.0625, 0.125).
    for (const float start : {8192.0f, 0.0625f}) {
        const uint32_t first = std::bit_cast<uint32_t>(start);
        for (uint32_t bits = first; bits < first + (1u << 23); ++bits)
            ASSERT_TRUE(sameAsReference(std::bit_cast<float>(bits)));
    }
    // Random bit patterns of doubles and floats over the whole range.
    std::mt19937_64 random(2024);
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t bits = random();
        ASSERT_TRUE(sameAsReference(std::bit_cast<double>(bits)));
        ASSERT_TRUE(sameAsReference(std::bit_cast<float>(static_cast<uint32_t>(bits >> 32))));
    }
}

TEST(Decimal4Test, AwkwardValuesPrintAsTheLibraryAndTheStreamPrintThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {297800.0, "2.978e+05"},
        {297849.99, "2.978e+05"},
        {297850.01, "2.979e+05"},
        // 9.9995e5 is an exact tie: to the even digit carries into the next
        // decade; just below it stays.
        {9.9995e5, "1e+06"},
        {999949.9999, "9.999e+05"},
        {9.9985e5, "9.998e+05"},
        {9999.5, "1e+04"},
        // Exact binary ties go to the even digit.
        {1000.5, "1000"},
        {1001.5, "1002"},
        {0.125, "0.125"},
        {12345678.0, "1.235e+07"},
        {0.0001, "0.0001"},
        {0.00012345, "0.0001234"},
        {0.000099999, "0.0001"},
        {0.00009999, "9.999e-05"},
        {1234.0, "1234"},
        {12340.0, "1.234e+04"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333"},
        {2.0 / 3.0e-10, "6.667e+09"},
        {1e100, "1e+100"},
        {-1.5e-100, "-1.5e-100"},
        {std::numeric_limits<double>::max(), "1.798e+308"},
        {std::numeric_limits<double>::min(), "2.225e-308"},
        {tiny, "4.941e-324"},
        {3 * tiny, "1.482e-323"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "-nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compactText(c.value), c.text);
        EXPECT_EQ(libraryText(c.value), c.text);
        if (std::isfinite(c.value)) {
            std::ostringstream stream;
            stream.precision(4);
            stream << c.value;
            EXPECT_EQ(compactText(c.value), stream.str());
        }
    }
}

TEST(Decimal4Test, ValuesAroundEveryRoundingBoundaryPrintAsTheLibraryPrintsThem) {
    // The midpoints between neighbouring four-digit numbers of many decades,
    // and the doubles next to them, where a fast rounding would go wrong.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int> digits(1000, 9999);
    std::uniform_int_distribution<int> exponents(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const double midpoint = (digits(random) + 0.5) * std::pow(10.0, exponents(random) - 3);
        double value = midpoint;
        for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 7; ++step, value = std::nextafter(value, HUGE_VAL)) {
            ASSERT_EQ(compactText(value), libraryText(value)) << value;
            ASSERT_EQ(compactText(-value), libraryText(-value)) << -value;
        }
    }
}

TEST(Decimal4Test, AnyDoublePrintsAsTheLibraryPrintsIt) {
    // Random bit patterns cover every exponent, subnormals included.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        double value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) continue;
        ASSERT_EQ(compactText(value), libraryText(value)) << bits;
    }
    // Concentrations of a run: sums of sizes of 1e3..1e12, and shares.
    std::uniform_real_distribution<double> sizes(0.0, 1e12);
    for (int i = 0; i < 100000; ++i) {
        const double value = sizes(random) / std::pow(10.0, i % 13);
        ASSERT_EQ(compactText(value), libraryText(value)) << value;
    }
}

// Every four digits, signed, in every layout: scientific with two and three
// exponent digits on both sides, the smallest and largest exponents of the
// fixed forms, and the fixed forms themselves.
TEST(Decimal4Test, EveryFourDigitsPrintAsTheLibraryPrintsThemInEveryLayout) {
    for (const int exponent : {-100, -99, -10, -5, -4, -1, 0, 3, 4, 12, 99, 100}) {
        for (int digits = 1000; digits <= 9999; ++digits) {
            const double magnitude = parsed(std::to_string(digits) + "e" + std::to_string(exponent - 3));
            for (const double value : {magnitude, -magnitude})
                ASSERT_EQ(compactText(value), libraryText(value)) << digits << "e" << exponent - 3;
        }
    }
}

// The text is written within maxLength characters, and a text buffer
// appends the same text.
TEST(Decimal4Test, WritesWithinItsRoomAndThroughATextBuffer) {
    const double values[] = {-9.999e-324, -1.2345e-300, -0.00012345, -1234.5, 12340.0, -0.0, 1.0, -1e300,
                             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()};
    TextBuffer buffered;
    std::string expected;
    for (double value : values) {
        char room[Decimal4::maxLength + 8];
        std::memset(room, '#', sizeof room);
        const size_t length = Decimal4::of(value).write(room);
        EXPECT_LE(length, Decimal4::maxLength - 1);
        for (size_t i = Decimal4::maxLength; i < sizeof room; ++i) ASSERT_EQ(room[i], '#') << value;
        EXPECT_EQ(std::string(room, length), libraryText(value));
        buffered.putDecimal4(Decimal4::of(value));
        buffered.put('\t');
        expected += libraryText(value) + "\t";
    }
    EXPECT_EQ(buffered.text(), expected);
}

TEST(Decimal4Test, ReadsBackAsTheNearestDoubleOfItsText) {
    const std::vector<double> values = {0.0, -0.0, 1.0, 297849.99, 1.0 / 3.0, 1e-300, -7.5e300, 4.941e-324,
                                        std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        SCOPED_TRACE(value);
        const Decimal4 compact = Decimal4::of(value);
        const std::string text = compactText(value);
        EXPECT_EQ(compact.toDouble(), std::strtod(text.c_str(), nullptr));
        EXPECT_EQ(std::signbit(compact.toDouble()), std::signbit(value));
        // Storing the read-back value again keeps the same form.
        EXPECT_EQ(Decimal4::of(compact.toDouble()), compact);
    }
    const Decimal4 nan = Decimal4::of(-std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    EXPECT_TRUE(std::signbit(nan.toDouble()));
    EXPECT_EQ(Decimal4().toDouble(), 0.0);
    EXPECT_EQ(sizeof(Decimal4), 4u);
}

TEST(Decimal4Test, TheShortFormKeepsPositiveNumbersOfItsExponentWindow) {
    struct Case {
        double value;
        int base;
        bool narrowable;
        uint16_t code;  // worked out by hand: (exponent - base) << 14 | digits
    };
    const Case cases[] = {
        {0.0, 5, true, 0},
        {1.0, 0, true, 1000},
        {9999.0, 0, true, (3 << 14) | 9999},
        {0.3333333, -1, true, 3333},
        {297849.99, 3, true, (2 << 14) | 2978},
        {1.5e-300, -300, true, 1500},
        {-0.0, 0, false, 0},
        {-2.0, 0, false, 0},
        {std::numeric_limits<double>::infinity(), 0, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Decimal4 number = Decimal4::of(c.value);
        EXPECT_EQ(number.narrowable(), c.narrowable);
        if (!c.narrowable) continue;
        EXPECT_EQ(number.narrow(c.base), c.code);
        // Back to the same number, bit for bit, and the same text.
        EXPECT_EQ(Decimal4::fromNarrow(c.code, c.base), number);
    }
    EXPECT_EQ(Decimal4::of(297849.99).decimalExponent(), 5);
    EXPECT_EQ(Decimal4::of(0.03).decimalExponent(), -2);
}

TEST(Decimal4Test, ATableOfNumbersTakesTheShortFormOnlyWhenAllFitOneWindow) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<double> values;
        bool fits;
        int base;
        std::vector<uint16_t> codes;  // worked out by hand: (exponent - base) << 14 | digits
    };
    const std::vector<Case> cases = {
        {"four exponents and a zero", {1.5, 22.25, 0.0, 3000.0}, true, 0,
         {1500, (1 << 14) | 2225, 0, (3 << 14) | 3000}},
        {"below one", {0.001234, 0.05}, true, -3, {1234, (1 << 14) | 5000}},
        {"one number", {297849.99}, true, 5, {2978}},
        {"zeros alone", {0.0, 0.0}, true, 0, {0, 0}},
        {"five exponents", {1.0, 10000.0}, false, 0, {}},
        {"a negative number", {1.0, -2.0}, false, 0, {}},
        {"a negative zero", {1.0, -0.0}, false, 0, {}},
        {"an infinity", {inf, 1.0}, false, 0, {}},
        {"not a number", {1.0, std::nan("")}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Decimal4> numbers;
        for (double value : c.values) numbers.push_back(Decimal4::of(value));
        std::vector<uint16_t> codes(numbers.size(), 0xffff);
        int base = 99;
        ASSERT_EQ(Decimal4::narrowAll(numbers.data(), numbers.size(), codes.data(), base), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(codes, c.codes);
        for (size_t p = 0; p < numbers.size(); ++p) EXPECT_EQ(Decimal4::fromNarrow(codes[p], base), numbers[p]);
    }
}

}  // namespace
