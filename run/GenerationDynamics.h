#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/DynamicsStep.h"

class Environment;
class Processor3D;

// The dynamics stage of one generation over the processor's active box, with
// the random genetic events of S_ITERATE: the same results as visiting the
// sites one by one in lattice order, computed on Threads::count() threads.
//
// Sites whose populations read nothing process-wide while they grow (no
// phages, no infected populations, built-in strategies other than the
// fitness landscape) run their dynamics on any thread first. Then, in
// lattice order, every site replays what is ordered: the growth counter, the
// current population index and the random generator's reseeding chain of
// growth; the other sites run their dynamics there and then; infected types
// enter the templates; and the random events of the site are drawn and
// applied. The events of a site only touch that site and the templates, so
// running the other sites' dynamics earlier changes nothing.
class GenerationDynamics {
public:
    GenerationDynamics();
    ~GenerationDynamics();
    GenerationDynamics(const GenerationDynamics&) = delete;
    GenerationDynamics& operator=(const GenerationDynamics&) = delete;

    // Runs the stage; stochastic adds the random events (transferPeriod as
    // the iteration loop computed it, -1 without transfer).
    void run(Processor3D& processor, bool stochastic, int64_t transferPeriod);

    // True when the dynamics of the site may run on any thread.
    static bool growsOnAnyThread(const Environment& site);

private:
    struct SiteState {
        Environment* site = nullptr;
        uint64_t i = 0;
        uint64_t j = 0;
        uint64_t k = 0;
        bool early = false;  // dynamics already run on a thread
        DynamicsStep::Deferred deferred;
    };
    // One dynamics object per thread (scratch lists).
    DynamicsStep& dynamicsOf(int thread);

    std::vector<std::unique_ptr<DynamicsStep>> dynamics_;
    std::vector<SiteState> sites_;
};
