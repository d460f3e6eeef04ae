#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "population/PopulationGenome.h"
#include "world/GenotypeIds.h"

class Lattice3D;

// What the transport reads from every population of a lattice, taken once per
// transport pass into flat arrays laid out site by site (flat index), each
// site's populations in registry order: the population's code, size, K_FLOW,
// motility and stores, and in the genotype-list model its genotypes: each
// record's id (GenotypeIds) and size, and the list's number, equal for lists
// holding equal genotypes in the same order. A site reads its neighbours'
// values from a few neighbouring cache lines instead of from their population
// objects.
//
// The id table is kept from pass to pass: a record whose allele values are
// bit for bit those of the id it had at its place (site, population,
// position) in the last pass keeps that id without being hashed; only the
// other records are looked up, site by site in lattice order. The table is
// emptied now and then, when it holds many ids no record uses any more. The
// ids hold until the next take() (the apply pass only appends records, which
// it tracks itself).
// Owned by the population transport; storage is reused.
class LatticeGenotypes {
public:
    // The transport values of one population.
    struct Population {
        double size = 0.0;
        double kFlow = 0.0;     // K_FLOW, widened
        double motility = 0.0;  // the population's motility
        uint32_t store = 0;     // first nonspecific store value in stores(); the specific ones follow
        uint32_t nsCount = 0;
        uint32_t ssCount = 0;
        uint32_t offset = 0;  // first genotype record in ids() / sizes()
        uint32_t count = 0;   // genotype records (0 outside the genotype-list model)
        // The genotype list's number: the first entry holding the same ids (-1
        // outside the genotype-list model).
        int32_t number = -1;
    };
    // Marks a missing population (entryOf).
    static constexpr size_t NONE = static_cast<size_t>(-1);

    // Work done at each site (flat index) as its turn comes, before its
    // values are taken, on whichever thread takes it: it must not change the
    // site's populations, nor anything of another site.
    using SiteVisit = std::function<void(size_t)>;

    // Takes the values of every population of the lattice, reading the sites
    // on up to `threads` threads; with `genotypes` also numbers the genotypes
    // and the lists (which records share an id does not depend on the thread
    // count, the list numbers not at all). With `visit`, calls it once for
    // every site, so that the sites are read once for both.
    void take(const Lattice3D& lattice, int threads, bool genotypes, const SiteVisit& visit = {});
    // take() with the genotypes.
    void number(const Lattice3D& lattice, int threads = 1) { take(lattice, threads, true); }

    // Whether the last take() found the same populations as the take before
    // it: the same number per site and the same codes in the same order (the
    // sizes, stores and genotypes may differ). A neighbour's population of a
    // type is then where it was.
    bool sameLayout() const { return sameLayout_; }
    // Number of entries (populations) and of genotype records taken.
    size_t entryCount() const { return populations_.size(); }
    size_t recordCount() const { return sizes_.size(); }
    // Number of store values taken (every entry's nonspecific then specific ones).
    size_t storeCount() const { return stores_.size(); }
    // Number of sites taken.
    size_t siteCount() const { return firstEntry_.empty() ? 0 : firstEntry_.size() - 1; }
    // Number of populations site s held (0 beyond the sites).
    size_t populationCount(size_t s) const {
        return s + 1 < firstEntry_.size() ? firstEntry_[s + 1] - firstEntry_[s] : 0;
    }
    // The first entry of site s (its populations' entries follow in registry
    // order; entries of site s + 1 start at firstEntry(s + 1)), s <= siteCount().
    size_t firstEntry(size_t s) const { return firstEntry_[s]; }
    // The entry of population p of site s, NONE when there is none.
    size_t entryOf(size_t s, size_t p) const {
        if (s + 1 >= firstEntry_.size()) return NONE;
        const size_t entry = firstEntry_[s] + p;
        return entry < firstEntry_[s + 1] ? entry : NONE;
    }
    // The entry of the first population of site s with this code (registry
    // order), NONE when there is none.
    size_t entryWithCode(size_t s, const GenomeId& code) const;
    // The values and the code of an entry (entryOf).
    const Population& population(size_t entry) const { return populations_[entry]; }
    const GenomeId& code(size_t entry) const { return codes_[entry]; }
    // The stores of an entry, as the population held them.
    std::span<const double> nsStore(size_t entry) const {
        const Population& p = populations_[entry];
        return {stores_.data() + p.store, p.nsCount};
    }
    std::span<const double> ssStore(size_t entry) const {
        const Population& p = populations_[entry];
        return {stores_.data() + p.store + p.nsCount, p.ssCount};
    }
    // The stores of an entry per individual (store / size, as the transport
    // divides them; 0 for a population without individuals).
    std::span<const double> nsShare(size_t entry) const {
        const Population& p = populations_[entry];
        return {shares_.data() + p.store, p.nsCount};
    }
    std::span<const double> ssShare(size_t entry) const {
        const Population& p = populations_[entry];
        return {shares_.data() + p.store + p.nsCount, p.ssCount};
    }
    // The genotype ids / sizes of an entry, in list order.
    std::span<const int32_t> idsOf(size_t entry) const {
        const Population& p = populations_[entry];
        return {ids_.data() + p.offset, p.count};
    }
    std::span<const double> sizesOf(size_t entry) const {
        const Population& p = populations_[entry];
        return {sizes_.data() + p.offset, p.count};
    }

    // Every entry's values, every store per individual and every record's
    // size, in the order taken (an entry's own at its store and offset).
    std::span<const Population> allPopulations() const { return populations_; }
    std::span<const double> allShares() const { return shares_; }
    std::span<const double> allSizes() const { return sizes_; }

    // The ids of the records of population p of site s, in list order (empty
    // when there is no such population).
    std::span<const int32_t> ids(size_t s, size_t p) const;
    // The sizes of those records, as they were when numbered.
    std::span<const double> sizes(size_t s, size_t p) const;
    // Whether entries a and b hold equal genotypes in the same order (the
    // same ids): a genotype of one is then at its own position in the other.
    bool sameList(size_t a, size_t b) const {
        const Population& first = populations_[a];
        const Population& second = populations_[b];
        return first.count == second.count &&
               std::equal(ids_.begin() + first.offset, ids_.begin() + first.offset + first.count,
                          ids_.begin() + second.offset);
    }
    // The id table (for making a record of an id again).
    const GenotypeIds& table() const { return table_; }

    // Position of genotype `id` in a list of ids: `hint` when the id is there,
    // else the first position holding it, -1 when none does.
    static int32_t positionOf(std::span<const int32_t> ids, int32_t id, size_t hint);

private:
    // The ids population p of site s had in the last pass, in list order
    // (none when there was no such population).
    std::span<const int32_t> lastIds(size_t s, size_t p) const {
        const size_t entry = lastEntry(s, p);
        if (entry == NONE) return {};
        const Population& last = lastPopulations_[entry];
        return {lastIds_.data() + last.offset, last.count};
    }
    // The last pass's entry of population p of site s (NONE when there was
    // none, or when its ids are not kept).
    size_t lastEntry(size_t s, size_t p) const {
        if (!keepIds_ || s + 1 >= lastFirstEntry_.size()) return NONE;
        const size_t entry = lastFirstEntry_[s] + p;
        return entry < lastFirstEntry_[s + 1] ? entry : NONE;
    }
    // Numbers the lists of the entries taken (their ids and hashes set).
    void numberLists(int threads);

    GenotypeIds table_;
    std::vector<Population> populations_;  // every population, site by site
    std::vector<GenomeId> codes_;          // by entry, as populations_
    std::vector<double> stores_;
    std::vector<double> shares_;  // by store, as stores_
    std::vector<int32_t> ids_;
    std::vector<double> sizes_;         // by record, as ids_
    std::vector<uint32_t> firstEntry_;  // per site: its first entry (one more at the end)
    // The last pass's layout and ids, for keeping ids.
    std::vector<Population> lastPopulations_;
    std::vector<uint32_t> lastFirstEntry_;
    std::vector<int32_t> lastIds_;
    std::vector<GenomeId> lastCodes_;
    bool sameLayout_ = false;
    // Whether the ids of the last pass may be kept (not after the table was
    // emptied, nor after a take without genotypes).
    bool keepIds_ = false;
    // Whether the last take() numbered the lists.
    bool numbered_ = false;
    // Per site, when taken on several threads: its counts (kept for the
    // next pass, records counted when countedRecords_), and the places of
    // its first store and record.
    struct SiteCounts {
        uint32_t populations = 0;
        uint32_t stores = 0;
        uint32_t records = 0;
    };
    std::vector<SiteCounts> counts_;
    bool countedRecords_ = false;
    std::vector<SiteCounts> places_;
    // Per site: 1 when some record of it did not keep its id, 2 when every
    // record kept it but some list is not the last pass's list at its place.
    std::vector<uint8_t> unknown_;
    // Per entry: the hash of its ids (and the last pass's).
    std::vector<uint64_t> hashes_;
    std::vector<uint64_t> lastHashes_;
    // The first entry of every hash value, by open addressing (-1 free).
    std::vector<int32_t> firstOfHash_;
};
