#include "output/Decimal4.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string_view>

#include "output/GeneralNumber.h"

namespace {

// The powers of ten a double holds exactly.
constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int exactPowerCount = 23;

// The exponents of scientific notation from -99 to 99, "e-99" to "e+99",
// four characters each: exponentSuffixes[4 * (x + 99)] starts "e" for x.
constexpr std::array<char, 4 * 199> exponentSuffixes = [] {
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

}  // namespace

Decimal4 Decimal4::exactOf(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return make(negative, NotANumber);
    if (std::isinf(value)) return make(negative, Infinite);
    if (value == 0.0) return make(negative, Zero);
    const SignificantDigits rounded = roundSignificant(std::fabs(value), 4);
    return make(negative, Finite, rounded.exponent, static_cast<uint32_t>(rounded.digits));
}

size_t Decimal4::write(char* out) const {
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
            std::memcpy(at, exponentSuffixes.data() + 4 * (x + 99), 4);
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

double Decimal4::toDouble() const {
    const double sign = negative() ? -1.0 : 1.0;
    switch (kind()) {
        case Zero:
            return sign * 0.0;
        case Infinite:
            return sign * HUGE_VAL;
        case NotANumber:
            return std::copysign(std::nan(""), sign);
        case Finite:
            break;
    }
    const int shift = exponent() - 3;
    const double digitsValue = static_cast<double>(digits());
    // Exact digits and an exact power: one rounding.
    if (shift >= 0 && shift < exactPowerCount) return sign * (digitsValue * exactPowers[shift]);
    if (shift < 0 && -shift < exactPowerCount) return sign * (digitsValue / exactPowers[-shift]);
    char text[maxLength + 1];
    const size_t length = Decimal4::make(false, Finite, exponent(), digits()).write(text);
    double parsed = 0.0;
    std::from_chars(text, text + length, parsed);
    return sign * parsed;
}
