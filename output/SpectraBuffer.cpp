/*
 * Keeps one Slot per population in a ReusableList, so reset clears the slots and re-appends them
 * using storage kept from earlier generations. Every accessor checks the index against the slot
 * count and either returns a neutral value or does nothing. The second table is kept sorted by key
 * through binary-search insertion and becomes a std::map only when it is copied out.
 */
#include "output/SpectraBuffer.h"

#include <algorithm>

SpectraBuffer::SpectraBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount)
    : CellBuffer(nsCount, ssCount, populationCount) {
    for (size_t i = 0; i < populationCount; ++i) newSlot();
}

void SpectraBuffer::reset(uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    resetBase(nsCount, ssCount, populationCount);
    slots_.clear();
    for (size_t i = 0; i < populationCount; ++i) newSlot();
    floats_.clear();
}

SpectraBuffer::Slot& SpectraBuffer::newSlot() {
    Slot& slot = slots_.append();
    // append may hand back a slot kept from earlier use, so each of its fields is cleared here.
    slot.incoming.clear();
    slot.outflow = 0.0;
    slot.first.clear();
    slot.second.clear();
    return slot;
}

void SpectraBuffer::addSlot(size_t site, int32_t population) {
    Slot& slot = newSlot();
    SpectraIncomingEntry& entry = slot.incoming.append();
    entry.flag = false;
    entry.amount = 0.0;
    // A site index too large for 32 bits is stored as UINT32_MAX, the same value as NO_SITE.
    entry.site = site < SpectraIncomingEntry::NO_SITE ? static_cast<uint32_t>(site) : UINT32_MAX;
    entry.population = population;
}

std::vector<SpectraIncomingEntry> SpectraBuffer::incoming(size_t i) const {
    if (i >= slots_.size()) {
        // The default entry has amount 0, site UINT32_MAX and population -1; only the flag is
        // changed.
        SpectraIncomingEntry placeholder;
        placeholder.flag = true;
        return {placeholder};
    }
    const auto entries = slots_[i].incoming.view();
    return std::vector<SpectraIncomingEntry>(entries.begin(), entries.end());
}

std::span<const SpectraIncomingEntry> SpectraBuffer::incomingEntries(size_t i) const {
    if (i >= slots_.size()) return {};
    return slots_[i].incoming.view();
}

double SpectraBuffer::outflow(size_t i) const { return i < slots_.size() ? slots_[i].outflow : 0.0; }

void SpectraBuffer::setOutflow(size_t i, double amount) {
    if (i < slots_.size()) slots_[i].outflow = amount;
}

// The pairs have unique keys in ascending order, so the map holds exactly the same entries.
std::map<float, float> SpectraBuffer::toMap(const Table& table) { return std::map<float, float>(table.begin(), table.end()); }

std::map<float, float> SpectraBuffer::firstTable(size_t i) const {
    return i < slots_.size() ? toMap(slots_[i].first) : std::map<float, float>{};
}

std::map<float, float> SpectraBuffer::secondTable(size_t i) const {
    return i < slots_.size() ? toMap(slots_[i].second) : std::map<float, float>{};
}

void SpectraBuffer::addToSecondTable(size_t i, float key, float amount) {
    if (i >= slots_.size()) return;
    Table& table = slots_[i].second;
    // Keys are compared exactly, so 0.5 and a float just above it are separate entries. Adding key
    // 0.5 to {(0.2,1),(0.7,2)} inserts (0.5, amount) between them, keeping the order.
    auto at = std::lower_bound(table.begin(), table.end(), key,
                               [](const std::pair<float, float>& entry, float k) { return entry.first < k; });
    if (at != table.end() && at->first == key) {
        at->second += amount;
    } else {
        table.insert(at, {key, amount});
    }
}
