#pragma once
#include <string>

// The dry run of `microcosm --check SCRIPT`: reads the script and builds the
// world as a run would, checks every command without simulating, prints each
// problem on the error stream (with its file line number) and the resolved
// settings on standard output. The files that building the world writes go to
// a temporary directory that is removed afterwards, so the working directory
// (and an earlier run's outputs there) is left as it was.
class ScriptCheck {
public:
    // The exit status: 0 when the script has no problem, 3 when it has
    // some, 1 when it cannot be run at all.
    static int run(const std::string& script);
};
