/*
 * Restores each setting to the value its declaration in base/Settings.h starts with, so a test
 * that calls it gets the state of a freshly started process. The two thread_local growth copies
 * are reset only in the calling thread's instance.
 */
#include "base/Settings.h"

void Settings::resetDefaults() {
    POP_MODEL_TYPE = 1;
    MUT_DENSITY = 100000.0;
    minPopulationSize = 10.0;
    LIEBIG_K = 5.0f;
    LIEBIG_C = 0.8f;
    SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = 1;
    SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = 1;
    PENALTY_K = 0.37f;
    PENALTY_N = 10.0f;
    PENALTY_MAX_LEVEL = 0.3f;
    PENALTY_MAX_GENES = 30;
    BETA_MEAN_NS = 0.0f;
    BETA_DISP_NS = 0.1f;
    BETA_MEAN_SS = 0.5f;
    BETA_DISP_SS = 0.2f;
    BETA_MEAN_SP = 0.5f;
    BETA_DISP_SP = 0.2f;
    KOLCH_SHINDYAL_C1 = 10.0;
    KOLCH_SHINDYAL_C2 = 100.0;
    KOLCH_SHINDYAL_C3 = 1.0;
    KOLCH_SHINDYAL_C4 = 1.0;
    KOLCH_SHINDYAL_C5 = 21.0;
    KOLCH_SHINDYAL_X0 = 100.0;
    KOLCH_SHINDYAL_SIGMA_X = 1.0;
    // The values growth publishes during a run start over as well: no random number drawn yet, the
    // counter at 1 and population 0.
    lastGrowthRandom = 0;
    growthCounter = 1;
    currentPopulationIndex = 0;
    growthCconsNsp = 0.0;
    growthCconsSp = 0.0;
}
