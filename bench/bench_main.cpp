// The bench programs' shared main (bench_main.h). The display goes through
// a reporter that notes every run that reported an error before it passes
// the run on. With aggregates only asked for, the library would hand the
// reporter the aggregates alone, and a repetition that failed among good
// ones would vanish in the median; so those two flags are taken off the
// command line and the reporter itself leaves out the single repetitions
// of a case that has aggregates, except the failed ones.
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace {

using Run = benchmark::BenchmarkReporter::Run;

class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    ErrorNotingReporter(benchmark::BenchmarkReporter *display, bool aggregatesOnly)
        : display_(display), aggregatesOnly_(aggregatesOnly)
    {
    }

    bool ReportContext(const Context &context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                failed_.push_back(run.benchmark_name() + ": " + run.error_message);
            }
        }
        if (!aggregatesOnly_) {
            display_->ReportRuns(runs);
            return;
        }
        // A case's single runs come first, then its aggregates, when it has any.
        const bool aggregates = !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const Run &run) {
            return run.run_type == Run::RT_Aggregate;
        });
        if (!aggregates) {
            ShowHeld();
            held_ = runs;
            return;
        }
        std::vector<Run> failedRuns;
        std::copy_if(held_.begin(), held_.end(), std::back_inserter(failedRuns),
                     [](const Run &run) { return run.error_occurred; });
        held_.clear();
        if (!failedRuns.empty()) {
            display_->ReportRuns(failedRuns);
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override
    {
        ShowHeld();
        display_->Finalize();
    }

    const std::vector<std::string> &failed() const { return failed_; }

private:
    // Single runs of a case that got no aggregates are shown as they are.
    void ShowHeld()
    {
        if (!held_.empty()) {
            display_->ReportRuns(held_);
            held_.clear();
        }
    }

    benchmark::BenchmarkReporter *const display_;  // not owned
    const bool aggregatesOnly_;
    std::vector<Run> held_;
    std::vector<std::string> failed_;
};

// Whether a flag's value means yes, read as the library reads it.
bool Truthy(std::string value)
{
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value != "0" && value != "f" && value != "false" && value != "n" && value != "no" && value != "off";
}

// Takes "--name" or "--name=value" off the command line; true when it was
// there and meant yes (the last one given counts).
bool TakeFlag(int *argc, char **argv, const char *name, bool current)
{
    const std::string flag = std::string("--") + name;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        if (arg == flag) {
            current = true;
        } else if (arg.compare(0, flag.size() + 1, flag + "=") == 0) {
            current = Truthy(arg.substr(flag.size() + 1));
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return current;
}

}  // namespace

int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter *display)
{
    bool aggregatesOnly = TakeFlag(&argc, argv, "benchmark_report_aggregates_only", false);
    aggregatesOnly = TakeFlag(&argc, argv, "benchmark_display_aggregates_only", aggregatesOnly);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ErrorNotingReporter reporter(display != nullptr ? display : benchmark::CreateDefaultDisplayReporter(),
                                 aggregatesOnly);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed().empty()) {
        return 0;
    }
    std::fprintf(stderr, "%s: %zu case(s) reported an error:\n", argv[0], reporter.failed().size());
    for (const std::string &line : reporter.failed()) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    std::fflush(stderr);
    return 1;
}

}  // namespace bench
