/*
 * Keeps the chosen thread count and asks the OpenMP runtime for cores and thread numbers.
 */
#include "base/Threads.h"

#include <omp.h>

// A runtime that reports no cores still yields 1.
int Threads::available() {
    const int cores = omp_get_num_procs();
    return cores > 0 ? cores : 1;
}

int Threads::count() { return count_ > 0 ? count_ : available(); }

void Threads::set(int count) { count_ = count > 0 ? count : 0; }

int Threads::current() { return omp_get_thread_num(); }
