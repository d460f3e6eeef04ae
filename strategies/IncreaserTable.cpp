/*
 * Keeps one function-local static strategy table that is filled on first access and can be
 * refilled by build; name lookups go through it.
 */
#include "strategies/IncreaserTable.h"

#include <iostream>

#include "strategies/PluginLoader.h"

namespace {
StrategyTable<Increaser>& table() {
    static StrategyTable<Increaser> increasers;
    return increasers;
}
bool built = false;
}  // namespace

StrategyTable<Increaser>& IncreaserTable::instance() {
    if (!built) build();
    return table();
}

void IncreaserTable::build(bool withPlugins) {
    // The flag is set before filling, so an instance() call reached while filling starts no second
    // build.
    built = true;
    table().clear();
    registerBuiltinIncreasers(table());
    if (withPlugins) PluginLoader::loadTrophic(table());
}

std::unique_ptr<Increaser> IncreaserTable::create(const std::string& name) { return instance().create(name); }

int32_t IncreaserTable::indexByName(const std::string& name) {
    int32_t index = instance().indexOf(name);
    if (index < 0) std::cerr << "Bad increaser index!\n";
    return index;
}
