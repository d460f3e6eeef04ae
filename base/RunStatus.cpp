/*
 * Keeps the run-wide record in namespace-scope variables: atomics for the problem count and the
 * output-failure flag, a sig_atomic_t written by the signal handler, and a mutex-guarded string
 * for the first output failure. exitStatus folds them into one process status.
 */
#include "base/RunStatus.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace {
std::atomic<uint64_t> scriptProblemCount{0};
std::atomic<bool> outputFailure{false};
volatile std::sig_atomic_t stopSignal = 0;
std::mutex firstFailureMutex;
std::string firstFailure;
}  // namespace

void RunStatus::reset() {
    scriptProblemCount = 0;
    outputFailure = false;
    stopSignal = 0;
    std::lock_guard<std::mutex> lock(firstFailureMutex);
    firstFailure.clear();
}

void RunStatus::noteScriptProblem() { ++scriptProblemCount; }

uint64_t RunStatus::scriptProblems() { return scriptProblemCount; }

void RunStatus::noteOutputFailure(const std::string& what) {
    std::lock_guard<std::mutex> lock(firstFailureMutex);
    // exchange returns the previous flag, so only the first failure stores its text; later ones
    // only find the flag already set.
    if (!outputFailure.exchange(true)) firstFailure = what;
}

bool RunStatus::outputFailed() { return outputFailure; }

std::string RunStatus::firstOutputFailure() {
    std::lock_guard<std::mutex> lock(firstFailureMutex);
    return firstFailure;
}

void RunStatus::noteInterrupt(int signal) { stopSignal = signal; }

bool RunStatus::interrupted() { return stopSignal != 0; }

int RunStatus::interruptSignal() { return stopSignal; }

int RunStatus::exitStatus(bool lenient) {
    // A signal outranks everything else: SIGINT, number 2, gives 130 even when an output file also
    // failed.
    if (stopSignal != 0) return 128 + stopSignal;
    if (outputFailure) return static_cast<int>(ExitStatus::OutputFailed);
    if (!lenient && scriptProblemCount > 0) return static_cast<int>(ExitStatus::ScriptProblems);
    return static_cast<int>(ExitStatus::Completed);
}
