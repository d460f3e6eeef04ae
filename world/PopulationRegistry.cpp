#include "world/PopulationRegistry.h"

void PopulationRegistry::setSite(Environment* site) { site_ = site; }
