// The capture adapter and the encoder operations on the real tables and
// main control's camera records, without the engine's tasks: what they check,
// store and refuse. The messages they post are read in the booted tests.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "adapter_recreations.h"
#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"
#include "vio_interface.h"

namespace {

// The encoder stream these tests work on; 90, 95 and 255 serve as numbers that are refused.
constexpr u32 kStm = 97;

// The tables, camera records and recreation log are shared by the whole process, so SetUp resets
// them before each test. The semaphore is made once for the suite.
class AdapterCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { JVQV_InitMcSemaphore(); }

    void SetUp() override
    {
        JVQV_InitMcCamara();
        ASSERT_EQ(0u, JVQV_StmInit());
        ASSERT_EQ(0u, JvqvStmWallpaperDecInitial());
        // An "R" in the log then comes from the running test and not from an earlier one.
        adtest::ForgetReCreations();
    }

    static VIDEO_S_STM_ENC_INFO &Enc() { return *JVQV_StmEnc_GetStmInfoPtr(kStm); }

    // Every parameter block Connect asks for, on a stream of that client codec type.
    static void ParamsSet(u32 codecType)
    {
        VIDEO_S_STM_ENC_INFO &e = Enc();
        e.stEncParams.eCodecType = codecType;
        // Both codec flags are set whatever the codec type, so a test can clear exactly one flag
        // and know which check refused the connect.
        e.H264ParamsFlag = 1;
        e.H265ParamsFlag = 1;
        e.EncParamsFlag = 1;
        e.PreParamsFlag = 1;
    }

    // Fills the record with consecutive words, so a lost or swapped word shows up in a memcmp:
    // Params(1000) holds 1000, 1001 and so on, up to 1033 if it uses all 34 words.
    static JvqvCaptureParams Params(u32 base)
    {
        JvqvCaptureParams p{};
        u32 words[34];
        for (u32 i = 0; i < 34; ++i) {
            words[i] = base + i;
        }
        // Reads sizeof(p) bytes out of the array, so the record must not be larger than 34 words,
        // 136 bytes. A record that grows beyond that needs a longer array.
        std::memcpy(&p, words, sizeof(p));
        return p;
    }
};

// Holds the capture semaphore on a thread of its own until released.
class CapHolder {
public:
    CapHolder()
        : thread_([this] {
              // Taken and given back on the same thread; the test's own thread never owns the
              // semaphore.
              JVQV_McCapLock();
              held_ = true;
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate covers a release that comes before the wait starts as well as
              // spurious wake-ups.
              cv_.wait(lock, [this] { return release_; });
              JVQV_McCapUnlock();
          })
    {
        // The constructor returns only once the semaphore is really held; otherwise the test's
        // first call could get it before the holder does.
        while (!held_) {
            std::this_thread::yield();
        }
    }
    ~CapHolder()
    {
        {
            // Setting the flag under the mutex keeps it from falling between the predicate's check
            // and the sleep. There the notification would be lost and the join below would hang.
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        cv_.notify_one();
        // After the join the semaphore is free again, so calls placed after the holder's scope can
        // succeed.
        thread_.join();
    }

private:
    std::atomic<bool> held_{ false };
    std::mutex mutex_;
    std::condition_variable cv_;
    bool release_ = false;  // guarded by mutex_
    // Must stay the last member: members are built in declaration order, and the thread uses the
    // flag, mutex and condition variable as soon as it starts.
    std::thread thread_;
};

TEST_F(AdapterCaptureTest, CamerasAreCountedAndFoundByTheirIdentifierByte)
{
    u32 count = 0;
    ASSERT_EQ(0u, JvqvCaptureGetCameraCount(&count));
    EXPECT_EQ(81u, count);
    EXPECT_EQ(1u, JvqvCaptureGetCameraCount(nullptr));

    struct Case {
        u32 index;
        u32 result;
        const char *name;
    };
    // Walks the edges of the ranges: 0 to 17 are "CAMERA", 18 to 80 are "Virtual", and 81, equal
    // to the count, is the first index refused.
    for (const Case &c : { Case{ 0, 0, "CAMERA" }, Case{ 17, 0, "CAMERA" }, Case{ 18, 0, "Virtual" },
                           Case{ 80, 0, "Virtual" }, Case{ 81, 1, "" }, Case{ 82, 1, "" } }) {
        JvqvCaptureCameraInfo info;
        // Filled with non-zero bytes, so the terminators found below must have been written by the
        // call.
        std::memset(&info, 0x7f, sizeof(info));
        ASSERT_EQ(c.result, JvqvCaptureEnumCamera(c.index, &info)) << c.index;
        if (c.result == 0) {
            EXPECT_STREQ(c.name, info.acCameraName) << c.index;
            EXPECT_EQ(c.index, static_cast<u8>(info.acCameraID[0])) << c.index;
            // The identifier is the index as a single byte followed by a terminator. Index 0 is
            // itself a zero byte, so its length reads as 0, while index 17 gives 1.
            EXPECT_EQ(c.index == 0 ? 0u : 1u, strnlen(info.acCameraID, sizeof(info.acCameraID))) << c.index;
        }
    }
    EXPECT_EQ(1u, JvqvCaptureEnumCamera(0, nullptr));
}

TEST_F(AdapterCaptureTest, CaptureParametersAreKeptWholePerInputEngine)
{
    const JvqvCaptureParams set = Params(1000);
    // 91 is the highest input engine accepted; 92 is refused below.
    ASSERT_EQ(0u, JvqvCaptureSetParams(91, &set));
    JvqvCaptureParams got{};
    ASSERT_EQ(0u, JvqvCaptureGetParams(91, &got));
    EXPECT_EQ(0, std::memcmp(&set, &got, sizeof(set)));
    EXPECT_EQ(0, std::memcmp(&set, &JVQV_McGetCameraMgntByStreamNo(91)->stCapParams, sizeof(set)));

    const JvqvCaptureParamsEx ex{ 3 };
    ASSERT_EQ(0u, JvqvCaptureSetParamsEx(4, &ex));
    // Setting the extended parameters also marks the adapt mode as set in the camera record.
    EXPECT_EQ(1u, JVQV_McGetCameraMgntByStreamNo(4)->adaptModeSet);
    JvqvCaptureParamsEx gotEx{ 99 };
    ASSERT_EQ(0u, JvqvCaptureGetParamsEx(4, &gotEx));
    EXPECT_EQ(3u, gotEx.eAdaptMode);

    // Input engine 92 and null records are refused and change nothing.
    EXPECT_EQ(1u, JvqvCaptureSetParams(92, &set));
    EXPECT_EQ(1u, JvqvCaptureGetParams(92, &got));
    EXPECT_EQ(1u, JvqvCaptureSetParamsEx(92, &ex));
    EXPECT_EQ(1u, JvqvCaptureGetParamsEx(92, &gotEx));
    EXPECT_EQ(1u, JvqvCaptureSetParams(0, nullptr));
    EXPECT_EQ(1u, JvqvCaptureGetParams(0, nullptr));
    EXPECT_EQ(1u, JvqvCaptureSetParamsEx(0, nullptr));
    EXPECT_EQ(1u, JvqvCaptureGetParamsEx(0, nullptr));
}

TEST_F(AdapterCaptureTest, AWaitForTheCaptureSemaphoreThatRunsOutTouchesNoRecord)
{
    const JvqvCaptureParams before = Params(10);
    ASSERT_EQ(0u, JvqvCaptureSetParams(2, &before));
    const JvqvCaptureParamsEx exBefore{ 1 };
    ASSERT_EQ(0u, JvqvCaptureSetParamsEx(2, &exBefore));
    {
        // While the holder lives, all four accessors must give up with 1. The getters start from
        // recognisable values, Params(7) and 9, to show that a failed read leaves the caller's
        // record alone.
        CapHolder holder;
        const JvqvCaptureParams after = Params(500);
        EXPECT_EQ(1u, JvqvCaptureSetParams(2, &after));
        const JvqvCaptureParams untouched = Params(7);
        JvqvCaptureParams got = untouched;
        EXPECT_EQ(1u, JvqvCaptureGetParams(2, &got));
        EXPECT_EQ(0, std::memcmp(&got, &untouched, sizeof(got)));
        const JvqvCaptureParamsEx exAfter{ 5 };
        EXPECT_EQ(1u, JvqvCaptureSetParamsEx(2, &exAfter));
        JvqvCaptureParamsEx gotEx{ 9 };
        EXPECT_EQ(1u, JvqvCaptureGetParamsEx(2, &gotEx));
        EXPECT_EQ(9u, gotEx.eAdaptMode);
    }
    // Read back once the holder is gone: the values from before, Params(10) and 1, show that
    // neither failed setter wrote anything.
    JvqvCaptureParams got{};
    ASSERT_EQ(0u, JvqvCaptureGetParams(2, &got));
    EXPECT_EQ(0, std::memcmp(&before, &got, sizeof(got)));
    JvqvCaptureParamsEx gotEx{};
    ASSERT_EQ(0u, JvqvCaptureGetParamsEx(2, &gotEx));
    EXPECT_EQ(1u, gotEx.eAdaptMode);
}

TEST_F(AdapterCaptureTest, ConnectRefusesAStreamWithoutItsParametersButKeepsTheCaptureSource)
{
    struct Case {
        const char *what;
        u32 codecType;
        // A pointer to the one flag this case clears, so a single loop body serves all four
        // parameter blocks.
        u32 VIDEO_S_STM_ENC_INFO::*missing;
    };
    for (const Case &c : { Case{ "H.264 parameters", 1, &VIDEO_S_STM_ENC_INFO::H264ParamsFlag },
                           Case{ "H.265 parameters", 4, &VIDEO_S_STM_ENC_INFO::H265ParamsFlag },
                           Case{ "encoder parameters", 0, &VIDEO_S_STM_ENC_INFO::EncParamsFlag },
                           Case{ "pre-processing parameters", 5, &VIDEO_S_STM_ENC_INFO::PreParamsFlag } }) {
        // The stream record and the camera binding are both reset for each case, so the values
        // checked below were stored by this connect and not by the previous one.
        JVQV_StmEnc_Initial(kStm);
        JVQV_McGetCameraMgntByStreamNo(6)->encStmNo = 0;
        ParamsSet(c.codecType);
        Enc().*c.missing = 0;
        // The connect answers 1 but has already written the capture source into the stream record:
        // input engine 6, location 2 and image type 97 + 110 = 207. Only the camera's binding,
        // which comes after the parameter check, stays 0.
        EXPECT_EQ(1u, JvqvCaptureConnect(6, kStm, 2)) << c.what;
        EXPECT_EQ(6u, Enc().udwCapStreamNo) << c.what;
        EXPECT_EQ(6u, Enc().udwConnectInEngNo) << c.what;
        EXPECT_EQ(2u, Enc().udwEncLocation) << c.what;
        EXPECT_EQ(kStm + 110, Enc().udwCapImgType) << c.what;
        EXPECT_EQ(1u, Enc().bConnect) << c.what;
        EXPECT_EQ(0u, JVQV_McGetCameraMgntByStreamNo(6)->encStmNo) << c.what;
    }
    // An H.265 stream needs no H.264 parameters, nor the other way round: the connect goes on to the recreation.
    JVQV_StmEnc_Initial(kStm);
    ParamsSet(4);
    Enc().H264ParamsFlag = 0;
    // The recreate flag serves as a probe: an "R" in the log proves the connect got past the
    // parameter check. Its result is ignored because the recreation itself fails here.
    JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bRecreateFlag = 1;
    adtest::ForgetReCreations();
    (void)JvqvCaptureConnect(6, kStm, 0);
    EXPECT_EQ("R", adtest::ReCreations());

    EXPECT_EQ(1u, JvqvCaptureConnect(92, kStm, 0));
    EXPECT_EQ(1u, JvqvCaptureConnect(6, 95, 0));
}

TEST_F(AdapterCaptureTest, ConnectAfterASourceChangeRecreatesTheEncoderOnce)
{
    // Main control's recreation fails here (no capture picture, no engine), and the connect answers so.
    JVQV_StmEnc_Initial(kStm);
    adtest::ForgetReCreations();
    ParamsSet(0);
    // The flag lives in the stream's configuration record, not in the record that Enc() returns.
    JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bRecreateFlag = 1;
    EXPECT_EQ(1u, JvqvCaptureConnect(8, kStm, 1));
    EXPECT_EQ("R", adtest::ReCreations());
    // The failure undoes nothing: the inner recreate mark is set, the request flag is cleared and
    // the camera stays bound to the stream. A later connect therefore does not repeat the
    // recreation by itself.
    EXPECT_EQ(1u, Enc().bInnerReCreate);
    EXPECT_EQ(0u, JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bRecreateFlag);
    EXPECT_EQ(kStm, JVQV_McGetCameraMgntByStreamNo(8)->encStmNo);
}

TEST_F(AdapterCaptureTest, DisconnectUnbindsTheCameraAndLeavesTheStreamRecord)
{
    JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(3);
    // The camera's binding and the stream's connect state are set directly, so no full connect
    // with its parameter checks is needed.
    cam->encStmNo = kStm;
    ASSERT_EQ(0u, JvqvSetEncoderConnect(3, kStm));
    // Naming a stream the camera is not bound to counts as success but changes nothing; input
    // engine 92 is refused with 1.
    EXPECT_EQ(0u, JvqvCaptureDisconnect(3, 5));
    EXPECT_EQ(kStm, cam->encStmNo);
    EXPECT_EQ(1u, JvqvCaptureDisconnect(92, kStm));
    EXPECT_EQ(kStm, cam->encStmNo);
    EXPECT_EQ(0u, JvqvCaptureDisconnect(3, kStm));
    EXPECT_EQ(0u, cam->encStmNo);
    // Only the camera's side is undone. The stream still says it is connected to input engine 3,
    // so bConnect alone does not prove that a camera is bound.
    EXPECT_EQ(1u, Enc().bConnect);
    EXPECT_EQ(3u, Enc().udwConnectInEngNo);
}

TEST_F(AdapterCaptureTest, AWallpaperDecoderWithTooManyCpusTakesNoStream)
{
    JvqvWallpaperDecStartParams start{};
    start.udwCpuNum = 17;
    VIDEO_S_STREAM_INFO *handle = nullptr;
    EXPECT_EQ(1u, JvqvWallpaperDecoderCreate(&handle, 0, &start, 300));
    EXPECT_EQ(nullptr, handle);
    // The CPU count is checked before a stream is taken, so neither 29 nor 30 stays occupied and
    // no CPU count reaches the record.
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(29));
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(30));
    EXPECT_EQ(0u, JVQV_StmWallPaperGetStmInfoPtr(29)->udwCpuCount);

    EXPECT_EQ(1u, JvqvWallpaperDecoderCreate(nullptr, 0, &start, 300));
    EXPECT_EQ(1u, JvqvWallpaperDecoderCreate(&handle, 0, nullptr, 300));
    EXPECT_EQ(1u, JvqvWallpaperDecoderDelete(nullptr));
    EXPECT_EQ(1u, JvqvSetDynamicWallpaper(nullptr));
    EXPECT_EQ(1u, JvqvEngineSetMsgCallbackByVio(nullptr));
}

TEST_F(AdapterCaptureTest, EncoderSettersNeedAConnectedStream)
{
    // In the order x, y, width, height.
    const u32 region[4] = { 10, 20, 1280, 720 };
    EXPECT_EQ(1u, JVQ_V_Encoder_SetEncRegion(kStm, nullptr, 3));
    EXPECT_EQ(1u, JVQ_V_Encoder_SetEncRegion(kStm, region, 3));
    EXPECT_EQ(1u, JVQ_V_Encoder_SetCpuId(kStm, 2));
    EXPECT_EQ(1u, JVQ_V_Encoder_SetEncRegion(90, region, 3));
    // The refused calls must not have marked the format as set.
    EXPECT_EQ(0u, Enc().bSetFmtFlag);

    // From here on the same region and CPU calls are accepted, as the stream now counts as
    // connected.
    ASSERT_EQ(0u, JvqvSetEncoderConnect(1, kStm));
    ASSERT_EQ(0u, JVQ_V_Encoder_SetEncRegion(kStm, region, 3));
    EXPECT_EQ(10u, Enc().uiPosX);
    EXPECT_EQ(20u, Enc().uiPosY);
    EXPECT_EQ(1280u, Enc().uiWidth);
    EXPECT_EQ(720u, Enc().uiHeight);
    EXPECT_EQ(1u, Enc().bSetFmtFlag);
    EXPECT_EQ(3u, Enc().udwEncLinkNum);

    // CPU ids end at 6: 7 is refused even on a connected stream.
    EXPECT_EQ(1u, JVQ_V_Encoder_SetCpuId(kStm, 7));
    EXPECT_EQ(1u, JVQ_V_Encoder_SetCpuId(90, 1));
    ASSERT_EQ(0u, JVQ_V_Encoder_SetCpuId(kStm, 6));
    EXPECT_EQ(6u, Enc().udwEncCpuId);

    EXPECT_EQ(1u, JVQ_V_Encoder_SetEncAnnoPageSrcFlag(90, 1));
    ASSERT_EQ(0u, JVQ_V_Encoder_SetEncAnnoPageSrcFlag(kStm, 1));
    EXPECT_EQ(1u, Enc().isAnnoPageSrc);

    // The recreate flag is set on the stream of the number's low 16 bits.
    EXPECT_EQ(1u, JVQ_V_Encoder_SetRecreateFlag(255));
    EXPECT_EQ(1u, JVQ_V_Encoder_SetRecreateFlag(90));
    // 0x10061 & 0xFFFF = 97, so the high bits are dropped and the flag lands on kStm.
    ASSERT_EQ(0u, JVQ_V_Encoder_SetRecreateFlag(0x10000u | kStm));
    EXPECT_EQ(1u, JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bRecreateFlag);
}

TEST_F(AdapterCaptureTest, AnEncoderIsMarkedStartedOnlyWhenItsStartSucceeded)
{
    EXPECT_EQ(1u, JVQ_V_Encoder_Start(95, 0));
    EXPECT_EQ(1u, JVQ_V_Encoder_Start(108, 0));
    // No target format: refused before the start, except on the wireless auxiliary stream.
    EXPECT_EQ(1u, JVQ_V_Encoder_Start(kStm, 0));
    // This type gets past the target format check, so the call reaches the real start.
    Enc().udwStreamType = JVQV_STM_TYPE_ZIR_AUX;
    // The stream has no encoder port: the start fails, and its failure is the answer.
    const u32 failed = JVQ_V_Encoder_Start(kStm, 7);
    EXPECT_NE(0u, failed);
    // The same start called directly gives the same code, which shows that the operation hands
    // main control's error on unchanged and does not flatten it to 1.
    EXPECT_EQ(failed, JVQV_MC_EncStart(kStm, 1));
    EXPECT_EQ(0u, Enc().bEncStarted);
}

TEST_F(AdapterCaptureTest, PostingOperationsRefuseTheNoStreamNumber)
{
    // The recreate tells its two refusals apart: 255 gets the general failure code, 95 the invalid
    // stream code. Stop and start flag answer 1.
    EXPECT_EQ(JVQV_OPS_ENC_RECREATE_FAIL, JVQ_V_Encoder_ReCreate(255));
    EXPECT_EQ(JVQV_OPS_ENC_STM_INVALID, JVQ_V_Encoder_ReCreate(95));
    EXPECT_EQ(1u, JVQ_V_Encoder_Stop(255));
    EXPECT_EQ(1u, JVQ_V_Set_EncStart(255));
    EXPECT_EQ(1u, JVQ_V_Set_EncStart(90));
}

// This program boots no engine, so no message can be sent: every sending path answers its failure.
TEST_F(AdapterCaptureTest, AMessageThatCannotBeSentIsAnsweredAsAFailure)
{
    // With every parameter block set, the connect gets as far as sending its message, and that is
    // what fails.
    ParamsSet(0);
    EXPECT_EQ(1u, JvqvCaptureConnect(4, kStm, 0));
    // The camera is bound before the message is sent, and a failed send does not unbind it.
    EXPECT_EQ(kStm, JVQV_McGetCameraMgntByStreamNo(4)->encStmNo);

    JvqvWallpaperDecStartParams start{};
    start.udwCpuNum = 1;
    VIDEO_S_STREAM_INFO *handle = nullptr;
    EXPECT_EQ(1u, JvqvWallpaperDecoderCreate(&handle, 0, &start, 300));
    // A create whose message fails still hands out the handle and keeps stream 29, so the caller
    // has to delete it even after a failure.
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(29u, handle->ulStreamNo);
    // The delete reports its failed message too, yet frees the stream all the same.
    EXPECT_EQ(1u, JvqvWallpaperDecoderDelete(handle));
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(29));

    EXPECT_EQ(JVQV_OPS_ENC_RECREATE_FAIL, JVQ_V_Encoder_ReCreate(kStm));
    EXPECT_EQ(1u, JVQ_V_Encoder_Stop(kStm));
    EXPECT_EQ(1u, JVQ_V_Set_EncStart(kStm));
    EXPECT_EQ(1u, JVQ_V_Encoder_ModifyFR(kStm, 30));
    EXPECT_EQ(1u, JvqvForceEncOrDecReqIFrame(0));
    EXPECT_EQ(1u, JvqvCheckLedLayoutMode(1, 2));
    // Full length because the call takes no size; the bytes after the first are zero.
    const u8 paths[JVQV_WALLPAPER_MSG_LEN] = { 'a' };
    EXPECT_EQ(1u, JvqvSetDynamicWallpaper(paths));
}

// VIO's own event callback is what main control keeps and every reset stream record copies.
TEST_F(AdapterCaptureTest, VioRegistersItsEventCallbackThroughTheCaptureAdapter)
{
    ASSERT_EQ(0u, JvqvEngineSetMsgCallbackByVio(VIO_JVQV_CallBack));
    EXPECT_EQ(&VIO_JVQV_CallBack, g_pJVQVFxnFeedbackVIO);
    // The reset copies the callback registered at that moment, so the registration has to come
    // first.
    JVQV_StmEnc_Initial(kStm);
    EXPECT_EQ(&VIO_JVQV_CallBack, Enc().pCallbackFunc);
    // This global outlives the test, so it is cleared by hand; otherwise stream records reset
    // later would pick up the callback.
    g_pJVQVFxnFeedbackVIO = nullptr;
}

TEST(AdapterOsVideoBufferTest, EveryAccessorAnswersZeroAndTheHandleIsNull)
{
    const u8 data[4] = { 1, 2, 3, 4 };
    OsVideoBuffer buffer(data, sizeof(data));
    EXPECT_EQ(0u, buffer.GetWidth());
    EXPECT_EQ(0u, buffer.GetHeight());
    EXPECT_EQ(0u, buffer.GetPixelStride());
    EXPECT_EQ(0u, buffer.GetTimestampUs());
    EXPECT_EQ(0, buffer.Flush());
    EXPECT_EQ(0, buffer.UnMap());
    // Preset to 77, so the 0 below shows that the call writes the stride even though it returns no
    // handle. A null stride pointer is accepted as well.
    unsigned int stride = 77;
    EXPECT_EQ(nullptr, buffer.GetNativeHandle(&stride));
    EXPECT_EQ(0u, stride);
    EXPECT_EQ(nullptr, buffer.GetNativeHandle(nullptr));
}

}  // namespace
