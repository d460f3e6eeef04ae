// Entry point of the microcosm simulator: reads the command line, runs one
// script through the processor and reports the processor time used.
#include <cstdio>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/RunStatus.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "base/ThreadWaiting.h"
#include "base/Threads.h"
#include "output/OutputFiles.h"
#include "output/VtkSeries.h"
#include "run/Checkpoint.h"
#include "run/Processor3D.h"
#include "run/RunInfo.h"
#include "run/ScriptCheck.h"
#include "base/ScriptMessages.h"
#include "run/StopSignals.h"

namespace {
// Prints the help on standard output; reached only through --help or -h, after which the program
// exits with status 0.
void printUsage() {
    std::cout << "Usage: microcosm [options] [SCRIPT] [MODEL]\n"
                 "\n"
                 "Runs a simulation script of evolving microbial communities on a 3-D lattice.\n"
                 "\n"
                 "  SCRIPT        the script file (default: test3D.txt in the working directory)\n"
                 "  MODEL         population model: 1 genotype lists (default), 2 allele spectra\n"
                 "\n"
                 "Options (accepted anywhere on the command line):\n"
                 "  --seed N      make every random draw reproducible: the calendar-time seeds are\n"
                 "                replaced by N, N+1, N+2, ... so two runs with the same N give identical files\n"
                 "                (N from 0 to 4294967295)\n"
                 "  --checkpoint-every N FILE\n"
                 "                save the whole state of the run to FILE at the first history swap once N\n"
                 "                generations have passed since the last checkpoint (FILE is replaced each time)\n"
                 "  --restart FILE\n"
                 "                continue the run saved in the checkpoint FILE: run it with the same SCRIPT in\n"
                 "                the working directory of the interrupted run; the outputs end up as if the run\n"
                 "                had never stopped (the script command CHECKPOINT = FILE saves one too)\n"
                 "  --vtk N       write the lattice for ParaView every N generations: vtk/lattice_GGGGGG.vti\n"
                 "                (substrate concentrations and population sizes per site) and vtk/lattice.pvd\n"
                 "  --check       read the script and build the world without simulating: print every\n"
                 "                problem and the resolved settings; exit status 0 only when there is none\n"
                 "  --lenient     exit with status 0 even when script lines were refused (see log.txt)\n"
                 "  --threads N   simulate the sites of a generation on N threads (default: the cores\n"
                 "                available); the output files are the same for every N\n"
                 "  --help        show this help and exit\n"
                 "  --version     show the version and exit\n"
                 "\n"
                 "Outputs, written to the working directory:\n"
                 "  log.txt           diagnostics of the run (messages, warnings, events)\n"
                 "  run-info.txt      version, command line, seed, script checksum and resolved settings\n"
                 "  events.txt        the event history (appended, never emptied)\n"
                 "  popCodes.txt      the population codes\n"
                 "  popSize.txt, dump.substr.txt   whole-lattice population sizes and mean substrates\n"
                 "  statistics/       per-site tables, biographies, spectra and allele concentrations\n"
                 "\n"
                 "Exit status: 0 completed, 1 not run, 2 command line refused, 3 completed with script\n"
                 "problems (unless --lenient), 4 an output file could not be written.\n";
}
// The value of an option given as "--name VALUE" or "--name=VALUE" at argv[a]
// (a moves past a separate value). Nothing when `argument` is another
// option; an empty value when a separate value is missing.
std::optional<std::string> optionValue(const std::string& argument, const std::string& name, int argc, char** argv,
                                       int& a) {
    // An exact match takes the next argument as the value and moves a past it, so the caller's
    // loop skips it. At the last argument the value is empty, and every caller then refuses it
    // through wholeNumber. Example: "--seed 7" returns "7" with a moved on by one.
    if (argument == name) return a + 1 < argc ? std::string(argv[++a]) : std::string();
    // rfind at position 0 is a prefix test: "--vtk=10" gives "10" and leaves a unchanged, while
    // "--vtkx" matches neither form and returns nothing.
    if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
    return std::nullopt;
}

// A whole number from low to high written without a sign; nothing otherwise.
std::optional<uint64_t> wholeNumber(const std::string& value, uint64_t low, uint64_t high) {
    // Signs are refused here even though toUInt64 accepts a "+": "+5" and "-5" both give nothing,
    // as does the empty value of a missing argument.
    if (value.empty() || value[0] == '-' || value[0] == '+') return std::nullopt;
    try {
        // A ConversionError from a text that is not exactly one unsigned number is swallowed, so
        // every failure ends in the same nothing.
        const uint64_t number = toUInt64(value);
        // Both bounds are inclusive: with low 1 and high 4096, "4096" passes and "0" gives
        // nothing.
        if (number >= low && number <= high) return number;
    } catch (const ConversionError&) {
    }
    return std::nullopt;
}
// Refuses an option value that is missing or outside what it wants.
int refuseOption(const std::string& name, const std::string& wanted, const std::string& value) {
    std::cerr << "microcosm: " << name << " needs " << wanted;
    // An empty value, as from a missing argument, leaves out the "not ..." part, so "--seed" alone
    // only says what is needed.
    if (!value.empty()) std::cerr << ", not \"" << value << "\"";
    std::cerr << " (see --help)" << std::endl;
    // Returns the usage status so the caller can hand it straight back as the exit status.
    return static_cast<int>(ExitStatus::Usage);
}
}  // namespace

namespace {
// Declared ahead so that main, placed above it, can wrap the whole run in its exception handlers.
int runProgram(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) {
    ThreadWaiting::sleepWhileWaiting(argv);
    // No failure leaves the program without a message and a non-zero status.
    // The message goes to the log while the run has one, and to the console.
    auto report = [](const std::string& line) {
        std::cerr << line << std::endl;
        // When OutputFiles reports a console buffer, the same line also goes there, through a
        // std::ostream built on the spot around that buffer.
        if (std::streambuf* console = OutputFiles::console()) std::ostream(console) << line << std::endl;
    };
    // Any exception that escapes runProgram, from parsing, loading the script or the simulation,
    // is caught here instead of ending the process without a message.
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before std::exception, its base, so running out of memory gets its
        // own message.
        report("microcosm: out of memory; the run is stopped and its outputs are incomplete");
    } catch (const std::exception& error) {
        report(std::string("microcosm: the run is stopped by an unexpected failure: ") + error.what());
    } catch (...) {
        report("microcosm: the run is stopped by an unexpected failure of an unknown kind");
    }
    // Reached only after a caught exception; each such case exits with the not-run status 1,
    // however far the run had got.
    return static_cast<int>(ExitStatus::NotRun);
}

namespace {
int runProgram(int argc, char** argv) {
    // Taken first, so the reported time covers option parsing, script loading and the whole
    // simulation.
    const int64_t start = Clock::processorMillis();
    RunInfo::noteCommandLine(argc, argv);
    std::vector<std::string> positional;
    bool lenient = false;
    bool check = false;
    std::optional<std::string> restartFile;
    std::optional<int64_t> seed;
    std::unique_ptr<CheckpointSchedule> checkpoints;
    int32_t vtkPeriod = 0;
    // Options are handled in order and the first refusal returns at once: "--threads 0 --help"
    // exits with status 2 without printing the help, while "--help --threads 0" prints it.
    for (int a = 1; a < argc; ++a) {
        std::string argument = argv[a];
        if (argument == "--help" || argument == "-h") {
            printUsage();
            return 0;
        }
        if (argument == "--version") {
            std::cout << RunInfo::versionLine() << std::endl;
            return 0;
        }
        if (argument == "--lenient") {
            lenient = true;
            continue;
        }
        if (argument == "--check") {
            check = true;
            continue;
        }
        // A later --seed replaces an earlier one, because Clock::setSeed is called again and
        // restarts the seeded sequence.
        if (const auto value = optionValue(argument, "--seed", argc, argv, a)) {
            // The generator's seed is 32 bits wide: larger values are refused
            // rather than folded onto smaller ones.
            const auto number = wholeNumber(*value, 0, UINT32_MAX);
            if (!number) return refuseOption("--seed", "a whole number from 0 to 4294967295", *value);
            // Also kept in the local, so that a restart is handed the seed given on this command
            // line.
            seed = static_cast<int64_t>(*number);
            Clock::setSeed(seed);
            continue;
        }
        // Only the separate form is accepted: "--restart=FILE" is not matched here and falls
        // through to the unknown-option refusal.
        if (argument == "--restart") {
            if (a + 1 >= argc) {
                std::cerr << "microcosm: --restart needs a checkpoint file (see --help)" << std::endl;
                return 2;
            }
            restartFile = argv[++a];
            continue;
        }
        // Takes the two following arguments. A missing argument, a text toUInt64 refuses and an
        // explicit 0 all end as every = 0 and are refused the same way. Example:
        // "--checkpoint-every 500 FILE" sets the schedule and moves a forward by two.
        if (argument == "--checkpoint-every") {
            uint64_t every = 0;
            try {
                // Both arguments must exist, that is a + 2 must still be an index below argc.
                if (a + 2 >= argc) throw ConversionError("missing");
                every = toUInt64(argv[a + 1]);
            } catch (const ConversionError&) {
                every = 0;
            }
            if (every == 0) {
                std::cerr << "microcosm: --checkpoint-every needs a positive number of generations and a file"
                             " (see --help)" << std::endl;
                return 2;
            }
            checkpoints = std::make_unique<CheckpointSchedule>(every, argv[a + 2]);
            a += 2;
            continue;
        }
        if (const auto value = optionValue(argument, "--vtk", argc, argv, a)) {
            // The upper bound of 1000000000 keeps the value inside int32_t for the cast below.
            const auto period = wholeNumber(*value, 1, 1000000000);
            if (!period) return refuseOption("--vtk", "a whole number of generations from 1", *value);
            vtkPeriod = static_cast<int32_t>(*period);
            continue;
        }
        if (const auto value = optionValue(argument, "--threads", argc, argv, a)) {
            const auto count = wholeNumber(*value, 1, 4096);
            if (!count) return refuseOption("--threads", "a whole number from 1 to 4096", *value);
            Threads::set(static_cast<int>(*count));
            continue;
        }
        // A lone "--" and single-dash words such as "-x" are not treated as options and become
        // positional arguments.
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            std::cerr << "microcosm: unknown option " << argument << " (see --help)" << std::endl;
            return 2;
        }
        positional.push_back(argument);
    }

    // More than two positionals is refused, naming the first surplus one.
    if (positional.size() > 2) {
        std::cerr << "microcosm: unexpected argument \"" << positional[2] << "\"" << std::endl;
        std::cerr << "Usage: microcosm [options] [SCRIPT] [MODEL] (see --help)" << std::endl;
        return static_cast<int>(ExitStatus::Usage);
    }
    std::optional<int> modelArgument;
    if (positional.size() >= 2) {
        const std::string& text = positional[1];
        // Only the exact texts "1" and "2" are taken, so "01" is refused; this refusal exits with
        // the not-run status 1, not the usage status.
        if (text != "1" && text != "2") {
            std::cerr << "microcosm: population model must be 1 (genotype lists) or 2 (allele spectra), not \""
                      << text << "\"" << std::endl;
            return static_cast<int>(ExitStatus::NotRun);
        }
        // Set in Settings before any script is loaded; modelArgument records that the model came
        // from the command line, so the restart below can be given it.
        Settings::POP_MODEL_TYPE = text == "1" ? 1 : 2;
        modelArgument = Settings::POP_MODEL_TYPE;
    }
    const std::string script = positional.empty() ? std::string("test3D.txt") : positional[0];
    // Clears problem counts and earlier failures before the check or the run, so the exit status
    // reflects only what follows.
    RunStatus::reset();
    RunInfo::noteLenient(lenient);
    // Check mode returns ScriptCheck's status before signal handlers are installed and before the
    // processor is set up, so checkpoint, restart and vtk options have no effect here.
    if (check) return ScriptCheck::run(script);
    StopSignals::install();
    Processor3D& processor = Processor3D::instance();
    // The schedule moves into the processor; without --checkpoint-every this hands over an empty
    // pointer.
    processor.checkpoints = std::move(checkpoints);
    if (vtkPeriod > 0) processor.vtkSeries = std::make_unique<VtkSeries>(vtkPeriod);
    // A restart takes the place of loading the script from the start; its outcome is judged by
    // RunStatus alone.
    if (restartFile) {
        try {
            Checkpoint::restart(processor, *restartFile, script, modelArgument, seed);
        } catch (const CheckpointError& error) {
            std::cerr << "microcosm: cannot restart: " << error.what() << std::endl;
            return static_cast<int>(ExitStatus::NotRun);
        }
        // Whole seconds by integer division: 2999 ms of processor time prints "Time elapsed: 2
        // sec".
        std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
        if (RunStatus::scriptProblems() > 0)
            std::cerr << ScriptMessages::problemCountOnConsole(RunStatus::scriptProblems()) << std::endl;
        return RunStatus::exitStatus(lenient);
    }
    // A false result means the script could not be run at all; the elapsed time is still printed
    // before that refusal.
    bool completed = processor.loadScript(script);
    std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
    if (!completed) {
        std::cerr << "microcosm: the script \"" << script << "\" could not be run (see the message above)" << std::endl;
        return static_cast<int>(ExitStatus::NotRun);
    }
    // The problem count is printed only when there is one; the exit status then follows the order
    // set in RunStatus::exitStatus.
    if (RunStatus::scriptProblems() > 0) std::cerr << ScriptMessages::problemCountOnConsole(RunStatus::scriptProblems()) << std::endl;
    return RunStatus::exitStatus(lenient);
}
}  // namespace
