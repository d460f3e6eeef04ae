#pragma once
#include <cstddef>
#include <cstdint>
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

// Writes `value` as GeneralNumber does into `buffer` (64 characters are
// always enough) and returns the number of characters written. Common values
// take a short exact path; values close to a rounding boundary, and zeros,
// infinities and not-a-number, go through the library's exact conversion.
size_t formatGeneral(char (&buffer)[64], double value, int precision);

// A finite nonzero magnitude rounded to `precision` (1 to 9) significant
// digits as %g rounds it (the exact binary value, ties to even): `digits`
// holds exactly `precision` digits and the number is digits times
// 10^(exponent - precision + 1); `exponent` is the one %e would print.
struct SignificantDigits {
    uint64_t digits = 0;
    int exponent = 0;
};
// Rounds with a short path; near a rounding boundary, and outside the range
// of exactly held powers of ten, the library's exact conversion decides.
SignificantDigits roundSignificant(double magnitude, int precision);
// Writes a rounded number in %g's form with `precision` digits (the sign
// when `negative`, trailing zeros dropped, scientific notation for
// exponents below -4 or from `precision` on) and returns its length; `out`
// holds 24 characters at least.
size_t writeSignificant(char* out, bool negative, SignificantDigits number, int precision);

// Writes the number (see GeneralNumber).
std::ostream& operator<<(std::ostream& out, GeneralNumber number);
