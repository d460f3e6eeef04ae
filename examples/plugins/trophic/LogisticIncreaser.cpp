// Example trophic plug-in "LOGISTIC": logistic growth of a genotype.
//
//   r  = mean over the genotype's N and S genes of v * s, where v is the
//        gene's allele value and s the fill level of the store of the gene's
//        substrate (its share divided by the population size N; 1 = full);
//        0 for a genome without N and S genes;
//   Kc = 1 / k, the carrying capacity given by the death coefficient k
//        (no limit when k <= 0);
//   X' = X + r * X * (1 - X / Kc).
//
// As in every built-in strategy a genotype below 10 individuals gives 0 at
// once, and a new size below 10 is returned as 0.
//
// Built against the public plug-in header only; it links against no library
// of the simulator.
#include <microcosm/plugin.h>

namespace {

// Smallest size a genotype keeps.
constexpr double kMinSize = 10.0;

class LogisticIncreaser : public Increaser {
public:
    double calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float /*kFlow*/, double n) override {
        if (x < kMinSize) return 0.0;
        double sum = 0.0;
        for (int32_t i = 0; i < nN + nS; ++i) {
            const double share = i < nN ? nsShares[numbers[i]] : ssShares[numbers[i]];
            sum += static_cast<double>(values[i]) * (share / n);
        }
        const double r = nN + nS > 0 ? sum / (nN + nS) : 0.0;
        const double crowding = k > 0.0f ? x * static_cast<double>(k) : 0.0;  // X / Kc with Kc = 1 / k
        const double grown = x + r * x * (1.0 - crowding);
        return grown >= kMinSize ? grown : 0.0;
    }
};

}  // namespace

MICROCOSM_TROPHIC_PLUGIN(LogisticIncreaser, "LOGISTIC")
