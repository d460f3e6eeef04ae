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
// leading zeros included, most significant first, two at a time.
inline void putDigits(char* out, uint32_t value, int count) {
    char* at = out + count;
    for (; count >= 2; count -= 2) {
        at -= 2;
        std::memcpy(at, digitPairs.data() + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count == 1) at[-1] = static_cast<char>('0' + value);
}
// Lays out `precision` (1 to 9) significant digits, given as text at the
// start of `digits` (digitRoom characters readable), with the exponent %e
// would print, as writeSignificant does; returns the length.
size_t layOutDigits(char* out, bool negative, const char* digits, int precision, int exponent);

// Writes the number (see GeneralNumber).
std::ostream& operator<<(std::ostream& out, GeneralNumber number);
