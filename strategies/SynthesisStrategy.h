#pragma once

class PolymorphPopulation;

// A synthesis strategy: sets a population's production of specific
// substrates for the next generation from its production genes. Objects are
// made by the synthesis table and owned by the population.
// Plug-ins derive from this class; keep the member order stable.
class SynthesisStrategy {
public:
    // Writes the population's production entries.
    virtual void synthesise(PolymorphPopulation& population) = 0;
    virtual ~SynthesisStrategy() = default;
};
