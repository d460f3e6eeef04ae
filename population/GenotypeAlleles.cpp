/*
 * Keeps the five allele lists of a genotype in one contiguous array, with ends_ holding each
 * list's cumulative end offset. Every change goes through openGap or closeGap, which shift the
 * later values. Then the end of the changed list and of every later list moves by the same amount.
 */
#include "population/GenotypeAlleles.h"

#include <algorithm>
#include <stdexcept>

GenotypeAlleles::GenotypeAlleles(std::initializer_list<std::initializer_list<float>> lists) {
    // More than five lists throw; fewer leave the remaining lists untouched.
    if (lists.size() > TYPES) throw std::invalid_argument("a genotype has five allele lists");
    size_t t = 0;
    for (const std::initializer_list<float>& list : lists) assign(t++, list.begin(), list.size());
}

GenotypeAlleles::GenotypeAlleles(const std::array<std::vector<float>, TYPES>& lists) {
    for (size_t t = 0; t < TYPES; ++t) assign(t, lists[t].data(), lists[t].size());
}

std::array<std::vector<float>, GenotypeAlleles::TYPES> GenotypeAlleles::toLists() const {
    std::array<std::vector<float>, TYPES> lists;
    for (size_t t = 0; t < TYPES; ++t) lists[t] = (*this)[t].toVector();
    return lists;
}

void GenotypeAlleles::openGap(size_t position, size_t added) {
    const size_t had = count();
    const size_t needed = had + added;
    // The count is capped at UINT16_MAX because capacity_ and the ends are 16-bit.
    if (needed > UINT16_MAX) throw std::length_error("too many allele values in one genotype");
    if (needed > capacity_) {
        // A block of its own, growing by half again so that a list built
        // value by value moves a few times only.
        const size_t room = std::min<size_t>(UINT16_MAX, std::max(needed, had + had / 2));
        float* block = new float[room];
        const float* from = data();
        std::copy_n(from, position, block);
        // The gap of `added` values at `position` is left for the caller to fill.
        std::copy_n(from + position, had - position, block + position + added);
        if (onHeap()) delete[] heap_;
        heap_ = block;
        capacity_ = static_cast<uint16_t>(room);
        return;
    }
    float* values = data();
    // Moving right over overlapping ranges needs copy_backward, so no value is overwritten before
    // it is moved.
    std::copy_backward(values + position, values + had, values + had + added);
}

void GenotypeAlleles::closeGap(size_t position, size_t removed) {
    float* values = data();
    std::copy(values + position + removed, values + count(), values + position);
}

void GenotypeAlleles::insert(size_t t, size_t position, float value) {
    const size_t at = startOf(t) + position;
    openGap(at, 1);
    data()[at] = value;
    for (size_t u = t; u < TYPES; ++u) ++ends_[u];
}

void GenotypeAlleles::erase(size_t t, size_t position) {
    closeGap(startOf(t) + position, 1);
    for (size_t u = t; u < TYPES; ++u) --ends_[u];
}

void GenotypeAlleles::assign(size_t t, const float* first, size_t count) {
    const size_t start = startOf(t);
    const size_t had = sizeOf(t);
    if (count > had) {
        openGap(start + had, count - had);
    } else if (count < had) {
        closeGap(start + count, had - count);
    }
    if (count > 0) std::copy(first, first + count, data() + start);
    // Example: shrinking a list from 5 to 2 values gives a change of -3 for its end and for each
    // later end.
    const auto change = static_cast<int>(count) - static_cast<int>(had);
    for (size_t u = t; u < TYPES; ++u) ends_[u] = static_cast<uint16_t>(ends_[u] + change);
}
