#include "strategies/SynthesisStrategySimple.h"

// The body needs the population classes; it is completed with them.
void SynthesisStrategySimple::synthesise(PolymorphPopulation& population) { (void)population; }
