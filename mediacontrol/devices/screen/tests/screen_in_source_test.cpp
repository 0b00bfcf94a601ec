// The screen-in source control around real capture controls and a real
// video encoder, against the video-engine stand-in: what its control
// operations and a source swap send to the engine, and what the stream and
// the encoder see.
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_device.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "screen_in_source.h"
#include "video_capture.h"
#include "video_control_notify.h"
#include "video_encoder.h"
#include "video_engine_standin.h"

namespace {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using Bytes = std::vector<u8>;

const unsigned kFirstPort = 4;
const unsigned kSecondPort = 5;
const unsigned kEncodeStream = 0x4010000u;

template <typename T> Bytes BytesOf(const T& record)
{
    const u8* p = reinterpret_cast<const u8*>(&record);
    return Bytes(p, p + sizeof(T));
}

EngineAnswer Reply(u16 status, Bytes bytes = {})
{
    EngineAnswer a;
    a.status = status;
    a.reply = std::move(bytes);
    return a;
}

// The engine's capture id of an input port.
u32 CaptureIdOf(unsigned port) { return 100 + port; }

unsigned DeviceIdOf(unsigned port) { return (port << 8) | DEVICE_CAST_IN; }

// Capture controls on the port named by the device id.
class CastInDevice : public MediaDevice {
public:
    CastInDevice() : MediaDevice(DEVICE_CAST_IN, "ScreenInSourceTestCastIn") {}
    ~CastInDevice() override { ClearController(); }
    MediaControl* CreateControl(unsigned id) override { return new VideoCapture(*this, (id & 0xFFFFu) >> 8); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

// The screen-in media: its controls wrap a capture control of the cast-in
// device on the port it is told.
class ScreenInOwner : public Media {
public:
    explicit ScreenInOwner(CastInDevice& castIn) : Media(DEVICE_SCREEN_IN, "ScreenInSourceTestOwner"), castIn_(castIn) {}
    ~ScreenInOwner() override { ClearController(); }
    MediaControl* CreateControl(unsigned) override
    {
        MediaControl* capture = castIn_.OpenControlById(DeviceIdOf(port));
        return capture == nullptr ? nullptr : new ScreenInSource(*this, *capture);
    }
    void DestoryControl(MediaControl& control) override { delete &control; }
    unsigned port = kFirstPort;

private:
    CastInDevice& castIn_;
};

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override { RunStatusNotify(RUNNING); }
    void Stop() override { RunStatusNotify(STOP); }
    void Release() override {}
};

class SourceWatcher : public VideoControlNotify {
public:
    void SourceUpdate(const ZOrizaControl& control, unsigned updateType) override
    {
        from.push_back(&control);
        updates.push_back(updateType);
    }
    void ReceiveFrashFrameRequest(const ZOrizaControl&) override {}
    std::vector<const ZOrizaControl*> from;
    std::vector<unsigned> updates;
};

class ScreenInSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const u32 init = OsMsgInit(NUVI_VIDEO_DEFAULT_PROC_NAME);
        ASSERT_EQ(0u, init);
    }
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ResetEngine();
    }
    void ResetEngine()
    {
        engine_.Reset();
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& r) {
            return Reply(0, BytesOf(CaptureIdOf(static_cast<unsigned>(r.head.ulParam1))));
        });
    }
    ScreenInSource* OpenSource(unsigned port)
    {
        owner_.port = port;
        return dynamic_cast<ScreenInSource*>(owner_.OpenControlById(0));
    }
    MediaControl* OpenCapture(unsigned port) { return castIn_.OpenControlById(DeviceIdOf(port)); }
    static VideoCapture* CaptureOf(ScreenInSource& source) { return dynamic_cast<VideoCapture*>(source.GetSource()); }
    std::vector<u32> CaptureIdsOf(u16 msgId)
    {
        std::vector<u32> ids;
        for (const EngineRequest& r : engine_.RequestsOf(msgId)) {
            ids.push_back(static_cast<u32>(r.head.ulParam1));
        }
        return ids;
    }

    VideoEngineStandin engine_;
    CastInDevice castIn_;
    ScreenInOwner owner_{castIn_};
};

TEST_F(ScreenInSourceTest, ControlOperationsReachTheWrappedCapture)
{
    ScreenInSource* source = OpenSource(kFirstPort);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(ZOrizaControl::CREATED, source->ControlStatus());
    VideoCapture* capture = CaptureOf(*source);
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(CaptureIdOf(kFirstPort), capture->GetCaptureId());
    EXPECT_EQ(source, MediaInterface::InterfaceCast<ScreenInSourceInterface>(source));

    ResetEngine();
    source->Start();
    EXPECT_EQ(ZOrizaControl::RUNNING, source->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, capture->ControlStatus());
    EXPECT_EQ(std::vector<u32>{CaptureIdOf(kFirstPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_VI_START));

    unsigned queue = 0;
    u32 handle = 31;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE, Reply(0, BytesOf(handle)));
    EXPECT_EQ(0, source->CreateQueue(queue));
    EXPECT_EQ(31u, queue);

    source->Stop();
    EXPECT_EQ(ZOrizaControl::STOPPED, source->ControlStatus());
    EXPECT_EQ(std::vector<u32>{CaptureIdOf(kFirstPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_VI_STOP));

    // A refused start leaves the source as it was.
    engine_.SetAnswer(NUVI_VIDEO_MSG_VI_START, Reply(3));
    source->Start();
    EXPECT_EQ(ZOrizaControl::STOPPED, source->ControlStatus());

    owner_.CloseControl(*source);
    EXPECT_EQ(std::vector<u32>{CaptureIdOf(kFirstPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    EXPECT_TRUE(castIn_.GetController().empty());
}

TEST_F(ScreenInSourceTest, WithoutASourceNothingIsForwarded)
{
    ScreenInSource* source = OpenSource(kFirstPort);
    ASSERT_NE(nullptr, source);
    source->OnDestroy();
    EXPECT_EQ(nullptr, source->GetSource());
    EXPECT_EQ(ZOrizaControl::IDLE, source->ControlStatus());
    ResetEngine();
    source->Start();
    unsigned queue = 0;
    EXPECT_EQ(-1, source->CreateQueue(queue));
    source->Stop();
    EXPECT_EQ(ZOrizaControl::IDLE, source->ControlStatus());
    EXPECT_TRUE(engine_.Requests().empty());

    // A source given to an empty control is only taken and observed.
    MediaControl* capture = OpenCapture(kSecondPort);
    ASSERT_NE(nullptr, capture);
    ResetEngine();
    EXPECT_EQ(0u, source->ReplaceSource(*capture));
    EXPECT_EQ(capture, source->GetSource());
    EXPECT_TRUE(engine_.Requests().empty());
}

// The new capture control ends in the old one's state.
TEST_F(ScreenInSourceTest, AReplacedSourceTakesOverTheOldOnesState)
{
    struct Case {
        const char* name;
        bool start;
        bool stop;
        ZOrizaControl::ControlState want;
        std::vector<u32> started;
        std::vector<u32> stopped;
    };
    const Case cases[] = {
        {"started", true, false, ZOrizaControl::RUNNING, {CaptureIdOf(kSecondPort)}, {}},
        {"stopped", true, true, ZOrizaControl::STOPPED, {CaptureIdOf(kSecondPort)}, {CaptureIdOf(kSecondPort)}},
        {"created", false, false, ZOrizaControl::CREATED, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInSource* source = OpenSource(kFirstPort);
        ASSERT_NE(nullptr, source);
        if (c.start) {
            source->Start();
        }
        if (c.stop) {
            source->Stop();
        }
        MediaControl* next = OpenCapture(kSecondPort);
        ASSERT_NE(nullptr, next);
        ResetEngine();
        EXPECT_EQ(0u, source->ReplaceSource(*next));
        EXPECT_EQ(next, source->GetSource());
        EXPECT_EQ(c.want, next->ControlStatus());
        EXPECT_EQ(c.started, CaptureIdsOf(NUVI_VIDEO_MSG_VI_START));
        EXPECT_EQ(c.stopped, CaptureIdsOf(NUVI_VIDEO_MSG_VI_STOP));
        // The old capture is closed; only the new one is left.
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kFirstPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
        EXPECT_EQ(std::list<ZOrizaControl*>{next}, castIn_.GetController());
        owner_.CloseControl(*source);
    }
}

TEST_F(ScreenInSourceTest, ReplacingTheSourceOfARunningShareMovesTheEncodersInput)
{
    VideoEncoderManager encoders;
    MediaStreamGroup group(static_cast<int>(kEncodeStream), 4);
    ScreenInSource* source = OpenSource(kFirstPort);
    ASSERT_NE(nullptr, source);
    MediaControl* encoder = static_cast<MediaControl*>(encoders.OpenControl(0));
    ASSERT_NE(nullptr, encoder);
    VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(encoder);
    ASSERT_NE(nullptr, codec);
    {
        TestStream stream(group, kEncodeStream | 1);
        ASSERT_EQ(0, source->ConnectToStream(stream));
        ASSERT_EQ(0, encoder->ConnectToStream(stream));
        stream.Start();
        source->Start(); // the stream starts its source
        ASSERT_EQ(0u, codec->ConnectCodec(*source));
        ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VI_CONNECT, 1, 5000));
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kFirstPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));

        MediaControl* next = OpenCapture(kSecondPort);
        ASSERT_NE(nullptr, next);
        ResetEngine();
        EXPECT_EQ(0u, source->ReplaceSource(*next));
        EXPECT_EQ(ZOrizaControl::RUNNING, next->ControlStatus());
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kSecondPort)}, CaptureIdsOf(NUVI_VIDEO_MSG_VI_START));
        ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_VI_MODIFY_INPUT, 1, 5000));
        std::vector<EngineRequest> moved = engine_.RequestsOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT);
        ASSERT_EQ(1u, moved.size());
        EXPECT_EQ(CaptureIdOf(kSecondPort), moved[0].head.ulParam1);
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_STOP));
        EXPECT_EQ(ZOrizaStream::RUNNING, stream.RunStatus());
        EXPECT_EQ(ZOrizaControl::RUNNING, source->ControlStatus());

        // A stopped stream is not reconnected.
        stream.Stop();
        MediaControl* third = OpenCapture(kFirstPort);
        ASSERT_NE(nullptr, third);
        ResetEngine();
        EXPECT_EQ(0u, source->ReplaceSource(*third));
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT));
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));
    } // the stream closes its controls
    EXPECT_TRUE(castIn_.GetController().empty());
    EXPECT_TRUE(owner_.GetController().empty());
}

TEST_F(ScreenInSourceTest, SourceUpdatesReachTheStreamAsTheSourcesOwn)
{
    PortInfo* port = castIn_.AddDevicePort(DeviceIdOf(kFirstPort));
    ASSERT_NE(nullptr, port);
    port->UpdateDeviceInfo("{\"videoPort\": 4}");
    port->SetLinkState(PortInfo::LinkState(1));
    MediaResolution resolution;
    resolution.width = 1920;
    resolution.height = 1080;
    port->SetFormat(PortInfo::Format(resolution, 30));
    port->SetColorSpace(1);
    ScreenInSource* source = OpenSource(kFirstPort);
    ASSERT_NE(nullptr, source);
    VideoCapture* capture = CaptureOf(*source);
    ASSERT_NE(nullptr, capture);
    capture->SetColorSpace(DisplayViewParam::COLOR_SPACE_DEFAULT);
    SourceWatcher atSource;
    SourceWatcher atCapture;
    atSource.Listen(*source);
    atCapture.Listen(*capture);

    capture->OnUpdateSource(); // the first format seen
    // Then a new size and colour space at the same frame rate: 0x11.
    resolution.width = 1280;
    port->SetFormat(PortInfo::Format(resolution, 30));
    port->SetColorSpace(2);
    capture->OnUpdateSource();
    ASSERT_EQ(2u, atCapture.updates.size());
    EXPECT_EQ(VIDEO_SOURCE_UPDATE_SIZE | VIDEO_SOURCE_UPDATE_COLOR_SPACE, atCapture.updates[1]);
    ASSERT_EQ(atCapture.updates, atSource.updates);
    EXPECT_EQ(source, atSource.from[1]);

    // After a swap the old capture's updates no longer reach the stream.
    MediaControl* next = OpenCapture(kSecondPort);
    ASSERT_NE(nullptr, next);
    atCapture.Quit(*capture);
    source->ReplaceSource(*next);
    dynamic_cast<VideoCapture*>(next)->DecoderStatus(0);
    ASSERT_EQ(3u, atSource.updates.size());
    EXPECT_EQ(VIDEO_SOURCE_UPDATE_SIZE, atSource.updates[2]);
}

} // namespace
