#include "strategies/LiebigIncreaser.h"

#include "base/Settings.h"
#include "strategies/TrophicTerms.h"

namespace {
// The saturation constants: K, and K*C in single precision on purpose.
float liebigK() { return Settings::LIEBIG_K; }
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
    fills_.clear();
    for (int32_t i = 0; i < nN; ++i) fills_.push_back(trophic::nFill(i, numbers, nsShares, n));
    for (int32_t j = 0; j < nS; ++j) fills_.push_back(trophic::sFill(nN, j, numbers, ssShares, n));
    startFromFills(nN, nS, n);
}

void LiebigIncreaser::Terms::startWithFills(int32_t nN, int32_t nS, std::span<const double> fills, double n) {
    const auto genes = static_cast<size_t>(nN) + static_cast<size_t>(nS);
    fills_.assign(fills.begin(), fills.begin() + static_cast<std::ptrdiff_t>(genes));
    startFromFills(nN, nS, n);
}

void LiebigIncreaser::Terms::startFromFills(int32_t nN, int32_t nS, double n) {
    nN_ = nN;
    nS_ = nS;
    n_ = n;
    kLiebig_ = liebigK();
    kc_ = liebigKc();
    const size_t genes = fills_.size();
    factors_.resize(genes);
    for (size_t g = 0; g < genes; ++g)
        factors_[g] = g < static_cast<size_t>(nN) ? nNumerator(fills_[g], kLiebig_) : sNumerator(fills_[g], kc_);
    validTo_ = 0;
    firstDivisor_.clear();
    divisors_.clear();
}

void LiebigIncreaser::Terms::addGene(std::span<const float> alleleValues) {
    const size_t g = firstDivisor_.size();
    if (g >= fills_.size()) return;
    validTo_ = 0;
    firstDivisor_.push_back(divisors_.size());
    const double s = fills_[g];
    const bool nGene = g < static_cast<size_t>(nN_);
    for (float value : alleleValues)
        divisors_.push_back(nGene ? nDivisor(s, value, kc_) : sDivisor(s, value, kLiebig_));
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
