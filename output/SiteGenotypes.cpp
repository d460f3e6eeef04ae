#include "output/SiteGenotypes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "output/AlleleSeries.h"
#include "base/CacheLines.h"
#include "population/Genotype.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

namespace {

// A slot of more kinds than this is not sorted (a kind is named by a byte).
constexpr size_t kindsKept = 256;
// Nor a population of more genotypes than this (a genotype's place in a
// group is kept in 16 bits).
constexpr size_t genotypesGrouped = 65535;

// The names of table layouts given so far in the process (see layoutOf).
std::atomic<uint64_t> layoutsNamed{0};

uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// True when two genotypes' lists have the same lengths.
bool sameEnds(const std::array<uint16_t, 5>& a, const std::array<uint16_t, 5>& b) {
    uint64_t firstFour[2];
    std::memcpy(&firstFour[0], a.data(), sizeof(uint64_t));
    std::memcpy(&firstFour[1], b.data(), sizeof(uint64_t));
    return firstFour[0] == firstFour[1] && a[4] == b[4];
}

// The sum to which sizes[members[i]] is added for i from 0 to count - 1 in
// turn (in order: eight at a time, then the rest unrolled from its count).
inline double addGroup(double sum, const double* sizes, const uint16_t* members, size_t count) {
    for (; count > 8; count -= 8, members += 8) {
        sum += sizes[members[0]];
        sum += sizes[members[1]];
        sum += sizes[members[2]];
        sum += sizes[members[3]];
        sum += sizes[members[4]];
        sum += sizes[members[5]];
        sum += sizes[members[6]];
        sum += sizes[members[7]];
    }
    const uint16_t* end = members + count;
    switch (count) {
        case 8: sum += sizes[end[-8]]; [[fallthrough]];
        case 7: sum += sizes[end[-7]]; [[fallthrough]];
        case 6: sum += sizes[end[-6]]; [[fallthrough]];
        case 5: sum += sizes[end[-5]]; [[fallthrough]];
        case 4: sum += sizes[end[-4]]; [[fallthrough]];
        case 3: sum += sizes[end[-3]]; [[fallthrough]];
        case 2: sum += sizes[end[-2]]; [[fallthrough]];
        case 1: sum += sizes[end[-1]]; [[fallthrough]];
        default: break;
    }
    return sum;
}

// True when the values are those kept, bit for bit.
bool sameBits(const float* values, const float* kept, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bitsOf(values[i]) != bitsOf(kept[i])) return false;
    return true;
}

// The sizes of genotypes whose lists all have the lengths `ends` and whose
// values are those kept (`slots` of them per genotype, Slots when it is not
// 0), taken into `sizes`; false (some sizes taken) at the first genotype
// that differs.
template <size_t Slots>
bool takeSorted(const Genotype* genotypes, size_t count, const std::array<uint16_t, 5>& ends, const float* kept,
                double* sizes, size_t slots = Slots) {
    if constexpr (Slots != 0) slots = Slots;
    for (size_t g = 0; g < count; ++g, kept += slots) {
        const Genotype& genotype = genotypes[g];
        if (!sameEnds(genotype.values.ends(), ends)) return false;
        const float* values = genotype.values.all().data();
        uint32_t differ = 0;
        for (size_t i = 0; i < slots; ++i) differ |= bitsOf(values[i]) ^ bitsOf(kept[i]);
        if (differ != 0) return false;
        sizes[g] = genotype.size;
    }
    return true;
}

}  // namespace

bool SiteGenotypes::takeIfSame(const PopulationRegistry& populations) {
    if (populations.size() != populations_.size()) return false;
    for (size_t p = 0; p < populations.size(); ++p) {
        Population& entry = populations_[p];
        const PolymorphPopulation& population = populations.at(p);
        const std::vector<Genotype>& genotypes = population.genotypes();
        const size_t count = entry.genotypes;
        if (genotypes.size() != count) return false;
        const float* kept = floats_.data() + entry.keysAt;
        double* sizes = sizes_.data() + entry.sizesAt;
        if (entry.sorted) {
            bool same = true;
            switch (entry.slotCount) {
                case 1: same = takeSorted<1>(genotypes.data(), count, entry.ends, kept, sizes); break;
                case 2: same = takeSorted<2>(genotypes.data(), count, entry.ends, kept, sizes); break;
                case 3: same = takeSorted<3>(genotypes.data(), count, entry.ends, kept, sizes); break;
                case 4: same = takeSorted<4>(genotypes.data(), count, entry.ends, kept, sizes); break;
                default: same = takeSorted<0>(genotypes.data(), count, entry.ends, kept, sizes, entry.slotCount);
            }
            if (!same) return false;
        } else {
            const std::array<uint16_t, 5>* ends = keyEnds_.data() + entry.keyEndsAt;
            for (size_t g = 0; g < count; ++g) {
                const Genotype& genotype = genotypes[g];
                if (!sameEnds(genotype.values.ends(), ends[g]) ||
                    !sameBits(genotype.values.all().data(), kept, ends[g][4]))
                    return false;
                kept += ends[g][4];
                sizes[g] = genotype.size;
            }
        }
        entry.population = &population;
        entry.code = population.code();
    }
    return true;
}

void SiteGenotypes::read(const PopulationRegistry& populations) {
    source_ = &populations;
    fresh_ = true;
    // The allele values are those read before: the slots, kinds and tables
    // stand, and the objects, codes and sizes are taken anew.
    same_ = takeIfSame(populations);
    if (!same_) readAfresh(populations);
}

void SiteGenotypes::readAfresh(const PopulationRegistry& populations) {
    populations_.clear();
    sizes_.clear();
    floats_.clear();
    words_.clear();
    bytes_.clear();
    halves_.clear();
    keyEnds_.clear();
    for (size_t p = 0; p < populations.size(); ++p) {
        const PolymorphPopulation& population = populations.at(p);
        const std::vector<Genotype>& genotypes = population.genotypes();
        Population entry{};
        entry.population = &population;
        entry.code = population.code();
        entry.slots = genotypes.empty() ? GeneSlots() : GeneSlots(genotypes.front());
        entry.slotCount = static_cast<uint32_t>(entry.slots.count());
        entry.genotypes = static_cast<uint32_t>(genotypes.size());
        entry.sizesAt = static_cast<uint32_t>(sizes_.size());
        entry.keysAt = static_cast<uint32_t>(floats_.size());
        for (const Genotype& genotype : genotypes) {
            sizes_.push_back(genotype.size);
            floats_.insert(floats_.end(), genotype.values.all().begin(), genotype.values.all().end());
        }
        entry.sorted = sortKinds(entry, population);
        // Every afresh read names its layouts anew (rarely: only when the
        // allele values changed), so a name never covers two layouts.
        entry.layout = entry.sorted ? layoutsNamed.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
        if (!entry.sorted) {
            entry.keyEndsAt = static_cast<uint32_t>(keyEnds_.size());
            for (const Genotype& genotype : genotypes) keyEnds_.push_back(genotype.values.ends());
        }
        populations_.push_back(entry);
    }
}

bool SiteGenotypes::sortKinds(Population& entry, const PolymorphPopulation& population) {
    const std::vector<Genotype>& genotypes = population.genotypes();
    const size_t count = genotypes.size();
    const size_t slotCount = entry.slotCount;
    entry.ends = count == 0 ? std::array<uint16_t, 5>{} : genotypes.front().values.ends();
    if (count > genotypesGrouped) return false;
    for (const Genotype& genotype : genotypes) {
        if (!GenotypeAlleles::sameLengths(genotype.values.ends(), entry.ends)) return false;
        for (float value : genotype.values.all())
            if (!std::isfinite(value)) return false;
    }
    const size_t floatsBefore = floats_.size();
    const size_t wordsBefore = words_.size();
    const size_t bytesBefore = bytes_.size();
    // The kinds of every slot, in order of first appearance; the values are
    // read from the keys just taken (genotype after genotype).
    entry.kindsAt = static_cast<uint32_t>(floats_.size());
    entry.kindEndsAt = static_cast<uint32_t>(words_.size());
    entry.kindOfAt = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + slotCount * count);
    for (size_t s = 0; s < slotCount; ++s) {
        const size_t begin = floats_.size();
        for (size_t g = 0; g < count; ++g) {
            const float value = floats_[entry.keysAt + g * slotCount + s];
            size_t k = begin;
            while (k < floats_.size() && bitsOf(floats_[k]) != bitsOf(value)) ++k;
            if (k == floats_.size()) {
                if (k - begin == kindsKept) {
                    floats_.resize(floatsBefore);
                    words_.resize(wordsBefore);
                    bytes_.resize(bytesBefore);
                    return false;
                }
                floats_.push_back(value);
            }
            bytes_[entry.kindOfAt + s * count + g] = static_cast<uint8_t>(k - begin);
        }
        words_.push_back(static_cast<uint32_t>(floats_.size()));
    }
    // The population's table: adding the values genotype by genotype makes
    // a pair only at a kind's first appearance, and the first pair of the
    // slot that holds the same allele takes every later value of the kind,
    // so going through the kinds in order makes the same pairs.
    entry.kindPairAt = static_cast<uint32_t>(bytes_.size());
    entry.pairsAt = static_cast<uint32_t>(floats_.size());
    entry.pairEndsAt = static_cast<uint32_t>(words_.size());
    uint32_t kindBegin = entry.kindsAt;
    for (size_t s = 0; s < slotCount; ++s) {
        const uint32_t kindEnd = words_[entry.kindEndsAt + s];
        const size_t pairBegin = floats_.size();
        for (uint32_t k = kindBegin; k < kindEnd; ++k) {
            const float value = floats_[k];
            size_t at = pairBegin;
            while (at < floats_.size() && !AlleleTable::sameAllele(floats_[at], value)) ++at;
            if (at == floats_.size()) floats_.push_back(value);
            bytes_.push_back(static_cast<uint8_t>(at - pairBegin));
        }
        words_.push_back(static_cast<uint32_t>(floats_.size() - entry.pairsAt));
        kindBegin = kindEnd;
    }
    groupKinds(entry);
    return true;
}

void SiteGenotypes::groupKinds(Population& entry) {
    const size_t count = entry.genotypes;
    const uint32_t* kindEnds = words_.data() + entry.kindEndsAt;
    const uint32_t* pairEnds = words_.data() + entry.pairEndsAt;
    entry.membersAt = static_cast<uint32_t>(halves_.size());
    entry.groupEndsAt = static_cast<uint32_t>(halves_.size() + entry.slotCount * count);
    const size_t kindCount = entry.slotCount == 0 ? 0 : kindEnds[entry.slotCount - 1] - entry.kindsAt;
    halves_.resize(halves_.size() + entry.slotCount * count + kindCount);
    uint16_t* members = halves_.data() + entry.membersAt;
    uint16_t* groupEnds = halves_.data() + entry.groupEndsAt;
    entry.pairPerKind = true;
    uint32_t kindBegin = entry.kindsAt;
    for (size_t s = 0; s < entry.slotCount; ++s) {
        const size_t kinds = kindEnds[s] - kindBegin;
        const size_t pairs = pairEnds[s] - (s == 0 ? 0 : pairEnds[s - 1]);
        entry.pairPerKind = entry.pairPerKind && pairs == kinds;
        // Counted, then placed: each group in list order.
        uint16_t* slotEnds = groupEnds + (kindBegin - entry.kindsAt);
        const uint8_t* kindOf = bytes_.data() + entry.kindOfAt + s * count;
        std::fill(slotEnds, slotEnds + kinds, uint16_t{0});
        for (size_t g = 0; g < count; ++g) ++slotEnds[kindOf[g]];
        uint16_t end = 0;
        for (size_t k = 0; k < kinds; ++k) {
            end = static_cast<uint16_t>(end + slotEnds[k]);
            slotEnds[k] = static_cast<uint16_t>(end - slotEnds[k]);  // the group's start, for now
        }
        uint16_t* slotMembers = members + s * count;
        for (size_t g = 0; g < count; ++g) slotMembers[slotEnds[kindOf[g]]++] = static_cast<uint16_t>(g);
        kindBegin = kindEnds[s];
    }
}

float SiteGenotypes::value(size_t p, size_t s, size_t g) const {
    const Population& entry = populations_[p];
    if (entry.sorted) return floats_[entry.keysAt + g * entry.slotCount + s];
    int list = 0;
    size_t gene = 0;
    if (!entry.slots.locate(s, list, gene)) return std::numeric_limits<float>::quiet_NaN();
    const std::array<uint16_t, 5>* ends = keyEnds_.data() + entry.keyEndsAt;
    const size_t listBegin = list == 0 ? 0 : ends[g][static_cast<size_t>(list) - 1];
    if (listBegin + gene >= ends[g][static_cast<size_t>(list)]) return std::numeric_limits<float>::quiet_NaN();
    size_t at = entry.keysAt;
    for (size_t before = 0; before < g; ++before) at += ends[before][4];
    return floats_[at + listBegin + gene];
}

AlleleTableView SiteGenotypes::tableOf(size_t p, AlleleTable& scratch) const {
    const Population& entry = populations_[p];
    if (!entry.sorted) {
        scratch.clear(entry.slotCount);
        addAsRead(scratch, entry);
        return scratch.view();
    }
    // Every pair starts at -0, which adding a size leaves as that size bit
    // for bit, and adds its genotypes' sizes in list order, slot by slot:
    // the sums a table built genotype by genotype holds.
    const uint32_t* pairEnds = words_.data() + entry.pairEndsAt;
    const size_t pairCount = entry.slotCount == 0 ? 0 : pairEnds[entry.slotCount - 1];
    thread_local std::vector<double> concentrationList;
    if (concentrationList.size() < pairCount) concentrationList.resize(pairCount);
    double* concentrations = concentrationList.data();
    const size_t count = entry.genotypes;
    const double* sizes = sizes_.data() + entry.sizesAt;
    const uint32_t* kindEnds = words_.data() + entry.kindEndsAt;
    if (entry.pairPerKind) {
        // Pair k of a slot is kind k's: its group's sizes summed in list
        // order, from -0.
        const uint16_t* groupEnds = halves_.data() + entry.groupEndsAt;
        const uint16_t* members = halves_.data() + entry.membersAt;
        size_t k = 0;
        for (size_t s = 0; s < entry.slotCount; ++s, members += count) {
            const size_t slotKinds = kindEnds[s] - entry.kindsAt;
            size_t at = 0;
            for (; k < slotKinds; ++k) {
                double sum = -0.0;
                const size_t end = groupEnds[k];
                concentrations[k] = addGroup(sum, sizes, members + at, end - at);
                at = end;
            }
        }
        return AlleleTableView(floats_.data() + entry.pairsAt, ConcentrationList(concentrations), pairEnds,
                               entry.slotCount);
    }
    for (size_t k = 0; k < pairCount; ++k) concentrations[k] = -0.0;
    const uint8_t* kindOf = bytes_.data() + entry.kindOfAt;
    const uint8_t* pairOf = bytes_.data() + entry.kindPairAt;
    uint32_t kindBegin = entry.kindsAt;
    for (size_t s = 0; s < entry.slotCount; ++s) {
        double* slotPairs = concentrations + (s == 0 ? 0 : pairEnds[s - 1]);
        const uint8_t* slotPairOf = pairOf + (kindBegin - entry.kindsAt);
        const uint8_t* kinds = kindOf + s * count;
        for (size_t g = 0; g < count; ++g) slotPairs[slotPairOf[kinds[g]]] += sizes[g];
        kindBegin = kindEnds[s];
    }
    return AlleleTableView(floats_.data() + entry.pairsAt, ConcentrationList(concentrations), pairEnds,
                           entry.slotCount);
}

void SiteGenotypes::addKinds(AlleleTable& table, const Population& entry) const {
    // Slot by slot: each kind finds (or makes, from -0) its pair, in order of
    // first appearance as adding value by value would; then every genotype
    // adds its size in list order. When the kinds of a slot find pairs of
    // their own, each pair takes its kind's group in list order: the same
    // additions in the same order. A population without genotypes has no
    // slots and adds nothing.
    if (entry.slotCount == 0) return;
    const size_t count = entry.genotypes;
    const double* sizes = sizes_.data() + entry.sizesAt;
    const uint8_t* kindOf = bytes_.data() + entry.kindOfAt;
    const uint16_t* members = halves_.data() + entry.membersAt;
    const uint16_t* groupEnds = halves_.data() + entry.groupEndsAt;
    const uint32_t* kindEnds = words_.data() + entry.kindEndsAt;
    uint64_t distinct = 0;
    const uint32_t* places =
        table.placeSlots(floats_.data() + entry.kindsAt, kindEnds, entry.kindsAt, entry.slotCount, -0.0, distinct);
    double* concentrations = &table.concentrationAt(0);
    uint32_t begin = 0;
    for (size_t s = 0; s < entry.slotCount; ++s, members += count) {
        const uint32_t end = kindEnds[s] - entry.kindsAt;
        const uint32_t* slotPlaces = places + begin;
        if ((distinct >> s) & 1) {
            size_t at = 0;
            for (uint32_t k = begin; k < end; ++k) {
                const size_t groupEnd = groupEnds[k];
                concentrations[places[k]] = addGroup(concentrations[places[k]], sizes, members + at, groupEnd - at);
                at = groupEnd;
            }
        } else {
            const uint8_t* kinds = kindOf + s * count;
            for (size_t g = 0; g < count; ++g) concentrations[slotPlaces[kinds[g]]] += sizes[g];
        }
        begin = end;
    }
}

namespace {

// Adds the genotypes one by one to a table or to the newest table of a
// series (both have add), each value its slot has.
template <typename Table>
void addGenotypes(Table& table, const PolymorphPopulation& population, const GeneSlots& slots) {
    for (const Genotype& genotype : population.genotypes()) {
        size_t slot = 0;
        for (int list = 0; list < 5; ++list) {
            const size_t count = slots.countOf(list);
            const GenotypeAlleles::ConstList values = genotype.values[static_cast<size_t>(list)];
            for (size_t i = 0; i < count; ++i, ++slot)
                if (i < values.size()) table.add(slot, values[i], genotype.size);
        }
    }
}

}  // namespace

void SiteGenotypes::addAsRead(AlleleTable& table, const Population& entry) const {
    addGenotypes(table, *entry.population, entry.slots);
}

void SiteGenotypes::addTo(AlleleSeries& series, size_t p) const {
    const Population& entry = populations_[p];
    if (!entry.sorted) {
        addGenotypes(series, *entry.population, entry.slots);
        return;
    }
    if (entry.genotypes == 0) return;
    addKinds(series.newest(entry.slotCount), entry);
}

void SiteGenotypes::addTo(AlleleTable& table, size_t p) const {
    const Population& entry = populations_[p];
    if (entry.sorted) addKinds(table, entry);
    else addAsRead(table, entry);
}

void SiteGenotypes::prefetchEntries() const {
    prefetchLines(populations_.data(), populations_.size() * sizeof(Population));
}

void SiteGenotypes::prefetchEntry(size_t p) const { prefetchLines(populations_.data() + p, sizeof(Population)); }

void SiteGenotypes::prefetchAddTo(size_t p) const {
    const Population& entry = populations_[p];
    if (!entry.sorted) return;
    const size_t count = entry.genotypes;
    prefetchLines(sizes_.data() + entry.sizesAt, count * sizeof(double));
    // The groups and their ends (one after the other).
    const size_t kindCount = entry.slotCount == 0 ? 0 : words_[entry.kindEndsAt + entry.slotCount - 1] - entry.kindsAt;
    prefetchLines(halves_.data() + entry.membersAt, (count * entry.slotCount + kindCount) * sizeof(uint16_t));
    prefetchLines(words_.data() + entry.kindEndsAt, entry.slotCount * sizeof(uint32_t));
    // The kinds, one slot after the other: mostly a few, within the first
    // two lines.
    prefetchLines(floats_.data() + entry.kindsAt, std::min<size_t>(32, kindCount) * sizeof(float));
}

void SiteGenotypes::prefetchRead() const {
    prefetchEntries();
    prefetchLines(sizes_.data(), sizes_.size() * sizeof(double));
    prefetchLines(floats_.data(), floats_.size() * sizeof(float));
    prefetchLines(words_.data(), words_.size() * sizeof(uint32_t));
    prefetchLines(halves_.data(), halves_.size() * sizeof(uint16_t));
}
