/*
 * Implements the domain check and the script number readers. Each reader converts the text first,
 * so a text that does not convert fails in the converter before any range test. It then tests the
 * value against a domain and throws ConversionError with the outsideDomain message when the value
 * falls outside.
 */
#include "base/ValueDomain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ScriptLine.h"
#include "base/ScriptMessages.h"

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Shared by the float, double and int32 readers; the check converts the value to double, which
// holds every int32 and float exactly.
template <typename T>
T checked(const std::string& key, const std::string& text, const ValueDomain& domain, T (*convert)(const std::string&)) {
    T value = convert(text);
    if (!domain.contains(static_cast<double>(value)))
        throw ConversionError(ScriptMessages::outsideDomain(key, text, domain.text));
    return value;
}
}  // namespace

const ValueDomain ValueDomain::anyNumber{-kInfinity, kInfinity, true, "a finite number"};
const ValueDomain ValueDomain::nonNegative{0.0, kInfinity, true, "a finite number of at least 0"};
// Same bounds as nonNegative, but lowIncluded is false, so 0 itself is refused.
const ValueDomain ValueDomain::positive{0.0, kInfinity, false, "a finite number above 0"};
const ValueDomain ValueDomain::share{0.0, 1.0, true, "a number from 0 to 1"};

bool ValueDomain::contains(double value) const {
    // NaN and both infinities fail here, so no domain, not even anyNumber, admits them.
    if (!std::isfinite(value)) return false;
    if (value > high) return false;
    return lowIncluded ? value >= low : value > low;
}

float ValueDomain::readFloat(const std::string& key, const std::string& text, const ValueDomain& domain) {
    return checked<float>(key, text, domain, toFloat);
}

double ValueDomain::readDouble(const std::string& key, const std::string& text, const ValueDomain& domain) {
    return checked<double>(key, text, domain, toDouble);
}

int32_t ValueDomain::readInt32(const std::string& key, const std::string& text, const ValueDomain& domain) {
    return checked<int32_t>(key, text, domain, toInt32);
}

// For example, low 1 and high 10 with text "0" gives "a whole number from 1 to 10", while high at
// the uint64 maximum gives "a whole number of at least 1".
uint64_t ValueDomain::readCount(const std::string& key, const std::string& text, uint64_t low, uint64_t high) {
    const uint64_t value = toUInt64(text);
    if (value < low || value > high) {
        std::string domain = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        if (high == std::numeric_limits<uint64_t>::max()) domain = "a whole number of at least " + std::to_string(low);
        throw ConversionError(ScriptMessages::outsideDomain(key, text, domain));
    }
    return value;
}

std::optional<int64_t> ValueDomain::eventPeriod(double probability, bool roundUp) {
    // Written as !(p > 0) so that NaN, as well as 0 and negatives, gives nothing.
    if (!(probability > 0.0)) return std::nullopt;
    double period = 1.0 / probability;
    // For example, p = 0.3 gives 3.33, so 3 when truncated and 4 when rounded up.
    period = roundUp ? std::ceil(period) : std::trunc(period);
    // 2^63 is the first double above every signed 64-bit integer.
    if (!(period < 9223372036854775808.0)) return std::nullopt;
    // Probabilities of 1 or more give an event at every draw.
    return std::max<int64_t>(1, static_cast<int64_t>(period));
}
