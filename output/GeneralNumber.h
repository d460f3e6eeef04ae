#pragma once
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

// Writes the number (see GeneralNumber).
std::ostream& operator<<(std::ostream& out, GeneralNumber number);
