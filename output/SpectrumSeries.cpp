#include "output/SpectrumSeries.h"

#include <algorithm>
#include <bit>

#include "output/SeriesStorage.h"

SpectrumSnapshotView SpectrumSeries::operator[](size_t k) const {
    // The last run that starts at or before snapshot k.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), k,
                                        [](size_t snapshot, const Run& run) { return snapshot < run.firstSnapshot; });
    const Run& run = *(after - 1);
    const size_t concentrationsAt = run.concentrationsAt + (k - run.firstSnapshot) * run.concentrationCount;
    return SpectrumSnapshotView{std::span<const float>(values_.data() + run.valuesAt, run.valueCount),
                                std::span<const float>(concentrations_.data() + concentrationsAt,
                                                       run.concentrationCount)};
}

void SpectrumSeries::append(std::span<const float> values, std::span<const float> concentrations) {
    // Compared bit for bit: values that compare equal but print differently
    // (0 and -0) keep their own copy.
    bool sameValues = size_ > 0 && lastValueCount_ == values.size() && lastConcentrationCount_ == concentrations.size();
    if (sameValues) {
        const float* kept =
            values.size() <= keptValues ? lastValues_.data() : values_.data() + runs_.back().valuesAt;
        for (size_t i = 0; sameValues && i < values.size(); ++i)
            sameValues = std::bit_cast<uint32_t>(kept[i]) == std::bit_cast<uint32_t>(values[i]);
    }
    if (!sameValues) {
        runs_.push_back(Run{size_, values_.size(), concentrations_.size(), static_cast<uint32_t>(values.size()),
                            static_cast<uint32_t>(concentrations.size())});
        values_.insert(values_.end(), values.begin(), values.end());
        lastValueCount_ = static_cast<uint32_t>(values.size());
        lastConcentrationCount_ = static_cast<uint32_t>(concentrations.size());
        if (values.size() <= keptValues) std::copy(values.begin(), values.end(), lastValues_.begin());
    }
    if (concentrations_.capacity() == 0 && expectedSnapshots_ > 0)
        concentrations_.reserve(expectedSnapshots_ * concentrations.size());
    for (float concentration : concentrations) concentrations_.push_back(concentration);
    ++size_;
}

void SpectrumSeries::clear() {
    runs_.clear();
    emptySeriesList(values_);
    emptySeriesList(concentrations_);
    size_ = 0;
}
