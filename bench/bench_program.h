// The main of a bench that starts the installed program as its tests do:
// in a scratch run-time folder of its own, on an Xvfb of its own.
#ifndef BENCH_PROGRAM_H
#define BENCH_PROGRAM_H

#include <cstdlib>

#include "bench_main.h"
#include "gui_test_support.h"
#include "program_test_support.h"

namespace bench {

inline int RunProgramBenchmarks(int argc, char **argv)
{
    return program_test::WithScratchRuntime([&] {
        setenv("PONTIVAR_UINPUT_PATH", "/dev/null", 0);
        if (!gui_test::StartXvfb()) {
            return 1;
        }
        const int rc = RunBenchmarks(argc, argv);
        gui_test::StopXvfb();
        return rc;
    });
}

}  // namespace bench

#endif  // BENCH_PROGRAM_H
