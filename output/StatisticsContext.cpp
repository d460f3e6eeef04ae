#include "output/StatisticsContext.h"

#include "run/Processor3D.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

StatisticsContext StatisticsContext::fromProcessor() {
    Processor3D& processor = Processor3D::instance();
    StatisticsContext context;
    context.lattice = processor.lattice.get();
    context.templates = processor.populationTemplates.get();
    context.populationNames = processor.populationNames;
    context.generation = processor.generation;
    context.volume = processor.volume;
    // The substrate names come from the declarations' prototype; every site
    // holds a copy of it, so the first site serves when there is none.
    const SubstratesSet* substrates = processor.substratesPrototype.get();
    if (!substrates) {
        if (const Environment* first = context.siteAt(0, 0, 0)) substrates = &first->substrates();
    }
    if (substrates) {
        context.nsNames = substrates->nsNames();
        context.ssNames = substrates->ssNames();
    }
    return context;
}

const Environment* StatisticsContext::siteAt(uint64_t x, uint64_t y, uint64_t z) const {
    if (!lattice || !lattice->contains(x, y, z)) return nullptr;
    return lattice->site(x, y, z);
}

const PopulationRegistry* StatisticsContext::registryAt(uint64_t x, uint64_t y, uint64_t z) const {
    const Environment* site = siteAt(x, y, z);
    return site ? &site->registry() : nullptr;
}

size_t StatisticsContext::templateCount() const { return templates ? templates->size() : 0; }
