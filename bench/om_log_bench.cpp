// Log records per second from 8 client threads through the real log server
// into its files, beside direct file writes of the same lines from 8 threads
// (a mutex-guarded buffered stream, as a multi-threaded file sink does it);
// and one writing thread through the log client beside one thread that
// writes each line with fprintf and fflush, measured in the same run. Those
// are the file sinks a developer writes when he logs without a log service;
// the server must keep up with them while it adds its types and rotation.
// Each pair is interleaved repetition by repetition (bench_pair.h); after
// every repetition the lines are counted in the files: each side must have
// written every line it was given. The counts are kept small enough that
// the whole run fits in the debug folder's files before any is rotated out.
#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"

namespace {

constexpr int kThreads = 8;
constexpr int kPerThread = 5000;
constexpr int kRecords = 20000;  // of the one-thread pair
constexpr int kRepetitions = 7;
const char kSrc[] = "bench/om_log_bench.cpp";

std::string g_root;

std::string MakeRoot()
{
    char tmpl[] = "/tmp/nuvi-log-bench-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    return dir != nullptr ? dir : "";
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// Debug records go to a folder that holds every line of the run.
std::string BenchConfig()
{
    static const char *const folders[8] = { "/oper", "/system", "/security", "/debug",
                                            "/secufunc", "/running", "/except", "/critical" };
    std::string xml = "<logCnfigData><logBaseInfo>";
    for (int t = 0; t < 8; ++t) {
        xml += std::string("<t><cacheSize>1048576</cacheSize><fileSize>10485760</fileSize><fileNum>9</fileNum>") +
               "<folderName>" + folders[t] + "</folderName></t>";
    }
    return xml + "</logBaseInfo><modules></modules></logCnfigData>";
}

bool StartServer()
{
    // As in the service host, the OS layer has allocated before the server
    // starts, so its request for allocation monitoring changes nothing.
    OsMemFree(OsMemMalloc(16));
    g_root = MakeRoot();
    if (g_root.empty()) {
        return false;
    }
    std::string cfg = g_root + "/config/";
    mkdir(cfg.c_str(), 0700);
    mkdir((cfg + "om").c_str(), 0700);
    WriteText(cfg + "om/log_config.xml", BenchConfig());
    NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1));
    std::string logs = g_root + "/logs";
    mkdir(logs.c_str(), 0700);
    NuviOmLogForceProperties props{};
    std::strcpy(props.logDir, logs.c_str());
    if (NuviOmLogForceSetProperties(&props) != 0 || OsTmrManagerInit(0, 10000, 0) != 0) {
        return false;
    }
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    char version[16];
    for (int i = 0; i < 1000; ++i) {
        if (NuviOmLogClientInit("bench", 5) == 0 && NuviOmLogGetVersion(version, sizeof(version)) == 0) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// One server for every benchmark of the run.
bool ServerUp()
{
    static const bool up = StartServer();
    return up;
}

size_t CountLines(const std::string &dir)
{
    size_t lines = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                lines++;
            }
        }
        closedir(d);
    }
    return lines;
}

using Clock = std::chrono::steady_clock;

// after - before == count, or *error says how many lines were added.
bool LinesAdded(size_t before, size_t after, size_t count, const char *where, std::string *error)
{
    if (after < before || after - before != count) {
        *error = std::string(where) + " holds " + std::to_string(after >= before ? after - before : 0) + " new lines of " +
                 std::to_string(count);
        return false;
    }
    return true;
}

size_t CountFileLines(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        lines++;
    }
    return lines;
}

// kThreads x kPerThread records through the server until its save answer
// (which comes after every record queued before it).
bool ServerRepetition(bench::Figures *figures, std::string *error)
{
    const std::string dir = g_root + "/logs/nuvilog/debug";
    const size_t before = CountLines(dir);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                NuviOmLogGeneralLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kSrc, sizeof(kSrc), 77,
                                          "worker %d record %d of the benchmark run", t, i);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    if (NuviOmLogCacheToFile() != 0) {
        *error = "save failed";
        return false;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!LinesAdded(before, CountLines(dir), static_cast<size_t>(kThreads) * kPerThread, "the debug folder", error)) {
        return false;
    }
    (*figures)["records_per_s"] = kThreads * kPerThread / seconds;
    return true;
}

// The reference: the same lines formatted by each thread and written to one
// file through one mutex-guarded buffered stream.
class DirectWriters {
public:
    DirectWriters() : root_(MakeRoot()), path_(root_ + "/direct.log") { fp_ = std::fopen(path_.c_str(), "a"); }
    ~DirectWriters()
    {
        if (fp_ != nullptr) {
            std::fclose(fp_);
        }
        std::remove(path_.c_str());
        rmdir(root_.c_str());
    }

    bool run(bench::Figures *figures, std::string *error)
    {
        if (fp_ == nullptr) {
            *error = "cannot open the file";
            return false;
        }
        const size_t before = CountFileLines(path_);
        const pid_t pid = getpid();
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                char stamp[32] = "";
                time_t cached = 0;
                char line[640];
                for (int i = 0; i < kPerThread; ++i) {
                    struct timespec now;
                    clock_gettime(CLOCK_REALTIME, &now);
                    if (now.tv_sec != cached) {
                        struct tm tmv;
                        localtime_r(&now.tv_sec, &tmv);
                        strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tmv);
                        cached = now.tv_sec;
                    }
                    int n = std::snprintf(line, sizeof(line),
                                          "[%s.%03ld][debug][Debug][bench][%d:%ld][om_log_bench.cpp:77]"
                                          "[worker %d record %d of the benchmark run]\r\n",
                                          stamp, now.tv_nsec / 1000000, pid, static_cast<long>(gettid()), t, i);
                    std::lock_guard<std::mutex> guard(lock_);
                    std::fwrite(line, 1, static_cast<size_t>(n), fp_);
                }
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        if (std::fflush(fp_) != 0) {
            *error = "flush failed";
            return false;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!LinesAdded(before, CountFileLines(path_), static_cast<size_t>(kThreads) * kPerThread, "the file", error)) {
            return false;
        }
        (*figures)["records_per_s"] = kThreads * kPerThread / seconds;
        return true;
    }

private:
    std::string root_;
    std::string path_;
    FILE *fp_ = nullptr;
    std::mutex lock_;
};

void BM_LogServerVsDirectWrites8Threads(benchmark::State &state)
{
    if (!ServerUp()) {
        state.SkipWithError("log server did not start");
        return;
    }
    DirectWriters direct;
    bench::Pair pair;
    pair.nameA = "server";
    pair.a = ServerRepetition;
    pair.nameB = "direct";
    pair.b = [&](bench::Figures *figures, std::string *error) { return direct.run(figures, error); };
    pair.repetitions = kRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_LogServerVsDirectWrites8Threads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Formats one line as the direct writers do: the time text is made once per second.
struct LineStamp {
    char text[32] = "";
    time_t cached = 0;
    long Millis()
    {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec != cached) {
            struct tm tmv;
            localtime_r(&now.tv_sec, &tmv);
            strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tmv);
            cached = now.tv_sec;
        }
        return now.tv_nsec / 1000000;
    }
};

// A task of this process that only counts what it receives: the floor of one
// asynchronous message per record, whoever sends it.
std::atomic<u64> g_sinkSeen{ 0 };
u32 SinkHandle(TagMsgBlock *)
{
    g_sinkSeen++;
    return 0;
}
const char kSinkTask[] = "benchSink";

bool StartSink()
{
    if (OsMsgRegTask(kSinkTask, 8192, SinkHandle) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName(kSinkTask); }).detach();
    return true;
}

// Sends n record-sized messages to the sink and waits until it has them all.
bool SendToSink(int n, const PlogRecord &record)
{
    const u64 until = g_sinkSeen.load() + static_cast<u64>(n);
    for (int i = 0; i < n; ++i) {
        TagMsgBlock msg{};
        msg.msgId = PLOG_MSG_RECORD_DEBUG;
        std::strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, kSinkTask);
        msg.data = const_cast<PlogRecord *>(&record);
        msg.dataLen = sizeof(record);
        while (OsMsgAsynSend(&msg) == OS_MSG_ERR_FULL) {
            std::this_thread::yield();
        }
    }
    while (g_sinkSeen.load() < until) {
        std::this_thread::yield();
    }
    return true;
}

// One thread: kRecords records through the log client until the server has
// them in its files (A), against kRecords lines written with fprintf +
// fflush each (B). Beside A, off its clock, the same number of bare
// record-sized messages to a task that only counts them (msg_floor_per_s):
// what the message layer alone allows.
void BM_OneThreadLogClientVsFprintf(benchmark::State &state)
{
    static const bool sink = ServerUp() && StartSink();
    if (!sink) {
        state.SkipWithError("log server did not start");
        return;
    }
    const std::string root = MakeRoot();
    const std::string path = root + "/fprintf.log";
    FILE *fp = std::fopen(path.c_str(), "a");
    if (fp == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const pid_t pid = getpid();
    const long tid = static_cast<long>(gettid());
    PlogRecord bare{};
    bare.type = NUVI_OM_LOG_TYPE_DEBUG;
    const std::string dir = g_root + "/logs/nuvilog/debug";
    bench::Pair pair;
    pair.nameA = "client";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        const size_t before = CountLines(dir);
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kRecords; ++i) {
            NuviOmLogGeneralLogRecord(4, NUVI_OM_LOG_TYPE_DEBUG, kSrc, sizeof(kSrc), 77,
                                      "worker %d record %d of the benchmark run", 0, i);
        }
        if (NuviOmLogCacheToFile() != 0) {
            *error = "save failed";
            return false;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!LinesAdded(before, CountLines(dir), kRecords, "the debug folder", error)) {
            return false;
        }
        start = Clock::now();
        SendToSink(kRecords, bare);
        const double floor = std::chrono::duration<double>(Clock::now() - start).count();
        (*figures)["records_per_s"] = kRecords / seconds;
        (*figures)["msg_floor_per_s"] = kRecords / floor;
        return true;
    };
    pair.nameB = "fprintf";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        const size_t before = CountFileLines(path);
        LineStamp stamp;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kRecords; ++i) {
            long ms = stamp.Millis();
            std::fprintf(fp,
                         "[%s.%03ld][debug][Debug][bench][%d:%ld][om_log_bench.cpp:77]"
                         "[worker %d record %d of the benchmark run]\r\n",
                         stamp.text, ms, pid, tid, 0, i);
            if (std::fflush(fp) != 0) {
                *error = "flush failed";
                return false;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!LinesAdded(before, CountFileLines(path), kRecords, "the file", error)) {
            return false;
        }
        (*figures)["records_per_s"] = kRecords / seconds;
        return true;
    };
    pair.repetitions = kRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    std::fclose(fp);
    std::remove(path.c_str());
    rmdir(root.c_str());
}
BENCHMARK(BM_OneThreadLogClientVsFprintf)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
