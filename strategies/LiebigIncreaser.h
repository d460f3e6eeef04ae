#pragma once
#include <cstddef>
#include <vector>

#include "strategies/Increaser.h"
#include "strategies/TrophicTerms.h"

// Liebig (Hill 1/3) growth: a product of saturating factors over the N genes
// and the S genes with K = LIEBIG_K and C = LIEBIG_C; X' = X + F*X - X*N*k.
// Holds no state; one object per population, owned by its strategy holder.
class LiebigIncreaser : public Increaser {
public:
    // New size of a genotype (0 when X or the result is below 10).
    double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float kFlow, double n) override;

    // The terms of calculate for many allele combinations of one population
    // with the same stores and size n: the factor of each gene that does not
    // depend on its allele and, per allele, the divisor that does, worked out
    // once. A combination then costs one multiplication and one division per
    // gene, with the same operations in the same order as calculate (same
    // results bit for bit). The caller owns it and refills it per growth; its
    // lists keep their room.
    class Terms {
    public:
        // Starts a population of nN N genes and nS S genes with the stores'
        // shares and size n (numbers: substrate number per gene).
        void start(int32_t nN, int32_t nS, std::span<const int32_t> numbers, std::span<const double> nsShares,
                   std::span<const double> ssShares, double n);
        // The same from the genes' fill levels (share / n, N genes first,
        // then S genes), worked out by the caller as nFill and sFill do.
        void startWithFills(int32_t nN, int32_t nS, std::span<const double> fills, double n);
        // Adds the allele values of the next gene (N genes first, then S genes).
        void addGene(std::span<const float> alleleValues);
        // calculate for the combination taking allele alleles[g] of gene g.
        double calculate(double x, std::span<const size_t> alleles, float k) const;
        // The same for a run of combinations in which only the alleles of
        // genes changedFrom and after differ from the last call's: the
        // running product over the genes before them is kept from that call
        // (the same operations in the same order, so the same result as
        // calculate). Start a run with changedFrom 0; start() and addGene()
        // also start one.
        double calculateFrom(size_t changedFrom, double x, std::span<const size_t> alleles, float k);
        // calculate for a genotype carrying allele value values[g] for gene g
        // (nN + nS values): only the divisors are worked out per genotype,
        // with the same operations in the same order (no addGene needed).
        double calculateValues(double x, const float* values, float k) const {
            if (x < trophic::kMinSize) return 0.0;
            const size_t nN = static_cast<size_t>(nN_);
            const size_t genes = nN + static_cast<size_t>(nS_);
            const double* fills = fills_.data();
            const double* factors = factors_.data();
            double f = 1.0;
            for (size_t g = 0; g < nN; ++g) f = f * factors[g] / nDivisor(fills[g], values[g], kc_);
            for (size_t g = nN; g < genes; ++g) f = f * factors[g] / sDivisor(fills[g], values[g], kLiebig_);
            return trophic::sizeOrZero(x + f * x - x * n_ * k);
        }
        // The factor of gene g that does not depend on its allele, and the
        // divisors of its alleles (in addGene's order).
        double factor(size_t g) const { return factors_[g]; }
        const double* divisors(size_t g) const { return divisors_.data() + firstDivisor_[g]; }
        // The population size n of the terms.
        double size() const { return n_; }

        // The two parts of an N gene's factor (f = f * numerator / divisor)
        // and of an S gene's, from the fill level s.
        static double nNumerator(double s, float kLiebig) { return s / kLiebig; }
        static double nDivisor(double s, float value, float kc) { return s / (static_cast<double>(value) + kc) + 1.0; }
        static double sNumerator(double s, float kc) {
            const double up = s / kc;
            return up * up + 1.0;
        }
        static double sDivisor(double s, float value, float kLiebig) {
            const double down = s / (static_cast<double>(value) + kLiebig);
            return down * down + 1.0;
        }

    private:
        // Sets the counts, the size, the constants and the factors for the
        // fill levels in fills_ (nN + nS of them).
        void startFromFills(int32_t nN, int32_t nS, double n);

        int32_t nN_ = 0;
        int32_t nS_ = 0;
        double n_ = 0.0;
        float kLiebig_ = 0.0f;             // LIEBIG_K at start()
        float kc_ = 0.0f;                  // LIEBIG_K * LIEBIG_C in single precision
        std::vector<double> fills_;        // per gene, its store's fill level
        std::vector<double> factors_;      // per gene, s/K (N) or (s/KC)^2 + 1 (S)
        std::vector<size_t> firstDivisor_;  // per gene, its first allele's divisor
        std::vector<double> divisors_;     // per gene and allele
        // calculateFrom: products[g] is the factor product over genes before
        // g of the last combination, valid for g <= validTo_.
        std::vector<double> products_;
        size_t validTo_ = 0;
    };
};
