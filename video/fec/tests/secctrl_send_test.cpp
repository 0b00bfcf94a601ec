// Send-channel FEC with the engine booted: the buffer functions the coders
// call back, the life of a channel's EC encoder or Sec6 sender driven by
// VSPC's messages, and a clip's packets through each EC mode to a peer
// that knows no FEC.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "jvqv_codec_enc.h"
#include "jvqv_secctrl_enc.h"
#include "nuvi_testing.h"
#include "rtp_test_ports.h"
#include "stmproc_booted.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

constexpr u16 kSetSecCap = 0x6015;

// Buffers given back through a channel's return function, by address.
std::mutex g_rtnMu;
std::map<void *, u32> g_returned;
JvqvStmProcRtnBufFn g_realRtn = nullptr;

void RecordingRtn(void *buf, u32 len, u32 type)
{
    {
        std::lock_guard<std::mutex> l(g_rtnMu);
        g_returned[buf] = type;
    }
    g_realRtn(buf, len, type);
}

bool Returned(void *buf)
{
    std::lock_guard<std::mutex> l(g_rtnMu);
    return g_returned.count(buf) != 0;
}

// Creates encoder encNo with EC mode cap and returns its channel once VSPC is done.
JVQV_STMPROC_SEND_CHN_S *Create(Booted &e, u32 encNo, u32 cap, u32 lostRate = 100,
                                u32 proto = RFC3984_PROTO_H264)
{
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(encNo);
    c.udwEncProto = proto;
    c.udwSecCap = cap;
    c.udwSecEnable = 1;
    c.udwLostRate = lostRate;
    c.udwCallBitRate = c.udwEncBitRate;
    EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    EXPECT_TRUE(e.SyncVspc());
    return JVQVStmProcGetOneSendChnMgnt(encNo);
}

void SetCap(Booted &e, u32 encNo, u32 cap, bool sync = true)
{
    tagJVQV_STMPROC_ENC_PARAM_S p{};
    p.udwEncNo = encNo;
    p.udwSecCap = cap;
    EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, kSetSecCap, &p, sizeof(p), 1));
    if (sync) {
        EXPECT_TRUE(e.SyncVspc());
    }
}

u32 WordAt(const Bytes &b, size_t off)
{
    u32 v = 0;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

TEST(SecSendBufTest, MemoryRecordsAreAlignedOrRefusedWhole)
{
    const struct {
        u32 count, max;
        std::vector<u32> aligns;
        u32 want;
    } cases[] = {
        {6, 5, {16, 16, 16, 16, 16, 16}, 1},
        {0, 5, {}, 0},
        {2, 5, {128, 16}, 0},
        {5, 5, {1, 2, 4, 64, 4096}, 0},
        {3, 5, {16, 0, 16}, 1},   // alignment 0 would give a null base
        {3, 5, {16, 16, 48}, 1},  // not a power of two: the mask would not align
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " max " << c.max);
        TagVidEcMemRec recs[6]{};
        for (size_t i = 0; i < c.aligns.size(); ++i) {
            recs[i].udwSize = 100;
            recs[i].udwAlignment = c.aligns[i];
        }
        ASSERT_EQ(c.want, JVQVStmSecMallocSechandle(recs, c.count, c.max));
        for (u32 i = 0; i < c.count && c.want == 0; ++i) {
            const auto block = reinterpret_cast<uintptr_t>(recs[i].pBaseAddr);
            const auto base = reinterpret_cast<uintptr_t>(recs[i].pAlignAddr);
            EXPECT_NE(0u, block);
            EXPECT_EQ(0u, base % c.aligns[i]);
            EXPECT_GE(base - block, 1u);
            EXPECT_LE(base - block, c.aligns[i]);
            std::memset(recs[i].pAlignAddr, 0xA5, recs[i].udwSize);  // the whole size is usable (ASan)
        }
        if (c.want != 0) {  // a refused set keeps nothing (ASan's leak check sees the rest)
            for (const auto &r : recs) {
                EXPECT_EQ(nullptr, r.pBaseAddr);
            }
        }
        EXPECT_EQ(0u, JVQVStmSecFreeSecHandle(recs, 6));
        for (const auto &r : recs) {
            EXPECT_EQ(nullptr, r.pBaseAddr);
            EXPECT_EQ(nullptr, r.pAlignAddr);
        }
    }
}

TEST(SecSendBufTest, FullPacketsLeaveWithTheirTrailerOrGoBack)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        JVQV_STMPROC_SEND_CHN_S *chn = Create(e, 4, 0);
        ASSERT_NE(nullptr, chn);
        g_realRtn = chn->pfnRtnBuf;
        chn->pfnRtnBuf = RecordingRtn;
        const u32 no = chn->stChnPublic.udwChnID;

        // The get side: a number above 11 is no send channel; a buffer is counted.
        u8 *buf = reinterpret_cast<u8 *>(1);
        u32 len = 2048;
        EXPECT_EQ(1u, JVQVSecEncGetFreeRtpBuf(12, &buf, &len));
        EXPECT_EQ(nullptr, buf);
        EXPECT_EQ(1u, JVQVSecEncGetFreeRtpBuf(no, nullptr, &len));

        const struct {
            u32 len;
            u32 ret;
            bool sent;
            bool back;
        } cases[] = {
            {12, 0, false, true},     // a header without payload
            {13, 0, true, false},
            {1000, 0, true, false},
            {2036, 0, true, false},   // the trailer fills the buffer
            {2037, 1, false, true},   // no room for the trailer
            {4000, 1, false, true},
        };
        size_t sent = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "length " << c.len);
            const u32 gets = chn->SecCtrlEncMng.SecGetBufCnt;
            len = 2048;
            ASSERT_EQ(0u, JVQVSecEncGetFreeRtpBuf(no, &buf, &len));
            ASSERT_NE(nullptr, buf);
            EXPECT_EQ(gets + 1, chn->SecCtrlEncMng.SecGetBufCnt);
            std::memset(buf, 0x33, 2048);
            buf[0] = 0x80;
            const i64 bits = JVQVSecCycleHisGet(chn);
            const u32 drops = g_udwSecLongRtpDrop;
            EXPECT_EQ(c.ret, JVQVStmEncSendFullRtpBuf(no, buf, c.len));
            EXPECT_EQ(c.back, Returned(buf));
            if (c.len > JVQV_SEC_SEND_MAX_LEN) {
                EXPECT_EQ(drops + 1, g_udwSecLongRtpDrop);
            }
            if (!c.sent) {
                EXPECT_EQ(bits, JVQVSecCycleHisGet(chn));
                continue;
            }
            EXPECT_EQ(bits + static_cast<i64>(c.len) * 8, JVQVSecCycleHisGet(chn));
            ++sent;
            ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, sent));
            const Got g = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP)[sent - 1];
            ASSERT_EQ(c.len + 12u, g.payload.size());
            EXPECT_EQ(4u, WordAt(g.payload, c.len));
            EXPECT_EQ(0u, WordAt(g.payload, c.len + 4));
            EXPECT_EQ(0xFFFFFFFFu, WordAt(g.payload, c.len + 8));
        }
        // A null packet fails; a packet for no channel goes back to its pool.
        EXPECT_EQ(1u, JVQVStmEncSendFullRtpBuf(no, nullptr, 100));
        const u32 before = sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP);
        len = 2048;
        u8 *orphan = static_cast<u8 *>(JVQVStmProcAdaptGetBuf(&len, JVQV_STMPROC_BUF_SEND_RTP));
        ASSERT_NE(nullptr, orphan);
        EXPECT_EQ(1u, JVQVStmEncSendFullRtpBuf(12, orphan, 100));
        EXPECT_EQ(before, sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP));
    });
}

TEST(SecSendCtrlTest, EcModeChangesKeepSwitchOrRecreateTheEncoder)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        // H.264 has no EC mode 4: the create fails and leaves no encoder.
        JVQV_STMPROC_SEND_CHN_S *bad = Create(e, 1, 4);
        ASSERT_NE(nullptr, bad);
        EXPECT_EQ(nullptr, bad->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(0u, bad->SecCtrlEncMng.EncInitFlg);

        JVQV_STMPROC_SEND_CHN_S *chn = Create(e, 2, 2);
        ASSERT_NE(nullptr, chn);
        void *stnd = chn->SecCtrlEncMng.pSecEncHandle;
        ASSERT_NE(nullptr, stnd);
        EXPECT_EQ(1u, chn->SecCtrlEncMng.EncInitFlg);
        EXPECT_EQ(1u, chn->SecCtrlEncMng.SecOpenFlag);  // loss 100 gives level 2, enabled
        EXPECT_EQ(2u, chn->SecCtrlEncMng.LostLevel);
        EXPECT_EQ(1u, JVQVStmSecCreateEnc(chn)) << "already init";

        // 2 -> 3: the same encoder, switched off.
        SetCap(e, 2, 3);
        EXPECT_EQ(stnd, chn->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(3u, chn->stEncConfig.udwSecCap);
        EXPECT_EQ(0u, chn->SecCtrlEncMng.SecOpenFlag);
        EXPECT_EQ(0u, chn->stEncConfig.udwSecEnable);
        tagEcEncStatus st{};
        auto *h = static_cast<tagEcEncHandle *>(stnd);
        ASSERT_EQ(0u, h->pFxns->EcEncControl(h, VID_ECENC_GET_STATUS, &st));
        EXPECT_EQ(0u, st.udwOpenFlag);

        // A bit-rate change opens FEC that was closed again.
        EXPECT_EQ(0u, JVQVStmSecSetBitRate(chn, 1500000));
        EXPECT_EQ(1u, chn->SecCtrlEncMng.SecOpenFlag);
        EXPECT_EQ(1500000u, chn->stEncConfig.udwEncBitRate);

        // 3 -> 5: the EC encoder is deleted (the codec is told FEC holds back nothing) and the
        // channel's Sec6 sender takes over.
        const size_t resets0 = Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS).size();
        chn->stEncConfig.udwSecEnable = 1;
        SetCap(e, 2, 5);
        EXPECT_EQ(JVQVStmProcGetOneSec6Chn(chn->stChnPublic.udwChnID), chn->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(1u, chn->SecCtrlEncMng.EncInitFlg);
        EXPECT_EQ(5u, chn->SecCtrlEncMng.eVidSecType);
        bool reset = false;
        for (const Got &g : Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS)) {
            if (g.payload.size() == 108 && WordAt(g.payload, 0) == 2 && WordAt(g.payload, 8) == 0xFFFFFFFFu &&
                WordAt(g.payload, 12) == 0xFFFFFFFFu && WordAt(g.payload, 68) == 0xFFFFFFFFu) {
                reset = true;
            }
        }
        EXPECT_TRUE(reset) << "of " << Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS).size() - resets0;
        TagJvqvSec6EncStatusParam s6{};
        JVQVStmProcGetOneSec6Chn(chn->stChnPublic.udwChnID)->GetSec6Status(&s6);
        EXPECT_EQ(1u, s6.isInitalFlag);

        // 5 -> 0: nothing left; deleting again finds nothing.
        SetCap(e, 2, 0);
        EXPECT_EQ(nullptr, chn->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(0u, chn->SecCtrlEncMng.EncInitFlg);
        EXPECT_EQ(0u, JVQVStmSecDeleteEnc(chn));
        EXPECT_EQ(0u, JVQVStmSecDeleteSec6Enc(chn));
    });
}

TEST(SecSendCtrlTest, StartingLevelsAndSec6Lookup)
{
    const struct {
        u32 rate, count, want;
    } sec6[] = {{599, 0, 0}, {600, 0, 2}, {2000, 6, 5}, {0, 10, 7}, {0, 50, 7}, {6500, 0, 6}, {1199, 1, 2}};
    for (const auto &c : sec6) {
        EXPECT_EQ(c.want, JVQVStmSec6LookUpLostLevel(c.rate, c.count)) << c.rate << "/" << c.count;
    }
    const struct {
        u32 rate, count, stg, want;
    } sec3[] = {{0, 0, 0, 0}, {2, 1, 0, 1}, {2, 3, 0, 2}, {2, 4, 0, 3}, {500, 3, 0, 2},
                {500, 4, 0, 3}, {900, 0, 0, 3}, {900, 0, 1, 1}};
    for (const auto &c : sec3) {
        JVQV_STMPROC_SEND_CHN_S chn{};
        chn.stEncConfig.udwSecCap = JVQV_SEC_CAP_RS;
        chn.stEncConfig.udwLostRate = c.rate;
        chn.stEncConfig.constLostNum = c.count;
        chn.stEncConfig.bIsSTG = c.stg;
        JVQVStmSec3SetLostLevel(&chn);
        EXPECT_EQ(c.want, chn.SecCtrlEncMng.LostLevel) << c.rate << "/" << c.count << "/" << c.stg;
    }
    // Opening needs the enable and a level; an STG channel of RS or Sec6 always opens at level 1.
    const struct {
        u32 cap, enable, level, stg, open, wantLevel;
    } open[] = {{3, 1, 2, 0, 1, 2}, {3, 0, 2, 0, 0, 2}, {3, 1, 0, 0, 0, 0}, {5, 0, 0, 1, 1, 1}, {2, 0, 0, 1, 0, 0}};
    for (const auto &c : open) {
        JVQV_STMPROC_SEND_CHN_S chn{};
        chn.stEncConfig.udwSecCap = c.cap;
        chn.stEncConfig.udwSecEnable = c.enable;
        chn.stEncConfig.bIsSTG = c.stg;
        chn.SecCtrlEncMng.LostLevel = c.level;
        JVQVStmSecProcIfOpenSec(&chn);
        EXPECT_EQ(c.open, chn.SecCtrlEncMng.SecOpenFlag) << c.cap << "/" << c.enable << "/" << c.level;
        EXPECT_EQ(c.wantLevel, chn.SecCtrlEncMng.LostLevel);
    }
}

}  // namespace
