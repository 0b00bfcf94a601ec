/*
 * The encoder side of VCODEC in a booted engine: records and control, the
 * link notice in either order, the I-frame limiter, the picture path, the
 * reports and the budget, the H.264 output records, and a whole stream
 * through the real encoder plug-in checked by ffmpeg.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "codec_enc_booted.h"
#include "codec_test_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_enc_internal.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "osv_graphic_buffer.h"

using enctest::Booted;
using enctest::Create;
using enctest::g_now;
using enctest::kFixtureXml;
using enctest::Link;
using enctest::Peek;
using enctest::Poke;
using enctest::Rec;
using enctest::TestClock;
using enctest::Of;
using enctest::WaitCount;
using nuvi::testing::ExpectChildPasses;

namespace {


void Delete(Booted &b, u32 encNo)
{
    JVQV_ENC_ACK_PARAMS_S ack{};
    ack.udwEncNo = encNo;
    ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_DELETE_ENC, &ack, sizeof(ack)));
}

bool Ready(u32 idx) { return Peek(Rec(idx)->bIsReady) == 1; }
bool Active(u32 idx) { return Peek(Rec(idx)->bIsActive) == 1; }

/* Encoder 0, linked and active at 60 frames a second: the rate monitor's
 * first period (180 runs) outlasts a test, so the I frame limit stays at its
 * 500 ms. */
void StartAtSixtyFrames(Booted &b)
{
    Link(b, 118, 7);
    tagJVQV_STMPROC_ENC_CONFIG_S cfg = enctest::Config(0, 118, 7);
    cfg.udwEncFrmRate = 60;
    Create(b, cfg);
    ASSERT_TRUE(b.SyncCodec());
    ASSERT_TRUE(Active(0));
}

// Clock differences: a stamp of this very millisecond is 0 old, not a wrapped clock.
TEST(CodecEnc, ClockDifferences)
{
    const struct { u32 now, then, want; } cases[] = {
        { 5, 5, 0 }, { 6, 5, 1 }, { 105, 5, 100 }, { 0, 0xFFFFFFFFu, 0 }, { 10, 0xFFFFFFF0u, 25 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, jvqvenc::Elapsed(c.now, c.then)) << c.now << " - " << c.then;
    }
}

TEST(CodecEnc, ConfigurationAndLinkNoticeInEitherOrder)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        /* Create first: ready and waiting; the notice with its link id starts it. */
        Create(b, enctest::Config(0, 118, 7));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_TRUE(Ready(0));
        EXPECT_FALSE(Active(0));
        Link(b, 118, 8);  // another link id: refused, stored for the image type
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_FALSE(Active(0));
        Link(b, 118, 7);
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_TRUE(Active(0));
        EXPECT_NE(0u, Peek(Rec(0)->udwActiveTime));
        /* Notice first: the create that follows starts at once. */
        Link(b, 119, 9, 7);  // node type 7: refused, nothing stored
        Create(b, enctest::Config(1, 119, 9));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_TRUE(Ready(1));
        EXPECT_FALSE(Active(1));
        Link(b, 120, 10);
        Link(b, 120, 11);  // a later notice for the image type replaces the first
        Create(b, enctest::Config(2, 120, 10));
        Create(b, enctest::Config(3, 120, 11));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_FALSE(Active(2));
        EXPECT_TRUE(Active(3));
        /* Deletes free the records and tell VIO, with each event handle. */
        for (u32 n : { 0u, 1u, 3u }) {
            Delete(b, n);
        }
        ASSERT_TRUE(WaitCount("VIO", VIO_E_MSG_DISCONNECT_ENC_ENGING, 3));
        std::set<u64> handles;
        for (const enctest::Got &g : Of("VIO", VIO_E_MSG_DISCONNECT_ENC_ENGING)) {
            handles.insert(g.head.ulParam1);
        }
        EXPECT_EQ((std::set<u64>{ 0x5000, 0x5001, 0x5003 }), handles);
        EXPECT_FALSE(Ready(0));
        EXPECT_EQ(0u, Rec(0)->udwEncNo);
        EXPECT_TRUE(Ready(2));
    });
}

TEST(CodecEnc, ConfigurationChecks)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        struct Case {
            const char *what;
            u32 width, height, frameRate, bitRate, codecType;
            bool ready;
            u32 realBitRate;
        } cases[] = {
            { "3840 x 64", 3840, 64, 30, 2000000, 0, true, 2000000 },
            { "width 3841", 3841, 64, 30, 2000000, 0, false, 0 },
            { "height 63", 1280, 63, 30, 2000000, 0, false, 0 },
            { "frame rate 0", 1280, 720, 0, 2000000, 0, false, 0 },
            { "bit rate 0", 1280, 720, 30, 0, 0, false, 0 },
            { "bit rate 9000 becomes 10000", 1280, 720, 30, 9000, 0, true, 10000 },
            { "engine codec type 3 has no plug-in type", 1280, 720, 30, 2000000, 3, false, 0 },
        };
        u32 n = 0;
        for (const Case &c : cases) {
            tagJVQV_STMPROC_ENC_CONFIG_S cfg = enctest::Config(n, 130 + n, 70 + n, c.width, c.height);
            cfg.udwEncFrmRate = c.frameRate;
            cfg.udwEncBitRate = c.bitRate;
            cfg.codecType = c.codecType;
            Create(b, cfg);
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(c.ready, Ready(n)) << c.what;
            if (c.ready) {
                EXPECT_EQ(c.realBitRate, Rec(n)->stProcCfgInfo.udwEncBitRate) << c.what;
                EXPECT_EQ(c.realBitRate / 1000, Rec(n)->encParams.encParam.publicParam.bitRate) << c.what;
            }
            n++;
        }
        /* A configuration cut short is refused before anything is read. */
        const tagJVQV_STMPROC_ENC_CONFIG_S cut = enctest::Config(n, 130 + n, 70 + n);
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_CREATE_ENC, &cut, sizeof(cut) - 4));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_FALSE(Ready(n));
        /* A refused create tells VIO the encoder is gone. */
        EXPECT_TRUE(WaitCount("VIO", VIO_E_MSG_DISCONNECT_ENC_ENGING, 5));
    });
}

TEST(CodecEnc, RefusedHardwareCreateStaysReadyWithoutDisconnect)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        tagJVQV_STMPROC_ENC_CONFIG_S hw = enctest::Config(0, 118, 7);
        hw.codecType = 1;  // plug-in type 2: a refusal hands over to a software encoder
        hw.ucPluginFlag1 = 0xEE;
        tagJVQV_STMPROC_ENC_CONFIG_S sw = enctest::Config(1, 119, 8);
        sw.ucPluginFlag1 = 0xEE;
        Link(b, 118, 7);
        Link(b, 119, 8);
        Create(b, hw);
        Create(b, sw);
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_RECREATE_SWENC_STM, 1));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_TRUE(Ready(0));
        EXPECT_FALSE(Active(0));
        EXPECT_EQ(96u, Of("VCTL", VIDEO_RECREATE_SWENC_STM)[0].head.ulParam1);
        /* Only the plain refusal reports a disconnect. */
        const std::vector<enctest::Got> gone = Of("VIO", VIO_E_MSG_DISCONNECT_ENC_ENGING);
        ASSERT_EQ(1u, gone.size());
        EXPECT_EQ(0x5001u, gone[0].head.ulParam1);
        JVQV_CodeczOrizaStopDelayedCalls();
    });
}

TEST(CodecEnc, IFrameLimiterServesOnePendingRequestAfterTheDistance)
{
    ExpectChildPasses([] {
        JvqvCodecEncSetClock(TestClock);
        Booted b(kFixtureXml);
        Link(b, 118, 7);
        Create(b, enctest::Config(0, 118, 7));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_TRUE(Active(0));
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        u32 &force = e->encParams.encParam.publicParam.forceIdr;
        Poke(e->stStat.ulIDRRealNum, 1u);  // an IDR went out long ago
        JVQV_ENC_ACK_PARAMS_S ack{};
        const u32 t0 = 100000;
        for (u32 at : { 0u, 150u, 300u }) {
            g_now = t0 + at;
            ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(at == 0 ? 1u : 0u, Peek(force)) << at;
            Poke(force, 0u);  // the next encode takes it
        }
        EXPECT_EQ(3u, Peek(e->stStat.ulIFrameReqNum));
        g_now = t0 + 499;
        JVQV_CodecFastUpdateRsp(0, 0);
        EXPECT_EQ(0u, Peek(force));
        g_now = t0 + 500;
        JVQV_CodecFastUpdateRsp(0, 0);
        EXPECT_EQ(1u, Peek(force));
        Poke(force, 0u);
        g_now = t0 + 2000;
        JVQV_CodecFastUpdateRsp(0, 0);
        EXPECT_EQ(0u, Peek(force)) << "one pending request, served once";
        JvqvCodecEncSetClock(nullptr);
    });
}

/* A function the encoder fixture exports. */
template <typename F>
F FixtureFunction(const char *name)
{
    void *h = dlopen((codectest::LibFolder() + "/libnuvi_test_codec_enc.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) {
        return nullptr;
    }
    F fn = reinterpret_cast<F>(dlsym(h, name));
    dlclose(h);
    return fn;
}

/* A pending request that comes due while a picture is in the plug-in: the
 * 100 ms poll waits for that encode to end, so the encode's reset of the
 * force word cannot take it, and the next picture carries it. */
TEST(CodecEnc, IFrameRequestDueDuringAnEncodeReachesTheNextPicture)
{
    ExpectChildPasses([] {
        JvqvCodecEncSetClock(TestClock);
        const u32 t0 = 100000;
        g_now = t0;
        Booted b(kFixtureXml);
        ASSERT_NO_FATAL_FAILURE(StartAtSixtyFrames(b));
        auto hold = FixtureFunction<void (*)(int)>("FixtureHoldEncodes");
        auto held = FixtureFunction<int (*)()>("FixtureHeldEncodes");
        ASSERT_NE(nullptr, hold);
        ASSERT_NE(nullptr, held);
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        u32 &force = e->encParams.encParam.publicParam.forceIdr;
        const u32 limit = Peek(e->stRc.ulIFrameDisMs);
        ASSERT_EQ(500u, limit);
        Poke(e->stStat.ulIDRRealNum, 1u);  // an IDR went out long ago
        JVQV_ENC_ACK_PARAMS_S ack{};
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_EQ(1u, Peek(force));
        Poke(force, 0u);  // that encode took it
        g_now = t0 + 100;
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_EQ(0u, Peek(force)) << "inside the limit: pending";

        NuviVideoCodecImgInfo pic{};
        hold(1);
        struct Release {
            void (*hold)(int);
            ~Release() { hold(0); }  // a failed step leaves no picture task waiting
        } release{ hold };
        g_now = t0 + 200;
        ASSERT_EQ(0u, b.SendPicture(118, 7, &pic, g_now));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return held() == 1; })) << "the picture reached the plug-in";
        (void)codectest::FixtureCalls("libnuvi_test_codec_enc.so");
        g_now = t0 + 100 + limit + 50;  // the pending request is due
        const u32 ticks = Peek(e->stStat.ulTimerCnt);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return Peek(e->stStat.ulTimerCnt) != ticks; }));
        /* An unguarded poll lands within moments of its tick's count. */
        (void)nuvi::testing::WaitFor([&] { return Peek(force) == 1u; }, std::chrono::milliseconds(200));
        EXPECT_EQ(0u, Peek(force)) << "the poll served the request during the encode";
        hold(0);
        ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER));

        g_now = t0 + 100 + limit + 100;
        ASSERT_EQ(0u, b.SendPicture(118, 7, &pic, g_now));
        ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER));
        EXPECT_NE(std::string::npos, codectest::FixtureCalls("libnuvi_test_codec_enc.so").find("forceIdr"))
            << "the next picture did not carry the request";
        JvqvCodecEncSetClock(nullptr);
    });
}

/* One frame through the H.264 output callback, as the plug-in hands it
 * over: an I frame with its parameter sets, or a P slice. */
void PutOut(u32 idx, bool iFrame)
{
    const enctest::Bytes i = { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1f, 0xe9, 0x01, 0x40, 0x7b, 0x20, 0, 0, 0, 1, 0x68,
                               0xce, 0x06, 0xe2, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33 };
    const enctest::Bytes p = { 0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x04 };
    enctest::Bytes frame = iFrame ? i : p;
    NuviVideoCodecEncStreamInfo s{};
    s.pStmBuffer = frame.data();
    s.stmBuffSize = frame.size();
    s.eFrameType = iFrame ? JVQVCODEC_FRAME_I : JVQVCODEC_FRAME_P;
    (void)JVQV_CodecEncOutPutStream(idx, &s, 0);
}

/* The 100 ms poll reads the clock on a thread of its own: a read from before
 * an I frame that was put out meanwhile is no time passed (a request then
 * waits for the distance), also across the clock's wrap, and not the wrap
 * itself, which would serve it at once. */
TEST(CodecEnc, AClockReadFromBeforeTheLastIFrameServesNoRequest)
{
    struct Case {
        u32 at;      // the I frame put out
        u32 behind;  // ms the request's clock read lies before it
    };
    const Case cases[] = { { 100000, 1 }, { 100000, 300 }, { 5, 20 }, { 0u - 10u, 499 } };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            JvqvCodecEncSetClock(TestClock);
            g_now = c.at;
            Booted b(kFixtureXml);
            ASSERT_NO_FATAL_FAILURE(StartAtSixtyFrames(b));
            JVQV_CODEC_ENC_INFO_S *e = Rec(0);
            const u32 &force = e->encParams.encParam.publicParam.forceIdr;
            Poke(e->stStat.ulIDRRealNum, 1u);
            PutOut(0, true);
            ASSERT_EQ(0u, Peek(force)) << c.at;
            g_now = c.at - c.behind;
            JVQV_ENC_ACK_PARAMS_S ack{};
            ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(0u, Peek(force)) << c.at << " - " << c.behind;
            /* past the distance after the I frame it is served (across the
             * wrap the distance counts a millisecond more) */
            g_now = c.at + Peek(e->stRc.ulIFrameDisMs) + 1u;
            ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(1u, Peek(force)) << c.at;
        });
    }
}

/* A storm of 100 I-frame requests in one second, pictures every 33 ms, the
 * clock wrapping 800 ms in: the limit counts from each I frame put out, not
 * from the request that asked for it, so no two are closer than 500 ms
 * (accepted at 505, the I frame of picture 528 holds back the one that a
 * request at 1005 would have made at picture 1023). A request past the
 * limit after the storm is served at once. */
TEST(CodecEnc, IFrameLimitCountsFromEachIFramePutOutAcrossTheClockWrap)
{
    ExpectChildPasses([] {
        JvqvCodecEncSetClock(TestClock);
        const u32 start = 0u - 800u;
        g_now = start;
        Booted b(kFixtureXml);
        ASSERT_NO_FATAL_FAILURE(StartAtSixtyFrames(b));
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        const u32 limit = Peek(e->stRc.ulIFrameDisMs);
        ASSERT_EQ(500u, limit);

        NuviVideoCodecImgInfo pic{};
        std::vector<u32> iFrames;  // picture times (ms from the start) of the I frames put out
        u32 forced = Peek(e->stStat.ulIFrameSucNum);
        auto picture = [&](u32 t) {
            g_now = start + t;
            ASSERT_EQ(0u, b.SendPicture(118, 7, &pic, g_now));
            ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER)) << "picture " << t;
            /* A forced encode makes the plug-in's I frame; the first picture is one anyway. */
            const u32 now = Peek(e->stStat.ulIFrameSucNum);
            const bool iFrame = t == 0 || now != forced;
            forced = now;
            PutOut(0, iFrame);
            /* The output records take buffers that stream processing gives
             * back; an I frame without one is never put out. The stand-in
             * gives each back before the next picture, as a processor on time
             * would, so a starved stand-in does not change the count. */
            ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_ENC_STM)) << "picture " << t;
            if (iFrame) {
                iFrames.push_back(t);
            }
        };
        auto request = [&](u32 t) {
            g_now = start + t;
            JVQV_ENC_ACK_PARAMS_S ack{};
            ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
            ASSERT_TRUE(b.SyncCodec()) << "request " << t;
        };
        for (u32 t = 0; t < 1600; t++) {
            if (t % 33 == 0) {
                picture(t);
            }
            if (t % 10 == 5 && t < 1000) {
                request(t);
            }
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
        EXPECT_EQ((std::vector<u32>{ 0, 528, 1056 }), iFrames) << "the storm's I frames";
        EXPECT_EQ(100u, Peek(e->stStat.ulIFrameReqNum));
        /* 544 ms after the last I frame a request forces the next picture's. */
        request(1600);
        EXPECT_EQ(1u, Peek(e->encParams.encParam.publicParam.forceIdr));
        for (u32 t = 1617; t < 1700; t += 33) {
            picture(t);
        }
        EXPECT_EQ((std::vector<u32>{ 0, 528, 1056, 1617 }), iFrames);
        for (size_t k = 1; k < iFrames.size(); k++) {
            EXPECT_GE(iFrames[k] - iFrames[k - 1], limit) << "I frames at " << iFrames[k - 1] << " and " << iFrames[k];
        }
        EXPECT_EQ(iFrames.size(), Peek(e->stStat.ulIFrameRealNum));
        EXPECT_EQ(limit, Peek(e->stRc.ulIFrameDisMs)) << "the limit did not change meanwhile";
        JvqvCodecEncSetClock(nullptr);
    });
}

TEST(CodecEnc, StateReportEveryTwoSecondsFromTheEncodersOwnTwentiethTick)
{
    ExpectChildPasses([] {
        JvqvCodecEncSetClock(TestClock);
        g_now = 2000;
        Booted b(kFixtureXml);
        Link(b, 118, 7);
        Create(b, enctest::Config(0, 118, 7));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_TRUE(Active(0));
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        __atomic_add_fetch(&e->stStat.ulFrmInWindow, 59u, __ATOMIC_RELAXED);
        __atomic_add_fetch(&e->stStat.ulBitsInWindow, 1200000u, __ATOMIC_RELAXED);
        ASSERT_TRUE(WaitCount("VSPC", VIDEO_SUB_REPORT_ENC_STATE_ID, 1));
        EXPECT_GE(Peek(e->stStat.ulTimerCnt), 20u) << "not before the encoder's own 20th tick";
        const enctest::Got r = Of("VSPC", VIDEO_SUB_REPORT_ENC_STATE_ID)[0];
        EXPECT_EQ(JVQV_CODEC_BUF_MSG, r.bufType);
        ASSERT_EQ(JVQV_CODEC_ENC_STATE_REPORT_LEN, r.payload.size());
        u32 w[32];
        std::memcpy(w, r.payload.data(), sizeof(w));
        std::map<u32, u32> expected = { { 0, 0 },      { 1, 2 },       { 3, 30 },   { 5, 30 },
                                        { 6, 2000000 }, { 7, 30 },     { 8, 600000 }, { 9, 1280 },
                                        { 10, 720 },   { 24, 0 },      { 25, 0 } };
        for (u32 i = 0; i < 32; i++) {
            const auto it = expected.find(i);
            EXPECT_EQ(it != expected.end() ? it->second : 0u, w[i]) << "word " << i;
        }
        EXPECT_EQ(0u, Peek(e->stStat.ulFrmInWindow));

        /* A report in a pool buffer that held other bytes before (this
         * thread's pool cache hands the same block back): the words it does
         * not list are still 0. */
        void *used = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, JVQV_CODEC_ENC_STATE_REPORT_LEN);
        ASSERT_NE(nullptr, used);
        std::memset(used, 0xaa, JVQV_CODEC_ENC_STATE_REPORT_LEN);
        (void)JVQV_ReturnBuffer(used, JVQV_CODEC_ENC_STATE_REPORT_LEN, JVQV_CODEC_BUF_MSG);
        const size_t before = Of("VSPC", VIDEO_SUB_REPORT_ENC_STATE_ID).size();
        g_now += 2000;  // the next report's two seconds
        JVQV_CodecReportEncFrmRate(0);
        ASSERT_TRUE(WaitCount("VSPC", VIDEO_SUB_REPORT_ENC_STATE_ID, before + 1));
        for (const enctest::Got &g : Of("VSPC", VIDEO_SUB_REPORT_ENC_STATE_ID)) {
            ASSERT_EQ(JVQV_CODEC_ENC_STATE_REPORT_LEN, g.payload.size());
            std::memcpy(w, g.payload.data(), sizeof(w));
            for (u32 i : { 13u, 17u, 18u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 31u }) {
                EXPECT_EQ(0u, w[i]) << "word " << i;
            }
        }
        JvqvCodecEncSetClock(nullptr);
    });
}

TEST(CodecEnc, MacroblockBudgetGoesToMainControl)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        for (u32 n : { 0u, 1u }) {
            tagJVQV_STMPROC_ENC_CONFIG_S c = enctest::Config(n, 118 + n, 7 + n, 1920, 1080);
            c.codecType = 1;  // plug-in type 2, a budgeted type
            Link(b, 118 + n, 7 + n);
            Create(b, c);
        }
        Link(b, 120, 9);
        Create(b, enctest::Config(2, 120, 9));  // type 1: no budget
        ASSERT_TRUE(WaitCount("VCTL", JVQV_MSG_ENC_RSRC_INSUFFICIENT, 2));
        ASSERT_TRUE(b.SyncCodec());
        std::vector<enctest::Got> got = Of("VCTL", JVQV_MSG_ENC_RSRC_INSUFFICIENT);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(0u, got[0].head.ulParam1);
        EXPECT_EQ(243000u, got[1].head.ulParam1);
        EXPECT_EQ(486000u, JVQV_ComputeEncCapability());
        Delete(b, 2);
        Delete(b, 1);
        ASSERT_TRUE(WaitCount("VCTL", JVQV_MSG_ENC_RSRC_INSUFFICIENT, 3));
        ASSERT_TRUE(b.SyncCodec());
        got = Of("VCTL", JVQV_MSG_ENC_RSRC_INSUFFICIENT);
        ASSERT_EQ(3u, got.size()) << "a type-1 delete sends none";
        EXPECT_EQ(0u, got[2].head.ulParam1) << "the one left fits the capability";
    });
}

}  // namespace
