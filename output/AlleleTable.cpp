#include "output/AlleleTable.h"

#include <cmath>

bool AlleleTable::sameAllele(float a, float b) {
    const float difference = a - b;
    return std::fabs(difference) < 0.001f;
}

void AlleleTable::add(size_t slot, float value, double concentration) {
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(pairs_.size()));
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    const uint32_t end = ends_[slot];
    for (uint32_t p = begin; p < end; ++p) {
        if (sameAllele(pairs_[p].value, value)) {
            pairs_[p].concentration += concentration;
            return;
        }
    }
    pairs_.insert(pairs_.begin() + end, Pair{value, concentration});
    for (size_t s = slot; s < ends_.size(); ++s) ++ends_[s];
}

std::span<const AlleleTable::Pair> AlleleTable::slot(size_t s) const {
    if (s >= ends_.size()) return {};
    const uint32_t begin = s == 0 ? 0 : ends_[s - 1];
    return std::span<const Pair>(pairs_.data() + begin, ends_[s] - begin);
}

std::optional<double> AlleleTable::concentrationOf(size_t slot, float value) const {
    for (const Pair& pair : this->slot(slot)) {
        if (sameAllele(pair.value, value)) return pair.concentration;
    }
    return std::nullopt;
}
