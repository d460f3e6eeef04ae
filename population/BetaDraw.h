#pragma once
#include <cstdint>

// Random draws from a Beta distribution scaled to an interval, used to pick
// the length of the gene stretch that a stochastic transfer or loss acts on.
// All numbers come from Random::rand(); the arithmetic is single precision.
class BetaDraw {
public:
    // Upper bound of rejection rounds in beta(); after that many rejected
    // pairs the distribution's mean is taken.
    static constexpr int32_t MAX_TRIES = 100000;

    // A draw with mean `mean` and spread `spread` scaled to [lo, hi]:
    // p = (mean - lo) / (hi - lo), q = p (1 - p), s = p * spread (0.9 q when
    // s >= q), n = q / s - 1, a = n p, b = n - n p, result lo + Beta(a, b) (hi - lo).
    // Degenerate inputs draw nothing: lo = hi gives lo; spread 0 gives mean;
    // p outside (0, 1), or a or b not positive, gives mean held inside the
    // interval between lo and hi.
    static float scaled(float mean, float spread, float lo, float hi);

    // Beta(a, b) by rejection: u = x^(1/a), v = y^(1/b) with x and y drawn as
    // (rand % 10000) / 10000, until 0 < u + v <= 1; returns u / (u + v).
    // After MAX_TRIES rejected pairs returns the mean a / (a + b). An a or b
    // that is not a positive finite number draws nothing and gives 0.5.
    static float beta(float a, float b);
};
