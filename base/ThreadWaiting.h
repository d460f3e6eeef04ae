#pragma once

// How the threads of the site loops wait. The OpenMP runtime lets a thread
// that waits for work (between two loops, or at the end of a loop for a
// slower thread) spin for milliseconds before it sleeps. On a machine whose
// cores are shared (other processes, or the history writer's own thread) the
// spinning thread takes the core that the thread it waits for needs, and two
// threads run slower than one. Sleeping at once costs a wake-up of some
// microseconds per loop instead.
class ThreadWaiting {
public:
    // When the user has not chosen how the threads wait (none of
    // OMP_WAIT_POLICY, GOMP_SPINCOUNT, KMP_BLOCKTIME is set), sets
    // OMP_WAIT_POLICY=passive and starts the program again in place with the
    // same arguments, since the runtime reads its settings only when it is
    // loaded. Call it first thing in main, before anything is opened or any
    // thread started. Returns when the choice is made already (as in the
    // program started again) or the program cannot be started again; the run
    // then goes on as it is; so it does under valgrind, which runs the
    // program in its own process image. A debugger or profiler that does not
    // follow a program that starts itself again should be given
    // OMP_WAIT_POLICY.
    static void sleepWhileWaiting(char** argv);
};
