// The mouse encoder control and manager against the engine stand-in: the
// local-mouse port's life, its parameters in order, the attach to the input
// port of a shared screen, and its output queue.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_device.h"
#include "media_module_interfaces.h"
#include "mouse_encoder.h"
#include "mouse_fixture.h"

using namespace mouse_test;
using video_client_test::EngineRequest;

namespace {

// Screens 0 and 1 of a screen-in manager on cast-in input ports 90 and 91;
// screen 2 is mapped to a device that has no port.
const unsigned kCastIn = DEVICE_CAST_IN;
// Builds the id of a port on the cast-in device: the video port shifted up by 8 bits, combined
// with the device type. Port 90 is 0x5A and so contributes 0x5A00.
unsigned CastInDevice(unsigned videoPort) { return (videoPort << 8) | kCastIn; }

// A cast-in device with ports for 90 and 91 and none for 92, so that looking up screen 2 finds a
// device id but no port behind it.
class CastInPorts : public MediaDevice {
public:
    CastInPorts() : MediaDevice(static_cast<int>(kCastIn), "MouseTestCastIn")
    {
        for (unsigned videoPort : {90u, 91u}) {
            PortInfo* port = AddDevicePort(CastInDevice(videoPort));
            // The port number the encoder attaches to comes from this JSON, for example
            // {"videoPort":90}.
            port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(videoPort) + "}");
        }
    }
};

// Stands in for the screen-in manager under DEVICE_SCREEN_IN, where the encoder looks it up to
// turn a screen number into a device id.
class ScreenIn : public ScreenInManagerInterface, public Media {
public:
    ScreenIn() : Media(DEVICE_SCREEN_IN, "MouseTestScreenIn") {}
    // The class has two bases, and the cast selects the interface one, which InterfaceCast then
    // works on.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<ScreenInManagerInterface*>(this); }
    void RecvSourceState(unsigned, unsigned) override {}
    unsigned GetScreenInDeviceId(unsigned screenId) override
    {
        const std::map<unsigned, unsigned> screens = {{0, CastInDevice(90)}, {1, CastInDevice(91)},
                                                      {2, CastInDevice(92)}};
        auto it = screens.find(screenId);
        // An unknown screen such as 9 gives 0xFFFFFFFF, while screen 2 gives a well-formed id
        // without a port. Both must end in the same error in the encoder.
        return it == screens.end() ? 0xFFFFFFFFu : it->second;
    }
};

// Opens an encoder through its manager and forgets the requests of that opening, so each test sees
// only what it causes itself. A test that closes the encoder must set encoder_ to null, as
// TearDown closes any that is left.
class MouseEncoderTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        ZOrizaControl* control = manager_.OpenControl(0);
        ASSERT_NE(nullptr, control);
        encoder_ = dynamic_cast<MouseEncoder*>(control);
        ASSERT_NE(nullptr, encoder_);
        ForgetRequests();
    }
    void TearDown() override
    {
        if (encoder_ != nullptr) {
            manager_.CloseControl(*encoder_);
        }
        // Only some tests register the screen-in manager. The registry outlives the test, so one
        // left there would be found by the next.
        if (Media::GetRegisterMedia(DEVICE_SCREEN_IN) != nullptr) {
            Media::ForceRelease(DEVICE_SCREEN_IN);
        }
    }

    // Registers the screen-in manager (the registry frees it).
    static void RegisterScreenIn() { Media::RegisterMedia(*new ScreenIn(), Parameters()); }

    // Parses the JSON into a record and passes it to the encoder, returning the encoder's own
    // result. A parse error is reported separately by the EXPECT and is not mixed into that
    // result.
    unsigned Apply(const std::string& json)
    {
        MouseCodecImpl p;
        EXPECT_EQ(0, p.InitMembers(json));
        return encoder_->UpdateToMouseCodec(p);
    }

    MouseEncoderManager manager_;
    MouseEncoder* encoder_ = nullptr;
};

TEST_F(MouseEncoderTest, CreateOpensALocalMousePortAndDestroyClosesIt)
{
    EXPECT_EQ(kLocalMouseNo, encoder_->GetInEngNo());
    EXPECT_EQ(ZOrizaControl::CREATED, encoder_->ControlStatus());
    EXPECT_EQ("m_mouseEngineNo: 7\r\n", encoder_->Print());
    // Starts from the base pointer, which is all that a caller of OpenControl has.
    EXPECT_TRUE(MediaInterface::InterfaceCast<MouseCodecInterface>(static_cast<ZOrizaControl*>(encoder_)) != nullptr);

    manager_.CloseControl(*encoder_);
    encoder_ = nullptr;
    const EngineRequest close = Only(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE);
    EXPECT_EQ(kLocalMouseNo, close.head.usSubMsgID);
}

TEST_F(MouseEncoderTest, RefusedOpenGivesNoControl)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(4));
    EXPECT_EQ(nullptr, manager_.OpenControl(0));
    EXPECT_TRUE(codec_test::LogLines::LoggedStartingWith("NuviVideoLocalMouseOpen failed"));
    // No port was opened, so none may be closed while the failed control is cleaned up.
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE));
}

TEST_F(MouseEncoderTest, StartShowsTheCursorAndStopHidesItFirst)
{
    encoder_->OnStart(nullptr);
    EXPECT_EQ(ZOrizaControl::RUNNING, encoder_->ControlStatus());
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_START_LOCAL_MOUSE, NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE}), Sent());
    EXPECT_EQ(kLocalMouseNo, Only(NUVI_VIDEO_MSG_START_LOCAL_MOUSE).head.usSubMsgID);
    const EngineRequest show = Only(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE);
    EXPECT_EQ(kLocalMouseNo, show.head.ulParam1);
    EXPECT_EQ(1u, show.head.ulParam2);

    encoder_->OnStart(nullptr);  // once is enough
    EXPECT_TRUE(Logged("Mouse encoder has been started."));
    // Still the two requests of the first start: the repeated one is only logged.
    EXPECT_EQ(2u, Sent().size());

    ForgetRequests();
    encoder_->OnStop(nullptr);
    EXPECT_EQ(ZOrizaControl::STOPPED, encoder_->ControlStatus());
    // The reverse of the start: the cursor is hidden while the port is still running, and the port
    // is stopped after that.
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE}), Sent());
    EXPECT_EQ(0u, Only(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE).head.ulParam2);

    ForgetRequests();
    encoder_->OnStop(nullptr);
    EXPECT_TRUE(Logged("Mouse encoder has been stopped."));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MouseEncoderTest, EngineRefusalsLeaveTheStateAsItWas)
{
    // Covers both requests of a start and both of a stop, each refused in turn. The "show" row
    // matters most: the start itself has been accepted by then, yet the encoder must not count as
    // running.
    const struct {
        const char* name;
        u16 refused;
        const char* line;
        bool stop;  // refused while stopping rather than starting
    } cases[] = {
        {"start", NUVI_VIDEO_MSG_START_LOCAL_MOUSE, "NuviVideoLocalMouseStart failed, ret 6, engNo 7.", false},
        {"show", NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, "NuviVideoLocalMouseShowEnable failed, ret 6, engNo 7.",
         false},
        {"hide", NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, "NuviVideoLocalMouseShowEnable failed, ret 6, engNo 7.",
         true},
        {"stop", NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE, "NuviVideoLocalMouseStop failed, ret 6, engNo 7.", true},
    };
    for (const auto& c : cases) {
        codec_test::LogLines::Clear();
        // The previous row's refusal has to be gone here, because "show" is reached only if the
        // start request, refused one row earlier, is accepted.
        ForgetRequests();
        // A stop can be refused only while the encoder runs. The start rows need the opposite, and
        // they come first, while it has not been started yet.
        if (c.stop) {
            encoder_->OnStart(nullptr);
            ASSERT_EQ(ZOrizaControl::RUNNING, encoder_->ControlStatus()) << c.name;
        }
        const ZOrizaControl::ControlState before = encoder_->ControlStatus();
        engine_.SetAnswer(c.refused, Reply(6));
        if (c.stop) {
            encoder_->OnStop(nullptr);
        } else {
            encoder_->OnStart(nullptr);
        }
        EXPECT_TRUE(Logged(c.line)) << c.name;
        EXPECT_EQ(before, encoder_->ControlStatus()) << c.name;
        if (c.stop) {
            // The refused stop left the encoder running. It is stopped properly here, as the next
            // row calls OnStart and a running encoder would ignore that.
            engine_.Reset();
            encoder_->OnStop(nullptr);
            ASSERT_EQ(ZOrizaControl::STOPPED, encoder_->ControlStatus()) << c.name;
        }
    }
}

TEST_F(MouseEncoderTest, ShowMouseSetsTheOverlay)
{
    // The overlay can be switched without a start, as the encoder has only been created at this
    // point.
    EXPECT_EQ(0u, encoder_->ShowMouse(false));
    EXPECT_TRUE(Logged("ShowMouse success, enable:0."));
    EXPECT_EQ(0u, Only(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE).head.ulParam2);

    engine_.SetAnswer(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, Reply(9));
    // The engine's 9 goes to the log only, and the caller gets 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, encoder_->ShowMouse(true));
    EXPECT_TRUE(Logged("NuviVideoLocalMouseShowEnable failed, ret 9, engNo 7, enable:1."));
}

TEST_F(MouseEncoderTest, FrameRateWithoutShapeSendsNoMouseParameters)
{
    // Frame rate and shape travel in one engine structure, so a rate without a shape is accepted
    // with 0 but not sent.
    EXPECT_EQ(0u, Apply(R"({"frameRate":25})"));
    EXPECT_TRUE(Sent().empty());

    EXPECT_EQ(0u, Apply(R"({"frameRate":25,"mouseShape":2})"));
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM);
    EXPECT_EQ(kLocalMouseNo, r.head.ulParam1);
    NuviVideoMouseParam sent;
    // An ASSERT, because the memcpy below reads sizeof(sent) bytes and must not run on shorter
    // data.
    ASSERT_EQ(sizeof(sent), r.data.size());
    memcpy(&sent, r.data.data(), sizeof(sent));
    EXPECT_EQ(25u, sent.frameRate);
    EXPECT_EQ(2u, sent.shapeMode);
    EXPECT_TRUE(Logged("baseparam succ, fr 25, ms 2"));
}

TEST_F(MouseEncoderTest, ParametersGoToTheEngineInOrderAndAttachToTheScreensPort)
{
    RegisterScreenIn();
    CastInPorts ports;
    // outputEngNo is a screen number here. Screen 1 maps to the device id built from 91, that
    // device's port holds videoPort 91, and 91 is what the attach request carries in ulParam2. The
    // order of the keys in the JSON does not decide the order of the requests.
    EXPECT_EQ(0u, Apply(R"({"isMouseIndependent":true,"frameRate":30,"mouseShape":1,"outputEngNo":1,"x":4})"));
    EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM,
                                NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE}),
              Sent());
    const EngineRequest independent = Only(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT);
    EXPECT_EQ(kLocalMouseNo, independent.head.ulParam1);
    EXPECT_EQ(1u, independent.head.ulParam2);
    const EngineRequest attach = Only(NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE);
    EXPECT_EQ(kLocalMouseNo, attach.head.ulParam1);
    EXPECT_EQ(91u, attach.head.ulParam2);
    EXPECT_TRUE(Logged("succ, isDep 1"));
    EXPECT_TRUE(Logged("id 0x1, no 91"));
    // the encoder captures no area of its own
    MediaRect area = encoder_->GetCaptureArea();
    // The x of 4 in the JSON is not taken over.
    EXPECT_EQ(0, area.x);
}

TEST_F(MouseEncoderTest, FirstFailingStepEndsTheParameters)
{
    CastInPorts ports;
    const std::string all = R"({"isMouseIndependent":false,"frameRate":30,"mouseShape":1,"outputEngNo":0})";
    // Each row lists the requests expected up to and including the refused one, so anything sent
    // after the failure breaks the comparison. Without a screen-in manager the first two steps
    // still go through and only the attach is missing. Rows with outputEngNo alone skip those
    // steps and fail in the lookup or in the attach.
    const struct {
        const char* name;
        bool screenIn;
        u16 refused;  // 0: none
        std::string json;
        std::vector<u16> sent;
        const char* line;
    } cases[] = {
        {"independent refused", true, NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, all,
         {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT},
         "NuviVideoLocalMouseSetIndependent failed, ret 5, engNo 7, dep 0"},
        {"parameters refused", true, NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, all,
         {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM},
         "baseparam err, encStmNo 7, fr 30, ms 1 ret[5]"},
        {"no screen-in manager", false, 0, all,
         {NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM}, "no main source."},
        {"screen without a port", true, 0, R"({"outputEngNo":2})", {}, "portInfo of device 0x2 is null"},
        {"unknown screen", true, 0, R"({"outputEngNo":9})", {}, "portInfo of device 0x9 is null"},
        {"attach refused", true, NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE, R"({"outputEngNo":0})",
         {NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE}, "attach error, encStmNo 7, No 90, ret[5]"},
    };
    for (const auto& c : cases) {
        codec_test::LogLines::Clear();
        // Each row needs the earlier refusals undone: "parameters refused" gets to its step only
        // if the independent setting, refused in the row before, is accepted.
        ForgetRequests();
        if (c.screenIn) {
            RegisterScreenIn();
        }
        if (c.refused != 0) {
            engine_.SetAnswer(c.refused, Reply(5));
        }
        EXPECT_EQ(0xFFFFFFFFu, Apply(c.json)) << c.name;
        EXPECT_EQ(c.sent, Sent()) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
        // Released after every row that registered it, since the row "no screen-in manager"
        // depends on finding none.
        if (c.screenIn) {
            Media::ForceRelease(DEVICE_SCREEN_IN);
        }
    }
}

TEST_F(MouseEncoderTest, SetParamTakesOnlyMouseRecords)
{
    MouseCodecImpl p;
    ASSERT_EQ(0, p.InitMembers(R"({"isMouseIndependent":true})"));
    encoder_->SetParam(p);
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT));

    // A plain record with the same key set. It is ignored for its kind and not for its content, so
    // the count stays at 1.
    Parameters other(5);
    other.Set(MouseCodec::IS_MOUSE_INDEPENDENT);
    encoder_->SetParam(other);
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT));
}

TEST_F(MouseEncoderTest, ConnectQueueSendsTheFirstIdToTheEngine)
{
    PeerMedia channel(MEDIA_RTP_CHANNEL);
    PeerControl peer(channel);
    std::vector<unsigned> one = {0x51};
    // With a single id the encoder sends nothing, and so has no queue to give back later.
    encoder_->ConnectQueue(one, peer);  // two are needed
    EXPECT_TRUE(Sent().empty());

    std::vector<unsigned> ids = {0x51, 0x52};
    encoder_->ConnectQueue(ids, peer);
    // The decoder uses this same message for a transfer device's queue. Here the port number is 7,
    // the encoder's own.
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE);
    EXPECT_EQ(kLocalMouseNo, r.head.usSubMsgID);
    EXPECT_EQ(0x51u, r.head.ulParam1);

    // the destructor gives the output queue back
    ForgetRequests();
    manager_.CloseControl(*encoder_);
    encoder_ = nullptr;
    EXPECT_EQ(0x51u, Only(NUVI_VIDEO_MSG_DESTROY_QUEUE).head.ulParam2);
}

TEST_F(MouseEncoderTest, CodecConnectionIsAcceptedWithoutAnEngineCall)
{
    PeerMedia decoders(MEDIA_VIDEO_DECODER);
    PeerControl decoder(decoders);
    // Returns 0 for success although nothing is connected in the engine, so a caller linking
    // codecs in general need not treat the encoder as a special case.
    EXPECT_EQ(0u, encoder_->ConnectCodec(decoder));
    EXPECT_TRUE(Sent().empty());
}

TEST(MouseEncoderManagerTest, LocalMouseOperationsAllRefuse)
{
    MouseEncoderManager manager;
    // The encoder manager offers the same interface as the decoder manager, so the cast succeeds,
    // but the five calls below all return 0xFFFFFFFF. A caller who wants the local cursor has to
    // go to the decoder manager, and a non-null interface alone does not tell which one it holds.
    MouseCodecManagerInterface* mouse = MediaInterface::InterfaceCast<MouseCodecManagerInterface>(&manager);
    ASSERT_NE(nullptr, mouse);
    EXPECT_EQ(0xFFFFFFFFu, mouse->EnableLocalMouse());
    EXPECT_EQ(0xFFFFFFFFu, mouse->DisableLocalMouse());
    EXPECT_EQ(0xFFFFFFFFu, mouse->CloseLocalMouse());
    EXPECT_EQ(0xFFFFFFFFu, mouse->StartLocalMouse());
    EXPECT_EQ(0xFFFFFFFFu, mouse->StopLocalMouse());
    EXPECT_EQ(MEDIA_MOUSE_ENCODER, manager.Type());
    EXPECT_EQ("MouseEncManager", manager.Name());
}

}  // namespace
