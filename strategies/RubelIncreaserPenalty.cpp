/*
 * Computes a genotype's next size. The N-gene sum A and the S-gene sum B give the grown size Y,
 * and then crowding on Y and the gene penalty scaled by X are subtracted.
 */
#include "strategies/RubelIncreaserPenalty.h"

#include <cmath>

#include "strategies/GenePenalty.h"
#include "strategies/TrophicTerms.h"

double RubelIncreaserPenalty::calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                                        std::span<const int32_t> numbers, std::span<const double> nsShares,
                                        std::span<const double> ssShares, float k, float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    const double a = trophic::nSum(nN, values, numbers, nsShares, n);
    const double b = trophic::sSum(nN, nS, values, numbers, ssShares, n);
    const double y = x + x * std::sqrt(a * b);
    // Crowding acts on the grown size alone (Y squared, without N).
    const double penalty = genePenalty(nN, nS, nP);
    // For example, X=100, A*B=0.25, k=1e-4 and penalty 0.1 give Y=150 and a result of
    // 150-2.25-10=137.75.
    return trophic::sizeOrZero(y - y * y * k - penalty * x);
}
