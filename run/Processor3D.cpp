#include "run/Processor3D.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

#include "output/History3D.h"
#include "output/VtkSeries.h"
#include "population/GeneticEvents.h"
#include "population/PolymorphPopulation.h"
#include "run/Checkpoint.h"
#include "run/Clock.h"
#include "run/CommandExecutor.h"
#include "run/DeclarationParser.h"
#include "run/ProgressLine.h"
#include "run/Random.h"
#include "run/RunInfo.h"
#include "run/RunStatus.h"
#include "run/ScriptMessages.h"
#include "run/ValueDomain.h"
#include "run/ScriptLine.h"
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

bool Processor3D::readScript(const std::string& path) {
    scriptLines.clear();
    scriptLineNumbers.clear();
    std::ifstream in(path);
    if (!in.is_open()) {
        const int reason = errno;
        std::cerr << ScriptMessages::cannotOpen(path, std::strerror(reason)) << std::endl;
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Trailing blanks (and the CR of a CR LF end) never matter.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (line.size() > 2) {
            scriptLines.push_back(line);
            scriptLineNumbers.push_back(number);
        }
    }
    RunInfo::noteScript(path);
    return true;
}

bool Processor3D::loadScript(const std::string& path) {
    if (!readScript(path)) return false;
    return run();
}

size_t Processor3D::lineNumber(size_t index) const {
    return index < scriptLineNumbers.size() ? scriptLineNumbers[index] : index + 1;
}

void Processor3D::openLog(bool append) {
    log_.open("log.txt", std::ios::out | (append ? std::ios::app : std::ios::trunc));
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
        std::cerr << ScriptMessages::noDeclareLine() << std::endl;
        return false;
    }
    declaredMask = 0;
    RunStatus::reset();
    RunInfo::noteStart();
    if (!checkOnly) openLog();
    if (auto seed = Clock::seed()) std::cerr << "Random seed: " << *seed << std::endl;
    if (!checkOnly) std::cerr << ScriptMessages::runInfoLine(RunInfo::fileName) << std::endl;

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
    if (!declared && std::none_of(scriptLines.begin(), scriptLines.end(),
                                  [](const std::string& line) { return equalsIgnoreCase(line, "end declare"); })) {
        RunStatus::noteScriptProblem();
        std::cerr << ScriptMessages::noEndDeclare() << std::endl;
    }
    if (!checkOnly) RunInfo::write(*this, false);
    if (declared) runCommands(index);
    if (checkOnly) return true;
    finishRun();
    return true;
}

bool Processor3D::resume(const ScriptPosition& from) {
    openLog(true);
    position_ = from;
    if (from.insideIteration)
        runSteps(from.steps, from.step, from.stochastic, from.transferPeriod, true);
    runCommands(from.line + 1);
    finishRun();
    return true;
}

void Processor3D::runCommands(size_t index) {
    for (; index < scriptLines.size(); ++index) {
        position_ = ScriptPosition{};
        position_.line = index;
        executeCommand(index);
    }
}

void Processor3D::finishRun() {
    {
        std::ofstream codes("popCodes.txt", std::ios::out | std::ios::trunc);
        populationTemplates->writeCodes(codes);
    }
    if (RunStatus::scriptProblems() > 0) std::cerr << ScriptMessages::problemCount(RunStatus::scriptProblems()) << std::endl;
    closeLog();
    finishHistory();
    RunInfo::write(*this, true);
}

void Processor3D::parseDeclaration(size_t& index) { DeclarationParser(*this).parse(index); }

void Processor3D::executeCommand(size_t& index) { CommandExecutor(*this).execute(index); }

int32_t Processor3D::historyPeriod() const {
    int32_t period = 10000 / (nx * ny * nz);
    return std::clamp(period, 100, 1000);
}

void Processor3D::setUp() {
    SimulationSetUp(*this).run();
    if (vtkSeries && lattice) vtkSeries->record(generation - 1);
}

void Processor3D::finishHistory() {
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
    runSteps(n, 0, false, -1, false);
}

void Processor3D::stochasticIterate(uint64_t n) {
    Random::srand(static_cast<uint32_t>(Clock::calendarSeconds()));
    if (n == 0) return;
    horProbability = usableProbability(horProbability, "HOR_PROBABILITY");
    mutProbability = usableProbability(mutProbability, "MUT_PROBABILITY");
    geneLossProbability = usableProbability(geneLossProbability, "GENE_LOSS_PROBABILITY");
    const int64_t transferPeriod = ValueDomain::eventPeriod(static_cast<double>(horProbability), true).value_or(-1);
    runSteps(n, 0, true, transferPeriod, false);
}

void Processor3D::runSteps(uint64_t n, uint64_t first, bool stochastic, int64_t transferPeriod, bool resumed) {
    const int32_t period = historyPeriod();
    ProgressLine progress(stochastic ? "S_ITERATE" : "ITERATE", n);
    position_.insideIteration = true;
    position_.steps = n;
    position_.stochastic = stochastic;
    position_.transferPeriod = transferPeriod;
    for (uint64_t s = first; s < n; ++s) {
        if (s % static_cast<uint64_t>(period) == 0 && !(resumed && s == first)) {
            progress.clear();
            history->swapToDisk();
            position_.step = s;
            if (checkpoints) checkpoints->afterSwap(*this);
        }
        step(stochastic, transferPeriod);
        progress.update(s + 1, generation);
    }
    position_.insideIteration = false;
}

void Processor3D::step(bool stochastic, int64_t transferPeriod) {
    if (!dynamics_) dynamics_ = std::make_unique<DynamicsStep>();
    if (!transport_) transport_ = std::make_unique<TransportStep>();
    for (uint64_t i = activeBox[0]; i < activeBox[3]; ++i) {
        for (uint64_t j = activeBox[1]; j < activeBox[4]; ++j) {
            for (uint64_t k = activeBox[2]; k < activeBox[5]; ++k) {
                Environment& site = *lattice->site(i, j, k);
                for (PolymorphPopulation* created : dynamics_->run(site, generation, antiviscosity)) {
                    // A new infected type gets its population code once.
                    if (populationTemplates->indexOf(created->code()) >= 0) continue;
                    if (PolymorphPopulation* entered = populationTemplates->addNewPopulation(*created, created->size()))
                        entered->setSite(lattice->site(0, 0, 0));
                }
                if (!stochastic) continue;
                bool mutation = false;
                if (mutProbability != 0.0f) {
                    int32_t r1 = Random::rand();
                    // A period that does not fit an integer means "never".
                    auto m = ValueDomain::eventPeriod(static_cast<double>(mutProbability), false);
                    mutation = m && r1 % *m == 0;
                }
                int32_t r2 = Random::rand();
                bool transfer = horProbability != 0.0f && transferPeriod > 0 && r2 % transferPeriod == 0;
                bool loss = false;
                if (geneLossProbability != 0.0f) {
                    int32_t r3 = Random::rand();
                    auto l = ValueDomain::eventPeriod(static_cast<double>(geneLossProbability), false);
                    loss = l && r3 % *l == 0;
                }
                if (mutation) GeneticEvents::stochasticMutation(*this, i, j, k);
                if (transfer) GeneticEvents::stochasticTransfer(*this, i, j, k);
                if (loss) GeneticEvents::stochasticGeneLoss(*this, i, j, k);
            }
        }
    }
    transport_->transportPass(*this);
    transport_->applyPass(*this);
    ++generation;
    if (vtkSeries) vtkSeries->record(generation - 1);
}
