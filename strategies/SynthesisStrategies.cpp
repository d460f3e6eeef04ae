/*
 * Keeps one process-wide synthesis strategy table, filled on first access with the built-in SIMPLE
 * entry and then the plug-ins. Lookups by name or by index that miss print a warning to stderr and
 * fall back to SynthesisStrategySimple. Calling build again clears and refills the table, so
 * indices can shift when the set of plug-ins changes.
 */
#include "strategies/SynthesisStrategies.h"

#include <iostream>

#include "strategies/PluginLoader.h"
#include "strategies/SynthesisStrategySimple.h"

namespace {
StrategyTable<SynthesisStrategy>& table() {
    // As a function-local static, the table is constructed on the first call of table().
    static StrategyTable<SynthesisStrategy> strategies;
    return strategies;
}
bool built = false;
}  // namespace

void registerBuiltinSynthesisStrategies(StrategyTable<SynthesisStrategy>& strategies) {
    strategies.add("SIMPLE", [] { return std::make_unique<SynthesisStrategySimple>(); });
}

StrategyTable<SynthesisStrategy>& SynthesisStrategies::instance() {
    if (!built) build();
    return table();
}

void SynthesisStrategies::build(bool withPlugins) {
    built = true;
    // Clearing first lets a rebuild drop earlier plug-ins; insertion order does not matter, since
    // indices follow byte order of names.
    table().clear();
    registerBuiltinSynthesisStrategies(table());
    if (withPlugins) PluginLoader::loadSynthesis(table());
}

std::unique_ptr<SynthesisStrategy> SynthesisStrategies::createByName(const std::string& name) {
    if (auto strategy = instance().create(name)) return strategy;
    std::cerr << "Warning! (SynthesisStrategies:103)\t" << "Can't find the synthesis strategy:\t" << name
              << "\n\t(use default)\n";
    return std::make_unique<SynthesisStrategySimple>();
}

std::unique_ptr<SynthesisStrategy> SynthesisStrategies::createByIndex(int32_t index) {
    if (auto strategy = instance().createByIndex(index)) return strategy;
    std::cerr << "Warning! (SynthesisStrategies:103)\t" << "Can't find the synthesis strategy by ssID:\t" << index
              << "\n\t(use default)\n";
    return std::make_unique<SynthesisStrategySimple>();
}

int32_t SynthesisStrategies::indexByName(const std::string& name) {
    // The -1 is passed on after the message, so callers must check it themselves.
    int32_t index = instance().indexOf(name);
    if (index < 0) std::cerr << "Bad synthesis strategy index!\n";
    return index;
}
