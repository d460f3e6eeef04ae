#include "output/AlleleTable.h"

#include <cmath>

bool AlleleTable::sameAllele(float a, float b) {
    const float difference = a - b;
    return std::fabs(difference) < 0.001f;
}

void AlleleTable::add(size_t slot, float value, double concentration) {
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    for (Pair& pair : slots_[slot]) {
        if (sameAllele(pair.value, value)) {
            pair.concentration += concentration;
            return;
        }
    }
    slots_[slot].push_back(Pair{value, concentration});
}

const std::vector<AlleleTable::Pair>& AlleleTable::slot(size_t s) const {
    static const std::vector<Pair> none;
    return s < slots_.size() ? slots_[s] : none;
}

std::optional<double> AlleleTable::concentrationOf(size_t slot, float value) const {
    for (const Pair& pair : this->slot(slot)) {
        if (sameAllele(pair.value, value)) return pair.concentration;
    }
    return std::nullopt;
}
