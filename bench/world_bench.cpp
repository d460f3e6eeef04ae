// Runs one fixed workload of the simulator in a temporary directory and
// prints: model, sites, generations, threads, site-generations per second,
// wall and processor time, peak resident memory and the share of the wall
// time spent in dynamics, transport, apply, recording and output. One
// workload per process, so that the peak memory belongs to that workload
// alone (bench/run runs both models at 1 and N threads, and a series of
// lattice sizes).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/PhaseTimes.h"
#include "base/Settings.h"
#include "base/ThreadWaiting.h"
#include "base/Threads.h"
#include "run/Processor3D.h"

namespace {
// 32 x 32 x 4 sites, 3 NS and 2 SS substrates, 4 populations of 2 to 4 genes
// with 2 or 3 alleles, flow and diffusion on.
std::string workload(int nx, int ny, int nz, unsigned long generations) {
    // Volume and population sizes grow with the site count: 32x32x4 = 4096 sites gives "VOLUME =
    // 4096e-6" and "SIZE = 4096e6".
    return "declare\n"
           "DIMENSION = 3D: " + std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz) + "\n"
           "VOLUME = " + std::to_string(nx * ny * nz) + "e-6\n"
           "DIFFUSION_RATE = 0.02\n"
           "FLOW = (0.05, 0.02, 0)\n"
           "NONSPECIFIC = 3\n"
           "SPECIFIC = 2\n"
           "SUBSTRATES_NS = 1.0, 0.6, 0.3\n"
           "SUBSTRATES_SS = 0.01, 0.01\n"
           "INFLOW_NS = 1.0, 0.6, 0.3\n"
           "POPULATION = 1\n"
           "SIZE = " + std::to_string(nx * ny * nz) + "e6\n"
           "INCREASER = LIEBIG\n"
           "K_DEATH = 1e-10\n"
           "GENE_N = 1; allele_values = 1.0, 2.0, 3.0; allele_concentrations = 0.3, 0.4, 0.3\n"
           "GENE_P = 1; allele_values = 0.5, 1.0; allele_concentrations = 0.5, 0.5\n"
           "end pop\n"
           "POPULATION = 2\n"
           "SIZE = " + std::to_string(nx * ny * nz) + "e6\n"
           "INCREASER = LIEBIG\n"
           "K_DEATH = 1e-10\n"
           "GENE_N = 2; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
           "GENE_S = 1; allele_values = 1.0, 1.5; allele_concentrations = 0.5, 0.5\n"
           "GENE_P = 2; allele_values = 0.5, 1.0; allele_concentrations = 0.5, 0.5\n"
           "end pop\n"
           "POPULATION = 3\n"
           "SIZE = " + std::to_string(nx * ny * nz) + "e6\n"
           "INCREASER = LIEBIG\n"
           "K_DEATH = 1e-10\n"
           "GENE_N = 3; allele_values = 1.0, 2.0, 3.0; allele_concentrations = 0.2, 0.5, 0.3\n"
           "GENE_S = 2; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
           "GENE_I = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
           "end pop\n"
           "POPULATION = 4\n"
           "SIZE = " + std::to_string(nx * ny * nz) + "e6\n"
           "INCREASER = LIEBIG\n"
           "K_DEATH = 1e-10\n"
           "GENE_N = 1; allele_values = 1.5, 2.5; allele_concentrations = 0.5, 0.5\n"
           "GENE_N = 2; allele_values = 1.0, 2.0, 3.0; allele_concentrations = 0.3, 0.4, 0.3\n"
           "GENE_S = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
           "GENE_S = 2; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
           "end pop\n"
           "end declare\n"
           "ITERATE = " + std::to_string(generations) + "\n";
}
}  // namespace

int main(int argc, char** argv) {
    // Must come before anything else, since it may start the process again with the same
    // arguments.
    ThreadWaiting::sleepWhileWaiting(argv);
    std::vector<std::string> args;
    int threads = 0;
    // "--threads" takes the next argument. A count below 1 becomes -1 so the check below refuses
    // it, while 0 (no option) means the cores available. A "--threads" that ends the line is kept
    // as a positional argument.
    for (int a = 1; a < argc; ++a) {
        const std::string argument = argv[a];
        if (argument == "--threads" && a + 1 < argc) {
            threads = std::atoi(argv[++a]);
            if (threads < 1) threads = -1;
        } else {
            args.push_back(argument);
        }
    }
    if (args.empty() || args[0] == "--help") {
        std::cout << "Usage: microcosm_bench MODEL [GENERATIONS] [NX NY NZ] [--threads N]\n"
                     "Runs the fixed workload (default 1000 generations on 32x32x4 sites, threads: the cores\n"
                     "available) in a temporary directory and prints site-generations per second, wall and\n"
                     "processor time, peak memory and the share of time of each phase.\n";
        // With no arguments the usage is an error (exit 2); an explicit --help exits 0.
        return args.empty() ? 2 : 0;
    }
    const int model = std::atoi(args[0].c_str());
    const unsigned long generations = args.size() > 1 ? std::strtoul(args[1].c_str(), nullptr, 10) : 1000;
    // The sizes are read only when all three follow the generations, that is, five positional
    // arguments; with three or four the default 32x32x4 stays.
    const int nx = args.size() > 4 ? std::atoi(args[2].c_str()) : 32;
    const int ny = args.size() > 4 ? std::atoi(args[3].c_str()) : 32;
    const int nz = args.size() > 4 ? std::atoi(args[4].c_str()) : 4;
    if ((model != 1 && model != 2) || generations == 0 || nx < 1 || ny < 1 || nz < 1 || threads < 0) {
        std::cerr << "microcosm_bench: bad arguments (see --help)\n";
        return 2;
    }
    Threads::set(threads);

    namespace fs = std::filesystem;
    // The working directory is restored at the end, before the temporary directory is removed.
    const fs::path previous = fs::current_path();
    // The process id in the name keeps benchmarks running at the same time from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("microcosm-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    {
        // The inner scope closes the stream, flushing the script to disk before it is loaded.
        std::ofstream script("bench.txt");
        script << workload(nx, ny, nz, generations);
    }
    // The model and the fixed seed are set before the script is loaded, so runs of one workload
    // draw the same numbers.
    Settings::POP_MODEL_TYPE = model;
    Clock::setSeed(1);
    std::streambuf* out = std::cout.rdbuf(nullptr);  // the swap lines are not part of the report
    // Generations are numbered from 1 in the run: the first, the middle one
    // and the last.
    PhaseTimes::watchGenerations(1, static_cast<long long>(generations / 2), static_cast<long long>(generations));
    // The wall time spans loading the script and the run it makes, set-up included.
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Processor3D::instance().loadScript("bench.txt");
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    // Restoring the buffer also clears the error state that writes to the null buffer set.
    std::cout.rdbuf(out);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time, seconds and microseconds summed apart, so with several threads it can
    // exceed the wall time.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // For the default workload: 4096 sites times 1000 generations gives 4,096,000.
    const double siteGenerations = static_cast<double>(nx) * ny * nz * static_cast<double>(generations);
    // The percentage of the whole wall time that a phase took; time outside the five phases is not
    // shown, so the shares need not sum to 100.
    const auto share = [seconds](PhaseTimes::Phase phase) { return 100.0 * PhaseTimes::seconds(phase) / seconds; };
    // ru_maxrss is in kilobytes on Linux, hence the division by 1024 for MiB.
    std::printf("model %d: %dx%dx%d sites, %lu generations, %d thread%s: %.0f site-generations/s, wall %.2f s, "
                "processor %.2f s (%.2f us per site-generation), peak memory %.1f MiB%s\n"
                "  time: dynamics %.1f%%, transport %.1f%%, apply %.1f%%, recording %.1f%%, output %.1f%%\n",
                model, nx, ny, nz, generations, Threads::count(), Threads::count() == 1 ? "" : "s",
                siteGenerations / seconds, seconds, cpu, 1e6 * cpu / siteGenerations, usage.ru_maxrss / 1024.0,
                ok ? "" : " (run failed)", share(PhaseTimes::Dynamics), share(PhaseTimes::Transport),
                share(PhaseTimes::Apply), share(PhaseTimes::Recording), share(PhaseTimes::Output));
    // Indices follow the order given to watchGenerations: first, middle, last; each may be empty
    // if that generation did not end.
    const auto firstEnd = PhaseTimes::watchedEnd(0);
    const auto middle = PhaseTimes::watchedEnd(1);
    const auto last = PhaseTimes::watchedEnd(2);
    const auto span = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    // With 1000 generations the middle one is 500: the first half runs from the start (set-up
    // included) to its end, the second from there to the end of generation 1000.
    if (middle && last && generations >= 2) {
        const double first = span(start, *middle);
        const double second = span(*middle, *last);
        std::printf("  halves: first %.2f s (with the set-up), second %.2f s (%.3fx the first); last swap %.2f s\n",
                    first, second, second / first, span(*last, end));
    }
    // The check on generations keeps the divisor below from being zero: 4096 sites and 1000
    // generations divide by 4096 x 999.
    if (firstEnd && last && generations >= 2) {
        // Generations 2 to the last: the cost of the loop without the set-up
        // (and the first generation) and without the last write.
        const double loop = span(*firstEnd, *last);
        std::printf("  loop: %.2f us per site-generation (wall, generations 2 to %lu)\n",
                    1e6 * loop / (static_cast<double>(nx) * ny * nz * static_cast<double>(generations - 1)),
                    generations);
    }
    fs::current_path(previous);
    // Removal errors go into the error_code instead of throwing, so a leftover directory does not
    // change the exit code.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // Exit code 1 when loading or running the script failed, 2 for bad arguments above.
    return ok ? 0 : 1;
}
