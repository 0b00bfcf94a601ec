// What the video client writes to "Video.log", read back from the real log
// server's file; each case runs in a forked child with its own services.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jvqv_trace.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video_msg.h"
#include "nuvi_video_notify.h"
#include "nuvi_video_queue.h"
#include "om_log_client.h"
#include "os_queue.h"
#include "video_client_fixture.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::Count;
using nuvi::video::EngineAnswer;
using nuvi::video::VideoEngineStandin;

namespace {

struct LogFixture {
    TempDir tmp;
    // Id of the private log, valid only after Start has run; Text needs it to recognise the right
    // log.
    u16 video = 0;

    // The order matters: configuration and directories must exist before the server starts, and
    // the server must run before the logs are opened. An ASSERT here only leaves this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Start()
    {
        nuvi::testing::StageConfigFiles(tmp, ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, JvqvLogInit("VideoClientTest"));
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO));
        video = NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO);
    }

    // Text of "Video.log" once a fresh marker has reached the file.
    std::string Text()
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. On
        // failure the text read so far is returned and the caller's own checks go on.
        std::string text;
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), video, "Video.log", &text))
            << "marker never reached Video.log";
        return text;
    }
};

TEST(VideoClientLog, DisplayNotificationOfTheWrongLengthIsLoggedAndDropped)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        VideoEngineStandin engine;
        ASSERT_TRUE(engine.Running());
        ASSERT_EQ(0u, NuviVideoInit());
        // Static, because the callback is a plain function pointer and its lambda cannot capture a
        // local. Atomic, because the test polls the counter while notifications are being
        // delivered.
        static std::atomic<int> calls{0};
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = [](u32, void *, u32) { calls++; };
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
        // 79 bytes is the wrong length for the display notification, which should be logged and
        // raise no event. The second notification is valid and gives the test a callback to wait
        // for.
        std::vector<u8> body(79, 1);
        JVQV_S_MESSAGE head{};
        ASSERT_EQ(0u, engine.Notify(NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, head, body.data(), 79));
        ASSERT_EQ(0u, engine.Notify(NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, head));
        ASSERT_TRUE(WaitFor([] { return calls == 1; }));
        std::string text = f.Text();
        EXPECT_EQ(1u, Count(text, "dataLen error")) << text;
    });
}

TEST(VideoClientLog, SecondInitLogsTheRefusedRegistrationAndStillAnnounces)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        VideoEngineStandin engine;
        ASSERT_EQ(0u, NuviVideoInit());
        ASSERT_EQ(0u, NuviVideoInit());
        // The second init finds its task already registered and logs that once, but still sends
        // its own init message. Lines written by both inits are therefore expected twice, and the
        // refused registration once.
        EXPECT_EQ(2u, engine.CountOf(NUVI_VIDEO_MSG_INIT));
        std::string text = f.Text();
        EXPECT_EQ(1u, Count(text, "Reg One Msg Task Fail")) << text;
        EXPECT_EQ(2u, Count(text, "Get procName faild. ret=1")) << text;
        EXPECT_EQ(2u, Count(text, "after init north proc_name[MediaCtlSrvPro] task_name[VAPI]")) << text;
    });
}

TEST(VideoClientLog, QueueNamesCountOnlySuccessfulCreations)
{
    ExpectChildPasses([&] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        VideoEngineStandin engine;
        u32 id = 0;
        // Creation fails here, yet it still logs the name it tried, vid_2k_2000_0.
        EXPECT_NE(0u, NuviVideoBuffCreateQueue(&id));  // no queue map yet: the name is not used up
        std::string base = nuvi::testing::UniqueName("vl");
        // A unique base name keeps this queue map apart from those of other test runs on the same
        // machine.
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        ASSERT_EQ(0u, NuviVideoBuffCreateQueue(&id));
        ASSERT_EQ(0u, NuviVideoBuffCreateQueue(&id));
        std::string text = f.Text();
        // Three attempts give two names. The failed call and the first successful one both log
        // suffix 0, and the second success logs suffix 1. Had the failure used up a number, suffix
        // 0 would appear once and suffix 2 would exist.
        EXPECT_EQ(2u, Count(text, "OsMemQueReq : name:[vid_2k_2000_0],id[1],cnt[2000]")) << text;
        EXPECT_EQ(1u, Count(text, "OsMemQueReq : name:[vid_2k_2000_1],id[1],cnt[2000]")) << text;
        EXPECT_EQ(0u, Count(text, "vid_2k_2000_2")) << text;
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
    });
}

TEST(VideoClientLog, CapabilityLinesOnlyForSupportedCodecs)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        VideoEngineStandin engine;
        // Everything starts at zero, so codec 7 is the only one marked as supported and the other
        // entries must produce no line.
        NuviVideoEncodeCapability cap{};
        cap.maxChannel = 6;
        cap.codec[7].support = 1;
        cap.codec[7].maxWidth = 1920;
        cap.codec[7].profiles[0] = 1;
        // Setting the first and the last printed entry of each list shows its length and order in
        // the log: profiles 0 and 5 give [1,0,0,0,0,1], fecs 0 and 2 give [1,0,1].
        cap.codec[7].profiles[5] = 1;
        cap.codec[7].fecs[0] = 1;
        cap.codec[7].fecs[2] = 1;
        EngineAnswer answer;
        answer.reply = video_client_test::BytesOf(cap);
        engine.SetAnswer(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, answer);
        NuviVideoEncodeCapability got{};
        ASSERT_EQ(0u, NuviVideoGetEncodeCapability(&got));
        std::string text = f.Text();
        EXPECT_EQ(1u, Count(text, "PrintNuviVideoEncodeCapability: maxChannel=6")) << text;
        // The text "Codec " starts a codec line, so a count of one proves that unsupported codecs
        // are skipped.
        EXPECT_EQ(1u, Count(text, "PrintNuviVideoEncodeCapability:Codec ")) << text;
        EXPECT_EQ(1u, Count(text, "Codec 7: support=1, blocksPs=0, blockspf=0, maxWidth=1920,")) << text;
        EXPECT_EQ(1u, Count(text, "profiles=[1,0,0,0,0,1], fecs=[1,0,1]")) << text;
    });
}

TEST(VideoClientLog, SendFailuresAreLogged)
{
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        VideoEngineStandin engine;
        EngineAnswer raw;
        // Raw mode sends these bytes as the whole reply. At 25 bytes it is one longer than the
        // 24-byte head that this send accepts, and the call returns 1.
        raw.mode = EngineAnswer::Mode::Raw;
        raw.reply.assign(25, 0);
        engine.SetAnswer(NUVI_VIDEO_MSG_VI_START, raw);
        JVQV_S_MESSAGE head{};
        head.usMsgID = NUVI_VIDEO_MSG_VI_START;
        EXPECT_EQ(1u, NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0));
        // One byte over the limit: 4194281, the length that appears in the log. The first send
        // with it is refused with 2 before the engine is involved.
        std::vector<u8> big(NUVI_VIDEO_MAX_SYNC_DATA_LEN + 1, 0);
        EXPECT_EQ(2u, NuviVideoSendSyncMsgWithoutResponse(&head, big.data(), static_cast<u32>(big.size())));
        // Exactly at the limit, so the client's own check passes. The head brings the payload to
        // 4194304 bytes, the OS layer refuses it, and the caller sees 1 with the OS code in the
        // log.
        EXPECT_EQ(1u, NuviVideoSendSyncMsgWithoutResponse(&head, big.data(), NUVI_VIDEO_MAX_SYNC_DATA_LEN));
        u8 reply[4];
        head.usMsgID = NUVI_VIDEO_MSG_GET_VI_COUNT;
        EngineAnswer three;
        // Three bytes for a four-byte buffer: the length mismatch is logged with both numbers.
        three.reply = {1, 2, 3};
        engine.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, three);
        EXPECT_EQ(1u, NuviVideoSendSyncMsg(&head, nullptr, 0, reply, 4));
        // 4194304 - 23 gives 4194281 bytes of data; with the 24-byte head the total is 4194305,
        // one over the limit, hence the 2.
        EXPECT_EQ(2u, NuviVideoSendSyncMsg(&head, big.data(), NUVI_VIDEO_MAX_SYNC_TOTAL_LEN - 23, reply, 4));
        std::string text = f.Text();
        EXPECT_EQ(1u, Count(text, "response buf error, jvqvMsgLen=24 rspBufLen=25")) << text;
        EXPECT_EQ(1u, Count(text, "input param error, rspBufLen=4194281")) << text;
        EXPECT_EQ(1u, Count(text, "send sync msg Fail[0x8002000b]")) << text;
        EXPECT_EQ(1u, Count(text, "response buf error, outBufLen=3 rspBufLen=4")) << text;
        EXPECT_EQ(1u, Count(text, "msg data is too long, msgLen=4194281 totalLen=4194305")) << text;
    });
}

}  // namespace
