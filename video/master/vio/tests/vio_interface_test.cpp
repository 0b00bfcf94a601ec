// Requests posted to the VIO task, the calls that run on the caller's
// thread and the event callback.
#include <gtest/gtest.h>

#include "vio_logic_ctrl.h"
#include "os_vid_vi_process.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::Engine;
using viotest::TheFakes;

// The last recorded message, once n messages are recorded (bounded wait).
bool WaitRecorded(u32 n)
{
    return nuvi::testing::WaitFor([n] {
        auto rec = viotest::RecordCopy();
        return rec != nullptr && rec->udwSumCount >= n;
    });
}

TEST(VioInterfaceTest, OutputParametersTakeTheirFormatFromTheSizeOrAreRefused)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        VIO_S_OUTPUT_SET out{};
        out.udwWidth = 1280;
        out.udwHeight = 720;
        out.ucFormat = 99;
        out.bEnable = 1;
        ASSERT_EQ(0u, VIO_SetVoParam(4, &out));
        EXPECT_EQ(31u, out.ucFormat);
        ASSERT_TRUE(WaitRecorded(1));
        auto rec = viotest::RecordCopy();
        const VIO_S_MSG_ITEM &item = rec->astMsgList[0];
        EXPECT_EQ(VIO_E_MSG_SET_VO_PARAM, item.stMsg.usMsgID);
        EXPECT_EQ(TASKIDX_VCTL, item.stMsg.ulSenderPid);
        EXPECT_EQ(4u, item.stMsg.usSubMsgID);
        EXPECT_EQ(376u, item.stMsg.ulParam2);
        ASSERT_EQ(0u, item.udwContentIndex);
        VIO_S_OUTPUT_SET copied{};
        std::memcpy(&copied, rec->astContentList[0].data, sizeof(copied));
        EXPECT_EQ(31u, copied.ucFormat);
        EXPECT_EQ(1u, copied.bEnable);
        // No format for 1000x1000: refused, nothing queued.
        out.udwWidth = 1000;
        out.udwHeight = 1000;
        EXPECT_EQ(0xFFFFFFFFu, VIO_SetVoParam(4, &out));
        EXPECT_EQ(1u, VIO_SetVoParam(4, nullptr));
        // Stream 255 has no input to change.
        EXPECT_EQ(0xFFFFFFFFu, VIO_SetStmIn(1, 255, 0));
        ASSERT_EQ(0u, VIO_CloseDecPort(3));  // a later message shows nothing came in between
        ASSERT_TRUE(WaitRecorded(2));
        rec = viotest::RecordCopy();
        EXPECT_EQ(2u, rec->udwSumCount);
        EXPECT_EQ(VIO_E_MSG_CLOSE_DEC_PORT, rec->astMsgList[1].stMsg.usMsgID);
        EXPECT_EQ(3u, rec->astMsgList[1].stMsg.ulParam1);
    });
}

TEST(VioInterfaceTest, WallpaperInputsOpenAndCloseOnTheCallersThread)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        EXPECT_EQ(0u, VIO_OpenViPort(42));
        EXPECT_EQ(1u, TheFakes().logicOpens.load());
        EXPECT_EQ(42u, TheFakes().lastLogicOpenPort.load());
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            EXPECT_EQ(std::this_thread::get_id(), TheFakes().logicOpenThread);
        }
        auto rec = viotest::RecordCopy();
        ASSERT_EQ(1u, rec->udwSumCount);  // recorded at once, as if from task 1
        EXPECT_EQ(VIO_E_MSG_OPEN_VI_PORT, rec->astMsgList[0].stMsg.usMsgID);
        EXPECT_EQ(42u, rec->astMsgList[0].stMsg.usSubMsgID);
        EXPECT_EQ(TASKIDX_VCTL, rec->astMsgList[0].stMsg.ulSenderPid);
        // Its logic's failure is the result.
        TheFakes().logicOpenResult = 0xFFFFFFFF;
        EXPECT_EQ(0xFFFFFFFFu, VIO_OpenViPort(43));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Open Vi Port Fail. [viport:43]"));
        // Closing 43 when its parameters cannot be cleared leaves it open.
        TheFakes().clearResult = 1;
        EXPECT_EQ(1u, VIO_CloseViPort(43));
        EXPECT_EQ(0u, TheFakes().logicCloses.load());
        TheFakes().clearResult = 0;
        EXPECT_EQ(0u, VIO_CloseViPort(43));
        EXPECT_EQ(1u, TheFakes().logicCloses.load());
        // Port 41 goes by message.
        EXPECT_EQ(0u, VIO_OpenViPort(41));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_EQ(2u, TheFakes().logicOpens.load());
        EXPECT_EQ(1u, g_stVioState.astViInfo[41].Enable);
    });
}

TEST(VioInterfaceTest, WallpaperPathsTravelBoundedAndTerminated)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        std::vector<char> client(2 * VIO_NORTH_WALLPAPER_LEN, 'x');  // no terminator anywhere
        const char left[] = "/pictures/left.png";
        std::memcpy(client.data(), left, sizeof(left));
        ASSERT_EQ(0u, VIO_SetDynamicWallpapersStm(client.data()));
        ASSERT_TRUE(WaitRecorded(1));
        auto rec = viotest::RecordCopy();
        VIO_S_DYNAMIC_WP_STM got{};
        std::memcpy(&got, rec->astContentList[0].data, sizeof(got));
        EXPECT_STREQ(left, got.leftFilename);
        EXPECT_EQ(std::string(255, 'x'), std::string(got.rightFileName));
        EXPECT_EQ(1u, VIO_SetDynamicWallpapersStm(nullptr));
    });
}

TEST(VioInterfaceTest, DirectCallsCheckTheirRecordsFirst)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        jvqvtest::LoggedRoots roots;
        roots.Start();
        ASSERT_EQ(0u, VIO_Init());
        ASSERT_EQ(0u, VIO_Init());  // once per process
        EXPECT_EQ(1u, VIO_GetEptzAbsParam(1, nullptr));
        EXPECT_EQ(0xFFFFFFFFu, VIO_GetViPortCurCutoutParams(1, nullptr));
        EXPECT_EQ(0xFFFFFFFFu, VIO_SetViPortCutoutParams(1, nullptr));
        EXPECT_EQ(0xFFFFFFFFu, VIO_GetLabelCaptureImg(0, nullptr, 0, 0));
        EXPECT_EQ(0xFFFFFFFFu, VIO_GetCurrentEptzCutState(3, nullptr));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: pEptzState is NULL ! udwViport:3"));
        const std::string log = roots.VideoLog();
        EXPECT_EQ(2u, nuvi::testing::Count(log, "udwViPort[3] Get EptzCutState")) << log;
        // Forwarders answer what the OS layer answers.
        u32 handle = 0;
        u32 osHandle = 0;
        EXPECT_EQ(NuviVideoGetQueHandleDataAuxInNode(1, &osHandle), NuviVideoVioGetQueHandle(1, &handle));
        EXPECT_EQ(osHandle, handle);
        EXPECT_EQ(0u, VIO_StartViPort(1));  // only the wallpaper inputs have work to do
        EXPECT_EQ(0u, VIO_GetCurrentCamera());  // the OS layer's stub
        // The picture check is the OS layer's, on a copy of the requirement.
        const std::string seeds = std::string(NUVI_SOURCE_DIR) + "/fuzz/corpus/image_verify_fuzz/";
        const u32 anyPicture[7] = {2, 3840, 2, 2160, 8, 32, 7};
        const u32 onlyJpeg[7] = {2, 3840, 2, 2160, 8, 32, 1};
        EXPECT_EQ(0u, VIO_VerifyImage((seeds + "seed-small.png").c_str(), anyPicture));
        EXPECT_EQ(1u, VIO_VerifyImage((seeds + "seed-small.png").c_str(), onlyJpeg));
        EXPECT_EQ(1u, VIO_VerifyImage((seeds + "seed-small.png").c_str(), nullptr));
        EXPECT_EQ(1u, VIO_VerifyImage(nullptr, anyPicture));
    });
}

TEST(VioCallbackTest, EventsAreAppliedOrPostedByKind)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        VIO_S_ENC_FORMAT format{};
        format.udwWidth = 1920;
        // A failing format call still posts the record.
        TheFakes().setEncFormatResult = 0xFFFFFFFF;
        VIO_JVQV_CallBack(0x11, 0x22, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&format));
        EXPECT_EQ(1u, TheFakes().setEncFormats.load());
        ASSERT_TRUE(viotest::Drain());
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: VIO_LogicCtrlSetEncFormat failed(sdwRet = 4294967295)."));
        // No handle: nothing allocated, nothing posted; the same without a capture handle.
        VIO_JVQV_CallBack(0, 0x22, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&format));
        VIO_JVQV_CallBack(0x11, 0, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&format));
        VIO_S_DEC_REPORT_FMT dec{};
        dec.udwStreamNo = 0;  // decoder slot 0 (image 150) holds stream 0 from the start
        dec.udwWidth = 1280;
        dec.udwHeight = 720;
        VIO_JVQV_CallBack(0, 0, JVQ_V_MSG_DEC_FORMAT, reinterpret_cast<uintptr_t>(&dec));
        VIO_JVQV_CallBack(0, 0, JVQ_V_MSG_DEC_FRAME, 9);
        for (u32 kind : { 701u, 702u, 705u, 703u }) {
            VIO_JVQV_CallBack(0x11, 0x22, kind, 0);
        }
        u32 mouseStream = 201;
        VIO_JVQV_CallBack(reinterpret_cast<uintptr_t>(&mouseStream), 0, JVQ_V_MSG_UPDATE_MOUSE_INFO, 0);
        VIO_JVQV_CallBack(0x11, 0, JVQ_V_MSG_ENC_ERROR, 3);
        EXPECT_EQ(1u, TheFakes().reportEncErrors.load());
        // A decoder format: the record carries the handle in its first word.
        VIO_JVQV_CallBack(0x77, 0, JVQ_V_MSG_DEC_FORMAT, reinterpret_cast<uintptr_t>(&dec));
        VIO_JVQV_CallBack(0x77, 0, JVQ_V_MSG_DEC_FRAME, 9);
        // The encoder events come in under an id without a row.
        VIO_JVQV_CallBack(0x11, 0, VIO_E_MSG_DISCONNECT_ENC_ENGING, 0);
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            return viotest::DebugLogHas("ERROR: Recv Msg ERR! TaskID = 1,MsgID = 16435.");
        }));
        ASSERT_TRUE(viotest::Drain());
        // One format and one frame rate reached the decoder image.
        EXPECT_EQ(1280u, VIO_LogicCtrlGetImage(150)->width);
        EXPECT_EQ(9u, VIO_LogicCtrlGetImage(150)->frameRate);
        EXPECT_EQ(0x77u, g_stVioState.astDecInfo[0].DecHandle);
    });
}

}  // namespace
