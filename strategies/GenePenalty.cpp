#include "strategies/GenePenalty.h"

#include <cmath>

#include "base/Settings.h"

float genePenalty(int32_t nN, int32_t nS, int32_t nP) {
    const float g = static_cast<float>(nN + nS + nP) / static_cast<float>(Settings::PENALTY_MAX_GENES);
    const float kp = Settings::PENALTY_K;
    const float hill = Settings::PENALTY_N;
    const float t1 = std::pow(g / kp, hill);
    // b is chosen so that the curve reaches PENALTY_MAX_LEVEL exactly at g = 1.
    const float a = std::pow(1.0f / kp, hill);
    const float b = 1.0f / std::pow(a - 1.0f, 1.0f / hill);
    const float t2 = std::pow(g / b, hill);
    return t1 / (t2 + 1.0f) * Settings::PENALTY_MAX_LEVEL;
}
