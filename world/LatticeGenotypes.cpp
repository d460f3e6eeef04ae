#include "world/LatticeGenotypes.h"

#include <algorithm>

#include "base/Threads.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SitePrefetch.h"

namespace {
uint64_t hashOfIds(const int32_t* ids, size_t count) {
    uint64_t h = 1469598103934665603ull ^ count;
    for (size_t r = 0; r < count; ++r) {
        h ^= static_cast<uint32_t>(ids[r]);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 31);
}

// The id table is emptied when it holds more than this many ids and more
// than twice as many as the last pass's records.
constexpr size_t TABLE_KEPT = 4096;

// The registry of the site of flat index `flat` (null without a site).
const PopulationRegistry* registryAt(const Lattice3D& lattice, size_t flat) {
    const Environment* site = lattice.siteAt(flat);
    return site != nullptr ? &site->registry() : nullptr;
}
}  // namespace

void LatticeGenotypes::take(const Lattice3D& lattice, int threads, bool genotypes, const SiteVisit& visit) {
    // The last pass's layout and ids are kept for keeping ids.
    std::swap(populations_, lastPopulations_);
    std::swap(firstEntry_, lastFirstEntry_);
    std::swap(ids_, lastIds_);
    std::swap(codes_, lastCodes_);
    std::swap(hashes_, lastHashes_);
    if (!genotypes || (table_.size() > TABLE_KEPT && table_.size() > 2 * lastIds_.size())) {
        table_.clear();
        keepIds_ = false;
    } else {
        keepIds_ = true;
    }
    populations_.clear();
    codes_.clear();
    firstEntry_.clear();
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    unknown_.assign(siteCount, 0);

    // The values of population p of site s into its entry (stores and
    // records at the entry's offsets). A record keeps the id it had at its
    // place when its alleles are still those of the id; the others are
    // marked -1 (the site marked 1). A list that kept every id of the list
    // at its place keeps that list's hash; another one is hashed (the site
    // marked 2 at least).
    const auto fill = [this](size_t s, size_t p, size_t index, const PolymorphPopulation& u,
                             const Population& entry) {
        // Each store value and its share per individual in one sweep (a few
        // values: no call to copy them).
        const auto take = [this, &entry](const std::vector<double>& store, size_t first) {
            double* values = stores_.data() + first;
            double* shares = shares_.data() + first;
            for (size_t e = 0; e < store.size(); ++e) {
                const double value = store[e];
                values[e] = value;
                shares[e] = entry.size > 0.0 ? value / entry.size : 0.0;
            }
        };
        take(u.nsStore(), entry.store);
        take(u.ssStore(), entry.store + entry.nsCount);
        const std::vector<Genotype>& records = u.genotypes();
        const std::span<const int32_t> last = lastIds(s, p);
        bool unknown = false;
        for (size_t r = 0; r < entry.count; ++r) {
            const int32_t id = r < last.size() ? last[r] : -1;
            const bool kept = table_.holds(id, records[r]);
            ids_[entry.offset + r] = kept ? id : -1;
            unknown = unknown || !kept;
            sizes_[entry.offset + r] = records[r].size;
        }
        if (unknown) {
            unknown_[s] = 1;
            return;
        }
        const size_t before = lastEntry(s, p);
        if (before != NONE && last.size() == entry.count) {
            hashes_[index] = lastHashes_[before];
        } else {
            hashes_[index] = hashOfIds(ids_.data() + entry.offset, entry.count);
            if (unknown_[s] == 0) unknown_[s] = 2;
        }
    };
    // The transport values of population u into its entry (its place in the
    // stores and records set by the caller).
    const auto describe = [genotypes](const PolymorphPopulation& u, Population& entry) {
        entry.size = u.size();
        entry.kFlow = static_cast<double>(u.kFlow());
        entry.motility = u.motility();
        entry.nsCount = static_cast<uint32_t>(u.nsStore().size());
        entry.ssCount = static_cast<uint32_t>(u.ssStore().size());
        entry.count = genotypes ? static_cast<uint32_t>(u.genotypes().size()) : 0;
    };
    if (threads <= 1) {
        // On one thread every population is visited once, site by site; the
        // arrays grow as they are filled (their room is kept).
        size_t storeCount = 0;
        size_t recordCount = 0;
        for (size_t s = 0; s < siteCount; ++s) {
            SitePrefetch::ahead(lattice, s, siteCount);
            if (visit) visit(s);
            firstEntry_.push_back(static_cast<uint32_t>(populations_.size()));
            const PopulationRegistry* registry = registryAt(lattice, s);
            for (size_t p = 0; registry != nullptr && p < registry->size(); ++p) {
                const PolymorphPopulation& u = registry->at(p);
                Population& entry = populations_.emplace_back();
                describe(u, entry);
                entry.store = static_cast<uint32_t>(storeCount);
                entry.offset = static_cast<uint32_t>(recordCount);
                storeCount += entry.nsCount + entry.ssCount;
                recordCount += entry.count;
                codes_.push_back(u.code());
                if (stores_.size() < storeCount) {
                    stores_.resize(std::max(storeCount, 2 * stores_.size()));
                    shares_.resize(stores_.size());
                }
                if (ids_.size() < recordCount) {
                    ids_.resize(std::max(recordCount, 2 * ids_.size()));
                    sizes_.resize(ids_.size());
                }
                if (hashes_.size() < populations_.size())
                    hashes_.resize(std::max(populations_.size(), 2 * hashes_.size()));
                fill(s, p, populations_.size() - 1, u, entry);
            }
        }
        firstEntry_.push_back(static_cast<uint32_t>(populations_.size()));
        stores_.resize(storeCount);
        shares_.resize(storeCount);
        ids_.resize(recordCount);
        sizes_.resize(recordCount);
        hashes_.resize(populations_.size());
    } else {
        // On several threads: every site's counts, their running sums in site
        // order, then the values at those places. The counts are mostly the
        // last pass's: the values are first taken at the places those give,
        // each site checking its counts before it writes; only when some site
        // differs are the counts read again and the values taken again.
        const auto count = static_cast<int64_t>(siteCount);
        // The counts of the site's populations (zero without a site).
        const auto countsOf = [genotypes](const PopulationRegistry* registry) {
            SiteCounts counts;
            if (registry == nullptr) return counts;
            counts.populations = static_cast<uint32_t>(registry->size());
            for (size_t p = 0; p < registry->size(); ++p) {
                const PolymorphPopulation& u = registry->at(p);
                counts.stores += static_cast<uint32_t>(u.nsStore().size() + u.ssStore().size());
                counts.records += genotypes ? static_cast<uint32_t>(u.genotypes().size()) : 0u;
            }
            return counts;
        };
        // The places of every site's first entry, store and record from the
        // counts, and the arrays sized for them.
        const auto place = [&] {
            size_t populationCount = 0;
            size_t storeCount = 0;
            size_t recordCount = 0;
            places_.resize(siteCount);
            firstEntry_.resize(siteCount + 1);
            for (size_t s = 0; s < siteCount; ++s) {
                firstEntry_[s] = static_cast<uint32_t>(populationCount);
                places_[s].stores = static_cast<uint32_t>(storeCount);
                places_[s].records = static_cast<uint32_t>(recordCount);
                populationCount += counts_[s].populations;
                storeCount += counts_[s].stores;
                recordCount += counts_[s].records;
            }
            firstEntry_[siteCount] = static_cast<uint32_t>(populationCount);
            populations_.resize(populationCount);
            codes_.resize(populationCount);
            stores_.resize(storeCount);
            shares_.resize(storeCount);
            ids_.resize(recordCount);
            sizes_.resize(recordCount);
            hashes_.resize(populationCount);
        };
        // The values of every site whose counts are those placed; false when
        // some site's are not (that site is left alone).
        // (Visiting each site when `visiting`.)
        const auto fillAll = [&](bool visiting) {
            bool placed = true;
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads) reduction(&& : placed)
            for (int64_t flat = 0; flat < count; ++flat) {
                const auto s = static_cast<size_t>(flat);
                SitePrefetch::ahead(lattice, s, siteCount);
                if (visiting) visit(s);
                const PopulationRegistry* registry = registryAt(lattice, s);
                const SiteCounts counts = countsOf(registry);
                if (counts.populations != counts_[s].populations || counts.stores != counts_[s].stores ||
                    counts.records != counts_[s].records) {
                    placed = false;
                    continue;
                }
                size_t store = places_[s].stores;
                size_t record = places_[s].records;
                for (size_t e = firstEntry_[s]; e < firstEntry_[s + 1]; ++e) {
                    const size_t p = e - firstEntry_[s];
                    const PolymorphPopulation& u = registry->at(p);
                    Population& entry = populations_[e];
                    entry = Population{};
                    describe(u, entry);
                    entry.store = static_cast<uint32_t>(store);
                    entry.offset = static_cast<uint32_t>(record);
                    store += entry.nsCount + entry.ssCount;
                    record += entry.count;
                    codes_[e] = u.code();
                    fill(s, p, e, u, entry);
                }
            }
            return placed;
        };
        bool visited = !visit;
        bool filled = false;
        if (counts_.size() == siteCount && countedRecords_ == genotypes) {
            place();
            filled = fillAll(!visited);
            visited = true;
        }
        if (!filled) {
            counts_.resize(siteCount);
            countedRecords_ = genotypes;
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads)
            for (int64_t flat = 0; flat < count; ++flat) {
                const auto s = static_cast<size_t>(flat);
                SitePrefetch::ahead(lattice, s, siteCount);
                if (!visited) visit(s);
                counts_[s] = countsOf(registryAt(lattice, s));
            }
            unknown_.assign(siteCount, 0);
            place();
            fillAll(false);
        }
    }

    sameLayout_ = firstEntry_ == lastFirstEntry_ && codes_ == lastCodes_;
    const bool lastNumbered = numbered_;
    numbered_ = genotypes;
    if (!genotypes) return;

    // The other records get their ids, site by site in lattice order.
    bool renumber = !sameLayout_ || !lastNumbered;
    for (size_t s = 0; s < siteCount; ++s) {
        if (unknown_[s] != 0) renumber = true;
        if (unknown_[s] != 1) continue;
        for (size_t e = firstEntry_[s]; e < firstEntry_[s + 1]; ++e) {
            const Population& entry = populations_[e];
            int32_t* ids = ids_.data() + entry.offset;
            if (std::find(ids, ids + entry.count, -1) != ids + entry.count) {
                const std::vector<Genotype>& records = registryAt(lattice, s)->at(e - firstEntry_[s]).genotypes();
                for (size_t r = 0; r < entry.count; ++r)
                    if (ids[r] < 0) ids[r] = table_.intern(records[r]);
            }
            hashes_[e] = hashOfIds(ids, entry.count);
        }
    }
    // When every list is the one at its place in the last pass, so are the
    // numbers.
    if (renumber) {
        numberLists(threads);
    } else {
        for (size_t e = 0; e < populations_.size(); ++e) populations_[e].number = lastPopulations_[e].number;
    }
}

void LatticeGenotypes::numberLists(int threads) {
    // A list's number is the first entry (in lattice order) holding the same
    // ids. The first entry of every hash value is found in lattice order;
    // every entry then checks its list against that entry's, on any thread.
    // Equal lists have equal hashes, so a list is at worst its hash's first
    // entry itself; a list that differs from the first entry of its hash
    // (two lists with one hash, next to never) is numbered by a search of
    // the entries before it.
    const size_t entries = populations_.size();
    size_t buckets = 64;
    while (buckets < 2 * entries) buckets *= 2;
    firstOfHash_.assign(buckets, -1);
    const size_t mask = buckets - 1;
    for (size_t e = 0; e < entries; ++e) {
        const uint64_t hash = hashes_[e];
        size_t b = hash & mask;
        // Open addressing: the bucket of the hash, or the next free one.
        while (firstOfHash_[b] >= 0 && hashes_[static_cast<size_t>(firstOfHash_[b])] != hash) b = (b + 1) & mask;
        if (firstOfHash_[b] < 0) firstOfHash_[b] = static_cast<int32_t>(e);
    }
    bool differing = false;
    const auto count = static_cast<int64_t>(entries);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1) reduction(|| : differing)
    for (int64_t index = 0; index < count; ++index) {
        const auto e = static_cast<size_t>(index);
        const uint64_t hash = hashes_[e];
        size_t b = hash & mask;
        while (hashes_[static_cast<size_t>(firstOfHash_[b])] != hash) b = (b + 1) & mask;
        const auto first = static_cast<size_t>(firstOfHash_[b]);
        if (sameList(first, e)) {
            populations_[e].number = static_cast<int32_t>(first);
        } else {
            populations_[e].number = -1;
            differing = true;
        }
    }
    if (!differing) return;
    for (size_t e = 0; e < entries; ++e) {
        if (populations_[e].number >= 0) continue;
        size_t first = 0;
        while (!(hashes_[first] == hashes_[e] && sameList(first, e))) ++first;
        populations_[e].number = static_cast<int32_t>(first);
    }
}

size_t LatticeGenotypes::entryWithCode(size_t s, const GenomeId& code) const {
    if (s + 1 >= firstEntry_.size()) return NONE;
    for (size_t e = firstEntry_[s]; e < firstEntry_[s + 1]; ++e)
        if (codes_[e] == code) return e;
    return NONE;
}

std::span<const int32_t> LatticeGenotypes::ids(size_t s, size_t p) const {
    const size_t entry = entryOf(s, p);
    return entry != NONE ? idsOf(entry) : std::span<const int32_t>{};
}

std::span<const double> LatticeGenotypes::sizes(size_t s, size_t p) const {
    const size_t entry = entryOf(s, p);
    return entry != NONE ? sizesOf(entry) : std::span<const double>{};
}

int32_t LatticeGenotypes::positionOf(std::span<const int32_t> ids, int32_t id, size_t hint) {
    if (hint < ids.size() && ids[hint] == id) return static_cast<int32_t>(hint);
    for (size_t r = 0; r < ids.size(); ++r)
        if (ids[r] == id) return static_cast<int32_t>(r);
    return -1;
}
