#include "output/GenotypeSnapshots.h"

#include <algorithm>

#include "output/GeneSlots.h"
#include "population/PolymorphPopulation.h"

void GenotypeSnapshots::count(const PolymorphPopulation& population) {
    const GeneSlots slots = GeneSlots::of(population);
    ++countedPopulations_;
    countedRows_ += population.genotypes().size();
    for (const Genotype& genotype : population.genotypes())
        for (size_t list = 0; list < 5; ++list)
            countedValues_ += std::min(slots.countOf(static_cast<int>(list)), genotype.values.sizeOf(list));
}

void GenotypeSnapshots::reserveCounted(size_t sites) {
    siteEnds_.reserve(siteEnds_.size() + sites);
    populations_.reserve(populations_.size() + countedPopulations_);
    rows_.reserve(rows_.size() + countedRows_);
    values_.reserve(values_.size() + countedValues_);
    countedPopulations_ = countedRows_ = countedValues_ = 0;
}

void GenotypeSnapshots::beginSite() { siteEnds_.push_back(static_cast<uint32_t>(populations_.size())); }

void GenotypeSnapshots::add(const PolymorphPopulation& population) {
    if (siteEnds_.empty()) beginSite();
    Population entry;
    entry.size = population.size();
    const GeneSlots slots = GeneSlots::of(population);
    for (size_t list = 0; list < 5; ++list)
        entry.slotCounts[list] = static_cast<uint32_t>(slots.countOf(static_cast<int>(list)));
    entry.firstRow = static_cast<uint32_t>(rows_.size());
    for (const Genotype& genotype : population.genotypes()) {
        Row row;
        row.size = genotype.size;
        row.firstValue = static_cast<uint32_t>(values_.size());
        for (size_t list = 0; list < 5; ++list) {
            const GenotypeAlleles::ConstList values = genotype.values[list];
            const size_t shown = std::min<size_t>(entry.slotCounts[list], values.size());
            values_.insert(values_.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(shown));
            row.valueCounts[list] = static_cast<uint16_t>(shown);
        }
        rows_.push_back(row);
    }
    entry.rowCount = static_cast<uint32_t>(rows_.size()) - entry.firstRow;
    populations_.push_back(entry);
    ++siteEnds_.back();
}

std::span<const GenotypeSnapshots::Population> GenotypeSnapshots::populationsOf(size_t site) const {
    if (site >= siteEnds_.size()) return {};
    const uint32_t begin = site == 0 ? 0 : siteEnds_[site - 1];
    return std::span<const Population>(populations_).subspan(begin, siteEnds_[site] - begin);
}

std::span<const GenotypeSnapshots::Row> GenotypeSnapshots::rowsOf(const Population& population) const {
    return std::span<const Row>(rows_).subspan(population.firstRow, population.rowCount);
}

std::span<const float> GenotypeSnapshots::valuesOf(const Row& row, size_t list) const {
    uint32_t begin = row.firstValue;
    for (size_t before = 0; before < list; ++before) begin += row.valueCounts[before];
    return std::span<const float>(values_).subspan(begin, row.valueCounts[list]);
}
