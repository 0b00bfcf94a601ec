// The virtual camera output device loaded by name through the module
// manager, against the video-engine stand-in: opening and closing its
// engine output, its control's sources, the layout it sends at start, stop,
// format changes, the default image and the module entries.
#include <dlfcn.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "virtual_camera_out.h"
#include "virtual_image.h"

namespace {

using namespace device_test;

const char* const kModule = "libnuvi_mediacontrol_device_virtual_camera_out.so";
const unsigned kPort = 52;
const u32 kEngine = 7;
// The port number sits above the low byte: 52 << 8 is 0x3400, so the device id is 0x11A3400.
const unsigned kDevice = VIRTUAL_CAMERA_OUT_MEDIA_ID | (kPort << 8);

// Registered during static initialisation, so the services are in place before the first test
// runs. GoogleTest owns and deletes the object, and the variable exists only to make the call.
[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(""));

// A decoder's input engine number is all the output reads of a decoder.
class DecoderControl : public VideoCodecInterface, public MediaControl {
public:
    explicit DecoderControl(Media& owner) : MediaControl(owner, 1) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoCodecInterface*>(this); }
    // A number unlike the 103 a placeholder gets, so a test can tell which kind of source reached
    // the layout.
    unsigned GetInEngNo() override { return 17; }
    void RecvAuxAnnoCapReady() override {}
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

// A media of a chosen type whose controls are plain controls, or decoders.
class SourceMedia : public Media {
public:
    SourceMedia(unsigned type, bool decoder) : Media(static_cast<int>(type), "source"), decoder_(decoder) {}
    // Controls have to go while this class is still alive: once its destructor has finished,
    // virtual calls no longer reach the DestoryControl below.
    ~SourceMedia() override { ClearController(); }
    MediaControl* CreateControl(unsigned) override
    {
        if (decoder_) {
            return new DecoderControl(*this);
        }
        return new PlainControl(*this);
    }
    // Matches the plain new in CreateControl, so a control must not be deleted anywhere else.
    void DestoryControl(MediaControl& control) override { delete &control; }

private:
    class PlainControl : public MediaControl {
    public:
        explicit PlainControl(Media& owner) : MediaControl(owner, 1) {}
        void OnStart(MediaStream*) override {}
        void OnStop(MediaStream*) override {}
        int OnCreate() override { return 0; }
        void OnDestroy() override {}
        void SetParam(Parameters&) override {}
    };
    const bool decoder_;
};

NuviVideoInPortInfo VirtualPort(unsigned port)
{
    NuviVideoInPortInfo info = ViPort(port, 8, 1, 1920, 1080, 30);
    return info;
}

// The module is loaded once per program; each test enables port 52 afresh.
class VirtualCameraOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        // The engine's port lists must be scripted before the module is loaded below, since port
        // 52 is looked up straight after the load and is known only from them.
        ScriptEngine();
        static InitParameters init{NUVI_VIDEO_DEFAULT_PROC_NAME, "MC"};
        // A function-local static runs its initialiser once per process. Later tests only check
        // the stored result again, as they do for the module load below.
        static const int started = MediaStartInitializer(init);
        ASSERT_EQ(0, started);
        modules_ = MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules_);
        static const int loaded = modules_->RegisterModule(kModule);
        ASSERT_EQ(0, loaded) << AllLogs();
        manager_ = dynamic_cast<VirtualCameraOutManager*>(Media::GetRegisterMedia(VIRTUAL_CAMERA_OUT_MEDIA_ID));
        ASSERT_NE(nullptr, manager_);
        port_ = manager_->GetDevicePortById(kDevice);
        ASSERT_NE(nullptr, port_);
    }
    void TearDown() override
    {
        if (manager_ != nullptr) {
            // Controls are closed before the source medias are released further down, so no output
            // control outlives the source it was connected to.
            manager_->ClearController();
            // The port object lives as long as the module does, so its engine number would carry
            // over into the next test. As an int this value reads back as -1, which the tests
            // expect of a closed port.
            port_->SetEngineNo(VIRTUAL_CAMERA_OUT_NONE);
        }
        for (int id : registered_) {
            Media::ForceRelease(id);
        }
    }

    // The engine: output 52 of type 13 beside a screen output 1, an open
    // gives engine number 7, virtual inputs open as 100 + their port.
    void ScriptEngine()
    {
        engine_.Reset();
        ListVoPorts(engine_, {VoPort(1, 0, 1), VoPort(kPort, VIRTUAL_CAMERA_OUT_PORT_TYPE, 1)});
        ListViPorts(engine_, {VirtualPort(3)});
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(kEngine)));
        // Deriving the number from the port makes it traceable: virtual port 3 opens as 3 + 100 =
        // 103, the input id expected in the layout.
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            const u32 engineNo = static_cast<u32>(request.head.ulParam1) + 100;
            return Reply(0, BytesOf(engineNo));
        });
        NuviVideoOutPortParam param;
        memset(&param, 0, sizeof(param));
        // These values differ from the 1920 by 1080 format of the port, so a test can see that a
        // start overwrites width and height but leaves the frame rate at 25.
        param.fr = 25;
        param.width = 640;
        param.height = 480;
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VO_PARAM, Reply(0, BytesOf(param)));
    }

    template <class T> T* Register(T* media)
    {
        // The type is remembered so that TearDown can release the media by id. A test that calls
        // TearDown itself must clear the list afterwards.
        Media::RegisterMedia(*media, Parameters());
        registered_.push_back(media->Type());
        return media;
    }

    // An enabled port's control.
    VirtualCameraOut* Open()
    {
        // Enabling comes first because a new control takes its engine number from the enabled
        // port. A failure is only recorded here, since the ASSERT macros need a function that
        // returns void, so callers check the result for null.
        EXPECT_EQ(0u, manager_->EnableDevice(kDevice, true)) << AllLogs();
        return dynamic_cast<VirtualCameraOut*>(manager_->OpenControlById(kDevice));
    }

    // A placeholder control showing the black picture on virtual port 3.
    ZOrizaControl* Placeholder(bool attached)
    {
        VirtualImageManager* images = Register(new VirtualImageManager());
        VirtualImage* image = dynamic_cast<VirtualImage*>(images->OpenControlById(0));
        EXPECT_NE(nullptr, image);
        // Without an image the control exists but has no capture behind it, which is the case the
        // "sourceCapture is null" test needs.
        if (image != nullptr && attached) {
            MediaVirtualImage::ImageInfo info;
            info.imageType = MediaVirtualImage::BLACK;
            EXPECT_EQ(0u, image->SetVirtualImage(info)) << AllLogs();
        }
        return image;
    }

    void Connect(VirtualCameraOut& out, ZOrizaControl* source)
    {
        std::vector<unsigned> queues;
        // The cast is unchecked and the result is dereferenced, so source must be a non-null
        // control that really is a MediaControl.
        out.ConnectQueue(queues, *static_cast<MediaControl*>(source));
    }

    VideoEngineStandin engine_;
    ModuleInterface* modules_ = nullptr;
    VirtualCameraOutManager* manager_ = nullptr;
    // Belongs to the manager, so it is valid only while the module stays registered.
    PortInfo* port_ = nullptr;
    std::vector<int> registered_;
};

TEST_F(VirtualCameraOutTest, TheOutputsOfType13BecomeTheDevicesPorts)
{
    std::vector<unsigned> ids;
    for (PortInfo* port : manager_->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    // The engine also lists output 1, of type 0. It must not show up here, and its id, the media
    // id | 0x100, gives an empty text below.
    EXPECT_EQ((std::vector<unsigned>{kDevice}), ids);
    EXPECT_TRUE(port_->IsOutPutPort());
    EXPECT_EQ(VIRTUAL_CAMERA_OUT_MEDIA_NAME, manager_->Name());
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<VirtualCameraOutManagerInterface>(manager_));
    EXPECT_EQ("", manager_->SerializeInfo(VIRTUAL_CAMERA_OUT_MEDIA_ID | 0x100));
    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(manager_->SerializeInfo(kDevice), json));
    EXPECT_EQ(kPort, json["videoPortId"].AsUInt());
}

TEST_F(VirtualCameraOutTest, ASecondLoadIsRefusedAsAlreadyRegistered)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this reaches
    // the instance SetUp loaded. It still adds a reference, which the dlclose at the end gives
    // back.
    void* handle = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    ASSERT_TRUE(load != nullptr && query != nullptr);
    ModuleInterface::LoadInf info;
    // The repeated load must fail without side effects: no types are reported and the registered
    // device is still the same object.
    EXPECT_EQ(-1, load(&info));
    EXPECT_TRUE(info.types.empty());
    EXPECT_EQ(1u, Logged("DEVICE_VIRTUAL_CAMERA_OUT has been register")) << AllLogs();
    EXPECT_EQ(manager_, Media::GetRegisterMedia(VIRTUAL_CAMERA_OUT_MEDIA_ID));
    ModuleInterface::ModuleInf types;
    EXPECT_EQ(0, query("1", &types));
    EXPECT_EQ((std::vector<int>{static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID)}), types.types);
    dlclose(handle);
}

TEST_F(VirtualCameraOutTest, EnablingOpensTheEngineOutputAndAFailedCloseKeepsIt)
{
    // The id names port 1, which the device does not own, so the lookup fails before the engine is
    // involved.
    EXPECT_EQ(0xFFFFFFFFu, manager_->EnableDevice(VIRTUAL_CAMERA_OUT_MEDIA_ID | 0x100, true));
    EXPECT_EQ(1u, Logged("portinfo of deviceId 0x11a0100 is null")) << AllLogs();

    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(3));
    EXPECT_EQ(0xFFFFFFFFu, manager_->EnableDevice(kDevice, true));
    EXPECT_EQ(1u, Logged("NuviVideoVoOpen failed, portId 52, ret=0x3")) << AllLogs();
    EXPECT_EQ(-1, port_->GetEngineNo());

    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(kEngine)));
    EXPECT_EQ(0u, manager_->EnableDevice(kDevice, true));
    // Opening addresses the output by port number, 52, while closing below addresses it by the
    // engine number the open returned, 7.
    EXPECT_EQ(kPort, engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VO_PORT).back().head.ulParam1);
    EXPECT_EQ(static_cast<int>(kEngine), port_->GetEngineNo());
    EXPECT_EQ(1u, Logged("open virtual out succeed, portId 52, engineId=7")) << AllLogs();

    engine_.SetAnswer(NUVI_VIDEO_MSG_VO_CLOSE, Reply(3));
    EXPECT_EQ(0xFFFFFFFFu, manager_->EnableDevice(kDevice, false));
    EXPECT_EQ(1u, Logged("NuviVideoVoClose failed, engineId 7, ret=0x3")) << AllLogs();
    // The number is kept after a refused close, so the second attempt below still knows which
    // output to close.
    EXPECT_EQ(static_cast<int>(kEngine), port_->GetEngineNo());

    engine_.SetAnswer(NUVI_VIDEO_MSG_VO_CLOSE, Reply(0));
    EXPECT_EQ(0u, manager_->EnableDevice(kDevice, false));
    EXPECT_EQ(kEngine, engine_.RequestsOf(NUVI_VIDEO_MSG_VO_CLOSE).back().head.ulParam1);
    EXPECT_EQ(-1, port_->GetEngineNo());
    EXPECT_EQ(1u, Logged("close virtual out succeed, portId 52, engineId=7")) << AllLogs();
}

TEST_F(VirtualCameraOutTest, AControlTakesThePortsEngineOutputAndFormat)
{
    VirtualCameraOut* out = Open();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(kEngine, out->GetEngineId());
    EXPECT_EQ(1920u, out->GetFormat().first.width);
    EXPECT_EQ(60u, out->GetFormat().second);
    EXPECT_EQ(ZOrizaControl::CREATED, out->ControlStatus());
    EXPECT_EQ(1u, Logged("m_engineId 7 m_format w 1920 h 1080 fps 60 ")) << AllLogs();
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<VirtualCameraOutInterface>(out));
    // The numbers print in hex: port 52 appears as 0x34. The column padding is part of the
    // compared text.
    EXPECT_EQ(std::string("Virtual Camera Out :\r\ntype: 0x11a0000     m_portId: 0x34          m_engineId: 0x7        "
                          "   runStatus: Stop\r\n"),
              out->Print());
    manager_->CloseControl(*out);
    EXPECT_EQ(1u, Logged("close VirtualCameraOut success.")) << AllLogs();
    EXPECT_EQ(1u, Logged("destory controller success.")) << AllLogs();
}

TEST_F(VirtualCameraOutTest, StartingWithoutASourceFailsAndSendsNothing)
{
    VirtualCameraOut* out = Open();
    ASSERT_NE(nullptr, out);
    engine_.Reset();
    SourceMedia* screen = Register(new SourceMedia(DEVICE_SCREEN, false));
    Connect(*out, screen->OpenControlById(0));
    // The type is logged in decimal: 17104896 is 0x1050000, the value of DEVICE_SCREEN.
    EXPECT_EQ(1u, Logged("connector type is unsupport, type=17104896")) << AllLogs();
    Connect(*out, Placeholder(false));
    EXPECT_EQ(1u, Logged("sourceCapture is null")) << AllLogs();
    EXPECT_EQ(VIRTUAL_CAMERA_OUT_INVALID_SOURCE, out->GetSourceId());
    // Forgets whatever opening and connecting sent, so that the empty request list below speaks
    // for the start alone.
    engine_.Reset();
    out->Start();
    // 0xff is the invalid source, 255, still in place because both connects were refused. The
    // start gives up on it before asking the engine for anything.
    EXPECT_EQ(1u, Logged("invalid input engine id 0xff.")) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());
    EXPECT_EQ(ZOrizaControl::CREATED, out->ControlStatus());
}

TEST_F(VirtualCameraOutTest, StartingLaysTheSourceOutFullSizeOnTheOutput)
{
    const struct {
        const char* name;
        bool decoder;
        u32 inputId;
    } cases[] = {
        {"placeholder picture", false, 103},
        {"decoder", true, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptEngine();
        VirtualCameraOut* out = Open();
        ASSERT_NE(nullptr, out);
        if (c.decoder) {
            SourceMedia* decoders = Register(new SourceMedia(MEDIA_VIDEO_DECODER, true));
            Connect(*out, decoders->OpenControlById(0));
        } else {
            Connect(*out, Placeholder(true));
        }
        EXPECT_EQ(c.inputId, out->GetSourceId());
        EXPECT_EQ(c.decoder, out->IsDecoderSource());
        ScriptEngine(); // forgets the requests so far
        out->Start();
        // The order matters: the parameters are read first so that the write can change the size
        // and keep the other values, and the layout follows once the output has its size.
        EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_GET_VO_PARAM, NUVI_VIDEO_MSG_SET_VO_PARAM,
                                    NUVI_VIDEO_MSG_SET_VO_SRC}),
                  Ids(engine_));
        for (const EngineRequest& r : engine_.Requests()) {
            EXPECT_EQ(kEngine, r.head.ulParam1) << r.head.usMsgID;
        }
        NuviVideoOutPortParam written = {};
        const std::vector<EngineRequest> set = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_PARAM);
        ASSERT_EQ(1u, set.size());
        ASSERT_EQ(sizeof(written), set[0].data.size());
        memcpy(&written, set[0].data.data(), sizeof(written));
        EXPECT_EQ(1920u, written.width);
        EXPECT_EQ(1080u, written.height);
        EXPECT_EQ(25u, written.fr); // the engine's other values stay

        NuviVideoOutMultiPic want;
        // The struct is compared byte by byte below, so padding and unnamed fields must be zero as
        // well. Each field not set here is thereby expected to be zero in the request.
        memset(&want, 0, sizeof(want));
        want.picNum = 1;
        want.subPic[0].width = 1920;
        want.subPic[0].height = 1080;
        want.subPic[0].fullParam.decFlag = c.decoder ? 1 : 0;
        want.subPic[0].fullParam.inputId = c.inputId;
        want.subPic[0].fullParam.srcWidth = 1920;
        want.subPic[0].fullParam.srcHeight = 1080;
        want.subPic[0].fullParam.basePicInfo.width = 1920;
        want.subPic[0].fullParam.basePicInfo.height = 1080;
        const std::vector<EngineRequest> src = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
        ASSERT_EQ(1u, src.size());
        ASSERT_EQ(4608u, src[0].data.size());
        EXPECT_EQ(BytesOf(want), src[0].data);
        // the words the layout names, at their offsets in the first entry
        u32 word = 0;
        // The first picture entry starts at byte 8, so these words sit at bytes 56 and 92 of the
        // request. Fixed offsets catch a shifted struct, which the comparison above would miss
        // because both sides use the same definition.
        memcpy(&word, src[0].data.data() + 8 + 48, sizeof(word));
        EXPECT_EQ(1920u, word);
        memcpy(&word, src[0].data.data() + 8 + 84, sizeof(word));
        EXPECT_EQ(1080u, word);
        EXPECT_EQ(ZOrizaControl::RUNNING, out->ControlStatus());
        EXPECT_NE(std::string::npos, out->Print().find("runStatus: Start"));
        EXPECT_EQ(1u, Logged("start VirtualCameraOut success.")) << AllLogs();

        // stopping clears the layout
        engine_.Reset();
        out->Stop();
        const std::vector<EngineRequest> cleared = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
        ASSERT_EQ(1u, cleared.size());
        // An all-zero layout has a picNum of 0, so no picture is left on the output.
        EXPECT_EQ(Bytes(4608, 0), cleared[0].data);
        EXPECT_EQ(ZOrizaControl::STOPPED, out->ControlStatus());
        EXPECT_EQ(1u, Logged("trace: VirtualCameraOut stop success, m_engineId:7")) << AllLogs();
        // Closes the control and releases the source media, so the next case can register and open
        // its own.
        TearDown();
        // Keeps the fixture's own TearDown from releasing the same ids a second time.
        registered_.clear();
        // The log checks expect exactly one matching line, so lines from this case must not be
        // counted in the next.
        ClearLog();
    }
}

TEST_F(VirtualCameraOutTest, AnEngineRefusalEndsTheStartOrStopInItsState)
{
    const struct {
        const char* name;
        u16 refused;
        std::vector<const char*> lines;
        // The refused step is the last one sent: a refusal of the write, for example, gives two
        // requests, the read and the write, and no layout.
        size_t requests;
    } cases[] = {
        {"parameter read", NUVI_VIDEO_MSG_GET_VO_PARAM, {"NuviVideoVoGetParam error, ret=0x3"}, 1},
        {"parameter write", NUVI_VIDEO_MSG_SET_VO_PARAM, {"NuviVideoVoSetParam error, ret=0x3"}, 2},
        {"layout", NUVI_VIDEO_MSG_SET_VO_SRC, {"NuviVideoVoSetSrc 0x7 error, ret=0x3", "SetVi2Vo failed, ret 0xffffffff."},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptEngine();
        ClearLog();
        VirtualCameraOut* out = Open();
        ASSERT_NE(nullptr, out);
        Connect(*out, Placeholder(true));
        engine_.Reset();
        // Only the message under test is refused, with code 3. For the layout, SetVi2Vo turns that
        // code into 0xffffffff, as the second expected line shows.
        engine_.SetAnswer(c.refused, Reply(3));
        out->Start();
        EXPECT_EQ(c.requests, engine_.Requests().size());
        for (const char* line : c.lines) {
            EXPECT_EQ(1u, Logged(line)) << AllLogs();
        }
        EXPECT_EQ(ZOrizaControl::CREATED, out->ControlStatus());
        TearDown();
        registered_.clear();
    }
    // The last case left the layout message refused, so the engine is scripted afresh before the
    // stop is tried.
    ScriptEngine();
    VirtualCameraOut* out = Open();
    ASSERT_NE(nullptr, out);
    Connect(*out, Placeholder(true));
    out->Start();
    ASSERT_EQ(ZOrizaControl::RUNNING, out->ControlStatus());
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VO_SRC, Reply(3));
    out->Stop();
    EXPECT_EQ(1u, Logged("NuviVideoVoSetSrc error, ret:0x3")) << AllLogs();
    // A refused stop leaves the control running, so the next Stop can send the empty layout again
    // and complete.
    EXPECT_EQ(ZOrizaControl::RUNNING, out->ControlStatus());
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VO_SRC, Reply(0));
    out->Stop();
}

TEST_F(VirtualCameraOutTest, ACreatedControlWithoutAnEnabledPortIsRefused)
{
    // the device remembers the port last enabled; none yet after a fresh load
    // is the same as the port being unknown to the engine's outputs
    VirtualCameraOut lonely(*manager_, 9);
    EXPECT_EQ(-1, lonely.OnCreate());
    EXPECT_EQ(1u, Logged("portInfo of port 9 is null")) << AllLogs();
}

TEST_F(VirtualCameraOutTest, AFormatChangeOfALinkedPortReachesItsControlsForTheNextStart)
{
    VirtualCameraOut* out = Open();
    ASSERT_NE(nullptr, out);
    const struct {
        int link;
        // With link 0 the new size is ignored and the width stays 1920. With link 1 it is taken
        // over and becomes 1280.
        unsigned width;
    } cases[] = {{0, 1920}, {1, 1280}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        NuviVideoOutPortInfo record = VoPort(kPort, VIRTUAL_CAMERA_OUT_PORT_TYPE, c.link);
        record.width = 1280;
        record.height = 720;
        // The event carries the record's address as a number, so the record has to stay alive
        // during the call.
        manager_->RecvResolutionEvent(reinterpret_cast<unsigned long>(&record));
        EXPECT_EQ(c.width, out->GetFormat().first.width);
    }
    Connect(*out, Placeholder(true));
    engine_.Reset();
    out->Start();
    NuviVideoOutPortParam written = {};
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_PARAM));
    memcpy(&written, engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_PARAM)[0].data.data(), sizeof(written));
    // The changed format reaches the engine only now, when the start writes the output's
    // parameters.
    EXPECT_EQ(1280u, written.width);
    EXPECT_EQ(720u, written.height);
}

TEST_F(VirtualCameraOutTest, TheDefaultImageGoesToTheEngineOutput)
{
    VirtualCameraOut* out = Open();
    ASSERT_NE(nullptr, out);
    engine_.Reset();
    EXPECT_EQ(0u, out->SetCamOutDefaultImage("/pictures/idle.yuv"));
    const std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kEngine, sent[0].head.ulParam1);
    EXPECT_EQ(0u, sent[0].head.ulParam2);
    // The path travels with its terminating zero: 18 characters and the zero make 19 bytes.
    EXPECT_EQ(std::string("/pictures/idle.yuv", 19), std::string(sent[0].data.begin(), sent[0].data.end()));
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE, Reply(3));
    // The engine's own code comes back here, unlike EnableDevice, which answers each engine
    // refusal with 0xFFFFFFFF.
    EXPECT_EQ(3u, out->SetCamOutDefaultImage("/pictures/idle.yuv"));
    EXPECT_EQ(1u, Logged("set default image failed:3")) << AllLogs();
}

TEST_F(VirtualCameraOutTest, UnloadingReleasesTheDevice)
{
    // last: the device is gone afterwards
    modules_->UnregisterModule(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID));
    // Makes TearDown skip the manager and its port, which are gone once the module is
    // unregistered.
    manager_ = nullptr;
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(VIRTUAL_CAMERA_OUT_MEDIA_ID));
    EXPECT_EQ(1u, Logged("DEVICE_VIRTUAL_CAMERA_OUT deregister success.")) << AllLogs();
}

} // namespace
