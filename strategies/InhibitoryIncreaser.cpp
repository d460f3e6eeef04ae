/*
 * Inhibitory growth X' = X + A*X - B*X - X*N*k, with A summed over the N genes and B over the S
 * genes by the shared trophic helpers.
 */
#include "strategies/InhibitoryIncreaser.h"

#include "strategies/TrophicTerms.h"

double InhibitoryIncreaser::calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/, std::span<const float> values,
                                      std::span<const int32_t> numbers, std::span<const double> nsShares,
                                      std::span<const double> ssShares, float k, float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    const double a = trophic::nSum(nN, values, numbers, nsShares, n);
    const double b = trophic::sSum(nN, nS, values, numbers, ssShares, n);
    return trophic::sizeOrZero(x + a * x - b * x - x * n * k);
}
