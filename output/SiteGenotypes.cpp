#include "output/SiteGenotypes.h"

#include "output/AlleleSeries.h"
#include "population/Genotype.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

void SiteGenotypes::read(const PopulationRegistry& populations) {
    populations_.clear();
    sizes_.clear();
    values_.clear();
    for (size_t p = 0; p < populations.size(); ++p) {
        const PolymorphPopulation& population = populations.at(p);
        const std::vector<Genotype>& genotypes = population.genotypes();
        const GeneSlots slots = genotypes.empty() ? GeneSlots() : GeneSlots(genotypes.front());
        const size_t count = genotypes.size();
        const size_t slotCount = slots.count();
        Population entry{&population, population.code(), slots, slotCount, sizes_.size(), values_.size(),
                         static_cast<uint32_t>(count), false};
        sizes_.resize(sizes_.size() + count);
        values_.resize(values_.size() + slotCount * count);
        double* sizes = sizes_.data() + entry.sizesAt;
        float* values = values_.data() + entry.valuesAt;
        for (size_t g = 0; g < count; ++g) {
            const Genotype& genotype = genotypes[g];
            sizes[g] = genotype.size;
            size_t slot = 0;
            for (int list = 0; list < 5; ++list) {
                const size_t listSlots = slots.countOf(list);
                const GenotypeAlleles::ConstList listValues = genotype.values[static_cast<size_t>(list)];
                if (listValues.size() < listSlots) entry.ragged = true;
                const size_t present = listValues.size() < listSlots ? listValues.size() : listSlots;
                for (size_t i = 0; i < present; ++i) values[(slot + i) * count + g] = listValues[i];
                slot += listSlots;
            }
        }
        populations_.push_back(entry);
    }
    source_ = &populations;
    fresh_ = true;
}

namespace {

// Adds the genotypes to a table or to the newest table of a series (both
// have add and addSlot).
template <typename Table>
void addGenotypes(Table& table, const PolymorphPopulation& population, const GeneSlots& slots, bool ragged,
                  std::span<const double> sizes, const SiteGenotypes& read, size_t p) {
    if (ragged) {
        // Genotype by genotype, each value its slot has.
        for (const Genotype& genotype : population.genotypes()) {
            size_t slot = 0;
            for (int list = 0; list < 5; ++list) {
                const size_t count = slots.countOf(list);
                const GenotypeAlleles::ConstList values = genotype.values[static_cast<size_t>(list)];
                for (size_t i = 0; i < count; ++i, ++slot)
                    if (i < values.size()) table.add(slot, values[i], genotype.size);
            }
        }
        return;
    }
    // Slot by slot: the pairs of one slot never depend on another slot's, and
    // within a slot the genotypes keep their order.
    const size_t slotCount = slots.count();
    for (size_t s = 0; s < slotCount; ++s) table.addSlot(s, read.values(p, s), sizes);
}

}  // namespace

void SiteGenotypes::addTo(AlleleSeries& series, size_t p) const {
    const Population& entry = populations_[p];
    addGenotypes(series, *entry.population, entry.slots, entry.ragged, sizes(p), *this, p);
}

void SiteGenotypes::addTo(AlleleTable& table, size_t p) const {
    const Population& entry = populations_[p];
    addGenotypes(table, *entry.population, entry.slots, entry.ragged, sizes(p), *this, p);
}
