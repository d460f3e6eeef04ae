#pragma once
#include <cstddef>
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

// Writes the number (see GeneralNumber).
std::ostream& operator<<(std::ostream& out, GeneralNumber number);
