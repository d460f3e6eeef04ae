/*
 * Runs one generation over the processor's active box. It first collects every site into sites_.
 * In a parallel OpenMP loop, sites accepted by growsOnAnyThread run their growth step early, each
 * thread using its own DynamicsStep. A serial pass in site order then replays the side effects of
 * those early sites (reseeds, growth counter, current population index). The same pass runs the
 * remaining sites through slot 0's DynamicsStep and registers newly created population types. When
 * stochastic, that pass also draws the mutation, transfer and gene-loss decisions per site, in
 * site order.
 */
#include "run/GenerationDynamics.h"

#include <algorithm>
#include <typeinfo>

#include "base/Random.h"
#include "base/Settings.h"
#include "base/Threads.h"
#include "growth/GenotypeGrowth.h"
#include "growth/StrategyHolder.h"
#include "run/GeneticEvents.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "base/ValueDomain.h"
#include "strategies/SynthesisStrategySimple.h"
#include "world/DynamicsPrefetch.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

GenerationDynamics::GenerationDynamics() = default;
GenerationDynamics::~GenerationDynamics() = default;

// The vector grows on demand and each slot is created on first use.
DynamicsStep& GenerationDynamics::dynamicsOf(int thread) {
    const auto slot = static_cast<size_t>(thread);
    if (dynamics_.size() <= slot) dynamics_.resize(slot + 1);
    if (!dynamics_[slot]) dynamics_[slot] = std::make_unique<DynamicsStep>();
    return *dynamics_[slot];
}

// An empty registry without phages qualifies. The typeid test compares dynamic types, so a class
// derived from SynthesisStrategySimple is rejected.
bool GenerationDynamics::growsOnAnyThread(const Environment& site) {
    const PopulationRegistry& registry = site.registry();
    if (!registry.phages().empty()) return false;
    for (size_t p = 0; p < registry.size(); ++p) {
        const PolymorphPopulation& population = registry.at(p);
        if (population.kind() != 0) return false;
        if (!population.strategyHolder().readsOnlyItsArguments()) return false;
        const SynthesisStrategy* synthesis = population.synthesisStrategy();
        if (synthesis != nullptr && typeid(*synthesis) != typeid(SynthesisStrategySimple)) return false;
    }
    return true;
}

void GenerationDynamics::run(Processor3D& processor, bool stochastic, int64_t transferPeriod) {
    const std::array<uint64_t, 6>& box = processor.activeBox;
    Lattice3D& lattice = *processor.lattice;
    // The lower corner (box 0 to 2) is inclusive and the upper (box 3 to 5) exclusive, with k
    // varying fastest. For example, box {0,0,0,2,1,3} yields six sites, from
    // (0,0,0),(0,0,1),(0,0,2) to (1,0,2).
    sites_.clear();
    for (uint64_t i = box[0]; i < box[3]; ++i)
        for (uint64_t j = box[1]; j < box[4]; ++j)
            for (uint64_t k = box[2]; k < box[5]; ++k) {
                SiteState& state = sites_.emplace_back();
                state.site = lattice.site(i, j, k);
                state.i = i;
                state.j = j;
                state.k = k;
            }

    const int32_t generation = processor.generation;
    const uint64_t antiviscosity = processor.antiviscosity;
    const int threads = Threads::count();
    // Sizing the vector to the highest slot here means no resize happens inside the parallel loop;
    // each thread only fills its own slot.
    dynamicsOf(threads - 1);
    const auto count = static_cast<int64_t>(sites_.size());
    constexpr int64_t chunk = 64;
    const bool spectra = Settings::POP_MODEL_TYPE == 2;
#pragma omp parallel for schedule(dynamic, chunk) num_threads(threads) if (threads > 1)
    for (int64_t s = 0; s < count; ++s) {
        // Sites are read ahead only within this thread's chunk.
        const auto place = static_cast<size_t>(s);
        // Dynamic chunks start at multiples of 64, so the bound is the end of the current chunk.
        // For example, s = 70 gives 128, or count if that is smaller.
        DynamicsPrefetch::ahead(place, static_cast<size_t>(std::min(count, (s / chunk + 1) * chunk)), spectra,
                                [this](size_t at) -> const Environment& { return *sites_[at].site; });
        SiteState& state = sites_[place];
        state.early = growsOnAnyThread(*state.site);
        if (state.early)
            state.deferred = dynamicsOf(Threads::current()).runDeferred(*state.site, generation, antiviscosity);
    }

    DynamicsStep& serial = dynamicsOf(0);
    // This pass follows sites_ order, whatever thread handled each site above.
    for (SiteState& state : sites_) {
        if (state.early) {
            for (int r = 0; r < state.deferred.reseeds; ++r) GenotypeGrowth::reseed();
            if (state.deferred.grew) {
                // lastIndex is copied only when the deferred run visited at least one population.
                if (state.deferred.visited > 0) Settings::currentPopulationIndex = state.deferred.lastIndex;
                ++Settings::growthCounter;
            }
        } else {
            for (PolymorphPopulation* created : serial.run(*state.site, generation, antiviscosity)) {
                // A new infected type gets its population code once.
                if (processor.populationTemplates->indexOf(created->code()) >= 0) continue;
                if (PolymorphPopulation* entered =
                        processor.populationTemplates->addNewPopulation(*created, created->size()))
                    entered->setSite(lattice.site(0, 0, 0));
            }
        }
        if (!stochastic) continue;
        bool mutation = false;
        if (processor.mutProbability != 0.0f) {
            // r1 is drawn only when the mutation probability is nonzero. The event fires when r1
            // is a multiple of the period m.
            int32_t r1 = Random::rand();
            // A period that does not fit an integer means "never".
            auto m = ValueDomain::eventPeriod(static_cast<double>(processor.mutProbability), false);
            mutation = m && r1 % *m == 0;
        }
        // r2 is drawn at every site, even when transfer is disabled.
        int32_t r2 = Random::rand();
        bool transfer = processor.horProbability != 0.0f && transferPeriod > 0 && r2 % transferPeriod == 0;
        bool loss = false;
        if (processor.geneLossProbability != 0.0f) {
            int32_t r3 = Random::rand();
            auto l = ValueDomain::eventPeriod(static_cast<double>(processor.geneLossProbability), false);
            loss = l && r3 % *l == 0;
        }
        // All three decisions are drawn before any event runs, and the events then run in the
        // order mutation, transfer, loss.
        if (mutation) GeneticEvents::stochasticMutation(processor, state.i, state.j, state.k);
        if (transfer) GeneticEvents::stochasticTransfer(processor, state.i, state.j, state.k);
        if (loss) GeneticEvents::stochasticGeneLoss(processor, state.i, state.j, state.k);
    }
}
