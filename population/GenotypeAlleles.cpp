#include "population/GenotypeAlleles.h"

#include <stdexcept>

GenotypeAlleles::GenotypeAlleles(std::initializer_list<std::initializer_list<float>> lists) {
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

void GenotypeAlleles::insert(size_t t, size_t position, float value) {
    if (values_.size() >= UINT16_MAX) throw std::length_error("too many allele values in one genotype");
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(startOf(t) + position), value);
    for (size_t u = t; u < TYPES; ++u) ++ends_[u];
}

void GenotypeAlleles::erase(size_t t, size_t position) {
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(startOf(t) + position));
    for (size_t u = t; u < TYPES; ++u) --ends_[u];
}

void GenotypeAlleles::assign(size_t t, const float* first, size_t count) {
    const size_t start = startOf(t);
    const size_t had = sizeOf(t);
    if (values_.size() - had + count > UINT16_MAX) throw std::length_error("too many allele values in one genotype");
    if (count > had) {
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(start + had), count - had, 0.0f);
    } else if (count < had) {
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(start + count),
                      values_.begin() + static_cast<std::ptrdiff_t>(start + had));
    }
    if (count > 0) std::copy(first, first + count, values_.begin() + static_cast<std::ptrdiff_t>(start));
    const auto change = static_cast<int>(count) - static_cast<int>(had);
    for (size_t u = t; u < TYPES; ++u) ends_[u] = static_cast<uint16_t>(ends_[u] + change);
}
