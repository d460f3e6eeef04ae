#pragma once
#include "output/StatisticsContext.h"

class Lattice3D;
class PopulationRegistry;

// What the history and the statistics writers read of the run beyond their
// own buffers: the state a context is made of, the population templates and
// the lattice. The program's run registers itself as the current source, so
// that this layer never reaches up to the run itself; with no source
// registered there is no lattice and there are no templates.
class StatisticsSource {
public:
    virtual ~StatisticsSource() = default;

    // The run's current state for the writers (see StatisticsContext).
    virtual StatisticsContext statisticsContext() = 0;
    // The population templates (null before they exist).
    virtual PopulationRegistry* statisticsTemplates() = 0;
    // The lattice (null before it exists).
    virtual const Lattice3D* statisticsLattice() = 0;

    // The registered source, null when there is none (not owned).
    static StatisticsSource* current();
    // Registers `source` (null: none). The source unregisters itself before
    // it goes.
    static void setCurrent(StatisticsSource* source);
};
