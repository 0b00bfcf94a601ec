/*
 * The decoder side of VCODEC in a booted engine: the decoder messages on the
 * decoder records with the fixture plug-in, the callbacks as the plug-in's
 * threads call them with the reports they send to the recording VSPC, VSPR
 * and VCTL, the state report on the engine's 100 ms timer with an injected
 * clock, and a real x264 stream through the real decoder plug-in whose
 * pictures go through the OS hand-over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "codec_clip_support.h"
#include "codec_dec_frames.h"
#include "codec_enc_booted.h"
#include "codec_test_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_dec.h"
#include "nuvi_testing_services.h"
#include "sw_plugin_harness.h"

using enctest::Booted;
using enctest::Of;
using enctest::Peek;
using enctest::Poke;
using enctest::WaitCount;
using nuvi::testing::ExpectChildPasses;

namespace {

constexpr const char *kDecFixture = "libnuvi_test_codec_dec.so";
constexpr u32 kOsDecPort = 27;

using codectest::DecConfig;
/* Short names of the shared helpers. */
std::string DecXml(const std::string &lib) { return codectest::DecLibXml(lib); }
tagJVQV_STMPROC_DEC_CONFIG_S Config(u32 decNo, u32 proto = JVQV_CODEC_DEC_PROTO_H264, u32 engineType = 0)
{
    return DecConfig(decNo, proto, engineType);
}

std::atomic<u32> g_now{ 100000 };
u32 Clock() { return g_now.load(); }

/* The fixture's calls since the last read. */
std::string Calls() { return codectest::FixtureCalls(kDecFixture); }

JVQV_CODEC_DEC_INFO_S *Rec(u32 idx) { return JVQV_CodecGetDecMgntByIdx(idx); }

JVQV_DEC_ACK_PARAMS_S Ack(u32 decNo)
{
    JVQV_DEC_ACK_PARAMS_S a{};
    a.word[JVQV_DEC_ACK_DEC_NO] = decNo;
    return a;
}

void Send(Booted &b, u16 id, const tagJVQV_STMPROC_DEC_CONFIG_S &c) { ASSERT_EQ(0u, b.SendToCodec(id, &c, sizeof(c))); }
void Send(Booted &b, u16 id, const JVQV_DEC_ACK_PARAMS_S &a) { ASSERT_EQ(0u, b.SendToCodec(id, &a, sizeof(a))); }

/* A booted engine over the decoder fixture with the injected clock. */
struct DecEngine {
    DecEngine() : b(DecXml(kDecFixture)) { (void)Calls(); }
    ~DecEngine() { JvqvCodecDecSetClock(nullptr); }
    Booted b;
};

void CreateAndSync(Booted &b, const tagJVQV_STMPROC_DEC_CONFIG_S &c)
{
    Send(b, MSG_APP_STMPROC_M3_CREATE_DEC, c);
    ASSERT_TRUE(b.SyncCodec());
}

TEST(CodecDec, CreateUpdateAndDeleteOnTheRecords)
{
    ExpectChildPasses([] {
        DecEngine e;
        Booted &b = e.b;
        // Refused creates change nothing and call no plug-in.
        Send(b, MSG_APP_STMPROC_M3_CREATE_DEC, Config(28));
        Send(b, MSG_APP_STMPROC_M3_CREATE_DEC, Config(2, 7));
        Send(b, MSG_APP_STMPROC_M3_CREATE_DEC, Config(4, JVQV_CODEC_DEC_PROTO_H264, 3));  // engine type 3: none
        const tagJVQV_STMPROC_DEC_CONFIG_S whole = Config(6);
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_CREATE_DEC, &whole, sizeof(whole) - 8));  // cut short
        const JVQV_DEC_ACK_PARAMS_S shortAck = Ack(6);
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_DELETE_DEC, &shortAck, 4));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("", Calls());
        for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
            EXPECT_EQ(0u, Peek(Rec(i)->bIsActive)) << i;
        }
        EXPECT_EQ(JVQV_CODEC_DEC_NO_NONE, Peek(Rec(27)->udwDecNo));

        CreateAndSync(b, Config(3));
        EXPECT_EQ("creDec(3);", Calls());
        JVQV_CODEC_DEC_INFO_S *r = Rec(3);
        EXPECT_EQ(1u, Peek(r->bIsActive));
        EXPECT_EQ(1u, Peek(r->bStartFlag));
        EXPECT_EQ(1u, Peek(r->stStat.bNeedReport));
        const NuviVideoCodecDecParam &p = r->stDecAdaptInfo.decParam;
        EXPECT_EQ(NUVI_VIDEO_CODEC_TYPE_H264_SW, p.eCodecType);
        EXPECT_EQ(3u, p.uiChannelID);
        EXPECT_EQ(6u, p.cfgWord[0]) << "the stream number";
        EXPECT_EQ(1920u, p.maxWidth) << "a create keeps the configured size";
        EXPECT_EQ(1080u, p.maxHeight);
        EXPECT_EQ(0u, p.bDecFreeze) << "display mode";
        EXPECT_EQ(u32{ 0xFFFFFFFF }, g_ulJvqvEcDecErr[3][4]);
        EXPECT_EQ(3u, JVQV_CodecGetDecIdxByDecNo(3));

        // An H.264 update goes to the plug-in with the update's largest size.
        Poke(r->bFstIFrm, 1u);
        Poke(r->stStat.bNeedReport, 0u);
        Send(b, MSG_APP_STMPROC_M3_UPDATE_DEC, Config(3));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("updateDec(3);", Calls());
        EXPECT_EQ(480u, p.maxWidth);
        EXPECT_EQ(360u, p.maxHeight);
        EXPECT_EQ(0u, Peek(r->bFstIFrm));
        EXPECT_EQ(1u, Peek(r->stStat.bNeedReport));

        // An H.263 update takes the configuration and answers 0 without the plug-in.
        Poke(r->bFstIFrm, 1u);
        Poke(r->stStat.bNeedReport, 0u);
        Send(b, MSG_APP_STMPROC_M3_UPDATE_DEC, Config(3, JVQV_CODEC_DEC_PROTO_H263));
        Send(b, MSG_APP_STMPROC_M3_UPDATE_DEC, Config(9));  // no such decoder
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("", Calls());
        EXPECT_EQ(JVQV_CODEC_DEC_PROTO_H263, r->stProcCfgInfo.udwDecProto);
        EXPECT_EQ(1u, Peek(r->stStat.bNeedReport));
        EXPECT_EQ(0u, Peek(r->bFstIFrm)) << "the H.263 update counts as a success";

        // A delete of a decoder that has no record changes nothing.
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(9));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("", Calls());
        EXPECT_EQ(1u, Peek(r->bIsActive));

        // A delete clears the record; outside repeat mode the repeat port is freed.
        JVQV_CodecSetRepeatDecPort(11);
        Poke(g_ulJvqvCodecRecvFullIFrame[3], 1u);
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(3));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("delDec(3);", Calls());
        EXPECT_EQ(0u, Peek(r->bIsActive));
        EXPECT_EQ(0u, Peek(r->udwDecNo));
        EXPECT_EQ(0u, r->stProcCfgInfo.udwDecProto);
        EXPECT_EQ(0u, JVQV_GetCodecRecvFullIFrameFlag(3));
        EXPECT_EQ(JVQV_CODEC_DEC_NUM, JVQV_CodecGetRepeatDecPort());
        EXPECT_EQ(JVQV_CODEC_DEC_NUM, JVQV_CodecGetDecIdxByDecNo(3)) << "deleted";

        // With the debug switch the records are kept without plug-in calls.
        g_bCloseDec = 1;
        CreateAndSync(b, Config(5));
        EXPECT_EQ(1u, Peek(Rec(5)->bIsActive));
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(5));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, Peek(Rec(5)->bIsActive));
        EXPECT_EQ("", Calls());
        g_bCloseDec = 0;
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_MSG)) << "every payload went back";
    });
}

// The codec's 100 ms tick runs while a decoder is active: armed at the
// start, it stops at the first tick that finds none, a create starts it
// again and it stops once the last decoder is deleted.
TEST(CodecDec, TheTickRunsWhileADecoderIsActive)
{
    ExpectChildPasses([] {
        DecEngine e;
        Booted &b = e.b;
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return !JVQV_CodecTickRunning(); }));
        CreateAndSync(b, Config(3));
        EXPECT_TRUE(JVQV_CodecTickRunning());
        const u32 ticks = __atomic_load_n(&g_ulJvqvtest[460], __ATOMIC_RELAXED);
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [ticks] { return __atomic_load_n(&g_ulJvqvtest[460], __ATOMIC_RELAXED) >= ticks + 3; }));
        EXPECT_TRUE(JVQV_CodecTickRunning());
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(3));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return !JVQV_CodecTickRunning(); }));
    });
}

TEST(CodecDec, PauseStartFreezeAndTheSetters)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetClock(Clock);
        DecEngine e;
        Booted &b = e.b;
        CreateAndSync(b, Config(4));
        (void)Calls();
        JVQV_CODEC_DEC_INFO_S *r = Rec(4);

        // Pause in repeat mode frees the repeat port that names this decoder.
        JVQV_CodecSetIsRepeatDec(1);
        JVQV_CodecSetRepeatDecPort(4);
        Poke(r->isDecodering, 1u);
        Poke(r->stStat.bNeedReport, 0u);
        Send(b, MSG_APP_STMPROC_M3_PAUSE_DEC, Ack(4));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("pauseDec(4);", Calls());
        EXPECT_EQ(0u, Peek(r->isDecodering));
        EXPECT_EQ(1u, Peek(r->stStat.bNeedReport));
        EXPECT_EQ(1u, Peek(r->bIsActive)) << "a paused decoder stays usable";
        EXPECT_EQ(JVQV_CODEC_DEC_NUM, JVQV_CodecGetRepeatDecPort());
        // A delete in repeat mode leaves a port that names another decoder.
        JVQV_CodecSetRepeatDecPort(7);
        CreateAndSync(b, Config(6));
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(6));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(7u, JVQV_CodecGetRepeatDecPort());
        (void)Calls();
        JVQV_CodecSetIsRepeatDec(0);

        // The start message sets the start flag of an index below 28 only.
        ASSERT_EQ(0u, b.SendValue(NUVI_VIDEO_MSG_DEC_START, 0, 28, 0));
        ASSERT_EQ(0u, b.SendValue(NUVI_VIDEO_MSG_DEC_START, 0, 9, 0));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(1u, Peek(Rec(9)->bStartFlag));
        EXPECT_EQ(0u, Peek(Rec(9)->bIsActive));

        // Freeze waits for parameter sets from now on.
        g_now = 123456;
        Send(b, MSG_APP_STMPROC_M3_FREEZE_DEC, Ack(4));
        // Output mode (word 16) and FEC capability (word 3) recompute the freeze value.
        JVQV_DEC_ACK_PARAMS_S mode = Ack(4);
        mode.word[JVQV_DEC_ACK_OUTPUT_MODE] = 1;
        Send(b, MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE, mode);
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(1u, Peek(r->stStat.bWaitParamSet));
        EXPECT_EQ(123456u, Peek(r->stStat.ulWaitParamSetStart));
        EXPECT_EQ(1u, r->stProcCfgInfo.udwOutputMode);
        EXPECT_EQ(1u, r->stDecAdaptInfo.decParam.bDecFreeze);
        mode.word[JVQV_DEC_ACK_OUTPUT_MODE] = 2;
        Send(b, MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE, mode);
        JVQV_DEC_ACK_PARAMS_S cap = Ack(4);
        cap.word[JVQV_DEC_ACK_SEC_CAP] = 0;
        Send(b, MSG_APP_STMPROC_SET_DEC_SEC_CAP, cap);
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, r->stProcCfgInfo.udwSecCap);
        EXPECT_EQ(1u, r->stDecAdaptInfo.decParam.bDecFreeze) << "a soft terminal freezes";

        Poke(r->stStat.bNeedReport, 0u);
        Send(b, MSG_APP_M3_SET_DEC_NEED_REPORT, Ack(4));
        // The discard mode is taken as it comes, without a range check.
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 7, 0, 0));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(1u, Peek(r->stStat.bNeedReport));
        EXPECT_EQ(7u, Peek(g_jvqvDecDiscardFrameFlag));
        EXPECT_EQ("", Calls()) << "the setters do not call the plug-in";

        // Screen-content pause and resume: only a resume after a pause asks
        // for an I frame; the payload goes back each time.
        g_now += 1000;
        const JVQV_DEC_ACK_PARAMS_S scc = Ack(4);
        for (u32 pause : { 0u, 1u, 1u, 0u }) {
            void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, sizeof(scc));
            ASSERT_NE(nullptr, buf);
            std::memcpy(buf, &scc, sizeof(scc));
            JVQV_S_MESSAGE m{};
            m.ulParam1 = reinterpret_cast<u64>(buf);
            m.ulParam2 = sizeof(scc);
            JVQV_CodecDealPauseOrResumeSCCDecMsg(&m, pause);
            EXPECT_EQ(pause, Peek(r->isPauseDec));
        }
        ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_REQ_IFRAME, 1));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(1u, Of("VSPR", VID_SUB_DEC_REQ_IFRAME).size());
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_MSG));
    });
}

/* A decoded picture as the plug-in hands it over. */
struct Picture {
    OS_S_VIDEO_CODEC_IMG_INFO img{};
    NuviVideoDecOutArgs out{};
    Picture(u32 w, u32 h, u32 gamut = 1)
    {
        out.imgInfo = &img;
        out.width = w;
        out.height = h;
        out.colorDepth = 2;
        out.colorGamut = gamut;
        out.dynamicRange = 0;
    }
};

struct HandOver {
    u32 imgType, port, codecType, frameRate;
};
std::mutex g_handOverLock;
std::vector<HandOver> g_handOvers;  // guarded by g_handOverLock
u32 RecordHandOver(u32 imgType, u32 port, void *picture)
{
    const auto *img = static_cast<const OS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> lock(g_handOverLock);
    g_handOvers.push_back({ imgType, port, img->codecType, img->frameRate });
    return 0;
}

u32 W(const enctest::Got &g, u32 word)
{
    u32 v;
    std::memcpy(&v, g.payload.data() + word * 4, 4);
    return v;
}

TEST(CodecDec, PicturesReportTheirFormatWhenItChanges)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetOsHandOver(RecordHandOver);
        DecEngine e;
        Booted &b = e.b;
        CreateAndSync(b, Config(2));
        // The first picture always reports, with the padded size corrected.
        Picture first(1920, 1088);
        EXPECT_EQ(0u, JVQV_CodecDecOutput(2, &first.out));
        ASSERT_TRUE(WaitCount("VSPC", VID_SUB_REPORT_DEC_FORMAT, 1));
        enctest::Got f = Of("VSPC", VID_SUB_REPORT_DEC_FORMAT)[0];
        EXPECT_EQ(1u, f.head.usSubMsgID);
        EXPECT_EQ(JVQV_CODEC_BUF_MSG, f.bufType);
        ASSERT_EQ(JVQV_CODEC_DEC_FORMAT_REPORT_LEN, f.payload.size());
        const std::map<u32, u32> want = { { 0, 2 }, { 6, 57 }, { 7, 1920 }, { 8, 1080 }, { 10, 60 },
                                          { 18, JVQV_GetLocalCpuId() }, { 19, 2 }, { 20, 1 }, { 21, 0 } };
        for (u32 i = 0; i < 22; i++) {
            const auto it = want.find(i);
            EXPECT_EQ(it != want.end() ? it->second : 0u, W(f, i)) << "word " << i;
        }
        EXPECT_EQ(0u, Peek(Rec(2)->stStat.bNeedReport));
        {
            std::lock_guard<std::mutex> lock(g_handOverLock);
            ASSERT_EQ(1u, g_handOvers.size());
            EXPECT_EQ(152u, g_handOvers[0].imgType);
            EXPECT_EQ(kOsDecPort, g_handOvers[0].port);
            EXPECT_EQ(NUVI_VIDEO_CODEC_TYPE_H264_SW, g_handOvers[0].codecType);
        }
        // The same format again sends nothing; a gamut change does.
        Picture same(1920, 1088), gamut(1920, 1088, 2), bad(static_cast<u32>(-5), 720, 7);
        EXPECT_EQ(0u, JVQV_CodecDecOutput(2, &same.out));
        EXPECT_EQ(0u, JVQV_CodecDecOutput(2, &gamut.out));
        // The format callback: a profile change alone is kept silently.
        NuviVideoDecFormatInfo fmt{ 1920, 1088, 2, 2, 0, 100, 0, {} };
        EXPECT_EQ(0u, JVQV_ReportDecFormat(2, &fmt));
        EXPECT_EQ(100u, Peek(Rec(2)->stStat.profile));
        // A negative width counts as 0, an unknown gamut as 1.
        EXPECT_EQ(0u, JVQV_CodecDecOutput(2, &bad.out));
        // The annotation flag tells main control; a new dynamic range reports.
        fmt.bAnnoIFrame = 1;
        fmt.dynamicRange = 1;
        EXPECT_EQ(0u, JVQV_ReportDecFormat(2, &fmt));
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_ANNOTATION_IFRAME_READY, 1));
        EXPECT_EQ(2u, Of("VCTL", VID_SUB_ANNOTATION_IFRAME_READY)[0].head.ulParam1);
        // Reports arrive in order: once the last one is in, all are.
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            const std::vector<enctest::Got> got = Of("VSPC", VID_SUB_REPORT_DEC_FORMAT);
            return !got.empty() && W(got.back(), JVQV_DEC_ACK_DYNAMIC_RANGE) == 1;
        }));
        const std::vector<enctest::Got> all = Of("VSPC", VID_SUB_REPORT_DEC_FORMAT);
        ASSERT_EQ(4u, all.size());
        EXPECT_EQ(2u, W(all[1], JVQV_DEC_ACK_COLOR_GAMUT));
        EXPECT_EQ(0u, W(all[2], JVQV_DEC_ACK_WIDTH));
        EXPECT_EQ(720u, W(all[2], JVQV_DEC_ACK_HEIGHT));
        EXPECT_EQ(1u, W(all[2], JVQV_DEC_ACK_COLOR_GAMUT));
        EXPECT_EQ(1920u, W(all[3], JVQV_DEC_ACK_WIDTH));
        EXPECT_EQ(4u, Peek(Rec(2)->stStat.ulVPOutNum));

        // Refused: no picture, an inactive decoder, an index above 29, a
        // format for no decoder.
        EXPECT_EQ(1u, JVQV_CodecDecOutput(2, nullptr));
        EXPECT_EQ(1u, JVQV_CodecDecOutput(5, &same.out));
        EXPECT_EQ(1u, JVQV_CodecDecOutput(30, &same.out));
        EXPECT_EQ(1u, JVQV_ReportDecFormat(28, &fmt));
        EXPECT_EQ(1u, JVQV_ReportDecFormat(2, nullptr));

        // The re-create notice names the channel.
        EXPECT_EQ(0u, JVQV_ReportReCreateDone(2));
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_DEC_RECREATE_DONE, 1));
        EXPECT_EQ(2u, Of("VCTL", VID_SUB_DEC_RECREATE_DONE)[0].head.ulParam2);
        JvqvCodecDecSetOsHandOver(nullptr);
    });
}

TEST(CodecDec, IFrameRequestsAndNoticesAreSpaced)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetClock(Clock);
        g_now = 100000;
        DecEngine e;
        Booted &b = e.b;
        CreateAndSync(b, Config(1, JVQV_CODEC_DEC_PROTO_H263));
        // Errors 200 ms apart send one request; a call without error at 600 ms
        // sends the remembered one; a decoded I frame clears it.
        JVQV_DecNotifyError(1, 3);
        g_now += 200;
        JVQV_DecNotifyError(1, 3);
        ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_REQ_IFRAME, 1));
        g_now += 400;
        JVQV_CodecIFrameReq(1, 0);
        ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_REQ_IFRAME, 2));
        const enctest::Got req = Of("VSPR", VID_SUB_DEC_REQ_IFRAME)[0];
        EXPECT_EQ(1u, req.head.ulParam1);
        EXPECT_EQ(JVQV_GetLocalCpuId(), req.head.ulParam2);
        JVQV_ReportDecFinish(1, 2, 1);  // an H.263 I frame decoded
        ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_DECODED_IFRAME, 1));
        const u32 noticed = g_now;
        g_now += 600;
        JVQV_CodecIFrameReq(1, 0);
        // Notices: one per 3000 ms.
        g_now = noticed + 2999;
        JVQV_ReportDecFinish(1, 3, 0);
        g_now = noticed + 3000;
        JVQV_CodecDecReportIFrame(1);
        ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_DECODED_IFRAME, 2));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(2u, Of("VSPR", VID_SUB_DEC_REQ_IFRAME).size()) << "the cleared request is not repeated";
        EXPECT_EQ(2u, Of("VSPR", VID_SUB_DEC_DECODED_IFRAME).size());
        const JVQV_CODEC_DEC_STAT_S &st = Rec(1)->stStat;
        EXPECT_EQ(1u, Peek(st.ulDecOkNum));
        EXPECT_EQ(1u, Peek(st.ulOkINum));
        EXPECT_EQ(1u, Peek(st.ulDecErrNum));
        EXPECT_EQ(1u, Peek(st.ulErrINum));
        EXPECT_EQ(2u, Peek(st.ulReportIFrameCnt));
    });
}

TEST(CodecDec, ErrorTypesCountAndAskForIFrames)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetClock(Clock);
        DecEngine e;
        Booted &b = e.b;
        CreateAndSync(b, Config(0));
        const JVQV_CODEC_DEC_STAT_S &st = Rec(0)->stStat;
        const u32 *counters = &st.stErrCnt.DecSPSErrCnt;
        const struct {
            u32 type;
            int counter;  // index into the eleven, -1 none
            bool request;
        } cases[] = {
            { 1, 0, true },           { 5, 4, true },           { 9, 8, true },  { 10, 9, true },
            { 0x1000000A, 9, true },  { 0x20000010, 9, true },  { 0x4000000A, 9, true },
            { 11, 10, true },         { 0x4000000C, -1, true }, { 12, -1, true }, { 0, -1, false },
        };
        size_t requests = 0;
        for (const auto &c : cases) {
            u32 before[JVQV_CODEC_DEC_ERR_TYPES];
            for (u32 i = 0; i < JVQV_CODEC_DEC_ERR_TYPES; i++) {
                before[i] = Peek(counters[i]);
            }
            g_now += 1000;  // past the request spacing
            JVQV_DecNotifyError(0, c.type);
            requests += c.request ? 1 : 0;
            ASSERT_TRUE(WaitCount("VSPR", VID_SUB_DEC_REQ_IFRAME, requests)) << std::hex << c.type;
            for (u32 i = 0; i < JVQV_CODEC_DEC_ERR_TYPES; i++) {
                EXPECT_EQ(before[i] + (static_cast<int>(i) == c.counter ? 1u : 0u), Peek(counters[i]))
                    << "type 0x" << std::hex << c.type << " counter " << std::dec << i;
            }
        }
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(requests, Of("VSPR", VID_SUB_DEC_REQ_IFRAME).size()) << "type 0 asks for nothing";
        EXPECT_EQ(1u, Peek(st.bErrFlag4000000C));
        JVQV_DecNotifyError(31, 1);  // refused: no count anywhere
        JVQV_DecNotifyError(7, 1);   // inactive
        EXPECT_EQ(0u, Peek(Rec(7)->stStat.stErrCnt.DecSPSErrCnt));
    });
}

TEST(CodecDec, StateReportEveryTwoSecondsWithUnlistedBytesZero)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetClock(Clock);
        g_now = 200000;
        DecEngine e;
        Booted &b = e.b;
        // A pool whose type-1 buffers all held 0xAA before.
        {
            const u32 count = JVQV_GetQueueTblPtr()[JVQV_CODEC_BUF_MSG].count;
            std::vector<void *> taken;
            for (u32 i = 0; i < count; i++) {
                void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, JVQV_CODEC_DEC_STATE_REPORT_LEN);
                if (buf == nullptr) {
                    break;
                }
                std::memset(buf, 0xAA, JVQV_CODEC_DEC_STATE_REPORT_LEN);
                taken.push_back(buf);
            }
            for (void *buf : taken) {
                (void)JVQV_ReturnBuffer(buf, JVQV_CODEC_DEC_STATE_REPORT_LEN, JVQV_CODEC_BUF_MSG);
            }
        }
        tagJVQV_STMPROC_DEC_CONFIG_S c = Config(5);
        c.udwSecCap = 4;
        CreateAndSync(b, c);
        JVQV_CODEC_DEC_INFO_S *r = Rec(5);
        // Two seconds of frames: 50 handed over, 60 received, 48 output.
        for (u32 i = 0; i < 48; i++) {
            JVQV_ReportDecFinish(5, i == 0 ? 2 : 0, 1);
        }
        JVQV_ReportDecFinish(5, 0, 0);
        for (u32 i = 0; i < 50; i++) {
            JVQV_CodecDealCalcRealPackets(5);
        }
        for (u32 i = 0; i < 60; i++) {
            JVQV_CodecDealCalcRecvPackets(5);
        }
        __atomic_store_n(&r->stStat.ulOutInPeriod, 48u, __ATOMIC_RELAXED);
        __atomic_store_n(&r->stStat.ulBitsInPeriod, 4000000u, __ATOMIC_RELAXED);
        g_now += 2000;
        // The engine's own timer reports once the decoder's 20th tick comes.
        ASSERT_TRUE(WaitCount("VSPC", VID_SUB_REPORT_DEC_STATE, 1));
        const enctest::Got g = Of("VSPC", VID_SUB_REPORT_DEC_STATE)[0];
        EXPECT_GE(Peek(r->stStat.ulTimerTick), 20u);
        EXPECT_EQ(JVQV_CODEC_BUF_MSG, g.bufType);
        EXPECT_EQ(0u, g.head.usSubMsgID);
        ASSERT_EQ(JVQV_CODEC_DEC_STATE_REPORT_LEN, g.payload.size());
        const std::map<u32, u32> want = {
            { 0, 5 },  { 1, JVQV_CODEC_DEC_PROTO_H264 }, { 2, 57 }, { 3, 2000000 }, { 4, 25 }, { 5, 25 },
            { 6, 24 }, { 7, 1 }, { 10, 48 }, { 11, 1 }, { 12, 49 }, { 14, 4 }, { 16, 1 },
            { 40, 1 }, { 43, JVQV_GetLocalCpuId() },
        };
        for (u32 i = 0; i < JVQV_CODEC_DEC_STATE_REPORT_LEN / 4; i++) {
            const auto it = want.find(i);
            EXPECT_EQ(it != want.end() ? it->second : 0u, W(g, i)) << "word " << i;
        }
        EXPECT_EQ(30u, Peek(r->stStat.ulDecFR)) << "the received rate";
        EXPECT_EQ(0u, Peek(r->stStat.ulFinishInPeriod));

        // The next report two seconds later; not before.
        g_now += 1999;
        ASSERT_TRUE(b.SyncCodec());
        const u32 tick = Peek(r->stStat.ulTimerTick);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return Peek(r->stStat.ulTimerTick) >= tick + 21; }));
        EXPECT_EQ(1u, Of("VSPC", VID_SUB_REPORT_DEC_STATE).size());
        g_now += 1;
        ASSERT_TRUE(WaitCount("VSPC", VID_SUB_REPORT_DEC_STATE, 2));
    });
}

// The zir stream's report: every 2 s on the engine's timer, only while a
// decoder of stream type 2 exists, carrying its reported size and I frames.
TEST(CodecDec, ZirReportFollowsTheFirstStreamTypeTwoDecoder)
{
    ExpectChildPasses([] {
        DecEngine e;
        Booted &b = e.b;
        CreateAndSync(b, Config(5));
        JVQV_CODEC_DEC_INFO_S *main = Rec(5);
        // Twenty-one ticks hold a 2-second boundary of the zir tick.
        const u32 tick = Peek(main->stStat.ulTimerTick);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return Peek(main->stStat.ulTimerTick) >= tick + 21; }));
        EXPECT_TRUE(Of("VSPC", VID_SUB_REPORT_ZIR_ENC_STATE).empty()) << "no decoder of stream type 2";

        tagJVQV_STMPROC_DEC_CONFIG_S c = Config(7);
        c.udwStmType = 2;
        CreateAndSync(b, c);
        JVQV_CODEC_DEC_INFO_S *r = Rec(7);
        __atomic_store_n(&r->stStat.ulWidth, 1280u, __ATOMIC_RELAXED);
        __atomic_store_n(&r->stStat.ulHeight, 720u, __ATOMIC_RELAXED);
        __atomic_store_n(&r->stStat.ulNormalINum, 3u, __ATOMIC_RELAXED);
        const size_t before = Of("VSPC", VID_SUB_REPORT_ZIR_ENC_STATE).size();
        ASSERT_TRUE(WaitCount("VSPC", VID_SUB_REPORT_ZIR_ENC_STATE, before + 2));
        const enctest::Got g = Of("VSPC", VID_SUB_REPORT_ZIR_ENC_STATE).back();
        EXPECT_EQ(JVQV_CODEC_BUF_MSG, g.bufType);
        ASSERT_EQ(JVQV_CODEC_ZIR_STATE_REPORT_LEN, g.payload.size());
        const std::map<u32, u32> want = { { 1, 1280 }, { 2, 720 }, { 3, 3 } };
        for (u32 i = 0; i < JVQV_CODEC_ZIR_STATE_REPORT_LEN / 4; i++) {
            const auto it = want.find(i);
            EXPECT_EQ(it != want.end() ? it->second : 0u, W(g, i)) << "word " << i;
        }
    });
}

/* x264 access units of a 1920 x 1080 stream. */
std::vector<std::string> X264Units(const nuvi::testing::TempDir &dir, u32 frames)
{
    return codectest::ClipUnits(codectest::MakeX264Clip(dir, "s", 1920, 1080, frames, {}), false);
}

TEST(CodecDec, RealStreamThroughTheRealPluginReportsOnce)
{
    NUVI_ASSERT_PEER("x264");
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        nuvi::testing::TempDir dir;
        const std::vector<std::string> units = X264Units(dir, 10);
        ASSERT_EQ(10u, units.size());
        Booted b(DecXml("libnuvi_video_h264sd.so"));
        CreateAndSync(b, Config(3));
        ASSERT_EQ(1u, Peek(Rec(3)->bIsActive));
        for (const std::string &au : units) {
            std::string copy = au;
            EXPECT_EQ(0u, JVQV_CodeczOrizaDecOneStream(3, reinterpret_cast<u8 *>(&copy[0]),
                                                        static_cast<u32>(copy.size()), 0));
        }
        // Every picture reaches the OS hand-over (no decode input is linked
        // here, so it refuses them and the plug-in takes them back).
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return Peek(Rec(3)->stStat.ulDecOkNum) == 10; }));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return Peek(Rec(3)->stStat.ulVPOutNum) >= 1; }));
        ASSERT_TRUE(b.SyncCodec());
        // The report travels from the plug-in's output to VSPC on its own.
        ASSERT_TRUE(WaitCount("VSPC", VID_SUB_REPORT_DEC_FORMAT, 1));
        const std::vector<enctest::Got> formats = Of("VSPC", VID_SUB_REPORT_DEC_FORMAT);
        ASSERT_EQ(1u, formats.size()) << "one report for one format";
        EXPECT_EQ(1920u, W(formats[0], JVQV_DEC_ACK_WIDTH));
        EXPECT_EQ(1080u, W(formats[0], JVQV_DEC_ACK_HEIGHT));
        EXPECT_EQ(57u, W(formats[0], JVQV_DEC_ACK_FORMAT));
        Send(b, MSG_APP_STMPROC_M3_DELETE_DEC, Ack(3));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(0u, Peek(Rec(3)->bIsActive));
    });
}

}  // namespace
