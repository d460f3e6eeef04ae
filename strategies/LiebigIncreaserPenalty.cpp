/*
 * Liebig growth with hard-coded constants, minus the gene penalty times X; the P gene count enters
 * only through that penalty.
 */
#include "strategies/LiebigIncreaserPenalty.h"

#include "strategies/GenePenalty.h"
#include "strategies/TrophicTerms.h"

double LiebigIncreaserPenalty::calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                                         std::span<const int32_t> numbers, std::span<const double> nsShares,
                                         std::span<const double> ssShares, float k, float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    // Fixed Liebig constants K = 5 and KC = 4 (1/KC = 0.25); the LIEBIG_K and
    // LIEBIG_C settings are not used here.
    double f = 1.0;
    for (int32_t i = 0; i < nN; ++i) {
        const double s = trophic::nFill(i, numbers, nsShares, n);
        // N factor (s/5) / (s/(value+4) + 1); for example, s = 4 and value = 0 give 0.8 / 2 = 0.4.
        f = f * (s / 5.0) / (s / (static_cast<double>(values[i]) + 4.0) + 1.0);
    }
    for (int32_t j = 0; j < nS; ++j) {
        const double s = trophic::sFill(nN, j, numbers, ssShares, n);
        const double up = 0.25 * s;
        const double down = s / (static_cast<double>(values[nN + j]) + 5.0);
        f = f * (up * up + 1.0) / (down * down + 1.0);
    }
    // The single-precision penalty is widened and subtracted in proportion to X, after the death
    // term.
    const double penalty = genePenalty(nN, nS, nP);
    return trophic::sizeOrZero(x + f * x - x * n * k - penalty * x);
}
