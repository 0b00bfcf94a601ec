// The media-process data path at 20 Mbit/s of 1200-byte packets over
// loopback UDP, and the idle cost of its threads. The bare case sends the
// same packets at the same rate with sendto and takes them back with recv
// on one thread: the floor any path pays, the reference the path case is
// read against. The path case writes them through
// StrmWriteData, lets the stream layer's own threads send and receive them
// (the send tick "RTP_SENDRECV", the receive thread "RTP_RECV") and reads
// them back with StrmReadData. Both give the delivered rate and the
// process's CPU time as a share of one core, and that share per Mbit/s.
// The idle case holds 34 channels of one user open, enabled and silent,
// and gives the CPU share of the whole process over its window. The NACK
// case times the answer to a NACK of a stream fed from a queue of its own
// pool.
// Windows: --rate-window=S (default 5) and --idle-window=S (default 3; 30
// for the full figure).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_media.h"
#include "bench_udp.h"
#include "keym_server.h"
#include "mp_stream_path.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "os_timer.h"
#include "rtp_hdr.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_send.h"
#include "tests/rtp_test_net.h"

namespace {

constexpr u32 kPacketBytes = 1200;
constexpr double kTargetMbps = 20.0;
constexpr u32 kPoolBuffers = 4096;
constexpr u32 kRoundMs = 10;
int g_rateSeconds = 5;
int g_idleSeconds = 3;
char g_dir[] = "/tmp/mppathbenchXXXXXX";
bool g_up = false;

double ProcessCpu()
{
    return bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Packets per round for the target rate: 20 Mbit/s is 2083 packets a second.
u32 PacketsPerRound()
{
    return static_cast<u32>(kTargetMbps * 1e6 / (kPacketBytes * 8.0) * kRoundMs / 1000.0 + 0.5);
}

// Each iteration of the case runs round every kRoundMs over the rate
// window, or until a round fails; the time that took and the process's CPU
// time over it are added.
void TimedRounds(benchmark::State &state, const std::function<bool()> &round, double *seconds, double *cpu)
{
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const auto end = begin + std::chrono::seconds(g_rateSeconds);
        const double cpu0 = ProcessCpu();
        auto next = begin;
        while (std::chrono::steady_clock::now() < end && round()) {
            next += std::chrono::milliseconds(kRoundMs);
            std::this_thread::sleep_until(next);
        }
        *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        *cpu += ProcessCpu() - cpu0;
    }
}

void Report(benchmark::State &state, u64 packets, double seconds, double cpu)
{
    const double mbps = static_cast<double>(packets) * kPacketBytes * 8.0 / seconds / 1e6;
    const double share = 100.0 * cpu / seconds;
    state.counters["Mbit/s"] = mbps;
    state.counters["cpu%"] = share;
    state.counters["cpu%_per_Mbit/s"] = mbps > 0 ? share / mbps : 0;
}

// ---- the bare loop ----

void BM_BareUdpAt20Mbps(benchmark::State &state)
{
    bench::SocketPair sockets;
    if (!sockets.ok()) {
        state.SkipWithError("socket");
        return;
    }
    std::vector<unsigned char> out(kPacketBytes, 0x5a);
    std::vector<unsigned char> in(2048);
    const u32 perRound = PacketsPerRound();
    u64 packets = 0;
    double seconds = 0;
    double cpu = 0;
    TimedRounds(
        state,
        [&] {
            for (u32 i = 0; i < perRound; i++) {
                (void)sendto(sockets.tx, out.data(), out.size(), 0,
                             reinterpret_cast<sockaddr *>(&sockets.rxAddr), sizeof(sockets.rxAddr));
            }
            while (recv(sockets.rx, in.data(), in.size(), MSG_DONTWAIT) > 0) {
                packets++;
            }
            return true;
        },
        &seconds, &cpu);
    Report(state, packets, seconds, cpu);
}
BENCHMARK(BM_BareUdpAt20Mbps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---- the stream layer ----

// Logs, the message system as "MediaProcess", the key-management server,
// the timer manager, the stream task and the RTP pool, once per program.
bool LayerUp()
{
    static bool tried = false;
    if (tried) {
        return g_up;
    }
    tried = true;
    if (!bench::MediaProcessUp(g_dir) || OsTmrManagerInit(0, 10000, 0) != 0) {
        return false;
    }
    if (OsMsgRegTask(MP_STREAM_TASK_NAME, 0, STRM_MsgHandle) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName(MP_STREAM_TASK_NAME); }).detach();
    g_up = bench::RtpPoolUp("mppathbench", kPoolBuffers) && STRM_TaskRun([](u32, u32, u64) {}, nullptr) == 0;
    return g_up;
}

// The layer up and a conference user in *user, with a user bandwidth of
// kbps unless 0; false, with the case's error given, when either failed.
bool LayerUser(benchmark::State &state, u32 kbps, u32 *user)
{
    if (!LayerUp()) {
        state.SkipWithError("stream layer");
        return false;
    }
    if (StreamInitStrmUser(MP_USER_CONF, user) != 0 || (kbps != 0 && StreamSetMaxUserBandwidth(*user, kbps) != 0)) {
        state.SkipWithError("user");
        return false;
    }
    return true;
}

void LayerDown()
{
    if (g_up) {
        StrmCleanAllResource();
        (void)RtpApiDeInitBufferQueue();
    }
    bench::RemoveDir(g_dir, sizeof(g_dir));
}

using rtp_test::Loopback;

// A stream of the user with its RTP instance on a transport of its own,
// waited on by the receive thread, as the channel configuration builds it.
struct Stream {
    u32 strmNo;
    u32 trans = 0;
    u32 rtp = 0;
    u16 port = 0;
    bool ok = false;

    Stream(u32 userId, u32 number, u32 ssrc) : strmNo(number)
    {
        if (StreamAddStrmToUser(userId, strmNo) != 0) {
            return;
        }
        StrmChannel *ch = StrmCheckChannelByStrmNo(strmNo);
        TransLocalConfig cfg{};
        cfg.addrinfo = Loopback(0);
        cfg.recvMode = STRM_TRANS_CLASS_RECV;
        if (ch == nullptr ||
            RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &trans, 0) != 0 ||
            TransportSetLocalAddr(trans, &cfg) != 0 ||
            RtpCreateInstance(ch, &g_strm.lock, RTP_KIND_RTP, MP_STRM_DIR(strmNo), &rtp, strmNo) != 0) {
            return;
        }
        port = ntohs(cfg.addrinfo.in4.sin_port);
        const bool recv = MP_STRM_DIR(strmNo) == MP_DIR_RECV;
        if (RtpSetSsrcValue(rtp, ssrc, 0) != 0 || RtpSetPayload(rtp, 96) != 0 || RtpSetClockRate(rtp, 90000) != 0 ||
            (recv && RtpConfigCache(rtp, RTP_CACHE_SORT) != 0) || RtpConfigTransport(rtp, trans) != 0 ||
            TransportSetPortType(trans, rtp, MP_STRM_TYPE(strmNo)) != 0 || !StrmLockChannel(ch)) {
            return;
        }
        ch->rtp = rtp;
        ch->rtpTrans = trans;
        ch->payload = 96;
        for (u32 i = 0; i < STRM_CHANNEL_NUM; i++) {
            if (ch->owner->rtpTrans[i].handle == 0) {
                ch->owner->rtpTrans[i].handle = trans;
                ch->owner->rtpTrans[i].refs = 1;
                break;
            }
        }
        StrmUnlockChannel(ch);
        ok = StreamEnableStrm(strmNo) == 0;
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    void PointAt(const Stream &peer)
    {
        TransAddr to = Loopback(peer.port);
        (void)TransportAttachTxAddr(trans, rtp, &to);
        (void)TransportSetRemoteAddr(trans, &to, 0);
    }
};

RTP_BUFFER *Packet(u16 seq)
{
    RTP_BUFFER *b = RtpAllocBufferType();
    if (b == nullptr) {
        return nullptr;
    }
    rtp_test::WritePacket(b, 96, seq, 0, kPacketBytes, 0x5a);
    return b;
}

void BM_DataPathAt20Mbps(benchmark::State &state)
{
    u32 user = 0;
    // The paced send tick gives video a budget only under a user bandwidth.
    if (!LayerUser(state, 100000, &user)) {
        return;
    }
    {
        const u32 txNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        const u32 rxNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        Stream tx(user, txNo, 0x51515151);
        Stream rx(user, rxNo, 0x52525252);
        if (!tx.ok || !rx.ok) {
            state.SkipWithError("streams");
            return;
        }
        tx.PointAt(rx);
        rx.PointAt(tx);
        const u32 perRound = PacketsPerRound();
        std::vector<void *> in(perRound);
        std::vector<void *> out(STRM_READ_MAX);
        for (auto &b : out) {
            b = RtpAllocBufferType();
        }
        for (u32 i = 0; i < perRound; i++) {
            in[i] = Packet(static_cast<u16>(i));
        }
        u64 packets = 0;
        double seconds = 0;
        double cpu = 0;
        TimedRounds(
            state,
            [&] {
                if (StrmWriteData(txNo, in.data(), perRound) != 0) {
                    state.SkipWithError("write");
                    return false;
                }
                u32 n = 0;
                while ((n = StrmReadData(rxNo, out.data(), STRM_READ_MAX)) > 0) {
                    packets += n;
                }
                return true;
            },
            &seconds, &cpu);
        if (packets == 0) {
            state.SkipWithError("no packet came through the path");
        }
        Report(state, packets, seconds, cpu);
        for (void *b : in) {
            RtpFreeBuffer(static_cast<RTP_BUFFER *>(b));
        }
        for (void *b : out) {
            RtpFreeBuffer(static_cast<RTP_BUFFER *>(b));
        }
    }
    (void)StreamDeInitStrmUser(user);
}
BENCHMARK(BM_DataPathAt20Mbps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A video send stream that reads a queue with a pool of its own (as the RTP
// channel's queue is), in NACK mode, sending to a plain UDP socket: each
// round one packet goes through the queue and the one sent four rounds
// before is NACKed; the time from the NACK to the copy's arrival, median
// and p95 over the rounds (the send tick paces both).
void BM_NackAnswerFromAQueueOfItsOwnPool(benchmark::State &state)
{
    u32 user = 0;
    if (!LayerUser(state, 100000, &user)) {
        return;
    }
    {
        const u32 txNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        Stream tx(user, txNo, 0x53535353);
        const int sink = socket(AF_INET, SOCK_DGRAM, 0);
        TransAddr at = Loopback(0);
        socklen_t len = sizeof(at.in4);
        OsShmQueAttr attr{};
        attr.sizeType = 1;
        attr.buffNum = 256;
        u32 queue = 0;
        if (!tx.ok || sink < 0 || bind(sink, &at.sa, sizeof(at.in4)) != 0 || getsockname(sink, &at.sa, &len) != 0 ||
            OsShmAdvancedBuffCreateQueue(&attr, &queue) != 0 || RtpApiActivateBufferQue(queue, 1) != 0 ||
            RtpConfigCache(tx.rtp, RTP_CACHE_NACK) != 0 || RtpUpdateJitterBuffer(tx.rtp, 2000) != 0 ||
            StreamBindStrmToQueue(txNo, queue, 1) != 0) {
            state.SkipWithError("stream, queue or socket");
            if (sink >= 0) {
                close(sink);
            }
            return;
        }
        (void)TransportAttachTxAddr(tx.trans, tx.rtp, &at);
        (void)TransportSetRemoteAddr(tx.trans, &at, 0);
        timeval wait{0, 200000};
        (void)setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::vector<double> delays;
        u16 sent = 0;
        // The sequence number of the next datagram, -1 when none came.
        auto receive = [&]() -> int {
            u8 b[2048];
            const ssize_t n = recv(sink, b, sizeof(b), 0);
            return n < 12 ? -1 : (b[2] << 8) | b[3];
        };
        for (auto _ : state) {
            for (int round = 0; round < 400; round++) {
                RTP_BUFFER *b = OsShmAdvancedMemAllocBuffer(queue, 0);
                RTP_BUFFER *pkt = Packet(++sent);
                const bool queued = b != nullptr && pkt != nullptr && RtpDeepCopyBuffer(pkt, b) == 0 &&
                                    RtpApiWriteBufferQue(queue, b) == 0;
                RtpFreeBuffer(pkt);
                const int seq = queued ? receive() : -1;
                if (seq < 0) {
                    state.SkipWithError("the queue's packet did not come");
                    break;
                }
                if (round < 4) {
                    continue;
                }
                const RtcpNackItem nack{static_cast<u16>(seq - 4), 0};
                const auto from = std::chrono::steady_clock::now();
                RtpLiRecvRtpFb(tx.rtp, 0, RTCP_FMT_NACK, 1, &nack);
                int again = receive();
                while (again >= 0 && again != nack.pid) {
                    again = receive();
                }
                if (again < 0) {
                    state.SkipWithError("the NACKed packet did not come");
                    break;
                }
                delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
                                     .count());
            }
        }
        close(sink);
        if (!delays.empty()) {
            std::sort(delays.begin(), delays.end());
            state.counters["median_ms"] = delays[delays.size() / 2];
            state.counters["p95_ms"] = delays[delays.size() * 95 / 100];
            state.counters["nacks"] = static_cast<double>(delays.size());
        }
    }
    (void)StreamDeInitStrmUser(user);
}
BENCHMARK(BM_NackAnswerFromAQueueOfItsOwnPool)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 34 channels of one user (17 send and 17 receive streams of the video
// session), enabled and silent, for the window.
void BM_IdleChannels(benchmark::State &state)
{
    u32 user = 0;
    if (!LayerUser(state, 0, &user)) {
        return;
    }
    {
        const u32 kPairs = STRM_CHANNEL_NUM / 2;
        std::vector<std::unique_ptr<Stream>> streams;
        for (u32 i = 0; i < kPairs; i++) {
            streams.push_back(std::make_unique<Stream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 10 + i),
                                                       0x70000000u + i));
            streams.push_back(std::make_unique<Stream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 10 + i),
                                                       0x71000000u + i));
            if (!streams[2 * i]->ok || !streams[2 * i + 1]->ok) {
                state.SkipWithError("streams");
                return;
            }
            streams[2 * i]->PointAt(*streams[2 * i + 1]);
            streams[2 * i + 1]->PointAt(*streams[2 * i]);
        }
        double cpu = 0;
        for (auto _ : state) {
            const double cpu0 = ProcessCpu();
            std::this_thread::sleep_for(std::chrono::seconds(g_idleSeconds));
            cpu += ProcessCpu() - cpu0;
        }
        const double window = g_idleSeconds * static_cast<double>(state.iterations());
        state.counters["process_cpu%"] = 100.0 * cpu / window;
        state.counters["channels"] = static_cast<double>(streams.size());
        state.counters["window_s"] = g_idleSeconds;
    }
    (void)StreamDeInitStrmUser(user);
}
BENCHMARK(BM_IdleChannels)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

bool TakeSeconds(const char *arg, const char *flag, int *out)
{
    if (strncmp(arg, flag, strlen(flag)) != 0) {
        return false;
    }
    *out = atoi(arg + strlen(flag));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // --rate-window=S and --idle-window=S are this program's own; the rest go to the library.
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (TakeSeconds(argv[i], "--rate-window=", &g_rateSeconds) ||
            TakeSeconds(argv[i], "--idle-window=", &g_idleSeconds)) {
            if (g_rateSeconds <= 0 || g_idleSeconds <= 0) {
                fprintf(stderr, "bad %s\n", argv[i]);
                return 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int result = bench::RunBenchmarks(n, args.data());
    LayerDown();
    return result;
}
