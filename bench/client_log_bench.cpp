// Client log throughput: lines per second from 4 threads through the
// graphical program's message handler (formatted, written and flushed one
// line at a time under its mutex), beside spdlog's basic_file_sink_mt
// writing the same line shape with a flush on every line. Both files live
// in a temporary HOME (test_home.h), removed at exit.
#include "bench_main.h"
#include "test_home.h"
TEST_HOME_PREINIT();

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "client_log.h"

namespace {

constexpr int kThreads = 4;
const char kMessage[] = "connect result: device ready, share status 0, capability mask 0x1f";

void BM_ClientLogHandler(benchmark::State &state)
{
    const QMessageLogContext context("share_event_handler.cpp", 88,
                                     "virtual void ShareEventHandler::OnConnectResult(DeviceInfo*)", "default");
    const QString message = QString::fromLatin1(kMessage);
    for (auto _ : state) {
        logMessageHandler(QtInfoMsg, context, message);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientLogHandler)->Threads(kThreads)->UseRealTime();

std::shared_ptr<spdlog::logger> g_spdlog;

void BM_SpdlogBasicFileSinkMt(benchmark::State &state)
{
    if (state.thread_index() == 0 && !g_spdlog) {
        const std::string path = std::string(getenv("HOME")) + "/spdlog_bench.log";
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        g_spdlog = std::make_shared<spdlog::logger>("bench", sink);
        // The client log's line: type, date, time with milliseconds, thread, file:line function, text.
        g_spdlog->set_pattern("INFO: [%Y/%m/%d %H:%M:%S:%e][%t][share_event_handler.cpp:88 OnConnectResult]--> %v ");
        g_spdlog->flush_on(spdlog::level::trace);
    }
    for (auto _ : state) {
        g_spdlog->info(kMessage);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogBasicFileSinkMt)->Threads(kThreads)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
