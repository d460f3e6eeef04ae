#include "base/ThreadWaiting.h"

#include <cstdlib>
#include <initializer_list>

#include <unistd.h>

void ThreadWaiting::sleepWhileWaiting(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    for (const char* chosen : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME"})
        if (std::getenv(chosen) != nullptr) return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
#if defined(__linux__)
    // Only returns when the program cannot be started again.
    execv("/proc/self/exe", argv);
#endif
}
