// Key-frame commands and protection settings of a running send stream: the
// engine booted with the switch and a recording VSPC and VCODEC, stream 96
// started on encoder port 0 through the adapter, and the clock of the
// key-frame windows set by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "adapter_booted.h"
#include "jvqv_codec_format.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "vio_interface.h"

namespace {

using adtest::Booted;
using adtest::Got;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

constexpr u16 kIFrameReq = 0x6007;
constexpr u16 kSetEncSecCap = 0x6015;
constexpr u16 kSetSecHpMode = 0x6019;
constexpr u16 kSetSecCloseTime = 0x601a;
constexpr u16 kUvcSetMtu = 0x205a;

std::atomic<u32> g_now{ 0 };
u32 TestClock() { return g_now.load(); }

u32 Word(const Got &g, u32 i)
{
    u32 w = 0;
    std::memcpy(&w, g.payload.data() + 4 * i, sizeof(w));
    return w;
}

u32 VioSetEncFormat(u64 handle, u64, const VIO_S_ENC_FORMAT *format)
{
    const u32 stm = *reinterpret_cast<const u32 *>(handle);
    JVQV_StmEnc_GetStmInfoPtr(stm)->bSetFmtFlag = 1;
    return JVQ_V_Encoder_Start(stm, format->bUpdateEnc);
}

// Send stream 96: H.264 1280x720 at 30 fps from a 1280x720 capture, encoded on the local CPU.
void EnableStream96()
{
    JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(0);
    std::memset(&cam->stCapParams, 0, sizeof(cam->stCapParams));
    cam->stCapParams.uiWidth = 1280;
    cam->stCapParams.uiHeight = 720;
    cam->stCapParams.uiFrameRate = 30;
    JVQV_Stm_SetEnableIcon(96, 1);
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
    e->ulStreamNo = 96;
    e->udwStreamType = JVQV_STM_TYPE_MAIN;
    e->udwChannelNo = 96;
    e->udwProto = 2;
    e->udwRfcNum = 5;
    e->H264EncProfile = 77;
    e->H264EncPT = 106;
    e->udwFormat = JVQV_CodecGetFormatByWH(1280, 720);
    e->stEncParams.uiWidth = 1280;
    e->stEncParams.uiHeight = 720;
    e->udwFR = 30;
    e->udwEncBR = 2000;
    e->udwEncCpuId = JVQV_GetLocalCpuId();
    e->pstStreamInfo = JVQV_StmEnc_GetStmNoPtr(96);
    e->pCallbackFunc = g_pJVQVFxnFeedbackVIO;
}

struct World {
    Booted b;
    explicit World(bool start = true)
    {
        JVQV_InitMcSemaphore();
        JVQV_SetMTU(1500);
        EXPECT_EQ(0u, JVQV_MC_SetMsgFxnFeedbackVIO(VIO_JVQV_CallBack));
        VioSeams seams{};
        seams.logic.logicCtrlSetEncFormat = VioSetEncFormat;
        VioSetSeams(&seams);
        JvqvMcSetClock(TestClock);
        EnableStream96();
        if (start) {
            Start();
        }
    }
    void Start()
    {
        EXPECT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
        EXPECT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
        EXPECT_EQ(1u, JVQV_Enc_IsReady(0));
    }
    ~World()
    {
        JvqvMcSetClock(nullptr);
        VioSetSeams(nullptr);
    }
};

JVQV_S_MESSAGE Msg(u16 id, u16 sub, u64 p1 = 0)
{
    JVQV_S_MESSAGE m{};
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    return m;
}

// One command per 1.5 s per port; a request inside the window is kept and
// sent by the next call outside it, with or without a new request.
TEST(McEncRequestTest, PortKeyFramesAreSpacedAndAKeptRequestIsSentLater)
{
    ExpectChildPasses([] {
        World w;
        const u32 t = 100000;
        struct Step {
            u32 at;
            u32 newRequest;
            size_t commands;  // 0x6007 sent so far
        };
        const Step steps[] = {
            { t, 1, 1 }, { t + 700, 1, 1 }, { t + 1400, 1, 1 },
            { t + 1600, 0, 2 },  // the kept request
            { t + 3200, 0, 2 },  // nothing kept
            { t + 3300, 1, 3 },
        };
        for (const Step &s : steps) {
            g_now = s.at;
            EXPECT_EQ(0u, JVQV_McEncUpdateIFrm(0, 0, s.newRequest)) << s.at;
            ASSERT_TRUE(WaitCount("VSPC", kIFrameReq, s.commands)) << s.at;
            EXPECT_EQ(s.commands, Of("VSPC", kIFrameReq).size()) << s.at;
        }
        for (const Got &g : Of("VSPC", kIFrameReq)) {
            EXPECT_EQ(108u, g.head.ulParam2);
            EXPECT_EQ(0u, Word(g, 0));
        }
        EXPECT_EQ(3u, JVQV_Enc_GetPortInfoPtr(0)->ForceKeyFrameNum);

        EXPECT_EQ(1u, JVQV_McEncUpdateIFrm(12, 0, 1));  // no port record
        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = 0xFFFFFFFF;
        g_now = t + 5000;
        EXPECT_EQ(1u, JVQV_McEncUpdateIFrm(0, 0, 1));
        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = JVQV_GetLocalCpuId();
        g_now = t + 5100;  // the failed one still opened a window: this one is kept
        EXPECT_EQ(0u, JVQV_McEncUpdateIFrm(0, 0, 1));
        g_now = t + 6600;
        EXPECT_EQ(0u, JVQV_McEncUpdateIFrm(0, 0, 0));
        ASSERT_TRUE(WaitCount("VSPC", kIFrameReq, 4));
        EXPECT_EQ(4u, Of("VSPC", kIFrameReq).size());
    });
}

// A forced key frame on a send stream has no window; a stream in remote loop
// with no looped receive stream, or without an encoder CPU, sends nothing.
TEST(McEncRequestTest, FastUpdateSendsEveryTimeAndRefusesWhatItCannotSend)
{
    ExpectChildPasses([] {
        World w;
        g_now = 50000;
        JVQV_S_MESSAGE m = Msg(VIDEO_FASTUPDATE, 96);
        EXPECT_EQ(0u, JVQV_McDealFastUpdate(&m));
        g_now = 50010;
        EXPECT_EQ(0u, JVQV_McDealFastUpdate(&m));
        ASSERT_TRUE(WaitCount("VSPC", kIFrameReq, 2));
        EXPECT_EQ(0u, Word(Of("VSPC", kIFrameReq)[1], 0));
        const VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(0);
        EXPECT_EQ(2u, port->IFrmReqNum[0]);  // kind 1
        EXPECT_EQ(2u, port->IFrmReqTotal);

        EXPECT_EQ(0u, JVQV_DealSetIFrame(96, 0));  // not forced: nothing asked
        EXPECT_EQ(1u, JVQV_DealSetIFrame(95, 1));
        EXPECT_EQ(1u, JVQV_McDealFastUpdate(nullptr));

        JVQV_StmEnc_GetStmInfoPtr(96)->udwEncCpuId = 0xFFFFFFFF;
        EXPECT_EQ(1u, JVQV_McDealFastUpdate(&m));
        JVQV_StmEnc_GetStmInfoPtr(96)->udwEncCpuId = JVQV_GetLocalCpuId();

        JVQV_StmEnc_SetRemLoopParam(0, 96, 1);
        ASSERT_NE(0u, JVQV_StmEnc_IsRemLoop(96));
        EXPECT_EQ(1u, JVQV_McDealFastUpdate(&m));  // no enabled receive stream of its type
        JVQV_StmEnc_SetRemLoopParam(0, 96, 0);

        EXPECT_EQ(0u, JVQV_McDealFastUpdate(&m));
        ASSERT_TRUE(WaitCount("VSPC", kIFrameReq, 3));
        EXPECT_EQ(3u, Of("VSPC", kIFrameReq).size());
        EXPECT_EQ(3u, port->IFrmReqTotal);
    });
}

// Anti-packet-loss on a running encoder reaches VSPC with its SEC capability.
TEST(McEncRequestTest, AntiPacketLossOnARunningEncoderSetsTheSecCapability)
{
    ExpectChildPasses([] {
        World w;
        struct Case {
            u32 antiPktLoss;
            u32 secCap;
        };
        const Case cases[] = { { 13, 5 }, { 24, 3 }, { 11, 2 }, { 14, 0 } };
        size_t n = 0;
        for (const Case &c : cases) {
            EXPECT_EQ(0u, JVQV_McSetEncTNDCap(96, c.antiPktLoss)) << c.antiPktLoss;
            ASSERT_TRUE(WaitCount("VSPC", kSetEncSecCap, ++n));
            const Got g = Of("VSPC", kSetEncSecCap).back();
            EXPECT_EQ(108u, g.head.ulParam2);
            EXPECT_EQ(0u, Word(g, 0));
            EXPECT_EQ(c.secCap, Word(g, 9)) << c.antiPktLoss;
            EXPECT_EQ(c.secCap, JVQV_StmEnc_GetStmInfoPtr(96)->udwSecCap);
            EXPECT_EQ(c.secCap, JVQV_Enc_GetPortInfoPtr(0)->SecCap);
        }
        g_ulJvqvTestSecCap = 2;
        JVQV_S_MESSAGE m = Msg(VIDEO_TND_CAPACITY_OC, 96, 13);
        JVQV_McDealSetEncTNDCapMsg(&m);
        ASSERT_TRUE(WaitCount("VSPC", kSetEncSecCap, ++n));
        EXPECT_EQ(2u, Word(Of("VSPC", kSetEncSecCap).back(), 9));
        g_ulJvqvTestSecCap = 6;

        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = 0xFFFFFFFF;
        EXPECT_EQ(0x7000072bu, JVQV_McSetEncTNDCap(96, 12));
        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = JVQV_GetLocalCpuId();
        EXPECT_EQ(0x70000753u, JVQV_McSetEncTNDCap(97, 12));
        m = Msg(VIDEO_TND_CAPACITY_OC, 95, 13);
        EXPECT_EQ(0x70000752u, JVQV_McDealSetEncTNDCap(&m));
        EXPECT_EQ(0x70000751u, JVQV_McDealSetEncTNDCap(nullptr));
        m = Msg(VIDEO_TND_CAPACITY_OC, 97, 13);
        EXPECT_EQ(0u, JVQV_McDealSetEncTNDCap(&m));  // the failure is only logged
        EXPECT_EQ(1u, JVQV_McConfSetAnitLostPack(95, 0, 5));  // not a send stream
    });
}

// Set before the encoder exists, the value waits and is applied at creation.
TEST(McEncRequestTest, AntiPacketLossBeforeTheEncoderIsAppliedAtCreation)
{
    ExpectChildPasses([] {
        World w(false);
        EXPECT_EQ(0u, JVQV_McSetEncTNDCap(96, 13));
        const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
        EXPECT_EQ(1u, e->udwTNDCap);
        EXPECT_EQ(13u, e->stEncParams.AntiPktLoss);
        EXPECT_TRUE(Of("VSPC", kSetEncSecCap).empty());
        w.Start();
        ASSERT_TRUE(WaitCount("VSPC", kSetEncSecCap, 1));
        EXPECT_EQ(5u, Word(Of("VSPC", kSetEncSecCap)[0], 9));
        EXPECT_EQ(0u, e->udwTNDCap);
        EXPECT_EQ(5u, e->udwSecCap);
    });
}

// The engine-wide settings: stored, checked, and handed to each chip CPU.
TEST(McEncRequestTest, TransportSettingsAreStoredAndHandedOn)
{
    ExpectChildPasses([] {
        World w(false);
        JVQV_S_MESSAGE m = Msg(VIDEO_SET_RTP_FLOWCTRL_MODE, 2);
        JVQV_McDealSetRtpFlowCtrlModeMsg(&m);
        EXPECT_EQ(2u, JVQV_GetRtpMode());
        m = Msg(VIDEO_SET_RTP_FLOWCTRL_MODE, 3);
        JVQV_McDealSetRtpFlowCtrlModeMsg(&m);
        EXPECT_EQ(2u, JVQV_GetRtpMode());

        m = Msg(0x2045, 0);
        JVQV_McDealSetSecCloseTimeMsg(&m);
        EXPECT_EQ(0u, JVQV_GetSecCloseTime());
        m = Msg(0x2045, 30);
        JVQV_McDealSetSecCloseTimeMsg(&m);
        EXPECT_EQ(30u, JVQV_GetSecCloseTime());
        ASSERT_TRUE(WaitCount("VSPC", kSetSecCloseTime, 1));
        const std::vector<Got> close = Of("VSPC", kSetSecCloseTime);
        EXPECT_EQ(1u, close.size());  // the 0 was not sent
        EXPECT_EQ(30u, close[0].head.usSubMsgID);

        m = Msg(VIDEO_ENABLE_SEC_HP_10PER, 2);
        JVQV_McDealEnableSecHP10PerMsg(&m);
        EXPECT_EQ(0u, JVQV_GetSecSmallLostEnable());
        m = Msg(VIDEO_ENABLE_SEC_HP_10PER, 1);
        JVQV_McDealEnableSecHP10PerMsg(&m);
        EXPECT_EQ(1u, JVQV_GetSecSmallLostEnable());
        ASSERT_TRUE(WaitCount("VSPC", kSetSecHpMode, 1));
        EXPECT_EQ(1u, Of("VSPC", kSetSecHpMode).size());
        EXPECT_EQ(1u, Of("VSPC", kSetSecHpMode)[0].head.usSubMsgID);

        // The size goes to the slave CPU's codec task, here the local one's.
        EXPECT_EQ(0u, JVQV_McDealSetMaxNaluSize(1400));
        const u32 slave = NuviVideoGetSlaveCpuId();
        if (slave != JVQV_GetLocalCpuId()) {
            JVQV_McSetSubSysCpuMaxNaluSize(JVQV_GetLocalCpuId(), 1400);
        }
        ASSERT_TRUE(WaitCount("VCODEC", kUvcSetMtu, 1));
        EXPECT_EQ(1400u, Of("VCODEC", kUvcSetMtu)[0].head.usSubMsgID);
    });
}

}  // namespace
