#pragma once
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "output/GeneralNumber.h"

// The scale of a double's magnitude to four digits by its biased binary
// exponent: a normal magnitude 2^b <= m < 2^(b+1) with 10^d <= 2^b <
// 10^(d+1) times the nearest double of 10^(3-d) lies in [1000, 20000). 0
// where 10^(3-d) or 10^(2-d) is not in tensNear (zeros and subnormals,
// infinities and not-a-number, magnitudes below about 1e-42 or above about
// 1e+48).
inline constexpr auto fourDigitScales = [] {
    std::array<double, 2048> scales{};
    for (int biased = 1; biased < 2047; ++biased) {
        const int scale = 3 - decimalExponentOf(biased - 1023);
        if (scale - 1 >= lowestTen && scale <= highestTen)
            scales[static_cast<size_t>(biased)] = tensNear[scale - lowestTen];
    }
    return scales;
}();

// A number kept as the text it prints as in general notation with four
// significant digits (printf's %.4g, std::to_chars general with precision 4),
// in 32 bits: the sign, the four digits and the decimal exponent, or a zero,
// an infinity or a not-a-number with its sign. Recorded allele concentrations
// that are only ever printed that way are kept in this form: half the room of
// a double, and printed without formatting a double again. A value type.
class Decimal4 {
public:
    // The longest text: "-9.999e-324".
    static constexpr size_t maxLength = 12;

    // Zero.
    Decimal4() = default;
    // The value as %.4g rounds it: the exact decimal value of the double
    // rounded to four significant digits, ties to even. Magnitudes of about
    // 1e-42 to 1e+48 are scaled by one multiplication; zeros, subnormals,
    // infinities, not-a-number, the others and values within 1e-9 of a tie
    // go to the exact rounding (see exactOf).
    static Decimal4 of(double value);

    // Writes the text (no terminating zero) and returns its length; `out`
    // holds maxLength characters at least (all of them may be overwritten).
    size_t write(char* out) const;
    // The nearest double to the printed value (a zero, infinity or
    // not-a-number keeps its sign).
    double toDouble() const;

    // The short form of a table's concentrations that share a window of
    // decimal exponents: a positive zero, or a positive finite number whose
    // exponent lies in [base, base + narrowSpan), fits 16 bits (0 for the
    // zero, else the exponent above `base` and the four digits).
    static constexpr int narrowSpan = 4;
    // True for a positive zero or a positive finite number.
    bool narrowable() const { return !negative() && (kind() == Zero || kind() == Finite); }
    // The decimal exponent of a finite number (0 for the others).
    int decimalExponent() const { return kind() == Finite ? exponent() : 0; }
    // The short form (the number is narrowable and, when finite, its
    // exponent lies in the window of `base`), and the number back from it.
    uint16_t narrow(int base) const {
        return kind() == Zero ? uint16_t{0} : static_cast<uint16_t>(((exponent() - base) << 14) | digits());
    }
    // The short forms of `count` numbers that all fit one window (written
    // to out, the window's base to `base`: 0 when every number is a zero),
    // or false when some number does not (out is then left unfinished).
    static bool narrowAll(const Decimal4* numbers, size_t count, uint16_t* out, int& base);
    static Decimal4 fromNarrow(uint16_t code, int base) {
        return code == 0 ? make(false, Zero) : make(false, Finite, base + (code >> 14), code & 0x3fffu);
    }

    // The stored form, for comparisons and tests.
    uint32_t bits() const { return bits_; }
    bool operator==(const Decimal4&) const = default;

private:
    // Kinds of number.
    enum Kind : uint32_t { Finite = 0, Zero = 1, Infinite = 2, NotANumber = 3 };
    // Sign in bit 31, kind in bits 29-30, the biased decimal exponent in bits
    // 14-28 and the digits (1000..9999) in bits 0-13.
    static constexpr uint32_t exponentBias = 1024;
    // The rounding of the values `of` does not decide itself.
    static Decimal4 exactOf(double value);
    static Decimal4 make(bool negative, Kind kind, int exponent = 0, uint32_t digits = 0) {
        Decimal4 number;
        number.bits_ = (negative ? 1u << 31 : 0u) | (uint32_t{kind} << 29) |
                       (static_cast<uint32_t>(exponent + static_cast<int>(exponentBias)) << 14) | digits;
        return number;
    }

    bool negative() const { return (bits_ >> 31) != 0; }
    Kind kind() const { return static_cast<Kind>((bits_ >> 29) & 3u); }
    int exponent() const { return static_cast<int>((bits_ >> 14) & 0x7fffu) - static_cast<int>(exponentBias); }
    uint32_t digits() const { return bits_ & 0x3fffu; }

    uint32_t bits_ = uint32_t{Zero} << 29;
};

inline Decimal4 Decimal4::of(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7ffu;
    // Infinities and not-a-number: no whole part to take.
    if (biased == 0x7ffu) return exactOf(value);
    const int decimal = decimalExponentOf(static_cast<int>(biased) - 1023);
    const double magnitude = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
    // The scaled value plus a half is within 9e-12 of the exact one: its
    // whole part is the exact rounding unless its fraction lies within the
    // margin of a whole number (a tie), and a truncation and a subtraction
    // of whole doubles are exact. Where the scale is 0 the whole part is 0
    // and goes to the exact rounding.
    constexpr double tieMargin = 1e-9;
    double scaled = magnitude * fourDigitScales[biased] + 0.5;
    int digits = static_cast<int>(scaled);
    if (std::fabs((scaled - static_cast<double>(digits)) - 0.5) > 0.5 - tieMargin) return exactOf(value);
    if (static_cast<unsigned>(digits - 1000) < 9000u)
        return make((bits >> 63) != 0, Finite, decimal, static_cast<uint32_t>(digits));
    if (digits < 10000) return exactOf(value);
    // Rounds into the next decade: scaled again from the magnitude, to
    // [999.95, 2000).
    scaled = magnitude * tensNear[2 - decimal - lowestTen] + 0.5;
    digits = static_cast<int>(scaled);
    if (std::fabs((scaled - static_cast<double>(digits)) - 0.5) > 0.5 - tieMargin) return exactOf(value);
    return make((bits >> 63) != 0, Finite, decimal + 1, static_cast<uint32_t>(digits));
}

inline bool Decimal4::narrowAll(const Decimal4* numbers, size_t count, uint16_t* out, int& base) {
    // Bits 29-31 hold 0 for a positive finite number, 1 for a positive zero.
    uint32_t low = 0x7fffu;
    uint32_t high = 0;
    uint32_t kinds = 0;
    for (size_t p = 0; p < count; ++p) {
        const uint32_t bits = numbers[p].bits_;
        const uint32_t top = bits >> 29;
        const uint32_t exponent = (bits >> 14) & 0x7fffu;
        kinds |= top & ~1u;
        low = top == 0 && exponent < low ? exponent : low;
        high = top == 0 && exponent > high ? exponent : high;
    }
    if (kinds != 0) return false;
    if (low > high) {
        base = 0;
        for (size_t p = 0; p < count; ++p) out[p] = 0;
        return true;
    }
    if (high - low >= static_cast<uint32_t>(narrowSpan)) return false;
    base = static_cast<int>(low) - static_cast<int>(exponentBias);
    // A finite number's short form is its bits less the base's exponent.
    for (size_t p = 0; p < count; ++p) {
        const uint32_t bits = numbers[p].bits_;
        out[p] = (bits >> 29) == 0 ? static_cast<uint16_t>(bits - (low << 14)) : uint16_t{0};
    }
    return true;
}

// The exponents of scientific notation from -99 to 99, "e-99" to "e+99",
// four characters each: exponentSuffixes[4 * (x + 99)] starts "e" for x.
inline constexpr std::array<char, 4 * 199> decimal4ExponentSuffixes = [] {
    std::array<char, 4 * 199> suffixes{};
    for (int x = -99; x <= 99; ++x) {
        char* at = suffixes.data() + 4 * (x + 99);
        const int magnitude = x < 0 ? -x : x;
        at[0] = 'e';
        at[1] = x < 0 ? '-' : '+';
        at[2] = static_cast<char>('0' + magnitude / 10);
        at[3] = static_cast<char>('0' + magnitude % 10);
    }
    return suffixes;
}();

// The text of the digits 1000 to 9999 as scientific notation writes them
// before the exponent: "d.ddd" without trailing zeros, or "d" alone, in the
// low bytes (first character lowest) and its length in the top byte.
inline constexpr auto decimal4Mantissas = [] {
    std::array<uint64_t, 9000> texts{};
    for (uint32_t value = 1000; value < 10000; ++value) {
        const uint32_t digits[] = {value / 1000, value / 100 % 10, value / 10 % 10, value % 10};
        int count = 4;
        while (count > 1 && digits[count - 1] == 0) --count;
        uint64_t text = '0' + digits[0];
        int length = 1;
        if (count > 1) {
            text |= uint64_t{'.'} << 8;
            length = 2;
            for (int d = 1; d < count; ++d, ++length) text |= uint64_t{'0' + digits[d]} << (8 * length);
        }
        texts[value - 1000] = text | (uint64_t(length) << 56);
    }
    return texts;
}();

inline size_t Decimal4::write(char* out) const {
    if (kind() != Finite) {
        char* at = out;
        if (negative()) *at++ = '-';
        const std::string_view text = kind() == Zero ? "0" : kind() == Infinite ? "inf" : "nan";
        for (const char c : text) *at++ = c;
        return static_cast<size_t>(at - out);
    }
    static_assert(maxLength >= 12, "the layout below stores 8 characters after a sign and a 3-character prefix");
    if constexpr (std::endian::native != std::endian::little) {
        // The digits laid out one by one.
        char digitText[digitRoom] = {};
        putDigits(digitText, digits(), 4);
        char text[digitRoom];
        const size_t length = layOutDigits(text, negative(), digitText, 4, exponent());
        std::memcpy(out, text, maxLength);
        return length;
    }
    // The four digits as one word, the first digit in the lowest byte; the
    // text is composed in words and stored in blocks of 8 characters.
    char* at = out;
    *at = '-';
    at += negative() ? 1 : 0;
    const uint32_t value = digits();
    const int scientific = exponent();
    if ((scientific < -4 || scientific >= 4) && scientific > -100 && scientific < 100 && value - 1000u < 9000u) {
        // d[.ddd]e+XX, the most common form: the digits' text from the table,
        // then the exponent's.
        const uint64_t entry = decimal4Mantissas[value - 1000u];
        std::memcpy(at, &entry, 8);
        at += entry >> 56;
        std::memcpy(at, decimal4ExponentSuffixes.data() + 4 * (scientific + 99), 4);
        return static_cast<size_t>(at + 4 - out);
    }
    uint16_t high;
    uint16_t low;
    std::memcpy(&high, digitPairs.data() + 2 * (value / 100), 2);
    std::memcpy(&low, digitPairs.data() + 2 * (value % 100), 2);
    const uint64_t word = uint64_t{high} | (uint64_t{low} << 16);
    // Digits without the trailing zeros (the first digit is never 0).
    const int count = 4 - std::countl_zero(static_cast<uint32_t>(word) ^ 0x30303030u) / 8;
    // The digits with a point after the first `before` of them.
    auto withPoint = [word](int before) {
        const int bits = 8 * before;
        const uint64_t head = word & ((uint64_t{1} << bits) - 1);
        return head | (uint64_t{'.'} << bits) | ((word >> bits) << (bits + 8));
    };
    const int x = exponent();
    if (x >= 0 && x < 4) {
        // ddd[.d]: the digits before the point are all kept.
        const uint64_t text = withPoint(x + 1);
        std::memcpy(at, &text, 8);
        at += count > x + 1 ? count + 1 : x + 1;
    } else if (x < 0 && x >= -4) {
        // 0.000dddd
        std::memcpy(at, "0.000000", 8);
        at += 1 - x;
        const uint32_t text = static_cast<uint32_t>(word);
        std::memcpy(at, &text, 4);
        at += count;
    } else {
        // d[.ddd]e+XX
        const uint64_t text = withPoint(1);
        std::memcpy(at, &text, 8);
        at += count > 1 ? count + 1 : 1;
        if (x > -100 && x < 100) {
            std::memcpy(at, decimal4ExponentSuffixes.data() + 4 * (x + 99), 4);
            return static_cast<size_t>(at + 4 - out);
        }
        at[0] = 'e';
        at[1] = x < 0 ? '-' : '+';
        at += 2;
        const int magnitude = x < 0 ? -x : x;
        if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
        std::memcpy(at, digitPairs.data() + 2 * (magnitude % 100), 2);
        at += 2;
    }
    return static_cast<size_t>(at - out);
}
