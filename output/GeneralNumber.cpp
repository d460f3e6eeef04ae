#include "output/GeneralNumber.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// Exact powers of ten as integers.
constexpr uint64_t integerPowers[] = {1,         10,         100,         1000,         10000,
                                      100000,    1000000,    10000000,    100000000,    1000000000,
                                      10000000000ull};
// The short path serves up to 9 significant digits: the scaled value then
// stays below 2e9 and its rounding error below 4.6e-7, inside the margin.
constexpr int shortPathDigits = 9;
constexpr double tieMargin = 1e-6;

// Out of line and cold: the short paths that fall back to it then keep no
// frame of their own.
[[gnu::noinline, gnu::cold]] size_t libraryFormat(char* buffer, double value, int precision) {
    const auto result = std::to_chars(buffer, buffer + generalRoom, value, std::chars_format::general, precision);
    if (result.ec == std::errc()) return static_cast<size_t>(result.ptr - buffer);
    const int length = std::snprintf(buffer, generalRoom, "%.*g", precision, value);
    return length > 0 ? std::min(static_cast<size_t>(length), generalRoom - 1) : 0;
}

// Rounds a magnitude to `precision` significant digits (see
// SignificantDigits). False when the short path cannot decide the rounding
// with certainty.
[[gnu::always_inline]] inline bool roundDigits(double magnitude, int precision, uint64_t& digits, int& exponent) {
    // A normal magnitude 2^b <= m < 2^(b+1) with 10^d <= 2^b < 10^(d+1)
    // times the nearest double of 10^(precision-1-d) lies in
    // [10^(precision-1), 2 * 10^precision), within 4.6e-7 of the exact
    // product (below 2e9 with a relative error below 2.3e-16): its nearest
    // whole number is the exact rounding unless it lies within the margin of
    // a half, and a truncation and a subtraction of whole doubles are exact.
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0) return false;  // subnormal
    int e = decimalExponentOf(biased - 1023);
    const int scale = precision - 1 - e;
    // Infinities and not-a-number, and magnitudes below about 1e-37 or
    // above about 1e+44, need a power outside the table.
    if (scale - 1 < lowestTen || scale > highestTen) return false;
    double scaled = magnitude * tensNear[scale - lowestTen];
    int64_t whole = static_cast<int64_t>(scaled);
    double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < tieMargin) return false;
    uint64_t m = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (m >= integerPowers[precision]) {
        // Rounds into the next decade: scaled again from the magnitude.
        ++e;
        scaled = magnitude * tensNear[scale - 1 - lowestTen];
        whole = static_cast<int64_t>(scaled);
        fraction = scaled - static_cast<double>(whole);
        if (std::fabs(fraction - 0.5) < tieMargin) return false;
        m = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    }
    digits = m;
    exponent = e;
    return true;
}
// Writes "e+XX" or "e-XX" (three digits from 100 on) for the decimal
// exponent x; returns the end.
inline char* writeExponent(char* at, int x) {
    const int magnitude = x < 0 ? -x : x;
    at[0] = 'e';
    at[1] = x < 0 ? '-' : '+';
    at += 2;
    if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(at, digitPairs.data() + 2 * (magnitude % 100), 2);
    return at + 2;
}
// See layOutDigits.
inline size_t layOut(char* out, bool negative, const char* digits, int precision, int exponent) {
    // Trailing zeros are dropped. The digits and the zeros after "0." are
    // copied in blocks of 16 characters; the length counts what belongs.
    int count = precision;
    while (count > 1 && digits[count - 1] == '0') --count;
    const int x = exponent;
    char* at = out;
    *at = '-';
    at += negative ? 1 : 0;
    if (x < -4 || x >= precision) {
        // d[.ddd]e+XX
        at[0] = digits[0];
        at[1] = '.';
        std::memcpy(at + 2, digits + 1, 16);
        at += count > 1 ? count + 1 : 1;
        at = writeExponent(at, x);
    } else if (x >= 0) {
        // The digits before the point (zeros where the digits end), then
        // the rest after it.
        std::memcpy(at, digits, 16);
        at += x + 1;
        if (count > x + 1) {
            at[0] = '.';
            std::memcpy(at + 1, digits + x + 1, 16);
            at += count - x;
        }
    } else {
        // 0.000ddd
        std::memcpy(at, "0.00000000000000", 16);
        at += 1 - x;
        std::memcpy(at, digits, 16);
        at += count;
    }
    return static_cast<size_t>(at - out);
}

// Lays out up to 8 digits as layOut does, the digits given in a register
// (no round trip through memory, whose narrow stores a wide load cannot
// take over without a stall); only on a little-endian machine.
[[gnu::always_inline]] inline size_t layOutSmall(char* out, bool negative, uint32_t value, int precision, int exponent) {
    // The digits as characters, the first in the lowest byte, nothing above.
    auto pair = [](uint32_t v) {
        uint16_t two;
        std::memcpy(&two, digitPairs.data() + 2 * v, 2);
        return uint64_t{two};
    };
    uint64_t word;
    if (precision == 6) {
        // Six digits (the common case, folded when inlined): three pairs in
        // 16-bit lanes, each split into its tens and ones in all lanes at
        // once (p * 103 >> 10 is p / 10 for p below 100, and no lane
        // carries into the next), the tens in a lane's low byte.
        const uint32_t low = value % 10000;
        const uint64_t pairs = uint64_t{value / 10000} | (uint64_t{low / 100} << 16) | (uint64_t{low % 100} << 32);
        const uint64_t tens = ((pairs * 103) >> 10) & 0x0000000f000f000full;
        word = (tens | ((pairs - tens * 10) << 8)) | 0x0000303030303030ull;
    } else if (precision == 4) {
        word = pair(value / 100) | (pair(value % 100) << 16);
    } else {
        const uint32_t high = value / 10000;
        const uint32_t low = value % 10000;
        const uint64_t eight =
            pair(high / 100) | (pair(high % 100) << 16) | (pair(low / 100) << 32) | (pair(low % 100) << 48);
        word = eight >> (8 * (8 - precision));
    }
    // Digits without the trailing zeros (the first digit is never '0').
    const uint64_t mask = precision == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * precision)) - 1;
    const int count = (71 - std::countl_zero((word ^ 0x3030303030303030ull) & mask)) / 8;
    const int x = exponent;
    char* at = out;
    *at = '-';
    at += negative ? 1 : 0;
    auto store = [](char* to, uint64_t text) { std::memcpy(to, &text, 8); };
    if (x < -4 || x >= precision) {
        // d[.ddd]e+XX
        at[0] = static_cast<char>(word);
        at[1] = '.';
        store(at + 2, word >> 8);
        at += count > 1 ? count + 1 : 1;
        at = writeExponent(at, x);
    } else if (x >= 0) {
        // The digits before the point (x < precision: all of them digits),
        // then the rest after it.
        store(at, word);
        at += x + 1;
        if (count > x + 1) {
            at[0] = '.';
            store(at + 1, word >> (8 * (x + 1)));
            at += count - x;
        }
    } else {
        // 0.000ddd
        std::memcpy(at, "0.000000", 8);
        at += 1 - x;
        store(at, word);
        at += count;
    }
    return static_cast<size_t>(at - out);
}

}  // namespace

SignificantDigits roundSignificant(double magnitude, int precision) {
    SignificantDigits number;
    if (roundDigits(magnitude, precision, number.digits, number.exponent)) return number;
    // "d.ddde+XX": the digits rounded exactly by the library, and the exponent.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, precision - 1);
    const char* at = text;
    number.digits = 0;
    for (; at < result.ptr && *at != 'e'; ++at)
        if (*at >= '0' && *at <= '9') number.digits = number.digits * 10 + static_cast<uint64_t>(*at - '0');
    if (at < result.ptr) std::from_chars(at + (at[1] == '+' ? 2 : 1), result.ptr, number.exponent);
    return number;
}

size_t layOutDigits(char* out, bool negative, const char* digits, int precision, int exponent) {
    return layOut(out, negative, digits, precision, exponent);
}

size_t writeSignificant(char* out, bool negative, SignificantDigits number, int precision) {
    if (std::endian::native == std::endian::little && precision <= 8)
        return layOutSmall(out, negative, static_cast<uint32_t>(number.digits), precision, number.exponent);
    char digits[digitRoom] = {};
    putDigits(digits, static_cast<uint32_t>(number.digits), precision);
    return layOut(out, negative, digits, precision, number.exponent);
}

namespace {

// formatGeneral with the number of digits known to the compiler (`Fixed`,
// or 0: `precision` as given), so that the common precisions fold their
// powers, shifts and masks into constants.
template <int Fixed>
inline size_t formatWith(char* buffer, double value, int precision) {
    static_assert(generalRoom >= digitRoom);
    const int p = Fixed != 0 ? Fixed : precision == 0 ? 1 : precision;
    if (Fixed == 0 && (p < 1 || p > shortPathDigits)) return libraryFormat(buffer, value, precision);
    if (!std::isfinite(value)) return libraryFormat(buffer, value, precision);
    if (value == 0.0) {
        // "0" or "-0" at any number of digits.
        buffer[0] = '-';
        const size_t sign = std::signbit(value) ? 1 : 0;
        buffer[sign] = '0';
        return sign + 1;
    }
    uint64_t rounded = 0;
    int exponent = 0;
    if (!roundDigits(std::fabs(value), p, rounded, exponent)) return libraryFormat(buffer, value, precision);
    if (std::endian::native == std::endian::little && p <= 8)
        return layOutSmall(buffer, value < 0, static_cast<uint32_t>(rounded), p, exponent);
    char digits[digitRoom] = {};
    putDigits(digits, static_cast<uint32_t>(rounded), p);
    return layOut(buffer, value < 0, digits, p, exponent);
}

}  // namespace

namespace {
// Each common precision in a function of its own, reached by a jump: the
// short path then uses few enough registers to need no frame.
[[gnu::noinline]] size_t formatSix(char* buffer, double value) { return formatWith<6>(buffer, value, 6); }
[[gnu::noinline]] size_t formatFour(char* buffer, double value) { return formatWith<4>(buffer, value, 4); }
[[gnu::noinline]] size_t formatSeven(char* buffer, double value) { return formatWith<7>(buffer, value, 7); }
}  // namespace

size_t formatGeneral(char* buffer, double value, int precision) {
    // Six digits (the streams' default) and four (allele concentrations)
    // are nearly every number written.
    if (precision == 6) return formatSix(buffer, value);
    if (precision == 4) return formatFour(buffer, value);
    // Seven: the genotype snapshots.
    if (precision == 7) return formatSeven(buffer, value);
    return formatWith<0>(buffer, value, precision);
}

std::ostream& operator<<(std::ostream& out, GeneralNumber number) {
    char buffer[64];
    return out.write(buffer, static_cast<std::streamsize>(formatGeneral(buffer, number.value, number.precision)));
}
