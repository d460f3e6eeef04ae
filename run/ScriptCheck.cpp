/*
 * Runs the `--check` dry run. It loads the script with the processor in check-only mode from
 * inside a fresh temporary directory, so every file that building the world writes lands there. It
 * then returns to the original working directory, removes the temporary one, and prints the
 * resolved settings followed by a one-line problem summary.
 */
#include "run/ScriptCheck.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/RunStatus.h"
#include "run/Processor3D.h"
#include "run/RunInfo.h"
#include "base/ScriptMessages.h"

namespace fs = std::filesystem;

int ScriptCheck::run(const std::string& script) {
    std::error_code error;
    const fs::path absolute = fs::absolute(script, error);
    const fs::path home = fs::current_path();
    // `mkdtemp` replaces the trailing XXXXXX in place, so `pattern` then holds the path of the
    // directory it created.
    std::string pattern = (fs::temp_directory_path() / "microcosm-check-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::cerr << "microcosm: no temporary directory for --check" << std::endl;
        return static_cast<int>(ExitStatus::NotRun);
    }
    // The processor loads its plug-ins from the working directory first.
    Processor3D& processor = Processor3D::instance();
    processor.checkOnly = true;
    fs::current_path(pattern);
    const bool ran = processor.loadScript(error ? script : absolute.string());
    // The working directory is restored before removal, so `remove_all` never deletes the
    // directory the process stands in.
    fs::current_path(home);
    fs::remove_all(pattern, error);
    if (!ran) return static_cast<int>(ExitStatus::NotRun);

    std::cout << "Resolved settings of " << script << ":\n";
    RunInfo::writeSettings(std::cout, processor);
    const uint64_t problems = RunStatus::scriptProblems();
    std::cout << ScriptMessages::checkSummary(problems) << std::endl;
    return problems > 0 ? static_cast<int>(ExitStatus::ScriptProblems) : static_cast<int>(ExitStatus::Completed);
}
