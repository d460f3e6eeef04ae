/*
 * Keeps a list of floats for each path in a flat layout. split() cuts a path into its directory,
 * its leading digits and dots, and the rest. Directories and tails are stored once each and named
 * by index, leads go into one shared string, and an open hash table with linear probing maps those
 * three parts to an entry position plus one. find(), operator[] and erase() all reach an entry
 * through slotOf(), which stops at the matching entry or at the first empty slot. Erasing only
 * marks an entry, and rehash() later rebuilds the table from the entries still kept.
 */
#include "output/AlleleHeaderMemory.h"

#include <functional>

// Example: "out/12.5_3.0.txt" cuts at 3, giving directory "out/", lead "12.5" (the walk stops at
// '_') and tail "_3.0.txt". A path with no '/' has an empty directory and is all name.
AlleleHeaderMemory::Parts AlleleHeaderMemory::split(std::string_view path) {
    const size_t cut = path.rfind('/');
    const std::string_view directory = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    size_t lead = 0;
    // The lead stops at 0xffff characters so that its length fits the 16-bit leadLength of an
    // Entry.
    while (lead < name.size() && lead < 0xffff && (name[lead] == '.' || (name[lead] >= '0' && name[lead] <= '9')))
        ++lead;
    return {directory, name.substr(0, lead), name.substr(lead)};
}

// Each part's hash is multiplied before the next is mixed in, so the same text in a different role
// hashes differently. partsOf() gives back the same three strings as split(), so rehash() finds
// the same home slot.
size_t AlleleHeaderMemory::hashOf(const Parts& parts) {
    const std::hash<std::string_view> hash;
    return (hash(parts.directory) * 0x9E3779B97F4A7C15ull ^ hash(parts.lead)) * 0xC2B2AE3D27D4EB4Full ^
           hash(parts.tail);
}

// Erased entries never match, so probing walks past their slots.
bool AlleleHeaderMemory::matches(const Entry& entry, const Parts& parts) const {
    return !entry.erased && leadOf(entry) == parts.lead && tails_[entry.tail] == parts.tail &&
           directories_[entry.directory] == parts.directory;
}

// The loop ends only at a match or an empty slot. operator[] keeps the table under half full,
// counting forgotten slots, so an empty slot always exists. The table must be non-empty, or the
// mask wraps around.
size_t AlleleHeaderMemory::slotOf(const Parts& parts, size_t hash) const {
    const size_t mask = table_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t at = table_[slot];
        if (at == 0 || matches(entries_[at - 1], parts)) return slot;
    }
}

void AlleleHeaderMemory::rehash(size_t entries) {
    // Slots are the smallest power of two, at least 16, that is at least twice `entries`. For
    // example, 20 entries gives 16, then 32, then 64 slots.
    size_t slots = 16;
    while (slots < 2 * entries) slots *= 2;
    table_.assign(slots, 0);
    forgotten_ = 0;
    const size_t mask = slots - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
        const Entry& entry = entries_[e];
        // Erased entries keep their positions in entries_ but get no slot, which drops their
        // forgotten slots.
        if (entry.erased) continue;
        size_t slot = hashOf(partsOf(entry)) & mask;
        while (table_[slot] != 0) slot = (slot + 1) & mask;
        table_[slot] = static_cast<uint32_t>(e + 1);
    }
}

uint32_t AlleleHeaderMemory::directoryIndex(std::string_view directory) {
    // A history writes into a couple of directories.
    for (size_t d = 0; d < directories_.size(); ++d)
        if (directories_[d] == directory) return static_cast<uint32_t>(d);
    directories_.emplace_back(directory);
    return static_cast<uint32_t>(directories_.size() - 1);
}

uint32_t AlleleHeaderMemory::tailIndex(std::string_view tail) {
    // A new tail gets the current count as its index and is pushed in the same step, so tails_[i]
    // and tailIndex_ stay in step.
    const auto [at, added] = tailIndex_.try_emplace(std::string(tail), static_cast<uint32_t>(tails_.size()));
    if (added) tails_.emplace_back(tail);
    return at->second;
}

const AlleleHeaderMemory::Values* AlleleHeaderMemory::find(std::string_view path) const {
    // An empty table holds nothing, and slotOf() needs at least one slot.
    if (table_.empty()) return nullptr;
    const Parts parts = split(path);
    const uint32_t at = table_[slotOf(parts, hashOf(parts))];
    return at == 0 ? nullptr : &entries_[at - 1].values;
}

AlleleHeaderMemory::Values* AlleleHeaderMemory::find(std::string_view path) {
    return const_cast<Values*>(static_cast<const AlleleHeaderMemory&>(*this).find(path));
}

AlleleHeaderMemory::Values& AlleleHeaderMemory::operator[](std::string_view path) {
    if (Values* kept = find(path)) return *kept;
    // Slots taken by forgotten paths count as used: the table grows (and
    // drops them) before it is half full.
    if (2 * (live_ + forgotten_ + 1) > table_.size()) rehash(live_ + 1);
    const Parts parts = split(path);
    // A deque keeps earlier entries in place as it grows, so pointers returned by find() stay
    // valid.
    Entry& entry = entries_.emplace_back();
    entry.leadStart = static_cast<uint32_t>(names_.size());
    entry.leadLength = static_cast<uint16_t>(parts.lead.size());
    entry.directory = directoryIndex(parts.directory);
    entry.tail = tailIndex(parts.tail);
    names_.append(parts.lead);
    // The entry was just appended, so its position plus one is entries_.size().
    table_[slotOf(parts, hashOf(parts))] = static_cast<uint32_t>(entries_.size());
    ++live_;
    return entry.values;
}

bool AlleleHeaderMemory::erase(std::string_view path) {
    if (table_.empty()) return false;
    const Parts parts = split(path);
    const uint32_t at = table_[slotOf(parts, hashOf(parts))];
    if (at == 0) return false;
    // The slot stays taken (later paths of its probe run are found past it)
    // until the table is rebuilt.
    Entry& entry = entries_[at - 1];
    entry.erased = true;
    // The erased entry's lead characters stay in names_ until clear().
    entry.values = Values();
    --live_;
    ++forgotten_;
    return true;
}

void AlleleHeaderMemory::clear() {
    directories_.clear();
    names_.clear();
    tails_.clear();
    tailIndex_.clear();
    entries_.clear();
    table_.clear();
    live_ = 0;
    forgotten_ = 0;
}

AlleleHeaderMemory& AlleleHeaderMemory::operator=(const Map& map) {
    clear();
    // Map keys are distinct, so each one makes a new entry.
    for (const auto& [path, values] : map) operator[](path).assign(values.begin(), values.end());
    return *this;
}

AlleleHeaderMemory::operator Map() const {
    Map map;
    for (const Entry& entry : entries_)
        if (!entry.erased)
            map.emplace(directories_[entry.directory] + std::string(leadOf(entry)) + tails_[entry.tail],
                        std::vector<float>(entry.values.begin(), entry.values.end()));
    return map;
}
