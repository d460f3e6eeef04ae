/*
 * Liebig growth is worked out directly per genotype, or through Terms, which keeps each gene's
 * fill level and allele-independent factor for reuse across genotypes. Terms is filled by start,
 * or by begin then addNGene/addSGene, then by addGene once per gene in the same order before
 * calculate reads the divisors.
 */
#include "strategies/LiebigIncreaser.h"

#include "base/Settings.h"
#include "strategies/TrophicTerms.h"

namespace {
// The saturation constants: K, and K*C in single precision on purpose.
float liebigK() { return Settings::LIEBIG_K; }
// K*C is multiplied in float and only then widened, as Terms stores it, so both paths give
// identical doubles.
float liebigKc() { return Settings::LIEBIG_K * Settings::LIEBIG_C; }
}  // namespace

double LiebigIncreaser::calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/, std::span<const float> values,
                                  std::span<const int32_t> numbers, std::span<const double> nsShares,
                                  std::span<const double> ssShares, float k, float /*kFlow*/, double n) {
    if (x < trophic::kMinSize) return 0.0;
    const float kLiebig = liebigK();
    const float kc = liebigKc();
    double f = 1.0;
    for (int32_t i = 0; i < nN; ++i) {
        const double s = trophic::nFill(i, numbers, nsShares, n);
        // Multiplying and then dividing in this order, as Terms does, keeps the results equal bit
        // for bit.
        f = f * Terms::nNumerator(s, kLiebig) / Terms::nDivisor(s, values[i], kc);
    }
    for (int32_t j = 0; j < nS; ++j) {
        const double s = trophic::sFill(nN, j, numbers, ssShares, n);
        f = f * Terms::sNumerator(s, kc) / Terms::sDivisor(s, values[nN + j], kLiebig);
    }
    return trophic::sizeOrZero(x + f * x - x * n * k);
}

void LiebigIncreaser::Terms::start(int32_t nN, int32_t nS, std::span<const int32_t> numbers,
                                   std::span<const double> nsShares, std::span<const double> ssShares, double n) {
    begin(n);
    for (int32_t i = 0; i < nN; ++i) addNGene(trophic::nFill(i, numbers, nsShares, n));
    for (int32_t j = 0; j < nS; ++j) addSGene(trophic::sFill(nN, j, numbers, ssShares, n));
}

void LiebigIncreaser::Terms::begin(double n) {
    nN_ = 0;
    n_ = n;
    kLiebig_ = liebigK();
    kc_ = liebigKc();
    genes_.clear();
    withDivisors_ = 0;
    divisors_.clear();
}

void LiebigIncreaser::Terms::addGene(std::span<const float> alleleValues) {
    const size_t g = withDivisors_;
    // Calls beyond the number of genes already added change nothing.
    if (g >= genes_.size()) return;
    ++withDivisors_;
    // All divisors share one flat list; each gene records where its block starts, so addGene must
    // follow gene order.
    genes_[g].firstDivisor = divisors_.size();
    const double s = genes_[g].fill;
    if (g < nN_)
        for (float value : alleleValues) divisors_.push_back(nDivisor(s, value, kc_));
    else
        for (float value : alleleValues) divisors_.push_back(sDivisor(s, value, kLiebig_));
}

double LiebigIncreaser::Terms::calculate(double x, std::span<const size_t> alleles, float k) const {
    if (x < trophic::kMinSize) return 0.0;
    double f = 1.0;
    // Each alleles[g] must lie within the allele values given to addGene for gene g.
    for (size_t g = 0; g < genes_.size(); ++g) f = f * genes_[g].factor / divisors(g)[alleles[g]];
    return grownSize(x, f, k);
}
