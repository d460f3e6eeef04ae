#include "output/StatisticsPaths.h"

#include <iomanip>
#include <sstream>

std::string StatisticsPaths::siteTag(uint64_t x, uint64_t y, uint64_t z) {
    return std::to_string(x + 1) + "." + std::to_string(y + 1) + "." + std::to_string(z + 1);
}

std::string StatisticsPaths::sitePopulationSizes(uint64_t x, uint64_t y, uint64_t z) {
    return "statistics/" + siteTag(x, y, z) + "_popSize.txt";
}

std::string StatisticsPaths::siteSubstrates(uint64_t x, uint64_t y, uint64_t z) {
    return "statistics/" + siteTag(x, y, z) + "_dump.substr.txt";
}

std::string StatisticsPaths::biography(const std::string& name) { return "statistics/biography/" + name + ".txt"; }

std::string StatisticsPaths::siteSpectrum(uint64_t x, uint64_t y, uint64_t z, int32_t templateIndex,
                                          const std::string& name) {
    return "statistics/spectra/" + siteTag(x, y, z) + "_Pop" + std::to_string(int64_t{templateIndex} + 1) + "_" +
           name + ".txt";
}

std::string StatisticsPaths::globalSpectrum(int32_t templateIndex, const std::string& name) {
    return "statistics/global_spectra/Pop" + std::to_string(int64_t{templateIndex} + 1) + "_" + name + ".txt";
}

std::string StatisticsPaths::genotypeSnapshot(uint64_t x, uint64_t y, uint64_t z, int64_t number,
                                              int32_t generation) {
    std::ostringstream name;
    name << "statistics/monomorph_population/" << siteTag(x, y, z) << ".monomorphPop" << number + 1 << "_on_"
         << std::setw(6) << std::setfill('0') << int64_t{generation} - 1 << "_generation.txt";
    return name.str();
}

std::string StatisticsPaths::siteConcentration(uint64_t x, uint64_t y, uint64_t z, int64_t number,
                                               const std::string& name) {
    return "statistics/monomorph_concentration/" + siteTag(x, y, z) + ".monomorphConcentrationPop" +
           std::to_string(number + 1) + "_" + name + ".txt";
}

std::string StatisticsPaths::globalConcentration(int64_t templateIndex, const std::string& name) {
    return "statistics/global_monomorph_concentration/monomorphConcentrationPop" + std::to_string(templateIndex + 1) +
           "_" + name + ".txt";
}
