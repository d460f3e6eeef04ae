#pragma once
#include <cstdint>
#include <string>

// The names of the statistics files and directories. Site coordinates are
// given zero-based and printed counted from 1; population numbers and
// template indices are printed plus 1.
class StatisticsPaths {
public:
    // "x+1.y+1.z+1".
    static std::string siteTag(uint64_t x, uint64_t y, uint64_t z);
    // "statistics/" tag "_popSize.txt".
    static std::string sitePopulationSizes(uint64_t x, uint64_t y, uint64_t z);
    // "statistics/" tag "_dump.substr.txt".
    static std::string siteSubstrates(uint64_t x, uint64_t y, uint64_t z);
    // "statistics/biography/" name ".txt".
    static std::string biography(const std::string& name);
    // "statistics/spectra/" tag "_Pop" templateIndex+1 "_" name ".txt".
    static std::string siteSpectrum(uint64_t x, uint64_t y, uint64_t z, int32_t templateIndex, const std::string& name);
    // "statistics/global_spectra/Pop" templateIndex+1 "_" name ".txt".
    static std::string globalSpectrum(int32_t templateIndex, const std::string& name);
    // "statistics/monomorph_population/" tag ".monomorphPop" number+1 "_on_"
    // (generation - 1, at least six digits) "_generation.txt".
    static std::string genotypeSnapshot(uint64_t x, uint64_t y, uint64_t z, int64_t number, int32_t generation);
    // "statistics/monomorph_concentration/" tag ".monomorphConcentrationPop"
    // number+1 "_" name ".txt".
    static std::string siteConcentration(uint64_t x, uint64_t y, uint64_t z, int64_t number, const std::string& name);
    // "statistics/global_monomorph_concentration/monomorphConcentrationPop"
    // templateIndex+1 "_" name ".txt".
    static std::string globalConcentration(int64_t templateIndex, const std::string& name);

    // The whole-lattice tables in the working directory.
    static constexpr const char* populationSizes = "popSize.txt";
    static constexpr const char* substrateTotals = "dump.substr.txt";
    static constexpr const char* events = "events.txt";
    // The directories.
    static constexpr const char* statisticsDirectory = "statistics";
    static constexpr const char* spectraDirectory = "statistics/spectra";
    static constexpr const char* biographyDirectory = "statistics/biography";
    static constexpr const char* globalSpectraDirectory = "statistics/global_spectra";
    static constexpr const char* snapshotDirectory = "statistics/monomorph_population";
    static constexpr const char* concentrationDirectory = "statistics/monomorph_concentration";
    static constexpr const char* globalConcentrationDirectory = "statistics/global_monomorph_concentration";
};
