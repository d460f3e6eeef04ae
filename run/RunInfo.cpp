/*
 * Collects facts about a run into file-scope state through the note functions: the command line,
 * script path, start time and lenient flag. write records them, together with the run's settings,
 * as "key = value" lines in the run information file. Each call truncates and rewrites the whole
 * file, so write can be called while running (finished false) and again at the end, when it adds
 * the end time and exit status. The settings section reads the processor's declared parameters,
 * the global Settings values, the substrate prototype and the population templates. startTime
 * stays empty unless noteStart runs before write.
 */
#include "run/RunInfo.h"

#include <boost/crc.hpp>

#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/Clock.h"
#include "base/RunStatus.h"
#include "base/Settings.h"
#include "base/Threads.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

#ifndef MICROCOSM_VERSION
// Each build value falls back to a placeholder when the build does not define it, so the file
// compiles either way.
#define MICROCOSM_VERSION "unknown"
#endif
#ifndef MICROCOSM_COMPILER
#define MICROCOSM_COMPILER "unknown compiler"
#endif
#ifndef MICROCOSM_BUILD_TYPE
#define MICROCOSM_BUILD_TYPE "unknown build type"
#endif
#ifndef MICROCOSM_REVISION
#define MICROCOSM_REVISION ""
#endif

namespace {
// Set only by the note functions and read by write; each stays empty until it is noted.
std::string commandLine;
std::string scriptPath;
std::string startTime;
bool lenientRun = false;

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // gmtime_r fills the local tm instead of a shared static buffer. The fixed-width format needs
    // 23 characters plus the terminator, which fits in 32.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// The shortest text that reads back as the same value.
template <typename T>
std::string number(T value) {
    char text[64];
    // to_chars with no format or precision gives the shortest text that reads back exactly. For
    // example, the float 0.1f prints as "0.1", not "0.100000001".
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string joined(const std::vector<float>& values) {
    std::string text;
    // Values are joined with ", ", so {1, 0.5} gives "1, 0.5"; an empty vector gives an empty
    // string, which leaves the key with no value.
    for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + number(values[i]);
    return text;
}

// CRC-32 (the zlib polynomial) of a file's bytes as 8 hexadecimal digits, or
// a note that it could not be read.
std::string checksum(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "unreadable";
    // The whole file is read into memory before the CRC is computed.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    char text[16];
    // %08x pads with leading zeros, so the checksum is always 8 hex digits.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc.checksum()));
    return text;
}

// Turns the status from RunStatus::exitStatus into words. A value without a case reads "stopped by
// a signal" when it is above 128 and "failed" otherwise.
const char* statusName(int status) {
    switch (status) {
        case 0: return "completed";
        case 1: return "not run";
        case 3: return "completed with script problems";
        case 4: return "output failed";
        default: return status > 128 ? "stopped by a signal" : "failed";
    }
}
}  // namespace

std::string RunInfo::versionLine() {
    std::string build = std::string(MICROCOSM_COMPILER) + ", " + MICROCOSM_BUILD_TYPE;
    const std::string revision = MICROCOSM_REVISION;
    if (!revision.empty()) build += ", revision " + revision;
    // The result has the form "<name> <version> (<compiler>, <build type>, revision <r>)"; the
    // revision part is left out when it is empty.
    return std::string("microcosm ") + MICROCOSM_VERSION + " (" + build + ")";
}

void RunInfo::noteCommandLine(int argc, const char* const* argv) {
    commandLine.clear();
    for (int a = 0; a < argc; ++a) {
        std::string argument = argv[a];
        if (a) commandLine += ' ';
        // Empty arguments, and arguments containing a space, tab or quote, are wrapped in double
        // quotes so their boundaries show. For example, {run, my script.txt} becomes: run "my
        // script.txt".
        if (argument.empty() || argument.find_first_of(" \t\"'") != std::string::npos)
            commandLine += '"' + argument + '"';
        else
            commandLine += argument;
    }
}

void RunInfo::noteLenient(bool lenient) { lenientRun = lenient; }

void RunInfo::noteScript(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Keeps the path as given when absolute fails. lexically_normal drops "." and ".." segments
    // without touching the filesystem, so a/./b.txt becomes a/b.txt.
    scriptPath = error ? path : absolute.lexically_normal().string();
}

void RunInfo::noteStart() { startTime = utcNow(); }

void RunInfo::writeSettings(std::ostream& out, const Processor3D& p) {
    out << "DIMENSION = " << p.dimension << "D: " << p.nx << "x" << p.ny << "x" << p.nz << "\n";
    // Bit value 4 of declaredMask decides whether VOLUME shows its number or "not declared".
    out << "VOLUME = " << ((p.declaredMask & 4) ? number(p.volume) : std::string("not declared")) << "\n";
    out << "DIFFUSION_RATE = " << number(p.diffusionRate) << "\n";
    out << "ANTIVISCOSITY = " << p.antiviscosity << "\n";
    out << "FLOW = (" << number(p.flow[0]) << ", " << number(p.flow[1]) << ", " << number(p.flow[2]) << ")\n";
    out << "NONSPECIFIC = " << p.nsCount << "\n";
    out << "SPECIFIC = " << p.ssCount << "\n";
    out << "SUBSTRATES_NS = " << joined(p.nsInitial) << "\n";
    out << "SUBSTRATES_SS = " << joined(p.ssInitial) << "\n";
    out << "INFLOW_NS = " << joined(p.nsInflow) << "\n";
    out << "MUT_PROBABILITY = " << number(p.mutProbability) << "\n";
    out << "HOR_PROBABILITY = " << number(p.horProbability) << "\n";
    out << "GENE_LOSS_PROBABILITY = " << number(p.geneLossProbability) << "\n";
    out << "HOR_NS_PROBABILITY = " << number(p.horNsProbability) << "\n";
    out << "HOR_SS_PROBABILITY = " << number(p.horSsProbability) << "\n";
    out << "HOR_SP_PROBABILITY = " << number(p.horSpProbability) << "\n";
    out << "GENE_LOSS_NS_PROBABILITY = " << number(p.geneLossNsProbability) << "\n";
    out << "GENE_LOSS_SS_PROBABILITY = " << number(p.geneLossSsProbability) << "\n";
    out << "GENE_LOSS_SP_PROBABILITY = " << number(p.geneLossSpProbability) << "\n";
    out << "MIN_POP_SIZE = " << number(Settings::minPopulationSize) << "\n";
    out << "MUT_DENSITY = " << number(Settings::MUT_DENSITY) << "\n";
    out << "PENALTY_K = " << number(Settings::PENALTY_K) << "\n";
    out << "PENALTY_N = " << number(Settings::PENALTY_N) << "\n";
    out << "PENALTY_MAX_LEVEL = " << number(Settings::PENALTY_MAX_LEVEL) << "\n";
    out << "PENALTY_MAX_GENES = " << Settings::PENALTY_MAX_GENES << "\n";
    out << "BETA_MEAN_NS = " << number(Settings::BETA_MEAN_NS) << "\n";
    out << "BETA_DISP_NS = " << number(Settings::BETA_DISP_NS) << "\n";
    out << "BETA_MEAN_SS = " << number(Settings::BETA_MEAN_SS) << "\n";
    out << "BETA_DISP_SS = " << number(Settings::BETA_DISP_SS) << "\n";
    out << "BETA_MEAN_SP = " << number(Settings::BETA_MEAN_SP) << "\n";
    out << "BETA_DISP_SP = " << number(Settings::BETA_DISP_SP) << "\n";
    out << "SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = " << Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM << "\n";
    out << "SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = " << Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM << "\n";
    out << "LIEBIG_K = " << number(Settings::LIEBIG_K) << "\n";
    out << "LIEBIG_C = " << number(Settings::LIEBIG_C) << "\n";
    out << "KOLCH_SHINDYAL_C1 = " << number(Settings::KOLCH_SHINDYAL_C1) << "\n";
    out << "KOLCH_SHINDYAL_C2 = " << number(Settings::KOLCH_SHINDYAL_C2) << "\n";
    out << "KOLCH_SHINDYAL_C3 = " << number(Settings::KOLCH_SHINDYAL_C3) << "\n";
    out << "KOLCH_SHINDYAL_C4 = " << number(Settings::KOLCH_SHINDYAL_C4) << "\n";
    out << "KOLCH_SHINDYAL_C5 = " << number(Settings::KOLCH_SHINDYAL_C5) << "\n";
    out << "KOLCH_SHINDYAL_X0 = " << number(Settings::KOLCH_SHINDYAL_X0) << "\n";
    out << "KOLCH_SHINDYAL_SIGMA_X = " << number(Settings::KOLCH_SHINDYAL_SIGMA_X) << "\n";
    // Substrate lines appear only when a prototype exists. They are numbered from 1, and a
    // substrate with no distribution entry is listed as HOMOGENEOUS.
    if (p.substratesPrototype) {
        const SubstratesSet& prototype = *p.substratesPrototype;
        for (size_t s = 0; s < prototype.nsNames().size(); ++s)
            out << "substrate N" << s + 1 << " = " << prototype.nsNames()[s] << "; distribution "
                << (s < p.nsDistributions.size() ? p.nsDistributions[s] : std::string("HOMOGENEOUS")) << "\n";
        for (size_t s = 0; s < prototype.ssNames().size(); ++s)
            out << "substrate S" << s + 1 << " = " << prototype.ssNames()[s] << "; distribution "
                << (s < p.ssDistributions.size() ? p.ssDistributions[s] : std::string("HOMOGENEOUS")) << "\n";
    }
    // populationTemplates is dereferenced with no null check, so write requires it to be set.
    const PopulationRegistry& templates = *p.populationTemplates;
    for (size_t i = 0; i < templates.size(); ++i) {
        const PolymorphPopulation& population = templates.at(i);
        out << "population " << i + 1 << " = "
            << (i < p.populationNames.size() ? p.populationNames[i] : std::string("P") + std::to_string(i + 1));
        // A population of kind 2 is printed as a phage and skips the INCREASER, K_DEATH, K_FLOW
        // and MOTILITY fields that the other kinds show.
        if (population.kind() == 2) {
            out << "; phage";
        } else {
            out << "; INCREASER " << population.trophicName() << "; K_DEATH " << number(population.kDeath())
                << " (stored); K_FLOW " << number(population.kFlow()) << "; MOTILITY "
                << number(population.motility());
        }
        out << "; SIZE " << number(population.size()) << "; distribution "
            << (i < p.populationDistributions.size() ? p.populationDistributions[i] : std::string("HOMOGENEOUS"))
            << "\n";
    }
}

void RunInfo::write(const Processor3D& processor, bool finished) {
    // Truncation makes every call replace the previous contents instead of appending to them.
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    out << "# microcosm run information: one \"key = value\" per line\n";
    out << "program = " << versionLine() << "\n";
    out << "command line = " << commandLine << "\n";
    out << "model = " << Settings::POP_MODEL_TYPE << "\n";
    out << "threads = " << Threads::count() << "\n";
    // With no seed set, the file records that calendar time was used.
    if (auto seed = Clock::seed())
        out << "seed = " << *seed << "\n";
    else
        out << "seed = none (calendar time)\n";
    out << "script = " << scriptPath << "\n";
    // No checksum is attempted when no script was noted.
    out << "script crc32 = " << (scriptPath.empty() ? std::string("none") : checksum(scriptPath)) << "\n";
    out << "start = " << startTime << "\n";
    // The status is computed on every call but written only for a finished run; a running file
    // shows "running" instead.
    const int status = RunStatus::exitStatus(lenientRun);
    if (finished) {
        out << "end = " << utcNow() << "\n";
        out << "status = " << statusName(status) << "\n";
        out << "exit status = " << status << "\n";
    } else {
        out << "end = none (running)\n";
        out << "status = running\n";
    }
    out << "script problems = " << RunStatus::scriptProblems() << "\n";
    out << "lenient = " << (lenientRun ? "yes" : "no") << "\n";
    writeSettings(out, processor);
    out.flush();
    // A write failure is reported to RunStatus, not thrown. It is checked after flush so that
    // errors from buffered output count too.
    if (!out) RunStatus::noteOutputFailure(fileName);
}
