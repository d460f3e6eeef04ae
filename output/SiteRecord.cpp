#include "output/SiteRecord.h"

#include <utility>

void SiteRecord::append(std::vector<double> sizes, std::vector<float> nsConcentrations,
                        std::vector<float> ssConcentrations) {
    populationSizes_.push_back(std::move(sizes));
    nsSnapshots_.push_back(std::move(nsConcentrations));
    ssSnapshots_.push_back(std::move(ssConcentrations));
}

void SiteRecord::clear() {
    populationSizes_.clear();
    nsSnapshots_.clear();
    ssSnapshots_.clear();
}

double SiteRecord::sizeAt(size_t t, size_t p) const {
    if (t >= populationSizes_.size()) return 0.0;
    const std::vector<double>& entry = populationSizes_[t];
    return p < entry.size() ? entry[p] : 0.0;
}
