// Supervision and camera records: the camera records and their capture
// state, the system-state check and the heartbeat of the codec CPUs, and
// the small control messages of VCTL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

JVQV_S_MESSAGE WithSub(u16 sub)
{
    JVQV_S_MESSAGE m{};
    m.usSubMsgID = sub;
    return m;
}

// The record is shared with the engine's threads, so the flag is read under the capture lock. The
// lookup gives null from index 92 on, which this helper does not check.
bool CameraOpen(u32 idx)
{
    JVQV_McCapLock();
    const bool open = JVQV_McGetCameraMgntByStreamNo(idx)->openFlag == 1;
    JVQV_McCapUnlock();
    return open;
}

// The engine takes a buffer back once: a second return is refused.
bool WasReturned(void *buffer, u32 len)
{
    // Here 0 is the refusal. If the engine still owed the buffer, this call itself gives it back,
    // so ask only once for each buffer.
    return JVQV_ReturnBuffer(buffer, len, JVQV_BUFFER_MSG) == 0;
}

// Records 0 to 80 are initialised as cameras, 81 to 91 exist without being initialised, and from
// 92 on there is no record. A camera's capture stream is its index plus 130, so index 80 has
// stream 210.
TEST(McCameraTest, StartUpNamesTheCamerasAndGivesTheirStreamNumbers)
{
    ExpectChildPasses([] {
        Engine engine;
        EXPECT_EQ(JVQV_CAMERA_IDX_BUTT, JVQV_McGetCameraCount());
        // The lock stays held while the record pointers are in use, as they point at live records
        // and not at copies.
        JVQV_McCapLock();
        const JvqvCameraMgnt *first = JVQV_McGetCameraMgntByStreamNo(0);
        const JvqvCameraMgnt *virt = JVQV_McGetCameraMgntByStreamNo(18);
        const JvqvCameraMgnt *last = JVQV_McGetCameraMgntByStreamNo(80);
        const JvqvCameraMgnt *notCamera = JVQV_McGetCameraMgntByStreamNo(81);
        EXPECT_STREQ("CAMERA", first->info.name);
        EXPECT_EQ(130u, first->capStreamNo);
        EXPECT_STREQ("CAMERA", JVQV_McGetCameraMgntByStreamNo(17)->info.name);
        EXPECT_STREQ("Virtual", virt->info.name);
        EXPECT_EQ(18u, virt->info.cameraIdx);
        EXPECT_EQ(210u, last->capStreamNo);
        EXPECT_EQ(1u, last->initFlag);
        EXPECT_EQ(0u, notCamera->initFlag);
        EXPECT_NE(nullptr, JVQV_McGetCameraMgntByStreamNo(91));
        EXPECT_EQ(nullptr, JVQV_McGetCameraMgntByStreamNo(92));
        JVQV_McCapUnlock();
        JvqvCameraInfo info{};
        EXPECT_EQ(1u, JVQV_McSetCameraInfoByIdx(81, &info));
        EXPECT_EQ(1u, JVQV_McSetCameraInfoByIdx(0, nullptr));
        // Despite its name the call also writes to the caller's record: info goes in zeroed and
        // comes back with the camera's name.
        EXPECT_EQ(0u, JVQV_McSetCameraInfoByIdx(3, &info));
        EXPECT_STREQ("CAMERA", info.name);
        engine.Stop();
    });
}

// The sub field is a stream number when create is true and a camera index when it is false.
struct CaptureCase {
    const char *name;
    bool create;
    u16 sub;
    u32 result;
};

// The rows share one engine and run in order, so a second create or delete depends on the row that
// came before it. Stream 211 gives index 81, just past the last camera, and stream 0 minus 130
// wraps to a large unsigned number.
TEST(McCameraTest, CaptureCreateAndDeleteFollowTheCameraState)
{
    ExpectChildPasses([] {
        Engine engine;
        // Create takes a stream number (index + 130), delete the index itself.
        const std::vector<CaptureCase> cases = {
            { "create stream 130 opens camera 0", true, 130, 0 },
            { "a second create", true, 130, JVQV_CAP_CREATE_OPEN },
            { "stream 211 is past the cameras", true, 211, JVQV_CAP_CREATE_RANGE },
            { "stream 0 wraps past them", true, 0, JVQV_CAP_CREATE_RANGE },
            { "delete index 0 closes camera 0", false, 0, 0 },
            { "a second delete", false, 0, JVQV_CAP_DELETE_CLOSED },
            { "index 92", false, 92, JVQV_CAP_DELETE_RANGE },
            { "index 81 is no camera", false, 81, JVQV_CAP_DELETE_NOT_INIT },
            { "a stream number as index", false, 130, JVQV_CAP_DELETE_RANGE },
        };
        for (const CaptureCase &c : cases) {
            const JVQV_S_MESSAGE m = WithSub(c.sub);
            // The lock is taken here because the handlers are called directly, on the test's
            // thread.
            JVQV_McCapLock();
            const u32 ret = c.create ? JVQV_McCaptureCreate(&m) : JVQV_McCaptureDelete(&m);
            JVQV_McCapUnlock();
            EXPECT_EQ(c.result, ret) << c.name;
        }
        EXPECT_EQ(JVQV_CAP_CREATE_NULL, JVQV_McCaptureCreate(nullptr));
        EXPECT_EQ(JVQV_CAP_DELETE_NULL, JVQV_McCaptureDelete(nullptr));
        // From another process a capture create opens nothing.
        mctest::DirectMsg m = mctest::MakeDirect(OS_MSG_KIND_ASYN, VIDEO_CAP_CREATE, {}, "MediaCtlSrvPro",
                                                 static_cast<u32>(getuid()));
        const u16 sub = 135;
        // MakeDirect leaves the sub id at zero, so stream 135, which is camera 5, is patched into
        // the finished head.
        std::memcpy(m.payload.data() + 6, &sub, sizeof(sub));
        // The user id is the engine's own; the foreign process name is enough for the handler to
        // answer 1.
        EXPECT_EQ(1u, JVQV_MCHandler(&m.block));
        EXPECT_FALSE(CameraOpen(5));
        // The same through VCTL's engine messages from a task of the engine.
        ASSERT_EQ(0u, engine.Post(VIDEO_CAP_CREATE, 0, 0, 135));
        // Post returns before VCTL has handled the message, so the camera state can be read only
        // after the drain.
        engine.Drain();
        EXPECT_TRUE(CameraOpen(5));
        ASSERT_EQ(0u, engine.Post(VIDEO_CAP_DELETE, 0, 0, 5));
        engine.Drain();
        EXPECT_FALSE(CameraOpen(5));
        engine.Stop();
    });
}

// Checks are posted as messages and counted: 49 leave both counters at 0 and the 50th raises each
// to 1.
TEST(McSupervisionTest, EveryFiftiethCheckRunsTheHeartbeatAndRetriesTheDisplayParameters)
{
    ExpectChildPasses([] {
        Engine engine;
        JvqvSubsysCheck *rec = JVQV_GetSubsysCheckPtr(3);
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(JVQV_INVALID_U32, rec->cpuId);
        rec->cpuId = 3;  // a reporter registers its CPU
        for (int i = 0; i < 49; i++) {
            ASSERT_EQ(0u, engine.Post(VID_CHECK_SUBSYS_STATE));
        }
        engine.Drain();
        EXPECT_EQ(49u, JVQV_McGetSubsysCheckCount());
        EXPECT_EQ(0u, rec->missedCount);
        EXPECT_EQ(0u, TheFakes().displayParamInits.load());
        ASSERT_EQ(0u, engine.Post(VID_CHECK_SUBSYS_STATE));
        engine.Drain();
        EXPECT_EQ(1u, rec->missedCount);
        EXPECT_EQ(1u, TheFakes().displayParamInits.load());
        // The display parameters are tried every 50 checks until they are set.
        TheFakes().displayParamResult = 0;
        for (int i = 0; i < 150; i++) {
            ASSERT_EQ(0u, engine.Post(VID_CHECK_SUBSYS_STATE));
        }
        engine.Drain();
        EXPECT_EQ(200u, JVQV_McGetSubsysCheckCount());
        // Checks 50, 100, 150 and 200 each run the heartbeat, hence 4 misses. The display
        // parameters fail at 50, succeed at 100 and are then left alone, hence 2 tries.
        EXPECT_EQ(2u, TheFakes().displayParamInits.load());
        EXPECT_EQ(4u, rec->missedCount);
        // The timer posts the same check every 200 ms.
        JVQV_McCreateSystemStateTimer();
        // Checks 1 to 200 were posted by hand, so a count above 200 can only come from the timer.
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return JVQV_McGetSubsysCheckCount() > 200; }));
        engine.Stop();
    });
}

// The check is called directly, without the timer or the 50-check divider, so each call is one
// heartbeat round. A CPU stays alive through 12 rounds without a report and is lost in the 13th.
TEST(McSupervisionTest, ACpuWithoutReportsForThirteenChecksIsLostAndAReportResetsTheCount)
{
    ExpectChildPasses([] {
        Engine engine;
        JvqvSubsysCheck *rec = JVQV_GetSubsysCheckPtr(2);
        ASSERT_NE(nullptr, rec);
        rec->cpuId = 2;
        JVQV_McRecordCpuStatus(2, 1);
        {
            // A CPU that comes alive gets the current modes pushed to it.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // Each entry is the mode, the CPU number and the value, and the comparison fixes their
            // order too.
            const std::vector<std::array<u32, 3>> pushed = {
                { JVQV_SUBSYS_MODE_SEC_HP10PER, 2, JVQV_GetSecSmallLostEnable() },
                { JVQV_SUBSYS_MODE_SEC_CLOSE_TIME, 2, 60 },
                { JVQV_SUBSYS_MODE_FR_ADAPT, 2, JVQV_GetFrAdaptMode() },
                { JVQV_SUBSYS_MODE_MAX_NALU, 2, 1200 },
                { JVQV_SUBSYS_MODE_AUX_DELAY, 2, 1 },
            };
            EXPECT_EQ(pushed, TheFakes().cpuModes);
        }
        JVQV_McRecordCpuStatus(2, 1);  // no change: nothing pushed again
        for (int i = 0; i < 12; i++) {
            JVQV_McCheckSubsysTime();
        }
        EXPECT_EQ(1u, rec->aliveState);
        // A report shows as a changed lastReportTime. The next check sees that it differs from
        // lastSeenTime, copies it and sets the missed count back to 0.
        rec->lastReportTime += 7;  // a report
        JVQV_McCheckSubsysTime();
        EXPECT_EQ(0u, rec->missedCount);
        EXPECT_EQ(rec->lastReportTime, rec->lastSeenTime);
        // These 12 start from the reset; had the earlier 12 still counted, the CPU would be lost
        // in the first of them.
        for (int i = 0; i < 12; i++) {
            JVQV_McCheckSubsysTime();
        }
        EXPECT_EQ(1u, rec->aliveState);
        JVQV_McCheckSubsysTime();
        EXPECT_EQ(0u, rec->aliveState);
        EXPECT_EQ(13u, rec->missedCount);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // Still the five from the time the CPU came alive: losing it pushes nothing.
            EXPECT_EQ(5u, TheFakes().cpuModes.size());
        }
        // Unregistered and unknown CPUs change nothing.
        JVQV_McRecordCpuStatus(JVQV_INVALID_U32, 1);
        JVQV_McRecordCpuStatus(16, 1);
        EXPECT_EQ(nullptr, JVQV_GetSubsysCheckPtr(16));
        EXPECT_EQ(0u, JVQV_GetSubsysCheckPtr(5)->aliveState);
        engine.Stop();
    });
}

// The first argument is the later time. When it is the smaller one the counter is taken to have
// wrapped, and the gap is subtracted from the largest value: 0xFFFFFFFF - (10 - 5) = 0xFFFFFFFA.
TEST(McSupervisionTest, TimeDifferenceAcrossTheWrap)
{
    EXPECT_EQ(5u, JVQV_CalculateTimeDiff(10, 5));
    EXPECT_EQ(0u, JVQV_CalculateTimeDiff(7, 7));
    EXPECT_EQ(0xFFFFFFFAu, JVQV_CalculateTimeDiff(5, 10));
}

TEST(McControlMsgTest, SlaveLogMasterDecoderLocalLoopAndPrivacyCover)
{
    ExpectChildPasses([] {
        Engine engine;
        // A slave's log line: its buffer comes back at every level, and a short one is not read.
        for (u16 level : { 3, 6 }) {
            void *buffer = JVQV_GetBuffer(JVQV_BUFFER_MSG, 520);
            ASSERT_NE(nullptr, buffer);
            std::memset(buffer, 'a', 520);  // file and text unterminated
            // The message carries the buffer's address in param 1, its length in param 2 and the
            // log level as sub id. Once the post succeeds the engine has to return the buffer, not
            // the test.
            ASSERT_EQ(0u, engine.Post(VID_SUB_SLAVE_LOG, reinterpret_cast<uintptr_t>(buffer), 520, level));
            engine.Drain();
            EXPECT_TRUE(WasReturned(buffer, 520)) << level;
        }
        void *shortBuffer = JVQV_GetBuffer(JVQV_BUFFER_MSG, 100);
        ASSERT_NE(nullptr, shortBuffer);
        ASSERT_EQ(0u, engine.Post(VID_SUB_SLAVE_LOG, reinterpret_cast<uintptr_t>(shortBuffer), 100, 1));
        engine.Drain();
        EXPECT_TRUE(WasReturned(shortBuffer, 100));
        // The master decoder's main stream is the low word of param 1.
        ASSERT_EQ(0u, engine.Post(VIDEO_SET_MASTER_DECODER_MAIN, (7ull << 32) | 9, 0));
        // Param 1 is the decoder stream (4) and the sub id the encoder stream (97).
        ASSERT_EQ(0u, engine.Post(VIDEO_START_LOCAL_LOOP, 4, 0, 97));
        ASSERT_EQ(0u, engine.Post(VIDEO_PRIVACY_COVER_READY));
        engine.Drain();
        EXPECT_EQ(9u, TheFakes().masterDecStm.load());
        EXPECT_EQ(1u, TheFakes().locLoops.load());
        EXPECT_EQ(97u, TheFakes().lastLoopEnc.load());
        EXPECT_EQ(4u, TheFakes().lastLoopDec.load());
        EXPECT_EQ(1u, TheFakes().privacyReadies.load());
        engine.Stop();
    });
}

}  // namespace
