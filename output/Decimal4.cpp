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

}  // namespace

Decimal4 Decimal4::exactOf(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return make(negative, NotANumber);
    if (std::isinf(value)) return make(negative, Infinite);
    if (value == 0.0) return make(negative, Zero);
    const SignificantDigits rounded = roundSignificant(std::fabs(value), 4);
    return make(negative, Finite, rounded.exponent, static_cast<uint32_t>(rounded.digits));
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
    // The digits 1234 with exponent 2 stand for 123.4: shift is -1, so the value is 1234 / 10.
    const int shift = exponent() - 3;
    const double digitsValue = static_cast<double>(digits());
    // Exact digits and an exact power: one rounding.
    if (shift >= 0 && shift < exactPowerCount) return sign * (digitsValue * exactPowers[shift]);
    if (shift < 0 && -shift < exactPowerCount) return sign * (digitsValue / exactPowers[-shift]);
    // Beyond the exact powers, from_chars rounds the printed text to the nearest double once. The
    // text is written unsigned and the sign is applied afterwards.
    char text[maxLength + 1];
    const size_t length = Decimal4::make(false, Finite, exponent(), digits()).write(text);
    double parsed = 0.0;
    std::from_chars(text, text + length, parsed);
    return sign * parsed;
}
