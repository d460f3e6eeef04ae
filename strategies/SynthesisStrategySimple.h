#pragma once
#include "strategies/SynthesisStrategy.h"

// The built-in "SIMPLE" synthesis strategy: production of each P gene's
// specific substrate proportional to the population's size, its mean allele
// value and its production coefficient CPROD.
class SynthesisStrategySimple : public SynthesisStrategy {
public:
    void synthesise(PolymorphPopulation& population) override;
};
