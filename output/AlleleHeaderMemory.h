#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>

// The header values of every allele concentration file a history has
// written, by path, so that a swap appends to the files without reading them
// back. A lattice has tens of thousands of these files with a few values
// each, so the memory is laid out flat: a file's directory is kept once for
// all the files in it, its name cut in two, the leading digits and dots (a
// site's coordinates) in one shared run of characters and the rest (the same
// for every site) kept once for all the names that end so, its values in
// place for the usual handful, and the paths are found through one open hash
// table of positions. Owned by the history.
class AlleleHeaderMemory {
public:
    // The values of one file's header, as they read back from the file.
    using Values = boost::container::small_vector<float, 4>;
    // The same content as a plain map (checkpoints keep it so).
    using Map = std::map<std::string, std::vector<float>>;

    AlleleHeaderMemory() = default;
    AlleleHeaderMemory(const AlleleHeaderMemory&) = default;
    AlleleHeaderMemory& operator=(const AlleleHeaderMemory&) = default;
    // Everything of `map` (and nothing else).
    AlleleHeaderMemory& operator=(const Map& map);
    // The content as a map.
    operator Map() const;

    // The values kept for a path, null when none are kept. The pointer stays
    // valid until the path is forgotten or the memory cleared.
    const Values* find(std::string_view path) const;
    Values* find(std::string_view path);
    // The values kept for a path; none kept yet gives an empty list, kept from
    // then on.
    Values& operator[](std::string_view path);
    // Forgets a path; false when it was not kept.
    bool erase(std::string_view path);
    // Forgets every path.
    void clear();
    // Number of paths kept.
    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }

private:
    struct Entry {
        // The name (the path after its last '/'): its lead (see Parts) in
        // names_, its tail in tails_; and the directory.
        uint32_t leadStart = 0;
        uint32_t directory = 0;
        uint32_t tail = 0;
        uint16_t leadLength = 0;
        bool erased = false;
        Values values;
    };
    // A path cut at its last '/' (the directory keeps the '/'), and its name
    // cut after its leading digits and dots (at most 65535 of them).
    struct Parts {
        std::string_view directory;
        std::string_view lead;
        std::string_view tail;
    };
    static Parts split(std::string_view path);
    static size_t hashOf(const Parts& parts);
    std::string_view leadOf(const Entry& entry) const {
        return std::string_view(names_).substr(entry.leadStart, entry.leadLength);
    }
    Parts partsOf(const Entry& entry) const { return {directories_[entry.directory], leadOf(entry), tails_[entry.tail]}; }
    bool matches(const Entry& entry, const Parts& parts) const;
    // The table slot of a path: where it is, or the empty slot where it would go.
    size_t slotOf(const Parts& parts, size_t hash) const;
    // Rebuilds the table with room for `entries` entries at most half full.
    void rehash(size_t entries);
    uint32_t directoryIndex(std::string_view directory);
    uint32_t tailIndex(std::string_view tail);

    std::vector<std::string> directories_;
    std::string names_;
    // The distinct tails of names, and their positions there.
    std::vector<std::string> tails_;
    std::unordered_map<std::string, uint32_t> tailIndex_;
    std::deque<Entry> entries_;
    // Entry position + 1 per slot, 0 when empty (the size is a power of two).
    std::vector<uint32_t> table_;
    // Paths kept, and table slots still taken by forgotten ones.
    size_t live_ = 0;
    size_t forgotten_ = 0;
};
