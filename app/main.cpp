// Entry point of the microcosm simulator: reads the command line, runs one
// script through the processor and reports the processor time used.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "run/Processor3D.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "base/Threads.h"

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
                 "  --threads N   simulate the sites of a generation on N threads (default: the cores\n"
                 "                available); the output files are the same for every N\n"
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
                Clock::setSeed(static_cast<int64_t>(toUInt64(value)));
            } catch (const ConversionError&) {
                std::cerr << "microcosm: --seed needs a whole number, not \"" << value << "\" (see --help)" << std::endl;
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

    Processor3D& processor = Processor3D::instance();
    if (positional.size() >= 2) {
        int model = 0;
        if (std::sscanf(positional[1].c_str(), "%d", &model) != 1) model = 0;
        Settings::POP_MODEL_TYPE = model;
        if (model != 1 && model != 2) {
            std::cerr << "microcosm: population model must be 1 (genotype lists) or 2 (allele spectra), not \""
                      << positional[1] << "\"" << std::endl;
            return 1;
        }
    }
    const std::string script = positional.empty() ? std::string("test3D.txt") : positional[0];
    bool completed = processor.loadScript(script);
    std::printf("Time elapsed: %ld sec\n", static_cast<long>((Clock::processorMillis() - start) / 1000));
    if (!completed) {
        std::cerr << "microcosm: the script \"" << script << "\" could not be run (see the message above)" << std::endl;
        return 1;
    }
    return 0;
}
