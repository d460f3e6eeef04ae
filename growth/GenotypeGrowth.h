#pragma once

#include "base/Settings.h"
#include "growth/StrategyHolder.h"

class PolymorphPopulation;

// Genotype growth: one generation of a population's growth through its
// trophic strategy. With POP_MODEL_TYPE 2 every combination of one allele per
// N and S gene is grown and the allele concentrations are re-weighted by the
// result; otherwise every record of the population's genotype list is grown.
// Stateless apart from the process-wide values it publishes in Settings
// (lastGrowthRandom, growthCconsNsp, growthCconsSp).
class GenotypeGrowth {
public:
    // Populations below this size are not grown: the run's minimum
    // population size (MIN_POP_SIZE, 10 by default).
    static inline const double& MIN_SIZE = Settings::minPopulationSize;

    // Grows the population with the holder's strategy (which must exist) and
    // working lists; writes the new size (and, in model 2, the new allele
    // concentrations of the N and S genes) into the population.
    static void grow(StrategyHolder& holder, PolymorphPopulation& population);
    // Reseeds the random generator with the calendar time plus the last number
    // drawn by growth (when not 0), draws one number and keeps it as the last.
    static void reseed();
    // While a counter is set on the calling thread, growth counts its reseeds
    // there instead of drawing them, so that sites can grow on several
    // threads and the draws are replayed afterwards in site order (reseed()
    // once per count). Null stops the counting.
    static void countReseedsIn(int* counter);

private:
    static inline thread_local int* reseedCounter_ = nullptr;
    using WorkingLists = StrategyHolder::WorkingLists;
    // Any strategy: the genes' substrate numbers, the stores' shares and room
    // for one genotype's values, handed to calculate.
    static void prepareWorkingLists(PolymorphPopulation& population, WorkingLists& lists);
    static void growGenotypeList(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists);
    static void growCombinations(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists);
    // The built-in Liebig strategy: its terms worked out once per growth
    // from the stores (the same operations as calculate, so the same bits).
    static void startLiebig(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists);
    static void growGenotypeListLiebig(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists);
    static void growCombinationsLiebig(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists);
};
