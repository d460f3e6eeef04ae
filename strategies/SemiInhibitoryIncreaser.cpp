#include "strategies/SemiInhibitoryIncreaser.h"

#include <cmath>

#include "base/Settings.h"
#include "strategies/TrophicTerms.h"

double SemiInhibitoryIncreaser::calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/,
                                          std::span<const float> values, std::span<const int32_t> numbers,
                                          std::span<const double> nsShares, std::span<const double> ssShares, float k,
                                          float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    const double a = trophic::nSum(nN, values, numbers, nsShares, n);
    // The leading S genes on substrates below the activator bound activate;
    // from the first S gene that is not below it on, every S gene inhibits.
    double activation = 0.0;
    double inhibition = 0.0;
    int32_t j = 0;
    for (; j < nS && numbers[nN + j] < Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM; ++j)
        activation += values[nN + j] * trophic::sFill(nN, j, numbers, ssShares, n);
    for (; j < nS; ++j) inhibition += values[nN + j] * trophic::sFill(nN, j, numbers, ssShares, n);
    const double y = x + x * std::sqrt(a * activation);
    const double z = y - inhibition * y;
    return trophic::sizeOrZero(z - z * z * k);
}
