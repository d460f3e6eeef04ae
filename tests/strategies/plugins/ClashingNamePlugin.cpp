// Test plug-in whose name is already taken by a built-in trophic strategy
// ("SYMBIOTIC"). Its strategy keeps every genotype at its size, so a test can
// tell it from the built-in one.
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

MICROCOSM_TROPHIC_PLUGIN(UnchangedSize, "SYMBIOTIC")
