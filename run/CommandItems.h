#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The items of a command argument: "KEY:value;KEY:value". Each item is cut at
// its first ":" into a key and a value, both trimmed of surrounding blanks.
// An item without ":" has an empty value.
struct CommandItems {
    std::vector<std::pair<std::string, std::string>> items;

    // Cuts an argument text into items.
    static CommandItems parse(const std::string& argument);
};

// A site location written "(i,j,k)" in a script, counted from 1.
struct SiteLocation {
    std::array<uint64_t, 3> coordinates{0, 0, 0};

    // Reads a location for a lattice of the given dimension, reducing every
    // coordinate by 1. A field count other than the dimension writes
    // "Wrong dimension of cell!" and gives nothing; a field that is not a
    // number gives nothing with a message naming it.
    static std::optional<SiteLocation> parse(const std::string& text, int32_t dimension);
    // "(i,j,k)" counted from 1, for messages.
    std::string scriptText() const;
};
