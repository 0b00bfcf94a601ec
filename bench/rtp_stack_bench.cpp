// Packets per second of 1200 bytes over loopback UDP: the bare loop, which
// sends a batch with sendmmsg and takes it back with recvmmsg on one
// thread, is the floor any RTP stack pays for the same datagrams; the stack
// case takes the same batches through the send path, a transport, loopback
// UDP, a second transport and the receive path, on one thread. The two run
// interleaved (bench_pair.h); every datagram and packet is checked whole
// against the bytes sent. The idle
// case holds 34 channels open and runs what their threads and report timer
// do (a send round and tick every 10 ms, a wait on every socket, a report
// a second) and gives the CPU time used as a share of one core; its window
// is 3 s unless --idle-window=S is given (30 for the full figure).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_media.h"
#include "bench_pair.h"
#include "bench_udp.h"
#include "keym_server.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_transport.h"
#include "tests/rtp_test_net.h"

namespace {

constexpr size_t kPacketBytes = 1200;
constexpr unsigned kBatch = 32;

constexpr u32 kBatchesPerRepetition = 1000;
constexpr u8 kFill = 0x5a;

// The bare loop's sockets and batches, set up once.
struct BareLoop {
    bench::SocketPair sockets;
    std::vector<unsigned char> out = std::vector<unsigned char>(kBatch * kPacketBytes, kFill);
    std::vector<unsigned char> in = std::vector<unsigned char>(kBatch * 2048);
    mmsghdr sendMsgs[kBatch];
    mmsghdr recvMsgs[kBatch];
    iovec sendIov[kBatch];
    iovec recvIov[kBatch];

    BareLoop()
    {
        for (unsigned i = 0; i < kBatch; i++) {
            sendIov[i] = {out.data() + i * kPacketBytes, kPacketBytes};
            recvIov[i] = {in.data() + i * 2048, 2048};
            std::memset(&sendMsgs[i], 0, sizeof(sendMsgs[i]));
            std::memset(&recvMsgs[i], 0, sizeof(recvMsgs[i]));
            sendMsgs[i].msg_hdr.msg_name = &sockets.rxAddr;
            sendMsgs[i].msg_hdr.msg_namelen = sizeof(sockets.rxAddr);
            sendMsgs[i].msg_hdr.msg_iov = &sendIov[i];
            sendMsgs[i].msg_hdr.msg_iovlen = 1;
            recvMsgs[i].msg_hdr.msg_iov = &recvIov[i];
            recvMsgs[i].msg_hdr.msg_iovlen = 1;
        }
    }

    // One batch out and back; every datagram whole and equal to what was sent.
    bool Batch(std::string *error)
    {
        if (sendmmsg(sockets.tx, sendMsgs, kBatch, 0) != static_cast<int>(kBatch)) {
            *error = "sendmmsg";
            return false;
        }
        unsigned got = 0;
        while (got < kBatch) {
            int n = recvmmsg(sockets.rx, recvMsgs + got, kBatch - got, MSG_WAITFORONE, nullptr);
            if (n <= 0) {
                *error = "recvmmsg";
                return false;
            }
            got += static_cast<unsigned>(n);
        }
        for (unsigned i = 0; i < kBatch; i++) {
            if (recvMsgs[i].msg_len != kPacketBytes ||
                std::memcmp(in.data() + i * 2048, out.data() + i * kPacketBytes, kPacketBytes) != 0) {
                *error = "a datagram came back changed";
                return false;
            }
        }
        return true;
    }
};

// ---- the stack ----

const u32 kPoolBuffers = 4096;
const u32 kSendFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;
int g_idleSeconds = 3;
bool g_stackUp = false;
char g_dir[] = "/tmp/rtpbenchXXXXXX";   // the logs and the key store of the bench

// The stack started once for the program over its own pool; false when it could not be.
bool StackUp()
{
    static bool tried = false;
    if (tried) {
        return g_stackUp;
    }
    tried = true;
    g_stackUp = bench::MediaProcessUp(g_dir) && RtpInit() == 0 && bench::RtpPoolUp("rtpbench", kPoolBuffers);
    return g_stackUp;
}

void StackDown()
{
    if (g_stackUp) {
        (void)RtpApiRemoveBufferPool();
        (void)RtpApiDeInitBufferQueue();
    }
    bench::RemoveDir(g_dir, sizeof(g_dir));
}

using rtp_test::Loopback;
using rtp_test::TransRec;

// A transport on a free port of 127.0.0.1; 0 on failure.
u32 NewTransport(OsMutex *lock, u16 *port)
{
    u32 h = 0;
    if (RtpCreateInstance(nullptr, lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &h, 0) != 0) {
        return 0;
    }
    TransLocalConfig cfg{};
    cfg.addrinfo = Loopback(0);
    cfg.recvMode = 1;
    if (TransportSetLocalAddr(h, &cfg) != 0) {
        (void)RtpDestoryInstance(&h);
        return 0;
    }
    *port = ntohs(cfg.addrinfo.in4.sin_port);
    int buf = 4 << 20;
    (void)setsockopt(TransRec(h)->Socket, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
    (void)setsockopt(TransRec(h)->Socket, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
    return h;
}

// A channel as the stream layer builds it: an RTP transport with a send and
// a receive instance, an RTCP transport with the RTCP instance, one lock.
struct Channel {
    OsMutex lock{};
    u32 rtpTrans = 0;
    u32 rtcpTrans = 0;
    u32 send = 0;
    u32 recv = 0;
    u32 rtcp = 0;
    u16 rtpPort = 0;
    u16 rtcpPort = 0;
    bool ok = false;
    u32 appSeq = 1;

    explicit Channel(u32 ssrc)
    {
        if (OsMutexInitRecursive(&lock) != 0) {
            return;
        }
        rtpTrans = NewTransport(&lock, &rtpPort);
        rtcpTrans = NewTransport(&lock, &rtcpPort);
        ok = rtpTrans != 0 && rtcpTrans != 0 &&
             RtpCreateInstance(this, &lock, RTP_KIND_RTP, RTP_DIR_SEND, &send, 0x10100) == 0 &&
             RtpCreateInstance(this, &lock, RTP_KIND_RTP, RTP_DIR_RECV, &recv, 0x10100) == 0 &&
             RtpCreateInstance(this, &lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &rtcp, 0) == 0 &&
             RtpSetSsrcValue(send, ssrc, 0) == 0 && RtpSetPayload(send, 96) == 0 &&
             RtpSetClockRate(send, 90000) == 0 && RtpConfigCache(recv, RTP_CACHE_SORT) == 0 &&
             RtpSetRtcpHandle(send, rtcp) == 0 && RtpSetRtcpHandle(recv, rtcp) == 0 &&
             RtcpAttachRtpChannel(rtcp, send) == 0 && RtcpAttachRtpChannel(rtcp, recv) == 0 &&
             RtpConfigTransport(send, rtpTrans) == 0 && RtpConfigTransport(recv, rtpTrans) == 0 &&
             RtcpConfigTransport(rtcp, rtcpTrans) == 0 && TransportUserControl(rtpTrans, send, 1) == 0 &&
             TransportUserControl(rtpTrans, recv, 1) == 0 && TransportUserControl(rtcpTrans, rtcp, 1) == 0 &&
             RtpSetIsRunning(send, 1) == 0 && RtpSetIsRunning(recv, 1) == 0;
    }
    ~Channel()
    {
        for (u32 *h : {&send, &recv, &rtcp, &rtpTrans, &rtcpTrans}) {
            if (*h != 0) {
                (void)RtpDestoryInstance(h);
            }
        }
        (void)OsMutexDestroy(&lock);
    }
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    void PointAt(const Channel &peer)
    {
        TransAddr rtpTo = Loopback(peer.rtpPort);
        TransAddr rtcpTo = Loopback(peer.rtcpPort);
        (void)TransportAttachTxAddr(rtpTrans, send, &rtpTo);
        (void)TransportSetRemoteAddr(rtpTrans, &rtpTo, 0);
        (void)TransportSetRemoteAddr(rtcpTrans, &rtcpTo, 0);
    }

    // n application packets of bytes each to the send path; false when one was refused.
    bool Write(u32 n, u32 bytes)
    {
        for (u32 i = 0; i < n; i++) {
            RTP_BUFFER *b = RtpAllocBufferType();
            if (b == nullptr) {
                return false;
            }
            rtp_test::WritePacket(b, 96, static_cast<u16>(appSeq), appSeq * 3000, bytes, kFill);
            appSeq++;
            if (RtpSendBuffer(send, b, kSendFlags) != 0) {
                RtpFreeBuffer(b);
                return false;
            }
        }
        return true;
    }

    // Packets the receive path gives in order, freed; each must be whole,
    // its payload the bytes Write put in. bad counts those that are not.
    u32 Read()
    {
        u32 n = 0;
        RTP_BUFFER *b = nullptr;
        while (RtpRecvBuffer(recv, &b, RTP_RECV_IN_ORDER) == 0) {
            static const std::vector<u8> payload(kPacketBytes, kFill);
            const bool whole = b->dataLen == kPacketBytes &&
                               std::memcmp(b->pData + RTP_HDR_LEN, payload.data(), kPacketBytes - RTP_HDR_LEN) == 0;
            bad += whole ? 0 : 1;
            RtpFreeBuffer(b);
            n++;
        }
        return n;
    }
    u32 bad = 0;
};

// Reads tx's datagrams on rx until rx's receive path has given want more
// packets; false when none came for a second.
bool Take(Channel &rx, u32 want)
{
    u32 got = 0;
    while (got < want) {
        got += rx.Read();
        if (got >= want) {
            break;
        }
        pollfd p = {TransRec(rx.rtpTrans)->Socket, POLLIN, 0};
        int r = poll(&p, 1, 1000);
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            // held back at the start of a stream: the read gives them in time
            if (rx.Read() == 0 && TransRec(rx.rtpTrans)->cnt.RxNum == 0) {
                return false;
            }
            continue;
        }
        TransportReadDataFromNetwork(rx.rtpTrans, 1);
    }
    return true;
}

// kBatchesPerRepetition batches; packets per second.
bool Packets(const std::function<bool(std::string *)> &batch, bench::Figures *figures, std::string *error)
{
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kBatchesPerRepetition; i++) {
        if (!batch(error)) {
            return false;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (*figures)["packets_per_s"] = static_cast<double>(kBatchesPerRepetition * kBatch) / seconds;
    return true;
}

// The stack's batches beside the bare loop's, interleaved; run it on one
// pinned core (taskset -c N) for the single-core figure.
void BM_StackVsBareMmsg(benchmark::State &state)
{
    if (!StackUp()) {
        state.SkipWithError("stack");
        return;
    }
    auto tx = std::make_unique<Channel>(0x51515151);
    auto rx = std::make_unique<Channel>(0x52525252);
    if (!tx->ok || !rx->ok) {
        state.SkipWithError("channel");
        return;
    }
    tx->PointAt(*rx);
    rx->PointAt(*tx);
    // the first batch passes the receive path's hold-back of a new stream
    if (!tx->Write(kBatch, kPacketBytes) ||
        TransportSendData2Network(tx->rtpTrans, -1, TRANS_PORT_TYPE_RTP) <= 0 || !Take(*rx, kBatch)) {
        state.SkipWithError("first batch");
        return;
    }
    auto bare = std::make_unique<BareLoop>();
    if (!bare->sockets.ok()) {
        state.SkipWithError("socket");
        return;
    }
    const auto stackBatch = [&](std::string *error) {
        if (!tx->Write(kBatch, kPacketBytes)) {
            *error = "send path";
            return false;
        }
        (void)TransportSendData2Network(tx->rtpTrans, -1, TRANS_PORT_TYPE_RTP);
        if (!Take(*rx, kBatch)) {
            *error = "receive path";
            return false;
        }
        if (rx->bad != 0) {
            *error = std::to_string(rx->bad) + " packets came out changed";
            return false;
        }
        return true;
    };
    bench::Pair pair;
    pair.nameA = "stack";
    pair.a = [&](bench::Figures *figures, std::string *error) { return Packets(stackBatch, figures, error); };
    pair.nameB = "bare";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return Packets([&](std::string *why) { return bare->Batch(why); }, figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_StackVsBareMmsg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// CPU seconds of the clock: the thread's own (the channels' work) or the
// whole process's (with the key-management server and the message system).
double CpuSeconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    return bench::CpuSeconds(clock);
}

// 34 open channels, each reporting to its neighbour, for the window.
void BM_IdleChannels(benchmark::State &state)
{
    if (!StackUp()) {
        state.SkipWithError("stack");
        return;
    }
    const int kChannels = 34;
    std::vector<std::unique_ptr<Channel>> channels;
    for (int i = 0; i < kChannels; i++) {
        channels.push_back(std::make_unique<Channel>(0x70000000u + static_cast<u32>(i)));
        if (!channels.back()->ok) {
            state.SkipWithError("channel");
            return;
        }
    }
    for (int i = 0; i < kChannels; i++) {
        channels[i]->PointAt(*channels[i ^ 1]);
    }
    // One epoll set holds every socket: a wait costs the same however many
    // channels are open, and only ready sockets are visited.
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) {
        state.SkipWithError("epoll");
        return;
    }
    for (auto &c : channels) {
        for (u32 t : {c->rtpTrans, c->rtcpTrans}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = t;
            if (epoll_ctl(ep, EPOLL_CTL_ADD, TransRec(t)->Socket, &ev) != 0) {
                state.SkipWithError("epoll_ctl");
                close(ep);
                return;
            }
        }
    }
    epoll_event ready[2 * kChannels];
    double cpu = 0;
    double process = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const auto end = begin + std::chrono::seconds(g_idleSeconds);
        const double cpuStart = CpuSeconds();
        const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        auto nextRound = begin;
        auto nextReport = begin;
        while (std::chrono::steady_clock::now() < end) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextReport) {
                for (auto &c : channels) {
                    (void)RtcpNetworkFeedback(c->rtcp);
                }
                nextReport += std::chrono::seconds(1);
            }
            if (now >= nextRound) {
                for (auto &c : channels) {
                    (void)TransportSendData2Network(c->rtpTrans, 10000, TRANS_PORT_TYPE_RTP);
                    (void)TransportSendData2Network(c->rtcpTrans, 10000, TRANS_PORT_TYPE_OTHER);
                    TransportTicks(c->rtpTrans, 10000);
                }
                nextRound += std::chrono::milliseconds(10);
            }
            // rounded up to whole milliseconds: a wait rounded down would spin out each round's last one
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(nextRound - now).count();
            const int ms = ns > 0 ? static_cast<int>((ns + 999999) / 1000000) : 0;
            const int n = epoll_wait(ep, ready, 2 * kChannels, ms);
            for (int i = 0; i < n; i++) {
                TransportReadDataFromNetwork(ready[i].data.u32, 1);
            }
            for (auto &c : channels) {
                (void)c->Read();
            }
        }
        cpu += CpuSeconds() - cpuStart;
        process += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    }
    close(ep);
    const double window = g_idleSeconds * static_cast<double>(state.iterations());
    state.counters["cpu%"] = benchmark::Counter(100.0 * cpu / window);
    state.counters["process_cpu%"] = benchmark::Counter(100.0 * process / window);
    state.counters["window_s"] = g_idleSeconds;
}
BENCHMARK(BM_IdleChannels)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    // --idle-window=S is this program's own; the rest go to the library.
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        const char *flag = "--idle-window=";
        if (strncmp(argv[i], flag, strlen(flag)) == 0) {
            int s = atoi(argv[i] + strlen(flag));
            if (s <= 0) {
                fprintf(stderr, "bad %s\n", argv[i]);
                return 1;
            }
            g_idleSeconds = s;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);   // argv[argc] is null, as the library expects
    const int result = bench::RunBenchmarks(n, args.data());
    StackDown();
    return result;
}
