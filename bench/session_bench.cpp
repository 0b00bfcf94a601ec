// The projection session against the endpoint stand-in on loopback:
//  - connect time: from the connect request (whose first step probes the
//    endpoint's address) to the connect notification (id 1), through the
//    HTTPS conversation, the control channel's TLS handshake and CONNECT;
//    the disconnect between two connects is not timed;
//  - heartbeat-to-answer latency: a heartbeat sent on the open control
//    channel until the client's receive thread has handled the endpoint's
//    answer;
//  - beside them, as reference, a bare TLS handshake with an in-program
//    OpenSSL client to the endpoint's control port, in the same run.
// Each reports p50 and p99 in microseconds. The client runs once in this
// program, with its log server in-process; the endpoint stand-in takes a
// loopback address of its own for its fixed ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "bench_main.h"
#include "endpoint_standin.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_timer.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pontivar_client.h"
#include "projection_bench_env.h"

namespace {

constexpr auto kWaitBound = std::chrono::seconds(10);
const char kBenchModule[] = "bench";
char kPassword[] = "135790";

// Counts notifications of one id and wakes the thread that waits for the next.
struct Arrivals {
    std::mutex m;
    std::condition_variable cv;
    u64 connected = 0;     // guarded by m: notify 1
    u64 disconnected = 0;  // guarded by m: notify 3
    u64 failed = 0;        // guarded by m: notify 0

    void Add(u32 id)
    {
        {
            std::lock_guard<std::mutex> lock(m);
            if (id == PONTIVAR_ON_CONNECT_RESULT) {
                ++connected;
            } else if (id == PONTIVAR_ON_DISCONNECT_RESULT) {
                ++disconnected;
            } else if (id == PONTIVAR_ON_ERROR_NOTIFY) {
                ++failed;
            }
        }
        cv.notify_all();
    }
    u64 Connected()
    {
        std::lock_guard<std::mutex> lock(m);
        return connected;
    }
    bool WaitConnectedPast(u64 before)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, kWaitBound, [&] { return connected > before; });
    }
};

// Never destroyed: the client's threads may still call back while the program ends.
Arrivals &Notified()
{
    static Arrivals *a = new Arrivals;
    return *a;
}

void NotifyCallback(u32 msgid, u32, u32, const void *)
{
    Notified().Add(msgid);
}

// A loopback address of this program's own for the endpoint's fixed ports.
std::string OwnLoopbackAddress()
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127.62." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string((pid & 0xFF) | 1);
}

// The log server, the client and the endpoint stand-in, started once.
struct SessionWorld {
    std::string root;
    std::unique_ptr<endpoint::Endpoint> ep;
    std::string address;
    bool up = false;

    SessionWorld()
    {
        root = projection_bench::MakeRoot("session-bench");
        if (root.empty() || !projection_bench::StartLogServer(root, kBenchModule)) {
            std::fprintf(stderr, "log server did not start\n");
            return;
        }
        endpoint::Options options;
        options.address = OwnLoopbackAddress();
        options.httpsPort = PC_HTTPS_PORT;
        options.controlPort = PC_CTRL_PORT;
        options.workDir = root;
        address = options.address;
        ep.reset(new endpoint::Endpoint(options));
        std::string error;
        if (!ep->Start(&error)) {
            std::fprintf(stderr, "endpoint stand-in did not start: %s\n", error.c_str());
            return;
        }
        NuviAppInfo app{};
        std::strcpy(app.appName, "session bench");
        if (PontivarInitialize(&app, NotifyCallback) != 0) {
            std::fprintf(stderr, "client start-up failed\n");
            return;
        }
        PontivarTlsInfo tls{};
        std::strncpy(tls.caPath, ep->ca_folder().c_str(), sizeof(tls.caPath) - 1);
        tls.verifyMode = 1;
        if (PontivarSetTls(&tls) != 0) {
            std::fprintf(stderr, "TLS settings refused\n");
            return;
        }
        up = true;
    }
};

SessionWorld &World()
{
    static SessionWorld *world = new SessionWorld;
    return *world;
}

bool Connect()
{
    char addrs[1][PONTIVAR_ADDR_LEN] = {};
    std::strncpy(addrs[0], World().address.c_str(), PONTIVAR_ADDR_LEN - 1);
    const u64 before = Notified().Connected();
    return PontivarConnect(PC_HTTPS_PORT, 1, addrs, kPassword) == 0 && Notified().WaitConnectedPast(before);
}

bool IsConnected()
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    return record != nullptr && __atomic_load_n(&record->connected, __ATOMIC_ACQUIRE) != 0;
}

// Polls cond, yielding, until it holds or the bound passes.
template <typename Cond>
bool SpinUntil(Cond cond)
{
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool Disconnect()
{
    if (PontivarDisconnect() != 0) {
        return false;
    }
    return SpinUntil([] { return !IsConnected() && GetZirStatus() == PC_STATUS_FREE; }) &&
           World().ep->WaitControlClosed(kWaitBound);
}

void ReportLatency(benchmark::State &state, std::vector<double> &samples)
{
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ConnectToNotify(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("session world did not start");
        return;
    }
    if (IsConnected() && !Disconnect()) {
        state.SkipWithError("earlier session did not close");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Connect()) {
            state.SkipWithError("no connect notification within the bound");
            break;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(Seconds(took));
        samples.push_back(Seconds(took) * 1e6);
        if (!Disconnect()) {
            state.SkipWithError("disconnect did not finish within the bound");
            break;
        }
    }
    ReportLatency(state, samples);
}
BENCHMARK(BM_ConnectToNotify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_HeartbeatToAnswer(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("session world did not start");
        return;
    }
    if (!IsConnected() && !Connect()) {
        state.SkipWithError("client did not connect");
        return;
    }
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    std::vector<double> samples;
    samples.reserve(1 << 14);
    for (auto _ : state) {
        __atomic_store_n(&record->heartAnswered, 0u, __ATOMIC_RELEASE);
        const auto start = std::chrono::steady_clock::now();
        if (ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr) != 0) {
            state.SkipWithError("heartbeat not sent");
            break;
        }
        if (!SpinUntil([record] { return __atomic_load_n(&record->heartAnswered, __ATOMIC_ACQUIRE) != 0; })) {
            state.SkipWithError("no heartbeat answer within the bound");
            break;
        }
        samples.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
    }
    state.SetItemsProcessed(state.iterations());
    ReportLatency(state, samples);
}
BENCHMARK(BM_HeartbeatToAnswer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One TLS connection: TCP connect, handshake verifying the endpoint against
// its CA, close. False on any failure.
bool HandshakeOnce(SSL_CTX *ctx, const sockaddr_in &addr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0;
    SSL *ssl = ok ? SSL_new(ctx) : nullptr;
    if (ssl != nullptr) {
        SSL_set_fd(ssl, fd);
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), World().address.c_str()) == 1 &&
             SSL_connect(ssl) == 1;
        if (ok) {
            (void)SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    } else {
        ok = false;
    }
    close(fd);
    return ok;
}

void BM_BareTlsHandshake(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("session world did not start");
        return;
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr || SSL_CTX_load_verify_locations(ctx, (World().ep->ca_folder() + "/ca.pem").c_str(), nullptr) != 1) {
        SSL_CTX_free(ctx);
        state.SkipWithError("client TLS context not made");
        return;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(PC_CTRL_PORT));
    inet_pton(AF_INET, World().address.c_str(), &addr.sin_addr);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!HandshakeOnce(ctx, addr)) {
            state.SkipWithError("handshake failed");
            break;
        }
        samples.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
    }
    SSL_CTX_free(ctx);
    ReportLatency(state, samples);
}
BENCHMARK(BM_BareTlsHandshake)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
