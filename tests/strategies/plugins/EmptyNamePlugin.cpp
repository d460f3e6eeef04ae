// Test plug-in whose PluginName export gives an empty text.
#include <microcosm/plugin.h>

namespace {
class UnchangedSize : public Increaser {
public:
    double calculate(double x, int32_t, int32_t, int32_t, std::span<const float>, std::span<const int32_t>,
                     std::span<const double>, std::span<const double>, float, float, double) override {
        return x;
    }
};
}  // namespace

// release() gives up the unique_ptr's ownership, so the strategy outlives this call and the raw
// pointer is its only handle.
extern "C" MICROCOSM_PLUGIN_EXPORT Increaser* IncreaserFactory() { return std::make_unique<UnchangedSize>().release(); }

// Non-null but empty, a name the loader refuses.
extern "C" MICROCOSM_PLUGIN_EXPORT const char* PluginName() { return ""; }
