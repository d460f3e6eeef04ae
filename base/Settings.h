#pragma once
#include <cstdint>

// Process-wide settings of the simulator. They exist before any script is
// read, start with the defaults below, and keep the last value a declaration
// gave them. Readers use them directly by name (Settings::LIEBIG_K, ...).
// Tests call Settings::resetDefaults() to get a fresh set.
struct Settings {
    // Population model: 1 genotype lists, 2 allele spectra (command line arg 2).
    static inline int32_t POP_MODEL_TYPE = 1;
    // Scale of the share a stochastic mutation turns into the mutant.
    static inline double MUT_DENSITY = 100000.0;
    // Minimum population size (MIN_POP_SIZE and aliases); stored for the run.
    static inline double minPopulationSize = 10.0;
    static inline float LIEBIG_K = 5.0f;
    static inline float LIEBIG_C = 0.8f;
    static inline int32_t SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = 1;
    static inline int32_t SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = 1;
    static inline float PENALTY_K = 0.37f;
    static inline float PENALTY_N = 10.0f;
    static inline float PENALTY_MAX_LEVEL = 0.3f;
    static inline int32_t PENALTY_MAX_GENES = 30;
    static inline float BETA_MEAN_NS = 0.0f;
    static inline float BETA_DISP_NS = 0.1f;
    static inline float BETA_MEAN_SS = 0.5f;
    static inline float BETA_DISP_SS = 0.2f;
    static inline float BETA_MEAN_SP = 0.5f;
    static inline float BETA_DISP_SP = 0.2f;
    static inline double KOLCH_SHINDYAL_C1 = 10.0;
    static inline double KOLCH_SHINDYAL_C2 = 100.0;
    static inline double KOLCH_SHINDYAL_C3 = 1.0;
    static inline double KOLCH_SHINDYAL_C4 = 1.0;
    static inline double KOLCH_SHINDYAL_C5 = 21.0;
    static inline double KOLCH_SHINDYAL_X0 = 100.0;
    static inline double KOLCH_SHINDYAL_SIGMA_X = 1.0;

    // Values that genotype growth publishes for the fitness landscape strategy.
    // Last random number drawn by growth (0 until the first growth).
    static inline int32_t lastGrowthRandom = 0;
    // Growth counter: 1 at start, +1 after each site's growth stage.
    static inline int64_t growthCounter = 1;
    // Registry index of the population being grown.
    static inline int32_t currentPopulationIndex = 0;
    // Copies of the grown population's CCONS_NSP and CCONS_SP (per thread:
    // sites grow on several threads).
    static inline thread_local double growthCconsNsp = 0.0;
    static inline thread_local double growthCconsSp = 0.0;

    // Restores every value above to its default.
    static void resetDefaults();
};
