#include "strategies/LiebigIncreaser.h"

#include "base/Settings.h"
#include "strategies/TrophicTerms.h"

double LiebigIncreaser::calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/, std::span<const float> values,
                                  std::span<const int32_t> numbers, std::span<const double> nsShares,
                                  std::span<const double> ssShares, float k, float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    const float kLiebig = Settings::LIEBIG_K;
    const float kc = kLiebig * Settings::LIEBIG_C;  // single precision on purpose
    double f = 1.0;
    for (int32_t i = 0; i < nN; ++i) {
        const double s = trophic::nFill(i, numbers, nsShares, n);
        f = f * (s / kLiebig) / (s / (static_cast<double>(values[i]) + kc) + 1.0);
    }
    for (int32_t j = 0; j < nS; ++j) {
        const double s = trophic::sFill(nN, j, numbers, ssShares, n);
        const double up = s / kc;
        const double down = s / (static_cast<double>(values[nN + j]) + kLiebig);
        f = f * (up * up + 1.0) / (down * down + 1.0);
    }
    return trophic::sizeOrZero(x + f * x - x * n * k);
}
