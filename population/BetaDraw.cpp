/*
 * Draws Beta-distributed values by rejection from Random::rand() and scales them to an interval,
 * turning a mean and a spread into the two Beta parameters.
 */
#include "population/BetaDraw.h"

#include <algorithm>
#include <cmath>

#include "base/Random.h"

namespace {
// A value of [0, 1) from the generator, in steps of 1/10000.
float unitDraw() { return static_cast<float>(Random::rand() % 10000) / 10000.0f; }
}  // namespace

float BetaDraw::scaled(float mean, float spread, float lo, float hi) {
    if (lo == hi) return lo;
    if (spread == 0.0f) return mean;
    const float low = std::min(lo, hi);
    const float high = std::max(lo, hi);
    const float inside = std::clamp(mean, low, high);

    const float p = (mean - lo) / (hi - lo);
    if (!(p > 0.0f && p < 1.0f)) return inside;
    const float q = p * (1.0f - p);
    float s = p * spread;
    // Example: mean 3 and spread 0.1 on [1, 5] give p = 0.5, q = 0.25, s = 0.05, n = 4 and a = b =
    // 2. Capping s below q keeps n positive.
    if (s >= q) s = 0.9f * q;
    const float n = q / s - 1.0f;
    const float a = n * p;
    const float b = n - n * p;
    if (!(a > 0.0f && b > 0.0f) || !std::isfinite(a) || !std::isfinite(b)) return inside;
    return lo + beta(a, b) * (hi - lo);
}

float BetaDraw::beta(float a, float b) {
    if (!(a > 0.0f && b > 0.0f) || !std::isfinite(a) || !std::isfinite(b)) return 0.5f;
    for (int32_t attempt = 0; attempt < MAX_TRIES; ++attempt) {
        const float u = std::pow(unitDraw(), 1.0f / a);
        const float v = std::pow(unitDraw(), 1.0f / b);
        const float sum = u + v;
        // A pair that is 0 on both sides has no ratio; it counts as rejected.
        if (sum <= 1.0f && sum > 0.0f) return u / sum;
    }
    // The fallback is the exact mean of Beta(a, b).
    return a / (a + b);
}
