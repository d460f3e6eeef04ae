// Entry point of the microcosm simulator: reads the command line, runs one
// script through the processor and reports the processor time used.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "output/VtkSeries.h"
#include "run/Checkpoint.h"
#include "run/Clock.h"
#include "run/Processor3D.h"
#include "run/ScriptLine.h"
#include "run/Settings.h"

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
                 "  --checkpoint-every N FILE\n"
                 "                save the whole state of the run to FILE at the first history swap once N\n"
                 "                generations have passed since the last checkpoint (FILE is replaced each time)\n"
                 "  --restart FILE\n"
                 "                continue the run saved in the checkpoint FILE: run it with the same SCRIPT in\n"
                 "                the working directory of the interrupted run; the outputs end up as if the run\n"
                 "                had never stopped (the script command CHECKPOINT = FILE saves one too)\n"
                 "  --vtk N       write the lattice for ParaView every N generations: vtk/lattice_GGGGGG.vti\n"
                 "                (substrate concentrations and population sizes per site) and vtk/lattice.pvd\n"
                 "  --help        show this help and exit\n"
                 "  --version     show the version and exit\n"
                 "\n"
                 "Outputs, written to the working directory:\n"
                 "  log.txt           diagnostics of the run (messages, warnings, events)\n"
                 "  events.txt        the event history (appended, never emptied)\n"
                 "  popCodes.txt      the population codes\n"
                 "  popSize.txt, dump.substr.txt   whole-lattice population sizes and mean substrates\n"
                 "  statistics/       per-site tables, biographies, spectra and allele concentrations\n";
}
}  // namespace

int main(int argc, char** argv) {
    const int64_t start = Clock::processorMillis();
    std::vector<std::string> positional;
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
            std::cout << "microcosm " << MICROCOSM_VERSION << std::endl;
            return 0;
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
            try {
                seed = static_cast<int64_t>(toUInt64(value));
                Clock::setSeed(seed);
            } catch (const ConversionError&) {
                std::cerr << "microcosm: --seed needs a whole number, not \"" << value << "\" (see --help)" << std::endl;
                return 2;
            }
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
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            std::cerr << "microcosm: unknown option " << argument << " (see --help)" << std::endl;
            return 2;
        }
        positional.push_back(argument);
    }

    Processor3D& processor = Processor3D::instance();
    processor.checkpoints = std::move(checkpoints);
    std::optional<int> modelArgument;
    if (vtkPeriod > 0) processor.vtkSeries = std::make_unique<VtkSeries>(vtkPeriod);
    if (positional.size() >= 2) {
        int model = 0;
        if (std::sscanf(positional[1].c_str(), "%d", &model) != 1) model = 0;
        Settings::POP_MODEL_TYPE = model;
        modelArgument = model;
        if (model != 1 && model != 2) {
            std::cerr << "microcosm: population model must be 1 (genotype lists) or 2 (allele spectra), not \""
                      << positional[1] << "\"" << std::endl;
            return 1;
        }
    }
    const std::string script = positional.empty() ? std::string("test3D.txt") : positional[0];
    if (restartFile) {
        try {
            Checkpoint::restart(processor, *restartFile, script, modelArgument, seed);
        } catch (const CheckpointError& error) {
            std::cerr << "microcosm: cannot restart: " << error.what() << std::endl;
            return 1;
        }
        std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
        return 0;
    }
    bool completed = processor.loadScript(script);
    std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
    if (!completed) {
        std::cerr << "microcosm: the script \"" << script << "\" could not be run (see the message above)" << std::endl;
        return 1;
    }
    return 0;
}
