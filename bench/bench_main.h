// The main of every bench program: runs the cases the command line names,
// as BENCHMARK_MAIN does, and ends non-zero when any case reported an error
// (SkipWithError), so `make bench` stops at the bench that could not
// measure. Programs with their own main call RunBenchmarks and return its
// result after their clean-up.
#ifndef BENCH_MAIN_H
#define BENCH_MAIN_H

namespace benchmark {
class BenchmarkReporter;
}

namespace bench {

// Initialises the library from the command line and runs the cases, shown
// by display (null: the library's reporter for --benchmark_format). 0 when
// every case ran to the end; 1 when one reported an error (the cases are
// named on stderr) or the command line held an unknown argument.
int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter *display = nullptr);

}  // namespace bench

#define NUVI_BENCH_MAIN()                          \
    int main(int argc, char **argv)                \
    {                                              \
        return ::bench::RunBenchmarks(argc, argv); \
    }                                              \
    int main(int, char **)

#endif  // BENCH_MAIN_H
