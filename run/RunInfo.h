#pragma once
#include <ostream>
#include <string>

class Processor3D;

// The provenance of a run: "run-info.txt" in the run directory, plain text,
// one "key = value" line per fact in the script's own syntax (so that a person
// reads it like a script and a tool reads it with one split at " = "):
// the program version and build, the command line, the model, the seed, the
// script's path and CRC-32, the start and end time, the run status and its
// count of script problems, and the resolved value of every declaration
// setting (defaults included) with the declared substrates and populations.
// `--check` prints the same settings on standard output. Process-wide facts
// (command line, script, start time) are noted here by the entry point and
// the processor.
class RunInfo {
public:
    static constexpr const char* fileName = "run-info.txt";

    // "microcosm 0.1.0 (g++ 12.2.0, Release, revision 1a2b3c4)".
    static std::string versionLine();

    // Facts noted before or while the run starts.
    static void noteCommandLine(int argc, const char* const* argv);
    static void noteLenient(bool lenient);
    static void noteScript(const std::string& path);
    static void noteStart();

    // Writes run-info.txt: while running (finished false: "status =
    // running", no end time) or at the end ("status = " the exit status's
    // name, the end time). A file that cannot be written is noted as an
    // output failure.
    static void write(const Processor3D& processor, bool finished);
    // The resolved declaration settings, substrates and populations.
    static void writeSettings(std::ostream& out, const Processor3D& processor);
};
