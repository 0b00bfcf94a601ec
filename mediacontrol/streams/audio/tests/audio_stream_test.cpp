// The audio stream module loaded by name beside the real audio codec,
// microphone and speaker modules, with the log and configuration servers,
// the audio server's control task and the engine stand-in in the process. A small RTP channel media of the
// tests stands in for the channel module where the channel's side is what
// the case shows; a video-source media and a presentation stream group of
// the tests are the neighbours the streams talk to.
#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_encoder.h"
#include "audio_msg.h"
#include "audio_server_fixture.h"
#include "audio_test_support.h"
#include "codec_log_lines.h"
#include "media.h"
#include "media_device.h"
#include "media_config.h"
#include "media_device_notify.h"
#include "media_modules.h"
#include "media_stream.h"
#include "nuvi_audio.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_queue.h"
#include "speaker_manager.h"
#include "stream_test_rtp.h"

namespace {

using LogLines = codec_test::LogLines;
using nuvi::testing::AudioServerInProcess;
using nuvi::testing::WaitFor;
using stream_test::Hex;
using stream_test::TestRtpChannel;
using stream_test::TestRtpMedia;

// These numbers repeat the stream type defines of the module's internal header, which this test
// doesn't include. Both places have to agree, or the creation calls below would ask for types that
// no group serves.
const int kAudRaw = 0x4090000;
const int kAudDec = 0x4080000;
const int kAudEnc = 0x4070000;
const int kAudPlay = 0x40A0000;
const int kPresentationEnc = 0x4030000;
const int kPresentationDataEnc = 0x4050000;

// The microphone table the engine reports: name, port.
const u32 kAutoMic = 0xAA000101u;
const u32 kLineIn = 0xAA000102u;
const u32 kRca = 0xAA000103u;
const u32 kPontivar = 0xAA000104u;
// The order of the rows matters. Row 0 gets the kind handed to AnswerInputs and so plays the main
// microphone, and Pontivar as the fourth row is what makes kPontivarDevice end in 4. A row put in
// front of it would shift that id.
const struct {
    const char* name;
    u32 port;
} kMics[] = {{"AUTOMIC", kAutoMic}, {"LINE IN", kLineIn}, {"RCA", kRca}, {"Pontivar", kPontivar}};
// The microphone manager numbers its devices from its media id in table order.
const unsigned kPontivarDevice = 0x10E0004u;

// The first word of an input record. For the main microphone this kind decides whether a stream
// also mixes the video source's audio: with the built-in kind it stays out, with the other kind it
// joins.
const u32 kInputKindBuiltIn = 5;
const u32 kInputKindOther = 1;

// Borrowed from Modules, which owns the server. It is set in Modules::SetUp and cleared in its
// TearDown, and the helpers below use it without a null check, so they may run only between the
// two.
AudioServerInProcess* g_audio = nullptr;

u32 EngineId(u32 msgId) { return AudSerMsg2NAEMsg(msgId); }

// Overwrites four bytes in place, in the byte order of the host. The string isn't grown, so it
// must already reach at least offset + 4. The memcpy also spares the offset from having to be
// aligned.
void PutWord(std::string& record, size_t offset, u32 value) { memcpy(&record[offset], &value, sizeof(value)); }

// One input capability record: kind, port, name, plug managed.
std::string InputRecord(u32 kind, u32 port, const std::string& name)
{
    // The zero fill ends the copied name and leaves every word not set below at 0. The name has
    // the bytes from offset 8 up to 520, so it must stay shorter than 512 bytes to keep its
    // terminator.
    std::string record(NUVI_AUDIO_DEV_IN_CAPS_SIZE, '\0');
    PutWord(record, 0, kind);
    PutWord(record, 4, port);
    memcpy(&record[8], name.data(), name.size());
    PutWord(record, 520, 1);
    PutWord(record, 524, 1);
    PutWord(record, 544, 1);
    return record;
}

// The engine's answers for the microphone table; kind is the kind of the
// first input (the main microphone).
void AnswerInputs(u32 kind)
{
    auto& engine = g_audio->Engine();
    const u32 count = static_cast<u32>(sizeof(kMics) / sizeof(kMics[0]));
    // One engine message serves three questions, told apart by its first argument: 0 asks for the
    // number of inputs, 2 for the whole table and 4 for the record of one port. The three answers
    // must describe the same inputs.
    engine.SetArgAnswer(EngineId(MSG_SYS_GET_DEVICE_CAPS), 0, NAE_STANDIN_ANY_ARG, 0, 0, &count, sizeof(count));
    std::string all;
    for (size_t i = 0; i < count; i++) {
        // Only row 0 takes the kind under test. The other rows keep kInputKindOther, so a built-in
        // answer can come from the main microphone alone.
        const std::string one = InputRecord(i == 0 ? kind : kInputKindOther, kMics[i].port, kMics[i].name);
        all += one;
        engine.SetArgAnswer(EngineId(MSG_SYS_GET_DEVICE_CAPS), 4, static_cast<i32>(kMics[i].port), 0, 0, one.data(),
                            static_cast<u32>(one.size()));
        const u32 status[3] = {kMics[i].port, 1, 0};
        engine.SetArgAnswer(EngineId(MSG_GET_INPUT_DEV_STATUS), static_cast<i32>(kMics[i].port), NAE_STANDIN_ANY_ARG,
                            0, 0, status, sizeof(status));
    }
    // The table answer is keyed on the count as its second argument: with four microphones it
    // replies to the question (2, 4) with four records back to back, in the order of kMics.
    engine.SetArgAnswer(EngineId(MSG_SYS_GET_DEVICE_CAPS), 2, static_cast<i32>(count), 0, 0, all.data(),
                        static_cast<u32>(all.size()));
}

// Both line-in settings begin at 0, and AUDIO.LINEIN_REMOTEOUT at 0 keeps the line-in ports out of
// the mix. Tests that expect only the main microphone depend on this, so a test that changes the
// setting has to put it back.
const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="AUDIO.LINEIN_TYPE" access="RW" range="[0,9]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.LINEIN_REMOTEOUT" access="RW" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.MUTE" access="RW" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.OUTPUT_MODE" access="RW" range="[0,9]" group="audio"><val>0</val></cfg>
</ConfigTable>
)xml";

// The services, the audio server, the client and the modules, once per program.
class Modules : public ::testing::Environment {
public:
    // The steps build on one another: the log and configuration servers, then the audio server
    // with its prepared answers, the audio client, the queue map and at last the modules, which
    // use all of these.
    void SetUp() override
    {
        LogLines::Start();
        tmp_ = std::make_unique<nuvi::testing::TempDir>();
        nuvi::testing::StageConfigFiles(*tmp_, kDefaults);
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(*tmp_, "MCServer", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_EQ(0u, MediaConfigInit("MCServer", MEDIA_CONFIG_WATCH_MODULE, 0));
        audio_ = std::make_unique<AudioServerInProcess>();
        g_audio = audio_.get();
        audio_test::AnswerCapability(*audio_);
        // Set before the client and the modules start, so that whichever asks for the inputs first
        // finds the table in place.
        AnswerInputs(kInputKindOther);
        ASSERT_EQ(0u, NuviAudioClientInit());
        // A zero return from the init doesn't yet mean that the client can be used, so the set-up
        // polls until the ready check reports 1.
        ASSERT_TRUE(WaitFor([] { return NuviAudioCheckReady() == 1; }));
        // The queue map the decoders' queues are made in, named to the audio server.
        const char* map = OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("asq").c_str());
        ASSERT_NE(nullptr, map);
        ASSERT_EQ(0u, NuviAudioSetServerName(map));
        // The name travels to the audio server as a message. Waiting for its arrival keeps the
        // modules from making decoder queues before the server knows which map holds them.
        ASSERT_TRUE(g_audio->WaitForGot(MSG_RTP_SHM_SERVER_NAME, 1));
        // The stream module comes last because its streams open controls of the encoder, decoder,
        // microphone and speaker modules. No RTP channel module is loaded; a test that needs a
        // channel adds the test media with AddRtp.
        modules_ = new MediaModules("MCServer", "MCServer");
        for (const char* name : {"libnuvi_mediacontrol_codecs_audio.so", "libnuvi_mediacontrol_device_mic.so",
                                 "libnuvi_mediacontrol_device_speaker.so", "libnuvi_mediacontrol_stream_audio.so"}) {
            ASSERT_EQ(0, modules_->RegisterModule(name)) << name;
        }
    }
    void TearDown() override
    {
        // Runs opposite to SetUp: the modules go while the audio client and the servers still
        // answer, since closing their controls may need them.
        modules_->UnregisterModule();
        delete modules_;
        EXPECT_TRUE(nuvi::testing::EndConfigServerWrites());
        NuviAudioClientUninit();
        (void)OsShmAdvancedQueueDeinit("audio stream test");
        // Cleared before the server is destroyed, so the global doesn't point at a dead object.
        g_audio = nullptr;
        audio_.reset();
        (void)chdir("/");
        tmp_.reset();
    }

private:
    std::unique_ptr<nuvi::testing::TempDir> tmp_;
    std::unique_ptr<AudioServerInProcess> audio_;
    // Owned here but not by a smart pointer: TearDown calls UnregisterModule and then deletes it.
    MediaModules* modules_ = nullptr;
};

::testing::Environment* const g_modules = ::testing::AddGlobalTestEnvironment(new Modules);

// What a stream's server-side observer hears.
class Observer : public StreamCallback {
public:
    void RunStatus(ZOrizaStream&, ZOrizaStream::State state) override
    {
        // Callbacks may arrive on another thread than the test's, so the lists are written under
        // the mutex and a test takes the same mutex before it reads them.
        std::lock_guard<std::mutex> guard(mutex);
        states.push_back(state);
    }
    void FlowRequest(ZOrizaStream&, std::vector<RtpParameters::Flow>& flows) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // One entry is kept for each call, with a copy of its flows. A test can thus tell one
        // request with two flows from two requests with one flow.
        flowRequests.push_back(flows);
    }
    std::mutex mutex;
    std::vector<ZOrizaStream::State> states;                        // guarded by mutex
    std::vector<std::vector<RtpParameters::Flow>> flowRequests;      // guarded by mutex
};

// The video-source selector: its current source and its device observers.
class VideoSource : public Media, public VideoSouceManagerInterface {
public:
    VideoSource() : Media(static_cast<int>(DEVICE_VIDEO_SOURCE), "TestVideoSource"), port_(0x1010001u)
    {
        // The name ties this source to the microphone table: it equals the "RCA" row of kMics, and
        // that is why a started stream mixes kRca when this source is the current one.
        port_.UpdateDeviceInfo(R"({"deviceName":"RCA"})");
    }
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoSouceManagerInterface*>(this); }
    // Null stands for a selector that has no current source. Otherwise the pointer leads into this
    // object, so it is valid only as long as the media is registered and isn't the caller's to
    // free.
    PortInfo* GetCurSourceInfo() override { return hasSource ? &port_ : nullptr; }
    // The source switched, as the selector tells its observers.
    void Switch(unsigned oldId, unsigned newId)
    {
        // The observers are called directly on the caller's thread, so the tests can look at a
        // stream's ports as soon as Switch returns, without waiting.
        ForEachObserver<MediaDeviceNotify>([&](MediaDeviceNotify& n) { n.OnSourceChange(*this, oldId, newId); });
    }
    bool hasSource = true;

private:
    PortInfo port_;
};

// A presentation encode stream that keeps the events it was told.
class PresentationStream : public MediaStream {
public:
    PresentationStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
    void OnMediaStreamEvent(MediaStream& stream, MediaStream::EventType event) override
    {
        // An entry is the sender's stream id in hex, a blank and the event as a number, for
        // example the id followed by "0" for a start or "1" for a stop.
        events.push_back(Hex(stream.StreamId()) + " " + std::to_string(static_cast<int>(event)));
    }
    std::vector<std::string> events;
};

class PresentationGroup : public MediaStreamGroup {
public:
    explicit PresentationGroup(int type) : MediaStreamGroup(type, 2) {}
    MediaStream* CreateStream() override
    {
        // An id of 0 means that the group has none left, and then no stream is made. The group has
        // two slots, while the tests create a single stream in each.
        unsigned id = GenerateId();
        return id == 0 ? nullptr : new PresentationStream(*this, id);
    }
};

class AudioStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log and the engine's answers outlive a single test because the services are started
        // once per program. Clearing the log keeps Logged from finding an earlier test's line, and
        // AnswerInputs undoes a changed kind or count.
        LogLines::Clear();
        AnswerInputs(kInputKindOther);
    }
    void TearDown() override
    {
        // The streams go first, while the media behind their controls are still registered. The
        // presentation groups go last, because a raw stream still tells their streams of its stop
        // while it is released.
        for (int type : {kAudRaw, kAudDec, kAudEnc, kAudPlay}) {
            for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
                stream->Release();
            }
            EXPECT_TRUE(ZOrizaStream::GetStream(type).empty()) << std::hex << type;
        }
        for (int id : {MEDIA_RTP_CHANNEL, static_cast<int>(DEVICE_VIDEO_SOURCE)}) {
            // Tests add these media only when they need them, so either may be absent. They are
            // made with new and not deleted by the tests; this is where they leave the registry.
            if (Media::GetRegisterMedia(id) != nullptr) {
                Media::ForceRelease(id);
            }
        }
        for (int type : {kPresentationEnc, kPresentationDataEnc}) {
            MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
            if (group != nullptr) {
                group->Shutdown();
            }
        }
    }

    TestRtpMedia& AddRtp()
    {
        // The media has to be registered before a stream is created, since the build of both
        // stream kinds opens an RTP channel and fails without one. The returned reference holds
        // until TearDown releases the media.
        auto* rtp = new TestRtpMedia();
        Media::RegisterMedia(*rtp, Parameters());
        return *rtp;
    }
    VideoSource& AddVideoSource()
    {
        auto* source = new VideoSource();
        Media::RegisterMedia(*source, Parameters());
        return *source;
    }

    static MediaStreamGroup& Group(int type)
    {
        MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
        EXPECT_NE(nullptr, group) << std::hex << type;
        return *group;
    }
    static AudioEncoder* Encoder(ZOrizaStream& stream)
    {
        return dynamic_cast<AudioEncoder*>(stream.GetController(MEDIA_AUDIO_ENCODER));
    }
    // The ports the stream's encoder mixes.
    static std::vector<u32> Sources(ZOrizaStream& stream)
    {
        std::vector<u32> ports;
        AudioEncoder* encoder = Encoder(stream);
        // A receive stream has no encoder and gives an empty list. The codec start test relies on
        // this when it checks the ports of a kAudDec stream too.
        if (encoder != nullptr) {
            for (const AudioEncoder::ConnectedPort& p : encoder->Sources()) {
                ports.push_back(p.port);
            }
        }
        // Sorting makes the result independent of the order in which the ports were connected.
        // Expected lists must therefore be written in ascending port order, as kMics is.
        std::sort(ports.begin(), ports.end());
        return ports;
    }
    static std::vector<int> ChainTypes(ZOrizaStream& stream)
    {
        std::vector<int> types;
        // The order is kept on purpose of the comparison: callers check the chain from its source
        // to its output, for example microphone, encoder, channel.
        for (ZOrizaControl* control : stream.GetController()) {
            types.push_back(control->MediaType());
        }
        return types;
    }
    static size_t OpenControls(int media)
    {
        // A media that isn't registered counts as 0 open controls, so a result of 0 alone doesn't
        // show that the media exists.
        ZOriza* found = ZOriza::GetMedia(media);
        return found != nullptr ? found->GetController().size() : 0;
    }
    static bool Logged(const std::string& line) { return LogLines::Logged(line); }
};

// ---------------------------------------------------------------- module entry

TEST_F(AudioStreamTest, ModuleQueryListsItsFourTypesAndLoadingRegisteredAGroupForEach)
{
    // RTLD_NOLOAD returns a handle only if the library is already in the process. The test so
    // calls the very copy that Modules loaded, with its registered groups, and gets null instead
    // of a fresh copy otherwise.
    void* handle = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_mediacontrol_stream_audio.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    ASSERT_NE(nullptr, query);
    // The module ignores the version, so the right one, an empty one and null must give the same
    // answer.
    for (const char* version : {MEDIA_CORE_API_VERSION, "", static_cast<const char*>(nullptr)}) {
        ModuleInterface::ModuleInf info;
        // The 1 put in beforehand shows that the query appends to the list and doesn't replace it.
        info.types.push_back(1);
        EXPECT_EQ(0, query(version, &info));
        EXPECT_EQ((std::vector<int>{1, kAudRaw, kAudDec, kAudEnc, kAudPlay}), info.types);
    }
    EXPECT_EQ(-1, query(MEDIA_CORE_API_VERSION, nullptr));
    dlclose(handle);

    for (int type : {kAudRaw, kAudDec, kAudEnc, kAudPlay}) {
        EXPECT_EQ(type, Group(type).GroupType());
    }
}

TEST_F(AudioStreamTest, UnloadShutsDownOnlyTheGroupOfItsType)
{
    void* handle = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_mediacontrol_stream_audio.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto unload = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle, MEDIA_MODULE_UNLOAD_ENTRY));
    ASSERT_TRUE(load != nullptr && unload != nullptr);

    AddRtp();
    ASSERT_NE(nullptr, ZOrizaStream::CreateStream(kAudPlay));
    // Kept for comparison: after the unload and after the second load the encode type must still
    // have this same group object.
    MediaStreamGroup* enc = MediaStreamGroup::GetGroup(kAudEnc);
    unload(0x4010000);  // a type of another module: nothing
    unload(kAudPlay);
    EXPECT_EQ(nullptr, MediaStreamGroup::GetGroup(kAudPlay));
    EXPECT_EQ(enc, MediaStreamGroup::GetGroup(kAudEnc));
    EXPECT_EQ(0u, OpenControls(MEDIA_AUDIO_ENCODER));  // the stream went with its group
    // The first unload removed the group, so this call finds none for the type and returns without
    // doing anything.
    unload(kAudPlay);                                   // not registered any more

    // Loading again registers the missing group and reports every type.
    ModuleInterface::LoadInf info;
    // Load makes four groups again. Three types are still registered, so their new groups are
    // refused and deleted, and only the play group stays. The type is reported in either case,
    // which is why four types come back. This also restores the play group for the tests that
    // follow.
    EXPECT_EQ(0, load(&info));
    EXPECT_EQ((std::vector<int>{kAudRaw, kAudDec, kAudEnc, kAudPlay}), info.types);
    EXPECT_NE(nullptr, MediaStreamGroup::GetGroup(kAudPlay));
    EXPECT_EQ(enc, MediaStreamGroup::GetGroup(kAudEnc));  // a registered group stays
    EXPECT_EQ(-1, load(nullptr));
    dlclose(handle);
}

// ---------------------------------------------------------------- creation

TEST_F(AudioStreamTest, CreationFormsEachGroupDoesNotOfferAreRefused)
{
    const struct {
        int type;
        bool fromSource;
        const char* message;
    } cases[] = {
        {kAudEnc, false, "not support."},
        {kAudPlay, true, "not support."},
        {kAudDec, false, "create fork is not supported!"},
        {kAudRaw, true, "create from source is not supported!"},
    };
    // With a channel media present, a refusal can't come from a missing RTP channel; it has to
    // come from the creation form itself.
    AddRtp();
    for (const auto& c : cases) {
        // Both encode cases expect the same text, so without clearing, the line of the first would
        // also satisfy the second.
        LogLines::Clear();
        // The type of the second argument picks the form. The plain 1 is an int and reaches the
        // integer form, which neither group offers, whereas the unsigned kPontivarDevice used
        // further down is taken as a device id and builds an encode stream.
        ZOrizaStream* stream = c.fromSource ? ZOrizaStream::CreateStreamFromSource(c.type, 1)
                                            : ZOrizaStream::CreateStream(c.type, 1);
        EXPECT_EQ(nullptr, stream) << std::hex << c.type;
        EXPECT_TRUE(Logged(c.message)) << c.message;
        EXPECT_TRUE(ZOrizaStream::GetStream(c.type).empty());
    }
}

TEST_F(AudioStreamTest, BuildWithoutAnRtpChannelReleasesTheHalfBuiltStream)
{
    // No AddRtp here, on purpose of the case: the encode build opens the microphone and the
    // encoder before it asks for the channel, so it fails with two controls already open.
    ASSERT_EQ(nullptr, ZOrizaStream::CreateStream(kAudEnc));
    EXPECT_TRUE(Logged("create rtp control failed!"));
    EXPECT_TRUE(Logged("stream init err."));
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kAudDec));
    EXPECT_TRUE(Logged("rtp channel create failed."));
    EXPECT_TRUE(Logged("audio dec create controller failed!"));
    for (int type : {kAudEnc, kAudDec}) {
        EXPECT_TRUE(ZOrizaStream::GetStream(type).empty());
    }
    // the microphone and encoder it had opened are closed again
    EXPECT_EQ(0u, OpenControls(static_cast<int>(DEVICE_MIC)));
    EXPECT_EQ(0u, OpenControls(MEDIA_AUDIO_ENCODER));
}

TEST_F(AudioStreamTest, EncodeBuildWhoseChannelRefusesTheQueuesIsReleased)
{
    TestRtpMedia& rtp = AddRtp();
    // Has to be set before the stream is created, because the channel makes its queues during the
    // build and not at start.
    rtp.refuseQueue = true;
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kAudEnc));
    EXPECT_TRUE(Logged("audio enc create que failed:-1!"));
    EXPECT_TRUE(Logged("audio enc stream connect failed!"));
    EXPECT_TRUE(Logged("stream init err."));
    EXPECT_TRUE(ZOrizaStream::GetStream(kAudEnc).empty());
    // The channel had been opened before it refused the queues, so an empty list shows that the
    // failed build closed it again.
    EXPECT_TRUE(rtp.channels.empty());
}

TEST_F(AudioStreamTest, EncodeStreamJoinsMicrophoneEncoderAndASendAudioChannel)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    EXPECT_EQ(static_cast<unsigned>(kAudEnc), GetStreamType(stream->StreamId()));
    EXPECT_EQ((std::vector<int>{static_cast<int>(DEVICE_MIC), MEDIA_AUDIO_ENCODER, MEDIA_RTP_CHANNEL}),
              ChainTypes(*stream));
    TestRtpChannel* channel = rtp.Last();
    ASSERT_NE(nullptr, channel);
    const std::vector<unsigned> queues = channel->Queues();
    // One queue carries the data and the other the control messages; both are made by the channel
    // and then handed to the encoder.
    ASSERT_EQ(2u, queues.size());
    const std::vector<std::string> lines = channel->Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ("direction 1", lines[0]);
    EXPECT_EQ("type 0", lines[1]);
    // data queue, pool, control queue: the same list on both sides
    EXPECT_EQ("connect 0x2000000 " + Hex(queues[0]) + " 0x77 " + Hex(queues[1]), lines[4]);
    // The print pads its values to 13 characters on the right. "0x4070000" has 9, so four blanks
    // of padding and one separating blank make the five in front of queEnc2Rtp.
    EXPECT_EQ("[Audio Encoder Stream]\r\nstreamId: " + Hex(stream->StreamId()) +
                  std::string(13 - Hex(stream->StreamId()).size(), ' ') + " streamType: 0x4070000     queEnc2Rtp: " +
                  Hex(queues[0]) + std::string(13 - Hex(queues[0]).size(), ' ') + " runStatus: CREATE\r\n",
              stream->PrintStream());
}

TEST_F(AudioStreamTest, GroupsRefuseAStreamBeyondTheirSlots)
{
    AddRtp();
    // The counts repeat AUD_DEC_STREAM_SLOTS and AUD_ENC_STREAM_SLOTS of the module. The encode
    // group reports a full table with its own message, so the texts differ.
    const struct {
        int type;
        size_t slots;
        const char* message;
    } cases[] = {
        {kAudDec, 20, "the number of stream exceeds the maximum."},
        {kAudEnc, 28, "audio enc stream, get streamId failed!"},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.slots; i++) {
            ASSERT_NE(nullptr, ZOrizaStream::CreateStream(c.type)) << std::hex << c.type << " " << i;
        }
        // The message must come from the one creation beyond the limit, not from the ones that
        // filled the slots.
        LogLines::Clear();
        EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(c.type));
        EXPECT_TRUE(Logged(c.message));
        EXPECT_EQ(c.slots, ZOrizaStream::GetStream(c.type).size());
    }
}

// ---------------------------------------------------------------- encode start and ports

TEST_F(AudioStreamTest, StartConnectsTheMainMicrophoneAndStopReleasesEveryPort)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    Observer observer;
    // The observer must listen before Start, or it would miss the change to RUNNING that the last
    // check expects.
    observer.Listen(*stream);
    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    for (ZOrizaControl* control : stream->GetController()) {
        EXPECT_EQ(ZOrizaControl::RUNNING, control->ControlStatus()) << std::hex << control->MediaType();
    }
    const std::vector<unsigned> queues = rtp.Last()->Queues();
    const std::vector<std::string> lines = rtp.Last()->Lines();
    // The activation is searched for anywhere in the channel's journal, so the test demands that
    // both queues were switched on but not in which order.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "activate " + Hex(queues[0]) + " on"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "activate " + Hex(queues[1]) + " on"));
    // no video source selector is registered: its port is not found
    EXPECT_EQ((std::vector<u32>{kAutoMic}), Sources(*stream));
    EXPECT_TRUE(Logged("viSrcInterface nullpoint"));
    // 0xffffffff is the value for "no port". The failed source port is only logged: the stream is
    // still RUNNING and keeps its main microphone.
    EXPECT_TRUE(Logged("enable audioIn[0xffffffff][1] failed, sourceDeviceId[0x10b0000]"));

    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_TRUE(Sources(*stream).empty());
    EXPECT_EQ(ZOrizaControl::STOPPED, stream->SourceControl()->ControlStatus());
    std::lock_guard<std::mutex> guard(observer.mutex);
    EXPECT_EQ((std::vector<ZOrizaStream::State>{ZOrizaStream::RUNNING, ZOrizaStream::STOP}), observer.states);
}

TEST_F(AudioStreamTest, VideoSourceAudioIsMixedOnlyWithoutABuiltInMicrophone)
{
    AddRtp();
    VideoSource& source = AddVideoSource();
    const struct {
        u32 mainKind;
        std::vector<u32> ports;
    } cases[] = {
        {kInputKindOther, {kAutoMic, kRca}},  // the current source is named "RCA"
        {kInputKindBuiltIn, {kAutoMic}},
    };
    for (const auto& c : cases) {
        // The answer is changed between rounds without reloading a module. That works because the
        // stream asks for the kind of the main microphone again when it starts.
        AnswerInputs(c.mainKind);
        ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        stream->Start();
        EXPECT_EQ(c.ports, Sources(*stream)) << c.mainKind;
        // Released inside the loop, so the next round begins with a new stream and no ports left
        // from this one.
        stream->Release();
    }
    (void)source;
}

TEST_F(AudioStreamTest, VideoSourceSwitchMovesThePortOfARunningStream)
{
    AddRtp();
    VideoSource& source = AddVideoSource();
    // Without a current source, Start adds no video source port. The list then holds only the main
    // microphone, and what Switch changes can be seen by itself.
    source.hasSource = false;
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();

    // not running: nothing moves
    source.Switch(DEVICE_MIC, DEVICE_SCREEN_IN);
    EXPECT_TRUE(Logged("no need to change main audio stream."));
    EXPECT_TRUE(Sources(*stream).empty());

    stream->Start();
    ASSERT_EQ((std::vector<u32>{kAutoMic}), Sources(*stream));
    // The switch before Start logged the "no need" line, which would make the EXPECT_FALSE below
    // fail if it were still in the log.
    LogLines::Clear();
    source.Switch(DEVICE_MIC, DEVICE_SCREEN_IN);  // the main microphone's audio gives way to the screen's
    EXPECT_EQ((std::vector<u32>{kPontivar}), Sources(*stream));
    EXPECT_FALSE(Logged("no need to change main audio stream."));

    // the same id twice, and a built-in microphone: nothing moves
    source.Switch(DEVICE_SCREEN_IN, DEVICE_SCREEN_IN);
    // The stream was started with the other kind, so the refusal of the next switch shows that the
    // kind is read at the switch and not remembered from Start.
    AnswerInputs(kInputKindBuiltIn);
    source.Switch(DEVICE_SCREEN_IN, DEVICE_MIC);
    EXPECT_EQ((std::vector<u32>{kPontivar}), Sources(*stream));
}

TEST_F(AudioStreamTest, SourceDeviceWithAVirtualMicrophoneIsMixedUntilStop)
{
    AddRtp();
    // The device id names the fourth microphone, which becomes the source control of the stream.
    // Its port kPontivar is mixed in addition to the main microphone and doesn't replace it.
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc, kPontivarDevice);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    EXPECT_EQ(kPontivarDevice, stream->SourceControl()->GetDeviceId());
    stream->Start();
    EXPECT_EQ((std::vector<u32>{kAutoMic, kPontivar}), Sources(*stream));
    stream->Stop();
    EXPECT_TRUE(Sources(*stream).empty());
    stream->Stop();  // a second stop: no port left to release, no error
    EXPECT_FALSE(Logged("connect pontivar failed! port = 0xaa000104."));
}

TEST_F(AudioStreamTest, StartStopsAtTheFirstControlThatDoesNotRun)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    // Set after the creation, so the build succeeds and only the start of the channel is refused.
    rtp.refuseStart = true;
    stream->Start();
    EXPECT_TRUE(Logged("audio enc start rtp failed:0x1!"));
    // The stream becomes RUNNING only when its controls run. The start order is microphone,
    // channel, encoder and then the ports, so a failure at the channel leaves the first running
    // and the rest untouched.
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    // what started before stays started; the encoder was not started, no port joined
    EXPECT_EQ(ZOrizaControl::RUNNING, stream->SourceControl()->ControlStatus());
    EXPECT_EQ(ZOrizaControl::CREATED, stream->GetController(MEDIA_AUDIO_ENCODER)->ControlStatus());
    EXPECT_TRUE(Sources(*stream).empty());
}

TEST_F(AudioStreamTest, ReleaseDestroysBothQueuesOnTheChannelWithoutStopping)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudPlay);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    stream->Start();
    const std::vector<unsigned> queues = rtp.Last()->Queues();
    ASSERT_EQ(2u, queues.size());
    // The journal is read from the media, because the channel and its own list are gone after
    // Release. The size noted here cuts off the earlier entries; what remains must be the two
    // destroy lines and nothing else, so a "stop" would fail the test.
    const size_t before = rtp.Journal().size();
    stream->Release();
    EXPECT_TRUE(ZOrizaStream::GetStream(kAudPlay).empty());
    EXPECT_TRUE(rtp.channels.empty());
    const std::vector<std::string> journal = rtp.Journal();
    EXPECT_EQ((std::vector<std::string>{"destroy " + Hex(queues[0]), "destroy " + Hex(queues[1])}),
              std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()));
}

TEST_F(AudioStreamTest, LineInPortsJoinASendStreamAtStartWhenTheSettingsAskForThem)
{
    AddRtp();
    // The line-in ports need both settings, AUDIO.LINEIN_REMOTEOUT at 1 and AUDIO.LINEIN_TYPE at
    // 0, and a stream of the send type. The other three rows break one of these conditions at a
    // time.
    const struct {
        const char* remoteOut;
        const char* lineInType;
        int type;
        std::vector<u32> ports;
    } cases[] = {
        {"1", "0", kAudEnc, {kAutoMic, kLineIn, kRca}},
        {"1", "1", kAudEnc, {kAutoMic}},
        {"0", "0", kAudEnc, {kAutoMic}},
        {"1", "0", kAudPlay, {kAutoMic}},  // a play stream never takes them
    };
    for (const auto& c : cases) {
        // The settings are written before the stream exists, so the ports found later were joined
        // by Start and not by a change notification to a running stream.
        ASSERT_EQ(0u, MediaConfigSetValue("AUDIO.LINEIN_REMOTEOUT", c.remoteOut));
        ASSERT_EQ(0u, MediaConfigSetValue("AUDIO.LINEIN_TYPE", c.lineInType));
        ZOrizaStream* stream = ZOrizaStream::CreateStream(c.type);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        stream->Start();
        EXPECT_EQ(c.ports, Sources(*stream)) << c.remoteOut << c.lineInType << std::hex << c.type;
        stream->Stop();
        EXPECT_TRUE(Sources(*stream).empty());
        stream->Release();
    }
    // The configuration server keeps values from one test to the next, and SetUp doesn't reset
    // them. Left at 1, this would add the line-in ports to the send streams of later tests.
    ASSERT_EQ(0u, MediaConfigSetValue("AUDIO.LINEIN_REMOTEOUT", "0"));
}

TEST_F(AudioStreamTest, ABrokenInputCountCountsAsNoBuiltInMicrophone)
{
    AddRtp();
    AddVideoSource();
    // Two kinds of unusable count: one with every bit set and one that is an ordinary but too
    // large number. Both must end in the same error line.
    const u32 counts[] = {0xFFFFFFFFu, 257u};
    for (u32 count : counts) {
        // Only the answer for the count is replaced. The table, record and status answers stay, so
        // the ports can still be looked up by name; the next SetUp puts the count back.
        g_audio->Engine().SetArgAnswer(EngineId(MSG_SYS_GET_DEVICE_CAPS), 0, NAE_STANDIN_ANY_ARG, 0, 0, &count,
                                       sizeof(count));
        LogLines::Clear();
        ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        stream->Start();
        EXPECT_TRUE(Logged("NuviAudioGetInputDevNums error")) << count << LogLines::Dump();
        // the video source's audio is mixed as without a built-in microphone
        EXPECT_EQ((std::vector<u32>{kAutoMic, kRca}), Sources(*stream)) << count;
        stream->Release();
    }
}

// ---------------------------------------------------------------- encode events

TEST_F(AudioStreamTest, EncoderBandwidthBecomesOneFlowRequest)
{
    AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    Observer observer;
    observer.Listen(*stream);
    AudioEncoder* encoder = Encoder(*stream);
    ASSERT_NE(nullptr, encoder);
    // The value is fed in at the encoder, which passes it to its observers; the stream is one of
    // them and turns it into the flow request. This happens within the call, so no wait is needed.
    encoder->RecvBandwidthNotify(48000);
    std::lock_guard<std::mutex> guard(observer.mutex);
    ASSERT_EQ(1u, observer.flowRequests.size());
    ASSERT_EQ(1u, observer.flowRequests[0].size());
    // The encoder knows only a rate. The ssrc of 0 and the empty address show that the stream
    // leaves the other fields of the flow unset.
    EXPECT_EQ(0u, observer.flowRequests[0][0].ssrc);
    EXPECT_EQ(48000u, observer.flowRequests[0][0].rate);
    EXPECT_TRUE(observer.flowRequests[0][0].remoteIp.empty());
}

TEST_F(AudioStreamTest, FecAdjustmentReachesTheEncoderAsARemoteLossRecord)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    // The audio server keeps the messages of the whole program run, so the test waits for one more
    // than it had before and then reads the last.
    const size_t before = g_audio->Got(MSG_REMOTE_PKT_LOSS).size();
    RtpParameters::Fec fec;
    fec.lossRate = 12.5f;
    fec.consecutiveLost = 3;
    // Raised as a notification of the channel, so it takes the path through the stream's
    // registration as an observer; calling the stream directly would not prove that.
    rtp.Last()->Raise([&](RtpNotify& n, TestRtpChannel& c) { n.RecvAdjustFec(c, fec); });
    ASSERT_TRUE(g_audio->WaitForGot(MSG_REMOTE_PKT_LOSS, before + 1));
    const std::string data = g_audio->Got(MSG_REMOTE_PKT_LOSS).back();
    ASSERT_GE(data.size(), 8u);
    u32 port = 0;
    float loss = 0;
    // The record begins with the encoder's channel number in bytes 0 to 3, followed by the loss
    // rate as a float in bytes 4 to 7. 12.5 has an exact float value, so the plain comparison
    // holds.
    memcpy(&port, data.data(), 4);
    memcpy(&loss, data.data() + 4, 4);
    EXPECT_EQ(Encoder(*stream)->GetChannelId(), port);
    EXPECT_EQ(12.5f, loss);
}

// ---------------------------------------------------------------- decode

TEST_F(AudioStreamTest, DecodeStreamJoinsAReceiveChannelDecoderAndSpeaker)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudDec);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    EXPECT_EQ((std::vector<int>{MEDIA_RTP_CHANNEL, MEDIA_AUDIO_DECODER, static_cast<int>(DEVICE_SPEAKER)}),
              ChainTypes(*stream));
    // The device id is AUD_DEC_SPEAKER_DEVICE of the module's internal header, the fixed output of
    // a receive stream.
    EXPECT_EQ(0x10F0003u, stream->OutputControl()->GetDeviceId());
    const std::vector<std::string> lines = rtp.Last()->Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("direction 2", lines[0]);
    EXPECT_EQ("type 0", lines[1]);
    // the decoder made both queues: first, pool, second
    ASSERT_EQ(0u, lines[2].rfind("connect 0x2010000 ", 0)) << lines[2];
    unsigned first = 0;
    unsigned pool = 0;
    unsigned second = 0;
    // The decoder chooses the queue ids, so they are read back from the channel's line instead of
    // being predicted. The %x conversion accepts the 0x in front of the numbers.
    ASSERT_EQ(3, sscanf(lines[2].c_str(), "connect 0x2010000 %x %x %x", &first, &pool, &second)) << lines[2];
    EXPECT_EQ(stream_test::kTestBufferPool, pool);
    EXPECT_NE(first, second);
    EXPECT_EQ("[Audio Decoder Stream]\r\nstreamId: " + Hex(stream->StreamId()) +
                  std::string(13 - Hex(stream->StreamId()).size(), ' ') + " streamType: 0x4080000     queDec2Rtp: " +
                  Hex(first) + std::string(13 - Hex(first).size(), ' ') + " runStatus: CREATE\r\n",
              stream->PrintStream());
}

TEST_F(AudioStreamTest, DecodeChannelWithoutUserContextJoinsTheSubmixWhileRunning)
{
    TestRtpMedia& rtp = AddRtp();
    auto* speakers = dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_SPEAKER)));
    ASSERT_NE(nullptr, speakers);
    // Two conditions are needed for the submix: the stream is of the receive type and its channel
    // reports a user context of 0. A raw stream stays out even with 0.
    const struct {
        int type;
        unsigned userContext;
        bool submix;
    } cases[] = {
        {kAudDec, 0, true},
        {kAudDec, 7, false},
        {kAudRaw, 0, false},
    };
    for (const auto& c : cases) {
        // The context is set on the media before the creation, so the channel opened for this
        // stream reports it.
        rtp.userContextId = c.userContext;
        ZOrizaStream* stream = ZOrizaStream::CreateStream(c.type);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        // The submix map is keyed by the decoder's channel number, read here while the stream
        // still has its decoder.
        const unsigned channel =
            MediaInterface::InterfaceCast<AudioCodecInterface>(stream->GetController(MEDIA_AUDIO_DECODER))
                ->GetChannelId();
        stream->Start();
        EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
        EXPECT_EQ(c.submix ? 1u : 0u, speakers->GetSubmixMap().count(channel)) << std::hex << c.type;
        stream->Stop();
        EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
        EXPECT_EQ(0u, speakers->GetSubmixMap().count(channel)) << std::hex << c.type;
        stream->Release();
    }
}

TEST_F(AudioStreamTest, DecodeStartWhoseChannelDoesNotRunStaysAndSuspendSuspendsTheDecoder)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudDec);
    ASSERT_NE(nullptr, stream) << LogLines::Dump();
    rtp.refuseStart = true;
    stream->Start();
    EXPECT_TRUE(Logged("rtp start failed!"));
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    EXPECT_EQ(ZOrizaControl::CREATED, stream->GetController(MEDIA_AUDIO_DECODER)->ControlStatus());

    rtp.refuseStart = false;
    // The failed start left nothing behind that blocks a second one: the same stream starts once
    // the channel accepts it.
    stream->Start();
    ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    stream->Suspend();
    EXPECT_EQ(ZOrizaStream::SUSPEND, stream->RunStatus());
}

TEST_F(AudioStreamTest, CodecThatDoesNotStartLeavesTheStreamAndOnlyADecoderStopsItsChannel)
{
    TestRtpMedia& rtp = AddRtp();
    const struct {
        int type;
        int codec;
        const char* message;
        bool channelStopped;
    } cases[] = {
        {kAudEnc, MEDIA_AUDIO_ENCODER, "audio enc start audio failed:0x1!", false},
        {kAudDec, MEDIA_AUDIO_DECODER, "dec start failed!", true},
    };
    for (const auto& c : cases) {
        ZOrizaStream* stream = ZOrizaStream::CreateStream(c.type);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        LogLines::Clear();
        // The server goes down only after the stream is built, because opening the codec needs it.
        // It comes back right after Start, so that Release and the next round find it running.
        g_audio->Stop();  // the audio server is gone: the codec cannot start
        stream->Start();
        g_audio->Start();
        EXPECT_TRUE(Logged(c.message)) << LogLines::Dump();
        EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
        EXPECT_NE(ZOrizaControl::RUNNING, stream->GetController(c.codec)->ControlStatus());
        const std::vector<std::string> lines = rtp.Last()->Lines();
        // A failed decoder start takes back the start of the channel, so exactly one "stop" is
        // logged. A failed encoder start leaves the channel running until the stream is stopped or
        // released.
        EXPECT_EQ(c.channelStopped ? 1 : 0, std::count(lines.begin(), lines.end(), "stop")) << std::hex << c.type;
        EXPECT_EQ(c.channelStopped ? ZOrizaControl::STOPPED : ZOrizaControl::RUNNING,
                  stream->GetController(MEDIA_RTP_CHANNEL)->ControlStatus());
        EXPECT_TRUE(Sources(*stream).empty());
        stream->Release();
    }
}

TEST_F(AudioStreamTest, RawStreamTellsPresentationStreamsOfStartAndStop)
{
    AddRtp();
    auto* presentation = new PresentationGroup(kPresentationEnc);
    auto* data = new PresentationGroup(kPresentationDataEnc);
    // The groups must be registered before a raw stream starts, since it finds the presentation
    // streams through their types. TearDown shuts the groups down.
    ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(*presentation));
    ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(*data));
    auto* first = static_cast<PresentationStream*>(presentation->CreateStream());
    auto* second = static_cast<PresentationStream*>(data->CreateStream());

    const struct {
        int type;
        bool told;
    } cases[] = {{kAudRaw, true}, {kAudDec, false}};
    for (const auto& c : cases) {
        first->events.clear();
        second->events.clear();
        ZOrizaStream* stream = ZOrizaStream::CreateStream(c.type);
        ASSERT_NE(nullptr, stream) << LogLines::Dump();
        // The id is copied into a string now, because the stream must not be used after Release
        // and the expected entries are built only then.
        const std::string id = Hex(stream->StreamId());
        stream->Start();
        stream->Stop();
        stream->Release();
        // A raw stream gives three entries for three calls: 0 from Start, 1 from Stop and a second
        // 1 from Release, which reports the stop again although the stream was already stopped. A
        // receive stream tells nothing.
        const std::vector<std::string> expected =
            c.told ? std::vector<std::string>{id + " 0", id + " 1", id + " 1"} : std::vector<std::string>{};
        EXPECT_EQ(expected, first->events) << std::hex << c.type;
        EXPECT_EQ(expected, second->events) << std::hex << c.type;
    }
}

}  // namespace
