#include "world/LatticeGenotypes.h"

#include <algorithm>

#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

namespace {
uint64_t hashOfIds(std::span<const int32_t> ids) {
    uint64_t h = 1469598103934665603ull ^ ids.size();
    for (int32_t id : ids) {
        h ^= static_cast<uint32_t>(id);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 31);
}
}  // namespace

void LatticeGenotypes::number(const Lattice3D& lattice) {
    table_.clear();
    ids_.clear();
    sizes_.clear();
    lists_.clear();
    firstList_.clear();
    kinds_.clear();
    for (int32_t& first : kindBuckets_) first = -1;
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) {
                firstList_.push_back(static_cast<uint32_t>(lists_.size()));
                const Environment* site = lattice.site(i, j, k);
                if (site == nullptr) continue;
                const PopulationRegistry& registry = site->registry();
                for (size_t p = 0; p < registry.size(); ++p) {
                    const std::vector<Genotype>& records = registry.at(p).genotypes();
                    List list;
                    list.offset = static_cast<uint32_t>(ids_.size());
                    list.count = static_cast<uint32_t>(records.size());
                    for (const Genotype& record : records) {
                        ids_.push_back(table_.intern(record));
                        sizes_.push_back(record.size);
                    }
                    list.number = numberOf(list);
                    lists_.push_back(list);
                }
            }
    firstList_.push_back(static_cast<uint32_t>(lists_.size()));
}

int32_t LatticeGenotypes::numberOf(const List& list) {
    const std::span<const int32_t> here(ids_.data() + list.offset, list.count);
    const uint64_t hash = hashOfIds(here);
    if (kindBuckets_.empty() || kinds_.size() * 2 >= kindBuckets_.size()) {
        kindBuckets_.assign(std::max<size_t>(64, kindBuckets_.size() * 2), -1);
        const size_t mask = kindBuckets_.size() - 1;
        for (size_t n = 0; n < kinds_.size(); ++n) {
            int32_t& first = kindBuckets_[kinds_[n].hash & mask];
            kinds_[n].next = first;
            first = static_cast<int32_t>(n);
        }
    }
    int32_t& first = kindBuckets_[hash & (kindBuckets_.size() - 1)];
    for (int32_t n = first; n >= 0; n = kinds_[static_cast<size_t>(n)].next) {
        const Kind& kind = kinds_[static_cast<size_t>(n)];
        if (kind.hash != hash) continue;
        const List& other = lists_[kind.list];
        if (other.count == list.count && std::equal(here.begin(), here.end(), ids_.begin() + other.offset))
            return n;
    }
    Kind kind;
    kind.hash = hash;
    kind.list = static_cast<uint32_t>(lists_.size());  // the list about to be stored
    kind.next = first;
    kinds_.push_back(kind);
    first = static_cast<int32_t>(kinds_.size() - 1);
    return first;
}

std::span<const int32_t> LatticeGenotypes::ids(size_t s, size_t p) const {
    if (s + 1 >= firstList_.size()) return {};
    const size_t index = firstList_[s] + p;
    if (index >= firstList_[s + 1]) return {};
    const List& list = lists_[index];
    return std::span<const int32_t>(ids_.data() + list.offset, list.count);
}

std::span<const double> LatticeGenotypes::sizes(size_t s, size_t p) const {
    if (s + 1 >= firstList_.size()) return {};
    const size_t index = firstList_[s] + p;
    if (index >= firstList_[s + 1]) return {};
    const List& list = lists_[index];
    return std::span<const double>(sizes_.data() + list.offset, list.count);
}

int32_t LatticeGenotypes::listNumber(size_t s, size_t p) const {
    if (s + 1 >= firstList_.size()) return -1;
    const size_t index = firstList_[s] + p;
    if (index >= firstList_[s + 1]) return -1;
    return lists_[index].number;
}

int32_t LatticeGenotypes::positionOf(std::span<const int32_t> ids, int32_t id, size_t hint) {
    if (hint < ids.size() && ids[hint] == id) return static_cast<int32_t>(hint);
    for (size_t r = 0; r < ids.size(); ++r)
        if (ids[r] == id) return static_cast<int32_t>(r);
    return -1;
}
