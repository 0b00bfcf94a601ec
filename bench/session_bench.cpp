// The projection session against the endpoint stand-in on loopback, each
// figure beside what a plain OpenSSL client does with the same stand-in in
// the same run:
//  - connect time: from the connect request (whose first step probes the
//    endpoint's address) to the connect notification (id 1), through the
//    HTTPS conversation, the control channel's TLS handshake and CONNECT;
//    the disconnect between two connects is not timed. Its peer is one
//    full TLS handshake (TCP connect, verified handshake, close) to the
//    stand-in's control port, the unit a connect is made of;
//  - heartbeat-to-answer latency: a heartbeat sent on the open control
//    channel until the client's receive thread has handled the endpoint's
//    answer, twice: back to back (the next heartbeat right after the
//    answer, so the answer comes during the receive thread's 5 ms pause
//    between two receive steps) and spaced as the keep-alive's are (every
//    10 s; here 8 ms apart, past that pause, so the thread waits in its
//    select when the answer comes). Its peer is one round trip on an open
//    TLS connection to the same port: the client's own heartbeat frame
//    written, the stand-in's answer frame read whole, the same bytes each
//    way. That is what any application pays for a request and answer on a
//    secure channel it keeps open, so the ratio shows what the client's
//    send path, receive thread and dispatch add to it.
// Each pair runs interleaved (bench_pair.h) and reports p50 and p99 in
// microseconds with their ratios. The client runs once in this
// program, started as the projection tests start it (pc_test_support: the
// log server and the media-control service in-process); the endpoint
// stand-in takes a loopback address of this process's own for its fixed
// ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
#include "bench_pair.h"
#include "endpoint_standin.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "pontivar_client.h"
#include "tests/pc_test_support.h"

namespace {

constexpr auto kWaitBound = std::chrono::seconds(10);
constexpr auto kStartBound = std::chrono::seconds(20);
char kPassword[] = "135790";

// Counts notifications of one id and wakes the thread that waits for the next.
struct Arrivals {
    std::mutex m;
    std::condition_variable cv;
    u64 connected = 0;     // guarded by m: notify 1
    u64 disconnected = 0;  // guarded by m: notify 3
    u64 failed = 0;        // guarded by m: notify 0
    u64 initFinished = 0;  // guarded by m: notify 29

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
            } else if (id == PONTIVAR_ON_INIT_FINISH) {
                ++initFinished;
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
    bool WaitInitFinished()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, kStartBound, [&] { return initFinished > 0; });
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

// The services, the client and the endpoint stand-in, started once.
struct SessionWorld {
    std::unique_ptr<endpoint::Endpoint> ep;
    std::string address;
    bool up = false;

    SessionWorld()
    {
        if (!pc_test::StartLogServer()) {
            std::fprintf(stderr, "log server did not start\n");
            return;
        }
        endpoint::Options options;
        options.address = pc_test::OwnLoopback(0);
        options.httpsPort = PC_HTTPS_PORT;
        options.controlPort = PC_CTRL_PORT;
        options.workDir = pc_test::TestRoot();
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
        if (!Notified().WaitInitFinished()) {
            std::fprintf(stderr, "client start-up did not finish\n");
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

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// p50 and p99 of one repetition's samples, in microseconds.
void Percentiles(const std::vector<double> &us, bench::Figures *figures)
{
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
}

// The suite the client negotiated on its newest control connection; empty
// before it has one.
std::string ClientControlCipher()
{
    std::string cipher;
    for (const endpoint::TlsSession &session : World().ep->Sessions()) {
        if (session.port == "control" && session.handshakeDone) {
            cipher = session.cipher;
        }
    }
    return cipher;
}

// A plain OpenSSL client as the projection client is set up: TLS 1.2 only,
// the suite it negotiated, the stand-in verified against its CA. Null on
// failure.
SSL_CTX *PeerContext()
{
    const std::string cipher = ClientControlCipher();
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr || cipher.empty() || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx, cipher.c_str()) != 1 ||
        SSL_CTX_load_verify_locations(ctx, (World().ep->ca_folder() + "/ca.pem").c_str(), nullptr) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return ctx;
}

sockaddr_in ControlAddress()
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(PC_CTRL_PORT));
    inet_pton(AF_INET, World().address.c_str(), &addr.sin_addr);
    return addr;
}

// One TLS connection to the stand-in's control port, handshake done and
// the peer verified; closed when the object goes.
class PeerConnection {
public:
    PeerConnection(SSL_CTX *ctx, const sockaddr_in &addr) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
            return;
        }
        ssl_ = SSL_new(ctx);
        if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1 ||
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), World().address.c_str()) != 1 ||
            SSL_connect(ssl_) != 1) {
            return;
        }
        up_ = true;
    }
    ~PeerConnection()
    {
        if (ssl_ != nullptr) {
            if (up_) {
                (void)SSL_shutdown(ssl_);
            }
            SSL_free(ssl_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    PeerConnection(const PeerConnection &) = delete;
    PeerConnection &operator=(const PeerConnection &) = delete;

    bool up() const { return up_; }
    bool Write(const std::vector<uint8_t> &bytes)
    {
        return up_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // Reads exactly out->size() bytes.
    bool ReadWhole(std::vector<uint8_t> *out)
    {
        size_t got = 0;
        while (up_ && got < out->size()) {
            const int n = SSL_read(ssl_, out->data() + got, static_cast<int>(out->size() - got));
            if (n <= 0) {
                return false;
            }
            got += static_cast<size_t>(n);
        }
        return up_;
    }

private:
    const int fd_;
    SSL *ssl_ = nullptr;
    bool up_ = false;
};

// The heartbeat frame the client last sent, as the stand-in received it;
// one is sent when the client has sent none yet. Empty on failure.
std::vector<uint8_t> ClientHeartbeatFrame()
{
    if (World().ep->FrameCount(endpoint::kMsgHeart) == 0) {
        if (!IsConnected() && !Connect()) {
            return {};
        }
        if (ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr) != 0 ||
            !World().ep->WaitFrame(endpoint::kMsgHeart, kWaitBound)) {
            return {};
        }
    }
    std::vector<uint8_t> raw;
    for (const endpoint::ControlFrame &frame : World().ep->Frames()) {
        if (frame.error.empty() && frame.id == endpoint::kMsgHeart) {
            raw = frame.raw;
        }
    }
    return raw;
}

constexpr int kConnectsPerRepetition = 4;
constexpr int kRoundTripsPerRepetition = 200;

// Connects, each timed, disconnecting untimed between them.
bool ConnectRepetition(bench::Figures *figures, std::string *error)
{
    if (IsConnected() && !Disconnect()) {
        *error = "earlier session did not close";
        return false;
    }
    std::vector<double> us;
    for (int i = 0; i < kConnectsPerRepetition; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!Connect()) {
            *error = "no connect notification within the bound";
            return false;
        }
        us.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
        if (!Disconnect()) {
            *error = "disconnect did not finish within the bound";
            return false;
        }
    }
    Percentiles(us, figures);
    return true;
}

// Full TLS handshakes with the stand-in's control port.
bool HandshakeRepetition(SSL_CTX *ctx, bench::Figures *figures, std::string *error)
{
    const sockaddr_in addr = ControlAddress();
    std::vector<double> us;
    for (int i = 0; i < kConnectsPerRepetition; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!PeerConnection(ctx, addr).up()) {
            *error = "handshake failed";
            return false;
        }
        us.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
    }
    Percentiles(us, figures);
    return true;
}

// Connect (request to notification) beside one verified TLS handshake.
void BM_ConnectVsHandshake(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("session world did not start");
        return;
    }
    if (ClientControlCipher().empty() && !IsConnected() && !Connect()) {
        state.SkipWithError("client did not connect");
        return;
    }
    SSL_CTX *ctx = PeerContext();
    if (ctx == nullptr) {
        state.SkipWithError("client TLS context not made");
        return;
    }
    bench::Pair pair;
    pair.nameA = "connect";
    pair.a = ConnectRepetition;
    pair.nameB = "handshake";
    pair.b = [ctx](bench::Figures *figures, std::string *error) { return HandshakeRepetition(ctx, figures, error); };
    pair.repetitions = 7;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    SSL_CTX_free(ctx);
}
BENCHMARK(BM_ConnectVsHandshake)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Longer than the receive thread's pause between two receive steps.
constexpr auto kKeepAliveSpacing = std::chrono::milliseconds(8);
constexpr int kSpacedRoundTripsPerRepetition = 100;

// Heartbeats on the open channel, each until the client handled the answer;
// with a gap, each heartbeat waits that long (untimed) after the last answer.
bool HeartbeatRepetition(bench::Figures *figures, std::string *error, int roundTrips, std::chrono::milliseconds gap)
{
    if (!IsConnected() && !Connect()) {
        *error = "client did not connect";
        return false;
    }
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    const size_t before = World().ep->FrameCount(endpoint::kMsgHeart);
    std::vector<double> us;
    us.reserve(roundTrips);
    for (int i = 0; i < roundTrips; ++i) {
        if (gap.count() > 0) {
            std::this_thread::sleep_for(gap);
        }
        __atomic_store_n(&record->heartAnswered, 0u, __ATOMIC_RELEASE);
        const auto start = std::chrono::steady_clock::now();
        if (ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr) != 0) {
            *error = "heartbeat not sent";
            return false;
        }
        if (!SpinUntil([record] { return __atomic_load_n(&record->heartAnswered, __ATOMIC_ACQUIRE) != 0; })) {
            *error = "no heartbeat answer within the bound";
            return false;
        }
        us.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
    }
    // Every heartbeat reached the stand-in whole (the keep-alive timer may
    // add its own; an answer still on its way may end one wait early).
    if (!SpinUntil([before, roundTrips] {
            return World().ep->FrameCount(endpoint::kMsgHeart) >= before + static_cast<size_t>(roundTrips);
        })) {
        *error = "the stand-in did not receive every heartbeat";
        return false;
    }
    Percentiles(us, figures);
    return true;
}

// The client's heartbeat frame written and the stand-in's answer read
// whole, on one open TLS connection; the answer checked byte for byte.
bool OpenTlsRepetition(PeerConnection *conn, const std::vector<uint8_t> &request, const std::vector<uint8_t> &answer,
                       bench::Figures *figures, std::string *error, int roundTrips, std::chrono::milliseconds gap)
{
    std::vector<uint8_t> got(answer.size());
    std::vector<double> us;
    us.reserve(roundTrips);
    for (int i = 0; i < roundTrips; ++i) {
        if (gap.count() > 0) {
            std::this_thread::sleep_for(gap);
        }
        const auto start = std::chrono::steady_clock::now();
        if (!conn->Write(request) || !conn->ReadWhole(&got)) {
            *error = "round trip failed";
            return false;
        }
        us.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1e6);
        if (got != answer) {
            *error = "the answer is not the heartbeat answer";
            return false;
        }
    }
    Percentiles(us, figures);
    return true;
}

// Heartbeat to handled answer beside the same bytes on an open TLS
// connection; range(0) is the gap before each round trip in milliseconds.
void BM_HeartbeatVsOpenTls(benchmark::State &state)
{
    const std::chrono::milliseconds gap(state.range(0));
    const int roundTrips = gap.count() > 0 ? kSpacedRoundTripsPerRepetition : kRoundTripsPerRepetition;
    if (!World().up) {
        state.SkipWithError("session world did not start");
        return;
    }
    const std::vector<uint8_t> request = ClientHeartbeatFrame();
    SSL_CTX *ctx = request.empty() ? nullptr : PeerContext();
    if (ctx == nullptr) {
        state.SkipWithError("no client heartbeat to repeat or no client TLS context");
        return;
    }
    const std::vector<uint8_t> answer =
        endpoint::EncodeFrame(World().ep->scenario().serial, endpoint::ParamMessage(endpoint::kMsgHeartAnswer));
    {
        PeerConnection conn(ctx, ControlAddress());
        if (!conn.up()) {
            state.SkipWithError("peer connection not made");
        } else {
            bench::Pair pair;
            pair.nameA = "heartbeat";
            pair.a = [&](bench::Figures *figures, std::string *error) {
                return HeartbeatRepetition(figures, error, roundTrips, gap);
            };
            pair.nameB = "open_tls";
            pair.b = [&](bench::Figures *figures, std::string *error) {
                return OpenTlsRepetition(&conn, request, answer, figures, error, roundTrips, gap);
            };
            for (auto _ : state) {
                (void)bench::RunPair(state, pair);
            }
        }
    }
    SSL_CTX_free(ctx);
}
BENCHMARK(BM_HeartbeatVsOpenTls)
    ->ArgName("gap_ms")
    ->Arg(0)
    ->Arg(static_cast<int>(kKeepAliveSpacing.count()))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
