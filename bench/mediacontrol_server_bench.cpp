// Media-control server under load: create/start/stop/free cycles and
// STREAM_GET_STATE round trips through the client against the real server
// in this process (process "MediaCtlSrvPro", stream test module loaded),
// beside a bare OsMsgSynSend echo and an AF_UNIX socketpair ping-pong:
// the message system's own floor under every request, and the plain local
// IPC a developer would otherwise pick for a request and its answer.
// After the stream cases the media log is searched for timeout warnings.
#include <benchmark/benchmark.h>

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "media_client_stream.h"
#include "os_msg.h"

#ifdef MCSRV_BENCH_STREAMS
#include "media_logger.h"
#include "media_server.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"
#endif

namespace {

const char kProcName[] = "MediaCtlSrvPro";
const char kTimeoutWarning[] = "media timeout warning";
const u32 kScreen = 0x1050000;
const u32 kEnc = 0x4010000;


#ifdef MCSRV_BENCH_STREAMS
std::mutex g_logMutex;
std::vector<std::string> g_mediaLines;  // guarded by g_logMutex

void RecordMediaLog(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_mediaLines.push_back(std::string(function) + ": " + text);
}

bool MediaLogHas(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto &line : g_mediaLines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
#endif

// The message system as "MediaCtlSrvPro" with the echo task and, where the
// stream module is built, the log server and the real server brought up.
struct Setup {
    Setup()
    {
#ifdef MCSRV_BENCH_STREAMS
        // The shipped defaults, capabilities and log configuration.
        std::ifstream shipped(NUVI_SOURCE_DIR "/config/om/config_default.xml", std::ios::binary);
        std::string defaults((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        if (defaults.empty()) {
            reason = "shipped config_default.xml not found";
            return;
        }
        nuvi::testing::StageConfigFiles(tmp, defaults);
        std::string error;
        if (!nuvi::testing::PrepareServiceRoots(tmp, kProcName, &roots, &error)) {
            reason = "service roots: " + error;
            return;
        }
        bench::StartEchoTask();
        if (!nuvi::testing::StartLogServer()) {
            reason = "log server did not start";
            return;
        }
        const char module[] = "mcsrvbench";
        if (NuviOmLogClientInit(module, sizeof(module) - 1) != 0) {
            reason = "log client did not start";
            return;
        }
        std::filesystem::create_directories(tmp.file("cfg/mediacontrol/library"));
        std::ofstream(tmp.file("cfg/mediacontrol/library/library.xml")) << "<libs><lib>libnuvi_mcsrv_stream</lib></libs>";
        MediaLogger::LogInit(RecordMediaLog);
        if (MediaSrvMsgInit() != 0 ||
            !nuvi::testing::WaitFor([] { return MediaLogHas("task:MediaCtlSrvTask reg succeed!"); })) {
            reason = "server task did not start";
            return;
        }
        if (MediaInitialize("./") != 0 || !IsInitialized()) {
            reason = "server bring-up failed";
            return;
        }
        serverUp = true;
#else
        OsMsgInit(kProcName);
        bench::StartEchoTask();
        reason = "stream test module not built (configure with NUVI_BUILD_TESTS=ON)";
#endif
    }


#ifdef MCSRV_BENCH_STREAMS
    nuvi::testing::TempDir tmp;
    nuvi::testing::ServiceRoots roots;
#endif
    bool serverUp = false;
    std::string reason;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}



// create -> start -> stop -> free of one encoder stream from the screen device.
void BM_StreamCycle(benchmark::State &state)
{
    if (!Env().serverUp) {
        state.SkipWithError(Env().reason.c_str());
        return;
    }
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        u32 id = 0;
        if (NuvzOrizaCreateStreamFromDeviceId(kScreen, kEnc, &id) != 0) {
            state.SkipWithError("create failed");
            return;
        }
        if (NuvzOrizaStartStream(id) != 0) {
            state.SkipWithError("start failed");
            return;
        }
        NuvzOrizaStopStream(id);
        if (NuvzOrizaFreeStream(id) != 0) {
            state.SkipWithError("free failed");
            return;
        }
        us.push_back(bench::MicrosSince(start));
    }
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_StreamCycle)->Iterations(2000)->UseRealTime();

// STREAM_GET_STATE on one created, started stream.
void BM_StreamGetState(benchmark::State &state)
{
    if (!Env().serverUp) {
        state.SkipWithError(Env().reason.c_str());
        return;
    }
    u32 id = 0;
    if (NuvzOrizaCreateStreamFromDeviceId(kScreen, kEnc, &id) != 0 || NuvzOrizaStartStream(id) != 0) {
        state.SkipWithError("stream set-up failed");
        return;
    }
    NuvzOrizaStreamState expected = NuvzOrizaGetStreamState(id);
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        NuvzOrizaStreamState now = NuvzOrizaGetStreamState(id);
        us.push_back(bench::MicrosSince(start));
        if (now == NUVZ_STREAM_STATE_INVAILD) {
            state.SkipWithError("state query failed");
            break;
        }
        expected = now;
    }
    benchmark::DoNotOptimize(expected);
    NuvzOrizaStopStream(id);
    (void)NuvzOrizaFreeStream(id);
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_StreamGetState)->Iterations(10000)->UseRealTime();

// The media log after the stream cases: lines with the timeout warning,
// both from the media logger and in the log server's files.
void BM_TimeoutWarnings(benchmark::State &state)
{
    if (!Env().serverUp) {
        state.SkipWithError(Env().reason.c_str());
        return;
    }
#ifdef MCSRV_BENCH_STREAMS
    size_t inMedia = 0;
    size_t inFiles = 0;
    bool settled = false;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            inMedia = static_cast<size_t>(std::count_if(g_mediaLines.begin(), g_mediaLines.end(), [](const std::string &l) {
                return l.find(kTimeoutWarning) != std::string::npos;
            }));
        }
        // A sentinel after the load: once it is in the files, every earlier record is.
        const std::string sentinel = "mcsrvbench sentinel";
        NuviOmLogGeneralLogRecord(NUVI_OM_LOG_LEVEL_WARNING, NUVI_OM_LOG_TYPE_DEBUG, "bench", 5, __LINE__, "%s",
                                  sentinel.c_str());
        const std::string folder = Env().roots.logs;
        auto scan = [&] {
            std::string all;
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file(ec)) {
                    std::ifstream in(it->path(), std::ios::binary);
                    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
            }
            return all;
        };
        std::string text;
        settled = nuvi::testing::WaitFor([&] {
            text = scan();
            return text.find(sentinel) != std::string::npos;
        }, std::chrono::seconds(5));
        inFiles = 0;
        for (size_t at = text.find(kTimeoutWarning); at != std::string::npos; at = text.find(kTimeoutWarning, at + 1)) {
            inFiles++;
        }
    }
    state.counters["timeout_warnings"] = static_cast<double>(inMedia + inFiles);
    state.counters["log_files_settled"] = settled ? 1 : 0;
#endif
}
BENCHMARK(BM_TimeoutWarnings)->Iterations(1);

void BM_BareEcho(benchmark::State &state)
{
    Env();
    bench::RunBareEcho(state, kProcName);
}
BENCHMARK(BM_BareEcho)->Iterations(10000)->UseRealTime();

// 4 bytes there, 4 bytes back, between two threads over a socketpair.
void BM_UnixPingPong(benchmark::State &state)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::thread peer([fd = fds[1]] {
        u32 word = 0;
        while (read(fd, &word, sizeof(word)) == static_cast<ssize_t>(sizeof(word))) {
            word++;
            if (write(fd, &word, sizeof(word)) != static_cast<ssize_t>(sizeof(word))) {
                break;
            }
        }
    });
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    u32 word = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        u32 answer = 0;
        if (write(fds[0], &word, sizeof(word)) != static_cast<ssize_t>(sizeof(word)) ||
            read(fds[0], &answer, sizeof(answer)) != static_cast<ssize_t>(sizeof(answer)) || answer != word + 1) {
            state.SkipWithError("ping-pong failed");
            break;
        }
        word = answer;
        us.push_back(bench::MicrosSince(start));
    }
    shutdown(fds[0], SHUT_RDWR);
    peer.join();
    close(fds[0]);
    close(fds[1]);
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_UnixPingPong)->Iterations(10000)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
