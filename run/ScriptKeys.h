#pragma once
#include <string>
#include <vector>

// The keys a script may use in each place (declarations, population and phage
// blocks, substrate sub-blocks, commands), aliases included, and the nearest
// known key to a mistyped one, for the "did you mean" of the messages.
class ScriptKeys {
public:
    static const std::vector<std::string>& declarationKeys();
    static const std::vector<std::string>& populationKeys();
    static const std::vector<std::string>& phageKeys();
    static const std::vector<std::string>& substrateKeys();
    static const std::vector<std::string>& commandKeys();

    // The known key closest to `key` by edit distance (insertions, deletions,
    // substitutions and exchanges of neighbouring letters count 1), when it is
    // close enough to be a typing mistake: at most 1 for keys of up to 4
    // letters, at most a third of the key's length (at least 2) otherwise.
    // "" when none is.
    static std::string closest(const std::string& key, const std::vector<std::string>& known);
    // The edit distance used by closest().
    static size_t distance(const std::string& a, const std::string& b);
};
