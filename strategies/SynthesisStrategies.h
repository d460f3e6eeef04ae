#pragma once
#include <memory>
#include <string>

#include "strategies/StrategyTable.h"
#include "strategies/SynthesisStrategy.h"

class PolymorphPopulation;

// Enters the built-in synthesis strategies ("SIMPLE") into a table.
void registerBuiltinSynthesisStrategies(StrategyTable<SynthesisStrategy>& table);

// The process-wide table of synthesis strategies: "SIMPLE", then the plug-ins
// of "plugin/synthesis". Built on first use or by build().
class SynthesisStrategies {
public:
    // The table, built on first use.
    static StrategyTable<SynthesisStrategy>& instance();
    // (Re)builds the table: built-in names, then (unless `withPlugins` is
    // false) the plug-ins.
    static void build(bool withPlugins = true);
    // New strategy by name; unknown names warn and give SynthesisStrategySimple.
    static std::unique_ptr<SynthesisStrategy> createByName(const std::string& name);
    // New strategy by synthesisIndex; bad indices warn and give SynthesisStrategySimple.
    static std::unique_ptr<SynthesisStrategy> createByIndex(int32_t index);
    // synthesisIndex of a name; -1 and "Bad synthesis strategy index!\n" when absent.
    static int32_t indexByName(const std::string& name);
};
