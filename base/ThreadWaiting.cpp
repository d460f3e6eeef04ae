#include "base/ThreadWaiting.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

void ThreadWaiting::sleepWhileWaiting(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    for (const char* chosen : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME"})
        if (std::getenv(chosen) != nullptr) return;
    // Under valgrind the program runs inside the tool's own process image:
    // starting again would start the tool's program, or leave the tool.
    if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr && std::strstr(preload, "vgpreload"))
        return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
#if defined(__linux__)
    // Only returns when the program cannot be started again.
    execv("/proc/self/exe", argv);
#endif
}
