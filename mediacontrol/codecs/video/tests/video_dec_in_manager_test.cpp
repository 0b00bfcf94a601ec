// Decoder inputs against the engine stand-in: the ports the engine reports
// become devices, and a freeze opens the port and sends one strategy.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_logger.h"
#include "media_parameters.h"
#include "nuvi_video_port.h"
#include "codec_log_lines.h"
#include "video_client_fixture.h"
#include "video_dec_in_manager.h"

using namespace video_client_test;

namespace {

using codec_test::Logged;

// Scripts what the engine answers to the port count and port list queries, lets the manager build
// its device table in OnRegisterMedia, then checks the lookups and the requests a freeze sends.
// Answers have to be in place before OnRegisterMedia, because both queries go out from there. The
// fixture's engine_ holds the scripted answers and the recorded requests, and its Reset drops
// both, so a loop that resets must script its answers again.
struct Port {
    u32 videoPort;
    u32 stmNo;
    i32 type;
};

class VideoDecInTest : public VideoClientTest {
protected:
    void SetUp() override
    {
        VideoClientTest::SetUp();
        codec_test::LogLines::Start();
    }

    // The engine reports count ports and these records.
    void Report(u32 count, const std::vector<Port>& ports)
    {
        // Count and records are scripted independently, so a test can make them disagree, for
        // example count 2 with a single record.
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, Reply(0, BytesOf(count)));
        // The size follows the records given, not count. Zero filling means that fields Port does
        // not carry reach the manager as 0.
        Bytes bytes(ports.size() * sizeof(NuviVideoInPortInfo), 0);
        NuviVideoInPortInfo* records = reinterpret_cast<NuviVideoInPortInfo*>(bytes.data());
        for (size_t i = 0; i < ports.size(); ++i) {
            records[i].videoPort = ports[i].videoPort;
            records[i].stmNo = ports[i].stmNo;
            records[i].videoPortType = ports[i].type;
        }
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_PORT, Reply(0, bytes));
    }

    VideoDecInManager manager_;
};

TEST_F(VideoDecInTest, DecoderInputPortsBecomeDevices)
{
    Report(3, {{60, 3, 17}, {10, 4, 1}, {61, 5, 17}});
    manager_.OnRegisterMedia(Parameters());
    // A device id is 0x1860000 with the stream number in bits 8 and up: stream 3 gives 0x1860300,
    // stream 5 gives 0x1860500. Only the records of type 17 get one.
    EXPECT_EQ(0x1860000u | (3u << 8), manager_.GetDeviceId(3));
    EXPECT_EQ(0x1860000u | (5u << 8), manager_.GetDeviceId(5));
    EXPECT_EQ(60u, manager_.GetPortId(manager_.GetDeviceId(3)));
    EXPECT_EQ(61u, manager_.GetPortId(manager_.GetDeviceId(5)));
    EXPECT_EQ(0xFFFFFFFFu, manager_.GetDeviceId(4));  // not a decoder input
    EXPECT_TRUE(Logged("get deviceId failed inEngNo:4"));
    // The list request passes on the full reported count of 3, although just two of the ports
    // become devices.
    EXPECT_EQ(3u, Only(NUVI_VIDEO_MSG_GET_VI_PORT).head.ulParam1);
    EXPECT_EQ(static_cast<MediaInterface::AsInterface*>(static_cast<VideoDecInInterface*>(&manager_)),
              manager_.Interfaces());
}

TEST_F(VideoDecInTest, BadReportsRegisterNoDevice)
{
    struct Case {
        const char* name;
        u32 count;
        std::vector<Port> ports;
        const char* logged;
        size_t portRequests;
    };
    // A count of 83 is refused before the list is asked for, hence 0 port requests. With count 2
    // and one record the list is fetched but refused as a whole, so even the valid stream 3 gets
    // no device.
    const Case cases[] = {
        {"no decoder input", 1, {{10, 3, 1}}, "get deviceId failed inEngNo:3", 1},
        {"count 83", 83, {{60, 3, 17}}, "NuviVideoGetViCount error", 0},
        {"port list one record short", 2, {{60, 3, 17}}, "NuviVideoGetViPort error", 1},
    };
    for (const Case& c : cases) {
        engine_.Reset();
        codec_test::LogLines::Clear();
        VideoDecInManager manager;
        Report(c.count, c.ports);
        manager.OnRegisterMedia(Parameters());
        EXPECT_EQ(0xFFFFFFFFu, manager.GetDeviceId(3)) << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name;
        EXPECT_EQ(c.portRequests, engine_.CountOf(NUVI_VIDEO_MSG_GET_VI_PORT)) << c.name;
    }
}

TEST_F(VideoDecInTest, UnknownDeviceIdYieldsPortZero)
{
    Report(0, {});
    manager_.OnRegisterMedia(Parameters());
    // The order of these two checks matters: looking up the unknown id 0x1860700 leaves an entry
    // with engine number 0 and port 0 behind, and the search for engine number 0 then finds that
    // id.
    EXPECT_EQ(0u, manager_.GetPortId(0x1860700));
    EXPECT_EQ(0x1860700u, manager_.GetDeviceId(0));  // the entry {0, 0} is kept
}

TEST_F(VideoDecInTest, FreezeOpensThePortAndSendsOneStrategy)
{
    Report(1, {{60, 3, 17}});
    manager_.OnRegisterMedia(Parameters());
    const u32 captureEngNo = 42;
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(captureEngNo)));
    struct Case {
        bool freeze;
        bool isIFrame;
        u32 strategy;
        u8 flag;
    };
    // Freezing with an I-frame must send strategy 2 and flag 1, unfreezing without one strategy 3
    // and flag 0.
    const Case cases[] = {{true, true, 2, 1}, {false, false, 3, 0}};
    for (const Case& c : cases) {
        engine_.Reset();
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(captureEngNo)));
        codec_test::LogLines::Clear();
        EXPECT_EQ(0u, manager_.FreezeDecoder(3, c.freeze, c.isIFrame));
        EXPECT_EQ(60u, Only(NUVI_VIDEO_MSG_OPEN_VI_PORT).head.ulParam1);
        const EngineRequest r = Only(NUVI_VIDEO_MSG_ENCODER_FREEZE);
        // Two numbers are in play: engine number 3 is looked up to port 60 for the open, and the
        // freeze then addresses 42, the id the open returned.
        EXPECT_EQ(captureEngNo, r.head.ulParam1);
        NuviVideoDefreezeStrategy want;
        // The comparison below covers the whole record byte by byte, so the fields not set here
        // must be zero in the request too.
        memset(&want, 0, sizeof(want));
        want.strategy = c.strategy;
        want.flag = c.flag;
        EXPECT_EQ(BytesOf(want), r.data);
        EXPECT_TRUE(Logged("freeze video decoder 3 " + std::to_string(c.freeze) + " isIFrame " +
                           std::to_string(c.isIFrame)));
    }
}

TEST_F(VideoDecInTest, FreezeFailures)
{
    Report(1, {{60, 3, 17}});
    manager_.OnRegisterMedia(Parameters());
    // The three failures follow the order of the steps: lookup, open, freeze. Each one ends the
    // call with 0xFFFFFFFF before the next request is sent, and the engine's own code appears only
    // in the log.
    EXPECT_EQ(0xFFFFFFFFu, manager_.FreezeDecoder(9, true, true));
    EXPECT_TRUE(Logged("no such inEngNo:9"));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_OPEN_VI_PORT));

    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(7));
    EXPECT_EQ(0xFFFFFFFFu, manager_.FreezeDecoder(3, true, true));
    EXPECT_TRUE(Logged("NuviVideoViOpen 60 error, ret 7"));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENCODER_FREEZE));

    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(u32{42})));
    engine_.SetAnswer(NUVI_VIDEO_MSG_ENCODER_FREEZE, Reply(8));
    EXPECT_EQ(0xFFFFFFFFu, manager_.FreezeDecoder(3, true, false));
    // The freeze error names capture id 42, while the open error above names port 60.
    EXPECT_TRUE(Logged("NuviVideoViFreeze 42 error, ret 8"));
}

}  // namespace
