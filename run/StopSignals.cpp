/*
 * Routes SIGINT and SIGTERM to one handler that records the first signal and re-raises any later
 * one with the default action.
 */
#include "run/StopSignals.h"

#include <signal.h>

#include "base/RunStatus.h"

namespace {
extern "C" void onStopSignal(int signal) {
    if (RunStatus::interrupted()) {
        // Asked twice: stop now with the default action.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    RunStatus::noteInterrupt(signal);
}
}  // namespace

void StopSignals::install() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
