#pragma once
#include <cstdint>
#include <span>

#include "base/Settings.h"

// Terms shared by the built-in trophic strategies. Gene i of a genotype is
// an N gene for i < nN and an S gene after that; its allele value is
// values[i] and its substrate number numbers[i]. The fill level of a gene's
// store is the share of its substrate (nsShares for N genes, ssShares for
// S genes) divided by the population size n. Callers guarantee that the
// sequences hold nN + nS entries and that substrate numbers are valid.
namespace trophic {

// Smallest size a genotype keeps; smaller sizes die out. It is the run's
// minimum population size (MIN_POP_SIZE, 10 by default).
inline const double& kMinSize = Settings::minPopulationSize;

// Fill level s_i of N gene i.
inline double nFill(int32_t i, std::span<const int32_t> numbers, std::span<const double> nsShares, double n) {
    return nsShares[numbers[i]] / n;
}

// Fill level s_j of S gene j (j counted from the first S gene).
inline double sFill(int32_t nN, int32_t j, std::span<const int32_t> numbers, std::span<const double> ssShares,
                    double n) {
    return ssShares[numbers[nN + j]] / n;
}

// A: sum over the N genes of v_i * s_i.
inline double nSum(int32_t nN, std::span<const float> values, std::span<const int32_t> numbers,
                   std::span<const double> nsShares, double n) {
    double sum = 0.0;
    for (int32_t i = 0; i < nN; ++i) sum += values[i] * nFill(i, numbers, nsShares, n);
    return sum;
}

// B: sum over the S genes of v_j * s_j.
inline double sSum(int32_t nN, int32_t nS, std::span<const float> values, std::span<const int32_t> numbers,
                   std::span<const double> ssShares, double n) {
    double sum = 0.0;
    for (int32_t j = 0; j < nS; ++j) sum += values[nN + j] * sFill(nN, j, numbers, ssShares, n);
    return sum;
}

// The new size, or 0 when it is below the smallest size (or not a number).
inline double sizeOrZero(double size) { return size >= kMinSize ? size : 0.0; }

}  // namespace trophic
