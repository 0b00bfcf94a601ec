// Send-channel FEC with the engine booted: the buffer functions the coders
// call back, the life of a channel's EC encoder or Sec6 sender driven by
// VSPC's messages, and a clip's packets through each EC mode to a peer
// that knows no FEC.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "jvqv_codec_enc.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_codec.h"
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

// A buffer taken again starts unreturned: the pools hand the one given back
// last out first.
void Taken(void *buf)
{
    std::lock_guard<std::mutex> l(g_rtnMu);
    g_returned.erase(buf);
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

// The 0x601e messages VCODEC got for encoder enc telling it FEC holds back no rate (an EC encoder's deletion).
size_t ResetsOf(u32 enc)
{
    size_t n = 0;
    for (const Got &g : Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS)) {
        n += g.payload.size() == 108 && WordAt(g.payload, 0) == enc && WordAt(g.payload, 8) == 0xFFFFFFFFu &&
             WordAt(g.payload, 12) == 0xFFFFFFFFu && WordAt(g.payload, 68) == 0xFFFFFFFFu;
    }
    return n;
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
            Taken(buf);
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

TEST(SecSendBufTest, PacketsOfAnUnusableEncoderGoOutUnprotectedAndBadLengthsGoBack)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        JVQV_STMPROC_SEND_CHN_S *chn = Create(e, 6, 0);
        ASSERT_NE(nullptr, chn);
        g_realRtn = chn->pfnRtnBuf;
        chn->pfnRtnBuf = RecordingRtn;
        // A Sec6 channel whose sender is there but not initialised, and an RS channel with no encoder.
        chn->stEncConfig.udwSecCap = JVQV_SEC_CAP_SEC6;
        chn->SecCtrlEncMng.pSecEncHandle = JVQVStmProcGetOneSec6Chn(chn->stChnPublic.udwChnID);
        const struct {
            bool sec6;
            u32 len;
            u32 ret;
            bool sent;
        } cases[] = {{true, 500, 1, true}, {false, 500, 1, true}, {true, 2037, 1, false},
                     {false, 2037, 1, false}, {true, 12, 1, false}, {false, 2036, 1, true}};
        size_t sent = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (c.sec6 ? "Sec6 " : "RS ") << c.len);
            u32 len = 2048;
            u8 *buf = static_cast<u8 *>(JVQVStmProcAdaptGetBuf(&len, JVQV_STMPROC_BUF_SEND_RTP));
            ASSERT_NE(nullptr, buf);
            Taken(buf);
            std::memset(buf, 0x44, 2048);
            buf[0] = 0x80;
            const u32 ret = c.sec6 ? JVQVStmSec6RtpEncProcess(chn, buf, c.len) : JVQVStmSecRtpEncProcess(chn, buf, c.len);
            EXPECT_EQ(c.ret, ret);
            EXPECT_EQ(!c.sent, Returned(buf));
            if (c.sent) {
                ++sent;
                ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, sent));
                const Got g = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP)[sent - 1];
                ASSERT_EQ(c.len + 12u, g.payload.size());
                EXPECT_EQ(0xFFFFFFFFu, WordAt(g.payload, c.len + 8));
            }
        }
        chn->SecCtrlEncMng.pSecEncHandle = nullptr;
        chn->stEncConfig.udwSecCap = 0;
    });
}

TEST(SecSendBufTest, EncodeStatisticsCountTheGroupsCheckShareAndTheCallTimes)
{
    JVQV_STMPROC_SEND_CHN_S chn{};
    TagJvqvSec6EncStatusParam st{};
    const struct {
        u32 data, chk, len, dt;
        u32 percent, bytes, count, mean, max, over;
    } steps[] = {
        {10, 4, 1000, 12, 28, 280, 1, 12, 12, 1},  // 4 of 14 is 28 %, above 10 ms counts
        {0, 0, 1000, 2, 0, 280, 2, 7, 12, 1},      // an empty group adds nothing
        {6, 6, 100, 10, 50, 330, 3, 8, 12, 1},     // 10 ms is not over time
    };
    for (const auto &s : steps) {
        st.prePktsDByts = s.data;
        st.prePktsCByts = s.chk;
        JVQVStmStatisticSec6Time(&chn, s.len, &st, s.dt);
        const JVQV_STMPROC_SEC_ENC_MNG_S &m = chn.SecCtrlEncMng;
        EXPECT_EQ(s.percent, m.SecRedPercent);
        EXPECT_EQ(s.bytes, m.SecRedBytes);
        EXPECT_EQ(s.count, m.SecProcessCnt);
        EXPECT_EQ(s.mean, m.SecMeanTime);
        EXPECT_EQ(s.max, m.SecMaxTime);
        EXPECT_EQ(s.dt, m.SecCurTime);
        EXPECT_EQ(s.over, m.secOverTimeCnt);
        EXPECT_EQ(0u, m.SecMinTime);  // starts from its cleared 0
    }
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
        const size_t resets0 = ResetsOf(2);
        chn->stEncConfig.udwSecEnable = 1;
        SetCap(e, 2, 5);
        EXPECT_EQ(JVQVStmProcGetOneSec6Chn(chn->stChnPublic.udwChnID), chn->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(1u, chn->SecCtrlEncMng.EncInitFlg);
        EXPECT_EQ(5u, chn->SecCtrlEncMng.eVidSecType);
        EXPECT_EQ(resets0 + 1, ResetsOf(2));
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

// The client's FEC scheme of a send stream (0 SEC2, 1 SEC3, 2 SEC6, 3 none),
// as main control and the adapter turn it into the channel's EC mode, and
// the FEC encoder VSPC makes of it. SEC2 is STND, an H.264 scheme: an H.263
// stream that asks for it keeps a mode whose encoder cannot be made, which
// is why the client asks none for H.263.
TEST(SecSendCtrlTest, TheClientsFecSchemeBecomesTheChannelsEncoder)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        constexpr u32 kProtoH263 = 1;
        struct Case {
            const char *name;
            u32 proto;
            u32 secType;
            u32 cap;      // the channel's EC mode
            bool made;    // an encoder was made for it
        };
        const Case cases[] = {
            {"H.264 SEC2", RFC3984_PROTO_H264, 0, JVQV_SEC_CAP_STND, true},
            {"H.264 SEC3", RFC3984_PROTO_H264, 1, JVQV_SEC_CAP_RS, true},
            {"H.264 SEC6", RFC3984_PROTO_H264, 2, JVQV_SEC_CAP_SEC6, true},
            {"H.264 none", RFC3984_PROTO_H264, 3, 0, false},
            {"H.263 SEC2", kProtoH263, 0, JVQV_SEC_CAP_STND, false},
            {"H.263 none", kProtoH263, 3, 0, false},
        };
        u32 encNo = 1;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const u32 cap = JVQV_Stm_SecCapAdapt(VideoSwitchSecTypeToJvqv(c.secType));
            EXPECT_EQ(c.cap, cap);
            JVQV_STMPROC_SEND_CHN_S *chn = Create(e, encNo, cap, 100, c.proto);
            ASSERT_NE(nullptr, chn) << "the stream's channel stays, with or without FEC";
            EXPECT_EQ(c.cap, chn->stEncConfig.udwSecCap);
            EXPECT_EQ(c.made, chn->SecCtrlEncMng.pSecEncHandle != nullptr);
            EXPECT_EQ(c.made ? 1u : 0u, chn->SecCtrlEncMng.EncInitFlg);
            ++encNo;
        }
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

namespace {

// The RTP packets VLCM got for encoder enc, trailers off.
std::vector<Bytes> PacketsOf(u32 enc)
{
    std::vector<Bytes> out;
    for (const Got &g : Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP)) {
        if (g.payload.size() > 12u + JVQV_STMPROC_TRAILER_LEN &&
            WordAt(g.payload, g.payload.size() - JVQV_STMPROC_TRAILER_LEN) == enc) {
            out.emplace_back(g.payload.begin(), g.payload.end() - JVQV_STMPROC_TRAILER_LEN);
        }
    }
    return out;
}

// Bytes that may wait unread at ffmpeg's socket (its default buffer holds about 200 KiB).
constexpr long kPeerBacklog = 64 * 1024;

// The frame hashes ffmpeg, a peer without FEC, makes of the packets sent to it over loopback UDP.
// Check units behind a frame's last slice carry that frame's time stamp and open ffmpeg's next
// access unit, which may then be stamped a frame early: every decoded frame is hashed as it
// comes, none dropped by ffmpeg's frame-rate conversion.
std::vector<std::string> PeerHashes(const nuvi::testing::TempDir &tmp, const std::string &name,
                                    const std::vector<Bytes> &pkts)
{
    const u16 port = sptest::FreeUdpPort();
    const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=fec\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=video " + std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                            "a=fmtp:96 packetization-mode=1\r\n";
    nuvi::testing::WriteFile(tmp.file(name + ".sdp"), sdp);
    std::thread reader([&] {
        sptest::Run({"ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist", "file,udp,rtp", "-rw_timeout",
                     "3000000", "-buffer_size", "16777216", "-i", tmp.file(name + ".sdp"), "-fps_mode", "passthrough",
                     "-f", "framemd5", "-"},
                    tmp.file(name + ".md5"));
    });
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpPortBound(port); })) << "ffmpeg did not bind";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (size_t i = 0; i < pkts.size(); ++i) {
        // What ffmpeg has not read yet stays well inside its socket's buffer: a slow
        // start (a loaded machine) would otherwise overflow it and lose the first frames.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) < kPeerBacklog; }))
            << "ffmpeg stopped reading";
        EXPECT_EQ(static_cast<ssize_t>(pkts[i].size()),
                  sendto(fd, pkts[i].data(), pkts[i].size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
        if (i % 50 == 49) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // paced like a sender, not a wait
        }
    }
    close(fd);
    // ffmpeg ends the stream at the BYE, also over packets it has not read yet.
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) == 0; })) << "ffmpeg stopped reading";
    EXPECT_TRUE(rtptest::SendRtcpBye(port));
    reader.join();
    return sptest::Md5Column(nuvi::testing::ReadFile(tmp.file(name + ".md5")));
}

constexpr u8 kNalSei = 6;
constexpr u8 kNalFuA = 28;
constexpr u8 kSeiUnregisteredUserData = 5;  // x264 writes its settings in one

// The H.264 payload of an RTP packet (behind its CSRCs and extension), empty when the header runs past the packet.
std::pair<const u8 *, size_t> PayloadOf(const Bytes &p)
{
    if (p.size() < 12) {
        return {nullptr, 0};
    }
    size_t off = 12 + 4u * (p[0] & 0x0F);
    if ((p[0] & 0x10) != 0) {
        if (p.size() < off + 4) {
            return {nullptr, 0};
        }
        off += 4 + 4u * ((p[off + 2] << 8) | p[off + 3]);
    }
    if (p.size() <= off) {
        return {nullptr, 0};
    }
    return {p.data() + off, p.size() - off};
}

u16 SeqOf(const Bytes &p)
{
    return p.size() < 4 ? 0 : static_cast<u16>((p[2] << 8) | p[3]);
}

struct PeerStream {
    std::vector<Bytes> pkts;
    size_t checkUnitsKept = 0;  // SEI units the peer still has to skip
};

// What a peer without FEC can depacketise: a group of the EC coders ends after its count of
// data packets, also inside the FU-A fragments of one NAL unit, and its check SEI units follow
// at once. An RTP depacketiser joins the fragments that come after them onto those units, so
// the ones between the fragments of a unit are left out; every other check unit stays. The
// packets are renumbered without gaps: a gap would be a loss that the peer waits out.
PeerStream WithoutUnitsInsideFragments(const std::vector<Bytes> &pkts)
{
    PeerStream out;
    bool inFragments = false;
    u16 seq = pkts.empty() ? 0 : SeqOf(pkts[0]);
    for (const Bytes &p : pkts) {
        const auto pl = PayloadOf(p);
        EXPECT_NE(nullptr, pl.first) << "a packet without payload";
        if (pl.first == nullptr) {
            continue;
        }
        const u8 type = pl.first[0] & 0x1F;
        if (inFragments && type != kNalFuA) {
            EXPECT_EQ(kNalSei, type) << "only check units come between the fragments of a unit";
            continue;
        }
        if (type == kNalFuA) {
            EXPECT_GE(pl.second, 2u);
            inFragments = pl.second >= 2 && (pl.first[1] & 0x40) == 0;  // up to the end fragment
        }
        out.checkUnitsKept += type == kNalSei && pl.second >= 2 && pl.first[1] != kSeiUnregisteredUserData;
        out.pkts.push_back(p);
        out.pkts.back()[2] = static_cast<u8>(seq >> 8);
        out.pkts.back()[3] = static_cast<u8>(seq);
        ++seq;
    }
    return out;
}

// The clip through a plain channel and one channel of each EC mode. Every stream runs
// without a gap in its numbers; every protected one carries check packets and its coder
// counted them. With hashes, every stream, the plain one too, must decode in ffmpeg as the
// clip, less the check units between the fragments of a unit.
void ClipThroughEveryEcMode(bool protectedHashes)
{
    nuvi::testing::ExpectChildPasses([protectedHashes] {
        Booted e;
        const Bytes clip = sptest::MakeClip(e.tmp, "clip.264", "1280x720", 2, false);
        ASSERT_FALSE(clip.empty());
        const std::vector<sptest::Unit> units = sptest::SplitAnnexB(clip, false);
        ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", e.tmp.file("clip.264"), "-f", "framemd5",
                                  "-"},
                                 e.tmp.file("want.md5")));
        const auto want = sptest::Md5Column(nuvi::testing::ReadFile(e.tmp.file("want.md5")));
        ASSERT_EQ(60u, want.size());

        const u32 modes[] = {0, 1, 2, 3, 5};  // 0: the same clip without FEC, for the packet count
        std::vector<u32> encs;
        for (u32 m : modes) {
            JVQV_STMPROC_SEND_CHN_S *chn = Create(e, 20 + m, m, 700);
            ASSERT_NE(nullptr, chn);
            if (m != 0) {
                ASSERT_EQ(1u, chn->SecCtrlEncMng.EncInitFlg) << "mode " << m;
                ASSERT_EQ(1u, chn->SecCtrlEncMng.SecOpenFlag) << "mode " << m;
            }
            encs.push_back(20 + m);
        }
        sptest::FeedFrames(e, units, encs, 0, true);
        const size_t plain = PacketsOf(20).size();
        for (u32 m : modes) {
            SCOPED_TRACE(testing::Message() << "EC mode " << m);
            const std::vector<Bytes> pkts = PacketsOf(20 + m);
            ASSERT_FALSE(pkts.empty());
            for (size_t i = 1; i < pkts.size(); ++i) {  // none lost on the way to VLCM
                ASSERT_EQ(static_cast<u16>(SeqOf(pkts[i - 1]) + 1), SeqOf(pkts[i])) << "packet " << i;
            }
            if (m != 0) {
                EXPECT_GT(pkts.size(), plain) << "check packets";
                const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(20 + m);
                EXPECT_GT(chn->SecCtrlEncMng.SecProcessCnt, 0u);
                EXPECT_GT(chn->SecCtrlEncMng.SecRedBytes, 0u);
            }
            if (!protectedHashes) {
                continue;  // the peer's hashes: in the test below
            }
            const PeerStream peer = WithoutUnitsInsideFragments(pkts);
            if (m != 0) {
                EXPECT_GT(peer.checkUnitsKept, 0u) << "the peer skips check units";
            }
            const auto got = PeerHashes(e.tmp, "mode" + std::to_string(m), peer.pkts);
            // A coder may still hold the last frame's group.
            ASSERT_GE(got.size() + 1, want.size());
            ASSERT_LE(got.size(), want.size());
            EXPECT_EQ(std::vector<std::string>(want.begin(), want.begin() + static_cast<long>(got.size())), got);
        }
    });
}

TEST(SecSendPathTest, ProtectedPacketsOfEveryEcModeCarryCheckPackets)
{
    ClipThroughEveryEcMode(false);
}

TEST(SecSendPathTest, ProtectedPacketsOfEveryEcModeDecodeAsTheClipInAPeerWithoutFec)
{
    ClipThroughEveryEcMode(true);
}

// The control task switching a channel between RS and Sec6 every 50 ms while its frames
// are packed and protected on the send task: under the race checker a test of the encoder
// outside the lock its deletion takes, or a codec call on a freed encoder, shows here.
TEST(SecSendPathTest, SwitchingBetweenRsAndSec6WhilePacketsFlowRacesNothing)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        const u32 freeRtp = sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP);
        JVQV_STMPROC_SEND_CHN_S *chn = Create(e, 30, 3, 700);
        ASSERT_NE(nullptr, chn);
        ASSERT_EQ(1u, chn->SecCtrlEncMng.EncInitFlg);
        std::vector<sptest::Unit> units;
        for (size_t au = 0; au < 120; ++au) {
            if (au % 30 == 0) {
                units.push_back({sptest::Nal(12, 0x67), au});
                units.push_back({sptest::Nal(5, 0x68), au});
                units.push_back({sptest::Nal(12000, 0x65), au});
            } else {
                units.push_back({sptest::Nal(2500 + 37 * (au % 7), 0x41), au});
            }
        }
        constexpr u32 kSwitches = 10;
        std::atomic<bool> done{false};
        std::thread control([&] {
            u32 cap = 5;
            for (u32 i = 0; i < kSwitches; ++i) {
                SetCap(e, 30, cap, false);
                cap = cap == 5 ? 3 : 5;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the switching period, not a wait
            }
            done = true;
        });
        // Frames flow until the last switch is made.
        size_t rounds = 0;
        while (!done.load()) {
            sptest::FeedFrames(e, units, {30}, 0, true);
            ++rounds;
        }
        control.join();
        ASSERT_TRUE(e.SyncVspc());
        EXPECT_GT(PacketsOf(30).size(), 120u * rounds);
        // An EC mode of none keeps an RS encoder switched off; deleting the channel takes it along,
        // and every send buffer is back in its pool once VLCM has them all.
        SetCap(e, 30, 3);
        SetCap(e, 30, 0);
        ASSERT_NE(nullptr, chn->SecCtrlEncMng.pSecEncHandle);
        const size_t resets = ResetsOf(30);
        tagJVQV_STMPROC_ENC_PARAM_S del{};
        del.udwEncNo = 30;
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC, &del, sizeof(del), 1));
        ASSERT_TRUE(e.SyncVspc());
        EXPECT_EQ(nullptr, chn->SecCtrlEncMng.pSecEncHandle);
        EXPECT_EQ(0u, chn->SecCtrlEncMng.EncInitFlg);
        EXPECT_EQ(resets + 1, ResetsOf(30)) << "the switched-off encoder was deleted with its channel";
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) == freeRtp; }))
            << sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) << " of " << freeRtp;
        // The channel's next life gets an encoder of its own again.
        JVQV_STMPROC_SEND_CHN_S *again = Create(e, 30, 3, 700);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(1u, again->SecCtrlEncMng.EncInitFlg);
    });
}

}  // namespace
