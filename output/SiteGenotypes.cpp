#include "output/SiteGenotypes.h"

#include <bit>
#include <cmath>

#include "output/AlleleSeries.h"
#include "population/Genotype.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

bool SiteGenotypes::matchesKeys(const PopulationRegistry& populations) const {
    if (populations.size() != keyCounts_.size() || populations.size() != populations_.size()) return false;
    size_t k = 0;
    const float* kept = keyValues_.data();
    const float* keptEnd = kept + keyValues_.size();
    for (size_t p = 0; p < populations.size(); ++p) {
        const std::vector<Genotype>& genotypes = populations.at(p).genotypes();
        if (genotypes.size() != keyCounts_[p]) return false;
        for (const Genotype& genotype : genotypes) {
            if (!GenotypeAlleles::sameLengths(genotype.values.ends(), keyEnds_[k++])) return false;
            const std::span<const float> values = genotype.values.all();
            if (static_cast<size_t>(keptEnd - kept) < values.size()) return false;
            for (float value : values)
                if (std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(*kept++)) return false;
        }
    }
    return true;
}

void SiteGenotypes::takeKeys(const PopulationRegistry& populations) {
    keyEnds_.clear();
    keyValues_.clear();
    keyCounts_.clear();
    for (size_t p = 0; p < populations.size(); ++p) {
        const std::vector<Genotype>& genotypes = populations.at(p).genotypes();
        keyCounts_.push_back(static_cast<uint32_t>(genotypes.size()));
        for (const Genotype& genotype : genotypes) {
            keyEnds_.push_back(genotype.values.ends());
            keyValues_.insert(keyValues_.end(), genotype.values.all().begin(), genotype.values.all().end());
        }
    }
    plans_.assign(populations.size(), Plan{});
    planValues_.clear();
    planEnds_.clear();
    planPairs_.clear();
    planFirst_.clear();
}

void SiteGenotypes::read(const PopulationRegistry& populations) {
    source_ = &populations;
    fresh_ = true;
    same_ = matchesKeys(populations);
    if (same_) {
        // The allele values are those read before: the slots and the
        // slot-major values stand; the objects, codes and sizes are new.
        for (size_t p = 0; p < populations.size(); ++p) {
            const PolymorphPopulation& population = populations.at(p);
            Population& entry = populations_[p];
            entry.population = &population;
            entry.code = population.code();
            double* sizes = sizes_.data() + entry.sizesAt;
            const std::vector<Genotype>& genotypes = population.genotypes();
            for (size_t g = 0; g < genotypes.size(); ++g) sizes[g] = genotypes[g].size;
        }
        return;
    }
    populations_.clear();
    sizes_.clear();
    values_.clear();
    kindValues_.clear();
    kindFirst_.clear();
    kindSlots_.clear();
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
        sortKinds(entry);
        populations_.push_back(entry);
    }
    takeKeys(populations);
}

void SiteGenotypes::sortKinds(Population& entry) {
    // A slot of more kinds than this is added value by value.
    constexpr size_t kindsKept = 64;
    entry.kinds = false;
    entry.kindSlotsAt = kindSlots_.size();
    if (entry.ragged) return;
    kindOf_.resize(values_.size());
    const size_t valuesBefore = kindValues_.size();
    const auto undo = [&] {
        kindValues_.resize(valuesBefore);
        kindFirst_.resize(valuesBefore);
        kindSlots_.resize(entry.kindSlotsAt);
    };
    const size_t count = entry.genotypes;
    for (size_t s = 0; s < entry.slotCount; ++s) {
        const auto begin = static_cast<uint32_t>(kindValues_.size());
        const float* values = values_.data() + entry.valuesAt + s * count;
        uint32_t* kinds = kindOf_.data() + entry.valuesAt + s * count;
        for (size_t g = 0; g < count; ++g) {
            const float value = values[g];
            if (!std::isfinite(value)) return undo();
            const uint32_t bits = std::bit_cast<uint32_t>(value);
            uint32_t k = begin;
            while (k < kindValues_.size() && std::bit_cast<uint32_t>(kindValues_[k]) != bits) ++k;
            if (k == kindValues_.size()) {
                if (k - begin >= kindsKept) return undo();
                kindValues_.push_back(value);
                kindFirst_.push_back(static_cast<uint32_t>(g));
            }
            kinds[g] = k - begin;
        }
        kindSlots_.push_back({begin, static_cast<uint32_t>(kindValues_.size())});
    }
    entry.kinds = true;
}

void SiteGenotypes::makePlan(size_t p, const AlleleTableView& table) {
    Plan& plan = plans_[p];
    const Population& entry = populations_[p];
    plan.state = Plan::UNUSABLE;
    if (entry.ragged || table.slotCount() != entry.slotCount) return;
    const size_t count = entry.genotypes;
    const auto valuesAt = planValues_.size();
    const auto endsAt = planEnds_.size();
    const auto pairsAt = planPairs_.size();
    planValues_.insert(planValues_.end(), table.values(), table.values() + table.pairCount());
    planEnds_.insert(planEnds_.end(), table.ends(), table.ends() + table.slotCount());
    planPairs_.resize(pairsAt + entry.slotCount * count);
    planFirst_.resize(planValues_.size(), UINT32_MAX);
    const auto undo = [&] {
        planValues_.resize(valuesAt);
        planEnds_.resize(endsAt);
        planPairs_.resize(pairsAt);
        planFirst_.resize(valuesAt);
    };
    for (size_t s = 0; s < entry.slotCount; ++s) {
        const uint32_t begin = s == 0 ? 0 : table.ends()[s - 1];
        const uint32_t end = table.ends()[s];
        const float* values = values_.data() + entry.valuesAt + s * count;
        for (size_t g = 0; g < count; ++g) {
            const float value = values[g];
            // A value that is not finite is the same allele as nothing: each
            // makes a pair of its own, which a plan does not follow.
            if (!std::isfinite(value)) return undo();
            // Pairs are only appended while a table is built, so the first
            // pair of the slot that matches is the one the value went to.
            uint32_t at = begin;
            while (at < end && !AlleleTable::sameAllele(table.values()[at], value)) ++at;
            if (at == end) return undo();
            planPairs_[pairsAt + s * count + g] = at;
            if (planFirst_[valuesAt + at] == UINT32_MAX) planFirst_[valuesAt + at] = static_cast<uint32_t>(g);
        }
    }
    for (size_t k = valuesAt; k < planFirst_.size(); ++k)
        if (planFirst_[k] == UINT32_MAX) return undo();  // a pair no genotype made
    plan.state = Plan::MADE;
    plan.slotCount = static_cast<uint32_t>(entry.slotCount);
    plan.valuesAt = static_cast<uint32_t>(valuesAt);
    plan.endsAt = static_cast<uint32_t>(endsAt);
    plan.pairsAt = static_cast<uint32_t>(pairsAt);
    plan.pairCount = static_cast<uint32_t>(table.pairCount());
}

AlleleTableView SiteGenotypes::tableOf(size_t p, AlleleTable& scratch) {
    const Plan& plan = plans_[p];
    if (plan.state != Plan::MADE) {
        scratch.clear(slots(p).count());
        addTo(scratch, p);
        if (plan.state == Plan::NONE) makePlan(p, scratch.view());
        return scratch.view();
    }
    // Every pair starts at its first genotype's size and adds the others'
    // in list order, slot by slot: the sums the table builds.
    const Population& entry = populations_[p];
    const size_t count = entry.genotypes;
    const double* sizes = sizes_.data() + entry.sizesAt;
    if (planConcentrations_.size() < plan.pairCount) planConcentrations_.resize(plan.pairCount);
    double* concentrations = planConcentrations_.data();
    const uint32_t* first = planFirst_.data() + plan.valuesAt;
    const uint32_t* pairs = planPairs_.data() + plan.pairsAt;
    for (size_t s = 0; s < plan.slotCount; ++s) {
        const uint32_t* slotPairs = pairs + s * count;
        for (size_t g = 0; g < count; ++g) {
            const uint32_t at = slotPairs[g];
            if (first[at] == g) concentrations[at] = sizes[g];
            else concentrations[at] += sizes[g];
        }
    }
    return AlleleTableView(planValues_.data() + plan.valuesAt, ConcentrationList(concentrations),
                           planEnds_.data() + plan.endsAt, plan.slotCount);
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
    if (!entry.kinds) {
        addGenotypes(series, *entry.population, entry.slots, entry.ragged, sizes(p), *this, p);
        return;
    }
    if (entry.genotypes == 0) return;
    // Slot by slot: each kind finds (or makes, with its first genotype's
    // size) its pair, in order of first appearance as adding value by value
    // would; then every other genotype adds its size in list order.
    AlleleTable& table = series.newest(entry.slotCount);
    const size_t count = entry.genotypes;
    const double* sizes = sizes_.data() + entry.sizesAt;
    thread_local std::vector<size_t> placeList;
    thread_local std::vector<uint32_t> madeByList;
    std::vector<size_t>& placeOf = placeList;
    std::vector<uint32_t>& madeBy = madeByList;
    for (size_t s = 0; s < entry.slotCount; ++s) {
        const auto [begin, end] = kindSlots_[entry.kindSlotsAt + s];
        placeOf.resize(end - begin);
        madeBy.resize(end - begin);
        size_t* places = placeOf.data();
        uint32_t* makers = madeBy.data();
        for (uint32_t k = begin; k < end; ++k) {
            bool appended = false;
            places[k - begin] = table.place(s, kindValues_[k], sizes[kindFirst_[k]], appended);
            makers[k - begin] = appended ? kindFirst_[k] : UINT32_MAX;
        }
        const uint32_t* kinds = kindOf_.data() + entry.valuesAt + s * count;
        double* concentrations = &table.concentrationAt(0);
        for (size_t g = 0; g < count; ++g) {
            const uint32_t k = kinds[g];
            if (makers[k] != g) concentrations[places[k]] += sizes[g];
        }
    }
}

void SiteGenotypes::addTo(AlleleTable& table, size_t p) const {
    const Population& entry = populations_[p];
    addGenotypes(table, *entry.population, entry.slots, entry.ragged, sizes(p), *this, p);
}
