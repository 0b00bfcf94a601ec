// Encoder stream creation against the real video switch: the engine booted
// with SWHV and a recording VSPC, VIO's callback registered and its
// encoder-format step scripted to start the encoder, VIDEO_ENC_ONE_STM and
// VIDEO_DEL_ENC_STM handled as VCTL would, and the switch's channels read
// through its debug commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "adapter_booted.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "stmproc_test_support.h"
#include "swhv.h"
#include "vio_interface.h"

namespace {

using adtest::Booted;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kStm = 97;
constexpr u32 kPort = 1;
constexpr u32 kLocalChan = 46;  // the local channel of send stream 97
constexpr u32 kNoCamera = 200;

u32 VioSetEncFormat(u64 handle, u64, const VIO_S_ENC_FORMAT *format)
{
    const u32 stm = *reinterpret_cast<const u32 *>(handle);
    JVQV_StmEnc_GetStmInfoPtr(stm)->bSetFmtFlag = 1;
    return JVQ_V_Encoder_Start(stm, format->bUpdateEnc);
}

// Send stream 97 enabled: H.264 1280x720 at 30 fps, 2000 kbit/s, from capture `capture`, encoded on this CPU.
void SendStream(u32 capture)
{
    JVQV_StmEnc_Initial(kStm);
    JVQV_Stm_SetEnableIcon(kStm, 1);
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(kStm);
    e->stEncParams.eCodecType = 0;
    e->stEncParams.StmType = 0;
    e->stEncParams.uiWidth = 1280;
    e->stEncParams.uiHeight = 720;
    e->stEncParams.fFrameRate = 30;
    e->stEncParams.BitRate = 2000;
    e->stEncParams.uiPayloadType = 106;
    e->udwCapStreamNo = capture;
    e->udwConnectInEngNo = capture;
    e->udwEncCpuId = JVQV_GetLocalCpuId();
}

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
        JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(0);
        std::memset(&cam->stCapParams, 0, sizeof(cam->stCapParams));
        cam->stCapParams.uiWidth = 1280;
        cam->stCapParams.uiHeight = 720;
        cam->stCapParams.uiFrameRate = 30;
    }
    ~World() { VioSetSeams(nullptr); }

    // What VCTL's handler does with a message that came for it.
    static void Handle(void (*handler)(const JVQV_S_MESSAGE *), u16 id, u16 sub, u64 param1)
    {
        JVQV_S_MESSAGE m{};
        m.usMsgID = id;
        m.usSubMsgID = sub;
        m.ulParam1 = param1;
        handler(&m);
    }
};

// The switch's debug command output.
std::string SwitchSays(u32 (*cmd)(int, char **, int, int), std::string arg = "")
{
    (void)sptest::TakeDebugText();
    char *argv[] = { arg.data() };
    EXPECT_EQ(0u, cmd(arg.empty() ? 0 : 1, arg.empty() ? nullptr : argv, 3, 4));
    return sptest::TakeDebugText();
}

// Waits until the switch handled every request sent before it: a mouse
// stream's route, whose queue handle the switch binds under that stream's
// lock, comes last. Its tables, read without locks by the debug commands,
// then hold still (nothing else is sent).
void SwitchDone(u32 mouseStm)
{
    const u32 marker = 0x7000 + mouseStm;
    ASSERT_EQ(0u, JVQV_McAddSwhvRouter(mouseStm, 5, 0, marker));
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return SwhvGetShareQHandleByStmNo(mouseStm) == marker; }));
}

// The channels of stream 97 that `switch VidInfo` lists.
std::set<u32> ListedChannels()
{
    std::set<u32> out;
    std::istringstream lines(SwitchSays(SwhDbGetVideoInfo));
    std::string line;
    while (std::getline(lines, line)) {
        // NO. and StmNO, the first and the eleventh column of a channel's row.
        u32 chan = 0, stm = 0;
        if (std::sscanf(line.c_str(), " %u %*u %*u %*u %*u %*u %*u %*u %*u %*u %u", &chan, &stm) == 2 && stm == kStm) {
            out.insert(chan);
        }
    }
    return out;
}

std::string QueueHandleLine(u32 handle)
{
    char want[48];
    std::snprintf(want, sizeof(want), "shareQHandle=0x%x", handle);
    return want;
}

// Stream 97 gets its local channel 46 and remote channel 0 with the queue
// handle; an update leaves them; the deletion closes both.
TEST(McEncCreateSwhvTest, ACreatedStreamHasBothChannelsUntilItIsDeleted)
{
    ExpectChildPasses([] {
        World w;
        SendStream(0);
        World::Handle(JVQV_McDealEncOneStmMsg, VIDEO_ENC_ONE_STM, kStm, 0x6161);
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
        EXPECT_EQ(1u, JVQV_Enc_IsReady(kPort));
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(kStm));
        EXPECT_EQ(0u, JVQV_McDealUpdateEnc(kStm));
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_UPDATE_ENC, 1));
        SwitchDone(201);
        EXPECT_EQ((std::set<u32>{ 0, kLocalChan }), ListedChannels()) << "the update left them";
        EXPECT_NE(std::string::npos, SwitchSays(SwhvDbgShowOsQueInfo, "97").find(QueueHandleLine(0x6161)));
        EXPECT_EQ(kLocalChan, SWHV_GetSwhvChanInfoByChanNo(0)->stSrcChan.udwSrcSwhvChanNo) << "local feeds remote";

        World::Handle(JVQV_McDealDelEncStmMsg, VIDEO_DEL_ENC_STM, 0, kStm);
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_DELETE_ENC, 1));
        EXPECT_EQ(0u, JVQV_Enc_IsReady(kPort));
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(kStm));
        SwitchDone(202);
        EXPECT_TRUE(ListedChannels().empty());
    });
}

// A port fill that fails (no camera record) closes the channels the
// creation opened, so a later creation with another handle gets its queue.
TEST(McEncCreateSwhvTest, AFailedCreationLeavesNoChannelAndTheRetryGetsItsQueue)
{
    ExpectChildPasses([] {
        World w;
        SendStream(kNoCamera);
        EXPECT_EQ(0x80000010u, JVQV_McDealEncOneStm(kStm, 0, 0x5151));
        JVQV_StmEnc_Initial(kStm);
        SwitchDone(201);
        EXPECT_TRUE(ListedChannels().empty());
        EXPECT_TRUE(Of("VSPC", JVQV_MSG_CREATE_ENC).empty());
        JVQV_McDelSwhvRoute(201, 1, 0);  // the marker gives remote channel 0 back

        SendStream(0);
        World::Handle(JVQV_McDealEncOneStmMsg, VIDEO_ENC_ONE_STM, kStm, 0x6262);
        ASSERT_TRUE(WaitCount("VSPC", JVQV_MSG_CREATE_ENC, 1));
        SwitchDone(202);
        EXPECT_EQ((std::set<u32>{ 0, kLocalChan }), ListedChannels());
        EXPECT_NE(std::string::npos, SwitchSays(SwhvDbgShowOsQueInfo, "97").find(QueueHandleLine(0x6262)));
    });
}

}  // namespace
