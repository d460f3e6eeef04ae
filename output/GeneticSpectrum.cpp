#include "output/GeneticSpectrum.h"

#include <cmath>
#include <utility>

namespace {

// Divides every concentration by their sum; a zero sum leaves them as they are.
void normalise(std::vector<float>& concentrations) {
    float sum = 0.0f;
    for (float c : concentrations) sum += c;
    if (sum == 0.0f) return;
    for (float& c : concentrations) c /= sum;
}

// The gene name as stored: production (type 2) genes carry the prefix "P".
std::string storedName(uint32_t type, std::string name) {
    if (type == 2) return "P" + name;
    return name;
}

}  // namespace

GeneticSpectrumVector::GeneticSpectrumVector(uint32_t num, std::vector<float> values,
                                             std::vector<float> concentrations, uint32_t type, std::string name)
    : num_(num), values_(std::move(values)), concentrations_(std::move(concentrations)) {
    type_ = type;
    name_ = storedName(type, std::move(name));
    // A caller that passes fewer concentrations than values gets share 0 for the rest.
    concentrations_.resize(values_.size(), 0.0f);
    normalise(concentrations_);
}

GeneticSpectrumVector::GeneticSpectrumVector(uint32_t num, float value, uint32_t type, std::string name)
    : num_(num), values_{value}, concentrations_{1.0f} {
    type_ = type;
    name_ = storedName(type, std::move(name));
}

void GeneticSpectrumVector::addAllele(float value, float weight) {
    // Without alleles there is nothing to weigh against: the value becomes the only allele.
    if (values_.empty()) {
        values_.push_back(value);
        concentrations_.push_back(1.0f);
        return;
    }
    const float t = tolerance_;
    if (value > values_.back() + t) {
        values_.push_back(value);
        concentrations_.push_back(weight);
    } else if (value < values_.front() - t) {
        values_.insert(values_.begin(), value);
        concentrations_.insert(concentrations_.begin(), weight);
    } else {
        for (size_t i = 0; i < values_.size(); ++i) {
            const float a = values_[i];
            if (a - t > value) {
                values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(i), value);
                concentrations_.insert(concentrations_.begin() + static_cast<std::ptrdiff_t>(i), weight);
                break;
            }
            if (a - t <= value && value <= a + t) {
                concentrations_[i] += weight;
                break;
            }
        }
    }
    // The old population keeps 1 / (1 + w) of itself; the new carriers hold w / (1 + w).
    for (float& c : concentrations_) c /= weight + 1.0f;
}

void GeneticSpectrumVector::merge(const GeneticSpectrum& other, float weight) {
    // Only allele-list spectra can be merged; any other form is left alone.
    const auto* that = dynamic_cast<const GeneticSpectrumVector*>(&other);
    if (that == nullptr) return;
    std::vector<float> values;
    std::vector<float> concentrations;
    merge(*that, weight, values, concentrations);
}

void GeneticSpectrumVector::merge(const GeneticSpectrumVector& other, float weight, std::vector<float>& values,
                                  std::vector<float>& concentrations) {
    merge(std::span<const float>(other.values_), std::span<const float>(other.concentrations_), weight, values,
          concentrations);
}

void GeneticSpectrumVector::mergeWalk(std::span<const float> b, std::span<const float> cb, float weight,
                                      std::vector<float>& values, std::vector<float>& concentrations) {
    // New shares of an allele held by this spectrum only, by the other only,
    // or by both. An infinite weight is taken at its limit: the other
    // spectrum's shares replace these, and values held here only keep share 0.
    const float w = weight;
    const bool infinite = std::isinf(w) && w > 0.0f;
    auto ownShare = [&](float c) { return infinite ? 0.0f : c / (w + 1.0f); };
    auto otherShare = [&](float c) { return infinite ? c : w * c / (w + 1.0f); };
    auto jointShare = [&](float own, float theirs) { return infinite ? theirs : (own + w * theirs) / (w + 1.0f); };

    const std::vector<float>& a = values_;
    std::vector<float>& ca = concentrations_;
    const float t = tolerance_;

    // Both ascending lists are walked at once; values within the tolerance
    // are one allele. A first walk finds whether every other value joins an
    // allele of this list: then the merged list has this list's values, and
    // each share is replaced where it stands (an element is read before it
    // is written, so the other list may be this one).
    bool joinsOnly = true;
    {
        size_t i = 0;
        size_t j = 0;
        while (i < a.size() && j < b.size()) {
            if (std::fabs(a[i] - b[j]) <= t) {
                ++i;
                ++j;
            } else if (a[i] < b[j]) {
                ++i;
            } else {
                joinsOnly = false;
                break;
            }
        }
        if (j < b.size()) joinsOnly = false;
    }
    if (joinsOnly) {
        size_t j = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (j < b.size() && std::fabs(a[i] - b[j]) <= t) {
                ca[i] = jointShare(ca[i], cb[j]);
                ++j;
            } else {
                ca[i] = ownShare(ca[i]);
            }
        }
        return;
    }

    values.clear();
    concentrations.clear();
    values.reserve(a.size() + b.size());
    concentrations.reserve(a.size() + b.size());
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::fabs(a[i] - b[j]) <= t) {
            values.push_back(a[i]);
            concentrations.push_back(jointShare(ca[i], cb[j]));
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            values.push_back(a[i]);
            concentrations.push_back(ownShare(ca[i]));
            ++i;
        } else {
            values.push_back(b[j]);
            concentrations.push_back(otherShare(cb[j]));
            ++j;
        }
    }
    for (; i < a.size(); ++i) {
        values.push_back(a[i]);
        concentrations.push_back(ownShare(ca[i]));
    }
    for (; j < b.size(); ++j) {
        values.push_back(b[j]);
        concentrations.push_back(otherShare(cb[j]));
    }
    // The merged lists change places with the old ones, which become the
    // next merge's scratch (their storage is kept, not freed).
    values_.swap(values);
    concentrations_.swap(concentrations);
}

namespace {
// The lists from `l` on that pair one to one with the N alleles `values`
// (shares `shares`, tolerance t) merged in order, the shares kept in
// registers meanwhile; returns the first list that does not pair.
template <size_t N>
size_t mergePairedRun(const float* values, float* shares, float t, std::span<const WeightedAlleles> lists, size_t l) {
    float a[N];
    float c[N];
    for (size_t i = 0; i < N; ++i) {
        a[i] = values[i];
        c[i] = shares[i];
    }
    for (; l < lists.size(); ++l) {
        const WeightedAlleles& list = lists[l];
        if (list.count != N) break;
        bool paired = true;
        for (size_t i = 0; i < N; ++i) paired &= std::fabs(a[i] - list.values[i]) <= t;
        if (!paired) break;
        const float w = list.weight;
        if (std::isinf(w) && w > 0.0f) {
            for (size_t i = 0; i < N; ++i) c[i] = list.concentrations[i];
        } else {
            const float d = w + 1.0f;
            for (size_t i = 0; i < N; ++i) c[i] = (c[i] + w * list.concentrations[i]) / d;
        }
    }
    for (size_t i = 0; i < N; ++i) shares[i] = c[i];
    return l;
}
}  // namespace

void GeneticSpectrumVector::mergeInOrder(std::span<const WeightedAlleles> lists, std::vector<float>& scratchValues,
                                         std::vector<float>& scratchConcentrations) {
    size_t l = 0;
    while (l < lists.size()) {
        // The usual case (every list holds the same few alleles) with the
        // shares at hand; they are stored back before any other merge.
        const float* values = values_.data();
        float* shares = concentrations_.data();
        switch (values_.size()) {
            case 1: l = mergePairedRun<1>(values, shares, tolerance_, lists, l); break;
            case 2: l = mergePairedRun<2>(values, shares, tolerance_, lists, l); break;
            case 3: l = mergePairedRun<3>(values, shares, tolerance_, lists, l); break;
            case 4: l = mergePairedRun<4>(values, shares, tolerance_, lists, l); break;
            default: break;
        }
        if (l == lists.size()) return;
        // A list that does not pair one to one, or a spectrum of no or many alleles.
        const WeightedAlleles& list = lists[l];
        merge(std::span<const float>(list.values, list.count), std::span<const float>(list.concentrations, list.count),
              list.weight, scratchValues, scratchConcentrations);
        ++l;
    }
}

float GeneticSpectrumVector::dominantValue() const {
    if (values_.empty()) return 0.0f;
    float best = 0.0f;
    size_t bestPosition = 0;
    for (size_t i = 0; i < concentrations_.size(); ++i) {
        if (concentrations_[i] > best) {
            best = concentrations_[i];
            bestPosition = i;
        }
    }
    return values_[bestPosition];
}

float GeneticSpectrumVector::valueByRank(int32_t mode, int64_t k) const {
    if (values_.empty()) return 0.0f;
    const int64_t count = static_cast<int64_t>(values_.size());
    if (mode == 1) {
        if (k >= 1 && k < count) return values_[static_cast<size_t>(count - k)];
        return values_.front();
    }
    if (k < 0) return values_.front();
    if (k >= count) return values_.back();
    return values_[static_cast<size_t>(k)];
}

float GeneticSpectrumVector::drawValue(double u) const {
    if (values_.empty()) return 0.0f;
    float sum = 0.0f;
    for (size_t i = 0; i < concentrations_.size(); ++i) {
        sum += concentrations_[i];
        if (sum >= u) return values_[i];
    }
    return values_.back();
}
