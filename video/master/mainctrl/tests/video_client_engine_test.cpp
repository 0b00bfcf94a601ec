// The video client against the real main control, booted on a thread in
// the client's own process as the media-control server runs it: Init, the
// notifications it enables, the queue requests, the requests of later
// families and Exit.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "nuvi_video_notify.h"
#include "os_msg.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"
#include "os_msg.h"
#include "video_client_engine_boot.h"
#include "video_queue_map.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using video_client_test::QueueMap;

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
        head.usMsgID = NUVI_VIDEO_MSG_INIT;
        const u8 names[31] = { 'x' };
        EXPECT_EQ(1u, NuviVideoSendSyncMsgWithoutResponse(&head, names, sizeof(names)));
        EXPECT_EQ("/", clientengine::NorthAddr());
        EXPECT_EQ(0u, NuviVideoInit());
        EXPECT_EQ(std::string(NUVI_VIDEO_DEFAULT_PROC_NAME) + "/VAPI", clientengine::NorthAddr());
        EXPECT_STREQ(NUVI_VIDEO_DEFAULT_PROC_NAME, NuviVideoGetServiceName());
        EXPECT_EQ(nullptr, NuviVideoGetCallbackPtr());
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
        rtp.readRtpBuffers = reinterpret_cast<void *>(0x1000);
        rtp.writeRtpBuffers = reinterpret_cast<void *>(0x2000);
        rtp.allocRtpBuffer = reinterpret_cast<void *>(0x3000);
        rtp.freeRtpBuffer = reinterpret_cast<void *>(0x4000);
        EXPECT_EQ(0u, NuviVideoSetCallback(&rtp));
        // The whole set reaches the switch.
        const u8 *set = reinterpret_cast<const u8 *>(&rtp);
        EXPECT_EQ(std::vector<u8>(set, set + sizeof(rtp)), clientengine::SwitchCallbackSet());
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
        // The capability records come whole, as the engine holds them.
        NuviVideoEncodeCapability enc{};
        EXPECT_EQ(0u, NuviVideoGetEncodeCapability(&enc));
        EXPECT_EQ(12u, enc.maxChannel);
        const u8 *e = reinterpret_cast<const u8 *>(&enc);
        EXPECT_EQ(clientengine::EncodeCapabilityBytes(), std::vector<u8>(e, e + sizeof(enc)));
        NuviVideoDecodeCapability dec{};
        std::memset(&dec, 0xAA, sizeof(dec));
        EXPECT_EQ(0u, NuviVideoGetDecodeCapability(&dec));
        const u8 *d = reinterpret_cast<const u8 *>(&dec);
        EXPECT_EQ(clientengine::DecodeCapabilityBytes(), std::vector<u8>(d, d + sizeof(dec)));
        // The codec adapter hands out the first send stream.
        u32 encStmNo = 7;
        EXPECT_EQ(0u, NuviVideoEncoderCreate(&encStmNo));
        EXPECT_EQ(96u, encStmNo);
        // Served requests answer the engine's own codes.
        EXPECT_EQ(7u, NuviVideoViConnect(10, 96));  // the input is not open

        clientengine::Stop();
    });
}

// The notification ids the engine's codec adapter and encoder branch send are the client's.
TEST(VideoClientEngineTest, TheEnginesNotificationIdsAreTheClients)
{
    const std::vector<u32> client = { NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY,
                                      NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY,
                                      NUVI_VIDEO_ON_STOP_LOCAL_LOOP_IN_CONF_NOTIFY };
    EXPECT_EQ(client, clientengine::AdapterNotifyIds());
}

// A share request the input/output control failed after accepting it reaches the client's callback
// with its record: message, port or stream, code. The process is the program's, whose boot starts the
// services in it (each message keeps the service it comes from).
TEST(VideoClientEngineTest, AFailedInputOutputRequestReachesTheCallback)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, OS_MSG_BOOT_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(clientengine::Boot(tmp.path()));
        ASSERT_EQ(0u, NuviVideoInit());
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = OnEvent;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
        ASSERT_EQ(0u, clientengine::PostVioRequestFailed(96, 7));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return EventsOf(NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY) == 1; }));
        {
            std::lock_guard<std::mutex> lock(g_eventsMutex);
            const NuviVideoVioRequestFailedInfo want = { 0, 96, 7 };
            const u8 *w = reinterpret_cast<const u8 *>(&want);
            for (const Event &e : g_events) {
                if (e.kind == NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY) {
                    EXPECT_EQ(std::vector<u8>(w, w + sizeof(want)), e.data);
                }
            }
        }
        clientengine::Stop();
    });
}

// A zir auxiliary bit-rate change reaches the client as its own event, not as a display first frame.
TEST(VideoClientEngineTest, AZirAuxiliaryBitRateChangeIsTheBitRateEvent)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        ASSERT_EQ(0u, NuviVideoInit());
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = OnEvent;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
        ASSERT_EQ(0u, clientengine::ChangeZirAuxBitRate(1500));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return EventsOf(NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY) == 1; }));
        {
            std::lock_guard<std::mutex> lock(g_eventsMutex);
            const u32 want = 1500;
            const u8 *w = reinterpret_cast<const u8 *>(&want);
            for (const Event &e : g_events) {
                if (e.kind == NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY) {
                    EXPECT_EQ(std::vector<u8>(w, w + sizeof(want)), e.data);
                }
            }
        }
        EXPECT_EQ(0u, EventsOf(NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY));
        EXPECT_EQ(0u, EventsOf(NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY));
        clientengine::Stop();
    });
}

// The port requests that the client's table test scripts, against the engine's own answers.
TEST(VideoClientEngineTest, PortRequestsRoundTripThroughTheEngine)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        ASSERT_EQ(0u, NuviVideoInit());
        u32 inEng = 77;
        EXPECT_EQ(3u, NuviVideoViOpen(92, &inEng));
        ASSERT_EQ(0u, NuviVideoViOpen(11, &inEng));
        EXPECT_EQ(11u, inEng);
        NuviVideoInPortParam in{};
        in.width = 1280;
        in.height = 720;
        in.mirror = 1;
        in.rotationType = 90;
        in.colorGamut = 2;
        in.dynamicRange = 1;
        in.colorSpace = 3;
        in.colorDepth = 5;
        in.adaptMode = 4;
        ASSERT_EQ(0u, NuviVideoViSetParam(inEng, &in));
        NuviVideoInPortParam inBack{};
        ASSERT_EQ(0u, NuviVideoViGetParam(inEng, &inBack));
        EXPECT_EQ(0, std::memcmp(&in, &inBack, sizeof(in)));
        EXPECT_EQ(7u, NuviVideoViGetParam(12, &inBack));  // not open
        u32 outEng = 77;
        ASSERT_EQ(0u, NuviVideoVoOpen(0, &outEng));
        EXPECT_EQ(0u, outEng);
        NuviVideoOutPortParam out{};
        ASSERT_EQ(0u, NuviVideoVoGetParam(outEng, &out));
        EXPECT_EQ(3840u, out.width);
        out.fr = 60;
        out.width = 1920;
        out.height = 1080;
        out.isP = 1;
        ASSERT_EQ(0u, NuviVideoVoSetParam(outEng, &out));
        NuviVideoOutPortParam outBack{};
        ASSERT_EQ(0u, NuviVideoVoGetParam(outEng, &outBack));
        EXPECT_EQ(0, std::memcmp(&out, &outBack, sizeof(out)));
        NuviVideoOutPortInfo vo{};
        ASSERT_EQ(0u, NuviVideoGetVoPort(&vo, 1));
        EXPECT_EQ(0u, vo.videoPort);
        EXPECT_STREQ("display", vo.deviceName);
        clientengine::Stop();
    });
}

TEST(VideoClientEngineTest, QueuesTheClientCreatesAreAttachedAndRecordedByTheEngine)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        ASSERT_EQ(0u, NuviVideoInit());
        {
            QueueMap map;
            ASSERT_TRUE(map.ok());
            u32 first = 0, second = 0;
            ASSERT_EQ(0u, NuviVideoBuffCreateQueue(&first));
            ASSERT_EQ(0u, NuviVideoBuffCreateQueue(&second));
            EXPECT_NE(first, second);
            for (u32 id : { first, second }) {
                EXPECT_EQ(0, osGetRefIndex(id, NUVI_VIDEO_QUEUE_MODULE)) << id;
                OsShmQueInfo info{};
                ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
                EXPECT_EQ(NUVI_VIDEO_QUEUE_SIZE_CLASS, info.sizeType);
                EXPECT_EQ(NUVI_VIDEO_QUEUE_BUFFER_COUNT, info.buffNum);
            }
            EXPECT_EQ((std::vector<u32>{ first, second }), clientengine::CreatedQueues());
            EXPECT_EQ(0u, NuviVideoActivateQueue(first, 0));
            EXPECT_EQ(0u, NuviVideoActivateQueue(first, 7));
        }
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
        note.usMsgID = NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY;
        block.data = &note;
        block.dataLen = sizeof(note);
        ASSERT_EQ(0u, OsMsgAsynSend(&block));
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return EventsOf(NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY) == 1; }));
        clientengine::Stop();
    });
}

}  // namespace
