// The interleaved pair runner of bench_pair.h.
#include "bench_pair.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bench {

// The returned mask is the one read before pinning, so handing it to RestoreCpus undoes the pin.
cpu_set_t PinTo(int which)
{
    cpu_set_t old;
    CPU_ZERO(&old);
    sched_getaffinity(0, sizeof(old), &old);
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        // which counts only the CPUs in the mask, since seen advances on those alone: with CPUs 2,
        // 3 and 6 allowed, which = 1 picks CPU 3.
        if (CPU_ISSET(cpu, &old) && seen++ == which) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof(one), &one);
            break;
        }
    }
    return old;
}

void RestoreCpus(const cpu_set_t &old)
{
    sched_setaffinity(0, sizeof(old), &old);
}

// Takes its values by copy, so sorting leaves the caller's series in measured order.
double Quantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // The cast below drops the fraction and nothing is interpolated: nine values at q 0.5 give
    // index 4, the middle one; four give 1.5, so index 1, the lower of the middle two.
    const double at = q * static_cast<double>(values.size() - 1);
    return values[static_cast<size_t>(at)];
}

namespace {

// A repetition of -1 marks a warm-up; others are 0-based and named from 1 in *why.
bool RunSide(const std::string &name, const Side &side, int repetition, Figures *figures, std::string *why)
{
    std::string error;
    // RunPair reuses the same maps for each repetition, so a figure left from the last one would
    // be counted again.
    figures->clear();
    if (!side(figures, &error)) {
        *why = name + (repetition < 0 ? " (warm-up)" : " repetition " + std::to_string(repetition + 1)) + ": " +
               (error.empty() ? "failed" : error);
        return false;
    }
    if (figures->empty()) {
        *why = name + ": no figure";
        return false;
    }
    return true;
}

}  // namespace

bool RunPair(benchmark::State &state, const Pair &pair)
{
    std::string why;
    Figures a;
    Figures b;
    for (int i = 0; i < pair.warmups; ++i) {
        if (!RunSide(pair.nameA, pair.a, -1, &a, &why) || !RunSide(pair.nameB, pair.b, -1, &b, &why)) {
            state.SkipWithError(why.c_str());
            return false;
        }
    }
    std::map<std::string, std::vector<double>> seriesA;
    std::map<std::string, std::vector<double>> seriesB;
    // Ratios are taken within a repetition, so their median can differ from the ratio of the
    // medians: A 10, 20, 30 against B 10, 10, 30 gives 1, 2, 1, median 1, while the medians give
    // 20 / 10 = 2.
    std::map<std::string, std::vector<double>> ratios;
    for (int i = 0; i < pair.repetitions; ++i) {
        if (!RunSide(pair.nameA, pair.a, i, &a, &why) || !RunSide(pair.nameB, pair.b, i, &b, &why)) {
            state.SkipWithError(why.c_str());
            return false;
        }
        for (const auto &figure : a) {
            seriesA[figure.first].push_back(figure.second);
            const auto peer = b.find(figure.first);
            // A figure that B lacks or gives as zero adds no ratio for this repetition, but still
            // enters A's series.
            if (peer != b.end() && peer->second != 0) {
                ratios[figure.first].push_back(figure.second / peer->second);
            }
        }
        for (const auto &figure : b) {
            seriesB[figure.first].push_back(figure.second);
        }
    }
    for (const auto &series : seriesA) {
        state.counters[pair.nameA + "_" + series.first] = Median(series.second);
    }
    for (const auto &series : seriesB) {
        state.counters[pair.nameB + "_" + series.first] = Median(series.second);
    }
    for (const auto &series : ratios) {
        state.counters[series.first + "_ratio"] = Median(series.second);
    }
    return true;
}

bool TimedCalls(int n, const std::function<bool(std::string *error)> &one, const char *key, Figures *figures,
                std::string *error, bool nanoseconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        if (!one(error)) {
            *error += " (call " + std::to_string(i + 1) + ")";
            return false;
        }
    }
    // Nanoseconds here: 1000 calls in 5 ms are 5,000,000 / 1000 / 1000 = 5 microseconds per call.
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    (*figures)[key] = took.count() / (nanoseconds ? 1.0 : 1000.0) / n;
    return true;
}

double RunThreads(int n, const std::function<void(int)> &fn)
{
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    bool go = false;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(m);
                ++ready;
                // The starter and the waiting threads share cv, so waking just one could miss the
                // starter.
                cv.notify_all();
                cv.wait(lock, [&] { return go; });
            }
            // Called with the lock released, so the threads run side by side.
            fn(i);
        });
    }
    std::chrono::steady_clock::time_point start;
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ready == n; });
        // Read once all n threads are waiting, so creating them is not timed, but waking them is.
        start = std::chrono::steady_clock::now();
        go = true;
    }
    cv.notify_all();
    for (std::thread &t : threads) {
        t.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
