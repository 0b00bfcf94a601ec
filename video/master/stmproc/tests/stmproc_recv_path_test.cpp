// The receive path through the booted VSPR (0x6014 in, 0x601D frames out to a
// recording VDECSTM) and the discard rules and I-frame requests on a record
// of the test's own under an injected clock (requests and reports go through
// VSPR to the recording VCTL).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "jvqv_codec_dec.h"
#include "jvqv_stmproc.h"
#include "jvqv_stmproc_internal.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

constexpr u32 kSyncDec = 27;  // a channel whose I-frame reports mark that VSPR took what came before

std::atomic<u32> g_now{100000};
u32 Now()
{
    return g_now.load();
}

// An RTP packet around payload with cc CSRC words.
Bytes Rtp(u16 seq, u32 ts, bool marker, const Bytes &payload, u8 cc = 0)
{
    Bytes p = sptest::Rtp(seq, ts, marker, Bytes(4u * cc, 0xcc));
    p[0] = static_cast<u8>(0x80u | cc);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A NAL unit: header byte(s), then body.
Bytes Unit(std::initializer_list<u8> head, size_t body = 20, u8 fill = 0x5a)
{
    Bytes u(head);
    u.insert(u.end(), body, fill);
    return u;
}

u32 CreateDec(Booted &e, const tagJVQV_STMPROC_DEC_CONFIG_S &c)
{
    return e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), JVQV_STMPROC_BUF_MSG);
}

// Two booted channels: the one under test and the sync channel, with a recording VDECSTM.
struct Rig {
    explicit Rig(u32 decNo, u32 stmType = 0) : dec(decNo)
    {
        vdec = std::make_unique<sptest::FakeTask>("VDECSTM");
        tagJVQV_STMPROC_DEC_CONFIG_S c = e.DecConfig(decNo);
        c.udwStmType = stmType;
        c.udwOutputMode = 2;  // not frozen
        EXPECT_EQ(0u, CreateDec(e, c));
        EXPECT_EQ(0u, CreateDec(e, e.DecConfig(kSyncDec)));
        EXPECT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 2));
        chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
        EXPECT_NE(nullptr, chn);
    }
    ~Rig() { vdec.reset(); }
    // VSPR has taken everything posted before.
    bool Sync() { return e.SyncVspr(kSyncDec); }
    std::vector<Got> Frames() const { return Of("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME); }

    Booted e;
    std::unique_ptr<sptest::FakeTask> vdec;
    u32 dec;
    JVQV_STMPROC_RECV_CHN_S *chn = nullptr;
};

TEST(StmProcRecvPathTest, ChecksLengthsCountsLossAndKeepsThePoolWhole)
{
    nuvi::testing::ExpectChildPasses([] {
    Rig r(5, 2);
    ASSERT_NE(nullptr, r.chn);
    const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
    const u32 frameFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);

    // Message lengths count packet and trailer; a refused one leaves the sequence state alone.
    struct Len {
        u32 claimed;
        bool passes;
    };
    const Len lens[] = {{24, false}, {25, true}, {2048, true}, {2049, false}};
    u16 seq = 500;
    for (const Len &l : lens) {
        SCOPED_TRACE(l.claimed);
        ++seq;
        Bytes pkt = Rtp(seq, 90u * seq, true, Unit({0x41, 0x9a}, JVQV_STMPROC_RTP_BUF_LEN));
        pkt.resize(std::max<size_t>(12, std::min<size_t>(l.claimed, JVQV_STMPROC_RTP_BUF_LEN) - 12));
        const u32 before = r.chn->stRunInfo.udwChnPreRtpSeqNum;
        ASSERT_EQ(0u, sptest::PostRecvRtp(pkt, r.dec, l.claimed));
        ASSERT_TRUE(r.Sync());
        EXPECT_EQ(l.passes ? seq : before, r.chn->stRunInfo.udwChnPreRtpSeqNum);
    }
    // Unknown decoder, and a CSRC list reaching the packet's end: refused.
    const u32 unvalid = g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK];
    const u32 kept = r.chn->stRunInfo.udwChnPreRtpSeqNum;
    ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(600, 90, false, Unit({0x41})), 19));
    ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(601, 90, false, {}, 1), r.dec));
    ASSERT_TRUE(r.Sync());
    EXPECT_EQ(kept, r.chn->stRunInfo.udwChnPreRtpSeqNum);
    EXPECT_EQ(unvalid + 1, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);

    // 10, 11, 13: one lost, once 13 has waited in the receive window for 12 in vain; 13 again and 12 too
    // late add nothing; 15 before 14 is no loss. The window's wait runs on the injected clock.
    JVQVStmProcAdaptSetMsClock(Now);
    r.chn->stRunInfo.udwChnPreRtpSeqNum = JVQV_INVALID_U32;
    r.chn->stOrder.udwNext = JVQV_INVALID_U32;
    r.chn->stRunInfo.udwChnLostPktNum = 0;
    const u32 *lost = &r.chn->stRunInfo.udwChnLostPktNum;  // VSPR writes it, the gap's timer too
    struct Loss {
        u16 seq;
        u32 lost;
    };
    const Loss losses[] = {{10, 0}, {11, 0}, {13, 0}};
    for (const Loss &l : losses) {
        SCOPED_TRACE(l.seq);
        ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(l.seq, 90u * l.seq, true, Unit({0x41, 0x9a})), r.dec));
        ASSERT_TRUE(r.Sync());
        EXPECT_EQ(l.lost, __atomic_load_n(lost, __ATOMIC_RELAXED));
    }
    g_now += JVQV_STMPROC_ORDER_WAIT_MS;
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return __atomic_load_n(lost, __ATOMIC_RELAXED) == 1; }));
    for (u16 seq : {13, 12, 15, 14}) {
        ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(seq, 90u * seq, true, Unit({0x41, 0x9a})), r.dec));
    }
    ASSERT_TRUE(r.Sync());
    EXPECT_EQ(1u, __atomic_load_n(lost, __ATOMIC_RELAXED));
    EXPECT_EQ(15u, r.chn->stRunInfo.udwChnPreRtpSeqNum);
    EXPECT_EQ(2u, __atomic_load_n(&r.chn->stOrder.udwStaleNum, __ATOMIC_RELAXED));
    JVQVStmProcAdaptSetMsClock(nullptr);
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) == frameFree; }));
    });
}

// SPS, PPS and IDR in three packets, the marker on the last, then the next frame's first slice.
std::vector<Bytes> TwoFrames(u16 seq)
{
    return {Rtp(seq, 3000, false, Unit({0x67, 0x42}, 8)), Rtp(seq + 1, 3000, false, Unit({0x68}, 4)),
            Rtp(seq + 2, 3000, true, Unit({0x65, 0x88}, 40)), Rtp(seq + 3, 6000, true, Unit({0x41, 0x9a}, 30))};
}

TEST(StmProcRecvPathTest, FramesLeaveAtTheMarkerOrAtTheNextStartByStreamType)
{
    struct Case {
        u32 stmType;
        size_t framesAfterFirst;  // frames at VDECSTM once the IDR with its marker is in
    };
    for (const Case c : {Case{2, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.stmType);
        nuvi::testing::ExpectChildPasses([c] {
        Rig r(3, c.stmType);
        ASSERT_NE(nullptr, r.chn);
        const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
        const std::vector<Bytes> pkts = TwoFrames(100);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(0u, sptest::PostRecvRtp(pkts[i], r.dec));
        }
        ASSERT_TRUE(r.Sync());
        // A frame reaches VDECSTM on that task's own thread.
        if (c.framesAfterFirst > 0) {
            ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, c.framesAfterFirst));
        }
        ASSERT_EQ(c.framesAfterFirst, r.Frames().size());
        ASSERT_EQ(0u, sptest::PostRecvRtp(pkts[3], r.dec));
        ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 1));
        const Got f = r.Frames()[0];
        Bytes want(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S), 0);
        for (size_t i = 0; i < 3; ++i) {
            const Bytes start = {0, 0, 0, 1};
            want.insert(want.end(), start.begin(), start.end());
            want.insert(want.end(), pkts[i].begin() + 12, pkts[i].end());
        }
        ASSERT_EQ(want.size(), f.payload.size());
        EXPECT_TRUE(std::equal(want.begin() + 36, want.end(), f.payload.begin() + 36));
        JVQV_STMPROC_RAW_STM_HEAD_S head{};
        std::memcpy(&head, f.payload.data(), sizeof(head));
        EXPECT_EQ(3u, head.udwDecNo);
        EXPECT_EQ(3000u, head.udwTimeStamp);
        EXPECT_EQ(10u, head.usSpsLen);
        EXPECT_EQ(5u, head.usPpsLen);
        EXPECT_TRUE(
            nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
        });
    }
}

TEST(StmProcRecvPathTest, BrokenFramesAreDroppedAndAFrameNeverPassesItsBuffer)
{
    nuvi::testing::ExpectChildPasses([] {
    Rig r(4, 2);
    ASSERT_NE(nullptr, r.chn);
    const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
    const u32 frameFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    u16 seq = 1;
    auto post = [&](u32 ts, bool marker, const Bytes &payload) { return sptest::PostRecvRtp(Rtp(seq++, ts, marker, payload), r.dec); };

    // A PACSI unit alone gives nothing; an FU-A middle where a frame starts is dropped.
    ASSERT_EQ(0u, post(90, true, Unit({0x7e}, 10)));
    ASSERT_EQ(0u, post(90, true, Unit({0x7c, 0x05}, 10)));
    // An SPS while the frame before had no marker drops that frame.
    ASSERT_EQ(0u, post(180, false, Unit({0x67, 0x42}, 8)));
    ASSERT_EQ(0u, post(180, false, Unit({0x67, 0x42}, 8)));
    ASSERT_TRUE(r.Sync());
    EXPECT_TRUE(r.Frames().empty());

    // A frame filled past its buffer keeps its first part; the packets that do not fit are dropped, counted.
    const u32 cap = JVQVStmProcRawFrameCapacity();
    const u32 unvalid = g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK];
    const size_t body = JVQV_STMPROC_RTP_BUF_LEN - JVQV_STMPROC_TRAILER_LEN - 12 - 2;
    const u32 fill = cap / (body + 6) + 2;
    for (u32 i = 0; i < fill; ++i) {
        ASSERT_EQ(0u, post(180, false, Unit({0x41, 0x40}, body)));  // slices with first_mb 1
        if (i % 64 == 0) {
            ASSERT_TRUE(r.Sync());  // keeps the RTP pool from running dry
        }
    }
    ASSERT_EQ(0u, post(180, true, Unit({0x41, 0x40}, 4)));
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 1));
    ASSERT_TRUE(r.Sync());  // VSPR is done with the channel after the send
    const Got big = r.Frames()[0];
    EXPECT_LE(big.head.ulParam2, cap);
    EXPECT_GT(big.head.ulParam2, cap - 2 * (body + 6));
    EXPECT_LT(unvalid, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);
    // Too big for the recording task to copy: the test gives it back.
    EXPECT_EQ(JVQV_STMPROC_BUF_RAW_FRAME, big.bufType);
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(big.head.ulParam1), cap, JVQV_STMPROC_BUF_RAW_FRAME);

    // Units handed to the assembler directly, with no frame in progress: none starts one, each buffer comes back.
    struct Direct {
        const char *what;
        Bytes payload;
        u32 ret;
        u32 counted;
    };
    const Direct direct[] = {{"FU-A where a frame starts", Unit({0x7c, 0x85}, 10), 1, 0},
                             {"FU-A cut inside its header", {0x7c}, 0, 1},
                             {"STAP-A cut before its first unit", {0x78, 0x00, 0x05}, 0, 1},
                             {"PACSI alone", Unit({0x7e}, 6), 0, 0}};
    for (const Direct &d : direct) {
        SCOPED_TRACE(d.what);
        // Past the receive window: its number is none of the posted ones'.
        const Bytes pkt = Rtp(0, 180, false, d.payload);
        u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(JVQV_STMPROC_BUF_RECV_RTP, JVQV_STMPROC_RTP_BUF_LEN));
        ASSERT_NE(nullptr, buf);
        std::memcpy(buf, pkt.data(), pkt.size());
        const u32 before = g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK];
        EXPECT_EQ(d.ret, RFC3984SendFullRTPBuf(r.chn->stChnPublic.udwChnID, buf, static_cast<i32>(pkt.size())));
        EXPECT_EQ(before + d.counted, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);
        EXPECT_EQ(nullptr, r.chn->stRawStmInfo.pucRawStmBuf);
        EXPECT_EQ(rtpFree, sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP));
    }

    // The payload module's lost-frame signal drops the frame in progress: counted once on H.264, twice on H.265.
    tagJVQV_STMPROC_DEC_CONFIG_S c265 = r.e.DecConfig(6, RFC3984_PROTO_H265);
    c265.udwStmType = 2;
    ASSERT_EQ(0u, CreateDec(r.e, c265));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 3));
    JVQV_STMPROC_RECV_CHN_S *h265 = JVQVStmProcGetOneRecvChnMgnt(6);
    ASSERT_NE(nullptr, h265);
    ASSERT_EQ(0u, post(270, false, Unit({0x67, 0x42}, 8)));
    ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(1, 90, false, Unit({0x40, 0x01}, 8)), 6));  // a VPS
    ASSERT_TRUE(r.Sync());
    struct Lost {
        JVQV_STMPROC_RECV_CHN_S *chn;
        u32 adds;
    };
    for (const Lost &l : {Lost{r.chn, 1}, Lost{h265, 2}}) {
        ASSERT_NE(nullptr, l.chn->stRawStmInfo.pucRawStmBuf);
        const u32 before = l.chn->stRawStmInfo.udwLostFrameNum;
        EXPECT_EQ(0u, RFC3984SendFullRTPBuf(l.chn->stChnPublic.udwChnID, nullptr, 0));
        EXPECT_EQ(nullptr, l.chn->stRawStmInfo.pucRawStmBuf);
        EXPECT_EQ(0u, l.chn->stRawStmInfo.udwCurDataSize);
        EXPECT_EQ(before + l.adds, l.chn->stRawStmInfo.udwLostFrameNum);
    }
    EXPECT_EQ(1u, r.Frames().size());
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
    EXPECT_EQ(frameFree, sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME));
    });
}

// A record of the test's own for decoder kDec (VSPR knows the decoder, so what the rules send reaches VCTL).
constexpr u32 kDec = 9;

struct RulesRig {
    RulesRig() : rig(kDec)
    {
        rec.stDecConfig.udwDecNo = kDec;
        rec.stDecConfig.udwDecProto = RFC3984_PROTO_H264;
        rec.stDecConfig.udwOutputMode = 2;
        rec.stDecConfig.udwDecCpuId = JVQV_GetLocalCpuId();
        rec.profileIdc = 100;
        SetFull(1);
        JVQVStmProcAdaptSetMsClock(Now);
    }
    ~RulesRig()
    {
        JVQVStmProcAdaptSetMsClock(nullptr);
        SetFull(0);
    }
    static void SetFull(u32 v) { __atomic_store_n(&g_ulJvqvCodecRecvFullIFrame[kDec], v, __ATOMIC_SEQ_CST); }
    // What reached VCTL for kDec once VSPR took everything sent before.
    size_t Sent(u16 id)
    {
        EXPECT_TRUE(rig.Sync());
        return sptest::CountWithParam1("VCTL", id, kDec);
    }
    Rig rig;
    JVQV_STMPROC_RECV_CHN_S rec{};
};

TEST(StmProcDecRulesTest, AfterAGapPacketsAreKeptOrDroppedByKindAndFreeze)
{
    nuvi::testing::ExpectChildPasses([] {
    RulesRig t;
    struct Step {
        u16 seq;
        Bytes payload;
        u32 drop;
    };
    const Bytes idr = Unit({0x65, 0x88}), p0 = Unit({0x41, 0x9a}), p1 = Unit({0x41, 0x40}), sps = Unit({0x67, 0x42}),
                pps = Unit({0x68, 0xce}), sei = Unit({0x06, 0x05});
    struct Case {
        const char *what;
        u32 outputMode;
        u32 frameMode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unfrozen: a predicted slice after the gap is kept", 2, 1, {{100, idr, 0}, {102, p0, 0}, {103, p1, 0}}},
        {"frozen: everything up to an SPS is dropped",
         1,
         1,
         {{100, idr, 0},
          {102, p0, 1},
          {103, p1, 1},
          {104, pps, 1},
          {105, idr, 1},
          {106, Unit({0x7c, 0x85}), 1},  // FU-A start of an IDR
          {107, sps, 0},
          {108, pps, 0},
          {109, idr, 0}}},
        {"frozen: an SPS fragment or an aggregate led by an SPS ends the gap",
         1,
         1,
         {{100, idr, 0}, {102, Unit({0x7c, 0x87}), 0}, {104, Unit({0x78, 0x00, 0x08, 0x67, 0x42}), 0}}},
        {"mode 1: a PPS after a gap is dropped", 2, 1, {{100, idr, 0}, {102, pps, 1}, {103, pps, 1}}},
        {"mode 2: a PPS or IDR after a gap is kept", 2, 2, {{100, idr, 0}, {102, pps, 0}, {104, idr, 0}}},
        {"mode 0: only a slice starting a picture is kept", 2, 0, {{100, idr, 0}, {102, p1, 1}, {103, p0, 0}}},
        {"an SEI after a gap is dropped", 2, 1, {{100, idr, 0}, {102, sei, 1}}},
        {"a packet with no payload is kept and changes nothing", 1, 1, {{100, idr, 0}, {102, {}, 0}, {101, p1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.rec.stDecConfig.udwOutputMode = c.outputMode;
        g_ulJvqvDecodeFrameMode = c.frameMode;
        t.rec.usPreSeqNum = 99;
        t.rec.udwDiscardNum = 0;
        u32 drops = 0;
        u16 kept = 99;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.seq);
            const Bytes pkt = Rtp(s.seq, 90, false, s.payload);
            ASSERT_EQ(1u, JVQVStmIsNeedCheckDiscard(&t.rec));
            EXPECT_EQ(s.drop, JVQVStmDecCheckDiscardPackage(&t.rec, pkt.data(), static_cast<u32>(pkt.size())));
            drops += s.drop;
            if (s.drop == 0 && !s.payload.empty()) {
                kept = s.seq;
            }
            EXPECT_EQ(kept, t.rec.usPreSeqNum);
        }
        EXPECT_EQ(drops, t.rec.udwDiscardNum);
    }
    g_ulJvqvDecodeFrameMode = 1;
    // The unfrozen keep also asked for an I frame.
    EXPECT_LE(1u, t.Sent(VID_SUB_DEC_REQ_IFRAME));

    // A packet cut inside its FU header or aggregate reads no byte past its end.
    t.rec.stDecConfig.udwOutputMode = 1;
    for (const Bytes &cut : {Bytes{0x7c}, Bytes{0x78, 0x00}, Bytes{0x41}}) {
        t.rec.usPreSeqNum = 99;
        const Bytes pkt = Rtp(102, 90, false, cut);
        EXPECT_EQ(1u, JVQVStmDecCheckDiscardPackage(&t.rec, pkt.data(), static_cast<u32>(pkt.size())));
    }
    t.rec.stDecConfig.udwDecProto = RFC3984_PROTO_H265;
    for (const Bytes &cut : {Bytes{0x62}, Bytes{0x60, 0x01}, Bytes{0x02}}) {
        t.rec.usPreSeqNum = 99;
        const Bytes pkt = Rtp(102, 90, false, cut);
        (void)JVQVStmDecCheckDiscardPackage(&t.rec, pkt.data(), static_cast<u32>(pkt.size()));
        JVQVStmH265CheckAndReportIFrame(&t.rec, pkt.data(), static_cast<u32>(pkt.size()));
    }
    });
}

TEST(StmProcDecRulesTest, WhenTheRulesApply)
{
    nuvi::testing::ExpectChildPasses([] {
    RulesRig t;
    struct Case {
        const char *what;
        u32 proto, svc, full, outputMode, secCap, stmType;
        u32 frozen, check, request;
    };
    const Case cases[] = {
        {"non-SVC with a complete I frame", 2, 0, 1, 2, 0, 0, 0, 1, 1},
        {"output mode 1 is frozen", 2, 0, 0, 1, 0, 0, 1, 1, 1},
        {"mode 0 is frozen with SEC 3", 2, 0, 0, 0, 3, 0, 1, 1, 1},
        {"mode 0 is frozen with stream type 2", 3, 0, 0, 0, 0, 2, 1, 1, 1},
        {"mode 0 without FEC or stream type 2 is not", 2, 0, 0, 0, 0, 0, 0, 0, 1},
        {"SVC with a complete I frame off CPU 4", 2, 1, 1, 1, 0, 0, 1, 0, 0},
        {"H.263 never", 1, 0, 1, 1, 0, 0, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.rec.stDecConfig.udwDecProto = c.proto;
        t.rec.stDecConfig.bIsSvc = c.svc;
        t.rec.stDecConfig.udwOutputMode = c.outputMode;
        t.rec.stDecConfig.udwSecCap = c.secCap;
        t.rec.stDecConfig.udwStmType = c.stmType;
        RulesRig::SetFull(c.full);
        EXPECT_EQ(c.frozen, JVQVStmIsDecOutputModeFreeze(&t.rec));
        EXPECT_EQ(c.check, JVQVStmIsNeedCheckDiscard(&t.rec));
        EXPECT_EQ(c.request, JVQVStmIsNeedReqIFrame(&t.rec));
    }
    // The profile record follows SPSs, alone or leading an aggregate; a short SPS changes nothing.
    t.rec.stDecConfig.udwDecProto = RFC3984_PROTO_H264;
    struct Profile {
        Bytes payload;
        u32 idc;
    };
    for (const Profile &p : {Profile{{0x67, 66, 0}, 66}, Profile{{0x67}, 66}, Profile{{0x78, 0, 4, 0x67, 100}, 100},
                             Profile{{0x78, 0, 4, 0x67}, 100}, Profile{{0x67, 66}, 66}}) {
        const Bytes pkt = Rtp(1, 90, false, p.payload);
        JVQVStmSetH264ProfileIdc(&t.rec, pkt.data(), static_cast<u32>(pkt.size()));
        EXPECT_EQ(p.idc, t.rec.profileIdc);
    }
    EXPECT_EQ(1u, JVQVStmIsH264BP(&t.rec));
    t.rec.stDecConfig.udwDecProto = RFC3984_PROTO_H265;
    EXPECT_EQ(0u, JVQVStmIsH264BP(&t.rec));
    });
}

TEST(StmProcDecRulesTest, RequestsKeepTheirSpacingAndReportsTheirs)
{
    nuvi::testing::ExpectChildPasses([] {
    RulesRig t;
    const u32 T = 200000;
    const Bytes sps = Rtp(1, 90, false, Unit({0x67, 0x42}));
    auto atSps = [&](u32 now) {
        g_now = now;
        JVQVStmH264CheckAndReportIFrame(&t.rec, sps.data(), static_cast<u32>(sps.size()));
    };
    // Requests: forced at T is sent, at T + 200 only remembered; the plain step at T + 499 waits, at T + 500 sends.
    struct Req {
        u32 at;
        u32 force;
        size_t sent;
        u32 need;
    };
    const Req reqs[] = {{T, 1, 1, 1}, {T + 200, 1, 1, 1}, {T + 499, 0, 1, 1}, {T + 500, 0, 2, 1}, {T + 900, 0, 2, 1}};
    for (const Req &r : reqs) {
        SCOPED_TRACE(r.at - T);
        g_now = r.at;
        JVQVStmDecReqIFrameProc(&t.rec, r.force);
        EXPECT_EQ(r.sent, t.Sent(VID_SUB_DEC_REQ_IFRAME));
        EXPECT_EQ(r.need, t.rec.bNeedReqIFrame);
    }
    // An SPS reports and stops the repeats.
    atSps(T + 1000);
    EXPECT_EQ(1u, t.Sent(JVQV_STMPROC_MSG_DEC_RECV_IFRAME));
    EXPECT_EQ(0u, t.rec.bNeedReqIFrame);
    EXPECT_EQ(1u, t.rec.bIFrameReported);
    g_now = T + 2000;
    JVQVStmDecReqIFrameProc(&t.rec, 0);
    EXPECT_EQ(2u, t.Sent(VID_SUB_DEC_REQ_IFRAME));

    // Reports: T + 1000 sent; + 2000 held back, yet the SPS clears a pending request; + 3100 sent.
    JVQVStmDecReqIFrameProc(&t.rec, 1);
    EXPECT_EQ(3u, t.Sent(VID_SUB_DEC_REQ_IFRAME));
    atSps(T + 3000);
    EXPECT_EQ(1u, t.Sent(JVQV_STMPROC_MSG_DEC_RECV_IFRAME));
    EXPECT_EQ(0u, t.rec.bNeedReqIFrame);
    g_now = T + 3600;
    JVQVStmDecReqIFrameProc(&t.rec, 0);
    EXPECT_EQ(3u, t.Sent(VID_SUB_DEC_REQ_IFRAME));
    atSps(T + 4100);
    EXPECT_EQ(2u, t.Sent(JVQV_STMPROC_MSG_DEC_RECV_IFRAME));
    EXPECT_EQ(3u, t.rec.IFrameNum);  // SPSs seen
    // An IDR reports too.
    g_now = T + 8000;
    JVQVStmDecReqIFrameProc(&t.rec, 1);
    const Bytes idr = Rtp(2, 90, false, Unit({0x65, 0x88}));
    g_now = T + 8100;
    JVQVStmH264CheckAndReportIFrame(&t.rec, idr.data(), static_cast<u32>(idr.size()));
    EXPECT_EQ(3u, t.Sent(JVQV_STMPROC_MSG_DEC_RECV_IFRAME));
    EXPECT_EQ(0u, t.rec.bNeedReqIFrame);
    });
}

}  // namespace
