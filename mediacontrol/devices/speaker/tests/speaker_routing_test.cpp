// Audio routing of the speaker manager against the real audio server and
// the engine stand-in: stream links to the output port of a device type and
// the submix output with its capture sources.
#include <gtest/gtest.h>

#include <string.h>

#include "audio_msg.h"
#include "media_json.h"
#include "media_modules.h"
#include "media_stream.h"
#include "speaker_test_support.h"

namespace {

using namespace spk_test;

extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);

// Output ports begin with 0xBB and sources with 0xAA, and no two values are equal, so a swapped or
// mixed-up pair cannot pass a comparison.
const uint32_t kSpeakerPort = 0xBB000101u;
const uint32_t kSubmixPort = 0xBB000109u;
const uint32_t kLineIn = 0xAA000201u;
const uint32_t kCapture = 0xAA000202u;  // audio device type 10
const uint32_t kTypeC = 0xAA000203u;    // a capture device the microphone manager hands over
const uint32_t kSource = 0xAA000301u;

// The microphone manager as the speaker module reads it: its device list
// and each device's description.
class TestMic : public MicManagerInterface, public Media {
public:
    // SerializeInfo hands these out as deviceId, audioDevType and groupId. The port is the number
    // that shows up as a source in the submix map.
    struct Device {
        unsigned id;
        unsigned type;
        unsigned port;
    };
    explicit TestMic(std::vector<Device> devices) : Media(DEVICE_MIC, "TestMic"), devices_(std::move(devices)) {}
    // The object has two bases, so it must be handed out as its interface part; the static_cast
    // adjusts the pointer to that base.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<MicManagerInterface*>(this); }
    unsigned GetDeviceIds(std::vector<unsigned int>& ids) override
    {
        for (const Device& d : devices_) {
            ids.push_back(d.id);
        }
        return 0;
    }
    // An id that is not in the list gives an empty string, the same answer the speaker manager
    // gives for an unknown device.
    std::string SerializeInfo(unsigned int deviceId) override
    {
        for (const Device& d : devices_) {
            if (d.id == deviceId) {
                MediaJson json;
                json["deviceId"] = MediaJson(d.id);
                json["audioDevType"] = MediaJson(d.type);
                json["groupId"] = MediaJson(d.port);
                return json.ToStyledString();
            }
        }
        return std::string();
    }
    // The notifications do nothing, as the device list is fixed by the constructor and no event
    // can change it.
    void NotifyEvent(unsigned, void*) override {}
    void RecvAudPortState(unsigned, void*) override {}
    void OnAudioServerStart() override {}
    void RecvMuteDetection(unsigned, void*) override {}
    void AcousticBaffleNotify(unsigned, void*) override {}
    void BusinessNotifyEvent(unsigned, void*) override {}
    void RecvHowling(unsigned, void*) override {}
    void AudioProjectionFindNotify(unsigned, void*) override {}

private:
    const std::vector<Device> devices_;
};

// The audio decoders of projection streams: each control has a channel of its own.
class TestDecoderControl : public AudioCodecInterface, public MediaControl {
public:
    TestDecoderControl(ZOriza& owner, unsigned channel) : MediaControl(owner, 2), channel_(channel) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<AudioCodecInterface*>(this); }
    // This channel number is what the speaker manager links as the source when projection audio is
    // requested.
    unsigned GetChannelId() override { return channel_; }
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}

private:
    const unsigned channel_;
};

class TestDecoders : public Media {
public:
    TestDecoders() : Media(0x2010000, "TestAudioDecoder") {}
    // The counter is raised after use, so the first control gets channel 0xAA000001 and the second
    // 0xAA000002. The caller holds the new control until it gives it back through DestoryControl.
    MediaControl* CreateControl(unsigned) override { return new TestDecoderControl(*this, 0xAA000001u + next_++); }
    void DestoryControl(MediaControl& control) override { delete &control; }

private:
    // The counter only goes up, so the channel of a destroyed control is not handed out a second
    // time.
    unsigned next_ = 0;
};

class TestGroup : public MediaStreamGroup {
public:
    explicit TestGroup(int type) : MediaStreamGroup(type, 2) {}
};

// Starting and stopping do nothing: a stream has to exist and own a decoder control to be linked,
// it need not run.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

// The order of the list fixes the ids: the speaker gets SPEAKER_MEDIA_ID and the submix output the
// next one. The submix output starts unplugged unless the caller asks otherwise.
SpeakerManager* Load(Rig& rig, bool submixPlugged = false)
{
    OutDevice speaker;
    speaker.port = kSpeakerPort;
    speaker.name = "Speaker";
    OutDevice submix;
    submix.type = SPEAKER_AUDIO_TYPE_SUBMIX;
    submix.port = kSubmixPort;
    submix.name = "Submix";
    submix.connect = submixPlugged ? 1 : 0;
    rig.SetOutputDevices({speaker, submix});
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, nuvi_mediacontrol_module_load(&load));
    return dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(SPEAKER_MEDIA_ID)));
}

// A vector keeps the order of the messages and any repeats, both of which the tests check.
typedef std::vector<std::pair<uint32_t, uint32_t>> Links;

// (src, dst) of every connect or disconnect that reached the engine.
Links Routed(Rig& rig, uint16_t msgId)
{
    Links links;
    for (const EngineCall& call : rig.Calls(msgId)) {
        links.emplace_back(static_cast<uint32_t>(call.arg1), static_cast<uint32_t>(call.arg2));
    }
    return links;
}

// The result holds the calls since the start of the test, not just the new ones, so the counts
// passed in are running totals.
Links WaitRouted(Rig& rig, uint16_t msgId, size_t count)
{
    EXPECT_TRUE(rig.WaitForCalls(msgId, count));
    return Routed(rig, msgId);
}

// A request is three words in this order: input type, source, output type. For types 12 and 17 the
// tests pass 0 as the source.
unsigned Link(SpeakerManager& manager, uint32_t inputType, uint32_t source, uint32_t outputType)
{
    const uint32_t request[3] = {inputType, source, outputType};
    return manager.LinkAudioChannel(request);
}

TEST(SpeakerLinks, ASourceIsLinkedOnceAndDisconnectedByRequest)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        const unsigned submixId = SPEAKER_MEDIA_ID + 1;
        EXPECT_EQ(0u, Link(*manager, 1, kSource, SPEAKER_AUDIO_TYPE_SUBMIX));
        // The same source under another input type sends a second connect but adds no second
        // entry, which gives three messages for two linked sources. The unplugged submix output
        // does not hold these links back.
        EXPECT_EQ(0u, Link(*manager, 3, kSource, SPEAKER_AUDIO_TYPE_SUBMIX));
        EXPECT_EQ(0u, Link(*manager, 6, kLineIn, SPEAKER_AUDIO_TYPE_SUBMIX));
        EXPECT_EQ((std::vector<unsigned>{kSource, kLineIn}), manager->GetLinkedSources(submixId));
        EXPECT_EQ((Links{{kSource, kSubmixPort}, {kSource, kSubmixPort}, {kLineIn, kSubmixPort}}),
                  WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 3));

        // Type 17 drops the links of the output type, with one disconnect per entry and not per
        // earlier connect. It returns SPEAKER_FAIL even though the work is done, so callers cannot
        // judge it by the result.
        EXPECT_EQ(SPEAKER_FAIL, Link(*manager, 17, 0, SPEAKER_AUDIO_TYPE_SUBMIX));
        EXPECT_TRUE(manager->GetLinkedSources(submixId).empty());
        EXPECT_EQ((Links{{kSource, kSubmixPort}, {kLineIn, kSubmixPort}}),
                  WaitRouted(rig, MSG_DEV_STREAM_DISCONNECT, 2));

        EXPECT_EQ(SPEAKER_FAIL, Link(*manager, 5, kSource, 1));
        EXPECT_TRUE(HasLog("unsupported inputType 0x5."));
        // no projection stream is open
        EXPECT_EQ(SPEAKER_FAIL, Link(*manager, 12, 0, 1));
        EXPECT_TRUE(HasLog("channelIds is empty"));
        // The total is still 3, so neither of the refused requests sent a connect.
        EXPECT_EQ(3u, Routed(rig, MSG_DEV_STREAM_CONNECT).size());
    });
}

TEST(SpeakerLinks, ProjectionAudioOfEveryProjectionStreamIsLinked)
{
    InChild([](Rig& rig) {
        // The decoders must be registered before the streams are set up, because CreateControl
        // below finds them by the same id 0x2010000.
        Media::RegisterMedia(*new TestDecoders(), Parameters());
        auto* group = new TestGroup(0x4090000);
        ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(*group));
        for (int i = 0; i < 2; i++) {
            auto* stream = new TestStream(*group, group->GenerateId());
            ASSERT_NE(nullptr, stream->CreateControl(0x2010000, 0u));
        }
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        // The sources are the decoder channels of the streams in the group, so the request names
        // none.
        EXPECT_EQ(0u, Link(*manager, 12, 0, 1));
        EXPECT_EQ(0u, Link(*manager, 12, 0, 1));
        // one entry per channel, one connect per request
        EXPECT_EQ((std::vector<unsigned>{0xAA000001u, 0xAA000002u}), manager->GetLinkedSources(SPEAKER_MEDIA_ID));
        EXPECT_EQ((Links{{0xAA000001u, kSpeakerPort}, {0xAA000002u, kSpeakerPort}, {0xAA000001u, kSpeakerPort},
                         {0xAA000002u, kSpeakerPort}}),
                  WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 4));
        EXPECT_EQ(SPEAKER_FAIL, Link(*manager, 17, 0, 1));
        EXPECT_EQ(2u, WaitRouted(rig, MSG_DEV_STREAM_DISCONNECT, 2).size());
    });
}

TEST(SpeakerSubmix, PluggingConnectsTheSourcesAndLocalOutGovernsLineIn)
{
    InChild([](Rig& rig) {
        Media::RegisterMedia(*new TestMic({{0x10E0001u, 0, kLineIn}, {0x10E0002u, 10, kCapture}, {0x10E0003u, 3, kTypeC}}),
                             Parameters());
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        // a capture device handed over while the submix output is unplugged waits
        manager->SubmixControl(kTypeC, true);
        EXPECT_EQ((std::map<unsigned, unsigned>{{kTypeC, 0}}), manager->GetSubmixMap());

        const uint32_t plugged[3] = {kSubmixPort, 1, 0};
        manager->RecvAudPortState(2, const_cast<uint32_t*>(plugged));
        ASSERT_FALSE(observer.Events().empty());
        MediaJson business;
        ASSERT_EQ(0, GetJsonValue(observer.Events()[0].substr(strlen("business ")), business));
        EXPECT_EQ(3, business["event"].AsInt());
        EXPECT_EQ(1u, business["data"].AsUInt());
        // line-in stays off while local-out is off; the waiting source joins with
        // the line-in sources, the microphone's type-10 devices after them
        EXPECT_EQ((std::map<unsigned, unsigned>{{kLineIn, 0}, {kCapture, 1}, {kTypeC, 1}}), manager->GetSubmixMap());
        // The map sorts by source and so says nothing about order. The messages do: the waiting
        // source goes first, then the microphone's type-10 device.
        EXPECT_EQ((Links{{kTypeC, kSubmixPort}, {kCapture, kSubmixPort}}), WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 2));

        ASSERT_EQ(0u, MediaConfigSetValue(SPEAKER_KEY_LINEIN_LOCALOUT, "1"));
        // The new value has to be stored before this call. The same arguments connect line-in here
        // and disconnect it below, so the manager goes by the stored setting.
        manager->OnValueChange(SPEAKER_KEY_LINEIN_LOCALOUT, "");
        EXPECT_EQ((std::pair<uint32_t, uint32_t>{kLineIn, kSubmixPort}), WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 3).back());
        ASSERT_EQ(0u, MediaConfigSetValue(SPEAKER_KEY_LINEIN_LOCALOUT, "0"));
        manager->OnValueChange(SPEAKER_KEY_LINEIN_LOCALOUT, "");
        EXPECT_EQ((Links{{kLineIn, kSubmixPort}}), WaitRouted(rig, MSG_DEV_STREAM_DISCONNECT, 1));

        // unplugging disconnects all but keeps them; plugging in again reconnects
        const uint32_t unplugged[3] = {kSubmixPort, 0, 0};
        manager->RecvAudPortState(2, const_cast<uint32_t*>(unplugged));
        // The first entry is the disconnect from switching local-out off. Unplugging adds only the
        // two sources still connected, so line-in is not disconnected twice.
        EXPECT_EQ((Links{{kLineIn, kSubmixPort}, {kCapture, kSubmixPort}, {kTypeC, kSubmixPort}}),
                  WaitRouted(rig, MSG_DEV_STREAM_DISCONNECT, 3));
        EXPECT_EQ((std::map<unsigned, unsigned>{{kLineIn, 0}, {kCapture, 0}, {kTypeC, 0}}), manager->GetSubmixMap());
        manager->RecvAudPortState(2, const_cast<uint32_t*>(plugged));
        // Three connects came before and two are added. Line-in stays out, as local-out is still
        // off.
        EXPECT_EQ(5u, WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 5).size());

        // a removed source is disconnected and forgotten
        manager->SubmixControl(kTypeC, false);
        EXPECT_EQ((std::map<unsigned, unsigned>{{kLineIn, 0}, {kCapture, 1}}), manager->GetSubmixMap());
        EXPECT_EQ((std::pair<uint32_t, uint32_t>{kTypeC, kSubmixPort}), WaitRouted(rig, MSG_DEV_STREAM_DISCONNECT, 4).back());
    });
}

TEST(SpeakerSubmix, WithoutAMicrophoneManagerOnlyHandedOverSourcesJoin)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        manager->SubmixControl(kTypeC, true);
        const uint32_t plugged[3] = {kSubmixPort, 1, 0};
        manager->RecvAudPortState(2, const_cast<uint32_t*>(plugged));
        // The missing microphone manager is logged but does not end the handling of the plug
        // event: the source handed over earlier is still connected.
        EXPECT_TRUE(HasLog("mic interface is null!"));
        EXPECT_EQ((std::map<unsigned, unsigned>{{kTypeC, 1}}), manager->GetSubmixMap());
        EXPECT_EQ((Links{{kTypeC, kSubmixPort}}), WaitRouted(rig, MSG_DEV_STREAM_CONNECT, 1));
    });
}

}  // namespace
