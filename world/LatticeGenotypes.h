#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "world/GenotypeIds.h"

class Lattice3D;

// The genotypes of every population of a lattice (genotype-list model) taken
// once per transport pass: each record's id (GenotypeIds) and size, and each
// genotype list's number, equal for lists holding equal genotypes in the same
// order. The sizes lie side by side, so that the transport reads a
// neighbour's genotype sizes from a few cache lines instead of one record each.
// Transport matches arriving genotypes with these instead of comparing allele
// values. Sites are taken by flat index, populations by registry index; the
// numbers hold until the next number() (the apply pass only appends records,
// which it tracks itself). Owned by the transport step; storage is reused.
class LatticeGenotypes {
public:
    // Numbers the genotypes of every site, reading the sites on up to
    // `threads` threads (the ids differ with the thread count; which records
    // share an id and which lists share a number does not).
    void number(const Lattice3D& lattice, int threads = 1);
    // The ids of the records of population p of site s, in list order (empty
    // when there is no such population).
    std::span<const int32_t> ids(size_t s, size_t p) const;
    // The sizes of those records, as they were when numbered.
    std::span<const double> sizes(size_t s, size_t p) const;
    // The number of that population's genotype list, -1 when there is none.
    int32_t listNumber(size_t s, size_t p) const;
    // The id table (for making a record of an id again).
    const GenotypeIds& table() const { return table_; }

    // Position of genotype `id` in a list of ids: `hint` when the id is there,
    // else the first position holding it, -1 when none does.
    static int32_t positionOf(std::span<const int32_t> ids, int32_t id, size_t hint);

private:
    struct List {
        uint32_t offset = 0;  // first id in ids_
        uint32_t count = 0;
        int32_t number = -1;
    };
    // The number of list `index` (a new one for a new sequence of ids).
    int32_t numberOf(size_t index);

    GenotypeIds table_;
    std::vector<int32_t> ids_;
    std::vector<double> sizes_;  // by record, as ids_
    std::vector<List> lists_;          // every population, site by site
    std::vector<uint32_t> firstList_;  // per site: its first entry in lists_ (one more at the end)
    // Per thread: its own table while the sites are read, and its ids' ids
    // in table_; per site the thread that read it.
    std::vector<GenotypeIds> locals_;
    std::vector<std::vector<int32_t>> remap_;
    std::vector<uint32_t> owner_;
    Genotype scratch_;
    // Numbered lists: a representative per number, chained by hash.
    struct Kind {
        uint64_t hash = 0;
        uint32_t list = 0;  // index in lists_
        int32_t next = -1;
    };
    std::vector<Kind> kinds_;
    std::vector<int32_t> kindBuckets_;
};
