/*
 * Cuts script lines into fields with Boost string algorithms and converts texts to numbers with
 * boost::lexical_cast. Each conversion failure becomes a ConversionError whose message names the
 * text and the wanted type.
 */
#include "base/ScriptLine.h"

#include <boost/algorithm/string.hpp>
#include <boost/lexical_cast.hpp>
#include <cmath>

std::string ScriptLine::value() const { return hasValue() ? trimmed(fields[1]) : std::string(); }

std::string ScriptLine::rawValue() const { return hasValue() ? fields[1] : std::string(); }

ScriptLine cutLine(const std::string& line) {
    ScriptLine cut;
    cut.fields = splitFields(line, '=');
    // The key is field 0 only, while the fields keep their spaces: " seed = 5 " gives key "SEED"
    // and value "5", and "a=b=c" gives three fields with value "b".
    cut.key = trimmed(upperCased(cut.fields[0]));
    return cut;
}

std::vector<std::string> splitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    boost::split(fields, text, [separator](char c) { return c == separator; }, boost::token_compress_off);
    return fields;
}

std::string trimmed(const std::string& text) { return boost::trim_copy(text); }

std::string upperCased(const std::string& text) { return boost::to_upper_copy(text); }

std::string withoutParentheses(const std::string& text) {
    return boost::erase_all_copy(boost::erase_all_copy(text, "("), ")");
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return boost::iequals(a, b); }

bool startsWithIgnoreCase(const std::string& text, const std::string& prefix) {
    return boost::istarts_with(text, prefix);
}

namespace {
template <typename T>
T convertWhole(const std::string& text, const char* typeName) {
    try {
        // lexical_cast needs the whole text to be one number, so "1.5x" and "" fail here; an
        // integer that does not fit the type, such as "3000000000" for int32_t, fails as well.
        return boost::lexical_cast<T>(text);
    } catch (const boost::bad_lexical_cast&) {
        throw ConversionError("cannot read \"" + text + "\" as " + typeName);
    }
}

// Script numbers are finite: "nan" and "inf" (and values beyond the type's
// range) are refused.
template <typename T>
T finite(const std::string& text, const char* typeName) {
    T value = convertWhole<T>(text, typeName);
    // lexical_cast can read texts such as "nan" or "inf" for floating types; the isfinite test
    // turns those into a ConversionError.
    if (!std::isfinite(value)) throw ConversionError("\"" + text + "\" is not a finite number");
    return value;
}
}  // namespace

float toFloat(const std::string& text) { return finite<float>(text, "a float"); }
double toDouble(const std::string& text) { return finite<double>(text, "a double"); }
int32_t toInt32(const std::string& text) { return convertWhole<int32_t>(text, "a signed 32-bit integer"); }
uint64_t toUInt64(const std::string& text) {
    // A count is never negative: "-1" would otherwise wrap to 18446744073709551615.
    if (trimmed(text).rfind('-', 0) == 0) throw ConversionError("cannot read \"" + text + "\" as a count: a count cannot be negative");
    return convertWhole<uint64_t>(text, "an unsigned 64-bit integer");
}

std::vector<float> toFloatList(const std::string& text) {
    std::vector<float> values;
    // Each element is trimmed first: "1.5, 2" gives {1.5, 2}. One bad element, such as the empty
    // one in "1,,2", throws for the whole list.
    for (const auto& element : splitFields(text, ',')) values.push_back(toFloat(trimmed(element)));
    return values;
}
