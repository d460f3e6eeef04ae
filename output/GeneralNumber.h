#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

// A number written in the stream's default format (printf's %g: general
// notation with `precision` significant digits) without the stream's locale
// machinery, which dominates the cost of the statistics files. The bytes are
// the same as `out << std::setprecision(precision) << value` in the default
// floatfield; floats are written as the doubles they widen to.
struct GeneralNumber {
    double value;
    int precision = 6;
};

// Writes `value` as GeneralNumber does into `out`, which holds generalRoom
// characters (any of them may be overwritten), and returns the number of
// characters written. Common values take a short exact path; values close to
// a rounding boundary, and zeros, infinities and not-a-number, go through the
// library's exact conversion.
constexpr size_t generalRoom = 64;
size_t formatGeneral(char* out, double value, int precision);

// The powers of ten from 10^-45 to 10^45, each the nearest double: one
// multiplication by one of them scales a magnitude with a relative error
// below 2.3e-16. tensNear[k - lowestTen] is 10^k.
inline constexpr int lowestTen = -45;
inline constexpr int highestTen = 45;
inline constexpr double tensNear[] = {
    1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34,
    1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22,
    1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
    1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
    1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26,
    1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38,
    1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45,
};
static_assert(sizeof tensNear / sizeof tensNear[0] == highestTen - lowestTen + 1);
// floor(binaryExponent * log10(2)), exact for the exponents of doubles.
constexpr int decimalExponentOf(int binaryExponent) { return (binaryExponent * 78913) >> 18; }

// A finite nonzero magnitude rounded to `precision` (1 to 9) significant
// digits as %g rounds it (the exact binary value, ties to even): `digits`
// holds exactly `precision` digits and the number is digits times
// 10^(exponent - precision + 1); `exponent` is the one %e would print.
struct SignificantDigits {
    uint64_t digits = 0;
    int exponent = 0;
};
// Rounds with a short path; near a rounding boundary, for subnormals and
// for magnitudes below about 1e-37 or above about 1e+44, the library's exact
// conversion decides.
SignificantDigits roundSignificant(double magnitude, int precision);
// Writes a rounded number in %g's form with `precision` digits (the sign
// when `negative`, trailing zeros dropped, scientific notation for
// exponents below -4 or from `precision` on) and returns its length; `out`
// holds digitRoom characters at least (the text is laid out in fixed blocks,
// so characters after it may be overwritten).
constexpr size_t digitRoom = 32;
size_t writeSignificant(char* out, bool negative, SignificantDigits number, int precision);

// The two digits of every number 0 to 99, "00" to "99".
inline constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
// Writes the `count` (1 to 9) decimal digits of `value` (below 10^count),
// leading zeros included, most significant first, two at a time, with
// divisions by constants only.
inline void putDigits(char* out, uint32_t value, int count) {
    auto digit = [](char* at, uint32_t one) { *at = static_cast<char>('0' + one); };
    auto two = [](char* at, uint32_t pair) { std::memcpy(at, digitPairs.data() + 2 * pair, 2); };
    auto four = [&two](char* at, uint32_t v) {
        two(at, v / 100);
        two(at + 2, v % 100);
    };
    auto six = [&two, &four](char* at, uint32_t v) {
        two(at, v / 10000);
        four(at + 2, v % 10000);
    };
    auto eight = [&four](char* at, uint32_t v) {
        four(at, v / 10000);
        four(at + 4, v % 10000);
    };
    switch (count) {
        case 1: digit(out, value); break;
        case 2: two(out, value); break;
        case 3:
            digit(out, value / 100);
            two(out + 1, value % 100);
            break;
        case 4: four(out, value); break;
        case 5:
            digit(out, value / 10000);
            four(out + 1, value % 10000);
            break;
        case 6: six(out, value); break;
        case 7:
            digit(out, value / 1000000);
            six(out + 1, value % 1000000);
            break;
        case 8: eight(out, value); break;
        default:
            digit(out, value / 100000000);
            eight(out + 1, value % 100000000);
            break;
    }
}
// Lays out `precision` (1 to 9) significant digits, given as text at the
// start of `digits` (digitRoom characters readable), with the exponent %e
// would print, as writeSignificant does; returns the length.
size_t layOutDigits(char* out, bool negative, const char* digits, int precision, int exponent);

// Writes the number (see GeneralNumber).
std::ostream& operator<<(std::ostream& out, GeneralNumber number);
