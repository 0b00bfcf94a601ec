// The FEC decoder of receive channels on the booted stream processing: a
// decoder create with an EC mode makes the EC decoder or the Sec6 receiver,
// mode changes replace a decoder of the other kind, switches and protocol
// changes need a usable decoder; packets of an x264 clip protected by the EC
// encoder reach a recording VDECSTM as the clip's frames with and without
// loss, in every EC mode; a loss the decoder cannot repair marks its frame
// for the codec, the frames wait for the next I frame and a key frame is
// asked for, while a whole Sec6 group is rebuilt from the groups after it;
// and the decoder's kind flips while VSPR takes packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "fec_test_support.h"
#include "sec6_enc_test_support.h"
#include "jvqv_codec_dec.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_secctrl_dec.h"
#include "jvqv_secctrl_fun.h"
#include "jvqv_stmproc.h"
#include "jvqv_stmproc_internal.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::FrameSink;
using sptest::RefOnlyFrame;
using sptest::TakeFrames;

constexpr u32 kSyncDec = 27;

// The booted engine with a sync channel and the frame sink.
struct Rig {
    Rig()
    {
        EXPECT_EQ(0u, Create(e.DecConfig(kSyncDec)));
        EXPECT_TRUE(sptest::WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
        creates = 1;
    }
    // A decoder create through VSPC; the channel, null when VSPC refused it.
    JVQV_STMPROC_RECV_CHN_S *Dec(u32 decNo, u32 secCap, u32 proto = RFC3984_PROTO_H264, u32 outputMode = 2)
    {
        tagJVQV_STMPROC_DEC_CONFIG_S c = e.DecConfig(decNo, proto);
        c.udwSecCap = secCap;
        c.udwOutputMode = outputMode;
        EXPECT_EQ(0u, Create(c));
        EXPECT_TRUE(e.SyncVspc());
        return JVQVStmProcGetOneRecvChnMgnt(decNo);
    }
    u32 Create(const tagJVQV_STMPROC_DEC_CONFIG_S &c)
    {
        return e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), JVQV_STMPROC_BUF_MSG);
    }
    bool Sync() { return e.SyncVspr(kSyncDec); }

    Booted e;
    FrameSink sink;
    size_t creates = 0;
};

// Posts pkts[order[0]], pkts[order[1]], ... to decoder decNo's channel and takes what the sink got;
// beforeEnd runs once VSPR took every packet, before the last wait for the frames.
std::vector<Bytes> PlayInOrder(Rig &r, const JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo, const std::vector<Bytes> &pkts,
                               const std::vector<size_t> &order, const std::function<void()> &beforeEnd = nullptr);

// Posts the packets that lost(i) keeps to decoder decNo's channel and takes what the sink got.
std::vector<Bytes> Play(Rig &r, const JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo, const std::vector<Bytes> &pkts,
                        const std::function<bool(size_t)> &lost)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < pkts.size(); ++i) {
        if (!lost(i)) {
            order.push_back(i);
        }
    }
    return PlayInOrder(r, chn, decNo, pkts, order);
}

std::vector<Bytes> PlayInOrder(Rig &r, const JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo, const std::vector<Bytes> &pkts,
                               const std::vector<size_t> &order, const std::function<void()> &beforeEnd)
{
    const u32 framesFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    // Every frame VSPR sent has reached the sink once its buffer is back (the channel may hold one),
    // at the end once the receive window gave up the gaps it waited at: VSPR then has nothing left to
    // do for the channel. Before (the receive window's timer may still send packets on), the frames
    // need only come home but for one. A channel played before may give back the frame it held
    // meanwhile, so the pool may end with more than it started with, never with less.
    auto framesHome = [&](bool end) {
        if (end && chn != nullptr) {
            EXPECT_TRUE(nuvi::testing::WaitFor(
                [&] { return __atomic_load_n(&chn->stOrder.udwHeld, __ATOMIC_RELAXED) == 0; }));
        }
        EXPECT_TRUE(r.Sync());
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            if (!end) {
                return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) + 1 >= framesFree;
            }
            const u32 held = chn != nullptr && chn->stRawStmInfo.pucRawStmBuf != nullptr ? 1u : 0u;
            return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) + held >= framesFree;
        }));
    };
    for (size_t i : order) {
        EXPECT_EQ(0u, sptest::PostRecvRtp(pkts[i], decNo));
        // A frame's end waits for the sink, so a slow sink never empties the frame pool.
        if (pkts[i].size() > 1 && (pkts[i][1] & 0x80) != 0) {
            framesHome(false);
        }
    }
    if (beforeEnd) {
        // VSPR takes every posted packet first, so beforeEnd sees them all in the window.
        EXPECT_TRUE(r.Sync());
        beforeEnd();
    }
    framesHome(true);
    return TakeFrames();
}

// What the control task does on a capability change: the new mode, then the control entry.
u32 ChangeMode(JVQV_STMPROC_RECV_CHN_S *chn, u32 cap)
{
    __atomic_store_n(&chn->stDecConfig.udwSecCap, cap, __ATOMIC_RELAXED);
    chn->stDecConfig.udwSecEnable = cap != 0 ? 1u : 0u;
    chn->SecCtrlDecMng.udwSecOpenFlag = cap != 0 ? 1u : 0u;
    return JVQVStmSecCtrlDecChn(chn);
}

// The EC encoder's parameters of an H.264 720p send channel of EC mode cap at
// 2 Mbit/s and 30 fps, from the channel's own selection (TND and STND), or
// 10 data and 4 check packets a group (RS). TND selects TND_10_4 here; with
// TND_2_1 every lost data packet is still rebuilt, but a lost check packet is
// the whole protection of its pair: the receiver takes it for a lost data
// packet and leaves a hole before the pair, across which the unpacker drops
// the unit although none of its data was lost.
tagEcEncInitParams SendChannelParams(u32 cap)
{
    if (cap == JVQV_SEC_CAP_RS) {
        return fectest::EncParams(2, 2, VID_EC_MODE_RS);
    }
    g_stmProcSendChnMgnt.udwMaxNaluLen = JVQV_STMPROC_DEFAULT_NALU_LEN;
    JVQV_STMPROC_SEND_CHN_S chn{};
    chn.stChnPublic.udwChnID = 2;
    tagJVQV_STMPROC_ENC_CONFIG_S &c = chn.stEncConfig;
    c.udwEncProto = JVQV_SEC_PROTO_H264;
    c.udwEncBitRate = 2000000;
    c.udwCallBitRate = 2000000;
    c.udwEncFrmRate = 30;
    c.udwImgWidth = 1280;
    c.udwImgHeight = 720;
    c.udwSecCap = cap;
    chn.EncRealFrmRate = 30;
    chn.SecCtrlEncMng.SecOpenFlag = 1;
    tagEcEncInitParams p{};
    EXPECT_EQ(0u, JVQVSecInitParam(&chn, &p, cap, JVQV_SEC_PROTO_H264)) << "EC mode " << cap;
    return p;
}

// The packets as a send channel of the EC mode sends them: the EC encoder in
// the mode's coding (TND, STND, RS) or the Sec6 sender with 10 data and 4
// check packets a group.
std::vector<Bytes> Protect(u32 cap, const std::vector<Bytes> &packed)
{
    if (cap == JVQV_SEC_CAP_SEC6) {
        sec6test::Sender snd(2, SEC6_ENC_PROTO_H264, 3, 600);
        EXPECT_EQ(0u, snd.initRc);
        EXPECT_EQ(0u, snd.Set(1, 10, 4));
        for (const Bytes &p : packed) {
            (void)snd.Feed(p);
        }
        return snd.wire;
    }
    fectest::Pool pool(2048);
    fectest::EncChan enc(pool, SendChannelParams(cap));
    EXPECT_EQ(0u, enc.initRc);
    for (const Bytes &p : packed) {
        (void)enc.Feed(p);
    }
    return enc.sent;
}

// Packets in a file: a u32 length before each. The payload module loads the
// engine's queues, which a booted engine then cannot, so packets are made in
// a child of their own and read back by the booted one.
void SavePackets(const std::string &path, const std::vector<Bytes> &pkts)
{
    std::string out;
    for (const Bytes &p : pkts) {
        const u32 n = static_cast<u32>(p.size());
        out.append(reinterpret_cast<const char *>(&n), sizeof(n));
        out.append(p.begin(), p.end());
    }
    nuvi::testing::WriteFile(path, out);
}

std::vector<Bytes> LoadPackets(const std::string &path)
{
    const std::string in = nuvi::testing::ReadFile(path);
    std::vector<Bytes> pkts;
    size_t at = 0;
    while (at + sizeof(u32) <= in.size()) {
        u32 n = 0;
        std::memcpy(&n, in.data() + at, sizeof(n));
        at += sizeof(n);
        if (at + n > in.size()) {
            ADD_FAILURE() << "truncated packet file";
            break;
        }
        pkts.emplace_back(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
        at += n;
    }
    return pkts;
}

const u32 kEcModes[] = {JVQV_SEC_CAP_TND, JVQV_SEC_CAP_STND, JVQV_SEC_CAP_RS, JVQV_SEC_CAP_SEC6};

std::string WireFile(u32 cap)
{
    return "wire" + std::to_string(cap);
}

// The clip's packets from the payload module ("packed") and the same protected in each EC mode.
void MakePackets(const nuvi::testing::TempDir &tmp, const std::vector<fectest::ClipUnit> &clip)
{
    const std::vector<Bytes> packed = fectest::PackClip(clip);
    ASSERT_FALSE(packed.empty());
    SavePackets(tmp.file("packed"), packed);
    for (u32 cap : kEcModes) {
        SavePackets(tmp.file(WireFile(cap)), Protect(cap, packed));
    }
}

void MakePackets(const nuvi::testing::TempDir &tmp, const std::string &size, double seconds = 1.0)
{
    nuvi::testing::ExpectChildPasses([&] { MakePackets(tmp, fectest::MakeClipUnits(size, seconds)); });
}

u32 IndexOf(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID - JVQV_STMPROC_RECV_CHN_BASE;
}

TEST(SecCtrlDecTest, EachModeGetsItsDecoderAndDeletionLeavesNone)
{
    nuvi::testing::ExpectChildPasses([] {
        Rig r;
        struct Case {
            u32 cap;
            bool created;
            u32 kind;
        };
        const Case cases[] = {{1, true, JVQV_SEC_DEC_KIND_EC},   {2, true, JVQV_SEC_DEC_KIND_EC},
                              {3, true, JVQV_SEC_DEC_KIND_EC},   {5, true, JVQV_SEC_DEC_KIND_SEC6},
                              {4, false, JVQV_SEC_DEC_KIND_NONE}, {6, false, JVQV_SEC_DEC_KIND_NONE}};
        u32 decNo = 1;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.cap);
            JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(decNo, c.cap);
            if (!c.created) {
                EXPECT_EQ(nullptr, chn);  // the create fails and frees the channel
                continue;
            }
            ASSERT_NE(nullptr, chn);
            EXPECT_EQ(1u, JVQVSecDecInitFlg(chn));
            EXPECT_EQ(c.kind, JVQVSecDecKind(chn));
            EXPECT_EQ(1u, chn->SecCtrlDecMng.udwSecOpenFlag);
            if (c.kind == JVQV_SEC_DEC_KIND_SEC6) {
                EXPECT_EQ(&g_sec6decoders[IndexOf(chn)], JVQVSecDecHandle(chn));
            } else {
                EXPECT_NE(nullptr, JVQVSecDecHandle(chn));
            }
            EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
            EXPECT_EQ(nullptr, JVQVSecDecHandle(chn));
            EXPECT_EQ(0u, JVQVSecDecInitFlg(chn));
            EXPECT_EQ(JVQV_SEC_DEC_KIND_NONE, JVQVSecDecKind(chn));
            // Nothing left to delete: the EC kind gives 0, the Sec6 kind reports the missing receiver.
            EXPECT_EQ(c.kind == JVQV_SEC_DEC_KIND_SEC6 ? 1u : 0u, JVQVStmSecDeleteDec(chn));
            ++decNo;
        }
    });
}

TEST(SecCtrlDecTest, ModeChangesKeepOrReplaceTheDecoderByKind)
{
    nuvi::testing::ExpectChildPasses([] {
        Rig r;
        JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(3, 1);
        ASSERT_NE(nullptr, chn);
        void *tnd = JVQVSecDecHandle(chn);
        // A TND decoder that exists: the open flag is re-applied without a decoder call.
        EXPECT_EQ(0u, JVQVStmSecCtrlDecChn(chn));
        EXPECT_EQ(tnd, JVQVSecDecHandle(chn));

        struct Step {
            u32 cap;
            u32 kind;
            bool sameHandle;  // as the step before
        };
        const Step steps[] = {{3, JVQV_SEC_DEC_KIND_EC, true},     {5, JVQV_SEC_DEC_KIND_SEC6, false},
                              {5, JVQV_SEC_DEC_KIND_SEC6, true},   {3, JVQV_SEC_DEC_KIND_EC, false},
                              {0, JVQV_SEC_DEC_KIND_NONE, false},  {5, JVQV_SEC_DEC_KIND_SEC6, false},
                              {0, JVQV_SEC_DEC_KIND_NONE, false}};
        void *before = tnd;
        for (const Step &s : steps) {
            SCOPED_TRACE(s.cap);
            EXPECT_EQ(0u, ChangeMode(chn, s.cap));
            EXPECT_EQ(s.kind, JVQVSecDecKind(chn));
            EXPECT_EQ(s.kind != JVQV_SEC_DEC_KIND_NONE ? 1u : 0u, JVQVSecDecInitFlg(chn));
            if (s.sameHandle) {
                EXPECT_EQ(before, JVQVSecDecHandle(chn));
            }
            if (s.kind == JVQV_SEC_DEC_KIND_SEC6) {
                EXPECT_EQ(&g_sec6decoders[IndexOf(chn)], JVQVSecDecHandle(chn));
            }
            before = JVQVSecDecHandle(chn);
        }
        EXPECT_EQ(nullptr, JVQVSecDecHandle(chn));
    });
}

TEST(SecCtrlDecTest, SwitchesAndProtocolChangesNeedAUsableDecoderOfTheirKind)
{
    nuvi::testing::ExpectChildPasses([] {
        Rig r;
        JVQV_STMPROC_RECV_CHN_S *rs = r.Dec(4, 3);
        JVQV_STMPROC_RECV_CHN_S *s6 = r.Dec(5, 5);
        JVQV_STMPROC_RECV_CHN_S *none = r.Dec(6, 0);
        ASSERT_NE(nullptr, rs);
        ASSERT_NE(nullptr, s6);
        ASSERT_NE(nullptr, none);

        struct Case {
            const char *name;
            JVQV_STMPROC_RECV_CHN_S *chn;
            u32 ecSwitch, ecPtl, s6Switch, s6Ptl;  // results
        };
        const Case cases[] = {{"rs", rs, 0, 0, 1, 1}, {"sec6", s6, 1, 1, 0, 0}, {"none", none, 1, 1, 1, 1}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.ecSwitch, JVQVStmSecSetDecSwitch(c.chn, 0));
            EXPECT_EQ(c.ecPtl, JVQVStmSecSetDecVidPtl(c.chn, RFC3984_PROTO_H265));
            EXPECT_EQ(c.s6Switch, JVQVStmSec6SetDecSwitch(c.chn, 0));
            EXPECT_EQ(c.s6Ptl, JVQVStmSec6SetDecVidPtl(c.chn, RFC3984_PROTO_H265));
        }
        // A switch is stored as 0 or 1 in the open flag and the requested switch.
        EXPECT_EQ(0u, JVQVStmSecSetDecSwitch(rs, 7));
        EXPECT_EQ(1u, rs->SecCtrlDecMng.udwSecOpenFlag);
        EXPECT_EQ(1u, rs->stDecConfig.udwSecEnable);
        EXPECT_EQ(0u, JVQVStmSec6SetDecSwitch(s6, 0));
        EXPECT_EQ(0u, s6->SecCtrlDecMng.udwSecOpenFlag);
        EXPECT_EQ(0u, s6->stDecConfig.udwSecEnable);

        // A channel numbered 62 and an empty record are refused.
        JVQV_STMPROC_RECV_CHN_S far{};
        far.stChnPublic.udwChnID = 62;
        far.stDecConfig.udwSecCap = 3;
        EXPECT_EQ(1u, JVQVStmSecCreateDec(&far));
        EXPECT_EQ(1u, JVQVStmSecCtrlDecChn(&far));
        EXPECT_EQ(1u, JVQVStmSec6CreateDec(&far));
        EXPECT_EQ(1u, JVQVStmSecCreateDec(nullptr));
        EXPECT_EQ(1u, JVQVStmSecDeleteDec(nullptr));
        EXPECT_EQ(1u, JVQVStmSecSetDecSwitch(nullptr, 1));
        // Creating over a usable decoder is refused; re-creating a Sec6 receiver replaces it.
        EXPECT_EQ(1u, JVQVStmSecCreateDec(rs));
        __atomic_store_n(&s6->SecCtrlDecMng.DecInitFlg, 0u, __ATOMIC_RELAXED);
        EXPECT_EQ(0u, JVQVStmSec6CreateDec(s6));
        EXPECT_EQ(1u, JVQVSecDecInitFlg(s6));
        // A first sequence number reaches only a Sec6 receiver; no other record is touched.
        JVQVStmSec6SetFirstRtpSeqNum(s6->stChnPublic.udwChnID, 4321);
        JVQVStmSec6SetFirstRtpSeqNum(rs->stChnPublic.udwChnID, 4321);
        JVQVStmSec6SetFirstRtpSeqNum(5, 1);
        EXPECT_EQ(JVQV_SEC_DEC_KIND_EC, JVQVSecDecKind(rs));
        for (JVQV_STMPROC_RECV_CHN_S *c : {rs, s6}) {
            EXPECT_EQ(0u, JVQVStmSecDeleteDec(c));
        }
    });
}

// The received packet path's own checks, on a channel without a decoder and one with.
TEST(SecCtrlDecTest, ReceivedPacketsOutsideTheLengthsGoBackAndEveryBufferReturns)
{
    nuvi::testing::ExpectChildPasses([] {
        Rig r;
        JVQV_STMPROC_RECV_CHN_S *rs = r.Dec(7, 3);
        ASSERT_NE(nullptr, rs);
        const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
        struct Case {
            u32 len;
            u32 result;
        };
        // 13..2048 pass to the decoder (which takes them); shorter and longer ones go back.
        const Case cases[] = {{12, 1}, {13, 0}, {2048, 0}, {2049, 1}};  // 0: not refused for its length
        u16 seq = 100;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.len);
            u32 size = JVQV_STMPROC_RTP_BUF_LEN;
            auto *buf = static_cast<u8 *>(JVQV_GetBuffer(JVQV_STMPROC_BUF_RECV_RTP, size));
            ASSERT_NE(nullptr, buf);
            Bytes pkt = fectest::Rtp(seq++, 9000, true, Bytes(2100, 0x41));
            std::memcpy(buf, pkt.data(), std::min<size_t>(size, pkt.size()));
            const u32 ret = JVQVStmSecRtpDecProcess(rs, buf, c.len);
            if (c.result != 0) {
                EXPECT_EQ(c.result, ret);
            }
        }
        EXPECT_EQ(0u, JVQVStmSecDeleteDec(rs));
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
    });
}

// An x264 720p clip packed by the payload module and protected as a send
// channel of each EC mode sends it: its wire packets reach a receive channel
// of the same EC mode whole and with every 25th packet dropped; both give the
// frames that the clip's own packets give a channel without FEC. The clip's
// first second is compared: the half second after it leaves room for what a
// coder or a channel still holds at the end, wherever its groups fall.
TEST(SecCtrlDecTest, ProtectedPacketsOfEveryEcModeGiveTheClipsFramesWithAndWithoutLoss)
{
    nuvi::testing::TempDir tmp;
    constexpr size_t kCompared = 30;
    MakePackets(tmp, "1280x720", 1.5);
    nuvi::testing::ExpectChildPasses([&] {
        Rig r;
        const std::vector<Bytes> packed = LoadPackets(tmp.file("packed"));
        const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
        auto play = [&](u32 decNo, u32 cap, const std::vector<Bytes> &pkts, size_t dropEvery) {
            JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(decNo, cap);
            EXPECT_NE(nullptr, chn);
            return Play(r, chn, decNo, pkts, [&](size_t i) { return dropEvery != 0 && (i + 1) % dropEvery == 0; });
        };
        const std::vector<Bytes> plain = play(8, 0, packed, 0);
        ASSERT_GE(plain.size(), kCompared);
        struct Case {
            const char *name;
            size_t dropEvery;
        };
        const Case cases[] = {{"no loss", 0}, {"every 25th lost", 25}};
        u32 decNo = 9;
        for (u32 cap : kEcModes) {
            const std::vector<Bytes> wire = LoadPackets(tmp.file(WireFile(cap)));
            ASSERT_GT(wire.size(), packed.size()) << "EC mode " << cap << " sends check packets";
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << "EC mode " << cap << ", " << c.name);
                const std::vector<Bytes> got = play(decNo++, cap, wire, c.dropEvery);
                ASSERT_GE(got.size(), kCompared);
                for (size_t i = 0; i < kCompared; ++i) {
                    EXPECT_EQ(RefOnlyFrame(plain[i]), RefOnlyFrame(got[i])) << "frame " << i;
                }
            }
        }
        for (u32 d = 8; d < decNo; ++d) {
            JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(d);
            ASSERT_NE(nullptr, chn);
            EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
        }
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
    });
}

// Packets a few places late (adjacent pairs swapped, or one three places
// behind) are put back in their place by the receive window: with and
// without FEC every frame arrives as without them, and neither the channel
// nor its FEC decoder counts a loss. A packet that comes again goes back.
TEST(SecCtrlDecTest, PacketsAFewPlacesLateGoBackInOrderAndCountNoLoss)
{
    nuvi::testing::TempDir tmp;
    MakePackets(tmp, "1280x720", 1.0);
    nuvi::testing::ExpectChildPasses([&] {
        Rig r;
        // The window's wait runs on a clock of the test's, which stands until a play ends.
        static std::atomic<u32> now{1000};
        JVQVStmProcAdaptSetMsClock([] { return now.load(); });
        const auto giveUp = [] { now += JVQV_STMPROC_ORDER_WAIT_MS; };
        const std::vector<Bytes> packed = LoadPackets(tmp.file("packed"));
        JVQV_STMPROC_RECV_CHN_S *plainChn = r.Dec(8, 0);
        ASSERT_NE(nullptr, plainChn);
        const std::vector<Bytes> plain = Play(r, plainChn, 8, packed, [](size_t) { return false; });
        ASSERT_GE(plain.size(), 25u);
        // Orders of n packets: every tenth pair swapped; every 20th packet three places late; every
        // packet after the 7th of ten twice.
        auto swaps = [](size_t n) {
            std::vector<size_t> o(n);
            for (size_t i = 0; i < n; ++i) {
                o[i] = i;
            }
            for (size_t i = 3; i + 1 < n; i += 10) {
                std::swap(o[i], o[i + 1]);
            }
            return o;
        };
        auto late = [](size_t n) {
            std::vector<size_t> o;
            for (size_t i = 0; i < n; ++i) {
                if (i % 20 != 5 || i + 3 >= n) {
                    o.push_back(i);
                }
                if (i % 20 == 8 && i >= 3) {
                    o.push_back(i - 3);
                }
            }
            return o;
        };
        auto twice = [](size_t n) {
            std::vector<size_t> o;
            for (size_t i = 0; i < n; ++i) {
                o.push_back(i);
                if (i % 10 == 7) {
                    o.push_back(i);
                }
            }
            return o;
        };
        struct Case {
            const char *name;
            u32 cap;
            std::function<std::vector<size_t>(size_t)> order;
        };
        const Case cases[] = {
            {"no FEC, adjacent swaps", 0, swaps},           {"RS, adjacent swaps", JVQV_SEC_CAP_RS, swaps},
            {"Sec6, adjacent swaps", JVQV_SEC_CAP_SEC6, swaps}, {"no FEC, three places late", 0, late},
            {"RS, three places late", JVQV_SEC_CAP_RS, late}, {"RS, packets twice", JVQV_SEC_CAP_RS, twice},
        };
        u32 decNo = 9;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<Bytes> pkts = c.cap == 0 ? packed : LoadPackets(tmp.file(WireFile(c.cap)));
            JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(decNo, c.cap);
            ASSERT_NE(nullptr, chn);
            const std::vector<size_t> order = c.order(pkts.size());
            // By stamp: the last frame of an FEC channel before leaves only when its decoder goes.
            std::map<u32, Bytes> got;
            for (Bytes &f : PlayInOrder(r, chn, decNo, pkts, order, giveUp)) {
                u32 ts = 0;
                std::memcpy(&ts, f.data(), sizeof(ts));
                got[ts] = std::move(f);
            }
            for (size_t i = 0; i + 1 < plain.size(); ++i) {
                u32 ts = 0;
                std::memcpy(&ts, plain[i].data(), sizeof(ts));
                const auto it = got.find(ts);
                ASSERT_NE(got.end(), it) << "frame " << i;
                EXPECT_EQ(RefOnlyFrame(plain[i]), RefOnlyFrame(it->second)) << "frame " << i;
            }
            EXPECT_EQ(0u, chn->stRunInfo.udwChnLostPktNum);
            EXPECT_EQ(order.size() - pkts.size(), __atomic_load_n(&chn->stOrder.udwStaleNum, __ATOMIC_RELAXED));
            if (c.cap == JVQV_SEC_CAP_RS) {
                auto *h = static_cast<tagEcDecHandle *>(JVQVSecDecHandle(chn));
                tagEcDecStatus st{};
                ASSERT_EQ(0u, h->pFxns->EcDecControl(h, ECDEC_GET_STATUS, &st));
                EXPECT_EQ(0u, st.udwLstPktNum) << "the FEC decoder counts no loss either";
            }
            EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
            ++decNo;
        }
        JVQVStmProcAdaptSetMsClock(nullptr);
    });
}

// The data packets of the group that carries the first data packet stamped ts
// and of the count - 1 groups after it (RS: a group per frame; Sec6: groups
// of 10 data packets across frames), to be lost while the groups' check
// packets arrive.
struct Hole {
    std::set<size_t> lost;
    size_t checksKept = 0;
    u32 firstTs = 0, lastTs = 0;  // stamps of the first and last lost packet
    u32 beforeTs = 0;             // stamp of the last data packet that arrives before the hole
};

Hole LoseGroupOf(u32 cap, const std::vector<Bytes> &wire, u32 ts, size_t count = 1)
{
    std::vector<sec6test::WireGroup> groups;
    if (cap == JVQV_SEC_CAP_SEC6) {
        groups = sec6test::SplitGroups(wire, false);
    } else {
        for (size_t i = 0; i < wire.size(); ++i) {
            // RS check packets (SEI of payload type 172) follow their group's data packets.
            const bool check = wire[i].size() > 14 && wire[i][12] == 0x06 && wire[i][13] == 0xAC;
            if (groups.empty() || (!check && !groups.back().checks.empty())) {
                groups.emplace_back();
            }
            (check ? groups.back().checks : groups.back().data).push_back(i);
        }
    }
    Hole h;
    const auto first = std::find_if(groups.begin(), groups.end(), [&](const sec6test::WireGroup &g) {
        return std::any_of(g.data.begin(), g.data.end(), [&](size_t i) { return fectest::Ts(wire[i]) == ts; });
    });
    if (first == groups.end() || static_cast<size_t>(groups.end() - first) < count || count == 0) {
        return h;
    }
    for (auto g = first; g != first + static_cast<std::ptrdiff_t>(count); ++g) {
        h.lost.insert(g->data.begin(), g->data.end());
        h.checksKept += g->checks.size();
    }
    h.firstTs = fectest::Ts(wire[*h.lost.begin()]);
    h.lastTs = fectest::Ts(wire[*h.lost.rbegin()]);
    for (size_t i = 0; i < *h.lost.begin(); ++i) {
        h.beforeTs = fectest::Ts(wire[i]);
    }
    return h;
}

// The failures the decoder the channel holds has counted, asked as its kind
// once VSPR is done with the packets (nothing else calls the decoder then).
u32 FailuresCounted(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (JVQVSecDecKind(chn) == JVQV_SEC_DEC_KIND_SEC6) {
        TagJvqvSec6StatusInfo info{};
        static_cast<JvqvSec6DecAdapt *>(JVQVSecDecHandle(chn))->Sec6DecGetStatus(&info);
        return info.recoverFail;
    }
    auto *h = static_cast<tagEcDecHandle *>(JVQVSecDecHandle(chn));
    tagEcDecStatus st{};
    EXPECT_EQ(0u, h->pFxns->EcDecControl(h, ECDEC_GET_STATUS, &st));
    return st.udwRSRecoverFail;
}

std::vector<u32> Ring(u32 decNo)
{
    std::vector<u32> r;
    for (const u32 &e : g_ulJvqvEcDecErr[decNo]) {
        r.push_back(__atomic_load_n(&e, __ATOMIC_RELAXED));
    }
    return r;
}

// As the codec leaves them for a decoder it created: no failed frame, and a
// complete I frame seen.
void CodecReady(u32 decNo)
{
    for (u32 &e : g_ulJvqvEcDecErr[decNo]) {
        __atomic_store_n(&e, 0xFFFFFFFFu, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&g_ulJvqvRecvFullIFrame[decNo], 1u, __ATOMIC_RELAXED);
}

// A clip with an I frame every 10 frames (without x264's own SEI unit, which
// a Sec6 receiver refuses as not its own), protected as an RS and a Sec6
// channel send it, loses the data packets of the group that carries frame 4
// (its check packets arrive): the decoder the receive channel holds cannot
// repair it. The channel's EC mode has already been flipped to the other
// kind's (the control task sets it before it replaces the decoder), so only
// the kind the channel holds names the decoder to ask: asked as the other
// kind, its handle would be misread. Every failure the decoder counted marks
// a frame of the clip in the decoder's ring and clears its complete-I-frame
// flag; no failure, no mark. Behind the EC decoder the hole is the failure:
// the marked frame is the one before it, once, and the frames after it are
// discarded until the next I frame, from which on every frame arrives as
// without loss; without the loss nothing is marked. (The Sec6 receiver
// numbers what it hands on afresh, so a hole leaves no gap for the discard
// check; it does not count the lost group as a failure either, so its row
// holds only the rule that a counted failure marks a frame.)
TEST(SecCtrlDecTest, AnUnrepairedLossMarksAFrameAndTheFramesWaitForTheNextIFrame)
{
    constexpr u32 kLostFrame = 4;
    constexpr u32 kNextIFrame = 10;
    constexpr u32 kFrameTicks = 3000;  // the payload module stamps frame i with i x 3000
    constexpr u32 kNoMark = 0xFFFFFFFFu;
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        std::vector<fectest::ClipUnit> clip = fectest::MakeCodecClipUnits(
            "640x360", 1.0, false, {"libx264", "-preset", "veryfast", "-bf", "0", "-g", "10", "-b:v", "2M"});
        clip.erase(std::remove_if(clip.begin(), clip.end(),
                                  [](const fectest::ClipUnit &u) { return !u.nal.empty() && (u.nal[0] & 0x1F) == 6; }),
                   clip.end());
        MakePackets(tmp, clip);
    });
    nuvi::testing::ExpectChildPasses([&] {
        Rig r;
        const std::vector<Bytes> packed = LoadPackets(tmp.file("packed"));
        auto play = [&](JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo, const std::vector<Bytes> &pkts,
                        const std::set<size_t> &lost) {
            std::map<u32, Bytes> byStamp;
            for (Bytes &f : Play(r, chn, decNo, pkts, [&](size_t i) { return lost.count(i) != 0; })) {
                u32 ts = 0;
                std::memcpy(&ts, f.data(), sizeof(ts));
                byStamp[ts] = std::move(f);
            }
            return byStamp;
        };
        JVQV_STMPROC_RECV_CHN_S *plainChn = r.Dec(8, 0, RFC3984_PROTO_H264, 1);
        ASSERT_NE(nullptr, plainChn);
        const std::map<u32, Bytes> plain = play(plainChn, 8, packed, {});
        ASSERT_GE(plain.size(), 2 * kNextIFrame);

        struct Case {
            const char *name;
            u32 createdCap;  // the decoder the channel holds
            u32 flippedCap;  // its EC mode when the packets arrive
            u32 kind;
            size_t groupsLost;  // from the group of frame 4's first packet on
            bool hole;          // the loss is beyond repair
            bool framesChecked;
        };
        // Sec6 protects over a window of three groups: the check packets of the two groups after a
        // lost group rebuild it, two lost groups in a row are beyond them. With its mode flipped before
        // the first packet the Sec6 receiver never hears the first sequence number, so that row only
        // checks what its failures mark.
        const Case cases[] = {
            {"EC decoder, mode now 5", JVQV_SEC_CAP_RS, JVQV_SEC_CAP_SEC6, JVQV_SEC_DEC_KIND_EC, 1, true, true},
            {"EC decoder, mode now 5, no loss", JVQV_SEC_CAP_RS, JVQV_SEC_CAP_SEC6, JVQV_SEC_DEC_KIND_EC, 0, false,
             true},
            {"Sec6 receiver, mode now 3", JVQV_SEC_CAP_SEC6, JVQV_SEC_CAP_RS, JVQV_SEC_DEC_KIND_SEC6, 1, false, false},
            {"Sec6 receiver, one group", JVQV_SEC_CAP_SEC6, JVQV_SEC_CAP_SEC6, JVQV_SEC_DEC_KIND_SEC6, 1, false, true},
            {"Sec6 receiver, two groups", JVQV_SEC_CAP_SEC6, JVQV_SEC_CAP_SEC6, JVQV_SEC_DEC_KIND_SEC6, 2, true, true},
            {"Sec6 receiver, no loss", JVQV_SEC_CAP_SEC6, JVQV_SEC_CAP_SEC6, JVQV_SEC_DEC_KIND_SEC6, 0, false, true}};
        u32 decNo = 9;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<Bytes> wire = LoadPackets(tmp.file(WireFile(c.createdCap)));
            Hole hole = LoseGroupOf(c.createdCap, wire, kLostFrame * kFrameTicks, c.groupsLost == 0 ? 1 : c.groupsLost);
            ASSERT_GT(hole.lost.size(), hole.checksKept) << "more data lost than the groups' own checks repair";
            ASSERT_GT(hole.checksKept, 0u) << "the decoder learns of the group";
            ASSERT_LT(hole.lastTs, kNextIFrame * kFrameTicks);
            if (c.groupsLost == 0) {
                hole.lost.clear();
            }

            JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(decNo, c.createdCap, RFC3984_PROTO_H264, 1);
            ASSERT_NE(nullptr, chn);
            ASSERT_EQ(c.kind, JVQVSecDecKind(chn));
            __atomic_store_n(&chn->stDecConfig.udwSecCap, c.flippedCap, __ATOMIC_RELAXED);
            CodecReady(decNo);
            const auto dot = [](u32 n) { return __atomic_load_n(&g_ulJvqvtest[n], __ATOMIC_RELAXED); };
            const u32 sinkDropsBefore = dot(JVQV_STMPROC_DOT_DISCARD_FEC + 1);
            const u32 directChecksBefore = dot(JVQV_STMPROC_DOT_DISCARD_DIRECT);
            const std::map<u32, Bytes> got = play(chn, decNo, wire, hole.lost);
            EXPECT_EQ(c.kind, JVQVSecDecKind(chn));
            // The FEC sink counts its checks and drops at its own test points, not the direct branch's.
            EXPECT_EQ(directChecksBefore, dot(JVQV_STMPROC_DOT_DISCARD_DIRECT));

            std::vector<u32> marked;
            for (u32 e : Ring(decNo)) {
                if (e != kNoMark) {
                    marked.push_back(e);
                }
            }
            // Every failure the decoder counted marks a frame and clears the flag; none, nothing.
            const u32 failures = FailuresCounted(chn);
            EXPECT_EQ(failures != 0, !marked.empty()) << failures << " failures counted";
            EXPECT_EQ(failures != 0 ? 0u : 1u, __atomic_load_n(&g_ulJvqvRecvFullIFrame[decNo], __ATOMIC_RELAXED));
            for (u32 ts : marked) {
                EXPECT_EQ(1u, plain.count(ts)) << "a stamp of the clip's frames: " << ts;
                chn->stRawStmInfo.udwCurFrmTimeStamp = ts;
                EXPECT_EQ(1u, JVQVSecGetEcDecErrTampArrayState(chn));
            }
            if (!c.framesChecked) {
                EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
                ++decNo;
                continue;
            }
            EXPECT_EQ(c.hole, failures != 0);
            if (c.hole && c.kind == JVQV_SEC_DEC_KIND_EC) {
                // The frame being put together is the last one before the hole: the decoder learns
                // of the failure when it hands on the first packet after it.
                EXPECT_EQ(std::vector<u32>{hole.beforeTs}, marked) << "one failed frame, recorded once";
            }
            // Before the hole every frame arrives; after it none until the next I frame, and from it on all.
            for (const auto &f : plain) {
                const u32 frame = f.first / kFrameTicks;
                SCOPED_TRACE(testing::Message() << "frame " << frame);
                const auto it = got.find(f.first);
                if (!c.hole || f.first < hole.firstTs || frame >= kNextIFrame) {
                    ASSERT_NE(got.end(), it);
                    EXPECT_EQ(RefOnlyFrame(f.second), RefOnlyFrame(it->second));
                } else {
                    EXPECT_EQ(got.end(), it) << "discarded while waiting for the I frame";
                }
            }
            EXPECT_EQ(c.hole, dot(JVQV_STMPROC_DOT_DISCARD_FEC + 1) > sinkDropsBefore);
            // A hole asks the far end for a key frame; a repaired loss does not.
            if (c.hole) {
                EXPECT_TRUE(nuvi::testing::WaitFor([&] {
                    return sptest::CountWithParam1("VCTL", VID_SUB_DEC_REQ_IFRAME, decNo) != 0;
                }));
            } else {
                EXPECT_EQ(0u, sptest::CountWithParam1("VCTL", VID_SUB_DEC_REQ_IFRAME, decNo));
            }
            if (c.hole && c.kind == JVQV_SEC_DEC_KIND_EC) {
                // Asked again, nothing is new. A decoder of the other kind counts from 0 again: the
                // old decoder's failures must not come back as billions of new ones.
                const u32 no = chn->stChnPublic.udwChnID;
                EXPECT_EQ(0u, JvqvSecGetSecFailInfo(chn, no));
                ASSERT_EQ(0u, ChangeMode(chn, c.flippedCap));
                ASSERT_EQ(JVQV_SEC_DEC_KIND_SEC6, JVQVSecDecKind(chn));
                EXPECT_EQ(0u, JvqvSecGetSecFailInfo(chn, no));
            }
            EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
            ++decNo;
        }
    });
}

// The failure record itself: a second failure within the frame last recorded
// is not recorded again until the codec has used that stamp; another frame's
// failure takes the next slot of the ring of five.
TEST(SecCtrlDecTest, FailuresOfOneFrameAreRecordedOnce)
{
    constexpr u32 kDecNo = 21;
    JVQV_STMPROC_RECV_CHN_S chn{};
    chn.stChnPublic.udwChnID = JVQV_STMPROC_RECV_CHN_BASE + 7;
    chn.stDecConfig.udwDecNo = kDecNo;
    CodecReady(kDecNo);
    struct Step {
        u32 ts;
        bool recorded;
        bool codecUsesIt;  // the codec drops the frame and marks its stamp used before the next failure
        std::vector<u32> ring;
    };
    constexpr u32 F = 0xFFFFFFFFu;
    constexpr u32 U = JVQV_CODEC_EC_ERR_USED;
    const Step steps[] = {
        {9000, true, false, {F, 9000, F, F, F}},           {9000, false, false, {F, 9000, F, F, F}},
        {9000, false, true, {F, U, F, F, F}},              {9000, true, false, {F, U, 9000, F, F}},
        {12000, true, false, {F, U, 9000, 12000, F}},      {15000, true, false, {F, U, 9000, 12000, 15000}},
        {18000, true, false, {18000, U, 9000, 12000, 15000}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.ts);
        chn.stRawStmInfo.udwCurFrmTimeStamp = s.ts;
        __atomic_store_n(&g_ulJvqvRecvFullIFrame[kDecNo], 1u, __ATOMIC_RELAXED);
        JVQVSecKeepEcDecErr(&chn);
        EXPECT_EQ(s.recorded ? 0u : 1u, __atomic_load_n(&g_ulJvqvRecvFullIFrame[kDecNo], __ATOMIC_RELAXED));
        if (s.codecUsesIt) {
            for (u32 &e : g_ulJvqvEcDecErr[kDecNo]) {
                if (e == s.ts) {
                    e = U;
                }
            }
        }
        EXPECT_EQ(s.ring, Ring(kDecNo));
        EXPECT_EQ(s.codecUsesIt ? 0u : 1u, JVQVSecGetEcDecErrTampArrayState(&chn));
    }
}

// The control side flips the decoder between the EC decoder and the Sec6
// receiver while VSPR takes a stream of protected packets: no race, and
// every receive buffer back in its pool at the end.
TEST(SecCtrlDecTest, TheDecoderKindFlipsWhilePacketsFlow)
{
    nuvi::testing::TempDir tmp;
    MakePackets(tmp, "320x240");
    nuvi::testing::ExpectChildPasses([&] {
        Rig r;
        const std::vector<Bytes> wire = LoadPackets(tmp.file(WireFile(JVQV_SEC_CAP_RS)));
        ASSERT_FALSE(wire.empty());
        const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
        JVQV_STMPROC_RECV_CHN_S *chn = r.Dec(10, 3);
        ASSERT_NE(nullptr, chn);
        constexpr size_t kRounds = 6;
        constexpr size_t kFlipEvery = 10;  // packets posted between two flips
        constexpr u32 kPostRoom = 16;
        std::atomic<size_t> posted{0};
        std::atomic<bool> done{false};
        std::atomic<u32> flips{0}, failures{0};
        std::thread control([&] {
            u32 cap = 3;
            size_t next = kFlipEvery;
            while (!done.load()) {
                if (!nuvi::testing::WaitFor([&] { return done.load() || posted.load() >= next; })) {
                    break;
                }
                cap = cap == 3 ? 5 : 3;
                if (ChangeMode(chn, cap) != 0) {
                    failures++;
                }
                flips++;
                next += kFlipEvery;
            }
        });
        for (size_t round = 0; round < kRounds; ++round) {
            for (const Bytes &p : wire) {
                // VSPR keeps up: post while its pool has room.
                ASSERT_TRUE(nuvi::testing::WaitFor(
                    [] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) > kPostRoom; }));
                EXPECT_EQ(0u, sptest::PostRecvRtp(p, 10));
                // Every kFlipEvery packets the control side flips while VSPR still works on them.
                if (++posted % kFlipEvery == 0) {
                    const u32 want = static_cast<u32>(posted.load() / kFlipEvery);
                    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return flips.load() >= want; }));
                }
            }
        }
        done = true;
        control.join();
        EXPECT_TRUE(r.Sync());
        EXPECT_GT(flips.load(), 2u);
        EXPECT_EQ(0u, failures.load());
        EXPECT_EQ(0u, JVQVStmSecDeleteDec(chn));
        (void)TakeFrames();
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
    });
}

}  // namespace
