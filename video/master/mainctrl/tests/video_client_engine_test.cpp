// The video client against the real main control, booted on a thread in
// the client's own process as the media-control server runs it: Init, the
// notifications it enables, the queue requests, the requests of later
// families and Exit.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_client_engine_boot.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

struct Event {
    u32 kind;
    std::vector<u8> data;
};
std::mutex g_eventsMutex;
std::vector<Event> g_events;  // guarded by g_eventsMutex

void OnEvent(u32 event, void *data, u32 length)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    const u8 *p = static_cast<const u8 *>(data);
    g_events.push_back({ event, p != nullptr ? std::vector<u8>(p, p + length) : std::vector<u8>() });
}

size_t EventsOf(u32 kind)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    size_t n = 0;
    for (const Event &e : g_events) {
        n += e.kind == kind ? 1 : 0;
    }
    return n;
}

// The client's process with the engine in it.
void Boot(TempDir &tmp)
{
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
    ASSERT_TRUE(clientengine::Boot(tmp.path()));
}

TEST(VideoClientEngineTest, InitRegistersTheClientAndPortEventsReachItsCallback)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        // A 31-byte Init is refused and registers nobody.
        JVQV_S_MESSAGE head{};
        head.msgId = NUVI_VIDEO_MSG_INIT;
        const u8 names[31] = { 'x' };
        EXPECT_EQ(1u, NuviVideoSendSyncMsgWithoutResponse(&head, names, sizeof(names)));
        EXPECT_EQ("/", clientengine::NorthAddr());
        EXPECT_EQ(0u, NuviVideoInit());
        EXPECT_EQ(std::string(NUVI_VIDEO_DEFAULT_PROC_NAME) + "/VAPI", clientengine::NorthAddr());
        EXPECT_EQ(1u, clientengine::ConfStarts());
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = OnEvent;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
        ASSERT_EQ(0u, clientengine::Post(0x204d, 91, 3));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return EventsOf(NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY) == 1; }));
        {
            std::lock_guard<std::mutex> lock(g_eventsMutex);
            NuviVideoViEventInfo info{};
            ASSERT_EQ(sizeof(info), g_events.back().data.size());
            std::memcpy(&info, g_events.back().data.data(), sizeof(info));
            EXPECT_EQ(91u, info.portId);
            EXPECT_EQ(0u, info.event);
            EXPECT_EQ(3u, info.value);
        }
        clientengine::Stop();
    });
}

TEST(VideoClientEngineTest, ServedRequestsAnswerAndLaterFamiliesFailAtOnce)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        ASSERT_EQ(0u, NuviVideoInit());
        // The buffer-callback set goes to the engine, which takes it.
        NuviVideoCallback rtp{};
        rtp.readRtpBuffers = reinterpret_cast<void *>(&OnEvent);
        EXPECT_EQ(0u, NuviVideoSetCallback(&rtp));
        EXPECT_EQ(2u, NuviVideoAdvancedQueueClientInit("bad\nname"));
        EXPECT_EQ(1u, NuviVideoAdvancedQueueClientInit("no-such-server"));
        EXPECT_EQ(1u, NuviVideoSetAndroidContext(1, 2));
        EXPECT_EQ(1u, NuviVideoSetAndroidProjection(-1, 2));
        // Three inputs are staged.
        u32 count = 77;
        EXPECT_EQ(0u, NuviVideoGetViCount(&count));
        EXPECT_EQ(3u, count);
        std::vector<NuviVideoInPortInfo> ports(5);
        std::memset(ports.data(), 0xAA, sizeof(NuviVideoInPortInfo) * ports.size());
        EXPECT_EQ(0u, NuviVideoGetViPort(ports.data(), 5));
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(10 + i, ports[i].videoPort);
            EXPECT_STREQ("camera", ports[i].deviceName);
        }
        const std::vector<u8> zero(sizeof(NuviVideoInPortInfo), 0);
        for (u32 i = 3; i < 5; i++) {
            const u8 *p = reinterpret_cast<const u8 *>(&ports[i]);
            EXPECT_EQ(zero, std::vector<u8>(p, p + sizeof(NuviVideoInPortInfo))) << i;
        }
        std::vector<NuviVideoInPortInfo> many(93);
        EXPECT_EQ(2u, NuviVideoGetViPort(many.data(), 93));
        EXPECT_EQ(0u, NuviVideoGetVoCount(&count));
        EXPECT_EQ(1u, count);
        NuviVideoEncodeCapability enc{};
        EXPECT_EQ(0u, NuviVideoGetEncodeCapability(&enc));
        EXPECT_EQ(12u, enc.maxChannel);
        // Requests the engine does not serve yet answer 1 without the client's time-out.
        u32 encStmNo = 0;
        EXPECT_EQ(1u, NuviVideoEncoderCreate(&encStmNo));
        // Served requests answer the engine's own codes.
        EXPECT_EQ(7u, NuviVideoViConnect(10, 96));  // the input is not open

        clientengine::Stop();
    });
}

TEST(VideoClientEngineTest, ExitEndsMainControlOnly)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        ASSERT_EQ(0u, NuviVideoInit());
        EXPECT_EQ(0u, NuviVideoExit());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return !clientengine::VctlRunning(); }));
        // The client's own task still takes messages.
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = OnEvent;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
        TagMsgBlock block{};
        std::strcpy(block.recvProcName, NUVI_VIDEO_DEFAULT_PROC_NAME);
        std::strcpy(block.recvTaskName, NUVI_VIDEO_API_TASK_NAME);
        block.msgId = NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY;
        JVQV_S_MESSAGE note{};
        note.msgId = NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY;
        block.data = &note;
        block.dataLen = sizeof(note);
        ASSERT_EQ(0u, OsMsgAsynSend(&block));
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return EventsOf(NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY) == 1; }));
        clientengine::Stop();
    });
}

}  // namespace
