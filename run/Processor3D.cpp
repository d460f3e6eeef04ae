#include "run/Processor3D.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "output/History3D.h"
#include "population/GeneticEvents.h"
#include "population/PolymorphPopulation.h"
#include "base/Clock.h"
#include "run/CommandExecutor.h"
#include "run/DeclarationParser.h"
#include "run/GenerationDynamics.h"
#include "base/PhaseTimes.h"
#include "run/ProgressLine.h"
#include "base/Random.h"
#include "base/ScriptLine.h"
#include "run/SimulationSetUp.h"
#include "strategies/IncreaserTable.h"
#include "strategies/SynthesisStrategies.h"
#include "world/DynamicsStep.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"
#include "world/TransportStep.h"

namespace {
std::unique_ptr<Processor3D>& processorSlot() {
    static std::unique_ptr<Processor3D> processor;
    return processor;
}
}  // namespace

Processor3D::Processor3D() : populationTemplates(std::make_unique<PopulationRegistry>()) {
    // The strategy tables (and their plug-ins) exist before any script line.
    IncreaserTable::build();
    SynthesisStrategies::build();
}

Processor3D::~Processor3D() { closeLog(); }

Processor3D& Processor3D::instance() {
    auto& slot = processorSlot();
    if (!slot) slot = std::make_unique<Processor3D>();
    return *slot;
}

Processor3D& Processor3D::resetInstance() {
    auto& slot = processorSlot();
    slot.reset();
    slot = std::make_unique<Processor3D>();
    return *slot;
}

bool Processor3D::loadScript(const std::string& path) {
    std::ifstream in(path);
    scriptLines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2) scriptLines.push_back(line);
    }
    bool opened = static_cast<bool>(in.is_open());
    bool ran = run();
    return opened && ran;
}

void Processor3D::openLog() {
    log_.open("log.txt", std::ios::out | std::ios::trunc);
    previousErr_ = std::cerr.rdbuf(log_.rdbuf());
}

void Processor3D::closeLog() {
    if (previousErr_) {
        std::cerr.flush();
        std::cerr.rdbuf(previousErr_);
        previousErr_ = nullptr;
    }
    if (log_.is_open()) log_.close();
}

bool Processor3D::run() {
    auto isDeclare = [](const std::string& line) { return equalsIgnoreCase(line, "declare"); };
    auto declareLine = std::find_if(scriptLines.begin(), scriptLines.end(), isDeclare);
    if (declareLine == scriptLines.end()) {
        std::cerr << "Script error: no DECLARE line in the script" << std::endl;
        return false;
    }
    declaredMask = 0;
    openLog();
    if (auto seed = Clock::seed()) std::cerr << "Random seed: " << *seed << std::endl;

    size_t index = static_cast<size_t>(declareLine - scriptLines.begin()) + 1;
    bool declared = false;
    for (; index < scriptLines.size(); ++index) {
        if (equalsIgnoreCase(scriptLines[index], "end declare")) {
            generation = 1;
            setUp();
            declared = true;
            ++index;
            break;
        }
        parseDeclaration(index);
    }
    if (declared) {
        for (; index < scriptLines.size(); ++index) executeCommand(index);
    }

    {
        std::ofstream codes("popCodes.txt", std::ios::out | std::ios::trunc);
        populationTemplates->writeCodes(codes);
    }
    closeLog();
    finishHistory();
    return true;
}

void Processor3D::parseDeclaration(size_t& index) { DeclarationParser(*this).parse(index); }

void Processor3D::executeCommand(size_t& index) { CommandExecutor(*this).execute(index); }

int32_t Processor3D::historyPeriod() const {
    int32_t period = 10000 / (nx * ny * nz);
    return std::clamp(period, 100, 1000);
}

void Processor3D::setUp() { SimulationSetUp(*this).run(); }

void Processor3D::finishHistory() {
    PhaseTimes::Scope timed(PhaseTimes::Output);
    if (history) history->swapToDisk();
}

int32_t Processor3D::populationAtSite(uint64_t i, uint64_t j, uint64_t k, int32_t templatePosition) const {
    if (templatePosition < 0 || static_cast<size_t>(templatePosition) >= populationTemplates->size()) return -1;
    // The first population of that code (a site may hold size-0 copies
    // appended later with the same code).
    const PopulationRegistry& registry = lattice->site(i, j, k)->registry();
    const GenomeId code = populationTemplates->at(static_cast<size_t>(templatePosition)).code();
    for (size_t p = 0; p < registry.size(); ++p)
        if (registry.at(p).code() == code) return static_cast<int32_t>(p);
    return -1;
}

namespace {
// A probability as the loops use it: values above 1 act as 1 and negative
// ones as 0, each with a warning in the log.
float usableProbability(float probability, const char* name) {
    if (probability > 1.0f) {
        std::cerr << "Warning! " << name << " = " << probability << " is above 1; 1 is used" << std::endl;
        return 1.0f;
    }
    if (probability < 0.0f) {
        std::cerr << "Warning! " << name << " = " << probability << " is below 0; 0 is used" << std::endl;
        return 0.0f;
    }
    return probability;
}
}  // namespace

void Processor3D::iterate(uint64_t n) {
    if (n == 0) return;
    const int32_t period = historyPeriod();
    ProgressLine progress("ITERATE", n);
    for (uint64_t s = 0; s < n; ++s) {
        if (s % static_cast<uint64_t>(period) == 0) {
            progress.clear();
            PhaseTimes::Scope timed(PhaseTimes::Output);
            history->swapToDisk();
        }
        step(false, -1);
        progress.update(s + 1, generation);
    }
}

void Processor3D::stochasticIterate(uint64_t n) {
    Random::srand(static_cast<uint32_t>(Clock::calendarSeconds()));
    if (n == 0) return;
    horProbability = usableProbability(horProbability, "HOR_PROBABILITY");
    mutProbability = usableProbability(mutProbability, "MUT_PROBABILITY");
    geneLossProbability = usableProbability(geneLossProbability, "GENE_LOSS_PROBABILITY");
    const int64_t transferPeriod =
        horProbability == 0.0f ? -1 : static_cast<int64_t>(std::ceil(1.0 / static_cast<double>(horProbability)));
    const int32_t period = historyPeriod();
    ProgressLine progress("S_ITERATE", n);
    for (uint64_t s = 0; s < n; ++s) {
        if (s % static_cast<uint64_t>(period) == 0) {
            progress.clear();
            PhaseTimes::Scope timed(PhaseTimes::Output);
            history->swapToDisk();
        }
        step(true, transferPeriod);
        progress.update(s + 1, generation);
    }
}

void Processor3D::step(bool stochastic, int64_t transferPeriod) {
    if (!dynamics_) dynamics_ = std::make_unique<GenerationDynamics>();
    if (!transport_) transport_ = std::make_unique<TransportStep>();
    {
        PhaseTimes::Scope timed(PhaseTimes::Dynamics);
        dynamics_->run(*this, stochastic, transferPeriod);
    }
    {
        PhaseTimes::Scope timed(PhaseTimes::Transport);
        transport_->transportPass(*this);
    }
    {
        PhaseTimes::Scope timed(PhaseTimes::Apply);
        transport_->applyPass(*this);
    }
    ++generation;
}
