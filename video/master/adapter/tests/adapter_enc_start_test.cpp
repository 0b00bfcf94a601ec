// An encoder start through the real VIO feedback function: the port fill
// calls VIO's callback with the target format, VIO's encoder-format step
// (scripted here: it starts the encoder as the adapter operation would)
// lands in JVQV_MC_EncStart, and a recording VSPC gets the 336-byte create
// or update, read word by word; deletion sends the 108-byte record.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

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

std::mutex g_vioMutex;
std::vector<VIO_S_ENC_FORMAT> g_vioFormats;  // guarded by g_vioMutex

// VIO's encoder-format step: records what VIO got, marks the target format
// set (as its region setter does) and starts the encoder of that stream.
u32 VioSetEncFormat(u64 handle, u64, const VIO_S_ENC_FORMAT *format)
{
    {
        std::lock_guard<std::mutex> lock(g_vioMutex);
        g_vioFormats.push_back(*format);
    }
    const u32 stm = *reinterpret_cast<const u32 *>(handle);
    JVQV_StmEnc_GetStmInfoPtr(stm)->bSetFmtFlag = 1;
    return JVQ_V_Encoder_Start(stm, format->bUpdateEnc);
}

u32 Word(const Got &g, u32 i)
{
    u32 w = 0;
    std::memcpy(&w, g.payload.data() + 4 * i, sizeof(w));
    return w;
}

void Capture(u32 w, u32 h, u32 fr)
{
    JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(0);
    std::memset(&cam->stCapParams, 0, sizeof(cam->stCapParams));
    cam->stCapParams.uiWidth = w;
    cam->stCapParams.uiHeight = h;
    cam->stCapParams.uiFrameRate = fr;
}

// Send stream 96 on port 0: H.264 main, 1920x1080 at 30 fps, 4000 kbit/s, encoded on the local CPU.
void MainStream()
{
    JVQV_Stm_SetEnableIcon(96, 1);
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
    e->ulStreamNo = 96;
    e->udwStreamType = JVQV_STM_TYPE_MAIN;
    e->udwChannelNo = 96;
    e->udwProto = 2;
    e->udwRfcNum = 5;
    e->H264EncProfile = 77;
    e->H264EncPT = 106;
    e->EnableCABAC = 1;
    e->udwFormat = JVQV_CodecGetFormatByWH(1920, 1080);
    e->stEncParams.uiWidth = 1920;
    e->stEncParams.uiHeight = 1080;
    e->udwFR = 30;
    e->udwEncBR = 4000;
    e->udwConnectInEngNo = 0;
    e->udwEncCpuId = JVQV_GetLocalCpuId();
    e->pstStreamInfo = JVQV_StmEnc_GetStmNoPtr(96);
    e->pCallbackFunc = g_pJVQVFxnFeedbackVIO;
}

// The booted world with a recording VSPC, VIO's callback registered and its encoder-format step scripted.
struct World {
    Booted b;
    World()
    {
        JVQV_InitMcSemaphore();
        JVQV_SetMTU(1500);
        EXPECT_EQ(0u, JVQV_MC_SetMsgFxnFeedbackVIO(VIO_JVQV_CallBack));
        VioSeams seams{};
        seams.logic.logicCtrlSetEncFormat = VioSetEncFormat;
        VioSetSeams(&seams);
        MainStream();
    }
    ~World() { VioSetSeams(nullptr); }
};

// Stream 96 started from a 1280x720 60 fps capture; its create reached VSPC.
void CreateMain()
{
    Capture(1280, 720, 60);
    ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
    ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
}

TEST(AdapterEncStartTest, StartThroughVioSendsOneCreateWithThePolicyTarget)
{
    ExpectChildPasses([] {
        World w;
        Capture(1280, 720, 60);
        // What VIO's region, link and annotation setters leave in the stream; the start copies them.
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
        e->uiPosX = 8;
        e->uiPosY = 16;
        e->uiWidth = 1264;
        e->uiHeight = 704;
        e->udwEncLinkNum = 3;
        e->isAnnoPageSrc = 1;
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
        EXPECT_EQ(1u, e->bEncStarted);
        {
            std::lock_guard<std::mutex> lock(g_vioMutex);
            ASSERT_EQ(1u, g_vioFormats.size());
            EXPECT_EQ(1280u, g_vioFormats[0].udwWidth);
            EXPECT_EQ(720u, g_vioFormats[0].udwHeight);
            EXPECT_EQ(60u, g_vioFormats[0].udwFrameRate);
            EXPECT_EQ(0u, g_vioFormats[0].udwEncPortNo);
            EXPECT_EQ(0u, g_vioFormats[0].bUpdateEnc);
        }
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
        const std::vector<Got> got = Of("VSPC", JVQV_MSG_CREATE_ENC);
        ASSERT_EQ(1u, got.size());
        const Got &c = got[0];
        EXPECT_EQ(JVQV_BUFFER_MSG, c.bufType);
        ASSERT_EQ(JVQV_ENC_CONFIG_LEN, c.payload.size());
        struct W {
            u32 word;
            u32 want;
        } words[] = {
            { 0, 0 },   { 1, 96 },       { 7, 96 },       { 8, 0 },  { 9, TASKIDX_VSPS }, { 10, 60 },   { 11, 2 },
            { 15, 60 }, { 17, 4000000 }, { 18, 4000000 }, { 19, 0 }, { 20, 4000000 },     { 21, 2 },    { 22, 1280 },
            { 23, 720 }, { 25, 1 },      { 27, 32 },      { 28, 77 }, { 29, 106 },        { 39, 1 },    { 40, 5 },
            { 44, 1200 }, { 51, 1280 },  { 52, 720 },     { 59, 206 }, { 71, 0 },         { 74, JVQV_GetLocalCpuId() },
            { 47, 8 },    { 48, 16 },    { 49, 1264 },    { 50, 704 }, { 60, 3 },         { 80, 1 },
        };
        for (const W &x : words) {
            EXPECT_EQ(x.want, Word(c, x.word)) << "word " << x.word;
        }
        const u64 handle = Word(c, 72) | (static_cast<u64>(Word(c, 73)) << 32);
        EXPECT_EQ(reinterpret_cast<u64>(JVQV_StmEnc_GetStmNoPtr(96)), handle);
        EXPECT_EQ(1u, JVQV_Enc_IsReady(0));
        EXPECT_TRUE(Of("VSPC", JVQV_MSG_UPDATE_ENC).empty());
    });
}

TEST(AdapterEncStartTest, UpdateOfAReadyPortSendsTheUpdateWithTheNewSize)
{
    ExpectChildPasses([] {
        World w;
        CreateMain();
        Capture(1920, 1080, 30);
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 1));
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_UPDATE_ENC, 1));
        const Got u = Of("VSPC", JVQV_MSG_UPDATE_ENC)[0];
        ASSERT_EQ(JVQV_ENC_CONFIG_LEN, u.payload.size());
        EXPECT_EQ(1920u, Word(u, 22));
        EXPECT_EQ(1080u, Word(u, 23));
        EXPECT_EQ(30u, Word(u, 15));
        EXPECT_EQ(1u, Of("VSPC", JVQV_MSG_CREATE_ENC).size());
        // Without the update flag the ready port is refused and nothing more is sent.
        EXPECT_EQ(0x80000102u, JVQV_MC_CreateOneEnc(0, 0));
        EXPECT_EQ(1u, Of("VSPC", JVQV_MSG_CREATE_ENC).size());
    });
}

TEST(AdapterEncStartTest, RecreateDeletesWithTheInnerFlagThenCreatesAgain)
{
    ExpectChildPasses([] {
        World w;
        CreateMain();
        ASSERT_EQ(0u, JVQV_MC_DeleteEnc(96, 1));
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_DELETE_ENC, 1));
        const Got d = Of("VSPC", JVQV_MSG_DELETE_ENC)[0];
        ASSERT_EQ(JVQV_ENC_DELETE_LEN, d.payload.size());
        EXPECT_EQ(0u, Word(d, 0));
        EXPECT_EQ(1u, Word(d, 26));  // the inner-create flag in the first byte of word 26
        for (u32 i = 1; i < 26; ++i) {
            EXPECT_EQ(0u, Word(d, i)) << "word " << i;
        }
        // The inner recreation keeps the switch channels; the port and stream are reset.
        EXPECT_EQ(0u, JVQV_Enc_IsReady(0));
        EXPECT_EQ(VIDEO_STREAM_NO_BUTT, JVQV_Enc_GetPortInfoPtr(0)->ulStreamNo);
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(96));

        MainStream();
        Capture(176, 144, 30);
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 2));
        EXPECT_TRUE(Of("VSPC", JVQV_MSG_UPDATE_ENC).empty());
    });
}

TEST(AdapterEncStartTest, PlainDeletionRemovesBothSwitchChannels)
{
    ExpectChildPasses([] {
        World w;
        CreateMain();
        ASSERT_EQ(0u, JVQV_MC_DeleteEnc(96, 0));
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_DELETE_ENC, 1));
        EXPECT_EQ(0u, Word(Of("VSPC", JVQV_MSG_DELETE_ENC)[0], 26));
        // A second deletion finds the stream free.
        EXPECT_EQ(0x70000612u, JVQV_MC_DeleteEnc(96, 0));
    });
}

TEST(AdapterEncStartTest, ALocallyLoopedStreamLoopsToItsDecoderPortInsteadOfSending)
{
    ExpectChildPasses([] {
        World w;
        VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(96);
        cfg->bLocLoop = 1;  // looped to receive stream 3 outside a conference
        cfg->ulDstStreamNo = 3;
        CreateMain();
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(1u, lc.bLoop);
        EXPECT_EQ(0u, lc.bSend);
        EXPECT_EQ(3u, lc.ulDecPort);
        EXPECT_EQ(4000000u, lc.ulLoopWord);  // the port's bit rate
        ASSERT_EQ(0u, JVQV_MC_DeleteEnc(96, 0));
        ASSERT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
        EXPECT_EQ(0u, lc.bLoop);
    });
}

std::vector<u64> g_disconnects;  // VIO told to disconnect, by stream record; main-control thread only

void RecordDisconnect(u64 handle, u64, u32 msgId, u64)
{
    if (msgId == VIO_E_MSG_DISCONNECT_ENC_ENGING) {
        g_disconnects.push_back(handle);
    }
}

TEST(AdapterEncStartTest, AFailedCreateSendTellsVioToDisconnectAndLeavesThePortFree)
{
    ExpectChildPasses([] {
        World w;
        Capture(1280, 720, 60);
        JVQV_StmEnc_GetStmInfoPtr(96)->udwEncCpuId = 5;  // no such CPU here: the send fails
        ASSERT_EQ(0u, JVQV_MC_SetMsgFxnFeedbackVIO(RecordDisconnect));
        JVQV_StmEnc_GetStmInfoPtr(96)->pCallbackFunc = RecordDisconnect;  // the fill starts nothing
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
        EXPECT_EQ(0x80000011u, JVQV_MC_EncStart(96, 0));
        ASSERT_EQ(1u, g_disconnects.size());
        EXPECT_EQ(reinterpret_cast<u64>(JVQV_StmEnc_GetStmNoPtr(96)), g_disconnects[0]);
        EXPECT_EQ(0u, JVQV_Enc_IsReady(0));
        // An update that cannot be sent only gives its buffer back.
        JVQV_Enc_SetReady(0, 1);
        EXPECT_EQ(0x80000011u, JVQV_MC_EncStart(96, 1));
        EXPECT_EQ(1u, g_disconnects.size());
        EXPECT_TRUE(Of("VSPC", JVQV_MSG_CREATE_ENC).empty());
    });
}

TEST(AdapterEncStartTest, StartAppliesTheConfiguredFrameRateAndTheFecCapability)
{
    ExpectChildPasses([] {
        World w;
        Capture(1280, 720, 60);
        VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(96);
        cfg->ulUICfgFRFlag = 1;
        cfg->ulUICfgFrameRate = 25;
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
        e->udwTNDCap = 1;
        e->stEncParams.AntiPktLoss = 13;
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));  // VIO's start result is not read
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
        // The waiting anti-packet-loss value reaches the encoder's send channel as SEC capability 5.
        ASSERT_TRUE(WaitCount("VSPC", 0x6015, 1));
        EXPECT_EQ(5u, Word(Of("VSPC", 0x6015)[0], 9));
        EXPECT_EQ(0u, e->udwTNDCap);
        // The configured 25 fps is applied again to the new encoder port.
        ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, 1));
        const Got fr = Of("VSPC", MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE)[0];
        EXPECT_EQ(JVQV_StmEnc_GetPortNo(96), Word(fr, 0));
        EXPECT_EQ(25u, Word(fr, 2));
    });
}

}  // namespace
