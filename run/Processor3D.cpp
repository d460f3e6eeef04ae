/*
 * A single processor drives a run: instance makes it on first use and registers it as the
 * statistics source. run reads the script's declaration block, builds the lattice through setUp
 * and then executes commands line by line, while resume picks a run up again from a checkpoint
 * position. Iteration goes through runSteps, which swaps the history to disk each history period
 * and offers a checkpoint there; each step runs dynamics, transport and apply and then advances
 * the generation. finishRun writes the codes file, closes the log and flushes the history, in that
 * order.
 */
#include "run/Processor3D.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/Clock.h"
#include "base/PhaseTimes.h"
#include "base/Random.h"
#include "base/RunStatus.h"
#include "base/ScriptLine.h"
#include "output/History3D.h"
#include "output/OutputFiles.h"
#include "output/PopulationCodesFile.h"
#include "output/StatisticsContext.h"
#include "output/VtkSeries.h"
#include "run/GeneticEvents.h"
#include "population/PolymorphPopulation.h"
#include "run/Checkpoint.h"
#include "run/CommandExecutor.h"
#include "run/DeclarationParser.h"
#include "run/GenerationDynamics.h"
#include "run/ProgressLine.h"
#include "run/RunDirectory.h"
#include "run/RunInfo.h"
#include "base/ScriptMessages.h"
#include "run/SimulationSetUp.h"
#include "base/ValueDomain.h"
#include "strategies/IncreaserTable.h"
#include "strategies/PluginLoader.h"
#include "strategies/SynthesisStrategies.h"
#include "world/DynamicsStep.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"
#include "world/TransportStep.h"

namespace {
// A function-local static holds the one processor; it is empty until instance or resetInstance
// fills it.
std::unique_ptr<Processor3D>& processorSlot() {
    static std::unique_ptr<Processor3D> processor;
    return processor;
}
}  // namespace

Processor3D::Processor3D() : populationTemplates(std::make_unique<PopulationRegistry>()) {
    // The built-in strategy tables exist before any script line; plug-ins are
    // loaded by run() only for a script that names a strategy not built in.
    IncreaserTable::build(false);
    SynthesisStrategies::build(false);
}

Processor3D::~Processor3D() {
    // The history's writer finishes while the processor it reads still stands.
    history.reset();
    // resetInstance destroys the old processor before making the new one, so the old one is still
    // current here and is unregistered before the new one registers.
    if (StatisticsSource::current() == this) StatisticsSource::setCurrent(nullptr);
    closeLog();
}

Processor3D& Processor3D::instance() {
    auto& slot = processorSlot();
    // Made lazily, so the strategy tables are built on the first call.
    if (!slot) {
        slot = std::make_unique<Processor3D>();
        StatisticsSource::setCurrent(slot.get());
    }
    return *slot;
}

Processor3D& Processor3D::resetInstance() {
    auto& slot = processorSlot();
    slot.reset();
    slot = std::make_unique<Processor3D>();
    StatisticsSource::setCurrent(slot.get());
    return *slot;
}

StatisticsContext Processor3D::statisticsContext() {
    Processor3D& processor = *this;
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
        // Without a lattice siteAt yields nothing, and the context is then left without substrate
        // names.
        if (const Environment* first = context.siteAt(0, 0, 0)) substrates = &first->substrates();
    }
    if (substrates) {
        context.nsNames = substrates->nsNames();
        context.ssNames = substrates->ssNames();
    }
    return context;
}

PopulationRegistry* Processor3D::statisticsTemplates() { return populationTemplates.get(); }

const Lattice3D* Processor3D::statisticsLattice() { return lattice.get(); }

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
    // scriptLineNumbers runs parallel to scriptLines and holds 1-based file line numbers, so
    // messages can name the line in the file.
    while (std::getline(in, line)) {
        ++number;
        // Trailing blanks (and the CR of a CR LF end) never matter.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // Lines of two characters or fewer after trimming are dropped: a file of "declare", an
        // empty line and "ab" keeps only its first line.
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
    // An index past the recorded numbers falls back to index + 1.
    return index < scriptLineNumbers.size() ? scriptLineNumbers[index] : index + 1;
}

bool Processor3D::openLog(bool append) {
    OutputFiles files;
    if (!(append ? files.openAppend(log_, "log.txt") : files.openTruncate(log_, "log.txt"))) return false;
    // The thread that writes the history reports on the log too.
    logLines_ = std::make_unique<LogLines>(log_.rdbuf());
    previousErr_ = std::cerr.rdbuf(logLines_.get());
    OutputFiles::setConsole(previousErr_);
    return true;
}

void Processor3D::closeLog() {
    if (previousErr_) {
        // cerr is flushed while it still points into the log, so pending text is not sent to the
        // console.
        std::cerr.flush();
        std::cerr.rdbuf(previousErr_);
        previousErr_ = nullptr;
        OutputFiles::setConsole(nullptr);
    }
    // What is held of unfinished lines goes to the log (a refused write shows
    // when the log is closed).
    if (logLines_) logLines_->finish();
    logLines_.reset();
    // A log that could not be written completely is reported on the console.
    if (log_.is_open()) OutputFiles().close(log_, "log.txt");
}

bool Processor3D::run() {
    auto isDeclare = [](const std::string& line) { return equalsIgnoreCase(line, "declare"); };
    // The first line that reads "declare" in any case starts the declarations; without one nothing
    // runs.
    auto declareLine = std::find_if(scriptLines.begin(), scriptLines.end(), isDeclare);
    if (declareLine == scriptLines.end()) {
        std::cerr << ScriptMessages::noDeclareLine() << std::endl;
        return false;
    }
    declaredMask = 0;
    RunStatus::reset();
    RunInfo::noteStart();
    // One run per directory, and only in a directory that can be written.
    RunDirectory directory;
    std::string refusal;
    if (!directory.claim(refusal)) {
        std::cerr << "microcosm: " << refusal << std::endl;
        return false;
    }
    // A check-only run opens no log, so its messages stay on the console.
    if (!checkOnly && !openLog()) {
        std::cerr << "microcosm: the run is not started (its log cannot be written)" << std::endl;
        return false;
    }
    if (auto seed = Clock::seed()) std::cerr << "Random seed: " << *seed << std::endl;
    if (!checkOnly) std::cerr << ScriptMessages::runInfoLine(RunInfo::fileName) << std::endl;
    // Before any population exists, so that strategy indices stay fixed; the
    // loader's messages go to the log.
    PluginLoader::loadForScript(scriptLines);

    // Declarations start on the line after "declare" and are parsed one by one until "end
    // declare".
    size_t index = static_cast<size_t>(declareLine - scriptLines.begin()) + 1;
    bool declared = false;
    for (; index < scriptLines.size(); ++index) {
        if (equalsIgnoreCase(scriptLines[index], "end declare")) {
            generation = 1;
            try {
                setUp();
            } catch (const SetUpRefused& refused) {
                // Nothing was built: say why on the log and the console.
                std::cerr << refused.what() << std::endl;
                closeLog();
                std::cerr << "microcosm: " << refused.what() << std::endl;
                return false;
            }
            declared = true;
            ++index;
            break;
        }
        parseDeclaration(index);
    }
    // Only when no line anywhere reads "end declare" is this counted as a script problem; in
    // either case no command runs without it.
    if (!declared && std::none_of(scriptLines.begin(), scriptLines.end(),
                                  [](const std::string& line) { return equalsIgnoreCase(line, "end declare"); })) {
        RunStatus::noteScriptProblem();
        std::cerr << ScriptMessages::noEndDeclare() << std::endl;
    }
    // RunInfo is written now with the run unfinished and again by finishRun.
    if (!checkOnly) RunInfo::write(*this, false);
    if (declared) runCommands(index);
    // A check-only run leaves out finishRun: no codes update, no history swap, no log to close.
    if (checkOnly) return true;
    finishRun();
    return true;
}

bool Processor3D::resume(const ScriptPosition& from) {
    RunDirectory directory;
    std::string refusal;
    if (!directory.claim(refusal)) {
        std::cerr << "microcosm: " << refusal << std::endl;
        return false;
    }
    if (!openLog(true)) {
        std::cerr << "microcosm: the run is not continued (its log cannot be written)" << std::endl;
        return false;
    }
    position_ = from;
    // A checkpoint taken inside an iteration continues it from the recorded step with resumed set,
    // so the swap already done at that step is not repeated.
    if (from.insideIteration)
        runSteps(from.steps, from.step, from.stochastic, from.transferPeriod, true);
    // The command that was running is finished by then, so commands go on from the next line.
    runCommands(from.line + 1);
    finishRun();
    return true;
}

void Processor3D::runCommands(size_t index) {
    for (; index < scriptLines.size() && !RunStatus::interrupted(); ++index) {
        // The position is reset before each command, so a checkpoint records the current line with
        // no iteration in progress.
        position_ = ScriptPosition{};
        position_.line = index;
        executeCommand(index);
    }
}

void Processor3D::finishRun() {
    std::string stopped;
    if (RunStatus::interrupted()) {
        const int signal = RunStatus::interruptSignal();
        // generation already names the next one, so the message reports generation - 1 as the last
        // complete one.
        stopped = std::string("Run stopped by signal ") + std::to_string(signal) +
                  (signal == SIGINT ? " (SIGINT)" : signal == SIGTERM ? " (SIGTERM)" : "") + " after generation " +
                  std::to_string(generation - 1) + "; every table ends on that generation";
        std::cerr << stopped << std::endl;
    }
    if (history) {
        history->updateCodes(true);
    } else {
        OutputFiles files;
        PopulationCodesFile().update(*populationTemplates, files, true);
    }
    if (RunStatus::scriptProblems() > 0) std::cerr << ScriptMessages::problemCount(RunStatus::scriptProblems()) << std::endl;
    closeLog();
    finishHistory();
    RunInfo::write(*this, true);
    // Repeated after closeLog so the stop also reaches the console.
    if (!stopped.empty()) std::cerr << "microcosm: " << stopped << std::endl;
}

void Processor3D::parseDeclaration(size_t& index) { DeclarationParser(*this).parse(index); }

void Processor3D::executeCommand(size_t& index) { CommandExecutor(*this).execute(index); }

int32_t Processor3D::historyPeriod() const {
    // About 10000 site-generations per period, held within [100, 1000]: a 10 x 10 x 10 lattice
    // gives 10000 / 1000 = 10, raised to 100; a 2 x 2 x 2 lattice gives 1250, lowered to 1000.
    int32_t period = 10000 / (nx * ny * nz);
    return std::clamp(period, 100, 1000);
}

void Processor3D::setUp() {
    SimulationSetUp(*this).run();
    // generation is 1 by now, so the built lattice is recorded as generation 0.
    if (vtkSeries && lattice) vtkSeries->record(generation - 1);
}

void Processor3D::finishHistory() {
    PhaseTimes::Scope timed(PhaseTimes::Output);
    if (history) history->swapToDisk();
}

int32_t Processor3D::populationAtSite(uint64_t i, uint64_t j, uint64_t k, int32_t templatePosition) const {
    // -1 for a template position out of range, and also when the site has no population of that
    // code.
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
    // Only the top and the bottom are changed; a NaN passes both tests unchanged.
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
    // The seed is taken before the zero check, so even S_ITERATE 0 reseeds the random sequence.
    Random::srand(static_cast<uint32_t>(Clock::calendarSeconds()));
    if (n == 0) return;
    horProbability = usableProbability(horProbability, "HOR_PROBABILITY");
    mutProbability = usableProbability(mutProbability, "MUT_PROBABILITY");
    geneLossProbability = usableProbability(geneLossProbability, "GENE_LOSS_PROBABILITY");
    // -1 stands for no transfer period when the domain gives none.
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
        // A swap falls on every step that is a multiple of the period, step 0 included, and it
        // comes before the step, so the checkpoint sees the history of completed generations only.
        if (s % static_cast<uint64_t>(period) == 0 && !(resumed && s == first)) {
            progress.clear();
            PhaseTimes::Scope timed(PhaseTimes::Output);
            history->swapToDiskInBackground();
            // The step is stored before the checkpoint so that a resume restarts at this step.
            position_.step = s;
            if (checkpoints) checkpoints->afterSwap(*this);
        }
        step(stochastic, transferPeriod);
        progress.update(s + 1, generation);
        // The interrupt is checked only after a step, so every generation that is begun is also
        // finished.
        if (RunStatus::interrupted()) break;
    }
    position_.insideIteration = false;
}

void Processor3D::step(bool stochastic, int64_t transferPeriod) {
    // Both helpers are made on the first step and reused after that.
    if (!dynamics_) dynamics_ = std::make_unique<GenerationDynamics>();
    if (!transport_) transport_ = std::make_unique<TransportStep>();
    {
        PhaseTimes::Scope timed(PhaseTimes::Dynamics);
        dynamics_->run(*this, stochastic, transferPeriod);
    }
    {
        PhaseTimes::Scope timed(PhaseTimes::Transport);
        // Transport is worked out for the whole lattice first and applied in a separate pass;
        // without a lattice only the dynamics run.
        if (lattice) transport_->transport(*lattice, flow, diffusionRate, nsInflow, generation);
    }
    {
        PhaseTimes::Scope timed(PhaseTimes::Apply);
        if (lattice) transport_->apply(*lattice, activeBox, history.get());
    }
    ++generation;
    // The generation just finished is generation - 1 once it has been advanced, and that is the
    // number given to the timings and the VTK frame.
    PhaseTimes::generationEnded(generation - 1);
    if (vtkSeries) vtkSeries->record(generation - 1);
}
