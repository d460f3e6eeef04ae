/*
 * Gives each distinct genotype a dense id in order of first appearance. Each genotype's floats are
 * appended to one shared array, with per-type end offsets. Lookup hashes all allele lists into a
 * power-of-two bucket table whose chains run through the entries. A record holding NaN can never
 * compare equal, so it always gets a fresh id kept outside the buckets. clear keeps the table's
 * size but empties every chain.
 */
#include "world/GenotypeIds.h"

#include <bit>
#include <cmath>
#include <cstring>

void GenotypeIds::clear() {
    values_.clear();
    entries_.clear();
    for (int32_t& first : buckets_) first = -1;
}

uint64_t GenotypeIds::hashOf(const Genotype& record, bool& matchable) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    matchable = true;
    for (size_t t = 0; t < GenotypeAlleles::TYPES; ++t) {
        const GenotypeAlleles::ConstList list = record.values[t];
        // Mixing each list's length keeps, for example, [1] followed by an empty list apart from
        // an empty list followed by [1].
        mix(list.size());
        for (float value : list) {
            // NaN is unequal to itself, so such a record could never be found again; flagging it
            // lets intern skip the search.
            if (std::isnan(value)) matchable = false;
            // 0 and -0 compare equal, so they hash alike.
            uint32_t bits = 0;
            if (value != 0.0f) std::memcpy(&bits, &value, sizeof bits);
            mix(bits);
        }
    }
    return h ^ (h >> 29);
}

bool GenotypeIds::equal(const Entry& entry, const Genotype& record) const {
    if (!GenotypeAlleles::sameLengths(record.values.ends(), entry.ends)) return false;
    const float* stored = values_.data() + entry.offset;
    for (float value : record.values.all())
        if (!(*stored++ == value)) return false;
    return true;
}

int32_t GenotypeIds::append(const Genotype& record, uint64_t hash) {
    Entry entry;
    entry.hash = hash;
    entry.offset = static_cast<uint32_t>(values_.size());
    entry.ends = record.values.ends();
    values_.insert(values_.end(), record.values.all().begin(), record.values.all().end());
    entries_.push_back(entry);
    return static_cast<int32_t>(entries_.size() - 1);
}

void GenotypeIds::grow() {
    // The table starts at 64 buckets and doubles each time. Every chain is rebuilt from all
    // matchable entries, which also links an entry appended just before the call.
    buckets_.assign(buckets_.empty() ? 64 : buckets_.size() * 2, -1);
    const size_t mask = buckets_.size() - 1;
    for (size_t id = 0; id < entries_.size(); ++id) {
        Entry& entry = entries_[id];
        if (!entry.matchable) continue;
        int32_t& first = buckets_[entry.hash & mask];
        entry.next = first;
        first = static_cast<int32_t>(id);
    }
}

int32_t GenotypeIds::intern(const Genotype& record) {
    bool matchable = true;
    const uint64_t hash = hashOf(record, matchable);
    if (!matchable) {
        // Equal to nothing: a fresh id outside the buckets.
        const int32_t id = append(record, hash);
        entries_[static_cast<size_t>(id)].matchable = false;
        return id;
    }
    if (buckets_.empty()) grow();
    const size_t mask = buckets_.size() - 1;
    for (int32_t id = buckets_[hash & mask]; id >= 0; id = entries_[static_cast<size_t>(id)].next) {
        const Entry& entry = entries_[static_cast<size_t>(id)];
        if (entry.hash == hash && equal(entry, record)) return id;
    }
    const int32_t id = append(record, hash);
    // The table grows once entries outnumber half the buckets, so the 33rd entry triggers growth
    // at 64 buckets. The entry count includes unmatchable ids, which occupy no bucket.
    if (entries_.size() * 2 > buckets_.size()) {
        grow();
    } else {
        int32_t& first = buckets_[hash & mask];
        entries_[static_cast<size_t>(id)].next = first;
        first = id;
    }
    return id;
}

void GenotypeIds::copyAlleles(int32_t id, Genotype& record) const {
    // An id outside the table leaves the record unchanged.
    if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return;
    const Entry& entry = entries_[static_cast<size_t>(id)];
    const float* stored = values_.data() + entry.offset;
    for (size_t t = 0; t < GenotypeAlleles::TYPES; ++t) {
        // Type t's values lie in [ends[t-1], ends[t]) of the stored block, and type 0 starts at 0.
        const size_t start = t == 0 ? 0 : entry.ends[t - 1];
        record.values[t].assign(stored + start, entry.ends[t] - start);
    }
}
