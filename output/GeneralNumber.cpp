#include "output/GeneralNumber.h"

#include <charconv>

std::ostream& operator<<(std::ostream& out, GeneralNumber number) {
    // 17 significant digits, a sign, a point and a 4-digit exponent fit easily.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number.value, std::chars_format::general,
                                number.precision);
    if (result.ec != std::errc()) return out << number.value;
    return out.write(buffer, result.ptr - buffer);
}
