#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "population/Genotype.h"

// Gives every genotype an integer id by its allele values, so that genotypes
// are matched by comparing ids instead of five value lists. Two genotypes get
// the same id exactly when Genotype::sameAlleles holds for them: the same
// list lengths and equal values (0 and -0 are equal; a genotype holding a NaN
// equals nothing, so it gets an id of its own every time). The table keeps
// one copy of the values of every id, from which a genotype record can be
// made again. Owned by its user; clear() forgets the ids and keeps the
// storage.
class GenotypeIds {
public:
    // Forgets every id (the next one given is 0 again).
    void clear();
    // The id of the record's allele values, a new one when no earlier record
    // had equal values.
    int32_t intern(const Genotype& record);
    // Number of ids given since the last clear.
    size_t size() const { return entries_.size(); }
    // Sets the allele values of `record` to those of id `id` (size untouched).
    void copyAlleles(int32_t id, Genotype& record) const;
    // Whether the allele values of `record` are bit for bit those kept for id
    // `id` (same list lengths, same bits): the record then has that id, as
    // intern() gave it, without hashing. False for an unknown id. Safe to
    // call from several threads while nothing is interned.
    bool holds(int32_t id, const Genotype& record) const {
        if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return false;
        const Entry& entry = entries_[static_cast<size_t>(id)];
        // The ends of the five lists at once.
        if (std::memcmp(record.values.ends().data(), entry.ends.data(), sizeof(entry.ends)) != 0) return false;
        // The values' bits, all lists at once (a few values: compared two
        // at a time).
        const std::span<const float> values = record.values.all();
        const float* stored = values_.data() + entry.offset;
        const size_t count = values.size();
        size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            uint64_t mine = 0;
            uint64_t kept = 0;
            std::memcpy(&mine, values.data() + i, sizeof(mine));
            std::memcpy(&kept, stored + i, sizeof(kept));
            if (mine != kept) return false;
        }
        return i == count || std::bit_cast<uint32_t>(values[i]) == std::bit_cast<uint32_t>(stored[i]);
    }

private:
    struct Entry {
        uint64_t hash = 0;
        uint32_t offset = 0;                // first value in values_
        std::array<uint16_t, GenotypeAlleles::TYPES> ends{};  // end of each type's list
        int32_t next = -1;                  // the next id in the same bucket
        bool matchable = true;              // false: holds a NaN, in no bucket
    };
    static uint64_t hashOf(const Genotype& record, bool& matchable);
    bool equal(const Entry& entry, const Genotype& record) const;
    int32_t append(const Genotype& record, uint64_t hash);
    void grow();

    std::vector<float> values_;
    std::vector<Entry> entries_;
    std::vector<int32_t> buckets_;  // first id per bucket, -1 none
};
