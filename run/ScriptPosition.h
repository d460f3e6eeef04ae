#pragma once
#include <cstddef>
#include <cstdint>

// Where the command section of a run stands: the script line of the command
// being executed and, while an iteration command runs, its next step. A
// checkpoint stores it so that a restarted run goes on from there.
struct ScriptPosition {
    // Index in the processor's scriptLines of the current command.
    size_t line = 0;
    // True while ITERATE or S_ITERATE runs; the fields below describe it.
    bool insideIteration = false;
    // The next step of the command (its history swap already done), and the
    // command's number of steps.
    uint64_t step = 0;
    uint64_t steps = 0;
    // S_ITERATE, with its transfer period (-1 when transfers are off).
    bool stochastic = false;
    int64_t transferPeriod = -1;
};
