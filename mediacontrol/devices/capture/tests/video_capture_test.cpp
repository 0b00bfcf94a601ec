// The capture control against the video-engine stand-in: which requests
// reach the engine (ids, parameters, records, order) and what the control's
// state and observers see.
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_device.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_capture.h"
#include "video_control_notify.h"
#include "video_device_fixture.h"
#include "video_engine_standin.h"

namespace {

using namespace video_device_test;

const unsigned kPort = 3;
const unsigned kCaptureId = 7;

// A device whose controls are capture controls on one port.
class CaptureDevice : public MediaDevice {
public:
    CaptureDevice(int type, unsigned port) : MediaDevice(type, "CaptureTestDevice"), port_(port) {}
    ~CaptureDevice() override { ClearController(); }
    MediaControl* CreateControl(unsigned) override { return new VideoCapture(*this, port_); }
    void DestoryControl(MediaControl& control) override { delete &control; }

private:
    const unsigned port_;
};

// Another kind of control, to connect a snapshot queue.
class WhiteBoard : public Media {
public:
    WhiteBoard() : Media(DEVICE_WB, "CaptureTestWhiteBoard") {}
};

class PlainControl : public MediaControl {
public:
    explicit PlainControl(Media& owner) : MediaControl(owner, 1) {}
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

class SourceWatcher : public VideoControlNotify {
public:
    void SourceUpdate(const ZOrizaControl&, unsigned updateType) override { updates.push_back(updateType); }
    void ReceiveFrashFrameRequest(const ZOrizaControl&) override {}
    std::vector<unsigned> updates;
};

NuviVideoInPortInfo ViPort(unsigned port, int linkState, int portType, unsigned width, unsigned height, unsigned fps)
{
    NuviVideoInPortInfo info;
    memset(&info, 0, sizeof(info));
    info.videoPort = port;
    info.linkState = linkState;
    info.videoPortType = portType;
    info.width = width;
    info.height = height;
    info.fps = fps;
    return info;
}

class VideoCaptureTest : public VideoDeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ResetEngine();
        ClearLog();
    }

    // No requests and no scripted answers, except that an open gives kCaptureId.
    void ResetEngine()
    {
        engine_.Reset();
        u32 id = kCaptureId;
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(id)));
    }

    // The engine lists these inputs.
    void ListViPorts(const std::vector<NuviVideoInPortInfo>& ports)
    {
        u32 count = static_cast<u32>(ports.size());
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, Reply(0, BytesOf(count)));
        Bytes all;
        for (const NuviVideoInPortInfo& p : ports) {
            Bytes one = BytesOf(p);
            all.insert(all.end(), one.begin(), one.end());
        }
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_PORT, Reply(0, all));
    }

    VideoCapture* Open(Media& device)
    {
        return dynamic_cast<VideoCapture*>(device.OpenControlById(0));
    }

};

TEST_F(VideoCaptureTest, OpenTakesTheEnginesHandleAndARefusalOpensNoControl)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    std::vector<EngineRequest> open = engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VI_PORT);
    ASSERT_EQ(1u, open.size());
    EXPECT_EQ(kPort, open[0].head.ulParam1);
    EXPECT_EQ(kCaptureId, capture->GetCaptureId());
    EXPECT_EQ(ZOrizaControl::CREATED, capture->ControlStatus());
    EXPECT_TRUE(Logged("open vi 7"));

    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(1));
    CaptureDevice refused(DEVICE_HDMI_IN, kPort + 1);
    EXPECT_EQ(nullptr, Open(refused));
    EXPECT_TRUE(refused.GetController().empty());
    EXPECT_TRUE(Logged("NuviVideoViOpen[4][255] failed. ret:0x1."));
    VideoCapture unopened(refused, kPort + 1);
    EXPECT_EQ(VIDEO_CAPTURE_ID_NONE, unopened.GetCaptureId());
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, unopened.SelectViPort());
}

TEST_F(VideoCaptureTest, StartWritesTheConfiguredModeAndMirrorThenStarts)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    PortInfo* port = device.AddDevicePort(capture->GetDeviceId());
    ASSERT_NE(nullptr, port);
    port->SetConfigValue(PortInfo::ConfigType(1), 2); // ADAPTMODE
    port->SetConfigValue(PortInfo::ConfigType(3), 5); // ISMIRROR
    NuviVideoInPortParam current;
    memset(&current, 0, sizeof(current));
    current.width = 1920;
    current.height = 1080;
    ResetEngine();
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_PARAM, Reply(0, BytesOf(current)));

    capture->Start();
    std::vector<u16> want = {NUVI_VIDEO_MSG_GET_VI_PARAM, NUVI_VIDEO_MSG_SET_VI_PARAM, NUVI_VIDEO_MSG_VI_START,
                             NUVI_VIDEO_MSG_GET_VI_COUNT};
    EXPECT_EQ(want, Ids());
    std::vector<EngineRequest> set = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VI_PARAM);
    ASSERT_EQ(1u, set.size());
    NuviVideoInPortParam written = current;
    written.adaptMode = 2;
    written.mirror = 1;
    EXPECT_EQ(BytesOf(written), set[0].data);
    EXPECT_EQ(kCaptureId, engine_.RequestsOf(NUVI_VIDEO_MSG_VI_START)[0].head.ulParam1);
    EXPECT_EQ(ZOrizaControl::RUNNING, capture->ControlStatus());
}

TEST_F(VideoCaptureTest, AFailedStartStepSendsNothingAfterItAndKeepsTheState)
{
    struct Case {
        u16 failing;
        std::vector<u16> sent;
        const char* line;
    };
    const std::vector<Case> cases = {
        {NUVI_VIDEO_MSG_GET_VI_PARAM, {NUVI_VIDEO_MSG_GET_VI_PARAM}, "vi[7] get param error"},
        {NUVI_VIDEO_MSG_SET_VI_PARAM, {NUVI_VIDEO_MSG_GET_VI_PARAM, NUVI_VIDEO_MSG_SET_VI_PARAM},
         "vi[7] NuviVideoViSetParam error"},
        {NUVI_VIDEO_MSG_VI_START,
         {NUVI_VIDEO_MSG_GET_VI_PARAM, NUVI_VIDEO_MSG_SET_VI_PARAM, NUVI_VIDEO_MSG_VI_START},
         "vi[7] NuviVideoViStart error"},
    };
    for (const Case& c : cases) {
        CaptureDevice device(DEVICE_HDMI_IN, kPort);
        VideoCapture* capture = Open(device);
        ASSERT_NE(nullptr, capture);
        ResetEngine();
        engine_.SetAnswer(c.failing, Reply(1));
        capture->Start();
        EXPECT_EQ(c.sent, Ids()) << c.line;
        EXPECT_EQ(ZOrizaControl::CREATED, capture->ControlStatus()) << c.line;
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

TEST_F(VideoCaptureTest, OnlyTheLastStartedCaptureOnAHandleStopsAndClosesTheInput)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* first = Open(device);
    VideoCapture* second = Open(device);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(first->GetCaptureId(), second->GetCaptureId());
    first->Start();
    second->Start();
    ASSERT_EQ(ZOrizaControl::RUNNING, first->ControlStatus());
    ASSERT_EQ(ZOrizaControl::RUNNING, second->ControlStatus());
    ResetEngine();

    first->Stop();
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_STOP));
    EXPECT_EQ(ZOrizaControl::STOPPED, first->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, second->ControlStatus());

    first->Stop(); // already stopped
    EXPECT_TRUE(Logged("NuviVideoViStop has been stop"));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_STOP));

    second->Stop();
    std::vector<EngineRequest> stop = engine_.RequestsOf(NUVI_VIDEO_MSG_VI_STOP);
    ASSERT_EQ(1u, stop.size());
    EXPECT_EQ(kCaptureId, stop[0].head.ulParam1);
    EXPECT_EQ(ZOrizaControl::STOPPED, second->ControlStatus());

    device.CloseControl(*first);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    device.CloseControl(*second);
    std::vector<EngineRequest> close = engine_.RequestsOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(kCaptureId, close[0].head.ulParam1);
    EXPECT_TRUE(Logged("close vi[7]"));
}

TEST_F(VideoCaptureTest, ARefusedStopOrCloseKeepsTheState)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    capture->Start();
    engine_.SetAnswer(NUVI_VIDEO_MSG_VI_STOP, Reply(1));
    capture->Stop();
    EXPECT_EQ(ZOrizaControl::RUNNING, capture->ControlStatus());
    EXPECT_TRUE(Logged("NuviVideoViStop error"));

    engine_.SetAnswer(NUVI_VIDEO_MSG_CLOSE_VI_PORT, Reply(1));
    capture->OnDestroy();
    EXPECT_EQ(kCaptureId, capture->GetCaptureId());
    EXPECT_TRUE(Logged("close vi err."));
}

TEST_F(VideoCaptureTest, InputSettingsRewriteTheViParameters)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    ResetEngine();

    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetAdaptMode(2)); // no registered port
    EXPECT_TRUE(Logged("no such device 0x1030000"));
    EXPECT_EQ(0u, engine_.Requests().size());

    PortInfo* port = device.AddDevicePort(capture->GetDeviceId());
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(0u, capture->SetAdaptMode(2));
    EXPECT_EQ(2, port->GetConfigValueKey(PortInfo::ConfigType(1)).second);
    EXPECT_EQ(0u, capture->SetCaptureResolution(1280, 720));
    std::vector<u16> want = {NUVI_VIDEO_MSG_GET_VI_PARAM, NUVI_VIDEO_MSG_SET_VI_PARAM, NUVI_VIDEO_MSG_GET_VI_PARAM,
                             NUVI_VIDEO_MSG_SET_VI_PARAM};
    EXPECT_EQ(want, Ids());
    std::vector<EngineRequest> set = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VI_PARAM);
    ASSERT_EQ(2u, set.size());
    NuviVideoInPortParam written;
    memset(&written, 0, sizeof(written));
    written.adaptMode = 2;
    EXPECT_EQ(BytesOf(written), set[0].data);
    written.width = 1280;
    written.height = 720;
    EXPECT_EQ(BytesOf(written), set[1].data);
    EXPECT_EQ(kCaptureId, set[1].head.ulParam1);

    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VI_PARAM, Reply(1));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetCaptureResolution(640, 360));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetAdaptMode(1));
    EXPECT_TRUE(Logged("setadapt mode[1] failed"));
}

TEST_F(VideoCaptureTest, DisablingAnnotationDestroysTheHeldQueueOnce)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    ASSERT_EQ(0u, capture->Snapshot(9, MediaMemoryType(1)));
    ResetEngine();

    EXPECT_EQ(0u, capture->SetAnnotStatus(1, false));
    EXPECT_EQ(0u, capture->SetAnnotStatus(1, false));
    std::vector<EngineRequest> destroy = engine_.RequestsOf(NUVI_VIDEO_MSG_DESTROY_QUEUE);
    ASSERT_EQ(1u, destroy.size());
    EXPECT_EQ(9u, destroy[0].head.ulParam2);
    std::vector<EngineRequest> status = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS);
    ASSERT_EQ(2u, status.size());
    EXPECT_EQ(kCaptureId, status[0].head.usSubMsgID);
    EXPECT_EQ(1u, status[0].head.ulParam1);
    EXPECT_EQ(0u, status[0].head.ulParam2);

    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS, Reply(1));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetAnnotStatus(1, true));
}

TEST_F(VideoCaptureTest, SnapshotUsesTheGivenQueueOrTheConnectedWhiteBoardsQueue)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    ResetEngine();

    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->Snapshot(VIDEO_CAPTURE_QUEUE_NONE, MediaMemoryType(1)));
    EXPECT_TRUE(Logged("Not found queueId"));
    EXPECT_EQ(0u, engine_.Requests().size());

    WhiteBoard board;
    PlainControl boardControl(board);
    std::vector<unsigned> queues = {41, 42};
    capture->ConnectQueue(queues, boardControl);
    EXPECT_EQ(0u, capture->Snapshot(VIDEO_CAPTURE_QUEUE_NONE, MediaMemoryType(1)));
    EXPECT_EQ(0u, capture->FullSnapshot(55, MediaMemoryType(0)));

    std::vector<EngineRequest> shots = engine_.RequestsOf(NUVI_VIDEO_MSG_GET_SNAPSHOT);
    ASSERT_EQ(2u, shots.size());
    NuviVideoSnapshotParam plain;
    memset(&plain, 0, sizeof(plain));
    plain.inputId = kCaptureId;
    NuviVideoSnapshotParam full = plain;
    full.captureType = 3;
    EXPECT_EQ(41u, shots[0].head.ulParam1);
    EXPECT_EQ(1u, shots[0].head.ulParam2);
    EXPECT_EQ(BytesOf(plain), shots[0].data);
    EXPECT_EQ(55u, shots[1].head.ulParam1);
    EXPECT_EQ(BytesOf(full), shots[1].data);

    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_SNAPSHOT, Reply(1));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->Snapshot(9, MediaMemoryType(1)));
    EXPECT_TRUE(Logged("NuviVideoGetSnapshot error"));
}

TEST_F(VideoCaptureTest, SizedSnapshotCarriesTheRequestAndRefusesTheNoneQueue)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    ResetEngine();
    VideoCaptureInterface::SnapshotParam request;
    EXPECT_EQ(1, request.format);
    request.width = 640;
    request.height = 360;
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->Snapshot(VIDEO_CAPTURE_QUEUE_NONE, request));
    EXPECT_TRUE(Logged("Not found  queueId"));
    EXPECT_EQ(0u, engine_.Requests().size());

    EXPECT_EQ(0u, capture->Snapshot(12, request));
    std::vector<EngineRequest> shots = engine_.RequestsOf(NUVI_VIDEO_MSG_GET_SNAPSHOT);
    ASSERT_EQ(1u, shots.size());
    NuviVideoSnapshotParam want;
    memset(&want, 0, sizeof(want));
    want.inputId = kCaptureId;
    want.format = 1;
    want.width = 640;
    want.height = 360;
    EXPECT_EQ(12u, shots[0].head.ulParam1);
    EXPECT_EQ(2u, shots[0].head.ulParam2);
    EXPECT_EQ(BytesOf(want), shots[0].data);
}

TEST_F(VideoCaptureTest, SiteNameWaitsWhileThePortIsFrozen)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    u32 channel = 21;
    engine_.SetAnswer(NUVI_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, Reply(0, BytesOf(channel)));
    unsigned queue = 0;
    unsigned created = 0;
    EXPECT_EQ(0u, capture->CreateOverlayQueue(queue, created, 0));
    EXPECT_EQ(21u, created);
    ResetEngine();

    capture->FreezeOverlayQueue(true);
    EXPECT_EQ(0u, capture->EnableOverlayQueue(created, true));
    EXPECT_TRUE(Logged("freezing time, can't enable sitename, port: 3."));
    EXPECT_EQ(0u, engine_.Requests().size());

    capture->FreezeOverlayQueue(false);
    std::vector<EngineRequest> enable = engine_.RequestsOf(NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM);
    ASSERT_EQ(1u, enable.size());
    EXPECT_EQ(21u, enable[0].head.ulParam1);
    EXPECT_EQ(1u, enable[0].head.ulParam2);

    capture->FreezeOverlayQueue(false); // not frozen: nothing more
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM));
}

TEST_F(VideoCaptureTest, OverlayRecordsCarryTheirTypeAndBodyAndTooLongTextsStayHere)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    ResetEngine();

    EXPECT_EQ(0u, capture->SetOverlaySiteNameParam(21, "Room 4", true));
    EXPECT_EQ(0u, capture->SetOverlayWatermarkParam(21, "draft"));
    EXPECT_EQ(0u, capture->SetOverlayVirtualBackgroundParam(21, "/pictures/bg.png"));
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_OVERLAY_PARAM);
    ASSERT_EQ(3u, sent.size());

    NuviVideoOverlayHeader site;
    memset(&site, 0, sizeof(site));
    site.valid = 1;
    site.overlayType = 0;
    strcpy(site.body.text.text, "Room 4");
    site.body.text.textWords[0] = 2;
    site.body.text.textWords[1] = 0xFFFFFFFFu;
    site.body.text.textWords[2] = 0xFF404040u;
    site.body.text.textWords[3] = 100;
    site.body.text.displayFlag = 1;
    NuviVideoOverlayHeader mark;
    memset(&mark, 0, sizeof(mark));
    mark.valid = 1;
    mark.overlayType = 4;
    strcpy(mark.body.text.text, "draft");
    NuviVideoOverlayHeader background;
    memset(&background, 0, sizeof(background));
    background.valid = 1;
    background.overlayType = 3;
    strcpy(background.body.image.fileName, "/pictures/bg.png");
    EXPECT_EQ(BytesOf(site), sent[0].data);
    EXPECT_EQ(BytesOf(mark), sent[1].data);
    EXPECT_EQ(BytesOf(background), sent[2].data);
    EXPECT_EQ(21u, sent[0].head.ulParam1);

    ResetEngine();
    const std::string text256(256, 'x');
    const std::string path1024(1024, 'p');
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetOverlaySiteNameParam(21, text256.c_str(), false));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetOverlayWatermarkParam(21, text256.c_str()));
    EXPECT_EQ(VIDEO_CAPTURE_FAILED, capture->SetOverlayVirtualBackgroundParam(21, path1024.c_str()));
    EXPECT_EQ(0u, engine_.Requests().size());
    EXPECT_TRUE(Logged("strcpy_s error!"));
    // The longest that fit still go out.
    EXPECT_EQ(0u, capture->SetOverlayWatermarkParam(21, std::string(255, 'x').c_str()));
    EXPECT_EQ(0u, capture->SetOverlayVirtualBackgroundParam(21, std::string(1023, 'p').c_str()));
    EXPECT_EQ(2u, engine_.CountOf(NUVI_VIDEO_MSG_SET_OVERLAY_PARAM));
}

TEST_F(VideoCaptureTest, AFourKInputWithoutASizeStartsAtThreeEightyFortyByTwentyOneSixty)
{
    struct Case {
        const char* name;
        NuviVideoInPortInfo port;
        unsigned width;
        unsigned height;
    };
    const std::vector<Case> cases = {
        {"4K port, linked, no width", ViPort(kPort, 1, 4, 0, 1080, 30), 3840, 2160},
        {"4K port, linked, sized", ViPort(kPort, 1, 4, 1280, 720, 30), 1280, 720},
        {"other port, linked, no width", ViPort(kPort, 1, 2, 0, 1080, 30), 0, 1080},
        {"port type 7, unlinked", ViPort(kPort, 0, 7, 800, 600, 30), 800, 600},
        {"other port, unlinked", ViPort(kPort, 0, 2, 800, 600, 30), 0, 0},
        {"another capture port", ViPort(kPort + 1, 1, 2, 800, 600, 30), 0, 0},
    };
    for (const Case& c : cases) {
        ListViPorts({c.port});
        CaptureDevice device(DEVICE_HDMI_IN, kPort);
        VideoCapture* capture = Open(device);
        ASSERT_NE(nullptr, capture) << c.name;
        EXPECT_EQ(c.width, capture->GetViWidth()) << c.name;
        EXPECT_EQ(c.height, capture->GetViHeight()) << c.name;
    }
}

TEST_F(VideoCaptureTest, SourceUpdatesReportWhatChanged)
{
    ListViPorts({ViPort(kPort, 1, 2, 1920, 1080, 30)});
    CaptureDevice device(DEVICE_WALLPAPER, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    SourceWatcher watcher;
    watcher.JoinSubject(capture);

    struct Step {
        const char* name;
        NuviVideoInPortInfo port;
        std::vector<unsigned> updates; // what the watcher has heard so far
        size_t paramWrites;            // VI parameter rewrites in this step
    };
    NuviVideoInPortInfo colour = ViPort(kPort, 1, 2, 1280, 720, 25);
    colour.colorSpaceFlag[1] = 1;
    const std::vector<Step> steps = {
        {"first format", ViPort(kPort, 1, 2, 1280, 720, 30), {0x1 | 0x2}, 1},
        {"same again", ViPort(kPort, 1, 2, 1280, 720, 30), {0x3}, 0},
        {"frame rate", ViPort(kPort, 1, 2, 1280, 720, 25), {0x3, 0x2}, 1},
        {"colour space only", colour, {0x3, 0x2, 0x10}, 0},
        {"zero frame rate", ViPort(kPort, 1, 2, 1280, 720, 0), {0x3, 0x2, 0x10}, 0},
        {"unlinked", ViPort(kPort, 0, 2, 640, 480, 30), {0x3, 0x2, 0x10}, 0},
    };
    for (const Step& s : steps) {
        ResetEngine();
        ListViPorts({s.port});
        capture->OnUpdateSource();
        EXPECT_EQ(s.updates, watcher.updates) << s.name;
        EXPECT_EQ(s.paramWrites, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_PARAM)) << s.name;
        EXPECT_EQ(s.paramWrites, engine_.CountOf(NUVI_VIDEO_MSG_GET_VI_PARAM)) << s.name;
    }
    EXPECT_TRUE(Logged("recv PixelInfo is not changed."));
    EXPECT_TRUE(Logged("recv PixelInfo is invalid."));

    // The colour space is read from the input while it is linked, else kept.
    ListViPorts({colour});
    EXPECT_EQ(1, capture->GetColorSpace());
    ListViPorts({});
    EXPECT_EQ(1, capture->GetColorSpace());

    watcher.updates.clear();
    capture->DecoderStatus(0);
    EXPECT_EQ(std::vector<unsigned>{0x1}, watcher.updates);
}

TEST_F(VideoCaptureTest, AnOpsInputReportsAPlugOnlyWhenItComesUp)
{
    CaptureDevice device(DEVICE_OPS_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    PortInfo* port = device.AddDevicePort(capture->GetDeviceId());
    ASSERT_NE(nullptr, port);
    port->UpdateDeviceInfo(R"({"videoPort":3,"format":{"width":1920,"height":1080,"fps":30}})");
    port->SetColorSpace(DisplayViewParam::COLOR_SPACE_DEFAULT);
    SourceWatcher watcher;
    watcher.JoinSubject(capture);

    struct Step {
        const char* name;
        unsigned link;
        std::vector<unsigned> updates; // what the watcher has heard so far
        size_t paramWrites;            // VI parameter rewrites in this step
    };
    const std::vector<Step> steps = {
        {"pending input", 3, {0x1 | 0x2}, 1},
        {"pending to up", 1, {0x3, 0x8}, 0},
        {"up again", 1, {0x3, 0x8}, 0},
        {"down", 0, {0x3, 0x8}, 0},
        {"down to up", 1, {0x3, 0x8, 0x8}, 0},
    };
    for (const Step& s : steps) {
        port->SetLinkState(PortInfo::LinkState(s.link));
        ResetEngine();
        capture->OnUpdateSource();
        EXPECT_EQ(s.updates, watcher.updates) << s.name;
        EXPECT_EQ(s.paramWrites, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_PARAM)) << s.name;
    }
}

TEST_F(VideoCaptureTest, PrintNamesTheInputAndItsRunState)
{
    CaptureDevice device(DEVICE_HDMI_IN, kPort);
    VideoCapture* capture = Open(device);
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ("Video Capture :\r\ntype: 0x1030000     capturePort: 0x3           captureId: 0x7           "
              "runStatus: Stop\r\n",
              capture->Print());
    capture->Start();
    EXPECT_NE(std::string::npos, capture->Print().find("runStatus: Start"));
}

} // namespace
