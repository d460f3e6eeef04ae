/*
 * Implements the parts of the series kept out of line: copying snapshot by snapshot, reading a
 * snapshot through its run, and appending a snapshot that the inline append did not take. Runs are
 * ordered by firstSnapshot, and each run's concentrations form one Stretch in the chain. Reading
 * snapshot k therefore finds its run first, then locates entry k - firstSnapshot of that stretch.
 */
#include "output/SpectrumSeries.h"

#include <algorithm>
#include <bit>
#include <cstring>

SpectrumSeries::SpectrumSeries(const SpectrumSeries& other) { *this = other; }

SpectrumSeries& SpectrumSeries::operator=(const SpectrumSeries& other) {
    // Self-assignment returns early, because clear would otherwise empty the source before it is
    // read.
    if (this == &other) return *this;
    clear();
    // Appending again rebuilds every run in this object's own chain, so the copy shares no blocks
    // with the source. The same runs reappear, since consecutive equal values compare equal bit
    // for bit again.
    for (size_t k = 0; k < other.size(); ++k) {
        const SpectrumSnapshotView snapshot = other[k];
        append(snapshot.values, snapshot.concentrations);
    }
    return *this;
}

SpectrumSnapshotView SpectrumSeries::operator[](size_t k) const {
    // The last run that starts at or before snapshot k (most often the
    // last run: the values of a gene seldom change).
    const Run& run = k >= runs_.back().firstSnapshot
                         ? runs_.back()
                         : *(std::upper_bound(runs_.begin(), runs_.end(), k,
                                              [](size_t snapshot, const Run& r) { return snapshot < r.firstSnapshot; }) -
                             1);
    // The snapshot's offset within its run picks its concentrations in the run's stretch: for a
    // run starting at snapshot 5, snapshot 7 is entry 2.
    const float* concentrations =
        reinterpret_cast<const float*>(chain_.locate(run.concentrations, k - run.firstSnapshot));
    return SpectrumSnapshotView{std::span<const float>(run.values, run.valueCount),
                                std::span<const float>(concentrations, run.concentrationCount)};
}

void SpectrumSeries::appendRun(std::span<const float> values, std::span<const float> concentrations) {
    // Compared bit for bit: values that compare equal but print differently
    // (0 and -0) keep their own copy.
    bool sameValues = size_ > 0 && lastValueCount_ == values.size() && lastConcentrationCount_ == concentrations.size();
    if (sameValues) {
        // The values to compare are in lastValues_ when there are at most keptValues of them;
        // otherwise they are the last run's own copy in the chain.
        const float* kept = values.size() <= keptValues ? lastValues_.data() : runs_.back().values;
        for (size_t i = 0; sameValues && i < values.size(); ++i)
            sameValues = std::bit_cast<uint32_t>(kept[i]) == std::bit_cast<uint32_t>(values[i]);
    }
    const float* runValues = nullptr;
    if (!sameValues) {
        std::byte* stored = chain_.append(values.size_bytes(), alignof(float));
        if (!values.empty()) std::memcpy(stored, values.data(), values.size_bytes());
        runValues = reinterpret_cast<const float*>(stored);
        lastValueCount_ = static_cast<uint32_t>(values.size());
        lastConcentrationCount_ = static_cast<uint32_t>(concentrations.size());
        if (values.size() <= keptValues) std::copy(values.begin(), values.end(), lastValues_.begin());
    }
    BlockChain::Place place;
    std::byte* stored = chain_.append(concentrations.size_bytes(), alignof(float), &place);
    if (!concentrations.empty()) std::memcpy(stored, concentrations.data(), concentrations.size_bytes());
    if (!sameValues)
        runs_.push_back(Run{size_, runValues, chain_.stretchFrom(place, concentrations.size_bytes()),
                            static_cast<uint32_t>(values.size()), static_cast<uint32_t>(concentrations.size())});
    ++size_;
}

void SpectrumSeries::clear() {
    runs_.clear();
    chain_.clear();
    size_ = 0;
}
