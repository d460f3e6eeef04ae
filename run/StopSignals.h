#pragma once

// SIGINT and SIGTERM ask the run to stop at the end of the current
// generation: the handler only notes the signal (RunStatus::noteInterrupt);
// the iteration loops and the command section look at RunStatus::interrupted()
// and end the run in order (history flushed, files closed, generation logged,
// exit status 128 + signal). A second signal of either kind ends the process
// at once, as if no handler were installed.
class StopSignals {
public:
    // Installs the handlers for the rest of the process.
    static void install();
};
