#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when a script text does not convert to the number a keyword needs.
// what() is a ready-to-log description such as: cannot read "1.5x" as a float
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One script line cut at every "=" into fields (empty fields kept).
// key is field 0 upper-cased and trimmed; a key starting with "/" makes the
// line a comment. The value of a keyword is field 1.
struct ScriptLine {
    std::vector<std::string> fields;
    std::string key;

    // True when the key begins with "/".
    bool isComment() const { return !key.empty() && key[0] == '/'; }
    // True when the line has a field 1 (it contains "=").
    bool hasValue() const { return fields.size() > 1; }
    // Field 1 trimmed ("" when absent).
    std::string value() const;
    // Field 1 as it stands ("" when absent).
    std::string rawValue() const;
};

// Cuts a line into key and fields by the script rules.
ScriptLine cutLine(const std::string& line);

// Splits text at every occurrence of separator, keeping empty fields.
std::vector<std::string> splitFields(const std::string& text, char separator);
// Text without white space at both ends.
std::string trimmed(const std::string& text);
// Text turned to upper case character by character.
std::string upperCased(const std::string& text);
// Text without any "(" or ")" character.
std::string withoutParentheses(const std::string& text);
// Case-insensitive equality of two whole texts.
bool equalsIgnoreCase(const std::string& a, const std::string& b);
// Case-insensitive prefix test.
bool startsWithIgnoreCase(const std::string& text, const std::string& prefix);

// Whole-text conversions: the text must be exactly one number of the type.
// They throw ConversionError otherwise. Floating-point values must be finite
// ("nan" and "inf" are refused); unsigned values accept a leading "+" but
// refuse a "-".
float toFloat(const std::string& text);
double toDouble(const std::string& text);
int32_t toInt32(const std::string& text);
uint64_t toUInt64(const std::string& text);
// A ","-separated list, each element trimmed and read as a float.
std::vector<float> toFloatList(const std::string& text);
