// The local display stream module loaded by name through the module
// manager, beside the real screen (screen, cast-in and screen-in devices,
// display controls) and placeholder image modules, against the video-engine
// stand-in and the real log and configuration servers: builds and limits,
// the run state, source events, the display entries as the output engine
// receives them, source switches, commands, configuration changes and the
// camera-preview mode on an HDMI input device made of the device-in base.
#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_msg.h"
#include "audio_server_fixture.h"
#include "device_test_support.h"
#include "media_config.h"
#include "media_device_in.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "microphone_manager.h"
#include "nuvi_audio.h"
#include "video_capture.h"
#include "video_control_notify.h"
#include "virtual_image.h"

namespace {

using namespace device_test;

const int kType = 0x41A0000;
const char* const kModule = "libnuvi_mediacontrol_stream_display.so";
// The stream module stands last, after the device modules whose ports and controls its streams
// use.
const char* const kModules[] = {"libnuvi_mediacontrol_device_screen.so", "libnuvi_mediacontrol_device_black_screen.so",
                                "libnuvi_mediacontrol_device_mic.so", kModule};
// Port 4 stands first, and the tests expect it when a stream is built on the cast-in type instead
// of on a port.
const unsigned kCastPorts[] = {4, 5};
const unsigned kVirtualPorts[] = {3, 20, 21}; // a picture keeps its port
const unsigned kHdmiPort = 10;
const int kHdmiPortType = 3;
const int kCastPortType = 20;
const unsigned kOpsPort = 11;
const int kOpsPortType = 5;
const unsigned kTypeCPort = 12;
const int kTypeCPortType = 6;
const u32 kOutEngine = 7;
const u32 kHdmiAudioPort = 0xAA000201u; // the audio inputs named like the HDMI and type-C ports
const u32 kTypeCAudioPort = 0xAA000202u;

// A device id is the device type with the port number in bits 8 and up. HDMI port 10 is 0xA00
// after the shift, which gives the 0x1030a00 seen in the expected log lines.
unsigned CastIn(unsigned port) { return DEVICE_CAST_IN | (port << 8); }
unsigned Hdmi() { return DEVICE_HDMI_IN | (kHdmiPort << 8); }
unsigned Ops() { return DEVICE_OPS_IN | (kOpsPort << 8); }
unsigned TypeC() { return DEVICE_TYPE_C | (kTypeCPort << 8); }
// Gives each input its own engine id, so a test can tell from a request which port it concerns:
// HDMI port 10 becomes 110.
u32 CaptureOf(unsigned port) { return 100 + port; }

// Builds the configuration keys the server knows, each with its range and default. A test can only
// set a key that the real configuration server holds, so a new key used by a test belongs here.
std::string Keys()
{
    std::string keys;
    keys += Services::Key("MEDIACTRL.VISOURCESTATE", "[0,1]", 1);
    keys += Services::Key("VIDEO.VO.MOTIONFLUENCYMODE", "[0,1]", 0);
    keys += Services::Key("AUDIO.MINIPC_ENABLE", "[0,1]", 0);
    // These are the cast-in, placeholder, HDMI, OPS and type-C ports of the constants above. A
    // port added there needs its keys here too.
    for (unsigned port : {3u, 4u, 5u, 10u, 11u, 12u, 20u, 21u}) {
        const std::string base = "MEDIACTRL.VI.VIPORT" + std::to_string(port);
        keys += Services::Key(base + ".CAMSPEED", "[0,2]", 0);
        keys += Services::Key(base + ".ADAPTMODE", "[0,1]", 0);
        keys += Services::Key(base + ".ISMIRROR", "[0,1]", 0);
    }
    const std::string out = "MEDIACTRL.VO.VOPORT0";
    keys += Services::Key(out + ".WIDTH", "[0,8192]", 1920);
    keys += Services::Key(out + ".HEIGHT", "[0,8192]", 1080);
    keys += Services::Key(out + ".FRAMERATE", "[0,240]", 60);
    keys += Services::Key(out + ".EXTENDMODE", "[0,10]", 0);
    keys += Services::Key(out + ".ISPROGRESSIVE", "[0,1]", 1);
    return keys;
}

// GoogleTest takes ownership of the environment. Environments are set up in the order of
// registration and torn down in reverse, so these services start before the audio server below and
// outlive it.
[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(Keys()));

// ---------------------------------------------------------------- audio

// One input capability record of the audio server (17068 bytes) for a
// plug-managed microphone input.
std::string InputRecord(u32 port, const std::string& name)
{
    // The zero fill matters: fields that are not written read as 0, and it also ends the name.
    std::string record(MIC_IN_CAPS_SIZE, '\0');
    // Offsets are not checked against the record. The last one used is 544, so the writes end at
    // byte 548, well inside the record.
    auto put = [&record](size_t offset, u32 value) { memcpy(&record[offset], &value, sizeof(value)); };
    put(4, port);
    // Copied without a terminator. The name in10 fills bytes 8 to 11, and byte 12 stays 0 from the
    // fill.
    memcpy(&record[8], name.data(), name.size());
    for (size_t offset : {520u, 524u, 528u, 532u, 536u, 544u}) {
        put(offset, 1);
    }
    return record;
}

// Borrowed from the AudioServer environment, which owns the object. It is null before that
// environment is set up and after it is torn down, and AudioLinks then reports 0.
nuvi::testing::AudioServerInProcess* g_audio = nullptr;

// The audio server's control task with the engine stand-in, whose only input
// is named like the HDMI port ("in10"), so the microphone manager knows it.
class AudioServer : public ::testing::Environment {
public:
    // Scripts the engine's answers before the client starts, so that the queries made during
    // start-up already find the two inputs.
    void SetUp() override
    {
        audio_ = std::make_unique<nuvi::testing::AudioServerInProcess>();
        g_audio = audio_.get();
        auto& engine = audio_->Engine();
        const u32 caps = AudSerMsg2NAEMsg(MSG_SYS_GET_DEVICE_CAPS);
        const std::pair<u32, const char*> inputs[] = {{kHdmiAudioPort, "in10"}, {kTypeCAudioPort, "in12"}};
        const u32 count = 2;
        // The capability query is answered in three forms, told apart by the first argument: 0
        // gives the number of inputs, 4 with a port gives the record of that port, and 2 with the
        // count gives all records in one block.
        engine.SetArgAnswer(caps, 0, NAE_STANDIN_ANY_ARG, 0, 0, &count, sizeof(count));
        std::string all;
        for (const auto& input : inputs) {
            const std::string record = InputRecord(input.first, input.second);
            all += record;
            engine.SetArgAnswer(caps, 4, static_cast<i32>(input.first), 0, 0, record.data(),
                                static_cast<u32>(record.size()));
            const u32 status[3] = {input.first, 1, 0};
            engine.SetArgAnswer(AudSerMsg2NAEMsg(MSG_GET_INPUT_DEV_STATUS), static_cast<i32>(input.first),
                                NAE_STANDIN_ANY_ARG, 0, 0, status, sizeof(status));
        }
        // Sent after the loop, when both records have been joined: 2 * 17068 = 34136 bytes.
        engine.SetArgAnswer(caps, 2, static_cast<i32>(count), 0, 0, all.data(), static_cast<u32>(all.size()));
        (void)NuviAudioClientInit();
        // The client becomes ready some time after its init call, so the state is polled. A
        // failure here is fatal for the environment's set-up.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return NuviAudioCheckReady() == 1; }));
    }
    void TearDown() override
    {
        // The client goes down while its server still exists. The global pointer is cleared before
        // the server is destroyed, so it does not dangle.
        NuviAudioClientUninit();
        g_audio = nullptr;
        audio_.reset();
    }

private:
    std::unique_ptr<nuvi::testing::AudioServerInProcess> audio_;
};

[[maybe_unused]] ::testing::Environment* const g_audioServer = ::testing::AddGlobalTestEnvironment(new AudioServer());

// The connect (or disconnect) requests the audio server took so far.
size_t AudioLinks(u16 msgId) { return g_audio == nullptr ? 0 : g_audio->Got(msgId).size(); }

// The current video source: no module of this system registers one.
class VideoSource : public Media, public VideoSouceManagerInterface {
public:
    VideoSource() : Media(static_cast<int>(DEVICE_VIDEO_SOURCE), "VideoSource") {}
    // The cast picks the interface subobject, which is what an interface lookup on this media has
    // to receive.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoSouceManagerInterface*>(this); }
    PortInfo* GetCurSourceInfo() override { return current; }
    // The selected source moves to a device; its observers hear it.
    void Change(unsigned from, unsigned to)
    {
        // Set before the observers are called, so one that asks for the current source from inside
        // the callback already gets the new device.
        current = ZOrizaDevice::GetDeviceInfo(to);
        ForEachObserver<MediaDeviceNotify>([this, from, to](MediaDeviceNotify& n) { n.OnSourceChange(*this, from, to); });
    }
    // Null until a test chooses a port. The PortInfo belongs to the device, and this class does
    // not delete it.
    PortInfo* current = nullptr;
};

// An input device of one engine port type, made of the device-in base with
// capture controls, as a device module makes one (HDMI, OPS and type-C
// inputs have no module in this system).
class InputDevice : public MediaDeviceIn {
public:
    InputDevice(unsigned type, int portType, const char* name)
        : MediaDeviceIn(static_cast<int>(type), name), portType_(portType)
    {
    }
    // Runs while the object is still an InputDevice, so virtual calls made during the clean-up
    // reach the overrides of this class. From the base destructor they would not.
    ~InputDevice() override { ClearController(); }
    // Lets several instances coexist: HDMI, OPS and type-C devices share this class and each one
    // accepts only its own engine port type.
    bool IsVideoTypeMatch(int type) override { return type == portType_; }
    void OnRegisterMedia(const Parameters&) override { InitDevice(); }
    // Returns null for a device id without a port, so a stream on an unknown port fails to build
    // instead of getting an empty capture.
    MediaControl* CreateControl(unsigned deviceId) override
    {
        PortInfo* port = GetDevicePortById(deviceId);
        return port == nullptr ? nullptr : new VideoCapture(*this, port->GetVideoPort());
    }
    // Pairs with the new in CreateControl.
    void DestoryControl(MediaControl& control) override { delete &control; }

private:
    const int portType_;
};
// Only an alias: the OPS and type-C devices have the same C++ type, so a cast to HdmiIn does not
// prove that a device is the HDMI one.
typedef InputDevice HdmiIn;

// The speaker manager's submix as the stream sets it.
class Speaker : public Media, public SpeakerManagerInterface {
public:
    Speaker() : Media(static_cast<int>(DEVICE_SPEAKER), "Speaker") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }
    // Records each call as text, for example "0xaa000202 add", so a test can compare the whole
    // sequence and its order.
    void SubmixControl(unsigned int port, bool add) override { submix.push_back(Hex(port) + (add ? " add" : " remove")); }
    void NotifyEvent(unsigned, void*) override {}
    void RecvAudPortState(unsigned, void*) override {}
    void OnAudioServerStart() override {}
    void OnAudioEngineConnect(void*) override {}
    std::vector<std::string> submix;
};

// What the server's stream observer would hear.
class Watcher : public StreamCallback {
public:
    // The callbacks only append, so the vectors keep the order of events. GoogleTest builds a new
    // fixture for each test, and with it an empty Watcher.
    void RunStatus(ZOrizaStream&, ZOrizaStream::State state) override { states.push_back(state); }
    void RecvResolution(ZOrizaStream&, unsigned type) override { resolutions.push_back(type); }
    void SourceUpdate(ZOrizaStream&, unsigned from, unsigned to) override { sources.push_back({from, to}); }
    using StreamCallback::SetApplication;
    void SetApplication(ZOrizaStream&, std::string packageName, std::string className) override
    {
        applications.push_back(packageName + "/" + className);
    }
    void PreviewStatus(ZOrizaStream&, bool on) override { previews.push_back(on); }
    std::vector<ZOrizaStream::State> states;
    std::vector<unsigned> resolutions;
    std::vector<std::pair<unsigned, unsigned>> sources;
    std::vector<std::string> applications;
    std::vector<bool> previews;
};

// Turns the raw bytes of a request into a record. On a size mismatch the test fails but goes on
// with a zeroed record, so later checks see picNum 0 and not random memory.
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

// A full-screen view of 1920 by 1080. The surface is the value that comes back as winHandle in a
// submission, which is how the tests recognise their views.
std::unique_ptr<DisplayViewParam> View(uint64_t surface, bool display = true)
{
    std::unique_ptr<DisplayViewParam> view(new DisplayViewParam());
    view->surface = surface;
    view->display = display;
    view->rect.width = 1920;
    view->rect.height = 1080;
    return view;
}

// The modules are loaded once per program; each test starts with an empty
// stream group and the default configuration values.
class LocalDisplayStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        // The port lists are scripted before any module is loaded, so what the devices ask while
        // they initialise is already answered.
        ScriptEngine();
        ModuleInterface* modules = device_test::StartedModuleManager();
        ASSERT_NE(nullptr, modules);
        // The static runs its initialiser once per program, so later tests reuse the devices. A
        // failed load is remembered too, and every later test then stops at the assertion below.
        static const bool loaded = [modules] {
            if (!device_test::RegisterModules(*modules, kModules)) {
                return false;
            }
            // The device must stay alive after this block, since later tests use the same
            // instance. It is handed over by reference and not deleted here.
            Media::RegisterMedia(*new InputDevice(DEVICE_HDMI_IN, kHdmiPortType, "HdmiIn"), Parameters());
            Media::RegisterMedia(*new InputDevice(DEVICE_OPS_IN, kOpsPortType, "OpsIn"), Parameters());
            Media::RegisterMedia(*new InputDevice(DEVICE_TYPE_C, kTypeCPortType, "TypeCIn"), Parameters());
            return true;
        }();
        ASSERT_TRUE(loaded) << AllLogs();
        group_ = MediaStreamGroup::GetGroup(kType);
        ASSERT_NE(nullptr, group_);
        display_ = Display();
        ASSERT_NE(nullptr, display_) << AllLogs();
        // The display control outlives a single test, so a memc flag left by an earlier one has to
        // be reset.
        display_->SetIsSupportMemc(false);
        // Drops the lines of the set-up, because the tests check exact counts of log lines.
        ClearLog();
    }
    void TearDown() override
    {
        // Looked up again instead of using group_, since a test may have replaced the group by
        // unloading the module.
        if (MediaStreamGroup* group = MediaStreamGroup::GetGroup(kType)) {
            group->CleanUp();
        }
        (void)MediaConfigSetValue("MEDIACTRL.VISOURCESTATE", "1");
        (void)MediaConfigSetValue("VIDEO.VO.MOTIONFLUENCYMODE", "0");
        (void)MediaConfigSetValue("AUDIO.MINIPC_ENABLE", "0");
    }

    // Cast-in ports 4 and 5, placeholder ports and an HDMI port 10, all
    // linked; screen output 0 opens as engine 7, inputs as 100 + their port.
    void ScriptEngine()
    {
        // Also empties the list of recorded requests, so Submissions counts from zero after each
        // call.
        engine_.Reset();
        std::vector<NuviVideoInPortInfo> inputs;
        for (unsigned port : kCastPorts) {
            inputs.push_back(ViPort(port, kCastPortType, 1));
        }
        for (unsigned port : kVirtualPorts) {
            inputs.push_back(ViPort(port, VIRTUAL_IMAGE_PORT_TYPE, 1));
        }
        inputs.push_back(ViPort(kHdmiPort, kHdmiPortType, 1));
        inputs.push_back(ViPort(kOpsPort, kOpsPortType, 1, 0, 0, 0)); // no resolution yet
        inputs.push_back(ViPort(kTypeCPort, kTypeCPortType, 1));
        ListViPorts(engine_, inputs);
        ListVoPorts(engine_, {VoPort(0, 0, 1)});
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(kOutEngine)));
        // A handler and not a fixed answer, because the reply depends on the port in ulParam1:
        // opening port 12 returns 112.
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            return Reply(0, BytesOf(CaptureOf(static_cast<unsigned>(request.head.ulParam1))));
        });
    }

    // The display control of screen output 0.
    static DisplayInterface* Display()
    {
        ZOriza* screen = ZOriza::GetMedia(static_cast<int>(DEVICE_SCREEN));
        if (screen == nullptr) {
            return nullptr;
        }
        // The bare device type serves as the device id here, because port 0 adds nothing when
        // shifted into it.
        std::list<ZOrizaControl*> controls = screen->GetControllerByDeviceId(DEVICE_SCREEN);
        return controls.empty() ? nullptr : MediaInterface::InterfaceCast<DisplayInterface>(controls.front());
    }

    // A stream on a device, watched, optionally started.
    ZOrizaStream* Open(unsigned deviceId, bool start)
    {
        // The stream stays owned by the group. It goes with Release or with the CleanUp in
        // TearDown.
        MediaStream* stream = group_->CreateStream(deviceId);
        if (stream != nullptr) {
            // The watcher listens before the start, otherwise it would miss the first RUNNING
            // state.
            watcher_.Listen(*stream);
            if (start) {
                stream->Start();
                // An EXPECT is needed here, as GoogleTest's fatal assertions cannot be used in a
                // function that returns a value.
                EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << AllLogs();
            }
        }
        return stream;
    }

    // The group returns its slots, and an empty slot is a null pointer, so the size of the list
    // alone would count too many.
    size_t StreamCount()
    {
        std::vector<MediaStream*> slots = group_->GetStreamByType(kType);
        return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](MediaStream* s) { return s != nullptr; }));
    }

    // Counts the picture records sent to the video output since the last Reset. Writing a display
    // parameter does not add to it; a submission does.
    size_t Submissions() const { return engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC); }
    NuviVideoOutMultiPic LastSubmission() const
    {
        std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
        EXPECT_FALSE(sent.empty());
        // Without any submission the test is already marked as failed, and an empty record keeps
        // the caller from reading past the end.
        return sent.empty() ? NuviVideoOutMultiPic() : RecordOf(sent.back());
    }

    // Returns null when the source is not a capture, such as a placeholder image, so callers
    // assert on the result first.
    static VideoCapture* CaptureOfStream(ZOrizaStream& stream)
    {
        return dynamic_cast<VideoCapture*>(stream.SourceControl());
    }

    VideoEngineStandin engine_;
    MediaStreamGroup* group_ = nullptr;
    DisplayInterface* display_ = nullptr;
    // TearDown cleans up the streams before the fixture's members are destroyed, so no stream of
    // the group is left to call a destroyed watcher.
    Watcher watcher_;
};

// ------------------------------------------------------------------ module

TEST_F(LocalDisplayStreamTest, TheModuleRegistersTheLocalDisplayGroup)
{
    // the module manager opened it by its absolute path in the library folder
    void* handle = dlopen((MediaLibraryFolder() + "/" + kModule).c_str(), RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD, dlopen returns null unless the library is already loaded, so a handle
    // proves that the module manager loaded it. The call still adds a reference, which the dlclose
    // at the end gives back.
    ASSERT_NE(nullptr, handle);
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto unload = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle, MEDIA_MODULE_UNLOAD_ENTRY));
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);
    ModuleInterface::ModuleInf types;
    EXPECT_EQ(0, query("media_core_api_1_0", &types));
    EXPECT_EQ(std::vector<int>{kType}, types.types);

    // Unloading deletes the group and its streams; loading registers a new one.
    ASSERT_NE(nullptr, Open(CastIn(4), false));
    // Calls the module's own entry directly, past the module manager. From here until it is looked
    // up again, group_ points to a deleted object.
    unload(kType);
    EXPECT_EQ(nullptr, MediaStreamGroup::GetGroup(kType));
    ModuleInterface::LoadInf load2;
    EXPECT_EQ(0, load(&load2));
    EXPECT_EQ(std::vector<int>{kType}, load2.types);
    group_ = MediaStreamGroup::GetGroup(kType);
    ASSERT_NE(nullptr, group_);
    // The stream opened before the unload must not show up in the new group.
    EXPECT_EQ(0u, StreamCount());
    dlclose(handle);
}

// ------------------------------------------------------------------ build

TEST_F(LocalDisplayStreamTest, AStreamIsBuiltOnADeviceOrOnTheFirstPortOfAType)
{
    // One row per way to build a stream. byType chooses between the two factory calls, and value
    // is then a device type or a complete device id.
    struct Case {
        const char* name;
        bool byType;
        unsigned value;
        unsigned device;     // the source's device id; 0: no stream
        const char* logs[3]; // lines a refused build logs
    };
    const Case cases[] = {
        {"cast-in port", false, CastIn(5), CastIn(5), {}},
        {"first cast-in port", true, DEVICE_CAST_IN, CastIn(4), {}},
        {"placeholder", true, DEVICE_VIRTUAL_IN, DEVICE_VIRTUAL_IN, {}},
        {"unknown port", false, CastIn(9), 0, {"vi create failed.", "Create controller failed."}},
        {"no device of the type", true, DEVICE_CAMERA, 0,
         {"trace: No such device. DeviceType = 1010000.", "vi create failed.", "CreateController controller failed."}},
    };
    for (const Case& c : cases) {
        ClearLog();
        MediaStream* stream = c.byType ? group_->CreateStreamFromSource(static_cast<int>(c.value))
                                       : group_->CreateStream(c.value);
        if (c.device == 0) {
            EXPECT_EQ(nullptr, stream) << c.name;
            // Unused places in the row are null pointers, so a case may name fewer than three
            // lines.
            for (const char* line : c.logs) {
                if (line != nullptr) {
                    EXPECT_EQ(1u, Logged(line)) << c.name << "\n" << AllLogs();
                }
            }
            // A refused build must not keep a half-made stream in a slot. This works as a check
            // because each successful case releases its stream.
            EXPECT_EQ(0u, StreamCount()) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, stream) << c.name << "\n" << AllLogs();
        EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus()) << c.name;
        ASSERT_EQ(1u, stream->GetController().size()) << c.name;
        // A local display stream has a single control, which serves both as its source and as its
        // output.
        EXPECT_EQ(stream->SourceControl(), stream->OutputControl()) << c.name;
        EXPECT_EQ(c.device, stream->SourceControl()->GetDeviceId()) << c.name;
        // Frees the slot, so the next refused case can expect a count of 0.
        stream->Release();
    }
    // Neither of these two calls builds a stream, and each logs its refusal, which makes two
    // lines.
    EXPECT_EQ(nullptr, group_->CreateStream());
    EXPECT_EQ(nullptr, group_->CreateStream(1));
    EXPECT_EQ(2u, Logged("Not support this method")) << AllLogs();
}

// The limit counts streams and not ports: all hundred are built on the same cast-in type. Both
// factory calls are tried beyond it, so the refusal is logged twice while the count stays at 100.
TEST_F(LocalDisplayStreamTest, TheHundredAndFirstStreamIsRefused)
{
    for (int i = 0; i < 100; i++) {
        ASSERT_NE(nullptr, group_->CreateStreamFromSource(static_cast<int>(DEVICE_CAST_IN))) << i << AllLogs();
    }
    EXPECT_EQ(nullptr, group_->CreateStream(CastIn(4)));
    EXPECT_EQ(nullptr, group_->CreateStreamFromSource(static_cast<int>(DEVICE_CAST_IN)));
    EXPECT_EQ(2u, Logged("the number of stream exceeds the maximum.")) << AllLogs();
    EXPECT_EQ(100u, StreamCount());
}

// ------------------------------------------------------------------ run state

TEST_F(LocalDisplayStreamTest, StartRunsTheSourceAndStopAndSuspendStopIt)
{
    // The audio server runs for the whole program and keeps the requests of earlier tests, so only
    // the difference to this starting value means anything.
    const size_t links = AudioLinks(MSG_DEV_STREAM_CONNECT);
    ZOrizaStream* stream = Open(CastIn(4), false);
    ASSERT_NE(nullptr, stream);
    VideoCapture* capture = CaptureOfStream(*stream);
    ASSERT_NE(nullptr, capture);
    struct Step {
        const char* name;
        // A pointer to member lets one loop drive Start, Suspend and Stop.
        void (ZOrizaStream::*op)();
        ZOrizaStream::State state;
        ZOrizaControl::ControlState source;
    };
    const Step steps[] = {
        {"start", &ZOrizaStream::Start, ZOrizaStream::RUNNING, ZOrizaControl::RUNNING},
        {"suspend", &ZOrizaStream::Suspend, ZOrizaStream::SUSPEND, ZOrizaControl::STOPPED},
        {"start again", &ZOrizaStream::Start, ZOrizaStream::RUNNING, ZOrizaControl::RUNNING},
        {"stop", &ZOrizaStream::Stop, ZOrizaStream::STOP, ZOrizaControl::STOPPED},
    };
    // The steps depend on each other and must run in this order, since the second start proves
    // that a suspended stream can be resumed. After each step the state of the stream and that of
    // its source are compared.
    for (const Step& step : steps) {
        (stream->*step.op)();
        EXPECT_EQ(step.state, stream->RunStatus()) << step.name;
        EXPECT_EQ(step.source, capture->ControlStatus()) << step.name;
    }
    EXPECT_EQ((std::vector<ZOrizaStream::State>{ZOrizaStream::RUNNING, ZOrizaStream::SUSPEND, ZOrizaStream::RUNNING,
                                                ZOrizaStream::STOP}),
              watcher_.states);
    // the cast-in port has no audio input: local play is not set up
    EXPECT_EQ(4u, Logged("trace: device in4 doesn't exist")) << AllLogs();
    // Four attempts at local play were made above, yet no connect request may have reached the
    // audio server.
    EXPECT_EQ(links, AudioLinks(MSG_DEV_STREAM_CONNECT));
}

TEST_F(LocalDisplayStreamTest, AGoneSourceIsWaitedForAndRestartedByItsSizeUpdate)
{
    ZOrizaStream* stream = Open(CastIn(4), false);
    ASSERT_NE(nullptr, stream);
    VideoCapture* capture = CaptureOfStream(*stream);
    ASSERT_NE(nullptr, capture);
    capture->OnDestroy(); // the capture lost its input
    ASSERT_EQ(ZOrizaControl::IDLE, capture->ControlStatus());

    stream->Start();
    EXPECT_EQ(1u, Logged("Waiting device[0x1870400] resolution.")) << AllLogs();
    // Start returns without an error state. The stream remains in CREATE and remembers that it has
    // to run once the source reports back.
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());

    // an update without the size bit does not bring it back
    capture->SetViWidth(0);
    ClearLog();
    capture->DecoderStatus(0); // a size update
    EXPECT_EQ(1u, Logged("restart stream[" + Hex(stream->StreamId()) + "].")) << AllLogs();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, capture->ControlStatus());
    // The update that restarts the stream is used up by the restart and not passed on as a
    // resolution change.
    EXPECT_TRUE(watcher_.resolutions.empty());
}

TEST_F(LocalDisplayStreamTest, SourceUpdatesReachTheObserversOnlyWhileRunning)
{
    ZOrizaStream* stream = Open(CastIn(4), false);
    ASSERT_NE(nullptr, stream);
    VideoCapture* capture = CaptureOfStream(*stream);
    ASSERT_NE(nullptr, capture);
    // The stream has not been started, so the log shows its CREATE state as 1, and the observers
    // are left out.
    capture->DecoderStatus(0);
    EXPECT_EQ(1u, Logged("SourceUpdate RunStatus=1")) << AllLogs();
    EXPECT_TRUE(watcher_.resolutions.empty());

    stream->Start();
    capture->DecoderStatus(0);
    EXPECT_EQ(std::vector<unsigned>{VIDEO_SOURCE_UPDATE_SIZE}, watcher_.resolutions);
    stream->Stop();
    capture->DecoderStatus(0);
    // Still the single entry from the running phase, which shows that the update after Stop was
    // not forwarded.
    EXPECT_EQ(1u, watcher_.resolutions.size());

    // a placeholder source is not followed
    ZOrizaStream* placeholder = group_->CreateStreamFromSource(static_cast<int>(DEVICE_VIRTUAL_IN));
    ASSERT_NE(nullptr, placeholder);
    // The control's observer list is reached through a cast to its Subject base. The placeholder
    // has no observers, while the capture of the first stream has exactly that stream.
    EXPECT_EQ(0u, dynamic_cast<Subject<ZOrizaControl>*>(placeholder->SourceControl())->GetObservers().size());
    EXPECT_EQ(1u, dynamic_cast<Subject<ZOrizaControl>*>(stream->SourceControl())->GetObservers().size());
}

// ------------------------------------------------------------------ display entries
// (the display control shows capture inputs such as HDMI, not cast-in ports)

TEST_F(LocalDisplayStreamTest, APreviewNeedsARunningStreamAndPutsTheSourceOnTheScreen)
{
    ZOrizaStream* stream = Open(Hdmi(), false);
    ASSERT_NE(nullptr, stream);
    // The view is created with display off. StartPreview switches it on, so the picture still
    // appears below.
    std::unique_ptr<DisplayViewParam> view = View(0x55, false);
    EXPECT_EQ(-1, stream->StartPreview(*view));
    EXPECT_EQ(1u, Logged("Start preview failed stream[" + Hex(stream->StreamId()) + "] is not running"))
        << AllLogs();
    // The refusal must come before any contact with the engine.
    EXPECT_EQ(0u, Submissions());

    stream->Start();
    EXPECT_EQ(0, stream->StartPreview(*view)) << AllLogs();
    ASSERT_EQ(1u, Submissions());
    NuviVideoOutMultiPic shown = LastSubmission();
    ASSERT_EQ(1u, shown.picNum) << AllLogs();
    // Ties the picture to its source: HDMI port 10 was opened as input 110.
    EXPECT_EQ(CaptureOf(kHdmiPort), shown.subPic[0].fullParam.inputId);
    EXPECT_EQ(0x55u, shown.subPic[0].fullParam.winHandle);
    EXPECT_EQ(1920u, shown.subPic[0].fullParam.basePicInfo.width); // not resized on this platform
    EXPECT_EQ(std::vector<bool>{true}, watcher_.previews);

    EXPECT_EQ(0, stream->StopPreview());
    ASSERT_EQ(2u, Submissions());
    // A stop is itself a submission, one that carries no picture, and this is what clears the
    // screen.
    EXPECT_EQ(0u, LastSubmission().picNum);
    EXPECT_EQ((std::vector<bool>{true, false}), watcher_.previews);
    EXPECT_EQ(1u, Logged("stop preview succeed")) << AllLogs();

    // nothing left to hide: the display is not touched
    EXPECT_EQ(0, stream->StopPreview());
    EXPECT_EQ(2u, Submissions());

    // releasing a stream takes its picture off the screen
    ASSERT_EQ(0, stream->StartPreview(*view));
    ASSERT_EQ(1u, LastSubmission().picNum);
    stream->Release();
    // The count adds up as start, stop, start and release, so releasing hides the picture with
    // exactly one submission of its own.
    EXPECT_EQ(4u, Submissions());
    EXPECT_EQ(0u, LastSubmission().picNum);
    EXPECT_EQ(0u, StreamCount());
}

TEST_F(LocalDisplayStreamTest, DisplayParametersAreWrittenInAnyStateAndSubmittedOnASourceUpdate)
{
    ZOrizaStream* stream = Open(Hdmi(), false);
    ASSERT_NE(nullptr, stream);
    std::unique_ptr<DisplayViewParam> a = View(0xA1);
    std::unique_ptr<DisplayViewParam> b = View(0xB2);
    // The windows do not overlap, so neither view covers the other and both can be expected in the
    // submission.
    a->rect = {0, 0, 960, 540}; // two windows side by side
    b->rect = {960, 0, 960, 540};
    EXPECT_EQ(0, stream->SetDisplayParam(*a));
    // Writing a parameter is accepted before the stream has started, but sends nothing to the
    // engine.
    EXPECT_EQ(0u, Submissions());

    // written, not yet shown: a source update of the stopped stream submits nothing
    VideoCapture* capture = CaptureOfStream(*stream);
    capture->DecoderStatus(0);
    EXPECT_EQ(0u, Submissions());

    stream->Start();
    EXPECT_EQ(0, stream->SetDisplayParam(*b));
    // A source update of a running stream ends in RefreshDisplay, which submits everything written
    // so far, including the view written before Start.
    capture->DecoderStatus(0);
    EXPECT_EQ(1u, Logged("submit display success")) << AllLogs();
    ASSERT_EQ(1u, Submissions());
    NuviVideoOutMultiPic shown = LastSubmission();
    ASSERT_EQ(2u, shown.picNum);
    std::vector<u64> surfaces = {shown.subPic[0].fullParam.winHandle, shown.subPic[1].fullParam.winHandle};
    // The order of pictures within a submission is not part of what is tested, so the surfaces are
    // sorted before the comparison.
    std::sort(surfaces.begin(), surfaces.end());
    EXPECT_EQ((std::vector<u64>{0xA1, 0xB2}), surfaces);

    // erasing a surface frees its entry; the other one is still hidden by StopPreview
    EXPECT_EQ(0, stream->EraseDisplayParam(0xA1));
    EXPECT_EQ(0, stream->StopPreview());
    EXPECT_EQ(0u, LastSubmission().picNum);
    EXPECT_EQ(0, stream->StopPreview());
    // The second submission came from the first StopPreview. Erasing the surface made none, and
    // the last StopPreview found no entries.
    EXPECT_EQ(2u, Submissions());
}

// The display can drop its views while the stream still holds their ids. The next write must then
// give the old entry a new id and not only serve the new view.
TEST_F(LocalDisplayStreamTest, EntriesWhoseViewsTheDisplayDroppedGetNewOnes)
{
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    std::unique_ptr<DisplayViewParam> a = View(0xA1);
    a->rect = {0, 0, 960, 540};
    ASSERT_EQ(0, stream->StartPreview(*a));
    ASSERT_EQ(1u, LastSubmission().picNum);

    // a restarted video engine: the display forgets every view
    Media::OnBroadcastEvent(ZOriza::RESOURCE_EVENT);
    std::unique_ptr<DisplayViewParam> b = View(0xB2);
    b->rect = {960, 0, 960, 540};
    // Only B2 is passed in, but the call writes every entry again, and that brings A1 back.
    ASSERT_EQ(0, stream->SetDisplayParam(*b));
    CaptureOfStream(*stream)->DecoderStatus(0); // submits what is written
    NuviVideoOutMultiPic shown = LastSubmission();
    // One picture would mean that A1 had kept its dead id.
    ASSERT_EQ(2u, shown.picNum) << AllLogs();
}

TEST_F(LocalDisplayStreamTest, TheMotionFluencyModeRewritesTheEntriesOnlyOnADisplayThatSupportsIt)
{
    struct Case {
        const char* name;
        bool memc;
        // The start of the preview is the first submission. On a supporting display the mode
        // change adds a second one; otherwise the count stays at 1 and the show mode at 5.
        size_t submissions; // after the change
        u32 showMode;       // of the last submission
    };
    const Case cases[] = {
        {"supported", true, 2, 4},
        {"not supported", false, 1, 5},
    };
    for (const Case& c : cases) {
        ClearLog();
        // Both rows run in one test, so the recorded requests have to be emptied for the count to
        // start from zero again. ScriptEngine then restores the answers.
        engine_.Reset();
        ScriptEngine();
        // The previous row left the mode at 1. It must be back at 0 before the stream is opened,
        // or the preview would begin in the new mode.
        ASSERT_EQ(0u, MediaConfigSetValue("VIDEO.VO.MOTIONFLUENCYMODE", "0"));
        display_->SetIsSupportMemc(c.memc);
        ZOrizaStream* stream = Open(Hdmi(), true);
        ASSERT_NE(nullptr, stream);
        // The temporary view is destroyed at the end of this statement. That is allowed because
        // the stream stores its own copy.
        ASSERT_EQ(0, stream->StartPreview(*View(0x77)));
        ASSERT_EQ(1u, Submissions());
        EXPECT_EQ(5u, LastSubmission().subPic[0].fullParam.showMode) << c.name;

        ASSERT_EQ(0u, MediaConfigSetValue("VIDEO.VO.MOTIONFLUENCYMODE", "1"));
        // The test calls the listener directly after storing the value, so it need not wait for a
        // notification from the configuration server.
        dynamic_cast<ConfigListener*>(stream)->OnValueChange("VIDEO.VO.MOTIONFLUENCYMODE", "1");
        EXPECT_EQ(c.submissions, Submissions()) << c.name;
        EXPECT_EQ(c.showMode, LastSubmission().subPic[0].fullParam.showMode) << c.name;
        if (!c.memc) {
            EXPECT_EQ(1u, Logged("trace: current displayControl not support Memc. stream[" +
                                 Hex(stream->StreamId()) + "]"))
                << AllLogs();
        }
        // Ends this row's stream and its views before the next row opens another one on the same
        // port.
        stream->Release();
    }
    display_->SetIsSupportMemc(false);
}

// Here the mode is set before the stream exists, so the first submission must already carry it,
// with no later rewrite of the entries.
TEST_F(LocalDisplayStreamTest, APreviewStartedInMotionFluencyModeUsesItOnASupportingDisplay)
{
    ASSERT_EQ(0u, MediaConfigSetValue("VIDEO.VO.MOTIONFLUENCYMODE", "1"));
    display_->SetIsSupportMemc(true);
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, stream->StartPreview(*View(0x78)));
    EXPECT_EQ(4u, LastSubmission().subPic[0].fullParam.showMode);
    display_->SetIsSupportMemc(false);
}

// ------------------------------------------------------------------ sources

TEST_F(LocalDisplayStreamTest, SwitchingSourcesKeepsTheLastTenInTheHistory)
{
    // The switches alternate between ports 4 and 5. Eleven of them, from i = 0 to 10, end on port
    // 5, and each one adds the port that was left.
    ZOrizaStream* stream = Open(CastIn(4), true);
    ASSERT_NE(nullptr, stream);
    std::vector<unsigned> expected;
    for (int i = 0; i < 11; i++) {
        const unsigned from = i % 2 == 0 ? CastIn(4) : CastIn(5);
        const unsigned to = i % 2 == 0 ? CastIn(5) : CastIn(4);
        ASSERT_EQ(0, stream->UpdateSource(to)) << i << AllLogs();
        EXPECT_EQ(std::make_pair(from, to), watcher_.sources.back());
        expected.push_back(from);
    }
    // the running state went over to every new source
    EXPECT_EQ(ZOrizaControl::RUNNING, stream->SourceControl()->ControlStatus());
    // An odd number of switches that began on port 4 ends on port 5.
    EXPECT_EQ(CastIn(5), stream->SourceControl()->GetDeviceId());
    std::list<unsigned> history = stream->GetSourceHistory();
    // Eleven ports were left but ten are kept, so the oldest one, port 4 of the first switch, is
    // missing from the front.
    EXPECT_EQ(std::list<unsigned>(expected.begin() + 1, expected.end()), history);

    // the stream follows the source it switched to
    CaptureOfStream(*stream)->DecoderStatus(0);
    // Exactly one entry: the switches report themselves as source changes and not as resolutions,
    // and the new capture is observed once.
    EXPECT_EQ(std::vector<unsigned>{VIDEO_SOURCE_UPDATE_SIZE}, watcher_.resolutions);
}

// UpdateSource accepts a device id or the id of another stream. With a stream id both streams end
// up on the same control, and no second capture is made for the port.
TEST_F(LocalDisplayStreamTest, AStreamCanShowTheSourceOfAnotherStream)
{
    ZOrizaStream* first = Open(CastIn(4), true);
    ZOrizaStream* second = Open(CastIn(5), false);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(0, second->UpdateSource(first->StreamId())) << AllLogs();
    EXPECT_EQ(first->SourceControl(), second->SourceControl());
    EXPECT_EQ(std::list<unsigned>{CastIn(5)}, second->GetSourceHistory());

    // errors leave the shown source and the history as they are
    const unsigned missing = (first->StreamId() & 0x0fff0000u) | 0x63;
    // The id keeps the upper bits of a real stream id and takes 0x63, or 99, as its low part,
    // which neither of the two open streams has.
    EXPECT_EQ(-1, second->UpdateSource(missing));
    EXPECT_EQ(1u, Logged("inst is null, streamId:" + Hex(missing) + "!")) << AllLogs();
    // Port 9 is not in the scripted port list, so no control can be made for it.
    EXPECT_EQ(-1, second->UpdateSource(CastIn(9)));
    EXPECT_EQ(1u, Logged("update source controll failed")) << AllLogs();
    EXPECT_EQ(first->SourceControl(), second->SourceControl());
    // Still only the entry from the successful switch: the port being left is recorded only when
    // the switch works.
    EXPECT_EQ(1u, second->GetSourceHistory().size());
}

// ------------------------------------------------------------------ commands

TEST_F(LocalDisplayStreamTest, SetParametersRunsTheCommandsOfItsTable)
{
    ZOrizaStream* cast = Open(CastIn(4), true);
    ZOrizaStream* placeholder = group_->CreateStreamFromSource(static_cast<int>(DEVICE_VIRTUAL_IN));
    ASSERT_TRUE(cast != nullptr && placeholder != nullptr);
    struct Case {
        // A null json marks the row whose text is built in the loop from longName, as it is too
        // long to write out.
        const char* name;
        ZOrizaStream* stream;
        const char* json;
        int result;
        std::vector<std::string> logs;
    };
    // 64 KiB of one letter, to show that a class name passes through parsing and the callback
    // without being cut.
    const std::string longName(64 * 1024, 'c');
    // Broken JSON is an error, while valid JSON that is not an object does nothing and returns 0.
    // A queue id of -1 is turned into the unsigned 4294967295 and refused. Missing snapshot fields
    // fall back to queue 0, format 1 and size 0 by 0.
    const Case cases[] = {
        {"not json", cast, "{\"cmd\":", -1, {"GetJsonValue failed, streamId " + Hex(cast->StreamId()) + "."}},
        {"cut short", cast, R"({"cmd":"snapshot","width":)", -1,
         {"GetJsonValue failed, streamId " + Hex(cast->StreamId()) + "."}},
        {"not an object", cast, R"(["snapshot"])", 0, {}},
        {"no queue", cast, R"({"cmd":"snapshot","snapshotQueueId":-1})", -1,
         {"Snapshot failed queueId:4294967295", "Snapshot failed, queueId:0xffffffff fmt 1 width 0 height 0"}},
        {"unknown command", cast, R"({"cmd":"zoom"})", -1, {"no match cmd zoom"}},
        {"snapshot", cast, R"({"cmd":"snapshot","snapshotQueueId":9,"format":2,"width":640,"height":360})", 0,
         {"Snapshot succ, queueId:0x9 fmt 2 width 640 height 360"}},
        {"snapshot defaults", cast, R"({"cmd":"snapshot"})", 0, {"Snapshot succ, queueId:0 fmt 1 width 0 height 0"}},
        {"snapshot of a placeholder", placeholder, R"({"cmd":"snapshot","snapshotQueueId":9})", -1,
         {"controller type error", "Snapshot failed, queueId:0x9 fmt 1 width 0 height 0"}},
        {"camera preview, other operation", cast, R"({"cmd":"cameraPreview","operation":"drop"})", -1,
         {"no match member"}},
        {"application", cast, R"({"packageName":"org.demo","className":"Main"})", 0, {}},
        {"application without its class", cast, R"({"packageName":"org.demo"})", 0, {}},
        {"long application", cast, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        ClearLog();
        const std::string text =
            c.json != nullptr ? c.json : "{\"packageName\":\"org.long\",\"className\":\"" + longName + "\"}";
        Parameters parameters{text};
        EXPECT_EQ(c.result, c.stream->SetParameters(parameters)) << c.name;
        for (const std::string& line : c.logs) {
            EXPECT_EQ(1u, Logged(line)) << c.name << "\n" << AllLogs();
        }
    }
    // The row without a class name returned 0 but left no trace here, so an application is
    // reported only when both names are given.
    EXPECT_EQ((std::vector<std::string>{"org.demo/Main", "org.long/" + longName}), watcher_.applications);
    // the snapshots reached the capture of port 4 with the asked sizes
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_GET_SNAPSHOT);
    // Only the two accepted snapshots count. The one with the refused queue and the one on the
    // placeholder did not reach the engine.
    ASSERT_EQ(2u, sent.size()) << AllLogs();
    EXPECT_EQ(9u, sent[0].head.ulParam1);
    NuviVideoSnapshotParam asked;
    // The size is checked first, because the copy below reads a whole record.
    ASSERT_EQ(sizeof(asked), sent[0].data.size());
    memcpy(&asked, sent[0].data.data(), sizeof(asked));
    EXPECT_EQ(CaptureOf(4), asked.inputId);
    EXPECT_EQ(640u, asked.width);
    EXPECT_EQ(360u, asked.height);
}

TEST_F(LocalDisplayStreamTest, PrintStreamNamesTheStreamAndItsState)
{
    ZOrizaStream* stream = Open(CastIn(4), false);
    ASSERT_NE(nullptr, stream);
    char line[128];
    // The expected text depends on the exact padding: %#-13x writes a hexadecimal number with its
    // 0x prefix, left-aligned in 13 columns.
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", stream->StreamId(),
             static_cast<unsigned>(kType), stream->RunStatusString().c_str());
    EXPECT_EQ(std::string("[Local Display Stream]\r\n") + line, stream->PrintStream());
}

// ------------------------------------------------------------------ camera preview

class CameraPreviewTest : public LocalDisplayStreamTest {
protected:
    void SetUp() override
    {
        LocalDisplayStreamTest::SetUp();
        // The base SetUp has registered the device, so the lookup must come after it. The pointer
        // stays valid across tests, as the device is not released in between.
        hdmi_ = dynamic_cast<HdmiIn*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_HDMI_IN)));
        ASSERT_NE(nullptr, hdmi_);
        // The port's link state lives in the shared device, so each test begins by plugging it in.
        // The log is cleared afterwards to drop the lines this causes.
        Plug(1);
        ClearLog();
    }
    void TearDown() override
    {
        // The base clean-up comes first, so no previewing stream is left to react when the port is
        // plugged in again.
        LocalDisplayStreamTest::TearDown();
        Plug(1);
    }
    // The engine reports the HDMI port's link state.
    void Plug(int linkState)
    {
        NuviVideoInPortInfo info = ViPort(kHdmiPort, kHdmiPortType, linkState);
        // The address of a local variable travels as an integer, so the device has to read the
        // record before this call returns.
        hdmi_->RecvPluginEvent(reinterpret_cast<unsigned long>(&info));
    }
    void Resolution(int linkState)
    {
        // Reports 1280 by 720 and, like the plug event, carries a link state, so this event too
        // can say that the port is back.
        NuviVideoInPortInfo info = ViPort(kHdmiPort, kHdmiPortType, linkState, 1280, 720);
        hdmi_->RecvResolutionEvent(reinterpret_cast<unsigned long>(&info));
    }
    // Turns on the camera preview mode through the same command path a client uses. It returns the
    // command's result: 0 the first time, and -1 when the stream is already in that mode.
    static int Preview(ZOrizaStream& stream)
    {
        Parameters command{std::string(R"({"cmd":"cameraPreview","operation":"addListenPort"})")};
        return stream.SetParameters(command);
    }

    HdmiIn* hdmi_ = nullptr;
};

TEST_F(CameraPreviewTest, AnUnpluggedPortIsReplacedByABlackPlaceholderUntilItIsBack)
{
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, Preview(*stream)) << AllLogs();
    // The second request is refused and must not disturb the mode that is already active.
    EXPECT_EQ(-1, Preview(*stream));
    EXPECT_EQ(1u, Logged("Reinit camerapreview.")) << AllLogs();

    // a connect is only traced
    Plug(1);
    EXPECT_EQ(1u, Logged("trace: Only handle disconnect. devId:" + Hex(Hdmi()) + " state:1")) << AllLogs();
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType());

    Plug(0);
    EXPECT_EQ(1u, Logged("m_previewDeviceId " + Hex(Hdmi()) + " disconnect.")) << AllLogs();
    VirtualImage* placeholder = dynamic_cast<VirtualImage*>(stream->SourceControl());
    ASSERT_NE(nullptr, placeholder) << AllLogs();
    EXPECT_EQ(static_cast<unsigned>(MediaVirtualImage::BLACK), placeholder->GetImageType());
    // The placeholder carries the id of the port it stands for, while its own device id is a
    // different one, as the reported source change shows.
    EXPECT_EQ(Hdmi(), placeholder->GetSourceDeviceId());
    EXPECT_EQ(ZOrizaControl::RUNNING, placeholder->ControlStatus()); // took over the running state
    EXPECT_EQ(std::list<unsigned>{Hdmi()}, stream->GetSourceHistory());
    ASSERT_FALSE(watcher_.sources.empty());
    // The Watcher sees an ordinary source switch, with the HDMI port as the old source and the
    // placeholder as the new one.
    EXPECT_EQ(std::make_pair(Hdmi(), placeholder->GetDeviceId()), watcher_.sources.back());

    // a resolution event with the port linked again brings the port back
    Resolution(1);
    VideoCapture* port = dynamic_cast<VideoCapture*>(stream->SourceControl());
    ASSERT_NE(nullptr, port) << AllLogs();
    EXPECT_EQ(Hdmi(), port->GetDeviceId());
    EXPECT_EQ(ZOrizaControl::RUNNING, port->ControlStatus());
    // The second element is read from the history itself, so the comparison pins the length of two
    // and the HDMI port in front. The placeholder pointer is only tested for null, since its
    // object may be gone after the switch back.
    EXPECT_EQ((std::list<unsigned>{Hdmi(), placeholder == nullptr ? 0u : stream->GetSourceHistory().back()}),
              stream->GetSourceHistory());
    EXPECT_EQ(Hdmi(), watcher_.sources.back().second);

    // a second resolution event with the same link state changes nothing
    ClearLog();
    Resolution(1);
    EXPECT_EQ(1u, Logged("The plugstatus[1, 1] does not need to be change.")) << AllLogs();
    // The same pointer as before shows that no new control was made.
    EXPECT_EQ(port, stream->SourceControl());
}

// The unplug happens before the camera preview begins, so no event can announce it later. The link
// state has to be read when the mode is entered. The stream is not even started, which shows that
// the swap does not need a running stream.
TEST_F(CameraPreviewTest, APortUnpluggedWhenThePreviewBeginsStartsOnThePlaceholder)
{
    ZOrizaStream* stream = Open(Hdmi(), false);
    ASSERT_NE(nullptr, stream);
    Plug(0);
    ASSERT_EQ(0, Preview(*stream)) << AllLogs();
    EXPECT_EQ(static_cast<int>(DEVICE_VIRTUAL_IN), stream->SourceControl()->MediaType());
    EXPECT_EQ(std::list<unsigned>{Hdmi()}, stream->GetSourceHistory());

    // without camera preview, device events are ignored
    ZOrizaStream* plain = Open(CastIn(4), false);
    ASSERT_NE(nullptr, plain);
    // The callback is invoked directly with an empty format, as a device would do it. The stream
    // must return before using any of the arguments.
    dynamic_cast<MediaDeviceNotify*>(plain)->OnDevResolution(*hdmi_, Hdmi(), PortInfo::Format());
    EXPECT_EQ(1u, Logged("Not in camera preview,no need to handle.")) << AllLogs();
    EXPECT_EQ(CastIn(4), plain->SourceControl()->GetDeviceId());
}

// In camera preview mode the stream follows one particular port. A requested switch has to move
// that as well, or an unplug of the old port would still replace the picture.
TEST_F(CameraPreviewTest, ASourceSwitchInCameraPreviewFollowsTheNewPort)
{
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, Preview(*stream));
    EXPECT_EQ(0, stream->UpdateSource(CastIn(5)));
    EXPECT_EQ(1u, Logged("Update new DeviceId[" + Hex(CastIn(5)) + "]")) << AllLogs();
    EXPECT_EQ(CastIn(5), stream->SourceControl()->GetDeviceId());
    EXPECT_EQ(std::make_pair(Hdmi(), CastIn(5)), watcher_.sources.back());

    // the HDMI port is no longer the previewed one: its unplug is not shown
    ClearLog();
    // Port 10 is shown no longer, so its disconnect is only logged and the cast-in source stays.
    Plug(0);
    EXPECT_EQ(1u, Logged("plug out device not display. deviceId:" + Hex(Hdmi()) + ", previewDeviceId:" +
                         Hex(CastIn(5)) + "."))
        << AllLogs();
    EXPECT_EQ(CastIn(5), stream->SourceControl()->GetDeviceId());
}

// The camera state matters only while the previewed port is the current video source. The test
// switches the state off and on again, then makes another port the video source and checks that
// the state is ignored.
TEST_F(CameraPreviewTest, TheCameraStateOfThePreviewedVideoSourceSwitchesToAMutedPlaceholderAndBack)
{
    VideoSource* videoSource = new VideoSource();
    Media::RegisterMedia(*videoSource, Parameters());
    videoSource->current = ZOrizaDevice::GetDeviceInfo(Hdmi());
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, Preview(*stream)) << AllLogs();
    // The default of MEDIACTRL.VISOURCESTATE is 1, and with it the real port stays visible when
    // the mode is entered.
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType()); // camera state 1
    ConfigListener* listener = dynamic_cast<ConfigListener*>(stream);
    ASSERT_NE(nullptr, listener);

    // The stored value and the callback argument are kept equal, so the result does not depend on
    // which of them the stream reads.
    ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VISOURCESTATE", "0"));
    listener->OnValueChange("MEDIACTRL.VISOURCESTATE", "0");
    VirtualImage* muted = dynamic_cast<VirtualImage*>(stream->SourceControl());
    ASSERT_NE(nullptr, muted) << AllLogs();
    EXPECT_EQ(static_cast<unsigned>(MediaVirtualImage::MUTED), muted->GetImageType()) << AllLogs();

    // the same value again changes nothing
    listener->OnValueChange("MEDIACTRL.VISOURCESTATE", "0");
    // Comparing pointers shows that the placeholder was not replaced by an equal one.
    EXPECT_EQ(muted, stream->SourceControl());

    ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VISOURCESTATE", "1"));
    listener->OnValueChange("MEDIACTRL.VISOURCESTATE", "1");
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType()) << AllLogs();
    // One entry for the switch to the placeholder and one for the way back.
    EXPECT_EQ(2u, stream->GetSourceHistory().size());

    // a port that is not the video source ignores the camera state
    videoSource->current = ZOrizaDevice::GetDeviceInfo(CastIn(4));
    ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VISOURCESTATE", "0"));
    listener->OnValueChange("MEDIACTRL.VISOURCESTATE", "0");
    EXPECT_EQ(1u, Logged("Camera preview port is not video source, no need to handle.")) << AllLogs();
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType());
    // The media registry lasts for the whole program. A video source left in it would change the
    // local play results of later tests.
    Media::ForceRelease(static_cast<int>(DEVICE_VIDEO_SOURCE));
}

// ------------------------------------------------------------------ local play

TEST_F(LocalDisplayStreamTest, TheSourcesSoundPlaysLocallyWhileTheStreamRuns)
{
    // Both counters are taken before the stream is opened, because opening it with start set
    // already sends the connect request.
    const size_t connects = AudioLinks(MSG_DEV_STREAM_CONNECT);
    const size_t disconnects = AudioLinks(MSG_DEV_STREAM_DISCONNECT);
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    // The audio input is found through its name: port 10 leads to in10, which InputRecord gave the
    // audio port 0xaa000201.
    EXPECT_EQ(1u, Logged("set local play[1] success, deviceId[0x1030a00], sourceAudio[0xaa000201]")) << AllLogs();
    // The request reaches the audio server asynchronously, so the count is polled and not compared
    // once.
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return AudioLinks(MSG_DEV_STREAM_CONNECT) == connects + 1; }));

    stream->Stop();
    EXPECT_EQ(1u, Logged("set local play[0] success, deviceId[0x1030a00], sourceAudio[0xaa000201]")) << AllLogs();
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return AudioLinks(MSG_DEV_STREAM_DISCONNECT) == disconnects + 1; }));
}

// An HDMI input that is the current video source gets no local play when the stream starts. The
// video source is then released before Stop, so the stop runs its usual path.
TEST_F(LocalDisplayStreamTest, NoLocalPlayIsSetUpWhileAnHdmiInputIsTheVideoSource)
{
    VideoSource* videoSource = new VideoSource();
    Media::RegisterMedia(*videoSource, Parameters());
    videoSource->current = ZOrizaDevice::GetDeviceInfo(Hdmi());
    const size_t connects = AudioLinks(MSG_DEV_STREAM_CONNECT);
    const size_t disconnects = AudioLinks(MSG_DEV_STREAM_DISCONNECT);
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(1u, Logged("HDMI set as video source, no need to set audio local play")) << AllLogs();
    // Checks that the success line is absent too, since the notice above alone would not prove
    // that nothing was connected.
    EXPECT_EQ(0u, Logged("set local play[1] success, deviceId[0x1030a00], sourceAudio[0xaa000201]"));

    // stopping a port that was never stored still disconnects it
    Media::ForceRelease(static_cast<int>(DEVICE_VIDEO_SOURCE));
    stream->Stop();
    EXPECT_EQ(1u, Logged("set local play[0] success, deviceId[0x1030a00], sourceAudio[0xaa000201]")) << AllLogs();
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return AudioLinks(MSG_DEV_STREAM_DISCONNECT) == disconnects + 1; }));
    // Checked after the disconnect has arrived, so a connect request sent before it would have
    // been counted by now.
    EXPECT_EQ(connects, AudioLinks(MSG_DEV_STREAM_CONNECT));
}

// For the type-C input, local play also adds its audio port to the speaker's submix, so the
// recorded submix calls show when playing begins and ends.
TEST_F(LocalDisplayStreamTest, ATypeCInputKeepsPlayingWhileSuspendedInMiniPcMode)
{
    Speaker* speaker = new Speaker();
    Media::RegisterMedia(*speaker, Parameters());
    const size_t disconnects = AudioLinks(MSG_DEV_STREAM_DISCONNECT);
    ZOrizaStream* stream = Open(TypeC(), true);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(1u, Logged("set local play[1] success, deviceId[0x1090c00], sourceAudio[0xaa000202]")) << AllLogs();
    EXPECT_EQ(std::vector<std::string>{"0xaa000202 add"}, speaker->submix);

    // Has to be set before Suspend, which decides at that moment whether the sound goes on.
    ASSERT_EQ(0u, MediaConfigSetValue("AUDIO.MINIPC_ENABLE", "1"));
    stream->Suspend();
    EXPECT_EQ(ZOrizaStream::SUSPEND, stream->RunStatus());
    EXPECT_EQ(1u, Logged("miniPC mode enable, continue audio local play!")) << AllLogs();
    // The state changed to SUSPEND, but no remove call followed the add, so the sound is still
    // playing.
    EXPECT_EQ(1u, speaker->submix.size());

    // leaving mini-PC mode while suspended stops the local play
    ASSERT_EQ(0u, MediaConfigSetValue("AUDIO.MINIPC_ENABLE", "0"));
    // The stream remains suspended. Only the sound that was allowed to continue is stopped here,
    // with one disconnect and one remove.
    dynamic_cast<ConfigListener*>(stream)->OnValueChange("AUDIO.MINIPC_ENABLE", "0");
    EXPECT_EQ(1u, Logged("miniPc mode changed, [stop] audio local play!")) << AllLogs();
    EXPECT_EQ(1u, Logged("set local play[0] success, deviceId[0x1090c00], sourceAudio[0xaa000202]")) << AllLogs();
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return AudioLinks(MSG_DEV_STREAM_DISCONNECT) == disconnects + 1; }));
    EXPECT_EQ((std::vector<std::string>{"0xaa000202 add", "0xaa000202 remove"}), speaker->submix);

    // a running stream ignores the mode
    stream->Start();
    ClearLog();
    dynamic_cast<ConfigListener*>(stream)->OnValueChange("AUDIO.MINIPC_ENABLE", "0");
    EXPECT_EQ(0u, Logged("miniPc mode changed, [stop] audio local play!"));
    // Removes the recording speaker, so later tests run without a submix again.
    Media::ForceRelease(static_cast<int>(DEVICE_SPEAKER));
}

TEST_F(LocalDisplayStreamTest, AnOpsInputWithoutAResolutionIsReadyUntilItsSourceUpdate)
{
    ZOrizaStream* stream = Open(Ops(), false);
    ASSERT_NE(nullptr, stream);
    stream->Start();
    // The OPS port was scripted with no resolution, so Start stops at READY instead of RUNNING.
    EXPECT_EQ(ZOrizaStream::READY, stream->RunStatus());
    EXPECT_EQ(1u, Logged("No resolution [OpsIn]")) << AllLogs();
    // READY is not enough for a preview, which needs RUNNING.
    EXPECT_EQ(-1, stream->StartPreview(*View(0x99)));
    EXPECT_EQ(1u, Logged("Start preview failed stream[" + Hex(stream->StreamId()) + "] is not running"))
        << AllLogs();

    VideoCapture* capture = CaptureOfStream(*stream);
    ASSERT_NE(nullptr, capture);
    // Width and height are put in place before the update is reported, so the stream finds a
    // usable size when it reacts.
    capture->SetViWidth(1920);
    capture->SetViHeight(1080);
    capture->DecoderStatus(0);
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    EXPECT_EQ((std::vector<ZOrizaStream::State>{ZOrizaStream::READY, ZOrizaStream::RUNNING}), watcher_.states);
    // As with a lost source, the update that brings the stream to RUNNING is not also reported as
    // a resolution change.
    EXPECT_TRUE(watcher_.resolutions.empty());
}

TEST_F(LocalDisplayStreamTest, AViewOnAnotherDisplayFindsNoDisplayDevice)
{
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    std::unique_ptr<DisplayViewParam> view = View(0x31);
    view->screenId = 5; // a display control of the display device, which this system lacks
    EXPECT_EQ(-1, stream->StartPreview(*view));
    // Logged once, because StartPreview gives up at its own display lookup and does not go on to
    // SetPreviewParam, which would look again.
    EXPECT_EQ(1u, Logged("DEVICE_DISPLAY is null")) << AllLogs();
    EXPECT_EQ(1u, Logged("get display interface failed, displayinterface is null")) << AllLogs();
    EXPECT_EQ(0u, Submissions());
    // Observers hear of a preview only after a successful submission.
    EXPECT_TRUE(watcher_.previews.empty());
}

// Covers the other way into the muted state: the camera state stays at 0 throughout, and it is the
// video source that moves to the previewed port.
TEST_F(CameraPreviewTest, ThePreviewedPortBecomingTheVideoSourceWithTheCameraOffShowsTheMutedPlaceholder)
{
    VideoSource* videoSource = new VideoSource();
    Media::RegisterMedia(*videoSource, Parameters());
    videoSource->current = ZOrizaDevice::GetDeviceInfo(CastIn(4));
    // Set before the preview begins. It has no effect yet, since the video source is still cast-in
    // port 4.
    ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VISOURCESTATE", "0"));
    ZOrizaStream* stream = Open(Hdmi(), true);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, Preview(*stream)) << AllLogs();
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType()); // not the video source

    // a change between two other ports leaves the preview alone
    videoSource->Change(CastIn(4), CastIn(5));
    EXPECT_EQ(static_cast<int>(DEVICE_HDMI_IN), stream->SourceControl()->MediaType());
    // Neither entering the mode nor the change between the two cast-in ports caused a switch.
    EXPECT_TRUE(stream->GetSourceHistory().empty());

    videoSource->Change(CastIn(5), Hdmi());
    VirtualImage* muted = dynamic_cast<VirtualImage*>(stream->SourceControl());
    ASSERT_NE(nullptr, muted) << AllLogs();
    EXPECT_EQ(static_cast<unsigned>(MediaVirtualImage::MUTED), muted->GetImageType());
    // The single entry is the HDMI port that the placeholder replaced.
    EXPECT_EQ(std::list<unsigned>{Hdmi()}, stream->GetSourceHistory());
    Media::ForceRelease(static_cast<int>(DEVICE_VIDEO_SOURCE));
}

} // namespace
