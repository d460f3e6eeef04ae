#pragma once
#include <cstdint>
#include <string>

// Process exit statuses of the program. A run that lost the user's input or
// data ends with a non-zero status after completing what it could.
enum class ExitStatus : int {
    Completed = 0,       // the run did everything the script asked
    NotRun = 1,          // the script could not be run at all (missing, no "declare", refused set-up)
    Usage = 2,           // the command line was refused
    ScriptProblems = 3,  // the run completed, but script lines were lost (unknown keys, bad values, ...)
    OutputFailed = 4,    // an output file could not be written completely
    // A run stopped by a signal exits with 128 + the signal number, as shells do.
};

// What went wrong during a run, gathered from every layer (script reading,
// output, signals), and the exit status that follows from it. Process-wide;
// safe to call from several threads. The processor resets it when a run starts.
class RunStatus {
public:
    // Forgets everything noted so far.
    static void reset();

    // A script line (or command) whose input was lost: unknown key, refused value, ...
    static void noteScriptProblem();
    static uint64_t scriptProblems();

    // An output file that could not be written or closed; the first one is kept
    // for the closing message.
    static void noteOutputFailure(const std::string& what);
    static bool outputFailed();
    static std::string firstOutputFailure();

    // A stop requested by a signal (SIGINT, SIGTERM); async-signal-safe.
    static void noteInterrupt(int signal);
    static bool interrupted();
    static int interruptSignal();

    // The exit status of a run that completed (or stopped at a signal):
    // interrupted > output failed > script problems (unless lenient) > completed.
    static int exitStatus(bool lenient);
};
