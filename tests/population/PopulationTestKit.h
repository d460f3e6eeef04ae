#pragma once
// Small builders shared by the population, growth, registry and synthesis
// tests: genes, genomes, parameters, a one-site world, and a trophic strategy
// whose results the test scripts.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "strategies/Increaser.h"
#include "strategies/IncreaserTable.h"
#include "world/Environment.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace kit {

// A gene with explicit alleles.
inline GeneticSpectrumVector gene(uint32_t num, std::vector<float> values, std::vector<float> concentrations,
                                  uint32_t type, std::string name = "g") {
    return GeneticSpectrumVector(num, std::move(values), std::move(concentrations), type, std::move(name));
}

// A phage gene list of one virulence gene named "Virus <num + 1>".
inline GeneList virus(uint32_t num, std::vector<float> values, std::vector<float> concentrations) {
    return {gene(num, std::move(values), std::move(concentrations), GENE_V, "Virus " + std::to_string(num + 1))};
}

// A genome from its five lists, by strategy indices (SIMPLE is synthesis index 0).
inline PopulationGenome genome(const GeneList& n = {}, const GeneList& s = {}, const GeneList& p = {},
                               const GeneList& i = {}, const GeneList& ch = {}, uint32_t increaserIndex = 14) {
    return PopulationGenome(increaserIndex, 0, n, s, p, i, ch);
}

// Population values with the given trophic strategy and substrate counts.
inline PopulationParameters parameters(const std::string& trophic = "SYMBIOTIC", uint32_t nsCount = 2,
                                       uint32_t ssCount = 1) {
    PopulationParameters values;
    values.trophicName = trophic;
    values.kDeath = 0.0f;
    values.kFlow = 0.5f;
    values.motility = 0.25;
    values.cprod = 0.01f;
    values.cconsNsp = 100.0f;
    values.cconsSp = 10.0f;
    values.nsCount = nsCount;
    values.ssCount = ssCount;
    return values;
}

// A site with nsCount nonspecific and ssCount specific substrates, all at
// concentration `concentration`, substrate volume and site volume `volume`.
inline std::unique_ptr<Environment> site(uint32_t nsCount = 2, uint32_t ssCount = 1, float volume = 1.0f,
                                         float concentration = 0.0f) {
    SubstratesSet substrates(nsCount, std::vector<float>(nsCount, concentration), ssCount,
                             std::vector<float>(ssCount, concentration), volume);
    return std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), substrates,
                                         std::array<float, 3>{0.0f, 0.0f, 0.0f}, std::vector<float>(nsCount, 0.0f),
                                         volume);
}

// One recorded call of the scripted strategy.
struct Call {
    double x;
    int32_t nN, nS, nP;
    std::vector<float> values;
    std::vector<int32_t> numbers;
    std::vector<double> nsShares, ssShares;
    float k, kFlow;
    double n;
};

// A trophic strategy that records its calls and returns scripted results in
// turn (the genotype's own size once the script is used up).
class ScriptedIncreaser : public Increaser {
public:
    static inline std::vector<double> results;
    static inline std::vector<Call> calls;
    static constexpr const char* NAME = "TEST_SCRIPTED";

    double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float kFlow, double n) override {
        calls.push_back(Call{x, nN, nS, nP, {values.begin(), values.end()}, {numbers.begin(), numbers.end()},
                             {nsShares.begin(), nsShares.end()}, {ssShares.begin(), ssShares.end()}, k, kFlow, n});
        const size_t turn = calls.size() - 1;
        return turn < results.size() ? results[turn] : x;
    }

    // Enters the strategy into the trophic table (once) and clears the script.
    static void install() {
        IncreaserTable::instance().add(NAME, [] { return std::make_unique<ScriptedIncreaser>(); });
        results.clear();
        calls.clear();
    }
};

}  // namespace kit
