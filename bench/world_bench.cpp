// Runs one fixed workload of the simulator in a temporary directory and
// prints: model, sites, generations, site-generations per second, wall time
// and peak resident memory. One workload per process, so that the peak
// memory belongs to that workload alone (bench/run runs both models).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "run/Clock.h"
#include "run/Processor3D.h"
#include "run/Settings.h"

namespace {
// 32 x 32 x 4 sites, 3 NS and 2 SS substrates, 4 populations of 2 to 4 genes
// with 2 or 3 alleles, flow and diffusion on.
std::string workload(int nx, int ny, int nz, unsigned long generations) {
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
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::cout << "Usage: microcosm_bench MODEL [GENERATIONS] [NX NY NZ]\n"
                     "Runs the fixed workload (default 1000 generations on 32x32x4 sites) in a temporary\n"
                     "directory and prints site-generations per second, wall time and peak memory.\n";
        return argc < 2 ? 2 : 0;
    }
    const int model = std::atoi(argv[1]);
    const unsigned long generations = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
    const int nx = argc > 5 ? std::atoi(argv[3]) : 32;
    const int ny = argc > 5 ? std::atoi(argv[4]) : 32;
    const int nz = argc > 5 ? std::atoi(argv[5]) : 4;
    if ((model != 1 && model != 2) || generations == 0 || nx < 1 || ny < 1 || nz < 1) {
        std::cerr << "microcosm_bench: bad arguments (see --help)\n";
        return 2;
    }

    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("microcosm-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    {
        std::ofstream script("bench.txt");
        script << workload(nx, ny, nz, generations);
    }
    Settings::POP_MODEL_TYPE = model;
    Clock::setSeed(1);
    std::streambuf* out = std::cout.rdbuf(nullptr);  // the swap lines are not part of the report
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Processor3D::instance().loadScript("bench.txt");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(out);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double siteGenerations = static_cast<double>(nx) * ny * nz * static_cast<double>(generations);
    std::printf("model %d: %dx%dx%d sites, %lu generations: %.0f site-generations/s, wall %.2f s, peak memory %.1f MiB%s\n",
                model, nx, ny, nz, generations, siteGenerations / seconds, seconds, usage.ru_maxrss / 1024.0,
                ok ? "" : " (run failed)");
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
