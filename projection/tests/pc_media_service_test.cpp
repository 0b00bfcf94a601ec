// The media service against the media-control service of this process: the
// bring-up with its defaults, the media session, the callbacks and the
// failures when no media-control service answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nuvi_testing.h"
#include "os_msg.h"
#include "pc_test_support.h"
#include "pc_log.h"
#include "pc_media.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// The media service brought up on the calling thread, as the client's main task does.
void BringUp(u32 expected)
{
    // The order matters: the log server comes up before the client's log that writes to it, and
    // the message system before the media service that is started last. A failed ASSERT here
    // leaves only this helper, not the test body that called it, so callers that go on to use the
    // block check it for null themselves.
    ASSERT_TRUE(pc_test::StartLogServer());
    ASSERT_EQ(0u, ProjectionClientLogInit());
    ASSERT_EQ(0u, OsMsgInit("mediatest"));
    // The expected code is the bring-up's own result: 0 once the service is up, 1 when its
    // attempts run out.
    ASSERT_EQ(expected, ProjectionClientInitMediaService());
}

TEST(MediaService, BringUpWritesTheBlockDefaultsAndTheDoviBlock)
{
    ExpectChildPasses([] {
        BringUp(0);
        ProjectionClientMediaBasic *block = PcMediaBlock();
        ASSERT_NE(nullptr, block);
        // blockSize records the size of the whole structure. The Dovi block below has the same
        // type, so it must carry the same number.
        EXPECT_EQ(sizeof(ProjectionClientMediaBasic), block->blockSize);
        for (const MediaChanParams *record :
             {&block->vidChannelParams, &block->audChannelParams, &block->mouseChannelParams}) {
            EXPECT_EQ(PC_MEDIA_INVALID_ID, record->streamId);
            EXPECT_EQ(PC_MEDIA_INVALID_ID, record->deviceId);
        }
        // No screen source here, so no snapshot streams; the two snapshot
        // queues come from the service's shared-memory queue map.
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(PC_MEDIA_INVALID_ID, block->snapshotStreamId[i]);
            EXPECT_NE(PC_MEDIA_INVALID_ID, block->snapshotQueueId[i]);
        }
        EXPECT_EQ(PC_MEDIA_SCREEN_FORMAT, block->vidChannelParams.uiScrFormat);
        EXPECT_EQ(0u, block->vidChannelParams.commonCapsReceived);
        // Bring-up installs these three callbacks itself. The real-time report and screen-size
        // callbacks are different: they are set through their Register functions.
        EXPECT_NE(nullptr, block->pScrnSizeCallBack);
        EXPECT_NE(nullptr, block->pUserSetCapsCallBack);
        EXPECT_NE(nullptr, block->pAuxEncPolicyCallBack);
        EXPECT_EQ(0u, block->isSupportHid);

        // The Dovi block has the main block's type but defaults of its own: its video record
        // starts with channel mode 1 and payload type 127, where creating a session gives the main
        // block's record 2 and 105.
        ProjectionClientMediaBasic *dovi = PcDoviBlock();
        ASSERT_NE(nullptr, dovi);
        EXPECT_EQ(sizeof(ProjectionClientMediaBasic), dovi->blockSize);
        EXPECT_EQ(1u, dovi->vidChannelParams.channelMode);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->vidChannelParams.streamId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->vidChannelParams.deviceId);
        EXPECT_EQ(0u, dovi->vidChannelParams.protocol);
        EXPECT_EQ(2u, dovi->vidChannelParams.word2);
        EXPECT_EQ(127u, dovi->vidChannelParams.payloadType);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->thirdChannelParams.streamId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->thirdChannelParams.deviceId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->virtualStreamId);

        // Each line is searched for separately, so the test requires that all of them were logged
        // but not their order.
        std::string log = pc_test::ClientLogText();
        for (const char *line : {"ProjectionClientInitMedia in", "before NuvzOrizaInitialize!",
                                 "zir ctrl block mem size:", "[DOVI] Dovi block init done.",
                                 "end ProjectionClientInitMediaService"}) {
            EXPECT_NE(std::string::npos, log.find(line)) << line;
        }

        // Both getters return null after this, so the block and dovi pointers taken above must not
        // be used any more.
        ProjectionClientUninitMediaService();
        EXPECT_EQ(nullptr, PcMediaBlock());
        EXPECT_EQ(nullptr, PcDoviBlock());
        ProjectionClientUninitMediaService(); // nothing left: a no-op
    });
}

TEST(MediaService, WithoutTheMediaControlServiceBringUpGivesUpAfterFiftyAttempts)
{
    ExpectChildPasses([] {
        // With no block to read the flag from, the answer is false.
        EXPECT_FALSE(IsSupportHid()); // before any block exists
        // The service has to be switched off before BringUp, since the attempts to reach it are
        // made inside that call.
        pc_test::SetMediaService(false);
        BringUp(1);
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("NuvzOrizaInitialize exceed max retry time 50 return.")) << log;
        // The two totals fix the number of waits: at 200 ms each, 49 waits between 50 attempts
        // make 9800 ms, and a wait after the last attempt would bring the total to 10000 ms.
        EXPECT_NE(std::string::npos, log.find("total wait 9800 ms.")) << log;
        EXPECT_EQ(std::string::npos, log.find("total wait 10000 ms.")) << log;
        // Giving up returns early, so the closing line of a successful bring-up must be absent.
        EXPECT_EQ(std::string::npos, log.find("end ProjectionClientInitMediaService"));
    });
}

TEST(MediaService, SessionCallbacksAndLogSettings)
{
    ExpectChildPasses([] {
        u32 id = 7;
        // Both pointers are valid here, so only the absent block can cause the refusal. The same
        // call with a request succeeds once BringUp has run.
        EXPECT_EQ(1u, ProjectionClientCreateSession(&id, &id)); // no block yet
        BringUp(0);
        ProjectionClientMediaBasic *block = PcMediaBlock();
        ASSERT_NE(nullptr, block);

        const char request[] = "session";
        // Now the block exists, and the null request alone is enough for a refusal.
        EXPECT_EQ(1u, ProjectionClientCreateSession(nullptr, &id));
        EXPECT_TRUE(pc_test::WaitClientLog("invalid param!", std::chrono::seconds(10)));
        // Creating writes the video record's defaults, ids untouched, and reports id 0.
        block->vidChannelParams.uiFrameWidth = 99;
        block->vidChannelParams.streamId = 0x4010001;
        EXPECT_EQ(0u, ProjectionClientCreateSession(request, &id));
        EXPECT_EQ(0u, id);
        // The width of 99 planted above has to be overwritten, which shows that creating a session
        // resets the record even after bring-up has filled it.
        EXPECT_EQ(1280u, block->vidChannelParams.uiFrameWidth);
        EXPECT_EQ(720u, block->vidChannelParams.uiFrameHeight);
        EXPECT_EQ(1920u, block->vidChannelParams.uiAvgDataRate);
        EXPECT_EQ(2560u, block->vidChannelParams.uiMaxDataRate);
        EXPECT_EQ(100u, block->vidChannelParams.profile);
        EXPECT_EQ(40u, block->vidChannelParams.maxLevel);
        EXPECT_EQ(105u, block->vidChannelParams.payloadType);
        EXPECT_EQ(2u, block->vidChannelParams.channelMode);
        EXPECT_EQ(0x4010001u, block->vidChannelParams.streamId);
        // Setting id back to 7 makes the second call prove that it writes the 0 itself. Creating
        // again without a delete in between succeeds and reports the same id.
        id = 7;
        EXPECT_EQ(0u, ProjectionClientCreateSession(request, &id));
        EXPECT_EQ(0u, id);
        EXPECT_EQ(0u, ProjectionClientDeleteSession(0));
        EXPECT_TRUE(pc_test::WaitClientLog("MediaSess had been deleted!", std::chrono::seconds(10)));

        EXPECT_EQ(0u, RegisterRealTimeReportCallBack([](const void *, u32) {}));
        EXPECT_NE(nullptr, block->realTimeReportCallBack);
        // Registering null is accepted and clears the stored callback, so this is also the way to
        // unregister.
        EXPECT_EQ(0u, RegisterRealTimeReportCallBack(nullptr));
        EXPECT_EQ(nullptr, block->realTimeReportCallBack);
        EXPECT_EQ(0u, RegisterScreenSizeChangeNotifyCallBack([](u32, u32, u32) {}));
        EXPECT_NE(nullptr, block->screenSizeNotifyCallBack);

        // The flag is set by hand because bring-up leaves it 0 here. IsSupportHid must follow the
        // block's current value.
        block->isSupportHid = 1;
        EXPECT_TRUE(IsSupportHid());

        ProjectionMediaLogParams params{};
        params.level = 3;
        params.size = 5000000;
        params.fileNum = 4;
        // Both calls return 1, with a filled record and with null, so the log line is what shows
        // that the values arrived: size 5000000 is printed divided by 1000, as 5000, and fileNum 4
        // as the count.
        EXPECT_EQ(1u, ProjectionClientSetMediaLogParams(&params));
        EXPECT_EQ(1u, ProjectionClientSetMediaLogParams(nullptr));
        EXPECT_TRUE(pc_test::WaitClientLog("[RtpSetLog] level 3 size 5000 count 4", std::chrono::seconds(10)));
    });
}

} // namespace
