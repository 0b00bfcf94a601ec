// Encoder recreation and the conference loops through VCTL: the engine
// booted with VCTL and the adapter's real stream tables, a recording "SWHV"
// and "VSPC", the client "VAPI", and the input/output control's format step
// starting the encoder at once. The decoder freezes and the need-report
// requests are read at VSPC.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "jvqv_codec_format.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_mc_dec.h"
#include "jvqv_mc_test_support.h"
#include "vio_interface.h"

namespace {

using mctest::Engine;
using mctest::Got;
using mctest::Of;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr u16 kIFrameReq = 0x6007;
constexpr u16 kNotifyIFrameReq = 5;  // the client's key-frame request notification
constexpr u32 kEnc = 96;
constexpr u32 kDec = 5;

u32 VioSetEncFormat(u64 handle, u64, const VIO_S_ENC_FORMAT *format)
{
    const u32 stm = *reinterpret_cast<const u32 *>(handle);
    JVQV_StmEnc_GetStmInfoPtr(stm)->bSetFmtFlag = 1;
    return JVQ_V_Encoder_Start(stm, format->bUpdateEnc);
}

// Words 0 to 2 of every VSPC command with that id so far; each buffer goes back to its pool once read.
std::vector<std::array<u32, 3>> Heads(TestTask &vspc, u16 id)
{
    static std::map<u16, std::vector<std::array<u32, 3>>> read;  // per test: each runs in a child of its own
    std::vector<std::array<u32, 3>> &heads = read[id];
    const std::vector<Got> got = Of(vspc, id);
    for (size_t i = heads.size(); i < got.size(); i++) {
        void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(got[i].head.ulParam1));
        std::array<u32, 3> w{};
        std::memcpy(w.data(), buf, sizeof(w));
        heads.push_back(w);
        (void)JVQV_ReturnBuffer(buf, got[i].head.ulParam2, JVQV_BUFFER_MSG);
    }
    return heads;
}

// Word 0 (the port) of every VSPC command with that id so far.
std::vector<u32> Ports(TestTask &vspc, u16 id)
{
    std::vector<u32> ports;
    for (const auto &w : Heads(vspc, id)) {
        ports.push_back(w[0]);
    }
    return ports;
}

// The freezes VSPC took (the receive stream's port is decoded on the local CPU), {port, flag} each, once a
// probe sent behind every earlier freeze arrived.
std::vector<std::pair<u64, u64>> Freezes(TestTask &vspc)
{
    static size_t probes = 0;  // per test: each runs in a child of its own
    JVQV_McSetSubSysDecDiscardMode(JVQV_GetLocalCpuId(), 77);
    EXPECT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, ++probes));
    std::vector<std::pair<u64, u64>> out;
    for (const auto &w : Heads(vspc, MSG_APP_STMPROC_M3_FREEZE_DEC)) {
        out.emplace_back(w[0], w[2]);
    }
    return out;
}

// The freezes of the receive stream's port fail (no CPU to tell) or reach the local CPU again.
void RefuseFreezes(bool on)
{
    JVQV_Dec_GetPortInfoPtr(JVQV_StmDec_GetPortNo(kDec))->stDecCpuIdArr.cpuId[0] =
        on ? 0xFFFFFFFFu : JVQV_GetLocalCpuId();
}

// Send stream kEnc (main, H.264 from capture 0 of w x h at 30 fps) and receive streams of their types, all on
// the local CPU.
struct Rig {
    Engine engine;
    TestTask vspc{ "VSPC" };

    Rig()
    {
        EXPECT_EQ(0u, engine.Init().result);
        EXPECT_EQ(0u, JVQV_MC_SetMsgFxnFeedbackVIO(VIO_JVQV_CallBack));
        VioSeams seams{};
        seams.logic.logicCtrlSetEncFormat = VioSetEncFormat;
        VioSetSeams(&seams);
        SendStream(kEnc, 1280, 720);
        ReceiveStream(kDec, 0);
    }
    ~Rig()
    {
        engine.Stop();
        VioSetSeams(nullptr);
    }

    VIDEO_S_STM_ENC_INFO *SendStream(u32 stm, u32 w, u32 h)
    {
        JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(0);
        std::memset(&cam->stCapParams, 0, sizeof(cam->stCapParams));
        cam->stCapParams.uiWidth = w;
        cam->stCapParams.uiHeight = h;
        cam->stCapParams.uiFrameRate = 30;
        JVQV_StmEnc_Initial(stm);
        JVQV_Stm_SetEnableIcon(stm, 1);
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(stm);
        e->stEncParams.eCodecType = 1;
        e->stEncParams.StmType = 0;
        e->stEncParams.uiWidth = w;
        e->stEncParams.uiHeight = h;
        e->stEncParams.fFrameRate = 30;
        e->stEncParams.BitRate = 2000;
        e->stEncParams.uiPayloadType = 106;
        e->H264EncProfile = 77;
        e->udwCapStreamNo = 0;
        e->udwConnectInEngNo = 0;
        e->udwEncCpuId = JVQV_GetLocalCpuId();
        e->udwStreamType = 0;
        e->udwChannelNo = stm;
        VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(JVQV_StmEnc_GetPortNo(stm));
        p->udwEncCpuId = JVQV_GetLocalCpuId();
        p->ulBitRate = 2000000;
        return e;
    }
    void ReceiveStream(u32 stm, u32 type)
    {
        JVQV_Stm_SetEnableIcon(stm, 1);
        JVQV_StmDec_GetStmInfoPtr(stm)->StreamType = type;
        JVQV_StmDec_GetStmInfoPtr(stm)->ChannelNo = stm;
        // Its decoder port decodes on the local CPU.
        CpuIdArrMgr &cpus = JVQV_Dec_GetPortInfoPtr(JVQV_StmDec_GetPortNo(stm))->stDecCpuIdArr;
        cpus.cpuId[0] = JVQV_GetLocalCpuId();
        cpus.actualIndex = 1;
    }
    // Creates kEnc as the capture connection does; the encoder is up on port 0, the switch has its three
    // route messages (local, remote, the switch between).
    void Create()
    {
        ASSERT_EQ(0u, engine.Post(VIDEO_ENC_ONE_STM, 0x77, 0, kEnc));
        ASSERT_TRUE(vspc.WaitCount(JVQV_MSG_CREATE_ENC, 1));
        ASSERT_TRUE(WaitFor([this] { return engine.swhv->All().size() >= 3; }));
        engine.Drain();
        ASSERT_EQ(1u, JVQV_Enc_IsReady(0));
    }
};

// Software fallback of a stream above 1920x1080: recreated at 1920x1080 and
// 30 fps on the software encoder, deleted and created again, no new route.
TEST(McEncRecreateTest, SoftwareRecreationCapsThePictureAndKeepsTheRoutes)
{
    const struct {
        u32 w, h, wantW, wantH;
        float wantFr;
    } cases[] = {
        { 2560, 1440, 1920, 1080, 30 },
        { 3840, 2160, 1920, 1080, 30 },
        { 2560, 1080, 2560, 1080, 25 },  // not above 1080 high: unchanged
    };
    for (const auto &c : cases) {
        ExpectChildPasses([&c] {
            Rig rig;
            VIDEO_S_STM_ENC_INFO *e = rig.SendStream(kEnc, c.w, c.h);
            e->stEncParams.fFrameRate = 25;
            rig.Create();
            const size_t routeMessages = rig.engine.swhv->All().size();
            ASSERT_EQ(0u, rig.engine.Post(VIDEO_RECREATE_SWENC_STM, kEnc));
            ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 2)) << c.w;
            rig.engine.Drain();
            EXPECT_EQ(std::vector<u32>{ 0 }, Ports(rig.vspc, JVQV_MSG_DELETE_ENC)) << c.w;
            EXPECT_EQ(0u, e->stEncParams.eCodecType) << c.w;
            EXPECT_EQ(c.wantW, e->stEncParams.uiWidth) << c.w;
            EXPECT_EQ(c.wantH, e->stEncParams.uiHeight) << c.w;
            EXPECT_EQ(c.wantFr, e->stEncParams.fFrameRate) << c.w;
            EXPECT_EQ(JVQV_CodecGetFormatByWH(c.wantW, c.wantH), e->udwFormat) << c.w;
            EXPECT_EQ(static_cast<u32>(c.wantFr), e->udwFR) << c.w;
            EXPECT_EQ(1u, e->bInnerReCreate) << c.w;
            EXPECT_EQ(1u, JVQV_Enc_IsReady(0)) << c.w;
            EXPECT_EQ(routeMessages, rig.engine.swhv->All().size()) << c.w << ": no route added or closed";
            EXPECT_EQ(1u, JVQV_McDealSWEncReCreate(95)) << "no record";
            (void)Ports(rig.vspc, JVQV_MSG_CREATE_ENC);
        });
    }
}

// VIDEO_RECREATE_ENC_STM holds the configuration semaphore around the
// recreation; the port fill takes the capture semaphore itself, so VCTL goes
// on (it held both before and hung in the fill).
TEST(McEncRecreateTest, TheRecreateMessageRecreatesWithoutBlockingVctl)
{
    ExpectChildPasses([] {
        Rig rig;
        rig.Create();
        ASSERT_EQ(0u, rig.engine.Post(VIDEO_RECREATE_ENC_STM, kEnc));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 2));
        rig.engine.Drain();
        EXPECT_EQ(1u, Of(rig.vspc, JVQV_MSG_DELETE_ENC).size());
        (void)Ports(rig.vspc, JVQV_MSG_DELETE_ENC);
        JVQV_McCapLock();  // free again
        JVQV_McCapUnlock();
    });
}

// The recreation's own rules: an update in place touches nothing else, a
// port that is not ready is only created, an annotation stream that is not
// the page source stays, a stream in local loop is in it again afterwards.
TEST(McEncRecreateTest, RecreationPathsByTheStreamsState)
{
    ExpectChildPasses([] {
        Rig rig;
        EXPECT_EQ(0x70000801u, JVQV_McDealEncReCreate(95, 1, 0));
        JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->ulEncPortNo = 12;
        EXPECT_EQ(0x70000802u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->ulEncPortNo = 0;

        // Not ready: nothing to delete, created all the same.
        ASSERT_EQ(0u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 1));
        EXPECT_EQ(0u, rig.vspc.Count(JVQV_MSG_DELETE_ENC));
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(kEnc);
        EXPECT_EQ(1u, e->bConnect);
        EXPECT_EQ(1u, e->ulInnerReCreateWord);

        // In place: the running encoder is updated, not deleted.
        ASSERT_EQ(0u, JVQV_McDealEncReCreate(kEnc, 0, 1));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_UPDATE_ENC, 1));
        EXPECT_EQ(0u, rig.vspc.Count(JVQV_MSG_DELETE_ENC));

        // An annotation stream that is not the page source is left running.
        e->bAnnotation = 1;
        EXPECT_EQ(0u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        EXPECT_EQ(1u, e->bAnnoReCreate);
        EXPECT_EQ(1u, rig.vspc.Count(JVQV_MSG_CREATE_ENC));
        e->bAnnotation = 0;

        // In local loop to kDec before: deleted, created, and looped again.
        ASSERT_EQ(0u, JVQV_McOpenLocLoopInConf(kEnc, kDec));
        ASSERT_EQ(0u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 2));
        EXPECT_EQ(1u, rig.vspc.Count(JVQV_MSG_DELETE_ENC));
        EXPECT_EQ(1u, JVQV_StmEnc_IsLocLoopInConf(kEnc));
        EXPECT_EQ(kDec, JVQV_StmEnc_GetDstStreamNo(kEnc));
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(1u, lc.bLoop);
        EXPECT_EQ(kDec, lc.ulDecPort);
        // Reopening fails: the recreation answers it although the encoder runs.
        RefuseFreezes(true);
        EXPECT_EQ(0x70000775u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 3));
        EXPECT_EQ(1u, JVQV_Enc_IsReady(0));

        // A deletion that fails (the stream was disabled under it) stops the recreation.
        JVQV_Stm_SetEnableIcon(kEnc, 0);
        EXPECT_EQ(0x70000806u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        (void)Ports(rig.vspc, JVQV_MSG_DELETE_ENC);
        (void)Ports(rig.vspc, JVQV_MSG_CREATE_ENC);
        (void)Ports(rig.vspc, JVQV_MSG_UPDATE_ENC);
        (void)Ports(rig.vspc, kIFrameReq);
    });
}

// In a scalable-coding conference the deletion closes the stream's local
// loop (its decoder reports again, the client hears of it); the recreation
// opens it again.
TEST(McEncRecreateTest, InAnSvcConferenceTheLoopClosedByTheDeletionIsReopened)
{
    ExpectChildPasses([] {
        Rig rig;
        (void)JVQV_SetSvcConfIcon(1);
        rig.Create();
        ASSERT_EQ(0u, JVQV_McOpenLocLoopInConf(kEnc, kDec));
        ASSERT_EQ(0u, JVQV_McDealEncReCreate(kEnc, 1, 0));
        ASSERT_TRUE(rig.vspc.WaitCount(JVQV_MSG_CREATE_ENC, 2));
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_M3_SET_DEC_NEED_REPORT, 1));
        EXPECT_EQ(std::vector<u32>{ kDec }, Ports(rig.vspc, MSG_APP_M3_SET_DEC_NEED_REPORT));
        ASSERT_TRUE(rig.engine.client->WaitCount(VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF, 1));
        EXPECT_EQ(3u, Freezes(rig.vspc).size()) << "opened, closed by the deletion, opened again";
        EXPECT_EQ(1u, JVQV_StmEnc_IsLocLoopInConf(kEnc));
        EXPECT_EQ(1u, JVQV_StmDec_IsLocLoopInConf(kDec));
        EXPECT_EQ(1u, JVQV_Enc_GetPortInfoPtr(0)->bLocLoop);
        (void)Ports(rig.vspc, JVQV_MSG_CREATE_ENC);
        (void)Ports(rig.vspc, JVQV_MSG_DELETE_ENC);
        (void)Ports(rig.vspc, kIFrameReq);
    });
}

// A local loop opens once, with a frozen decoder port and a key frame from
// the encoder; its close freezes again and asks the far end for a key frame.
TEST(McEncRecreateTest, LocalLoopOpensOnceAndClosesWithAKeyFrameFromTheFarEnd)
{
    ExpectChildPasses([] {
        Rig rig;
        const VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(0);
        ASSERT_EQ(0u, JVQV_McOpenLocLoopInConf(kEnc, kDec));
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(1u, lc.bLoop);
        EXPECT_EQ(kDec, lc.ulDecPort);
        EXPECT_EQ(2000000u, lc.ulLoopWord);
        EXPECT_EQ(0u, lc.bLoopOnly);
        EXPECT_EQ(1u, port->bLocLoop);
        EXPECT_EQ(kDec, port->dstDecPortNo);
        EXPECT_EQ(kDec, JVQV_StmEnc_GetDstStreamNo(kEnc));
        EXPECT_EQ(1u, JVQV_StmDec_IsLocLoopInConf(kDec));
        EXPECT_EQ(kEnc, JVQV_StmDec_GetStmCfgInfoPtr(kDec)->ulSrcStreamNo);
        ASSERT_TRUE(rig.vspc.WaitCount(kIFrameReq, 1));
        EXPECT_EQ(std::vector<u32>{ 0 }, Ports(rig.vspc, kIFrameReq));
        EXPECT_EQ(0x70000763u, JVQV_McOpenLocLoopInConf(kEnc, kDec)) << "looping already";
        EXPECT_EQ(1u, Freezes(rig.vspc).size()) << "and no freeze";

        ASSERT_EQ(0u, JVQV_McCloseLocLoopInConf(kEnc));
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(0u, lc.bLoop);
        EXPECT_EQ(0u, port->bLocLoop);
        EXPECT_EQ(JVQV_DEC_PORT_BUTT, port->dstDecPortNo);
        EXPECT_EQ(0u, JVQV_StmEnc_IsLocLoopInConf(kEnc));
        EXPECT_EQ(VIDEO_STREAM_NO_BUTT, JVQV_StmEnc_GetDstStreamNo(kEnc));
        EXPECT_EQ(0u, JVQV_StmDec_IsLocLoopInConf(kDec));
        const std::vector<std::pair<u64, u64>> want{ { kDec, 1 }, { kDec, 1 } };
        EXPECT_EQ(want, Freezes(rig.vspc));
        ASSERT_TRUE(rig.engine.client->WaitCount(kNotifyIFrameReq, 1));
        EXPECT_EQ(kDec, Of(*rig.engine.client, kNotifyIFrameReq)[0].head.ulParam1);
        EXPECT_EQ(1u, JVQV_StmDec_GetStmCfgInfoPtr(kDec)->ReqIfrmOK);
        EXPECT_EQ(0x70000766u, JVQV_McCloseLocLoopInConf(kEnc)) << "not looping";
    });
}

// A close reaches the receive stream the loop was opened to, also when an
// earlier receive stream has the same type.
TEST(McEncRecreateTest, ALocalLoopClosesTowardsTheStreamItWasOpenedTo)
{
    ExpectChildPasses([] {
        Rig rig;
        rig.ReceiveStream(2, 0);
        ASSERT_EQ(0u, JVQV_McOpenLocLoopInConf(kEnc, kDec));
        ASSERT_EQ(0u, JVQV_McCloseLocLoopInConf(kEnc));
        EXPECT_EQ(kDec, Freezes(rig.vspc).back().first);
        EXPECT_EQ(0u, JVQV_StmDec_IsLocLoopInConf(kDec));
        ASSERT_TRUE(rig.engine.client->WaitCount(kNotifyIFrameReq, 1));
        EXPECT_EQ(kDec, Of(*rig.engine.client, kNotifyIFrameReq)[0].head.ulParam1);
        (void)Ports(rig.vspc, kIFrameReq);
    });
}

// Each refusal comes before the transfer changed.
TEST(McEncRecreateTest, LocalLoopRefusalsLeaveNoLoop)
{
    ExpectChildPasses([] {
        Rig rig;
        VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(kEnc);
        VIDEO_S_STM_DEC_CFG *dcfg = JVQV_StmDec_GetStmCfgInfoPtr(kDec);
        const struct {
            const char *name;
            void (*spoil)(VIDEO_S_STM_ENC_CFG *, VIDEO_S_STM_DEC_CFG *, bool on);
            u32 enc, dec, want;
        } cases[] = {
            { "send stream 95", nullptr, 95, kDec, 0x70000761 },
            { "send stream not enabled", nullptr, 97, kDec, 0x70000764 },
            { "system in local loop",
              [](VIDEO_S_STM_ENC_CFG *, VIDEO_S_STM_DEC_CFG *, bool on) { g_bJvqvLocLoopNoConf = on ? 1 : 0; }, kEnc,
              kDec, 0x70000763 },
            { "looping outside a conference",
              [](VIDEO_S_STM_ENC_CFG *c, VIDEO_S_STM_DEC_CFG *, bool on) { c->bLocLoop = on ? 1 : 0; }, kEnc, kDec,
              0x70000763 },
            { "receive stream 28", nullptr, kEnc, 28, 0x70000771 },
            { "no encoder port",
              [](VIDEO_S_STM_ENC_CFG *c, VIDEO_S_STM_DEC_CFG *, bool on) { c->ulEncPortNo = on ? 12 : 0; }, kEnc,
              kDec, 0x70000772 },
            { "no decoder port",
              [](VIDEO_S_STM_ENC_CFG *, VIDEO_S_STM_DEC_CFG *d, bool on) { d->DecPortNo = on ? 28 : kDec; }, kEnc,
              kDec, 0x70000774 },
            { "freeze refused",
              [](VIDEO_S_STM_ENC_CFG *, VIDEO_S_STM_DEC_CFG *, bool on) { RefuseFreezes(on); },
              kEnc, kDec, 0x70000775 },
        };
        for (const auto &c : cases) {
            if (c.spoil != nullptr) {
                c.spoil(cfg, dcfg, true);
            }
            EXPECT_EQ(c.want, JVQV_McOpenLocLoopInConf(c.enc, c.dec)) << c.name;
            if (c.spoil != nullptr) {
                c.spoil(cfg, dcfg, false);
            }
        }
        EXPECT_EQ(0x70000770u, JVQV_LocLoopInConf(1, 108, kDec));
        EXPECT_EQ(0x70000761u, JVQV_McCloseLocLoopInConf(108));
        EXPECT_EQ(0u, JVQV_IsInLocalLoop());
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(0u, lc.bLoop);
        EXPECT_EQ(0u, JVQV_StmEnc_IsLocLoopInConf(kEnc));
        EXPECT_EQ(0u, JVQV_StmDec_IsLocLoopInConf(kDec));
        rig.engine.Drain();
        EXPECT_EQ(0u, rig.vspc.Count(kIFrameReq));
    });
}

// The one local loop of a scalable-coding conference closes and its decoder
// is asked to report its format again.
TEST(McEncRecreateTest, TheSvcConferenceLoopClosesAndItsDecoderReportsAgain)
{
    ExpectChildPasses([] {
        Rig rig;
        (void)JVQV_SetSvcConfIcon(0);
        EXPECT_EQ(0x70000762u, JVQV_McCloseLocLoopInSvcConf());
        (void)JVQV_SetSvcConfIcon(1);
        EXPECT_EQ(0x70000763u, JVQV_McCloseLocLoopInSvcConf()) << "no loop";
        ASSERT_EQ(0u, JVQV_McOpenLocLoopInConf(kEnc, kDec));
        ASSERT_EQ(0u, JVQV_McCloseLocLoopInSvcConf());
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_M3_SET_DEC_NEED_REPORT, 1));
        EXPECT_EQ(std::vector<u32>{ kDec }, Ports(rig.vspc, MSG_APP_M3_SET_DEC_NEED_REPORT));
        EXPECT_EQ(0u, JVQV_StmEnc_IsLocLoopInConf(kEnc));
        EXPECT_EQ(0u, JVQV_StmDec_IsLocLoopInConf(kDec));
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(0u, lc.bLoop);
        (void)Ports(rig.vspc, kIFrameReq);
    });
}

// A remote loop sends the receive stream back through the first send stream
// of its type; its close asks the send stream's own encoder for a key frame.
TEST(McEncRecreateTest, RemoteLoopOpensAndClosesThroughTheSendStreamOfItsType)
{
    ExpectChildPasses([] {
        Rig rig;
        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(kDec, 1));
        JVQV_RM_TRANS_INFO_S rm{};
        ASSERT_EQ(0u, JvqvGetRmTransInfo(kDec, &rm));
        EXPECT_EQ(1u, rm.bLoop);
        EXPECT_EQ(kDec, rm.ulSrcStmNo);
        EXPECT_EQ(kEnc, rm.ulDstChnNo);
        EXPECT_EQ(kEnc, rm.ulDstStmNo);
        const VIDEO_S_DEC_PORT_INFO *dport = JVQV_Dec_GetPortInfoPtr(kDec);
        EXPECT_EQ(1u, dport->bRemLoop);
        EXPECT_EQ(0u, dport->remLoopEncPort);
        EXPECT_EQ(1u, JVQV_StmDec_IsRemLoop(kDec));
        EXPECT_EQ(1u, JVQV_StmEnc_IsRemLoop(kEnc));
        EXPECT_EQ(kDec, JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->ulRemStreamNo);
        ASSERT_TRUE(rig.engine.client->WaitCount(kNotifyIFrameReq, 1));
        EXPECT_EQ(kDec, Of(*rig.engine.client, kNotifyIFrameReq)[0].head.ulParam1);

        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(kDec, 2));  // anything but 1 closes
        ASSERT_EQ(0u, JvqvGetRmTransInfo(kDec, &rm));
        EXPECT_EQ(0u, rm.bLoop);
        EXPECT_EQ(0u, dport->bRemLoop);
        EXPECT_EQ(JVQV_ENC_PORT_BUTT, dport->remLoopEncPort);
        EXPECT_EQ(0u, JVQV_StmDec_IsRemLoop(kDec));
        EXPECT_EQ(0u, JVQV_StmEnc_IsRemLoop(kEnc));
        EXPECT_EQ(VIDEO_STREAM_NO_BUTT, JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->ulRemStreamNo);
        ASSERT_TRUE(rig.vspc.WaitCount(kIFrameReq, 1));
        EXPECT_EQ(std::vector<u32>{ 0 }, Ports(rig.vspc, kIFrameReq));
        EXPECT_EQ(1u, JVQV_Enc_GetPortInfoPtr(0)->IFrmReqNum[3]) << "kind 3";

        // No send stream of the receive stream's type: stream 96 carries it.
        rig.ReceiveStream(7, 1);
        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(7, 1));
        EXPECT_EQ(7u, JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->ulRemStreamNo);
        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(7, 0));
        (void)Ports(rig.vspc, kIFrameReq);
    });
}

// Refusals change nothing; past them, the send stream's record follows the
// request even when the transfer could not change, and a close whose key
// frame cannot be asked for still closes.
TEST(McEncRecreateTest, RemoteLoopRefusalsAndTheRecordThatFollowsTheRequest)
{
    ExpectChildPasses([] {
        Rig rig;
        EXPECT_EQ(0x70000781u, JVQV_McSetRemLoopInConf(28, 1));
        EXPECT_EQ(0x70000763u, JVQV_McSetRemLoopInConf(6, 1)) << "not enabled";
        JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->bLocLoop = 1;
        EXPECT_EQ(0x70000764u, JVQV_McSetRemLoopInConf(kDec, 1)) << "the send stream loops locally";
        JVQV_StmEnc_GetStmCfgInfoPtr(kEnc)->bLocLoop = 0;
        EXPECT_EQ(0u, JVQV_StmEnc_IsRemLoop(kEnc));
        EXPECT_EQ(0x70000791u, JVQV_RemLoopInConf(28, kEnc, 1));
        EXPECT_EQ(0x70000792u, JVQV_RemLoopInConf(kDec, 95, 1));
        JVQV_StmDec_GetStmInfoPtr(kDec)->ChannelNo = 255;
        EXPECT_EQ(0x70000793u, JVQV_RemLoopInConf(kDec, kEnc, 1));
        JVQV_StmDec_GetStmInfoPtr(kDec)->ChannelNo = kDec;

        // The receive channel's slot already sends another stream: the transfer refuses, the record follows.
        ASSERT_EQ(0u, JvqvSendRmStm(kDec, 9, kDec));
        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(kDec, 1));
        EXPECT_EQ(1u, JVQV_StmEnc_IsRemLoop(kEnc));
        EXPECT_EQ(0u, JVQV_StmDec_IsRemLoop(kDec));
        EXPECT_EQ(0u, JVQV_Dec_GetPortInfoPtr(kDec)->bRemLoop);
        ASSERT_EQ(0u, JvqvStopSendRmStm(kDec));

        // Open, then close without a known encoder CPU: closed, the key frame refused.
        ASSERT_EQ(0u, JVQV_McSetRemLoopInConf(kDec, 1));
        ASSERT_EQ(1u, JVQV_StmDec_IsRemLoop(kDec));
        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = 0xFFFFFFFF;
        EXPECT_EQ(0x7000079bu, JVQV_RemLoopInConf(kDec, kEnc, 0));
        JVQV_RM_TRANS_INFO_S rm{};
        ASSERT_EQ(0u, JvqvGetRmTransInfo(kDec, &rm));
        EXPECT_EQ(0u, rm.bLoop);
        EXPECT_EQ(0u, JVQV_StmDec_IsRemLoop(kDec));
        rig.engine.Drain();
        EXPECT_EQ(0u, rig.vspc.Count(kIFrameReq));
    });
}

}  // namespace
