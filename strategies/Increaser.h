#pragma once
#include <cstdint>
#include <span>

// A trophic strategy: turns a genotype's allele values and its population's
// stores into the genotype's size after one generation. Objects are made by
// the increaser table and owned by the population's strategy holder.
// Plug-ins derive from this class; keep the member order stable.
class Increaser {
public:
    // New size of a genotype (0: it dies out).
    //  x        the genotype's current size
    //  nN,nS,nP numbers of N, S and P genes of the genome
    //  values   allele values of the genotype's N genes, then its S genes
    //  numbers  substrate numbers of the same genes
    //  nsShares every nsStore entry divided by CCONS_NSP, by substrate number
    //  ssShares every ssStore entry divided by CCONS_SP, by substrate number
    //  k        the population's death coefficient, kFlow its K_FLOW
    //  n        the whole population's size
    virtual double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                             std::span<const int32_t> numbers, std::span<const double> nsShares,
                             std::span<const double> ssShares, float k, float kFlow, double n) = 0;
    virtual ~Increaser() = default;
};
