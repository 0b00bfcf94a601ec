// Shared by the data-path tests: a forked child that is process
// "MediaProcess" with the stream layer started over the RTP pool, the
// key-management stand-in, the stream task on a thread of its own and
// (when asked) the log server; and a stream of that layer whose RTP
// instance sits on a transport of its own on a free port of 127.0.0.1, as
// the addressing and channel configuration build it.
#ifndef MP_STREAM_PATH_FIXTURE_H
#define MP_STREAM_PATH_FIXTURE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keym_server.h"
#include "media_process_log.h"
#include "mp_stream_fixture.h"
#include "mp_stream_path.h"
#include "nuvi_testing_services.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "rtp_hdr.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_test_net.h"
#include "rtp_test_pool.h"

namespace mppath {

constexpr u32 kPoolBuffers = 2048;
constexpr u8 kPt = 96;

struct ChildOptions {
    bool logs = false;              // the log server and the server's logs
    std::function<void()> before;   // runs first in the child (rights, limits)
    StreamNotifyCallback callback = mpstream::RecordingCallback;  // the layer's server callback
};

// Runs body in a child with the layer started; with logs, *logs is the
// fixture whose texts the body reads.
inline void InPathChild(const std::function<void(mp_test::LogFixture *)> &body, ChildOptions opt = {})
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(200);
        if (opt.before) {
            opt.before();
        }
        mp_test::LogFixture logs;
        nuvi::testing::TempDir tmp;
        if (opt.logs) {
            ASSERT_NO_FATAL_FAILURE(logs.Start());
        } else {
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
            ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        }
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        nuvi::testing::TaskLoop streamTask(MP_STREAM_TASK_NAME, STRM_MsgHandle);
        rtp_test::Pool pool(kPoolBuffers);
        ASSERT_TRUE(pool.ok());
        ASSERT_EQ(0u, STRM_TaskRun(opt.callback, nullptr));
        body(opt.logs ? &logs : nullptr);
        StrmCleanAllResource();
    });
}

// A user of the layer with a bandwidth above every burst the tests send:
// the send tick paces video and aux by the user's bandwidth, and a new
// user has none.
constexpr u32 kUserKbps = 100000;

inline u32 InitUser(u32 type)
{
    const u32 id = mpstream::InitUser(type);
    EXPECT_EQ(0u, StreamSetMaxUserBandwidth(id, kUserKbps)) << type;
    return id;
}

// Runs body as InPathChild does, for a conference user of the layer.
inline void InUserChild(const std::function<void(u32 user)> &body, ChildOptions opt = {})
{
    InPathChild([&](mp_test::LogFixture *) { body(InitUser(MP_USER_CONF)); }, std::move(opt));
}

using rtp_test::Loopback;
using rtp_test::TransRec;

// One stream of a user with its RTP instance on a transport of its own,
// waited on by the receive thread (class 0) or polled by the tick (1).
struct PathStream {
    u32 strmNo = 0;
    StrmChannel *ch = nullptr;
    u32 rtpTrans = 0;
    u32 rtp = 0;
    u16 port = 0;

    PathStream(u32 userId, u32 number, u32 transClass = STRM_TRANS_CLASS_RECV, u32 ssrc = 0x5A5A0001,
               bool enable = true)
        : strmNo(number)
    {
        EXPECT_EQ(0u, StreamAddStrmToUser(userId, strmNo));
        ch = StrmCheckChannelByStrmNo(strmNo);
        EXPECT_NE(nullptr, ch);
        if (ch == nullptr) {
            return;
        }
        const u32 type = MP_STRM_TYPE(strmNo);
        const u32 dir = MP_STRM_DIR(strmNo);
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &rtpTrans, 0));
        TransLocalConfig cfg{};
        cfg.addrinfo = Loopback(0);
        cfg.recvMode = transClass;
        EXPECT_EQ(0u, TransportSetLocalAddr(rtpTrans, &cfg));
        port = ntohs(cfg.addrinfo.in4.sin_port);
        int bufBytes = 4 << 20;
        (void)setsockopt(TransRec(rtpTrans)->Socket, SOL_SOCKET, SO_RCVBUF, &bufBytes, sizeof(bufBytes));
        EXPECT_EQ(0u, RtpCreateInstance(ch, &g_strm.lock, RTP_KIND_RTP, dir, &rtp, strmNo));
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp, ssrc, 0));
        EXPECT_EQ(0u, RtpSetPayload(rtp, kPt));
        EXPECT_EQ(0u, RtpSetClockRate(rtp, 90000));
        if (dir == MP_DIR_RECV) {
            EXPECT_EQ(0u, RtpConfigCache(rtp, RTP_CACHE_SORT));
        }
        EXPECT_EQ(0u, RtpConfigTransport(rtp, rtpTrans));
        EXPECT_EQ(0u, TransportSetPortType(rtpTrans, rtp, type));
        EXPECT_TRUE(StrmLockChannel(ch));
        ch->rtp = rtp;
        ch->rtpTrans = rtpTrans;
        ch->payload = kPt;
        StrmSession *session = ch->owner;
        for (u32 i = 0; i < STRM_CHANNEL_NUM; i++) {
            if (session->rtpTrans[i].handle == 0) {
                session->rtpTrans[i].handle = rtpTrans;
                session->rtpTrans[i].refs = 1;
                break;
            }
        }
        StrmUnlockChannel(ch);
        if (enable) {
            EXPECT_EQ(0u, StreamEnableStrm(strmNo));
        }
    }
    PathStream(const PathStream &) = delete;
    PathStream &operator=(const PathStream &) = delete;

    void PointAt(const PathStream &peer)
    {
        TransAddr to = Loopback(peer.port);
        EXPECT_EQ(0u, TransportAttachTxAddr(rtpTrans, rtp, &to));
        EXPECT_EQ(0u, TransportSetRemoteAddr(rtpTrans, &to, 0));
    }

    u32 RxNum() const
    {
        OsMutex *lock = nullptr;
        TransportInstance *t = TransLock(rtpTrans, nullptr, &lock);
        u32 n = t != nullptr ? t->cnt.RxNum : 0;
        if (t != nullptr) {
            (void)OsMutexUnLock(lock);
        }
        return n;
    }
    u32 TxNum() const
    {
        OsMutex *lock = nullptr;
        TransportInstance *t = TransLock(rtpTrans, nullptr, &lock);
        u32 n = t != nullptr ? t->cnt.TxNum : 0;
        if (t != nullptr) {
            (void)OsMutexUnLock(lock);
        }
        return n;
    }
};

// Unread packets leave a receive stream's jitter buffer a window after they
// came. A test that reads them later than a loaded machine may let it gives
// the stream a window longer than any of its waits.
constexpr u32 kUnreadKeptMs = 60000;

inline void KeepUnread(const PathStream &rx)
{
    EXPECT_EQ(0u, RtpUpdateJitterBuffer(rx.rtp, kUnreadKeptMs));
}

// A buffer of the RTP pool holding an RTP packet of bytes in all.
inline RTP_BUFFER *Packet(u16 seq, u32 bytes = 200, u8 pt = kPt, u8 fill = 0x5A)
{
    RTP_BUFFER *b = RtpAllocBufferType();
    if (b == nullptr) {
        return nullptr;
    }
    rtp_test::WritePacket(b, pt, seq, seq * 3000u, bytes, fill);
    return b;
}

// n packets for the client's calls, sequence numbers from first on.
struct ClientBuffers {
    std::vector<void *> bufs;
    ClientBuffers(u32 n, u16 first = 1, u32 bytes = 200)
    {
        for (u32 i = 0; i < n; i++) {
            bufs.push_back(Packet(static_cast<u16>(first + i), bytes));
        }
    }
    // Empty buffers for reads.
    static ClientBuffers Empty(u32 n)
    {
        ClientBuffers c(0);
        for (u32 i = 0; i < n; i++) {
            c.bufs.push_back(RtpAllocBufferType());
        }
        return c;
    }
    ~ClientBuffers()
    {
        for (void *b : bufs) {
            RtpFreeBuffer(static_cast<RTP_BUFFER *>(b));
        }
    }
    ClientBuffers(const ClientBuffers &) = delete;
    ClientBuffers(ClientBuffers &&o) noexcept : bufs(std::move(o.bufs)) {}
    void **data() { return bufs.data(); }
    u32 size() const { return static_cast<u32>(bufs.size()); }
};

// Reads the stream until want packets came (bounded); their sequence numbers.
inline std::vector<u16> ReadUntil(u32 strmNo, u32 want, u32 perCall = 128)
{
    std::vector<u16> seqs;
    ClientBuffers out = ClientBuffers::Empty(perCall);
    (void)nuvi::testing::WaitFor([&] {
        u32 n = StrmReadData(strmNo, out.data(), perCall);
        EXPECT_LE(n, STRM_READ_MAX);
        for (u32 i = 0; i < n; i++) {
            const RTP_BUFFER *b = static_cast<RTP_BUFFER *>(out.bufs[i]);
            seqs.push_back(static_cast<u16>((b->pData[2] << 8) | b->pData[3]));
        }
        return seqs.size() >= want;
    });
    return seqs;
}

inline u32 EventsOf(u32 event, u32 strmNo, std::vector<u64> *data = nullptr)
{
    std::lock_guard<std::mutex> lock(mpstream::NotifiedMutex());
    u32 n = 0;
    for (const auto &e : mpstream::NotifiedEvents()) {
        if (e.event == event && e.strmNo == strmNo) {
            n++;
            if (data != nullptr) {
                data->push_back(e.data);
            }
        }
    }
    return n;
}

}  // namespace mppath

#endif  // MP_STREAM_PATH_FIXTURE_H
