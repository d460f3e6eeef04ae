#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/BlockChain.h"

// One recorded state of a gene as a series keeps it: its allele values
// (ascending) and their concentrations, read in place. Valid until the series
// changes.
struct SpectrumSnapshotView {
    std::span<const float> values;
    std::span<const float> concentrations;
};

// The recorded states of one gene, one per recorded generation, oldest first
// (model 2). Stored compactly: every snapshot keeps its concentrations, and a
// run of consecutive snapshots with the same allele values shares one copy of
// them, in blocks taken as the snapshots come. Emptied at every swap, which
// gives the blocks back to the pool the next period takes them from (see
// BlockChain), so that recording allocates nothing once a history period has
// been held.
class SpectrumSeries {
public:
    SpectrumSeries() = default;
    // A copy holds the same snapshots in blocks of its own.
    SpectrumSeries(const SpectrumSeries& other);
    SpectrumSeries& operator=(const SpectrumSeries& other);
    SpectrumSeries(SpectrumSeries&&) noexcept = default;
    SpectrumSeries& operator=(SpectrumSeries&&) noexcept = default;

    // Number of snapshots held.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Snapshot k, oldest first (k < size()).
    SpectrumSnapshotView operator[](size_t k) const;
    SpectrumSnapshotView front() const { return (*this)[0]; }
    SpectrumSnapshotView back() const { return (*this)[size_ - 1]; }

    // Calls visit(k, snapshot) for every snapshot k from `first` on, oldest
    // first: what reading (*this)[k] for each gives, without looking for its
    // run and block anew every time.
    template <class Visit>
    void forEach(size_t first, Visit&& visit) const;

    // Appends a snapshot of the given lists.
    void append(std::span<const float> values, std::span<const float> concentrations) {
        // The usual case inline: a few values, as in the snapshot before
        // (bit for bit), and as many concentrations; only these are stored.
        if (size_ > 0 && values.size() == lastValueCount_ && concentrations.size() == lastConcentrationCount_ &&
            values.size() <= keptValues) {
            bool same = true;
            for (size_t i = 0; i < values.size(); ++i)
                same &= std::bit_cast<uint32_t>(lastValues_[i]) == std::bit_cast<uint32_t>(values[i]);
            if (same) {
                float* stored = reinterpret_cast<float*>(chain_.append(concentrations.size_bytes(), alignof(float)));
                for (size_t i = 0; i < concentrations.size(); ++i) stored[i] = concentrations[i];
                ++size_;
                return;
            }
        }
        appendRun(values, concentrations);
    }
    // The bytes of the blocks holding the snapshots.
    size_t bytesHeld() const { return chain_.bytesHeld(); }
    // Forgets every snapshot and gives the blocks back to the pool.
    void clear();

private:
    // append for any other snapshot (it may start a run).
    void appendRun(std::span<const float> values, std::span<const float> concentrations);

    // Consecutive snapshots with the same allele values (bit for bit) and
    // the same number of concentrations.
    struct Run {
        size_t firstSnapshot;
        const float* values;
        BlockChain::Stretch concentrations;
        uint32_t valueCount;
        uint32_t concentrationCount;
    };
    // The last run's value and concentration counts, and its values when it
    // has few (a gene holds a few alleles): the comparison of a new
    // snapshot's values then reads this object only.
    static constexpr size_t keptValues = 4;
    std::array<float, keptValues> lastValues_{};
    uint32_t lastValueCount_ = 0;
    uint32_t lastConcentrationCount_ = 0;
    std::vector<Run> runs_;
    // The values of every run, each followed by its snapshots' concentrations.
    BlockChain chain_;
    size_t size_ = 0;
};

template <class Visit>
void SpectrumSeries::forEach(size_t first, Visit&& visit) const {
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const size_t end = r + 1 < runs_.size() ? runs_[r + 1].firstSnapshot : size_;
        if (end <= first) continue;
        const std::span<const float> values(run.values, run.valueCount);
        const BlockChain::Stretch& stretch = run.concentrations;
        // The run's snapshots follow each other within a block: a block is
        // looked up only where one starts.
        size_t j = std::max(first, run.firstSnapshot) - run.firstSnapshot;
        const std::byte* at = nullptr;
        size_t leftInBlock = 0;
        for (size_t k = run.firstSnapshot + j; k < end; ++k, ++j) {
            if (leftInBlock == 0) {
                at = chain_.locate(stretch, j);
                if (stretch.bytes == 0)
                    leftInBlock = end - k;
                else if (j < stretch.inFirst)
                    leftInBlock = stretch.inFirst - j;
                else
                    leftInBlock = stretch.perBlock - (j - stretch.inFirst) % stretch.perBlock;
            }
            visit(k, SpectrumSnapshotView{values, std::span<const float>(reinterpret_cast<const float*>(at),
                                                                         run.concentrationCount)});
            at += stretch.bytes;
            --leftInBlock;
        }
    }
}
