#include "output/AlleleTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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
    const float* values = values_.data() + begin;
    if (order_.empty()) {
        // Few pairs: the first one (in order of appearance) that matches.
        for (uint32_t at = 0; at < end - begin; ++at)
            if (sameAllele(values[at], value)) return {at, 0};
        return {std::nullopt, 0};
    }
    const uint32_t* first = order_.data() + begin;
    const uint32_t* last = order_.data() + end;
    auto valueBelow = [values](uint32_t position, float v) { return before(values[position], v); };
    const uint32_t orderAt = static_cast<uint32_t>(std::lower_bound(first, last, value, valueBelow) - first);
    if (std::isnan(value)) return {std::nullopt, orderAt};
    // The pairs whose value lies within the margin around v; the first of
    // them (in order of appearance) that matches is the allele.
    std::optional<uint32_t> match;
    for (const uint32_t* at = std::lower_bound(first, last, value - searchMargin, valueBelow); at != last; ++at) {
        const float candidate = values[*at];
        if (std::isnan(candidate) || candidate > value + searchMargin) break;
        if (sameAllele(candidate, value) && (!match || *at < *match)) match = *at;
    }
    return {match, orderAt};
}

void AlleleTable::add(size_t slot, float value, double concentration) {
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(values_.size()));
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    const uint32_t end = ends_[slot];
    if (order_.empty()) {
        // Few pairs (the usual table): the walk of find(), done here.
        const float* values = values_.data();
        for (uint32_t at = begin; at < end; ++at)
            if (sameAllele(values[at], value)) {
                concentrations_[at] += concentration;
                return;
            }
        append(slot, begin, end, 0, value, concentration);
        return;
    }
    const Found found = find(slot, value);
    if (found.position) {
        concentrations_[begin + *found.position] += concentration;
        return;
    }
    append(slot, begin, end, found.orderAt, value, concentration);
}

size_t AlleleTable::place(size_t slot, float value, double concentration, bool& appended) {
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(values_.size()));
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    const uint32_t end = ends_[slot];
    appended = false;
    if (order_.empty()) {
        const float* values = values_.data();
        for (uint32_t at = begin; at < end; ++at)
            if (sameAllele(values[at], value)) return at;
        append(slot, begin, end, 0, value, concentration);
        appended = true;
        return end;
    }
    const Found found = find(slot, value);
    if (found.position) return begin + *found.position;
    append(slot, begin, end, found.orderAt, value, concentration);
    appended = true;
    return end;
}

void AlleleTable::placeAndRemember(size_t slot, const float* values, size_t count, double concentration,
                                   uint32_t* places) {
    if (count == 0) return;
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(values_.size()));
    const bool memorable = count <= memoValues;
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    for (size_t i = 0; i < count; ++i) {
        const float value = values[i];
        const uint32_t end = ends_[slot];
        if (order_.empty()) {
            const float* known = values_.data();
            uint32_t at = begin;
            while (at < end && !sameAllele(known[at], value)) ++at;
            if (at == end) append(slot, begin, end, 0, value, concentration);
            places[i] = at;
            continue;
        }
        const Found found = find(slot, value);
        if (found.position) {
            places[i] = begin + *found.position;
        } else {
            append(slot, begin, end, found.orderAt, value, concentration);
            places[i] = end;
        }
    }
    if (!memorable) return;
    // Finite values that made pairs now find them at the places they were
    // given: no earlier pair of the slot matched them, nor did a pair they
    // made. A value that is not finite matches nothing, not even itself, and
    // makes a pair every time.
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return;
    if (slot >= memos_.size()) memos_.resize(slot + 1);
    PlaceMemo& memo = memos_[slot];
    memo.clearing = clearing_;
    memo.pairs = values_.size();
    memo.count = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&memo.bits[i], &values[i], sizeof(uint32_t));
        memo.places[i] = places[i];
    }
}

const uint32_t* AlleleTable::placeSlotsAfresh(const float* values, const uint32_t* ends, uint32_t first,
                                              size_t slotCount, double concentration, uint64_t& distinct) {
    const size_t count = slotCount == 0 ? 0 : ends[slotCount - 1] - first;
    SlotsMemo& memo = slotsMemo_;
    distinct = 0;
    bool finite = true;
    memo.places.resize(count);
    uint32_t* places = memo.places.data();
    uint32_t begin = 0;
    for (size_t s = 0; s < slotCount; ++s) {
        const uint32_t end = ends[s] - first;
        const size_t slotValues = end - begin;
        placeAll(s, values + begin, slotValues, concentration, places + begin);
        bool different = s < 64 && slotValues <= 8;
        for (size_t i = 1; different && i < slotValues; ++i)
            for (size_t j = 0; different && j < i; ++j) different = places[begin + i] != places[begin + j];
        if (different) distinct |= uint64_t{1} << s;
        for (size_t i = begin; i < end; ++i) finite = finite && std::isfinite(values[i]);
        begin = end;
    }
    // A value that is not finite makes a pair every time: nothing to keep.
    memo.clearing = finite ? clearing_ : 0;
    memo.pairs = values_.size();
    memo.distinct = distinct;
    memo.ends.resize(slotCount);
    for (size_t s = 0; s < slotCount; ++s) memo.ends[s] = ends[s] - first;
    memo.bits.resize(count);
    if (count > 0) std::memcpy(memo.bits.data(), values, count * sizeof(uint32_t));
    return places;
}

void AlleleTable::addSlot(size_t slot, std::span<const float> values, std::span<const double> concentrations) {
    if (values.empty()) return;
    if (slot >= ends_.size()) ends_.resize(slot + 1, static_cast<uint32_t>(values_.size()));
    // A finite value is the same allele as itself, so a value equal (bit for
    // bit) to the one before goes to the pair that one went to: pairs of a
    // slot keep their places while values are added to it. A value that is
    // not the same allele as itself (infinite, not-a-number) is looked up
    // every time, as add() does.
    uint32_t previousBits = 0;
    size_t previousAt = 0;
    bool previous = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const float value = values[i];
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (previous && bits == previousBits) {
            concentrations_[previousAt] += concentrations[i];
            continue;
        }
        previous = false;
        if (!std::isfinite(value)) {
            add(slot, value, concentrations[i]);
            continue;
        }
        const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
        const uint32_t end = ends_[slot];
        size_t at = end;
        if (order_.empty()) {
            const float* known = values_.data();
            for (uint32_t k = begin; k < end; ++k)
                if (sameAllele(known[k], value)) {
                    at = k;
                    break;
                }
            if (at == end) append(slot, begin, end, 0, value, concentrations[i]);
            else concentrations_[at] += concentrations[i];
        } else {
            const Found found = find(slot, value);
            if (found.position) {
                at = begin + *found.position;
                concentrations_[at] += concentrations[i];
            } else {
                append(slot, begin, end, found.orderAt, value, concentrations[i]);
            }
        }
        previousBits = bits;
        previousAt = at;
        previous = true;
    }
}

void AlleleTable::append(size_t slot, uint32_t begin, uint32_t end, uint32_t orderAt, float value,
                         double concentration) {
    if (end == values_.size()) {
        values_.push_back(value);
        concentrations_.push_back(concentration);
    } else {
        values_.insert(values_.begin() + end, value);
        concentrations_.insert(concentrations_.begin() + end, concentration);
    }
    if (!order_.empty()) order_.insert(order_.begin() + begin + orderAt, end - begin);
    for (size_t s = slot; s < ends_.size(); ++s) ++ends_[s];
    if (order_.empty() && end + 1 - begin >= orderFrom) buildOrder();
}

void AlleleTable::clear(size_t slotCount) {
    ++clearing_;
    values_.clear();
    concentrations_.clear();
    order_.clear();
    ends_.assign(slotCount, 0);
}

void AlleleTable::buildOrder() {
    order_.resize(values_.size());
    uint32_t begin = 0;
    for (const uint32_t end : ends_) {
        const float* values = values_.data() + begin;
        uint32_t* first = order_.data() + begin;
        for (uint32_t at = 0; at < end - begin; ++at) first[at] = at;
        std::sort(first, first + (end - begin),
                  [values](uint32_t a, uint32_t b) { return before(values[a], values[b]); });
        begin = end;
    }
}

std::optional<double> AlleleTable::concentrationOf(size_t slot, float value) const {
    if (slot >= ends_.size()) return std::nullopt;
    const Found found = find(slot, value);
    if (!found.position) return std::nullopt;
    const uint32_t begin = slot == 0 ? 0 : ends_[slot - 1];
    return concentrations_[begin + *found.position];
}
