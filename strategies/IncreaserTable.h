#pragma once
#include <memory>
#include <string>

#include "strategies/Increaser.h"
#include "strategies/StrategyTable.h"

// Enters the built-in trophic strategies (15 names) into a table.
void registerBuiltinIncreasers(StrategyTable<Increaser>& table);

// The process-wide table of trophic strategies: the built-in names, then the
// plug-ins of "plugin/trophic". Built on first use or by build().
class IncreaserTable {
public:
    // The table, built on first use.
    static StrategyTable<Increaser>& instance();
    // (Re)builds the table: built-in names, then (unless `withPlugins` is
    // false) the plug-ins.
    static void build(bool withPlugins = true);
    // New strategy object by name (owned by the caller), null when unknown.
    static std::unique_ptr<Increaser> create(const std::string& name);
    // increaserIndex of a name; -1 and "Bad increaser index!\n" when absent.
    static int32_t indexByName(const std::string& name);
};
