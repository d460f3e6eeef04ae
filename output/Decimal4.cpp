#include "output/Decimal4.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The powers of ten a double holds exactly.
constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int exactPowerCount = 23;

// |value| * 10^shift with one correct rounding (the power is exact), or a
// negative number when the power is not exact.
double shifted(double magnitude, int shift) {
    if (shift >= 0) return shift < exactPowerCount ? magnitude * exactPowers[shift] : -1.0;
    return -shift < exactPowerCount ? magnitude / exactPowers[-shift] : -1.0;
}

}  // namespace

Decimal4 Decimal4::make(bool negative, Kind kind, int exponent, uint32_t digits) {
    Decimal4 number;
    number.bits_ = (negative ? 1u << 31 : 0u) | (uint32_t{kind} << 29) |
                   (static_cast<uint32_t>(exponent + static_cast<int>(exponentBias)) << 14) | digits;
    return number;
}

Decimal4 Decimal4::formatted(bool negative, double magnitude) {
    // "d.ddde+XX": the four digits rounded exactly, and the exponent.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 3);
    *result.ptr = '\0';
    const uint32_t digits = static_cast<uint32_t>((text[0] - '0') * 1000 + (text[2] - '0') * 100 +
                                                  (text[3] - '0') * 10 + (text[4] - '0'));
    const int exponent = std::atoi(text + 6);
    return make(negative, Finite, exponent, digits);
}

Decimal4 Decimal4::of(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return make(negative, NotANumber);
    if (std::isinf(value)) return make(negative, Infinite);
    if (value == 0.0) return make(negative, Zero);
    const double magnitude = std::fabs(value);
    // Fast path: scale to [1000, 10000) by an exact power of ten (one
    // rounding, an error far below 1e-9) and round to an integer; a fraction
    // within 1e-9 of one half could round either way, and is formatted.
    // floor(log10(magnitude)) or one less: from the binary exponent times
    // log10(2) (78913 / 2^18), corrected below.
    int exponent = (std::ilogb(magnitude) * 78913) >> 18;
    double scaled = shifted(magnitude, 3 - exponent);
    if (scaled >= 0.0 && scaled < 1000.0) {
        --exponent;
        scaled = shifted(magnitude, 3 - exponent);
    } else if (scaled >= 10000.0) {
        ++exponent;
        scaled = shifted(magnitude, 3 - exponent);
    }
    if (!(scaled >= 1000.0 && scaled < 10000.0)) return formatted(negative, magnitude);
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-9) return formatted(negative, magnitude);
    if (fraction > 0.5) whole += 1.0;
    uint32_t digits = static_cast<uint32_t>(whole);
    if (digits == 10000) {
        digits = 1000;
        ++exponent;
    }
    return make(negative, Finite, exponent, digits);
}

size_t Decimal4::write(char* out) const {
    char* at = out;
    if (negative()) *at++ = '-';
    switch (kind()) {
        case Zero:
            *at++ = '0';
            return static_cast<size_t>(at - out);
        case Infinite:
            for (const char c : std::string_view("inf")) *at++ = c;
            return static_cast<size_t>(at - out);
        case NotANumber:
            for (const char c : std::string_view("nan")) *at++ = c;
            return static_cast<size_t>(at - out);
        case Finite:
            break;
    }
    const uint32_t value = digits();
    const char figures[4] = {static_cast<char>('0' + value / 1000), static_cast<char>('0' + value / 100 % 10),
                             static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
    // Trailing zeros are not written.
    int used = 4;
    while (used > 1 && figures[used - 1] == '0') --used;
    const int exponent = this->exponent();
    if (exponent < -4 || exponent >= 4) {
        *at++ = figures[0];
        if (used > 1) {
            *at++ = '.';
            for (int i = 1; i < used; ++i) *at++ = figures[i];
        }
        *at++ = 'e';
        *at++ = exponent < 0 ? '-' : '+';
        const int power = exponent < 0 ? -exponent : exponent;
        if (power >= 100) *at++ = static_cast<char>('0' + power / 100);
        *at++ = static_cast<char>('0' + power / 10 % 10);
        *at++ = static_cast<char>('0' + power % 10);
        return static_cast<size_t>(at - out);
    }
    if (exponent < 0) {
        // 0.000ddd: the leading zeros, then the figures.
        *at++ = '0';
        *at++ = '.';
        for (int i = -1; i > exponent; --i) *at++ = '0';
        for (int i = 0; i < used; ++i) *at++ = figures[i];
        return static_cast<size_t>(at - out);
    }
    // exponent + 1 figures before the point, the rest (if any) after it.
    for (int i = 0; i <= exponent; ++i) *at++ = figures[i];
    if (used > exponent + 1) {
        *at++ = '.';
        for (int i = exponent + 1; i < used; ++i) *at++ = figures[i];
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
