#include "world/LatticeGenotypes.h"

#include <algorithm>

#include "base/Threads.h"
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

void LatticeGenotypes::number(const Lattice3D& lattice, int threads) {
    const auto threadCount = static_cast<size_t>(std::max(1, threads));
    table_.clear();
    lists_.clear();
    firstList_.clear();
    kinds_.clear();
    for (int32_t& first : kindBuckets_) first = -1;

    // 1. Every population's list, site by site, with the place of its records.
    size_t recordCount = 0;
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) {
                firstList_.push_back(static_cast<uint32_t>(lists_.size()));
                const Environment* site = lattice.site(i, j, k);
                if (site == nullptr) continue;
                const PopulationRegistry& registry = site->registry();
                for (size_t p = 0; p < registry.size(); ++p) {
                    List list;
                    list.offset = static_cast<uint32_t>(recordCount);
                    list.count = static_cast<uint32_t>(registry.at(p).genotypes().size());
                    recordCount += list.count;
                    lists_.push_back(list);
                }
            }
    firstList_.push_back(static_cast<uint32_t>(lists_.size()));
    ids_.resize(recordCount);
    sizes_.resize(recordCount);

    // 2. Each thread reads the records of its sites and gives them ids of its
    // own table.
    const size_t siteCount = firstList_.size() - 1;
    if (locals_.size() < threadCount) locals_.resize(threadCount);
    if (remap_.size() < threadCount) remap_.resize(threadCount);
    for (size_t t = 0; t < threadCount; ++t) locals_[t].clear();
    owner_.resize(siteCount);
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    const auto count = static_cast<int64_t>(siteCount);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t flat = 0; flat < count; ++flat) {
        const auto s = static_cast<size_t>(flat);
        const auto thread = static_cast<size_t>(Threads::current());
        owner_[s] = static_cast<uint32_t>(thread);
        if (firstList_[s] == firstList_[s + 1]) continue;
        const auto at = static_cast<uint64_t>(flat);
        const PopulationRegistry& registry = lattice.site(at / (ny * nz), at / nz % ny, at % nz)->registry();
        GenotypeIds& local = locals_[thread];
        for (size_t l = firstList_[s]; l < firstList_[s + 1]; ++l) {
            const std::vector<Genotype>& records = registry.at(l - firstList_[s]).genotypes();
            const List& list = lists_[l];
            for (size_t r = 0; r < list.count; ++r) {
                ids_[list.offset + r] = local.intern(records[r]);
                sizes_[list.offset + r] = records[r].size;
            }
        }
    }

    // 3. The threads' tables join the lattice's, in thread order.
    for (size_t t = 0; t < threadCount; ++t) {
        std::vector<int32_t>& remap = remap_[t];
        remap.resize(locals_[t].size());
        for (size_t id = 0; id < remap.size(); ++id) {
            locals_[t].copyAlleles(static_cast<int32_t>(id), scratch_);
            remap[id] = table_.intern(scratch_);
        }
    }

    // 4. The lattice's ids, and the list numbers.
    for (size_t s = 0; s < siteCount; ++s) {
        const std::vector<int32_t>& remap = remap_[owner_[s]];
        for (size_t l = firstList_[s]; l < firstList_[s + 1]; ++l) {
            List& list = lists_[l];
            for (size_t x = list.offset; x < list.offset + list.count; ++x)
                ids_[x] = remap[static_cast<size_t>(ids_[x])];
            list.number = numberOf(l);
        }
    }
}

int32_t LatticeGenotypes::numberOf(size_t index) {
    const List& list = lists_[index];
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
    kind.list = static_cast<uint32_t>(index);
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
