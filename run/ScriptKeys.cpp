/*
 * Holds the fixed lists of keys accepted in each part of a script and suggests the nearest known
 * key for a mistyped one. Each list is a function-local static built on first call and returned by
 * reference, so callers may keep the reference for the rest of the program. `closest()` scores
 * every candidate with `distance()` and keeps the best one within a length-dependent limit.
 */
#include "run/ScriptKeys.h"

#include <algorithm>

// Aliases stand side by side with full names, and some keys such as "NONSPECIFIC SUBSTRATES"
// contain a space, so a lookup must compare the whole key text.
const std::vector<std::string>& ScriptKeys::declarationKeys() {
    static const std::vector<std::string> keys = {
        "VOLUME", "ENV_VOLUME", "ENVIRONMENT_VOLUME", "DIMENSION", "DIM", "DIFFUSION_RATE", "DIFR", "ANTIVISCOSITY",
        "SUBSTRATES", "NONSPECIFIC", "NONSPEC", "NONSPECIFIC SUBSTRATES", "SPECIFIC", "SPEC", "SPECIFIC SUBSTRATES",
        "FLOW", "COMSUBCONCENTRATION", "COMMON SUBSTRATE CONCENTRATION", "COMSUB", "INFLOW_NS", "SUBSTRATES_NS",
        "SUBSTRATES_SS", "MUT_PROBABILITY", "HOR_PROBABILITY", "HGT_PROBABILITY", "GENE_LOSS_PROBABILITY",
        "MIN_P_SIZE", "MIN_POP_SIZE", "MIN_POPULATION_SIZE", "MUT_DENSITY", "MUTATION_DENSITY", "POPULATION", "POP",
        "P", "PHAGE_POPULATION", "PHAGE", "PH", "PENALTY_K", "PENALTY_N", "PENALTY_MAX_LEVEL", "PENALTY_MAX_GENES",
        "HOR_NS_PROBABILITY", "HGT_NS_PROBABILITY", "HGT_NS_PROB", "HOR_SS_PROBABILITY", "HGT_SS_PROBABILITY",
        "HGT_SS_PROB", "HOR_SP_PROBABILITY", "HGT_SP_PROBABILITY", "HGT_SP_PROB", "GENE_LOSS_NS_PROBABILITY",
        "GL_NS_PROB", "GENE_LOSS_SS_PROBABILITY", "GL_SS_PROB", "GENE_LOSS_SP_PROBABILITY", "GL_SP_PROB",
        "BETA_MEAN_NS", "BETA_DISP_NS", "BETA_MEAN_SS", "BETA_DISP_SS", "BETA_MEAN_SP", "BETA_DISP_SP",
        "SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", "SIS_ACT", "SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM", "SIS_INH",
        "LIEBIG_K", "LIEBIG_C", "KOLCH_SHINDYAL_C1", "KOLCH_SHINDYAL_C2", "KOLCH_SHINDYAL_C3", "KOLCH_SHINDYAL_C4",
        "KOLCH_SHINDYAL_C5", "KOLCH_SHINDYAL_X0", "KOLCH_SHINDYAL_SIGMA_X"};
    return keys;
}

const std::vector<std::string>& ScriptKeys::populationKeys() {
    static const std::vector<std::string> keys = {
        "SIZE", "DISTRIBUTION", "POP_NAME", "K_DEATH", "K_FLOW", "MOTILITY", "INCREASER", "SYNTHESIZER", "CPROD",
        "CCONS_NSP", "CCONS_SP", "GENE_N", "GENE_S", "GENE_P", "GENE_I", "GENE_CH"};
    return keys;
}

const std::vector<std::string>& ScriptKeys::phageKeys() {
    static const std::vector<std::string> keys = {"SIZE", "DISTRIBUTION", "POP_NAME", "GENE_V"};
    return keys;
}

const std::vector<std::string>& ScriptKeys::substrateKeys() {
    static const std::vector<std::string> keys = {"SUB_NAME", "DISTRIBUTION", "CONCENTRATION", "INFLOW_NS"};
    return keys;
}

const std::vector<std::string>& ScriptKeys::commandKeys() {
    static const std::vector<std::string> keys = {
        "ITERATE", "S_ITERATE", "STOCHASTIC", "MUTATION", "MUT", "HORIZONTAL_TRANSFER", "HOR_PER", "HGT", "HT",
        "GENE_LOSS", "SET_NSPEC_CONCENTRATION", "SET_NSSC", "SET_NS", "SET_FLOW", "SET_F", "BUFFER_ON",
        "BUFFER_OFF", "SUB_CYCLE", "SUB_WAVE", "ADD_PHAGE", "SET_KOLCH_SHIND_XOPT", "CHECKPOINT"};
    return keys;
}

// `before`, `previous` and `current` hold rows i-2, i-1 and i of the distance table; row i-2 is
// needed only for the exchange test. Example for "AB" against "BA": row 1 is [1,1,1], and at i=2,
// j=2 the plain minimum is 2, but the exchange gives before[0]+1 = 1.
size_t ScriptKeys::distance(const std::string& a, const std::string& b) {
    // Optimal string alignment distance over three rows.
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotating the rows reuses the oldest one as the next `current`; its stale entries are
        // each overwritten before they are read, because `current[0]` is set first and j rises.
        before.swap(previous);
        previous.swap(current);
    }
    // After the last rotation `previous` holds row n; for an empty `a` it is row 0, so the result
    // is `m`.
    return previous[m];
}

std::string ScriptKeys::closest(const std::string& key, const std::vector<std::string>& known) {
    // Example limits: "POP" (3 letters) allows 1; "K_DAETH" (7) allows max(2, 7/3 = 2) = 2; a
    // 15-letter key allows 5.
    const size_t allowed = key.size() <= 4 ? 1 : std::max<size_t>(2, key.size() / 3);
    std::string best;
    // Starting one above the limit means only candidates within the limit are taken; with an empty
    // list `best` stays "".
    size_t bestDistance = allowed + 1;
    for (const auto& candidate : known) {
        const size_t d = distance(key, candidate);
        // Strict `<` keeps the earliest candidate among equally close ones, so list order breaks
        // ties; an exact match scores 0 and is returned as is.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}
