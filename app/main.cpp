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
#include "base/Threads.h"
#include "output/OutputFiles.h"
#include "output/VtkSeries.h"
#include "run/Checkpoint.h"
#include "run/Processor3D.h"
#include "run/RunInfo.h"
#include "run/ScriptCheck.h"
#include "run/ScriptMessages.h"
#include "run/StopSignals.h"

namespace {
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
}  // namespace

namespace {
int runProgram(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) {
    // No failure leaves the program without a message and a non-zero status.
    // The message goes to the log while the run has one, and to the console.
    auto report = [](const std::string& line) {
        std::cerr << line << std::endl;
        if (std::streambuf* console = OutputFiles::console()) std::ostream(console) << line << std::endl;
    };
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        report("microcosm: out of memory; the run is stopped and its outputs are incomplete");
    } catch (const std::exception& error) {
        report(std::string("microcosm: the run is stopped by an unexpected failure: ") + error.what());
    } catch (...) {
        report("microcosm: the run is stopped by an unexpected failure of an unknown kind");
    }
    return static_cast<int>(ExitStatus::NotRun);
}

namespace {
int runProgram(int argc, char** argv) {
    const int64_t start = Clock::processorMillis();
    RunInfo::noteCommandLine(argc, argv);
    std::vector<std::string> positional;
    bool lenient = false;
    bool check = false;
    std::optional<std::string> restartFile;
    std::optional<int64_t> seed;
    std::unique_ptr<CheckpointSchedule> checkpoints;
    int32_t vtkPeriod = 0;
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
        if (argument == "--seed" || argument.rfind("--seed=", 0) == 0) {
            std::string value;
            if (argument == "--seed") {
                if (a + 1 >= argc) {
                    std::cerr << "microcosm: --seed needs a whole number (see --help)" << std::endl;
                    return 2;
                }
                value = argv[++a];
            } else {
                value = argument.substr(7);
            }
            // The generator's seed is 32 bits wide: larger values are refused
            // rather than folded onto smaller ones.
            uint64_t number = 0;
            try {
                number = toUInt64(value);
            } catch (const ConversionError&) {
                number = UINT64_MAX;
            }
            if (number > UINT32_MAX) {
                std::cerr << "microcosm: --seed needs a whole number from 0 to 4294967295, not \"" << value
                          << "\" (see --help)" << std::endl;
                return 2;
            }
            seed = static_cast<int64_t>(number);
            Clock::setSeed(seed);
            continue;
        }
        if (argument == "--restart") {
            if (a + 1 >= argc) {
                std::cerr << "microcosm: --restart needs a checkpoint file (see --help)" << std::endl;
                return 2;
            }
            restartFile = argv[++a];
            continue;
        }
        if (argument == "--checkpoint-every") {
            uint64_t every = 0;
            try {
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
        if (argument == "--vtk" || argument.rfind("--vtk=", 0) == 0) {
            std::string value;
            if (argument == "--vtk") {
                if (a + 1 < argc) value = argv[++a];
            } else {
                value = argument.substr(6);
            }
            try {
                const uint64_t period = toUInt64(value);
                if (value.empty() || value[0] == '-' || value[0] == '+' || period < 1 || period > 1000000000)
                    throw ConversionError("");
                vtkPeriod = static_cast<int32_t>(period);
            } catch (const ConversionError&) {
                std::cerr << "microcosm: --vtk needs a whole number of generations from 1, not \"" << value
                          << "\" (see --help)" << std::endl;
                return 2;
            }
            continue;
        }
        if (argument == "--threads" || argument.rfind("--threads=", 0) == 0) {
            std::string value;
            if (argument == "--threads") {
                if (a + 1 >= argc) {
                    std::cerr << "microcosm: --threads needs a whole number from 1 to 4096 (see --help)" << std::endl;
                    return 2;
                }
                value = argv[++a];
            } else {
                value = argument.substr(10);
            }
            uint64_t count = 0;
            try {
                count = toUInt64(value);
            } catch (const ConversionError&) {
                count = 0;
            }
            if (count < 1 || count > 4096) {
                std::cerr << "microcosm: --threads needs a whole number from 1 to 4096, not \"" << value
                          << "\" (see --help)" << std::endl;
                return 2;
            }
            Threads::set(static_cast<int>(count));
            continue;
        }
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            std::cerr << "microcosm: unknown option " << argument << " (see --help)" << std::endl;
            return 2;
        }
        positional.push_back(argument);
    }

    if (positional.size() > 2) {
        std::cerr << "microcosm: unexpected argument \"" << positional[2] << "\"" << std::endl;
        std::cerr << "Usage: microcosm [options] [SCRIPT] [MODEL] (see --help)" << std::endl;
        return static_cast<int>(ExitStatus::Usage);
    }
    std::optional<int> modelArgument;
    if (positional.size() >= 2) {
        const std::string& text = positional[1];
        if (text != "1" && text != "2") {
            std::cerr << "microcosm: population model must be 1 (genotype lists) or 2 (allele spectra), not \""
                      << text << "\"" << std::endl;
            return static_cast<int>(ExitStatus::NotRun);
        }
        Settings::POP_MODEL_TYPE = text == "1" ? 1 : 2;
        modelArgument = Settings::POP_MODEL_TYPE;
    }
    const std::string script = positional.empty() ? std::string("test3D.txt") : positional[0];
    RunStatus::reset();
    RunInfo::noteLenient(lenient);
    if (check) return ScriptCheck::run(script);
    StopSignals::install();
    Processor3D& processor = Processor3D::instance();
    processor.checkpoints = std::move(checkpoints);
    if (vtkPeriod > 0) processor.vtkSeries = std::make_unique<VtkSeries>(vtkPeriod);
    if (restartFile) {
        try {
            Checkpoint::restart(processor, *restartFile, script, modelArgument, seed);
        } catch (const CheckpointError& error) {
            std::cerr << "microcosm: cannot restart: " << error.what() << std::endl;
            return static_cast<int>(ExitStatus::NotRun);
        }
        std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
        if (RunStatus::scriptProblems() > 0)
            std::cerr << ScriptMessages::problemCountOnConsole(RunStatus::scriptProblems()) << std::endl;
        return RunStatus::exitStatus(lenient);
    }
    bool completed = processor.loadScript(script);
    std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
    if (!completed) {
        std::cerr << "microcosm: the script \"" << script << "\" could not be run (see the message above)" << std::endl;
        return static_cast<int>(ExitStatus::NotRun);
    }
    if (RunStatus::scriptProblems() > 0) std::cerr << ScriptMessages::problemCountOnConsole(RunStatus::scriptProblems()) << std::endl;
    return RunStatus::exitStatus(lenient);
}
}  // namespace
