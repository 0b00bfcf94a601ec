// Ratio benches: a case and its peer measured in alternation, A B A B ...,
// one repetition of each in turn, so that a change of the machine's load
// lands on both sides alike. One repetition of a side gives named figures
// (microseconds per call, p50, lines per second ...); the case reports each
// side's median of every figure and, for every figure both sides give, the
// median of the per-repetition ratios A over B. Google Benchmark's own
// repetitions run all of one case before the next, which lets drift fall
// on one side; this runs inside one case instead.
//
// A side that fails, or whose result does not check, ends the case with
// SkipWithError, so the program exits non-zero (bench_main.h).
#ifndef BENCH_PAIR_H
#define BENCH_PAIR_H

#include <sched.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace bench {

// The figures of one repetition of one side, by name ("p50_us", "lines_per_s").
using Figures = std::map<std::string, double>;

// One repetition of one side: does the work, checks what it produced and
// fills *figures. false with *error set when the work failed or its check did.
using Side = std::function<bool(Figures *figures, std::string *error)>;

struct Pair {
    std::string nameA;  // counter prefixes: "<name>_<figure>"
    Side a;
    std::string nameB;
    Side b;
    int repetitions = 9;  // measured pairs
    int warmups = 1;      // unmeasured repetitions of each side first, A B
};

// Runs the pair; call it once from a case's loop. Counters: "<A>_<figure>"
// and "<B>_<figure>" (medians), "<figure>_ratio" (median of A/B per
// repetition). false when a side failed (the case is then skipped with an
// error naming the side and the repetition).
bool RunPair(benchmark::State &state, const Pair &pair);

// Runs fn(index) on n threads released together; the wall seconds from
// the release to the end of the last one.
double RunThreads(int n, const std::function<void(int)> &fn);

// Runs one n times, stopping at the first failure (its call number added to
// *error); the time per call in the figure named key, in microseconds, or in
// nanoseconds when nanoseconds is set.
bool TimedCalls(int n, const std::function<bool(std::string *error)> &one, const char *key, Figures *figures,
                std::string *error, bool nanoseconds = false);

// Pins the calling thread to the which-th (0-based) CPU it may use and
// returns its old mask, for RestoreCpus. Nothing is pinned when there are
// not that many CPUs. A thread started later inherits the pin: start the
// threads that pin themselves elsewhere first.
cpu_set_t PinTo(int which);
void RestoreCpus(const cpu_set_t &old);

// The q-quantile (0..1) of values, nearest rank below; 0 for none.
double Quantile(std::vector<double> values, double q);

inline double Median(std::vector<double> values)
{
    return Quantile(std::move(values), 0.5);
}

}  // namespace bench

#endif  // BENCH_PAIR_H
