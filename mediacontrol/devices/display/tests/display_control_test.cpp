// The display control against the video-engine stand-in: what reaches the
// output engine (ids, records, order) when it starts, stops, changes format
// and submits the views of real capture controls.
#include <string.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_control.h"
#include "media_device.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_capture.h"
#include "video_decoder.h"
#include "video_device_fixture.h"
#include "video_engine_standin.h"

namespace {

using namespace video_device_test;

// Port, engine and capture numbers all differ, so a request that carries the wrong kind of number
// fails its check.
const unsigned kPhyPort = 2;
const unsigned kEngine = 6;
// The port number sits above the low byte and the type in the upper half: 0x1050000 with port 2
// gives 0x1050200, the id in the expected log lines.
const unsigned kScreenDevice = (kPhyPort << 8) | DEVICE_SCREEN;
const unsigned kCapturePort = 11;

// The device of the output port; its controls are display controls.
class ScreenDevice : public MediaDevice {
public:
    ScreenDevice() : MediaDevice(DEVICE_SCREEN, "DisplayTestScreen") {}
    // The controls must go while this class is still whole: deleting them needs its DestoryControl
    // override, and they hold a pointer to group, which is destroyed after this body.
    ~ScreenDevice() override { ClearController(); }
    // Whatever id is asked for, the control drives kPhyPort and shares the device's one view
    // group.
    MediaControl* CreateControl(unsigned) override { return new DisplayControl(*this, kPhyPort, &group); }
    void DestoryControl(MediaControl& control) override { delete &control; }
    DisplayParamGroup group;
};

// A registered source device whose controls capture one input port.
class CaptureDevice : public MediaDevice {
public:
    // The type is a parameter because tests also register HDMI-in and wireless sources with the
    // same controls.
    explicit CaptureDevice(int type) : MediaDevice(type, "DisplayTestCapture") {}
    // Cleared here, not left to the base destructor, where this class's DestoryControl could no
    // longer be reached.
    ~CaptureDevice() override { ClearController(); }
    // All captures use the same input port; they are told apart by the capture id that the engine
    // hands out on open.
    MediaControl* CreateControl(unsigned) override { return new VideoCapture(*this, kCapturePort); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

// Copies the raw bytes of a request into a record. A wrong size fails the test and yields a zeroed
// record instead of reading past the data. EXPECT is used because a gtest ASSERT cannot stand in a
// function that returns a value.
NuviVideoOutMultiPic RecordOf(const EngineRequest& request)
{
    NuviVideoOutMultiPic record;
    memset(&record, 0, sizeof(record));
    EXPECT_EQ(sizeof(record), request.data.size());
    if (request.data.size() == sizeof(record)) {
        memcpy(&record, request.data.data(), sizeof(record));
    }
    return record;
}

// A test typically starts a display, stores views with SetParam, calls SubmitDisplay and then
// reads what engine_ recorded. engine_.Reset() separates the phases, so later counts leave out the
// requests of the setup.
class DisplayControlTest : public VideoDeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        engine_.Reset();
        u32 engine = kEngine;
        // Opening an output answers engine 6 while the port is 2, so tests can see which of the
        // two a request carries.
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(engine)));
        nextCaptureId_ = 40;
        // A handler instead of a fixed answer, since each opened capture needs an id of its own:
        // 40, 41, 42 and so on.
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [this](const EngineRequest&) {
            u32 id = nextCaptureId_++;
            return Reply(0, BytesOf(id));
        });
        ClearLog();
        port_ = screen_.AddDevicePort(kScreenDevice);
        ASSERT_NE(nullptr, port_);
        port_->SetIsOutput(true);
        // Link state 1 is the one a start accepts; the port checks below also try 0 and 2.
        port_->SetLinkState(PortInfo::LinkState(1));
        MediaResolution resolution;
        resolution.width = 1920;
        resolution.height = 1080;
        port_->SetFormat(PortInfo::Format(resolution, 60));
        // The virtual space equals the real format, so views keep their coordinates unless a test
        // sets another one.
        port_->SetVirtualFormat(resolution);
        cameras_ = new CaptureDevice(DEVICE_CAMERA);
        // A view names its source by type and control id, so the device must be registered for the
        // display to find the capture.
        Media::RegisterMedia(*cameras_, Parameters());
    }
    void TearDown() override
    {
        // The display controls go before the camera device whose captures their views name.
        screen_.ClearController();
        Media::ForceRelease(DEVICE_CAMERA);
    }

    // Opens the control without starting it, for tests of the stopped state. The cast gives null
    // if no display control comes back.
    DisplayControl* OpenDisplay()
    {
        return dynamic_cast<DisplayControl*>(screen_.OpenControlById(kScreenDevice));
    }
    // A refused start is not reported here; the caller reads it from ControlStatus.
    DisplayControl* StartDisplay()
    {
        DisplayControl* display = OpenDisplay();
        if (display != nullptr) {
            display->Start();
        }
        return display;
    }
    // Id 0 asks for a new control. Tests that open several captures rely on getting a different
    // one per call.
    VideoCapture* OpenCapture()
    {
        return dynamic_cast<VideoCapture*>(cameras_->OpenControlById(0));
    }
    // A visible view of the capture control at rect on surface.
    DisplayViewParam View(const ZOrizaControl& source, MediaRect rect, uint64_t surface, uint32_t priority = 1)
    {
        DisplayViewParam view;
        view.display = true;
        // Fixed to the camera type; a test with another source must overwrite it, or the control
        // id is looked up on the wrong device.
        view.type = DEVICE_CAMERA;
        view.controlId = source.GetControlId();
        view.rect = rect;
        view.surface = surface;
        view.priority = priority;
        return view;
    }
    static MediaRect Rect(int x, int y, int w, int h)
    {
        MediaRect r;
        r.x = x;
        r.y = y;
        r.width = w;
        r.height = h;
        return r;
    }
    // The record of the last submission.
    NuviVideoOutMultiPic LastRecord()
    {
        std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
        EXPECT_FALSE(sent.empty());
        // back() on an empty vector is undefined, so a missing submission fails the check above
        // and returns a zeroed record.
        return sent.empty() ? NuviVideoOutMultiPic() : RecordOf(sent.back());
    }

    ScreenDevice screen_;
    PortInfo* port_ = nullptr;
    CaptureDevice* cameras_ = nullptr;
    u32 nextCaptureId_ = 40;
};

// Follows one whole run: the port's format must reach the engine at start, and the stop must blank
// the output before closing it.
TEST_F(DisplayControlTest, StartOpensTheOutputWithThePortsFormatAndStopClosesIt)
{
    port_->SetConfigValue(PortInfo::ConfigType(8), 1); // EXTENDMODE: scale flag
    NuviVideoOutPortParam held;
    memset(&held, 0, sizeof(held));
    // The start does not set this field itself. Finding 3 in the written parameters shows that
    // they were read first and then changed, not built from nothing.
    held.cs = 3;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VO_PARAM, Reply(0, BytesOf(held)));
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(ZOrizaControl::RUNNING, display->ControlStatus());
    EXPECT_EQ(kEngine, display->GetEngine());
    // Reading comes before writing, and the output runs only once its parameters are in.
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_OPEN_VO_PORT, NUVI_VIDEO_MSG_GET_VO_PARAM, NUVI_VIDEO_MSG_SET_VO_PARAM,
                                NUVI_VIDEO_MSG_VO_START}),
              Ids());
    // The open names the port; the requests after it name the engine number that the open
    // returned.
    EXPECT_EQ(kPhyPort, engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VO_PORT)[0].head.ulParam1);
    EngineRequest set = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_PARAM)[0];
    EXPECT_EQ(kEngine, set.head.ulParam1);
    NuviVideoOutPortParam written;
    ASSERT_EQ(sizeof(written), set.data.size());
    memcpy(&written, set.data.data(), sizeof(written));
    EXPECT_EQ(60u, written.fr);
    EXPECT_EQ(1920u, written.width);
    EXPECT_EQ(1080u, written.height);
    EXPECT_EQ(1u, written.isP);
    EXPECT_EQ(1, written.mode);
    EXPECT_EQ(3, written.cs); // what the engine held stays
    EXPECT_TRUE(Logged("Start display success 6"));

    // Drops the requests of the start, so Ids() below lists those of the stop alone.
    engine_.Reset();
    display->Stop();
    EXPECT_EQ(ZOrizaControl::CREATED, display->ControlStatus());
    EXPECT_EQ(DISPLAY_ENGINE_NONE, display->GetEngine());
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_SET_VO_SRC, NUVI_VIDEO_MSG_VO_STOP, NUVI_VIDEO_MSG_VO_CLOSE}), Ids());
    NuviVideoOutMultiPic empty = RecordOf(engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC)[0]);
    // The full record is compared byte by byte, so a leftover in an unused picture slot would show
    // as well.
    EXPECT_EQ(BytesOf(NuviVideoOutMultiPic()), BytesOf(empty));
    EXPECT_TRUE(Logged("Stop display success engNo = 6"));
}

// Each row breaks one condition and leaves the other in order. The third row shows that the link
// state must be exactly 1, not merely nonzero.
TEST_F(DisplayControlTest, StartChecksThePortBeforeTouchingTheEngine)
{
    struct Case {
        const char* name;
        bool enabled;
        unsigned linkState;
        const char* line;
    };
    const Case cases[] = {
        {"disabled", false, 1, "device[0x1050200] can't display"},
        {"unplugged", true, 0, "device[0x1050200] disconnect"},
        {"link state 2", true, 2, "device[0x1050200] disconnect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.Reset();
        port_->Enable(c.enabled);
        port_->SetLinkState(PortInfo::LinkState(c.linkState));
        DisplayControl* display = StartDisplay();
        ASSERT_NE(nullptr, display);
        EXPECT_EQ(ZOrizaControl::CREATED, display->ControlStatus());
        // Not even an open goes out, so there is nothing to close after such a refusal.
        EXPECT_TRUE(engine_.Requests().empty());
        EXPECT_TRUE(Logged(c.line));
        // The next row then begins with a newly opened control.
        screen_.CloseControl(*display);
    }
}

// A refused parameter write or start closes the output again: the engine
// number is only held while the output runs.
TEST_F(DisplayControlTest, AFailedStartClosesTheOutputItOpened)
{
    // Both steps come after a successful open, so the engine number is already held when the
    // refusal arrives.
    const u16 refusals[] = {NUVI_VIDEO_MSG_SET_VO_PARAM, NUVI_VIDEO_MSG_VO_START};
    for (u16 refused : refusals) {
        SCOPED_TRACE(refused);
        engine_.Reset();
        u32 engine = kEngine;
        // Set again after the Reset so that the open succeeds in both rounds and the refusal hits
        // the intended step.
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(engine)));
        engine_.SetAnswer(refused, Reply(9));
        DisplayControl* display = StartDisplay();
        ASSERT_NE(nullptr, display);
        EXPECT_EQ(ZOrizaControl::CREATED, display->ControlStatus());
        EXPECT_EQ(DISPLAY_ENGINE_NONE, display->GetEngine());
        ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VO_CLOSE));
        EXPECT_EQ(kEngine, engine_.RequestsOf(NUVI_VIDEO_MSG_VO_CLOSE)[0].head.ulParam1);
        // Without an engine number a submission fails at once and sends no record.
        EXPECT_EQ(DISPLAY_FAILED, display->SubmitDisplay());
        EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));
        screen_.CloseControl(*display);
    }
    engine_.Reset();
    // Here the open itself is refused. No output was opened, so no close may follow.
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(1));
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(ZOrizaControl::CREATED, display->ControlStatus());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VO_CLOSE));
    EXPECT_TRUE(Logged("NuviVideoVoOpen error[0x1]!"));
}

// Checks the record field by field for one visible view, with a hidden view alongside that must
// not be counted.
TEST_F(DisplayControlTest, ASubmissionDescribesEachVisibleViewOfACapture)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* capture = OpenCapture();
    ASSERT_NE(nullptr, capture);
    const unsigned id = display->RequestParamId();
    // The upper half of a view id is the device type; the lower half comes from a running counter.
    EXPECT_EQ(DEVICE_SCREEN, id & 0xFFFF0000u);
    EXPECT_TRUE(display->IsParamIdValid(id));
    // The negative x tests the lower limit of the position, and the surface fills all 64 bits so
    // that a handle cut to 32 bits would be noticed.
    DisplayViewParam view = View(*capture, Rect(-10, 20, 640, 360), 0x1122334455667788ull);
    view.mirror = true;
    view.mode = 3;
    view.angle = 90;
    ASSERT_EQ(0u, display->SetParam(id, view));
    const unsigned hidden = display->RequestParamId();
    DisplayViewParam off = View(*capture, Rect(0, 0, 100, 100), 9);
    // A stored view with display off keeps its id but takes no place in the record, so picNum
    // below is 1, not 2.
    off.display = false;
    display->SetParam(hidden, off);

    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));
    EXPECT_EQ(kEngine, engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC)[0].head.ulParam1);
    NuviVideoOutMultiPic record = LastRecord();
    ASSERT_EQ(1u, record.picNum);
    const NuviVideoSubPicFullParam& p = record.subPic[0].fullParam;
    // 0 marks inputId as a capture id; a decoder view sends 1 and its engine number.
    EXPECT_EQ(0u, p.decFlag);
    EXPECT_EQ(capture->GetCaptureId(), p.inputId);
    EXPECT_EQ(1u, p.sufaceFlag);
    EXPECT_EQ(0x1122334455667788ull, p.winHandle);
    EXPECT_EQ(0u, p.srcWidth);
    EXPECT_EQ(0u, p.srcHeight);
    EXPECT_EQ(1u, p.mirror);
    EXPECT_EQ(3u, p.showMode);
    EXPECT_EQ(90u, p.rotation);
    EXPECT_EQ(4u, p.colorSpace);
    EXPECT_EQ(0u, p.basePicInfo.x); // raised to 0
    EXPECT_EQ(20u, p.basePicInfo.y);
    EXPECT_EQ(640u, p.basePicInfo.width);
    EXPECT_EQ(360u, p.basePicInfo.height);
    EXPECT_EQ(BytesOf(p.basePicInfo), BytesOf(p.combinePicInfo));
    // The stored view learns its source.
    EXPECT_EQ(capture->GetCaptureId(), display->GetParam(id).viewValue);
    // viewFlag mirrors decFlag: false with a capture id in viewValue, true with a decoder engine.
    EXPECT_FALSE(display->GetParam(id).viewFlag);

    display->FreeParamId(id);
    EXPECT_FALSE(display->IsParamIdValid(id));
    // Reading a freed id gives a default view, not the values it last held.
    EXPECT_EQ(DisplayViewParam().type, display->GetParam(id).type);
}

// A record takes 25 pictures. One view too many is left out and logged, while the submission still
// succeeds.
TEST_F(DisplayControlTest, TwentySixVisibleViewsSubmitTwentyFiveAndNameTheLast)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    std::vector<VideoCapture*> captures;
    for (int i = 0; i < 26; ++i) {
        VideoCapture* capture = OpenCapture();
        ASSERT_NE(nullptr, capture);
        captures.push_back(capture);
        // Every view gets its own x and surface, so none is dropped as a duplicate of another and
        // the limit alone decides.
        display->SetParam(display->RequestParamId(), View(*capture, Rect(i * 10, 0, 100, 100), 500 + i));
    }
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    NuviVideoOutMultiPic record = LastRecord();
    ASSERT_EQ(25u, record.picNum);
    for (int i = 0; i < 25; ++i) {
        // Pictures follow the order in which the views were added, so the 26th is the one passed
        // over.
        EXPECT_EQ(captures[i]->GetCaptureId(), record.subPic[i].fullParam.inputId) << i;
    }
    char line[96];
    // The log names the control id of the view, not its capture id.
    snprintf(line, sizeof(line), "not enough display view num, pass controller %#x", captures[25]->GetControlId());
    EXPECT_TRUE(Logged(line));
}

// Two views fill the screen and a third sits in a corner. The expected record holds the higher
// priority full-screen view and the corner view.
TEST_F(DisplayControlTest, OfFullScreenViewsOnlyTheHigherPriorityIsSubmitted)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* low = OpenCapture();
    VideoCapture* high = OpenCapture();
    VideoCapture* corner = OpenCapture();
    ASSERT_TRUE(low != nullptr && high != nullptr && corner != nullptr);
    const MediaRect full = Rect(0, 0, 1920, 1080);
    // The view with priority 2 is stored first. If the newest view won, the other one would be
    // shown, so the result shows that priority decides here.
    display->SetParam(display->RequestParamId(), View(*high, full, 1, 2));
    display->SetParam(display->RequestParamId(), View(*low, full, 2, 1)); // the more recent one
    // Same priority as the dropped view, but not full screen, so it is still submitted.
    display->SetParam(display->RequestParamId(), View(*corner, Rect(0, 0, 320, 180), 3, 1));
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    NuviVideoOutMultiPic record = LastRecord();
    ASSERT_EQ(2u, record.picNum);
    EXPECT_EQ(high->GetCaptureId(), record.subPic[0].fullParam.inputId);
    EXPECT_EQ(corner->GetCaptureId(), record.subPic[1].fullParam.inputId);
    char line[96];
    snprintf(line, sizeof(line), "ctrl[%#x]no need to display : higher priority displaying", high->GetControlId());
    EXPECT_TRUE(LoggedContaining(line));
}

// The same setup as the priority test, with priorities 2 and 1, but for wireless sources: here the
// lower one is not dropped.
TEST_F(DisplayControlTest, FullScreenWirelessViewsAreBothSubmitted)
{
    CaptureDevice* wireless = new CaptureDevice(DEVICE_WIRLESS_IN);
    Media::RegisterMedia(*wireless, Parameters());
    PortInfo* input = wireless->AddDevicePort((kCapturePort << 8) | DEVICE_WIRLESS_IN);
    ASSERT_NE(nullptr, input);
    // Video port 11 is the port the captures use, which ties this input's format and link state to
    // them. The check after it makes sure that the JSON was taken in.
    input->UpdateDeviceInfo("{\"videoPort\": 11}");
    ASSERT_EQ(kCapturePort, input->GetVideoPort());
    MediaResolution resolution;
    resolution.width = 1280;
    resolution.height = 720;
    input->SetFormat(PortInfo::Format(resolution, 30));
    input->SetLinkState(PortInfo::LinkState(1));
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* first = dynamic_cast<VideoCapture*>(wireless->OpenControlById(0));
    VideoCapture* second = dynamic_cast<VideoCapture*>(wireless->OpenControlById(0));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const MediaRect full = Rect(0, 0, 1920, 1080);
    DisplayViewParam a = View(*first, full, 1, 2);
    DisplayViewParam b = View(*second, full, 2, 1);
    // View() fills in the camera type, which would send the lookup to the wrong device.
    a.type = b.type = DEVICE_WIRLESS_IN;
    display->SetParam(display->RequestParamId(), a);
    display->SetParam(display->RequestParamId(), b);
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    EXPECT_EQ(2u, LastRecord().picNum);
    // The display's views name captures of this device, so the display goes first, as in TearDown.
    screen_.ClearController();
    Media::ForceRelease(DEVICE_WIRLESS_IN);
}

// Views with the same rectangle and surface compete for one place, and the one set last wins,
// whatever its id.
TEST_F(DisplayControlTest, OfThreeViewsOnOnePlaceOnlyTheNewestIsSubmitted)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    std::vector<VideoCapture*> captures;
    std::vector<unsigned> ids;
    for (int i = 0; i < 3; ++i) {
        captures.push_back(OpenCapture());
        ASSERT_NE(nullptr, captures.back());
        ids.push_back(display->RequestParamId());
    }
    const MediaRect place = Rect(100, 100, 800, 450);
    // Set in the order 0, 2, 1: view 1 is the newest.
    display->SetParam(ids[0], View(*captures[0], place, 77));
    // View 1 is set last but has the middle id, so neither the lowest nor the highest id can pass
    // for the newest.
    display->SetParam(ids[2], View(*captures[2], place, 77));
    display->SetParam(ids[1], View(*captures[1], place, 77));
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
    ASSERT_EQ(1u, sent.size());
    // Pins the size of the record as sent; a change to the struct layout would fail here.
    ASSERT_EQ(4608u, sent[0].data.size());
    NuviVideoOutMultiPic record = RecordOf(sent[0]);
    ASSERT_EQ(1u, record.picNum);
    EXPECT_EQ(captures[1]->GetCaptureId(), record.subPic[0].fullParam.inputId);
    // Another surface is another place.
    display->SetParam(ids[2], View(*captures[2], place, 78));
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    EXPECT_EQ(2u, LastRecord().picNum);
}

// Scaling happens when a view is stored; whether MEMC is kept is judged on the scaled size against
// the output.
TEST_F(DisplayControlTest, ViewsAreScaledFromTheVirtualSpaceAndMemcNeedsABigView)
{
    MediaResolution virtualSpace;
    // The output is 1920 wide, so a virtual width of 960 gives a factor of 2 on both axes.
    virtualSpace.width = 960;
    port_->SetVirtualFormat(virtualSpace);
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* capture = OpenCapture();
    ASSERT_NE(nullptr, capture);
    struct Case {
        const char* name;
        MediaRect rect; // virtual coordinates
        uint32_t wantMode;
    };
    // Half the screen is 960 x 540. 481 x 271 scales to 962 x 542 and passes both ways. 480 scales
    // to exactly 960 and 270 to exactly 540, which is not enough. In the last two rows the other
    // side is large enough, so a single side decides.
    const Case cases[] = {
        {"more than half the screen both ways keeps MEMC", Rect(10, 5, 481, 271), 4},
        {"half the width drops MEMC", Rect(0, 0, 480, 400), 0},
        {"half the height drops MEMC", Rect(0, 0, 900, 270), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's view, so the record holds one picture per round.
        display->ClearDisplayParam();
        const unsigned id = display->RequestParamId();
        DisplayViewParam view = View(*capture, c.rect, 5);
        // Mode 4 is asked for in every row; it reaches the engine unchanged or as 0.
        view.mode = 4;
        display->SetParam(id, view);
        // The stored rectangle is already scaled, so reading a view back does not return the
        // virtual coordinates.
        EXPECT_EQ(c.rect.width * 2, display->GetParam(id).rect.width);
        engine_.Reset();
        ASSERT_EQ(0u, display->SubmitDisplay());
        NuviVideoOutMultiPic record = LastRecord();
        ASSERT_EQ(1u, record.picNum);
        EXPECT_EQ(c.wantMode, record.subPic[0].fullParam.showMode);
        EXPECT_EQ(static_cast<uint32_t>(c.rect.x * 2), record.subPic[0].fullParam.basePicInfo.x);
        EXPECT_EQ(static_cast<uint32_t>(c.rect.height * 2), record.subPic[0].fullParam.basePicInfo.height);
    }
    // A port that is not ready keeps the view as it came.
    port_->SetVirtualFormat(MediaResolution());
    const unsigned id = display->RequestParamId();
    display->SetParam(id, View(*capture, Rect(1, 2, 3, 4), 6));
    EXPECT_EQ(3, display->GetParam(id).rect.width);
}

// Separates two kinds of answer: holding back a record on purpose returns 0, a refusal by the
// engine returns DISPLAY_FAILED.
TEST_F(DisplayControlTest, AFrozenDisplaySendsNothingUntilItThaws)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* capture = OpenCapture();
    ASSERT_NE(nullptr, capture);
    display->SetParam(display->RequestParamId(), View(*capture, Rect(0, 0, 100, 100), 1));
    engine_.Reset();
    display->FreezeDisplay(true);
    EXPECT_EQ(0u, display->SubmitDisplay());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));
    // Thawing sends the stored views by itself; no SubmitDisplay call is needed.
    display->FreezeDisplay(false);
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));
    EXPECT_EQ(1u, LastRecord().picNum);

    // A disabled port answers 0 and sends nothing.
    engine_.Reset();
    port_->Enable(false);
    EXPECT_EQ(0u, display->SubmitDisplay());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));
    // Must be enabled again, or the next submission would return 0 without asking the engine.
    port_->Enable(true);
    // A refused record is a failure.
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VO_SRC, Reply(4));
    EXPECT_EQ(DISPLAY_FAILED, display->SubmitDisplay());
}

// Covers three states: stopped, running with equal values, and running with new ones. The last
// alone may write parameters.
TEST_F(DisplayControlTest, FormatAndScaleChangesReachTheEngineOnlyWhenTheyChangeSomething)
{
    DisplayControl* display = OpenDisplay();
    ASSERT_NE(nullptr, display);
    DisplayInterface::Format format;
    format.first.width = 3840;
    format.first.height = 2160;
    format.second = 30;
    // A format set while stopped is not kept for later: after the start below the output still
    // reports the port's 1920 at 60.
    display->SetFormat(format); // not running
    display->SetScaleMode(1);
    EXPECT_TRUE(engine_.Requests().empty());

    display->Start();
    engine_.Reset();
    DisplayInterface::Format same;
    display->GetCurrentFormat(same);
    EXPECT_EQ(1920u, same.first.width);
    EXPECT_EQ(60u, same.second);
    // The running output was started with isP 1, so the flag must be set for the format to count
    // as the same.
    same.first.isProgressive = true;
    display->SetFormat(same);
    display->SetScaleMode(0);
    EXPECT_TRUE(engine_.Requests().empty());
    EXPECT_TRUE(Logged("same param, no need to update[6]"));

    display->SetFormat(format);
    // Any nonzero mode is written as 1, as the check on last.mode shows.
    display->SetScaleMode(5);
    std::vector<EngineRequest> sets = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_PARAM);
    ASSERT_EQ(2u, sets.size());
    NuviVideoOutPortParam last;
    // The second write carries the new size as well as the new mode, so the scale change builds on
    // the parameters of the format change.
    ASSERT_EQ(sizeof(last), sets[1].data.size());
    memcpy(&last, sets[1].data.data(), sizeof(last));
    EXPECT_EQ(3840u, last.width);
    EXPECT_EQ(2160u, last.height);
    EXPECT_EQ(30u, last.fr);
    EXPECT_EQ(1, last.mode);
    EXPECT_TRUE(Logged("update scale mode[1] engine[6]"));
}

// Clearing by type sends the views of the other sources again; clearing without a type sends an
// empty record.
TEST_F(DisplayControlTest, ClearingOneSourceSendsTheOthers)
{
    CaptureDevice* hdmi = new CaptureDevice(DEVICE_HDMI_IN);
    Media::RegisterMedia(*hdmi, Parameters());
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    VideoCapture* camera = OpenCapture();
    VideoCapture* input = dynamic_cast<VideoCapture*>(hdmi->OpenControlById(0));
    ASSERT_TRUE(camera != nullptr && input != nullptr);
    display->SetParam(display->RequestParamId(), View(*camera, Rect(0, 0, 100, 100), 1));
    DisplayViewParam hdmiView = View(*input, Rect(200, 0, 100, 100), 2);
    // The view must carry the HDMI-in type, both to find its capture and to be matched by
    // ClearDisplay below.
    hdmiView.type = DEVICE_HDMI_IN;
    display->SetParam(display->RequestParamId(), hdmiView);

    engine_.Reset();
    ASSERT_EQ(0u, display->ClearDisplay(DEVICE_HDMI_IN));
    NuviVideoOutMultiPic record = LastRecord();
    ASSERT_EQ(1u, record.picNum);
    EXPECT_EQ(camera->GetCaptureId(), record.subPic[0].fullParam.inputId);
    // The slot after the last picture must be zero, with nothing left of the removed HDMI-in view.
    EXPECT_EQ(BytesOf(NuviVideoSubPicParam()), BytesOf(record.subPic[1]));

    // No view of the type: nothing is sent.
    engine_.Reset();
    // With no view to remove the call fails and the shown picture stays untouched.
    EXPECT_EQ(DISPLAY_FAILED, display->ClearDisplay(DEVICE_USB_IN));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));

    // Clearing everything sends the zeroed record.
    engine_.Reset();
    ASSERT_EQ(0u, display->ClearDisplay());
    EXPECT_EQ(BytesOf(NuviVideoOutMultiPic()), BytesOf(LastRecord()));
    screen_.ClearController();
    Media::ForceRelease(DEVICE_HDMI_IN);
}

// A third of the 1080 lines is 360, sent as the pair 0, 360. Switching off sends 0, 0, which puts
// the picture back.
TEST_F(DisplayControlTest, HalfScreenMovesTheOutputDownAThird)
{
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    engine_.Reset();
    ASSERT_EQ(0u, display->EnableHalfScreen(true));
    ASSERT_EQ(0u, display->EnableHalfScreen(false));
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET);
    ASSERT_EQ(2u, sent.size());
    const i32 on[2] = {0, 360};
    const i32 off[2] = {0, 0};
    EXPECT_EQ(BytesOf(on), sent[0].data);
    EXPECT_EQ(BytesOf(off), sent[1].data);
    // The engine's own code 5 is not passed on; the caller sees DISPLAY_FAILED.
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET, Reply(5));
    EXPECT_EQ(DISPLAY_FAILED, display->EnableHalfScreen(true));
}

// Uses two separate groups to show that view ids do not repeat across displays, then checks how
// the best format is picked from a list.
TEST_F(DisplayControlTest, ViewIdsShareOneCounterAndTheLargestFormatWins)
{
    DisplayParamGroup a;
    DisplayParamGroup b;
    // The lower half of the device id is dropped and replaced by the counter: 0x1050123 leaves
    // 0x1050000 as the prefix.
    const unsigned first = a.RequestParamId(0x1050123u);
    const unsigned second = b.RequestParamId(0x1050000u);
    EXPECT_EQ(0x1050000u, first & 0xFFFF0000u);
    EXPECT_EQ((first & 0xFFFFu) + 1, second & 0xFFFFu);
    DisplayViewParam view;
    // Storing under an id that was never handed out is logged and does not create it.
    a.SetParam(0x999u, view);
    EXPECT_FALSE(a.CheckParamIdValid(0x999u));
    EXPECT_TRUE(Logged("id[0x999] no exist!"));

    DisplayControl* display = OpenDisplay();
    ASSERT_NE(nullptr, display);
    auto make = [](unsigned w, unsigned h, unsigned fps) {
        DisplayInterface::Format f;
        f.first.width = w;
        f.first.height = h;
        f.second = fps;
        return f;
    };
    // Width times height times rate gives about 62, 55, 124 and 124 million. The last two are
    // equal, and the earlier one, 1920 at 60, is expected.
    DisplayInterface::Format best =
        display->CalcMaxFormat({make(1920, 1080, 30), make(1280, 720, 60), make(1920, 1080, 60), make(3840, 1080, 30)});
    EXPECT_EQ(1920u, best.first.width);
    EXPECT_EQ(60u, best.second);
    // An empty list gives a format of width 0, which callers can tell from a real one.
    EXPECT_EQ(0u, display->CalcMaxFormat({}).first.width);
}

// A stream whose status the test sets by hand: Start and Stop just report the new state. Release
// does nothing because the object lives on the stack.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override { RunStatusNotify(RUNNING); }
    void Stop() override { RunStatusNotify(STOP); }
    void Release() override {}
};

// A decoder view depends on its stream. The test goes through no stream, a running one and a
// stopped one, the last with and without the placeholder.
TEST_F(DisplayControlTest, ADecoderViewShowsTheDecodersEngineWhileItsStreamRuns)
{
    const unsigned kDecodeStream = 0x4020000u;
    const u32 kDecoderEngine = 21;
    VideoDecoderManager* decoders = new VideoDecoderManager();
    Media::RegisterMedia(*decoders, Parameters());
    // Answered before the decoder control is opened, so that its engine number is 21.
    engine_.SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Reply(0, BytesOf(kDecoderEngine)));
    MediaControl* decoder = decoders->OpenControlById(0);
    ASSERT_NE(nullptr, decoder);
    DisplayControl* display = StartDisplay();
    ASSERT_NE(nullptr, display);
    DisplayViewParam view;
    view.display = true;
    view.type = MEDIA_VIDEO_DECODER;
    view.controlId = decoder->GetControlId();
    view.rect = Rect(0, 0, 960, 540);
    view.surface = 4;
    const unsigned id = display->RequestParamId();
    display->SetParam(id, view);

    // In no stream: nothing to show.
    engine_.Reset();
    // A visible view without a stream is left out, but the submission still succeeds with an empty
    // record.
    ASSERT_EQ(0u, display->SubmitDisplay());
    EXPECT_EQ(0u, LastRecord().picNum);
    {
        // The block ends the life of the stream and its group before the decoder device is
        // released.
        MediaStreamGroup group(static_cast<int>(kDecodeStream), 2);
        TestStream stream(group, kDecodeStream | 1);
        ASSERT_EQ(0, decoder->ConnectToStream(stream));
        stream.Start();
        engine_.Reset();
        ASSERT_EQ(0u, display->SubmitDisplay());
        NuviVideoOutMultiPic record = LastRecord();
        ASSERT_EQ(1u, record.picNum);
        const NuviVideoSubPicFullParam& p = record.subPic[0].fullParam;
        // 1 tells the engine that inputId is a decoder engine and not a capture id.
        EXPECT_EQ(1u, p.decFlag);
        EXPECT_EQ(kDecoderEngine, p.inputId);
        // The decoder's source size is sent as 3840 x 2160, independent of the 960 x 540 rectangle
        // it is shown in.
        EXPECT_EQ(3840u, p.srcWidth);
        EXPECT_EQ(2160u, p.srcHeight);
        EXPECT_TRUE(display->GetParam(id).viewFlag);
        EXPECT_EQ(kDecoderEngine, display->GetParam(id).viewValue);

        // A stopped decode stream shows the placeholder, which is not here.
        stream.Stop();
        engine_.Reset();
        ASSERT_EQ(0u, display->SubmitDisplay());
        EXPECT_EQ(0u, LastRecord().picNum);
        EXPECT_TRUE(Logged("virtualManger is nullptr"));
        // Without the placeholder the decoder itself is shown.
        view.placeholder = false;
        display->SetParam(id, view);
        engine_.Reset();
        ASSERT_EQ(0u, display->SubmitDisplay());
        EXPECT_EQ(1u, LastRecord().picNum);
        // Both ends of the link are undone while the stream still exists, so the decoder, which
        // lives on, keeps no tie to it.
        decoder->DisconnectFromStream(stream);
        stream.DelinkControl(*decoder);
    }
    screen_.ClearController();
    Media::ForceRelease(MEDIA_VIDEO_DECODER);
}

// A display behind the slave chip: its own output shows the virtual input,
// views go to the master output of the HDMI-in port that carries it.
class SlaveScreen : public MediaDevice {
public:
    SlaveScreen() : MediaDevice(DEVICE_HDMI_OUT, "DisplayTestSlave") {}
    // As in ScreenDevice, the controls must be deleted before the override and the group are gone.
    ~SlaveScreen() override { ClearController(); }
    // Plays the part of ScreenDevice for the slave variant: same port, a shared group, but a
    // SlaveDisplayControl.
    MediaControl* CreateControl(unsigned) override { return new SlaveDisplayControl(*this, kPhyPort, &group); }
    void DestoryControl(MediaControl& control) override { delete &control; }
    DisplayParamGroup group;
};

// Follows the slave path from start to stop. Two outputs are open at once, so most checks ask
// which engine number a request went to.
TEST_F(DisplayControlTest, ASlaveDisplayFeedsItsOutputFromTheVirtualInput)
{
    // The path uses input 12, output port 3 and master engine 9, against port 2 and engine 6 for
    // the own output, so no two can be confused.
    const unsigned kVirtualIn = 12;
    const unsigned kVirtualOut = 3;
    const u32 kMaster = 9;
    SlaveScreen slave;
    const unsigned deviceId = (kPhyPort << 8) | DEVICE_HDMI_OUT;
    PortInfo* own = slave.AddDevicePort(deviceId);
    ASSERT_NE(nullptr, own);
    // PCIE port 12 becomes the virtual input, and the link state lets the base start pass its port
    // check.
    own->UpdateDeviceInfo("{\"PCIEPort\": 12, \"linkState\": 1}");
    own->SetIsOutput(true);
    MediaResolution virtualSpace;
    // Half the master's 3840, so views are doubled.
    virtualSpace.width = 1920;
    own->SetVirtualFormat(virtualSpace);
    CaptureDevice* hdmiIn = new CaptureDevice(DEVICE_HDMI_IN);
    Media::RegisterMedia(*hdmiIn, Parameters());
    PortInfo* carrier = hdmiIn->AddDevicePort((kVirtualIn << 8) | DEVICE_HDMI_IN);
    ASSERT_NE(nullptr, carrier);
    // Video port 12 matches the own port's PCIE port, which makes this the carrier; its PCIE port
    // 3 is the output to open for the master.
    carrier->UpdateDeviceInfo("{\"videoPort\": 12, \"PCIEPort\": 3}");
    // Replaces the fixed answer of SetUp, because the two outputs need different engine numbers.
    engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VO_PORT, [&](const EngineRequest& r) {
        u32 engine = r.head.ulParam1 == kVirtualOut ? kMaster : kEngine;
        return Reply(0, BytesOf(engine));
    });
    NuviVideoOutPortParam ownParam;
    memset(&ownParam, 0, sizeof(ownParam));
    ownParam.width = 1280;
    ownParam.height = 720;
    // The own engine alone reports 1280 x 720, so finding that size in the picture shows that it
    // was read from the right output.
    engine_.SetHandler(NUVI_VIDEO_MSG_GET_VO_PARAM, [&](const EngineRequest& r) {
        NuviVideoOutPortParam none;
        memset(&none, 0, sizeof(none));
        return Reply(0, BytesOf(r.head.ulParam1 == kEngine ? ownParam : none));
    });

    SlaveDisplayControl* display = dynamic_cast<SlaveDisplayControl*>(slave.OpenControlById(deviceId));
    ASSERT_NE(nullptr, display);
    display->Start();
    EXPECT_EQ(ZOrizaControl::RUNNING, display->ControlStatus());
    // The own output is opened first, by the base start, and the master after it.
    EXPECT_EQ((std::vector<u32>{kPhyPort, kVirtualOut}), [&] {
        std::vector<u32> ports;
        for (const EngineRequest& r : engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VO_PORT)) {
            ports.push_back(static_cast<u32>(r.head.ulParam1));
        }
        return ports;
    }());
    // No camera capture is open yet, so the single opened input is the virtual one.
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_OPEN_VI_PORT));
    EXPECT_EQ(kVirtualIn, engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VI_PORT)[0].head.ulParam1);
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_START));
    // The own output shows the virtual input over its whole size.
    std::vector<EngineRequest> shown = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
    // Starting sends a single record, to the own engine; the master gets nothing until views are
    // submitted.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(kEngine, shown[0].head.ulParam1);
    NuviVideoOutMultiPic own1 = RecordOf(shown[0]);
    ASSERT_EQ(1u, own1.picNum);
    EXPECT_EQ(kVirtualIn, own1.subPic[0].fullParam.inputId);
    EXPECT_EQ(1280u, own1.subPic[0].fullParam.srcWidth);
    EXPECT_EQ(720u, own1.subPic[0].fullParam.basePicInfo.height);
    EXPECT_TRUE(Logged("virIn[12], virOut[3]"));

    // Views are in the master's 3840 x 2160 space and go to the master.
    VideoCapture* capture = OpenCapture();
    ASSERT_NE(nullptr, capture);
    const unsigned id = display->RequestParamId();
    display->SetParam(id, View(*capture, Rect(0, 0, 1920, 1080), 1));
    // 1920 x 1080 doubles to 3840 x 2160, which is full screen in master space though not on the
    // 1280 x 720 own output.
    EXPECT_EQ(3840, display->GetParam(id).rect.width);
    EXPECT_TRUE(display->IsFullScreen(display->GetParam(id).rect));
    engine_.Reset();
    ASSERT_EQ(0u, display->SubmitDisplay());
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
    ASSERT_EQ(1u, sent.size());
    // The same SubmitDisplay call as for a plain display, but the record lands on the master
    // engine.
    EXPECT_EQ(kMaster, sent[0].head.ulParam1);
    EXPECT_EQ(1u, RecordOf(sent[0]).picNum);
    // The slave variant answers 0 here without sending an offset.
    EXPECT_EQ(0u, display->EnableHalfScreen(true));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET));

    // With no slave port connected, stopping closes the slave path too.
    engine_.Reset();
    // slave is not registered by this test, so its linked port is not what the check for connected
    // slave ports looks at, and the path is closed.
    display->Stop();
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_STOP));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    // One close for the master and one for the own output.
    EXPECT_EQ(2u, engine_.CountOf(NUVI_VIDEO_MSG_VO_CLOSE));
    // Drops the slave's control while the HDMI-in device that carries its input is still
    // registered.
    slave.ClearController();
    Media::ForceRelease(DEVICE_HDMI_IN);
}

} // namespace
