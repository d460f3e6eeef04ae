#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Environment;
class PolymorphPopulation;

// The population dynamics of one lattice site in one generation: the
// populations state their demand, take up substrate molecules, synthesise
// their products, grow through their trophic strategies (every
// `antiviscosity` generations) and meet the site's phages. Runs before any
// transport. The object only holds scratch lists that are reused from site to
// site, so one instance serves a whole run; it owns nothing of the world.
class DynamicsStep {
public:
    // Volume of medium one individual processes per generation.
    static constexpr float DEMAND_PER_INDIVIDUAL = 5.4e-12f;
    // Smaller demands are not served.
    static constexpr float DEMAND_THRESHOLD = 1e-10f;
    // Litre factor and Avogadro's number of the molecule conversion.
    static constexpr float LITRE_FACTOR = 0.001f;
    static constexpr double AVOGADRO = 6.02e23;

    // Runs demand, uptake, synthesis, growth (only when (generation - 1) is a
    // multiple of antiviscosity; an antiviscosity of 0 counts as 1) and
    // infection for the site. Returns the infected populations that the
    // infection stage made or enlarged (all of them infected populations), in
    // encounter order; the caller enters their types into the population
    // templates. The list stays valid until the next call.
    const std::vector<PolymorphPopulation*>& run(Environment& site, int32_t generation,
                                                         uint64_t antiviscosity);

    // What a deferred run leaves for the caller to replay in site order.
    struct Deferred {
        int reseeds = 0;            // reseeds growth counted instead of drawing
        bool grew = false;          // whether the growth stage ran
        size_t visited = 0;         // populations the growth stage visited
        int32_t lastIndex = 0;      // registry index of the last of them
    };
    // The same as run for a site without phages or infected populations whose
    // strategies read no process-wide growth values, safe on any thread: the
    // growth counter, the current population index and the random draws of
    // growth are left alone and described in the result instead.
    Deferred runDeferred(Environment& site, int32_t generation, uint64_t antiviscosity);

    // The factor that scales every offer of the uptake stage: V / total when
    // the total demand for nonspecific substrate 0 reaches V - 1e-10 (single
    // precision), 1 otherwise.
    static float demandFactor(float nsDemandTotal0, float volume);
    // True when growth runs in this generation: (generation - 1) divisible by
    // antiviscosity (0 counts as 1).
    static bool isGrowthGeneration(int32_t generation, uint64_t antiviscosity);

private:
    // Uptake: every population is offered molecules from the concentrations
    // at the start of the stage; the site then loses what was taken.
    void uptake(Environment& site);

    // Scratch lists reused across sites (resized, never shrunk).
    std::vector<PolymorphPopulation*> populations_;
    std::vector<double> consumedNS_;
    std::vector<double> consumedSS_;
    std::vector<PolymorphPopulation*> infected_;
};
