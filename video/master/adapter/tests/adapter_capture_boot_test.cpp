// The capture adapter's and the encoder operations' messages, read at the
// recording main-control task of the booted engine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "adapter_booted.h"
#include "adapter_recreations.h"
#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"

namespace {

using adtest::Booted;
using adtest::Bytes;
using adtest::Got;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

// Main control's start steps the capture adapter relies on.
void McStart()
{
    JVQV_InitMcSemaphore();
    JVQV_InitMcCamara();
}

// Waits for the count-th message of that id since the boot, not for a new one, and returns the
// newest. The checks here do not abort: if the wait runs out, the caller gets the newest message
// so far or an empty Got, so its field checks fail without back() being called on an empty vector.
Got Last(u16 id, size_t count)
{
    EXPECT_TRUE(WaitCount("VCTL", id, count)) << std::hex << id;
    const std::vector<Got> got = Of("VCTL", id);
    return got.empty() ? Got{} : got.back();
}

TEST(AdapterCaptureBootTest, ConnectStartsTheEncoderOrRecreatesItAfterASourceChange)
{
    ExpectChildPasses([] {
        Booted b;
        McStart();
        VIDEO_S_STM_ENC_INFO &e = *JVQV_StmEnc_GetStmInfoPtr(97);
        // An arbitrary marker: the start message must bring it back as ulParam1, while the stream
        // number travels as the sub message id.
        e.queueHandle = 0x1234;
        e.stEncParams.eCodecType = 0;
        // These three flags are enough for codec type 0 to get past the connect's parameter check;
        // the H.265 flag is not set here.
        e.H264ParamsFlag = 1;
        e.EncParamsFlag = 1;
        e.PreParamsFlag = 1;
        ASSERT_EQ(0u, JvqvCaptureConnect(5, 97, 1));
        const Got start = Last(VIDEO_ENC_ONE_STM, 1);
        EXPECT_EQ(97u, start.head.usSubMsgID);
        EXPECT_EQ(0x1234u, start.head.ulParam1);
        EXPECT_EQ(0u, start.head.ulParam2);
        EXPECT_EQ(TASKIDX_VCTL, start.head.ulSenderPid);
        EXPECT_EQ(JVQV_ROUTE_PLAIN, start.bufType);
        EXPECT_EQ(97u, JVQV_McGetCameraMgntByStreamNo(5)->encStmNo);

        // A source change recreates once and sends nothing; the connect after it starts again.
        // (The recreation runs in main control, which fails it here: the capture has no picture size.)
        ASSERT_EQ(0u, JVQ_V_Encoder_SetRecreateFlag(97));
        EXPECT_EQ(1u, JvqvCaptureConnect(5, 97, 1));
        EXPECT_EQ("R", adtest::ReCreations());
        // The failed recreation has already used up the recreate flag, so this third connect takes
        // the start path again. Three connects thus give two start messages and one "R".
        ASSERT_EQ(0u, JvqvCaptureConnect(5, 97, 1));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_ENC_ONE_STM, 2));
        EXPECT_EQ(2u, Of("VCTL", VIDEO_ENC_ONE_STM).size());
        EXPECT_EQ("R", adtest::ReCreations());
    });
}

TEST(AdapterCaptureBootTest, PostingOperationsReachMainControlAsTheirMessages)
{
    ExpectChildPasses([] {
        Booted b;
        McStart();
        struct Case {
            const char *what;
            std::function<u32()> call;
            u16 id;
            u32 sender;
            u16 sub;
            u64 param1;
            u32 param2;
        };
        // Stop and start flag share one message id and differ in ulParam1, 0 against 1. The
        // recreate message carries its stream in ulParam1, while stop, start flag and frame rate
        // carry it in the sub message id.
        const Case cases[] = {
            { "recreate", [] { return JVQ_V_Encoder_ReCreate(97); }, VIDEO_RECREATE_ENC_STM, TASKIDX_VCTL, 0, 97, 0 },
            { "stop", [] { return JVQ_V_Encoder_Stop(98); }, VIDEO_SET_ENC_START_FLAG, TASKIDX_VCTL, 98, 0, 0 },
            { "start flag", [] { return JVQ_V_Set_EncStart(99); }, VIDEO_SET_ENC_START_FLAG, TASKIDX_VCTL, 99, 1, 0 },
            { "frame rate", [] { return JVQ_V_Encoder_ModifyFR(100, 25); }, VIDEO_SET_IMAGE_QUALITY, TASKIDX_VCTL, 100,
              25, 1 },
            { "I frame", [] { return JvqvForceEncOrDecReqIFrame(1); }, VID_SUB_FORCE_REQIFRAME, TASKIDX_VIO, 0, 1, 0 },
            { "LED layout", [] { return JvqvCheckLedLayoutMode(3, 4); }, VIDEO_CHECK_LED_LAYOUT_MODE, TASKIDX_VIO, 0, 3,
              4 },
        };
        for (const Case &c : cases) {
            // Counted before the call because two cases share an id: for stop it is 0 and Last
            // waits for 1 message, for start flag it is 1 and Last waits for 2. A fixed count of 1
            // could return the stop message to the start flag case.
            const size_t before = Of("VCTL", c.id).size();
            ASSERT_EQ(0u, c.call()) << c.what;
            const Got got = Last(c.id, before + 1);
            EXPECT_EQ(c.sender, got.head.ulSenderPid) << c.what;
            EXPECT_EQ(c.sub, got.head.usSubMsgID) << c.what;
            EXPECT_EQ(c.param1, got.head.ulParam1) << c.what;
            EXPECT_EQ(c.param2, got.head.ulParam2) << c.what;
            EXPECT_EQ(JVQV_ROUTE_PLAIN, got.bufType) << c.what;
        }
    });
}

TEST(AdapterCaptureBootTest, WallpaperDecodersTakeTheTwoWallpaperStreamsInTurn)
{
    ExpectChildPasses([] {
        Booted b;
        McStart();
        JvqvWallpaperDecStartParams start{};
        // Index, CPU count and CPU ids are distinct values, so each can be followed into the
        // stream record below.
        start.udwInputIndex = 9;
        start.udwCpuNum = 2;
        start.udwCpuId[0] = 0;
        start.udwCpuId[1] = 3;
        VIDEO_S_STREAM_INFO *left = nullptr;
        ASSERT_EQ(0u, JvqvWallpaperDecoderCreate(&left, 1, &start, 300));
        ASSERT_NE(nullptr, left);
        EXPECT_EQ(29u, left->ulStreamNo);
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(29));
        const VIDEO_S_STM_DEC_INFO &rec = *JVQV_StmWallPaperGetStmInfoPtr(29);
        EXPECT_EQ(JVQV_WALLPAPER_DEC_STM_TYPE, rec.StreamType);
        EXPECT_EQ(JVQV_WALLPAPER_DEC_CODEC, rec.clientCodecType);
        // The caller passes no picture size; the create itself sets 3840 x 2160.
        EXPECT_EQ(3840u, rec.decParams.uiMaxWidth);
        EXPECT_EQ(2160u, rec.decParams.uiMaxHeight);
        EXPECT_EQ(300u, rec.udwImageType);
        EXPECT_EQ(9u, rec.ulOsDecPort);
        EXPECT_EQ(1u, rec.udwWallpaperLoc);
        EXPECT_EQ(2u, rec.udwCpuCount);
        EXPECT_EQ(3u, rec.udwDecCpuId[1]);
        const Got created = Last(VIDEO_WALLPAPER_DEC_CREATE, 1);
        EXPECT_EQ(TASKIDX_VIO, created.head.ulSenderPid);
        // The sub message id is the location argument, 1 here, and ulParam1 is the stream that was
        // taken.
        EXPECT_EQ(1u, created.head.usSubMsgID);
        EXPECT_EQ(29u, created.head.ulParam1);

        VIDEO_S_STREAM_INFO *right = nullptr;
        ASSERT_EQ(0u, JvqvWallpaperDecoderCreate(&right, 0, &start, 301));
        EXPECT_EQ(30u, right->ulStreamNo);
        VIDEO_S_STREAM_INFO *none = nullptr;
        // Streams 29 and 30 are both taken by now, so a third create is refused and leaves the
        // caller's pointer null.
        EXPECT_EQ(1u, JvqvWallpaperDecoderCreate(&none, 0, &start, 302));
        EXPECT_EQ(nullptr, none);

        ASSERT_EQ(0u, JvqvWallpaperDecoderDelete(left));
        // The stream is already free when the delete returns; the message that follows still names
        // location 1 and stream 29.
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(29));
        const Got deleted = Last(VIDEO_WALLPAPER_DEC_DELETE, 1);
        EXPECT_EQ(1u, deleted.head.usSubMsgID);
        EXPECT_EQ(29u, deleted.head.ulParam1);
    });
}

TEST(AdapterCaptureBootTest, TheDynamicWallpaperGoesOutWithBothPathsTerminated)
{
    ExpectChildPasses([] {
        Booted b;
        McStart();
        // Two path fields without an end inside their 256 bytes.
        const Bytes param(JVQV_WALLPAPER_MSG_LEN, 'a');
        // No length is passed, so the caller must supply all JVQV_WALLPAPER_MSG_LEN bytes.
        ASSERT_EQ(0u, JvqvSetDynamicWallpaper(param.data()));
        const Got got = Last(VIDEO_SET_WALLPAPER_STM, 1);
        EXPECT_EQ(TASKIDX_VIO, got.head.ulSenderPid);
        EXPECT_EQ(JVQV_BUFFER_MSG, got.bufType);
        EXPECT_EQ(JVQV_WALLPAPER_MSG_LEN, got.head.ulParam2);
        ASSERT_EQ(JVQV_WALLPAPER_MSG_LEN, got.payload.size());
        // Just the last byte of each path field becomes 0, offset 255 for the first path and the
        // end of the message for the second. The other bytes must arrive unchanged, so an overlong
        // path loses one character.
        Bytes want = param;
        want[JVQV_WALLPAPER_PATH_LEN - 1] = 0;
        want[JVQV_WALLPAPER_MSG_LEN - 1] = 0;
        EXPECT_EQ(want, got.payload);
    });
}

}  // namespace
