#include "strategies/LiebigIncreaser.h"

#include "base/Settings.h"
#include "strategies/TrophicTerms.h"

namespace {
// The saturation constants: K, and K*C in single precision on purpose.
float liebigK() { return Settings::LIEBIG_K; }
float liebigKc() { return Settings::LIEBIG_K * Settings::LIEBIG_C; }

// The two parts of an N gene's factor (f = f * numerator / divisor).
double nNumerator(double s, float kLiebig) { return s / kLiebig; }
double nDivisor(double s, float value, float kc) { return s / (static_cast<double>(value) + kc) + 1.0; }
// The two parts of an S gene's factor.
double sNumerator(double s, float kc) {
    const double up = s / kc;
    return up * up + 1.0;
}
double sDivisor(double s, float value, float kLiebig) {
    const double down = s / (static_cast<double>(value) + kLiebig);
    return down * down + 1.0;
}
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
        f = f * nNumerator(s, kLiebig) / nDivisor(s, values[i], kc);
    }
    for (int32_t j = 0; j < nS; ++j) {
        const double s = trophic::sFill(nN, j, numbers, ssShares, n);
        f = f * sNumerator(s, kc) / sDivisor(s, values[nN + j], kLiebig);
    }
    return trophic::sizeOrZero(x + f * x - x * n * k);
}

void LiebigIncreaser::Terms::start(int32_t nN, int32_t nS, std::span<const int32_t> numbers,
                                   std::span<const double> nsShares, std::span<const double> ssShares, double n) {
    nN_ = nN;
    nS_ = nS;
    n_ = n;
    fills_.clear();
    factors_.clear();
    validTo_ = 0;
    firstDivisor_.clear();
    divisors_.clear();
    const float kLiebig = liebigK();
    const float kc = liebigKc();
    for (int32_t i = 0; i < nN; ++i) {
        fills_.push_back(trophic::nFill(i, numbers, nsShares, n));
        factors_.push_back(nNumerator(fills_.back(), kLiebig));
    }
    for (int32_t j = 0; j < nS; ++j) {
        fills_.push_back(trophic::sFill(nN, j, numbers, ssShares, n));
        factors_.push_back(sNumerator(fills_.back(), kc));
    }
}

void LiebigIncreaser::Terms::addGene(std::span<const float> alleleValues) {
    const size_t g = firstDivisor_.size();
    if (g >= fills_.size()) return;
    validTo_ = 0;
    firstDivisor_.push_back(divisors_.size());
    const double s = fills_[g];
    const bool nGene = g < static_cast<size_t>(nN_);
    const float kLiebig = liebigK();
    const float kc = liebigKc();
    for (float value : alleleValues) divisors_.push_back(nGene ? nDivisor(s, value, kc) : sDivisor(s, value, kLiebig));
}

double LiebigIncreaser::Terms::calculate(double x, std::span<const size_t> alleles, float k) const {
    if (x < trophic::kMinSize) return 0.0;
    double f = 1.0;
    const size_t genes = static_cast<size_t>(nN_) + static_cast<size_t>(nS_);
    for (size_t g = 0; g < genes; ++g) f = f * factors_[g] / divisors_[firstDivisor_[g] + alleles[g]];
    return trophic::sizeOrZero(x + f * x - x * n_ * k);
}

double LiebigIncreaser::Terms::calculateFrom(size_t changedFrom, double x, std::span<const size_t> alleles, float k) {
    if (changedFrom < validTo_) validTo_ = changedFrom;
    if (x < trophic::kMinSize) return 0.0;
    const size_t genes = static_cast<size_t>(nN_) + static_cast<size_t>(nS_);
    if (products_.size() < genes + 1) products_.resize(genes + 1);
    products_[0] = 1.0;
    for (size_t g = validTo_; g < genes; ++g)
        products_[g + 1] = products_[g] * factors_[g] / divisors_[firstDivisor_[g] + alleles[g]];
    validTo_ = genes;
    const double f = products_[genes];
    return trophic::sizeOrZero(x + f * x - x * n_ * k);
}
