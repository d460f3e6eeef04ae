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

    // The terms of calculate for many genotypes or allele combinations of one
    // population with the same stores and size n: the fill level and the
    // factor of each gene that do not depend on its allele, worked out once,
    // and, per allele, the divisor that does. A genotype then costs one
    // divisor, one multiplication and one division per gene, an allele
    // combination one multiplication and one division, with the same
    // operations in the same order as calculate (same results bit for bit).
    // The caller owns it and refills it per growth; its lists keep their room.
    class Terms {
    private:
        struct Gene {
            double fill;          // its store's fill level s
            double factor;        // s/K (N) or (s/KC)^2 + 1 (S)
            size_t firstDivisor;  // its first allele's divisor
        };

    public:
        // Starts a population of nN N genes and nS S genes with the stores'
        // shares and size n (numbers: substrate number per gene).
        void start(int32_t nN, int32_t nS, std::span<const int32_t> numbers, std::span<const double> nsShares,
                   std::span<const double> ssShares, double n);
        // Starts a population of size n without genes; they are then added
        // one by one by their fill levels (share / n, worked out by the
        // caller as nFill and sFill do), every N gene before the S genes.
        void begin(double n);
        void addNGene(double fill) {
            genes_.push_back({fill, nNumerator(fill, kLiebig_), 0});
            ++nN_;
        }
        void addSGene(double fill) { genes_.push_back({fill, sNumerator(fill, kc_), 0}); }
        // Adds the allele values of the next gene (N genes first, then S
        // genes): the divisors that calculate and divisors() read.
        void addGene(std::span<const float> alleleValues);

        // calculate for the combination taking allele alleles[g] of gene g.
        double calculate(double x, std::span<const size_t> alleles, float k) const;
        // calculate for a genotype carrying allele value values[g] for gene g
        // (one per gene): only the divisors are worked out per genotype (no
        // addGene needed). A view holds what it reads, for loops over many
        // genotypes (valid while the terms are unchanged).
        class View {
        public:
            double calculateValues(double x, const float* values, float k) const {
                if (x < trophic::kMinSize) return 0.0;
                double f = 1.0;
                for (size_t g = 0; g < nN_; ++g) f = f * genes_[g].factor / nDivisor(genes_[g].fill, values[g], kc_);
                for (size_t g = nN_; g < count_; ++g)
                    f = f * genes_[g].factor / sDivisor(genes_[g].fill, values[g], kLiebig_);
                return trophic::sizeOrZero(x + f * x - x * n_ * k);
            }
            // The factor products of calculateValues gene by gene, from gene
            // `from` on: products[g + 1] = products[g] * factor(g) / the
            // divisor of value values[g] (products[0] = 1 for a whole
            // product; products[from] is read). Records that carry the same
            // values of their first genes share those genes' products.
            void productsFrom(size_t from, const float* values, double* products) const {
                for (size_t g = from; g < nN_; ++g)
                    products[g + 1] = products[g] * genes_[g].factor / nDivisor(genes_[g].fill, values[g], kcWide_);
                for (size_t g = from > nN_ ? from : nN_; g < count_; ++g)
                    products[g + 1] =
                        products[g] * genes_[g].factor / sDivisor(genes_[g].fill, values[g], kLiebigWide_);
            }
            // Number of genes; the size that a record of size x (not below
            // the smallest size) with factor product f grows to, with the
            // death coefficient k and the smallest size as the caller holds
            // them (the values calculateValues reads).
            size_t genes() const { return count_; }
            double grownSize(double x, double f, double k, double smallest) const {
                const double size = x + f * x - x * n_ * k;
                return size >= smallest ? size : 0.0;
            }

        private:
            friend class Terms;
            View(const Gene* genes, size_t nN, size_t count, double n, float kc, float kLiebig)
                : genes_(genes),
                  nN_(nN),
                  count_(count),
                  n_(n),
                  kc_(kc),
                  kLiebig_(kLiebig),
                  kcWide_(kc),
                  kLiebigWide_(kLiebig) {}
            const Gene* genes_;
            size_t nN_;
            size_t count_;
            double n_;
            float kc_;
            float kLiebig_;
            // The same constants held as doubles (the same values).
            double kcWide_;
            double kLiebigWide_;
        };
        View view() const { return View(genes_.data(), nN_, genes_.size(), n_, kc_, kLiebig_); }
        double calculateValues(double x, const float* values, float k) const {
            return view().calculateValues(x, values, k);
        }

        // The pieces of calculate for a walk over allele combinations that
        // keeps the factor product of the genes it has not changed: the
        // product over genes 0..g is product(g-1) * factor(g) / divisors(g)[a]
        // (1 before gene 0), and a combination of size x (not below the
        // smallest size) with product f grows to grownSize(x, f, k).
        size_t genes() const { return genes_.size(); }
        double factor(size_t g) const { return genes_[g].factor; }
        const double* divisors(size_t g) const { return divisors_.data() + genes_[g].firstDivisor; }
        double grownSize(double x, double f, float k) const { return trophic::sizeOrZero(x + f * x - x * n_ * k); }
        // The same with k and the smallest size as the caller holds them.
        double grownSize(double x, double f, double k, double smallest) const {
            const double size = x + f * x - x * n_ * k;
            return size >= smallest ? size : 0.0;
        }

        // The two parts of an N gene's factor (f = f * numerator / divisor)
        // and of an S gene's, from the fill level s.
        static double nNumerator(double s, float kLiebig) { return s / kLiebig; }
        // (The constants may be handed over as doubles holding the same
        // single-precision values: the sums are the same.)
        template <typename Constant>
        static double nDivisor(double s, float value, Constant kc) {
            return s / (static_cast<double>(value) + kc) + 1.0;
        }
        static double sNumerator(double s, float kc) {
            const double up = s / kc;
            return up * up + 1.0;
        }
        template <typename Constant>
        static double sDivisor(double s, float value, Constant kLiebig) {
            const double down = s / (static_cast<double>(value) + kLiebig);
            return down * down + 1.0;
        }

    private:
        size_t nN_ = 0;
        double n_ = 0.0;
        float kLiebig_ = 0.0f;  // LIEBIG_K when begun
        float kc_ = 0.0f;       // LIEBIG_K * LIEBIG_C in single precision
        std::vector<Gene> genes_;
        size_t withDivisors_ = 0;       // genes whose divisors are added
        std::vector<double> divisors_;  // per gene and allele
    };
};
