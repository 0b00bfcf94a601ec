// The conference and engine-wide settings of the adapter interface booted
// with the engine: before the initialisation flag a setter writes main
// control's global, afterwards its message reaches the VCTL fake; the
// wallpaper controls reach the real VRMS.
#include <gtest/gtest.h>

#include "adapter_booted.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"

namespace {

using adtest::Booted;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

TEST(AdapterConfTest, SettersWriteTheGlobalsBeforeInitialisationAndSendAfterwards)
{
    ExpectChildPasses([] {
        Booted b;
        JVQV_InitMcSemaphore();
        // With the flag at 0 a setter has to change the global before it returns, so each getter
        // here is read straight after its setter with no wait.
        JVQV_SetInitFlag(0);
        EXPECT_EQ(0u, JVQ_V_SetFrAdaptMode(5));  // traced, still applied
        EXPECT_EQ(5u, JVQV_GetFrAdaptMode());
        JVQV_SetRtpMode(1);
        // Mode 3 is refused with 1, and the 1 stored just before must survive it. Mode 2 is
        // accepted and replaces it.
        EXPECT_EQ(1u, JVQ_V_SetRtpFlowCtrlMode(3));
        EXPECT_EQ(1u, JVQV_GetRtpMode());
        EXPECT_EQ(0u, JVQ_V_SetRtpFlowCtrlMode(2));
        EXPECT_EQ(2u, JVQV_GetRtpMode());
        EXPECT_EQ(1u, JVQ_V_MC_EnableSecHP10Per(2));
        // The 1 is planted so that the following write of 0 is visible. Without it a setter that
        // did nothing would pass too if the global started at 0.
        JVQV_SetSecSmallLostEnable(1);
        EXPECT_EQ(0u, JVQ_V_MC_EnableSecHP10Per(0));
        EXPECT_EQ(0u, JVQV_GetSecSmallLostEnable());
        EXPECT_EQ(0u, JVQ_V_Encoder_SetIsAuxDelay(1));
        EXPECT_EQ(1u, JVQV_GetIsAuxDelay());

        JVQV_SetInitFlag(1);
        // The setters run while this array is being filled, so the four messages are posted before
        // the first check. A row keeps the setter's answer, the message id and the value expected
        // in the sub-message id.
        struct Case {
            u32 got;
            u16 id;
            u16 sub;
        } cases[] = {
            { JVQ_V_SetFrAdaptMode(1), VIDEO_SET_FR_ADAPT_MODE, 1 },
            { JVQ_V_SetRtpFlowCtrlMode(0), VIDEO_SET_RTP_FLOWCTRL_MODE, 0 },
            { JVQ_V_Encoder_SetIsAuxDelay(1), VIDEO_SET_IS_AUX_DELAY, 1 },
            { JVQ_V_MC_EnableSecHP10Per(1), VIDEO_ENABLE_SEC_HP_10PER, 1 },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(0u, c.got) << c.id;
            // Delivery happens on another task, so the message is waited for. The ASSERT also
            // keeps the next line from indexing an empty list.
            ASSERT_TRUE(WaitCount("VCTL", c.id, 1)) << c.id;
            EXPECT_EQ(c.sub, Of("VCTL", c.id)[0].head.usSubMsgID) << c.id;
        }
        EXPECT_EQ(5u, JVQV_GetFrAdaptMode());  // the handler applies it, not the setter
        EXPECT_EQ(1u, JVQV_GetIsAuxDelay());
    });
}

TEST(AdapterConfTest, TheMtuIsClampedStoredAndSentOnceInitialised)
{
    ExpectChildPasses([] {
        Booted b;
        JVQV_SetInitFlag(1);
        struct Case {
            u32 in;
            // Values outside 270 to 1500 move to the nearer bound: 100 becomes 270, 9000 becomes
            // 1500, and 1400 stays.
            u32 out;
        } cases[] = { { 100, 270 }, { 9000, 1500 }, { 1400, 1400 } };
        size_t n = 0;
        for (const Case &c : cases) {
            EXPECT_EQ(0u, JVQ_V_SetMTU(c.in)) << c.in;
            EXPECT_EQ(c.out, JVQV_GetMTU()) << c.in;
            // The count grows by one per case, so the wait ends only once this case's message is
            // in and back() cannot return the previous one.
            ASSERT_TRUE(WaitCount("VCTL", VID_SUB_SET_MAX_NALU_LEN, ++n));
            EXPECT_EQ(c.out, Of("VCTL", VID_SUB_SET_MAX_NALU_LEN).back().head.ulParam1) << c.in;
        }
        // Never initialised: stored, the wait runs out and nothing is sent.
        JVQV_SetInitFlag(0);
        JvqvAdpSetInitWait(5, 20);
        EXPECT_EQ(1u, JVQ_V_SetMTU(600));
        EXPECT_EQ(600u, JVQV_GetMTU());
        // The count is still 3 from the loop: the 600 was stored, yet added no message.
        EXPECT_EQ(n, Of("VCTL", VID_SUB_SET_MAX_NALU_LEN).size());
    });
}

TEST(AdapterConfTest, AConferenceStartsOutsideLocalLoopAndEndsDeletingEveryCodec)
{
    ExpectChildPasses([] {
        Booted b;
        JVQV_InitMcSemaphore();
        EXPECT_EQ(1u, JVQ_V_Conf_Start(3));
        // Local loop without a conference blocks the start. The two icons set after it are the
        // opposite of what a successful start leaves, so the checks after type 2 show that the
        // start itself changed them.
        g_bJvqvLocLoopNoConf = 1;
        (void)JVQV_SetInConfIcon(0);
        (void)JVQV_SetSvcConfIcon(1);
        EXPECT_EQ(1u, JVQ_V_Conf_Start(1));
        EXPECT_EQ(0u, JVQV_IsInConf());
        EXPECT_EQ(3u, JVQV_GetConfType()) << "a refused start stores nothing";
        g_bJvqvLocLoopNoConf = 0;
        ASSERT_EQ(0u, JVQ_V_Conf_Start(2));
        EXPECT_EQ(1u, JVQV_IsInConf());
        EXPECT_EQ(2u, JVQV_GetConfType());
        EXPECT_EQ(0u, JVQV_IsSvcConf());
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_CONF_START, 1));
        EXPECT_EQ(2u, Of("VCTL", VIDEO_CONF_START)[0].head.ulParam1);
        // Only the enable icons are set; no codec is created on 97 or 5. Both must still be
        // cleared by the end of the conference, one on the send side and one on the receive side.
        JVQV_Stm_SetEnableIcon(97, 1);
        JVQV_Stm_SetEnableIcon(5, 1);
        ASSERT_EQ(0u, JVQ_V_Conf_End());
        // every encoder and decoder is deleted: those never created are reset
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(97));
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(5));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_CONF_END, 1));
    });
}

TEST(AdapterConfTest, TheRemoteLoopIsSetThroughMainControlForReceiveStreamsOnly)
{
    ExpectChildPasses([] {
        Booted b;
        JVQV_InitMcSemaphore();
        EXPECT_EQ(1u, JVQ_V_SetRemoteLoop(28, 1));
        EXPECT_EQ(1u, JVQ_V_SetRemoteLoop(3, 1));  // main control fails it: stream 3 is not enabled
        // A refused request must leave the send stream's record alone, so 96 is read before stream
        // 3 is enabled.
        EXPECT_EQ(0u, JVQV_StmEnc_IsRemLoop(96));
        // Enabled, it loops back through send stream 96 (no send stream of its type); the send stream's
        // record follows the request.
        JVQV_Stm_SetEnableIcon(3, 1);
        EXPECT_EQ(0u, JVQ_V_SetRemoteLoop(3, 1));
        EXPECT_EQ(1u, JVQV_StmEnc_IsRemLoop(96));
        EXPECT_EQ(3u, JVQV_StmEnc_GetStmCfgInfoPtr(96)->ulRemStreamNo);
        EXPECT_EQ(0u, JVQ_V_SetRemoteLoop(3, 0));
        EXPECT_EQ(0u, JVQV_StmEnc_IsRemLoop(96));
    });
}

TEST(AdapterConfTest, WallpaperControlsReachVrmsAndPassThroughSettingsStore)
{
    ExpectChildPasses([] {
        Booted b;
        ASSERT_EQ(0u, JVQ_V_SetWallpaperOutputFrameRate(12));
        // The real VRMS applies the rate on its own task, so the value is polled instead of
        // compared once.
        EXPECT_TRUE(WaitFor([] { return JvqvGetWallpaperFrameRate() == 12; }));
        EXPECT_EQ(0u, JVQ_V_SetWallpaperDecState(0, 1));
        JVQ_V_SetDecIFrameInterval(700);
        EXPECT_EQ(700u, JVQV_GetDecIFrameInterval());
        // Written as 1 and then 0, so neither read-back can pass on the start value alone. The
        // getter needs no wait because the setting is stored directly.
        EXPECT_EQ(0u, JVQ_V_Encoder_SetH264TarCIFEnc(1));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetH264TarCIFEnc());
        EXPECT_EQ(0u, JVQ_V_Encoder_SetH264TarCIFEnc(0));
        EXPECT_EQ(0u, JVQ_V_Encoder_GetH264TarCIFEnc());
    });
}

}  // namespace
