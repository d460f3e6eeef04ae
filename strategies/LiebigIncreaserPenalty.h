#pragma once
#include "strategies/Increaser.h"

// Liebig growth with the fixed constants K = 5, KC = 4, minus the gene
// penalty: X' = X + F*X - X*N*k - P*X.
// Holds no state; one object per population, owned by its strategy holder.
class LiebigIncreaserPenalty : public Increaser {
public:
    // New size of a genotype (0 when X or the result is below 10).
    double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float kFlow, double n) override;
};
