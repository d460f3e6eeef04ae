#include "output/SpectrumSeries.h"

#include <algorithm>
#include <cstring>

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
    bool sameValues = false;
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        // Compared bit for bit: values that compare equal but print
        // differently (0 and -0) keep their own copy.
        sameValues = last.valueCount == values.size() && last.concentrationCount == concentrations.size() &&
                     (values.empty() ||
                      std::memcmp(values_.data() + last.valuesAt, values.data(), values.size_bytes()) == 0);
    }
    if (!sameValues) {
        runs_.push_back(Run{size_, values_.size(), concentrations_.size(), static_cast<uint32_t>(values.size()),
                            static_cast<uint32_t>(concentrations.size())});
        values_.insert(values_.end(), values.begin(), values.end());
    }
    if (concentrations_.capacity() == 0 && expectedSnapshots_ > 0)
        concentrations_.reserve(expectedSnapshots_ * concentrations.size());
    concentrations_.insert(concentrations_.end(), concentrations.begin(), concentrations.end());
    ++size_;
}

void SpectrumSeries::clear() {
    runs_.clear();
    emptySeriesList(values_);
    emptySeriesList(concentrations_);
    size_ = 0;
}
