#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The values a number read from a script may take, and the readers that
// refuse the others. A refusal throws ConversionError (base/ScriptLine.h) whose
// text names the key, the value and the domain, for example
//     K_DEATH = -1 is refused: it must be a finite number of at least 0
// so that the line's handler reports it and keeps the previous value.
// Not-a-number and infinite values are refused by every reader.
struct ValueDomain {
    double low;
    double high;
    bool lowIncluded;
    const char* text;  // how messages name the domain

    bool contains(double value) const;

    static const ValueDomain anyNumber;    // every finite number
    static const ValueDomain nonNegative;  // [0, inf)
    static const ValueDomain positive;     // (0, inf)
    static const ValueDomain share;        // [0, 1]

    static float readFloat(const std::string& key, const std::string& text, const ValueDomain& domain);
    static double readDouble(const std::string& key, const std::string& text, const ValueDomain& domain);
    static int32_t readInt32(const std::string& key, const std::string& text, const ValueDomain& domain);
    // A whole count in [low, high]; a sign is refused.
    static uint64_t readCount(const std::string& key, const std::string& text, uint64_t low, uint64_t high);

    // The period 1/p of a random event of probability p, truncated (or rounded
    // up), as the draws use it: an event happens when a draw is a multiple of
    // the period. Nothing when p is not above 0 or the period does not fit a
    // signed 64-bit integer: such an event never happens.
    static std::optional<int64_t> eventPeriod(double probability, bool roundUp);
};
