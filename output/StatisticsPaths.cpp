/*
 * Builds the statistics file paths by appending to one string: a fixed prefix, a site tag of
 * one-based coordinates, a one-based population or template number, then the name and a suffix.
 */
#include "output/StatisticsPaths.h"

#include <charconv>
#include <string_view>

namespace {
// Appends an integer in decimal.
template <typename Integer>
void appendNumber(std::string& text, Integer value) {
    // 24 characters hold any 64-bit integer in decimal, sign included (at most 20), so the buffer
    // is large enough for every value passed here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

// Appends "x+1.y+1.z+1".
void appendTag(std::string& text, uint64_t x, uint64_t y, uint64_t z) {
    // Coordinates print one-based: the site (0, 4, 2) gives "1.5.3".
    appendNumber(text, x + 1);
    text.push_back('.');
    appendNumber(text, y + 1);
    text.push_back('.');
    appendNumber(text, z + 1);
}

// A path built in one string: a site's tag between two fixed parts.
std::string sitePath(std::string_view before, uint64_t x, uint64_t y, uint64_t z, std::string_view after) {
    std::string path;
    // The 32 extra characters cover the tag of small coordinates; a longer tag simply grows the
    // string.
    path.reserve(before.size() + after.size() + 32);
    path.append(before);
    appendTag(path, x, y, z);
    path.append(after);
    return path;
}
}  // namespace

std::string StatisticsPaths::siteTag(uint64_t x, uint64_t y, uint64_t z) {
    std::string tag;
    appendTag(tag, x, y, z);
    return tag;
}

std::string StatisticsPaths::sitePopulationSizes(uint64_t x, uint64_t y, uint64_t z) {
    return sitePath("statistics/", x, y, z, "_popSize.txt");
}

std::string StatisticsPaths::siteSubstrates(uint64_t x, uint64_t y, uint64_t z) {
    return sitePath("statistics/", x, y, z, "_dump.substr.txt");
}

// A biography path uses the name as given, with no site tag.
std::string StatisticsPaths::biography(const std::string& name) { return "statistics/biography/" + name + ".txt"; }

std::string StatisticsPaths::siteSpectrum(uint64_t x, uint64_t y, uint64_t z, int32_t templateIndex,
                                          const std::string& name) {
    // Example: site (0, 0, 0), template 2 and gene "abc" give
    // "statistics/spectra/1.1.1_Pop3_abc.txt".
    std::string path = sitePath("statistics/spectra/", x, y, z, "_Pop");
    // Widening to int64 before adding 1 keeps the sum from overflowing int32; a template index of
    // -1 prints as 0.
    appendNumber(path, int64_t{templateIndex} + 1);
    path.push_back('_');
    path.append(name).append(".txt");
    return path;
}

std::string StatisticsPaths::globalSpectrum(int32_t templateIndex, const std::string& name) {
    std::string path = "statistics/global_spectra/Pop";
    appendNumber(path, int64_t{templateIndex} + 1);
    path.push_back('_');
    path.append(name).append(".txt");
    return path;
}

std::string StatisticsPaths::genotypeSnapshot(uint64_t x, uint64_t y, uint64_t z, int64_t number,
                                              int32_t generation) {
    // Example: site (1, 0, 2), number 0 and generation 10 give
    // "statistics/monomorph_population/2.1.3.monomorphPop1_on_000009_generation.txt".
    std::string path = sitePath("statistics/monomorph_population/", x, y, z, ".monomorphPop");
    appendNumber(path, number + 1);
    path.append("_on_");
    // The generation before, padded with zeros in front to six characters
    // (before a sign too, as a stream's fill pads a right-aligned field).
    char digits[24];
    // Examples: generation 43 prints "000042"; generation 0 gives "-1", padded to "0000-1";
    // generation 1234568 prints "1234567" with no padding.
    const auto result = std::to_chars(digits, digits + sizeof digits, int64_t{generation} - 1);
    const size_t length = static_cast<size_t>(result.ptr - digits);
    if (length < 6) path.append(6 - length, '0');
    path.append(digits, length);
    path.append("_generation.txt");
    return path;
}

std::string StatisticsPaths::siteConcentration(uint64_t x, uint64_t y, uint64_t z, int64_t number,
                                               const std::string& name) {
    std::string path = sitePath("statistics/monomorph_concentration/", x, y, z, ".monomorphConcentrationPop");
    appendNumber(path, number + 1);
    path.push_back('_');
    path.append(name).append(".txt");
    return path;
}

std::string StatisticsPaths::globalConcentration(int64_t templateIndex, const std::string& name) {
    std::string path = "statistics/global_monomorph_concentration/monomorphConcentrationPop";
    appendNumber(path, templateIndex + 1);
    path.push_back('_');
    path.append(name).append(".txt");
    return path;
}
