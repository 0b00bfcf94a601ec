// Frame queues, the queue server name, capabilities, version and the
// mobile-host hand-over against the engine stand-in and a real queue map.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"
#include "video_client_fixture.h"
#include "video_queue_map.h"

using namespace video_client_test;

namespace {

class VideoQueueTest : public VideoClientTest {};

TEST_F(VideoQueueTest, RefusedAnnouncementKeepsTheQueue)
{
    QueueMap map;
    ASSERT_TRUE(map.ok());
    engine_.SetAnswer(NUVI_VIDEO_MSG_CREATE_QUEUE, Reply(6));
    u32 id = 0;
    EXPECT_EQ(6u, NuviVideoBuffCreateQueue(&id));
    EXPECT_NE(1u, id);
    OsShmQueInfo info{};
    EXPECT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
}

TEST_F(VideoQueueTest, FailedCreationSendsNothing)
{
    u32 id = 0;
    EXPECT_NE(0u, NuviVideoBuffCreateQueue(&id));  // no queue map in this process
    EXPECT_EQ(1u, id);
    EXPECT_EQ(1u, NuviVideoBuffCreateQueue(nullptr));
    EXPECT_EQ(1u, NuviVideoActivateQueue(0x7ff, 1));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_CREATE_QUEUE));
}

TEST_F(VideoQueueTest, DestroyOnlyTellsTheEngine)
{
    EXPECT_EQ(0u, NuviVideoBuffDestroyQueue(0x1234));
    engine_.SetAnswer(NUVI_VIDEO_MSG_DESTROY_QUEUE, Reply(9));
    EXPECT_EQ(9u, NuviVideoBuffDestroyQueue(0x99));
    auto sent = engine_.RequestsOf(NUVI_VIDEO_MSG_DESTROY_QUEUE);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0x1234u, sent[0].head.ulParam2);
    EXPECT_EQ(0x99u, sent[1].head.ulParam2);
}

TEST_F(VideoQueueTest, ServerNameIsCheckedBeforeItIsSent)
{
    struct Case {
        std::string name;
        u32 expected;
        bool sent;
    } cases[] = {
        {"MCServer_ashmem#1", 0, true},
        {std::string(63, 'a'), 0, true},
        {std::string(64, 'a'), 1, false},
        {std::string(300, 'a'), 1, false},
        {"srv\nname", 2, false},
        {"srv\rname", 2, false},
        {"", 0, true},
    };
    for (const Case &c : cases) {
        size_t before = engine_.CountOf(NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT);
        EXPECT_EQ(c.expected, NuviVideoAdvancedQueueClientInit(c.name.c_str())) << c.name.size();
        auto sent = engine_.RequestsOf(NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT);
        ASSERT_EQ(before + (c.sent ? 1 : 0), sent.size()) << c.name.size();
        if (c.sent) {
            std::vector<u8> expected(c.name.begin(), c.name.end());
            expected.push_back(0);
            EXPECT_EQ(expected, sent.back().data);
        }
    }
    EXPECT_EQ(1u, NuviVideoAdvancedQueueClientInit(nullptr));
    engine_.SetAnswer(NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, Reply(3));
    EXPECT_EQ(3u, NuviVideoAdvancedQueueClientInit("x"));
}

TEST(VideoVersion, BufferSizes)
{
    struct Case {
        u32 len;
        u32 expected;
    } cases[] = {{12, 1}, {13, 0}, {64, 0}, {1, 1}, {0, 1}};
    for (const Case &c : cases) {
        char buf[64];
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(c.expected, NuviVideoGetVersion(buf, c.len)) << c.len;
        if (c.expected == 0) {
            EXPECT_STREQ("2.1.2.6.SP00", buf);
        }
    }
    EXPECT_EQ(1u, NuviVideoGetVersion(nullptr, 13));
}

// A whole record against the real engine is in video_client_engine_test.
TEST_F(VideoQueueTest, CapabilityReadsTakeOnlyAWholeReply)
{
    NuviVideoEncodeCapability enc{};
    NuviVideoDecodeCapability dec{};
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, Reply(0, std::vector<u8>(507, 1)));
    EXPECT_EQ(1u, NuviVideoGetDecodeCapability(&dec));
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, Reply(8));
    EXPECT_EQ(8u, NuviVideoGetEncodeCapability(&enc));
    const NuviVideoEncodeCapability zero{};
    EXPECT_EQ(0, memcmp(&zero, &enc, sizeof(enc)));
    EXPECT_EQ(1u, NuviVideoGetEncodeCapability(nullptr));
    EXPECT_EQ(1u, NuviVideoGetDecodeCapability(nullptr));
}

TEST_F(VideoQueueTest, MobileHostHandlesGoIntoTheHead)
{
    EXPECT_EQ(0u, NuviVideoSetAndroidContext(0x1122334455667788ull, 0xAABBCCDDEEFF0011ull));
    EXPECT_EQ(1u, NuviVideoSetAndroidContext(0, 5));
    EXPECT_EQ(1u, NuviVideoSetAndroidContext(5, 0));
    auto ctx = engine_.RequestsOf(NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS);
    ASSERT_EQ(1u, ctx.size());
    EXPECT_EQ(0x1122334455667788ull, ctx[0].head.ulParam1);
    EXPECT_EQ(0xEEFF0011u, ctx[0].head.ulParam2);

    EXPECT_EQ(0u, NuviVideoSetAndroidProjection(-1, 0x123456789ull));
    EXPECT_EQ(0u, NuviVideoSetAndroidProjection(0, 0));
    auto proj = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION);
    ASSERT_EQ(2u, proj.size());
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, proj[0].head.ulParam1);
    EXPECT_EQ(0x23456789u, proj[0].head.ulParam2);
    EXPECT_EQ(0u, proj[1].head.ulParam1);
}

}  // namespace
