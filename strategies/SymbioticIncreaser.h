#pragma once
#include "strategies/Increaser.h"

// Symbiotic growth: X' = X + X*sqrt(A*B) - X*N*k, where A sums the N genes'
// allele-weighted store fill levels and B those of the S genes.
// Holds no state; one object per population, owned by its strategy holder.
class SymbioticIncreaser : public Increaser {
public:
    // New size of a genotype (0 when X or the result is below 10).
    double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float kFlow, double n) override;
};
