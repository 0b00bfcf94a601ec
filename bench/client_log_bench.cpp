// Client log throughput: lines per second from 1 and 4 threads through the
// graphical program's message handler (formatted, written and flushed one
// line at a time under its mutex), beside spdlog's basic_file_sink_mt
// writing the same line shape with a flush on every line, interleaved
// repetition by repetition (bench_pair.h). After each repetition the lines
// are read back from the file: every one must be there, whole, with the
// message; then the file is emptied (both are opened for appending). Both
// files live in a temporary HOME (test_home.h), removed at exit.
#include "bench_main.h"
#include "test_home.h"
TEST_HOME_PREINIT();

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "bench_pair.h"
#include "client_log.h"

namespace {

constexpr int kLinesPerRepetition = 40000;
const char kMessage[] = "connect result: device ready, share status 0, capability mask 0x1f";

// Every line of path holds the message, and there are lines of them; the
// file is emptied afterwards.
bool CheckAndEmpty(const std::string &path, int lines, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    int count = 0;
    size_t begin = 0;
    while (begin < all.size()) {
        const size_t end = all.find('\n', begin);
        if (end == std::string::npos) {
            *error = "a line without its end in " + path;
            return false;
        }
        if (all.compare(begin, end - begin, kMessage) == 0 ||
            all.substr(begin, end - begin).find(kMessage) == std::string::npos) {
            *error = "a line without the message's frame or text in " + path;
            return false;
        }
        ++count;
        begin = end + 1;
    }
    if (truncate(path.c_str(), 0) != 0) {
        *error = "cannot empty " + path;
        return false;
    }
    if (count != lines) {
        *error = path + " holds " + std::to_string(count) + " lines of " + std::to_string(lines);
        return false;
    }
    return true;
}

// kLinesPerRepetition lines from threads threads through logOne; lines per
// second of wall time, then the file checked.
template <class LogOne>
bool LogRepetition(int threads, const std::string &path, LogOne logOne, bench::Figures *figures, std::string *error)
{
    const int each = kLinesPerRepetition / threads;
    const double wall = bench::RunThreads(threads, [&](int) {
        for (int i = 0; i < each; ++i) {
            logOne();
        }
    });
    if (!CheckAndEmpty(path, each * threads, error)) {
        return false;
    }
    (*figures)["lines_per_s"] = wall > 0 ? each * threads / wall : 0;
    return true;
}

void BM_ClientLogVsSpdlog(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    const std::string handlerPath = LOG_FILE_PATH.toStdString();
    const std::string spdlogPath = std::string(getenv("HOME")) + "/spdlog_bench.log";
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(spdlogPath, true);
    auto logger = std::make_shared<spdlog::logger>("bench", sink);
    // The client log's line: type, date, time with milliseconds, thread, file:line function, text.
    logger->set_pattern("INFO: [%Y/%m/%d %H:%M:%S:%e][%t][share_event_handler.cpp:88 OnConnectResult]--> %v ");
    logger->flush_on(spdlog::level::trace);

    const QMessageLogContext context("share_event_handler.cpp", 88,
                                     "virtual void ShareEventHandler::OnConnectResult(DeviceInfo*)", "default");
    const QString message = QString::fromLatin1(kMessage);
    if (truncate(handlerPath.c_str(), 0) != 0) {
        state.SkipWithError("the client log file is not there");
        return;
    }
    bench::Pair pair;
    pair.nameA = "handler";
    pair.a = [&](bench::Figures *figures, std::string *why) {
        return LogRepetition(
            threads, handlerPath, [&] { logMessageHandler(QtInfoMsg, context, message); }, figures, why);
    };
    pair.nameB = "spdlog";
    pair.b = [&](bench::Figures *figures, std::string *why) {
        return LogRepetition(
            threads, spdlogPath, [&] { logger->info(kMessage); }, figures, why);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_ClientLogVsSpdlog)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
