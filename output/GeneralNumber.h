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

// A finite nonzero magnitude rounded to `precision` (1 to 9) significant
// digits as %g rounds it (the exact binary value, ties to even): `digits`
// holds exactly `precision` digits and the number is digits times
// 10^(exponent - precision + 1); `exponent` is the one %e would print.
struct SignificantDigits {
    uint64_t digits = 0;
    int exponent = 0;
};
// Rounds with a short path; near a rounding boundary, for subnormals and
// for magnitudes below about 1e-36 or above about 1e+44, the library's exact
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
