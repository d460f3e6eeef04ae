#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
// them. Emptied at every swap without giving its storage back, so that
// recording allocates nothing once a history period has been held.
class SpectrumSeries {
public:
    // Number of snapshots held.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Snapshot k, oldest first (k < size()).
    SpectrumSnapshotView operator[](size_t k) const;
    SpectrumSnapshotView front() const { return (*this)[0]; }
    SpectrumSnapshotView back() const { return (*this)[size_ - 1]; }

    // Appends a snapshot of the given lists.
    void append(std::span<const float> values, std::span<const float> concentrations);
    // The number of snapshots a history period brings (0: unknown), so that
    // the first period's storage is taken at its size at once.
    void expectSnapshots(size_t count) { expectedSnapshots_ = count; }
    // How many concentrations the storage holds without growing.
    size_t capacity() const { return concentrations_.capacity(); }
    // Forgets every snapshot; the storage is kept (a store much larger than
    // the snapshots it held is cut down to their size once).
    void clear();

private:
    // Consecutive snapshots with the same allele values (bit for bit) and
    // the same number of concentrations.
    struct Run {
        size_t firstSnapshot;
        size_t valuesAt;
        size_t concentrationsAt;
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
    std::vector<float> values_;
    std::vector<float> concentrations_;
    size_t size_ = 0;
    size_t expectedSnapshots_ = 0;
};
