// Log records per second from 8 client threads through the real log server
// into its files, beside direct file writes of the same lines from 8 threads
// (a mutex-guarded buffered stream, as a multi-threaded file sink does it).
#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_timer.h"

namespace {

constexpr int kThreads = 8;
constexpr int kPerThread = 10000;
constexpr int kIterations = 5;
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

void BM_LogServer8Threads(benchmark::State &state)
{
    static const bool up = StartServer();
    if (!up) {
        state.SkipWithError("log server did not start");
        return;
    }
    const std::string dir = g_root + "/logs/nuvilog/debug";
    size_t sent = 0;
    for (auto _ : state) {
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
        // the save answer comes after every record queued before it
        if (NuviOmLogCacheToFile() != 0) {
            state.SkipWithError("save failed");
            return;
        }
        sent += static_cast<size_t>(kThreads) * kPerThread;
    }
    size_t written = CountLines(dir);
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    state.counters["lost"] = static_cast<double>(sent > written ? sent - written : 0);
}
BENCHMARK(BM_LogServer8Threads)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference: the same lines formatted by each thread and written to one
// file through one mutex-guarded buffered stream.
void BM_DirectFileWrites8Threads(benchmark::State &state)
{
    std::string root = MakeRoot();
    std::string path = root + "/direct.log";
    FILE *fp = std::fopen(path.c_str(), "a");
    if (fp == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::mutex lock;
    const pid_t pid = getpid();
    for (auto _ : state) {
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
                    std::lock_guard<std::mutex> guard(lock);
                    std::fwrite(line, 1, static_cast<size_t>(n), fp);
                }
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        std::fflush(fp);
    }
    std::fclose(fp);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kThreads * kPerThread);
    std::remove(path.c_str());
    rmdir(root.c_str());
}
BENCHMARK(BM_DirectFileWrites8Threads)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
