/*
 * Registers the built-in trophic strategies under fixed names, with several names sharing one
 * class; each entry's factory makes a new object per call, owned by whoever calls it.
 */
#include <memory>

#include "growth/InOutBreedingIncreaser.h"
#include "strategies/InhibitoryIncreaser.h"
#include "strategies/IncreaserTable.h"
#include "strategies/LiebigIncreaser.h"
#include "strategies/LiebigIncreaserPenalty.h"
#include "strategies/RubelIncreaserPenalty.h"
#include "strategies/SemiInhibitoryIncreaser.h"
#include "strategies/SymbioticIncreaser.h"

namespace {
// Factory making a new object of one strategy class.
template <typename T>
StrategyTable<Increaser>::Factory factoryOf() {
    // The make_unique result is converted to a pointer to the base so that the lambda returns what
    // Factory expects.
    return [] { return std::unique_ptr<Increaser>(std::make_unique<T>()); };
}
}  // namespace

void registerBuiltinIncreasers(StrategyTable<Increaser>& table) {
    table.add("SYMBIOTIC", factoryOf<SymbioticIncreaser>());
    // RUBEL makes the same class as SYMBIOTIC; RubelIncreaserPenalty is reached only through
    // RUBEL_P and RUBEL_PENALTY.
    table.add("RUBEL", factoryOf<SymbioticIncreaser>());
    table.add("LIEBIG", factoryOf<LiebigIncreaser>());
    // HILL_1_3 is a second name for the plain Liebig class, as HILL_1_3_P is for the penalty
    // class.
    table.add("HILL_1_3", factoryOf<LiebigIncreaser>());
    table.add("LIEBIG_P", factoryOf<LiebigIncreaserPenalty>());
    table.add("LIEBIG_PENALTY", factoryOf<LiebigIncreaserPenalty>());
    table.add("HILL_1_3_P", factoryOf<LiebigIncreaserPenalty>());
    table.add("RUBEL_P", factoryOf<RubelIncreaserPenalty>());
    table.add("RUBEL_PENALTY", factoryOf<RubelIncreaserPenalty>());
    table.add("INHIBITORY", factoryOf<InhibitoryIncreaser>());
    table.add("INH", factoryOf<InhibitoryIncreaser>());
    table.add("SEMI_INHIBITORY", factoryOf<SemiInhibitoryIncreaser>());
    table.add("SEMI_INH", factoryOf<SemiInhibitoryIncreaser>());
    table.add("IN_OUT", factoryOf<InOutBreedingIncreaser>());
    table.add("INOUT", factoryOf<InOutBreedingIncreaser>());
}
