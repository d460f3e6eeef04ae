#include "output/AlleleTable.h"

#include <algorithm>
#include <cmath>

bool AlleleTable::sameAllele(float a, float b) {
    const float difference = a - b;
    return std::fabs(difference) < 0.001f;
}

namespace {
// A total order of allele values: not-a-number after every number.
bool before(float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); }
// Wider than the matching tolerance, so that every value that matches lies
// inside the searched window whatever the rounding of the difference.
constexpr float searchMargin = 0.002f;
// A slot of this many pairs makes the table keep its value order.
constexpr uint32_t orderFrom = 32;
}  // namespace

AlleleTable::Found AlleleTable::find(size_t slot, float value) const {
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    const uint32_t end = ends_[slot];
    const Pair* pairs = pairs_.data() + begin;
    if (order_.empty()) {
        // Few pairs: the first one (in order of appearance) that matches.
        for (uint32_t at = 0; at < end - begin; ++at)
            if (sameAllele(pairs[at].value, value)) return {at, 0};
        return {std::nullopt, 0};
    }
    const uint32_t* first = order_.data() + begin;
    const uint32_t* last = order_.data() + end;
    auto valueBelow = [pairs](uint32_t position, float v) { return before(pairs[position].value, v); };
    const uint32_t orderAt = static_cast<uint32_t>(std::lower_bound(first, last, value, valueBelow) - first);
    if (std::isnan(value)) return {std::nullopt, orderAt};
    // The pairs whose value lies within the margin around v; the first of
    // them (in order of appearance) that matches is the allele.
    std::optional<uint32_t> match;
    for (const uint32_t* at = std::lower_bound(first, last, value - searchMargin, valueBelow); at != last; ++at) {
        const float candidate = pairs[*at].value;
        if (std::isnan(candidate) || candidate > value + searchMargin) break;
        if (sameAllele(candidate, value) && (!match || *at < *match)) match = *at;
    }
    return {match, orderAt};
}

void AlleleTable::add(size_t slot, float value, double concentration) {
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(pairs_.size()));
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    const uint32_t end = ends_[slot];
    const Found found = find(slot, value);
    if (found.position) {
        pairs_[begin + *found.position].concentration += concentration;
        return;
    }
    pairs_.insert(pairs_.begin() + end, Pair{value, concentration});
    if (!order_.empty()) order_.insert(order_.begin() + begin + found.orderAt, end - begin);
    for (size_t s = slot; s < ends_.size(); ++s) ++ends_[s];
    if (order_.empty() && end + 1 - begin >= orderFrom) buildOrder();
}

void AlleleTable::buildOrder() {
    order_.resize(pairs_.size());
    uint32_t begin = 0;
    for (const uint32_t end : ends_) {
        const Pair* pairs = pairs_.data() + begin;
        uint32_t* first = order_.data() + begin;
        for (uint32_t at = 0; at < end - begin; ++at) first[at] = at;
        std::sort(first, first + (end - begin),
                  [pairs](uint32_t a, uint32_t b) { return before(pairs[a].value, pairs[b].value); });
        begin = end;
    }
}

std::span<const AlleleTable::Pair> AlleleTable::slot(size_t s) const {
    if (s >= ends_.size()) return {};
    const uint32_t begin = s == 0 ? 0 : ends_[s - 1];
    return std::span<const Pair>(pairs_.data() + begin, ends_[s] - begin);
}

std::optional<double> AlleleTable::concentrationOf(size_t slot, float value) const {
    if (slot >= ends_.size()) return std::nullopt;
    const Found found = find(slot, value);
    if (!found.position) return std::nullopt;
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    return pairs_[begin + *found.position].concentration;
}
