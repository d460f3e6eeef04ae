// Test plug-in whose factory throws instead of making a strategy object.
#include <stdexcept>

#include <microcosm/plugin.h>

extern "C" MICROCOSM_PLUGIN_EXPORT Increaser* IncreaserFactory() {
    throw std::runtime_error("no landscape for this strategy");
}

extern "C" MICROCOSM_PLUGIN_EXPORT const char* PluginName() { return "THROWING"; }
