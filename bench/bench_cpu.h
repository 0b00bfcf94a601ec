// The CPU time a bench reads: of the calling thread or of the whole process.
// Only <time.h>, so any bench can take it.
#ifndef BENCH_CPU_H
#define BENCH_CPU_H

#include <time.h>

namespace bench {

// CPU seconds of the clock: CLOCK_THREAD_CPUTIME_ID (the calling thread's)
// or CLOCK_PROCESS_CPUTIME_ID (the whole process's).
inline double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double ThreadCpuSeconds()
{
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace bench

#endif  // BENCH_CPU_H
