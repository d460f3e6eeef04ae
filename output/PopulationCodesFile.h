#pragma once
#include <cstddef>
#include <limits>
#include <string>

class OutputFiles;
class PopulationRegistry;

// Keeps "popCodes.txt" current with the population templates: it is written
// when the world is built and again whenever the number of templates has
// grown, before the tables of the same swap are appended, so that the codes
// on disk always cover every column of "popSize.txt". The file is written to a
// temporary name and renamed, so a run killed at any moment leaves a whole file.
class PopulationCodesFile {
public:
    static constexpr const char* path = "popCodes.txt";

    // Writes the codes of `templates` unless the file already holds that many
    // (always when `force`). Failures are reported through `files`.
    void update(const PopulationRegistry& templates, OutputFiles& files, bool force = false);

private:
    size_t written_ = std::numeric_limits<size_t>::max();
};
