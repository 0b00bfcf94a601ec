// The older payloads through the booted tasks: UC264 and RTV frames packed at
// VSPS (0x6020 in, 0x6021 packets at VLCM); H.263 and RTV packets received at
// VSPR (0x6014 in, frames at a recording VDECSTM); the UC264 layer filter on a
// record of the test's own in front of a real payload module, its I-frame
// requests going through VSPR to the recording VCTL.
#include <gtest/gtest.h>

#include <cstring>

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

constexpr u32 kSyncDec = 27;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// An RTP packet with cc CSRC words, then payload.
Bytes Rtp(u16 seq, u32 ts, const Bytes &payload, u8 cc = 0, u8 pt = 96, bool x = false)
{
    Bytes p = sptest::Rtp(seq, ts, false, Bytes(4u * cc, 0xcc), pt);
    p[0] = static_cast<u8>(0x80u | (x ? 0x10u : 0u) | cc);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

u16 Seq(const Bytes &p)
{
    return static_cast<u16>(p[2] << 8 | p[3]);
}

// ---- packing ----

struct Packer {
    explicit Packer(u32 enc, u32 proto) : encNo(enc)
    {
        tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(enc);
        c.udwEncProto = proto;
        EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
        EXPECT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
        chn = JVQVStmProcGetOneSendChnMgnt(enc);
        EXPECT_NE(nullptr, chn);
    }
    // The packets (trailer checked and cut off) the frame adds at VLCM, once n have come.
    std::vector<Bytes> Pack(const Bytes &annexB, u32 ts, size_t n)
    {
        const Bytes f = sptest::EncRecord(encNo, ts, annexB);
        EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, f.data(),
                             static_cast<u32>(f.size()), JVQV_STMPROC_BUF_ENC_FRAME));
        EXPECT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, seen + n));
        const std::vector<Got> got = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP);
        std::vector<Bytes> out;
        for (size_t i = seen; i < got.size(); ++i) {
            const Bytes &p = got[i].payload;
            EXPECT_GT(p.size(), 12u + JVQV_STMPROC_TRAILER_LEN);
            u32 trailer[3];
            std::memcpy(trailer, p.data() + p.size() - JVQV_STMPROC_TRAILER_LEN, sizeof(trailer));
            EXPECT_EQ(encNo, trailer[0]);
            EXPECT_EQ(JVQV_STMPROC_TRAILER_END, trailer[2]);
            out.emplace_back(p.begin(), p.end() - JVQV_STMPROC_TRAILER_LEN);
        }
        seen = got.size();
        return out;
    }
    Booted e;
    u32 encNo;
    JVQV_STMPROC_SEND_CHN_S *chn = nullptr;
    size_t seen = 0;
};

// A unit of n bytes: its header, then fill.
Bytes Slice(size_t n, u8 head, u8 fill)
{
    Bytes b(n, fill);
    b[0] = head;
    return b;
}

TEST(StmProcLegacyPackTest, Uc264FramesCarryPacsiAndSeiAndAUnitTooBigIsDroppedCounted)
{
    nuvi::testing::ExpectChildPasses([] {
    Packer k(3, 5);
    ASSERT_NE(nullptr, k.chn);
    const Bytes sps = Slice(10, 0x67, 0x11), pps = Slice(4, 0x68, 0x22), s1 = Slice(300, 0x65, 0x33),
                s2 = Slice(200, 0x65, 0x44);
    const std::vector<Bytes> i = k.Pack(sptest::AnnexB({sps, pps, s1, s2}), 9000, 4);
    ASSERT_EQ(4u, i.size());
    for (size_t n = 0; n < i.size(); ++n) {
        EXPECT_EQ(0x80, i[n][0]);
        EXPECT_EQ(n == 3 ? 0x80 | 122 : 122, i[n][1]);
        EXPECT_EQ(Bytes({0, 0, 0x23, 0x28, 0xF8, 0x90, 0x99, 0xAE}), Bytes(i[n].begin() + 4, i[n].begin() + 12));
        if (n > 0) {
            EXPECT_EQ(static_cast<u16>(Seq(i[n - 1]) + 1), Seq(i[n]));
        }
    }
    // PACSI, layout SEI and stream-info SEI.
    ASSERT_EQ(105u, i[0].size());
    EXPECT_EQ(Bytes({0x7E, 0xD8, 0x80, 0x07, 0x22, 0x00, 0x01, 0x00, 0x3D, 0x06, 0x05, 0x2A}),
              Bytes(i[0].begin() + 12, i[0].begin() + 24));
    EXPECT_EQ(Bytes({0x00, 0x15, 0x06, 0x05, 0x12, 0x13}), Bytes(i[0].begin() + 82, i[0].begin() + 88));
    EXPECT_EQ(0x2D, i[0][104]);
    // STAP-A of SPS and PPS.
    EXPECT_EQ(Cat({{0x18, 0, 10}, sps, {0, 4}, pps}), Bytes(i[1].begin() + 12, i[1].end()));
    // STAP-A of the first-slice PACSI (twice its own sequence number) and the first slice.
    const u16 twice = static_cast<u16>(2u * Seq(i[2]));
    EXPECT_EQ(Bytes({0x18, 0x00, 0x1E, 0x5E, 0x98, 0x80, 0x07, 0x22, static_cast<u8>(twice >> 8),
                     static_cast<u8>(twice)}),
              Bytes(i[2].begin() + 12, i[2].begin() + 22));
    EXPECT_EQ(i[0][103] + 1, i[2][43]);  // the stream-info counter advanced
    EXPECT_EQ(Cat({{0x01, 0x2C}, s1}), Bytes(i[2].begin() + 45, i[2].end()));
    EXPECT_EQ(s2, Bytes(i[3].begin() + 12, i[3].end()));

    // A P frame with one slice: a single STAP-A with the marker.
    const std::vector<Bytes> p = k.Pack(sptest::AnnexB({Slice(100, 0x41, 0x55)}), 12000, 1);
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x80 | 122, p[0][1]);
    EXPECT_EQ(47u + 100u, p[0].size());

    // A slice too big for its buffer behind the 47-byte head and in front of the trailer: dropped, counted;
    // the slice after it is the frame's next packet.
    const u32 drops = g_udwStmProcUc264LongUnitDrop;
    const std::vector<Bytes> big =
        k.Pack(sptest::AnnexB({Slice(JVQV_STMPROC_RTP_BUF_LEN - 47 - JVQV_STMPROC_TRAILER_LEN + 1, 0x41, 0x66),
                       Slice(JVQV_STMPROC_RTP_BUF_LEN - 47 - JVQV_STMPROC_TRAILER_LEN, 0x41, 0x77)}),
               15000, 1);
    ASSERT_EQ(1u, big.size());
    EXPECT_EQ(drops + 1, g_udwStmProcUc264LongUnitDrop);
    EXPECT_EQ(JVQV_STMPROC_RTP_BUF_LEN - JVQV_STMPROC_TRAILER_LEN, big[0].size());
    EXPECT_EQ(0x77, big[0].back());
    });
}

TEST(StmProcLegacyPackTest, RtvFramesAreCutIntoChunksBehindTheirHeader)
{
    nuvi::testing::ExpectChildPasses([] {
    Packer k(4, 4);
    ASSERT_NE(nullptr, k.chn);
    struct Case {
        u32 size;
        std::vector<size_t> lengths;  // packet lengths
    };
    const Case cases[] = {{1024, {1040}}, {1100, {1116}}, {1200, {1040, 192}}, {2060, {1040, 1052}}};
    u32 ts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        ts += 3000;
        Bytes frame(c.size);
        for (size_t n = 0; n < frame.size(); ++n) {
            frame[n] = static_cast<u8>(n * 7 + 1);
        }
        const std::vector<Bytes> got = k.Pack(frame, ts, c.lengths.size());
        ASSERT_EQ(c.lengths.size(), got.size());
        Bytes rebuilt;
        for (size_t n = 0; n < got.size(); ++n) {
            const bool last = n + 1 == got.size();
            EXPECT_EQ(c.lengths[n], got[n].size());
            EXPECT_EQ(last ? 0x80 | 121 : 121, got[n][1]);
            EXPECT_EQ(0xCC | (n == 0 ? 0x03 : 0) | (last ? 0x10 : 0), got[n][12]);
            EXPECT_EQ(Bytes(7, 0), Bytes({got[n][8], got[n][9], got[n][10], got[n][11], got[n][13], got[n][14], got[n][15]}));
            rebuilt.insert(rebuilt.end(), got[n].begin() + 16, got[n].end());
        }
        EXPECT_EQ(frame, rebuilt);
    }
    // A sequence header: the six-byte form, the chunk from offset 17 on written again from byte 45.
    Bytes seqHdr(1200);
    for (size_t n = 0; n < seqHdr.size(); ++n) {
        seqHdr[n] = static_cast<u8>(n + 3);
    }
    seqHdr[0] = 0;
    seqHdr[1] = 0;
    seqHdr[2] = 1;
    seqHdr[3] = 0x0F;
    const std::vector<Bytes> got = k.Pack(seqHdr, ts + 3000, 2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Bytes({0xCF, 0, 0, 0, 0x1C, 0x27}), Bytes(got[0].begin() + 12, got[0].begin() + 18));
    ASSERT_EQ(1024u + 28u, got[0].size());
    EXPECT_EQ(Bytes(seqHdr.begin(), seqHdr.begin() + 27), Bytes(got[0].begin() + 18, got[0].begin() + 45));
    EXPECT_EQ(Bytes(seqHdr.begin() + 17, seqHdr.begin() + 1024), Bytes(got[0].begin() + 45, got[0].end()));
    EXPECT_EQ(Bytes(seqHdr.begin() + 1024, seqHdr.end()), Bytes(got[1].begin() + 16, got[1].end()));
    });
}

// ---- receiving ----

constexpr u32 kH263Dec = 5, kH263PlusDec = 6, kRtvDec = 7;

// The receive channels of the three payloads and the sync channel, with a recording VDECSTM.
struct Receiver {
    Receiver()
    {
        vdec = std::make_unique<sptest::FakeTask>("VDECSTM");
        tagJVQV_STMPROC_DEC_CONFIG_S h263 = e.DecConfig(kH263Dec, JVQV_STMPROC_PROTO_H263);
        tagJVQV_STMPROC_DEC_CONFIG_S plus = e.DecConfig(kH263PlusDec, JVQV_STMPROC_PROTO_H263);
        plus.udwRTPPacketMode = 1;
        for (const tagJVQV_STMPROC_DEC_CONFIG_S &c :
             {h263, plus, e.DecConfig(kRtvDec, JVQV_STMPROC_PROTO_RTV), e.DecConfig(kSyncDec)}) {
            EXPECT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), 1));
        }
        EXPECT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 4));
        rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
        frameFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    }
    ~Receiver() { vdec.reset(); }
    void Post(const Bytes &rtp, u32 dec)
    {
        EXPECT_EQ(0u, sptest::PostRecvRtp(rtp, dec));
        EXPECT_TRUE(e.SyncVspr(kSyncDec));
    }
    // The frames of dec that reached VDECSTM: head and stream.
    std::vector<std::pair<JVQV_STMPROC_RAW_STM_HEAD_S, Bytes>> Frames(u32 dec) const
    {
        std::vector<std::pair<JVQV_STMPROC_RAW_STM_HEAD_S, Bytes>> out;
        for (const Got &g : Of("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME)) {
            JVQV_STMPROC_RAW_STM_HEAD_S head{};
            if (g.payload.size() < sizeof(head)) {
                continue;
            }
            std::memcpy(&head, g.payload.data(), sizeof(head));
            if (head.udwDecNo == dec) {
                out.emplace_back(head, Bytes(g.payload.begin() + sizeof(head), g.payload.end()));
            }
        }
        return out;
    }
    // Every packet is back in its pool; the channels hold held frames in progress, no more.
    void ExpectPoolsWhole(u32 held)
    {
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) + held == frameFree; }));
    }
    Booted e;
    std::unique_ptr<sptest::FakeTask> vdec;
    u32 rtpFree = 0, frameFree = 0;
};

// RFC 2190 mode A header: SBIT, EBIT.
Bytes ModeA(u8 sbit, u8 ebit)
{
    return {static_cast<u8>(sbit << 3 | ebit), 0x60, 0, 0};
}

TEST(StmProcLegacyRecvTest, H263PacketsJoinBitByBitAndAPictureStartEndsTheFrame)
{
    nuvi::testing::ExpectChildPasses([] {
    Receiver r;
    const u32 unvalid = g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK];
    struct Step {
        u16 seq;
        u32 ts;
        Bytes payload;
        bool x;
    };
    const Step steps[] = {
        {1, 100, Cat({ModeA(0, 5), {0x00, 0x00, 0x80, 0x02, 0xA8}}), false},  // 35 bits, ends 3 bits into a byte
        {2, 100, Cat({ModeA(3, 0), {0x1F, 0xCC}}), false},                    // SBIT 3 joins the 3 bits: BF CC
        {3, 100, Cat({ModeA(2, 0), {0xFF, 0x0F}}), false},                    // SBIT 2 on a whole byte: shifted
        {4, 100, Cat({ModeA(0, 0), {0x99}}), true},                           // X bit: dropped, not counted in
        {5, 100, Cat({ModeA(3, 0), {0xE1, 0x22}}), false},                    // after a gap: byte-aligned, whole
        {6, 250, Cat({ModeA(0, 0), {0x00, 0x00, 0x80, 0x06}}), false},       // picture start: frame 1 goes
        {7, 250, Cat({{0x80, 0x60, 0, 0, 0, 0, 0, 0}, {0xAB}}), false},       // mode B: 8-byte header
        {8, 250, Cat({{0xC0, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xCD}}), false},  // mode C: 12 bytes
        {9, 250, Cat({ModeA(4, 4), {0xEE}}), false},                          // SBIT + EBIT cover the data
        {10, 250, {0x00, 0x60, 0x00}, false},                                 // shorter than its header
        {11, 250, {0x80, 0x60, 0, 0, 0, 0, 0}, false},                        // shorter than mode B's
        {12, 400, Cat({ModeA(0, 0), {0x00, 0x00, 0x82, 0x00}}), false},       // picture start: frame 2 goes
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.seq);
        r.Post(Rtp(s.seq, s.ts, s.payload, 0, 34, s.x), kH263Dec);
    }
    // VDECSTM records what VSPR sent on its own thread.
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 2));
    const auto frames = r.Frames(kH263Dec);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(Bytes({0x00, 0x00, 0x80, 0x02, 0xBF, 0xCC, 0xFC, 0x3C, 0xE1, 0x22}), frames[0].second);
    EXPECT_EQ(100u, frames[0].first.udwTimeStamp);
    EXPECT_EQ(150u, frames[0].first.udwTsDiff);
    EXPECT_EQ(Bytes({0x00, 0x00, 0x80, 0x06, 0xAB, 0xCD}), frames[1].second);
    EXPECT_EQ(unvalid + 3, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);
    EXPECT_EQ(1u, JVQVStmProcGetOneRecvChnMgnt(kH263Dec)->stRunInfo.udwLostPktNum);

    // H.263+: with P the header stands for the start code's first two bytes; PEBIT cuts the last byte.
    const Step plus[] = {
        {1, 100, {0x04, 0x00, 0x80, 0x02, 0x11}, false},
        {2, 100, {0x00, 0x04, 0x22, 0x3F}, false},
        {3, 200, {0x04, 0x00, 0x80, 0x06}, false},
        {4, 200, {0x04}, false},  // shorter than its header
    };
    for (const Step &s : plus) {
        SCOPED_TRACE(s.seq);
        r.Post(Rtp(s.seq, s.ts, s.payload), kH263PlusDec);
    }
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 3));
    const auto pf = r.Frames(kH263PlusDec);
    ASSERT_EQ(1u, pf.size());
    EXPECT_EQ(Bytes({0x00, 0x00, 0x80, 0x02, 0x11, 0x22, 0x3F}), pf[0].second);
    EXPECT_EQ(unvalid + 4, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);
    r.ExpectPoolsWhole(2);
    });
}

TEST(StmProcLegacyRecvTest, RtvFramesFollowTheTimestampFromTheFirstIFrameAndALossDropsTheFrame)
{
    nuvi::testing::ExpectChildPasses([] {
    Receiver r;
    struct Step {
        u16 seq;
        u32 ts;
        Bytes payload;  // RTV header, then data
        u8 cc;
        bool x;
    };
    const Step steps[] = {
        {1, 10, {0xC8, 0, 0, 0, 0x01}, 0, false},              // before the first I-frame packet: dropped
        {2, 10, {0xCC, 0, 0, 0, 0x11, 0x22}, 2, false},         // I packet, the header behind two CSRCs
        {3, 10, {0x01, 0, 0, 0, 0x33}, 0, false},               // asks for a start code
        {4, 10, {0x01, 0, 0, 0, 0x00, 0x00, 0x01, 0x44}, 0, false},  // has one already
        {5, 20, {0x06, 0, 0, 0, 0x1C, 0x27, 0x66}, 0, false},   // six-byte header: frame 1 goes
        {6, 20, {0x00, 0, 0, 0, 0x55}, 0, true},                // X bit: dropped, a gap to the branch
        {7, 20, {0x00, 0, 0, 0, 0x77}, 0, false},               // a gap: the frame in progress is dropped
        {8, 30, {0x00, 0, 0, 0, 0x88}, 0, false},               // in order again: a new frame
        {9, 40, {0x00, 0, 0, 0, 0x99}, 0, false},               // frame 2 goes
        {10, 40, {0x02, 0, 0}, 0, false},                       // shorter than its six-byte header
    };
    const u32 unvalid = g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK];
    for (const Step &s : steps) {
        SCOPED_TRACE(s.seq);
        r.Post(Rtp(s.seq, s.ts, s.payload, s.cc, 121, s.x), kRtvDec);
    }
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 2));
    const auto frames = r.Frames(kRtvDec);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(Bytes({0x11, 0x22, 0x00, 0x00, 0x01, 0x0D, 0x33, 0x00, 0x00, 0x01, 0x44}), frames[0].second);
    EXPECT_EQ(10u, frames[0].first.udwTimeStamp);
    EXPECT_EQ(0u, frames[0].first.udwTsDiff);
    EXPECT_EQ(Bytes({0x88}), frames[1].second);
    EXPECT_TRUE(nuvi::testing::WaitFor(
        [] { return sptest::CountWithParam1("VCTL", VID_SUB_DEC_REQ_IFRAME, kRtvDec) >= 1; }));
    EXPECT_EQ(1u, sptest::CountWithParam1("VCTL", VID_SUB_DEC_REQ_IFRAME, kRtvDec));
    EXPECT_EQ(unvalid + 1, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);

    // A frame that would pass its buffer drops the packet that does not fit and keeps what it has.
    const u32 cap = JVQVStmProcRawFrameCapacity();
    const Bytes body = Cat({{0x00, 0, 0, 0}, Bytes(2000, 0x5A)});
    // The short packet took number 10 but not the branch's sequence: 11 is a gap to it, which drops the frame in
    // progress and 11; the frame from 12 on is whole.
    u16 seq = 11;
    r.Post(Rtp(seq++, 45, {0x00, 0, 0, 0, 0x01}), kRtvDec);
    const u32 fits = (cap - sizeof(JVQV_STMPROC_RAW_STM_HEAD_S)) / 2000;
    for (u32 n = 0; n <= fits; ++n) {
        ASSERT_EQ(0u, sptest::PostRecvRtp(Rtp(seq++, 50, body), kRtvDec));
        if (n % 64 == 0) {
            ASSERT_TRUE(r.e.SyncVspr(kSyncDec));  // the packet pool is not outrun
        }
    }
    r.Post(Rtp(seq++, 60, {0x00, 0, 0, 0, 0x01}), kRtvDec);
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 3));
    const Got big = Of("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME).back();
    EXPECT_EQ(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S) + 2000u * fits, big.head.ulParam2);
    EXPECT_EQ(unvalid + 2, g_udwStmProcDebugStat[STMPROC_UNPACK_UNVALID_PACK]);
    r.ExpectPoolsWhole(2);  // the frame in progress, and the big one (the recording VDECSTM keeps it)
    });
}

// ---- the UC264 layer filter ----

constexpr u32 kUcDec = 9;
void ReturnToOwner(void *buf, u32 len, u32)
{
    (void)sptest::RtnStmBuf(0, static_cast<u8 *>(buf), static_cast<i32>(len));
}

Bytes Pacsi(u8 tid)
{
    return {0x7E, 0xD8, 0x80, static_cast<u8>(tid << 5 | 0x07), 0x22, 0x00, 0x01};
}

TEST(StmProcLegacyRecvTest, Uc264LossInALayerDropsByLayerUntilAnIPacket)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    for (const tagJVQV_STMPROC_DEC_CONFIG_S &c : {e.DecConfig(kUcDec), e.DecConfig(kSyncDec)}) {
        ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 2));
    sptest::Owner owner;
    sptest::SetOwner(&owner);
    // A record of the test's own in front of a payload module whose own requests name another decoder.
    JVQV_STMPROC_RECV_CHN_S rec{};
    rec.stDecConfig.udwDecNo = kUcDec;
    rec.stDecConfig.udwDecProto = RFC3984_PROTO_H264;
    rec.stRunInfo.udwLyncUC264 = 1;
    rec.stRunInfo.audwUc264PreSeq[0] = rec.stRunInfo.audwUc264PreSeq[1] = JVQV_INVALID_U32;
    rec.pfnRtnBuf = ReturnToOwner;
    rec.pRfc3984Handle = sptest::MakeHandle(sptest::UnpackParam(RFC3984_PROTO_H264, 12, 0));
    ASSERT_NE(nullptr, rec.pRfc3984Handle);

    struct Step {
        u16 seq;
        Bytes payload;
        u32 result;
        size_t requests;  // the filter's requests so far
    };
    // Layer-1 packets are numbered apart from layer-0 ones; each slice's fill names it.
    const Bytes stapI = Cat({{0x18, 0x00, 0x07}, Pacsi(0), {0x00, 0x10}, Slice(16, 0x65, 0xA7)});
    const Step steps[] = {
        {10, Pacsi(0), 0, 0}, {11, Slice(20, 0x41, 0xA1), 0, 0},
        {50, Pacsi(1), 0, 0}, {51, Slice(20, 0x41, 0xB1), 0, 0},
        {53, Pacsi(1), 0, 0}, {54, Slice(20, 0x41, 0xB2), 0, 0},  // one layer-1 packet lost: dropped
        {12, Pacsi(0), 0, 0}, {13, Slice(20, 0x41, 0xA2), 0, 0},  // layer 0 flows on
        {55, Pacsi(1), 0, 0}, {56, Slice(20, 0x41, 0xB3), 0, 0},  // dropped
        {14, Pacsi(0), 0, 0}, {15, Slice(20, 0x65, 0xA3), 0, 0},  // an I packet ends the loss, unrequested
        {57, Pacsi(1), 0, 0}, {58, Slice(20, 0x41, 0xB4), 0, 0},
        {17, Pacsi(0), 0, 1}, {18, Slice(20, 0x41, 0xA4), 0, 2},  // a layer-0 loss: all dropped, each requests
        {59, Pacsi(1), 0, 3}, {60, Slice(20, 0x41, 0xB5), 0, 4},
        {19, stapI, 0, 4},                                        // a STAP-A of a PACSI and an IDR ends it
        {20, Slice(20, 0x41, 0xA5), 0, 4},
        {90, Pacsi(2), 1, 4}, {91, Slice(20, 0x41, 0xC1), 1, 4},  // temporal id 2, and what follows it
        {21, Pacsi(0), 0, 4}, {22, Slice(20, 0x41, 0xA6), 0, 4},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.seq);
        const Bytes pkt = Rtp(s.seq, 90u * s.seq, s.payload);
        EXPECT_EQ(s.result, JVQVStmProcUnPackUC264Stm(&rec, sptest::Give(owner, pkt), static_cast<u32>(pkt.size())));
        ASSERT_TRUE(e.SyncVspr(kSyncDec));
        EXPECT_EQ(s.requests, sptest::CountWithParam1("VCTL", VID_SUB_DEC_REQ_IFRAME, kUcDec));
    }
    // Payload type 123 and a forbidden bit are ignored.
    const u32 returned = owner.returned;
    for (const Bytes &pkt : {Rtp(25, 0, Slice(20, 0x41, 0xD1), 0, 123), Rtp(26, 0, Slice(20, 0xC1, 0xD2))}) {
        EXPECT_EQ(0u, JVQVStmProcUnPackUC264Stm(&rec, sptest::Give(owner, pkt), static_cast<u32>(pkt.size())));
    }
    EXPECT_EQ(returned + 2, owner.returned);
    EXPECT_EQ(22u, rec.stRunInfo.audwUc264PreSeq[0]);

    std::vector<u8> passed;  // the slices the payload module handed on, by fill
    for (const Bytes &p : owner.sent) {
        if (p.size() > 13 && (p[12] & 0x1F) != 30) {
            passed.push_back(p.back());
        }
    }
    EXPECT_EQ(std::vector<u8>({0xA1, 0xB1, 0xA2, 0xA3, 0xB4, 0xA7, 0xA5, 0xA6}), passed);
    EXPECT_EQ(1u, rec.stRunInfo.audwUc264LostPkt[1]);
    EXPECT_EQ(1u, rec.stRunInfo.audwUc264LostPkt[0]);
    EXPECT_EQ(0u, Rfc3984FreeHandle(rec.pRfc3984Handle));
    sptest::SetOwner(nullptr);
    });
}

}  // namespace
