// Fuzz target: arbitrary text runs as a whole script (declarations, set-up
// and commands) in a scratch directory, with the model chosen by the first
// byte. To keep every input within the fuzzing budget, lattices are kept
// small (a DIMENSION line naming a size above 4 is dropped) and at most 20
// ITERATE/S_ITERATE commands of at most 3 generations each are run.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "base/Clock.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "run/Processor3D.h"

namespace {
// True when the text holds a whole number above limit.
bool namesNumberAbove(const std::string& text, unsigned long limit) {
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end - i > 6 || std::stoul(text.substr(i, end - i)) > limit) return true;
        i = end;
    }
    return false;
}

// The script line as the fuzzer runs it ("" drops it).
std::string bounded(const std::string& line, int& iterations) {
    const ScriptLine cut = cutLine(line);
    if ((cut.key == "DIMENSION" || cut.key == "DIM") && namesNumberAbove(cut.rawValue(), 4)) return "";
    if (cut.key == "ITERATE" || cut.key == "S_ITERATE" || cut.key == "STOCHASTIC") {
        if (++iterations > 20) return "";
        if (namesNumberAbove(cut.rawValue(), 3)) return cut.fields[0] + "= 3";
    }
    return line;
}

std::filesystem::path& scratch() {
    static std::filesystem::path path;
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every run writes its outputs into a scratch directory, removed at exit.
    std::string path = (std::filesystem::temp_directory_path() / "microcosm-run-fuzz-XXXXXX").string();
    if (!mkdtemp(path.data())) std::abort();
    scratch() = path;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream sink;
    std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());

    Settings::resetDefaults();
    Settings::POP_MODEL_TYPE = size > 0 && (data[0] & 1) ? 2 : 1;
    Clock::setSeed(1);
    Processor3D& processor = Processor3D::resetInstance();
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    size_t number = 0;
    int iterations = 0;
    while (std::getline(text, line)) {
        ++number;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        line = bounded(line, iterations);
        if (line.size() > 2) {
            processor.scriptLines.push_back(line);
            processor.scriptLineNumbers.push_back(number);
        }
    }
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(scratch());
    processor.run();
    // The event history is appended to by every run.
    std::error_code ignored;
    std::filesystem::remove("events.txt", ignored);
    std::filesystem::current_path(home);

    sink.str("");
    std::cerr.rdbuf(err);
    std::cout.rdbuf(out);
    return 0;
}
