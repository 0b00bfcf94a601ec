// The audio encoder and decoder controls, their managers and the module
// entries against the real audio server's control task with the audio
// engine stand-in: what each operation sends (message ids, ports, records,
// order), what reaches the engine, and the refusals that send nothing.
//
// A small speaker manager of this file stands in for the speaker module
// (built beside this one) and records the calls the decoder makes on it;
// a small media of class "channel" gives the controls an RTP channel peer.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_codec_impl.h"
#include "audio_decoder.h"
#include "audio_encoder.h"
#include "audio_server_fixture.h"
#include "audio_test_support.h"
#include "codec_log_lines.h"
#include "codec_peers.h"
#include "media_json.h"
#include "media_modules.h"
#include "nuvi_audio.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using codec_test::Logged;
using namespace audio_test;
using nuvi::testing::AudioServerInProcess;
using nuvi::testing::WaitFor;

// What the controls return for a refused operation, whether they refuse it themselves or the
// client does.
const u32 kFail = 0xFFFFFFFFu;
// The class id of the peer media. ConnectQueue accepts controls of this class and refuses those of
// another, such as the encoder's 0x2000000.
const u32 kRtpChannelId = 0x3000000u;

// The client process of the codec module, once per program.
class ClientEnvironment : public ::testing::Environment {
public:
    // googletest runs this before the first test and owns the environment object. The messages of
    // every test need this process to be set up, and a fatal failure here keeps the tests from
    // running.
    void SetUp() override { ASSERT_EQ(0u, OsMsgInit("MCServer")); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

// For log lines that end in a port or an error code, where the test fixes just the beginning.
bool LoggedStartingWith(const std::string& start) { return codec_test::LogLines::LoggedStartingWith(start); }

// ---- a channel peer ----

using codec_test::PeerControl;

// Makes one PeerControl for each OpenControl and deletes it again in DestoryControl, so the tests
// hold plain pointers and references and free nothing. The id given to the constructor is what the
// encoder and the decoder see as the class of their peer.
class PeerMedia : public Media {
public:
    explicit PeerMedia(int id) : Media(id, "Peer") {}
    MediaControl* CreateControl(unsigned) override { return new PeerControl(*this); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

// ---- the speaker stand-in ----

class RecordingSpeaker : public Media, public SpeakerManagerInterface {
public:
    RecordingSpeaker() : Media(static_cast<int>(DEVICE_SPEAKER), "Speaker") {}
    // The object has two base classes, and the cast hands out the address of its
    // SpeakerManagerInterface part, through which the decoder makes its calls.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }
    unsigned ActivateDevice(unsigned int deviceId, bool activate) override
    {
        // Calls are kept as text, so one comparison of a list checks their kind, arguments and
        // order together.
        Record("ActivateDevice(" + Hex(deviceId) + "," + std::to_string(activate) + ")");
        return 0;
    }
    void SubmixControl(unsigned int port, bool add) override
    {
        Record("SubmixControl(" + Hex(port) + "," + std::to_string(add) + ")");
    }
    // The notifications below leave no trace in the list; a test that needs them has to record
    // them first.
    void NotifyEvent(unsigned, void*) override {}
    void RecvAudPortState(unsigned, void*) override {}
    void OnAudioServerStart() override {}
    void OnAudioEngineConnect(void*) override {}

    // Returns a copy made under the lock, so a test can compare it while further calls are still
    // being recorded.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }

private:
    // The longest result is 0x with eight digits and the terminator, 11 characters, which fits the
    // 16. A zero is printed as 0 without the prefix.
    static std::string Hex(u32 v)
    {
        char text[16];
        snprintf(text, sizeof(text), "%#x", v);
        return text;
    }
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// ---- an encode stream's observer ----

class BandwidthObserver : public AudioEncoderNotify {
public:
    // Keeps the address of the control with the value, so that a test can tell which encoder the
    // notification was made for. The pointers are compared and not owned.
    void RecvBandwidthNotify(ZOrizaControl& control, int bandwidth) override
    {
        got.push_back({&control, bandwidth});
    }
    std::vector<std::pair<ZOrizaControl*, int>> got;
};

// ---- records read back from what the server took ----

struct CodecMessage {
    // Laid over the raw message bytes, so the order and sizes of the fields must match what the
    // client sends: the port in the first 4 bytes, then the 72-byte codec record, 76 bytes
    // together.
    u32 port;
    NuviAudioCodecParam param;
};

// Turns the messages the server took under one id into records, in the order of arrival. Call
// Barrier before it, or messages still on their way are missing.
std::vector<CodecMessage> CodecMessages(AudioServerInProcess& audio, u16 msgId)
{
    std::vector<CodecMessage> out;
    for (const std::string& data : audio.Got(msgId)) {
        EXPECT_EQ(sizeof(CodecMessage), data.size());
        CodecMessage m;
        memset(&m, 0, sizeof(m));
        // The size is checked without stopping the test, so the copy is bounded by the shorter of
        // the two; a message that is too short leaves the rest of the record at 0.
        memcpy(&m, data.data(), std::min(sizeof(m), data.size()));
        out.push_back(m);
    }
    return out;
}

// Builds a setting the way a client does, from JSON, so the member flags match the keys in the
// text. The controls choose what to send by these flags.
AudioCodecImpl Record(const std::string& text)
{
    AudioCodecImpl record;
    EXPECT_EQ(0, record.InitMembers(text)) << text;
    return record;
}

// Three complete codecs whose engine ids differ after the conversion, 17, 1 and 2, so a message
// shows which of the settings it came from.
const char kOpus[] = R"({"codecInfo":{"codecType":4,"payload":96,"bitrate":64,"sample":5,"channels":1}})";
const char kG711a[] = R"({"codecInfo":{"codecType":1,"payload":8,"bitrate":64,"sample":0,"channels":1}})";
const char kG722[] = R"({"codecInfo":{"codecType":2,"payload":9,"bitrate":64,"sample":1,"channels":1}})";

// Runs the real client against the server in this process. Operations of the controls are sent
// without waiting for the server, so a test does its operations, calls Barrier and then looks at
// what arrived. The managers own the controls they open.
class AudioCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codec_test::LogLines::Start();
        // Set up before the client starts, so that the answer is in place whenever the client asks
        // for the capabilities.
        AnswerCapability(audio_);
        ASSERT_EQ(0u, NuviAudioClientInit());
        ASSERT_EQ(0u, NuviAudioWaitForClientReady());
    }
    void TearDown() override
    {
        // Closing the controls sends messages that delete their channels, so it has to come before
        // the client is shut down; the Barrier lets the server take them first.
        encoders_.ClearController();
        decoders_.ClearController();
        rtp_.ClearController();
        Barrier();
        NuviAudioClientUninit();
    }

    // Returns once the control task took every message sent before.
    void Barrier()
    {
        // The request waits for an answer of the same task that handles the earlier messages, and
        // the task takes them in order. The round trip is all that counts, so the result and the
        // answer are dropped.
        u8 answer[AUDIO_CODEC_DEC_PARAM_LEN];
        (void)NuviAudioGetDecParamInfo(0xAA000001u, answer);
    }

    // The encoder belongs to encoders_ and lives until CloseControl or TearDown. A wrong type
    // gives null and a failure that does not stop the test, which is why the callers check the
    // pointer again.
    AudioEncoder* OpenEncoder()
    {
        auto* encoder = dynamic_cast<AudioEncoder*>(encoders_.OpenControl(0));
        EXPECT_NE(nullptr, encoder);
        return encoder;
    }
    AudioDecoder* OpenDecoder()
    {
        auto* decoder = dynamic_cast<AudioDecoder*>(decoders_.OpenControl(0));
        EXPECT_NE(nullptr, decoder);
        return decoder;
    }
    // Opens a further control on the peer media with each call; they stay open until TearDown
    // clears rtp_.
    MediaControl& RtpChannel()
    {
        auto* control = dynamic_cast<MediaControl*>(rtp_.OpenControl(0));
        EXPECT_NE(nullptr, control);
        return *control;
    }

    // Declared before the managers and therefore destroyed after them, so the server is still
    // there while they are torn down.
    AudioServerInProcess audio_;
    AudioEncoderManager encoders_;
    AudioDecoderManager decoders_;
    PeerMedia rtp_{static_cast<int>(kRtpChannelId)};
};

// ---- decoder codec settings ----

TEST_F(AudioCodecTest, SecondCodecInfoOnADecoderBecomesAReceiveCapability)
{
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    const u32 port = decoder->GetChannelId();
    // The top byte of a port tells its direction: 0xAA for a receive channel, 0xBB for a send
    // channel.
    EXPECT_EQ(0xAA000000u, port & 0xFF000000u);
    EXPECT_EQ(ZOrizaControl::CREATED, decoder->ControlStatus());

    AudioCodecImpl first = Record(kOpus);
    AudioCodecImpl second = Record(kG711a);
    AudioCodecImpl third = Record(kG722);
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(first));
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(second));
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(third));
    // Without it the lists below could be read before the server took the last of the three
    // messages.
    Barrier();

    const std::vector<CodecMessage> codecs = CodecMessages(audio_, MSG_SET_RCV_CODEC);
    ASSERT_EQ(1u, codecs.size());  // only the first one is the codec
    EXPECT_EQ(port, codecs[0].port);
    EXPECT_EQ(17u, codecs[0].param.codec);
    EXPECT_EQ(127u, codecs[0].param.redPT);
    EXPECT_EQ(96u, codecs[0].param.pt);
    EXPECT_EQ(48000u, codecs[0].param.sample);
    EXPECT_EQ(64000u, codecs[0].param.rate);
    const std::vector<CodecMessage> caps = CodecMessages(audio_, MSG_SET_RCV_CODEC_CAP);
    // The second and third codec arrive here in the order they were set, and each counts once in
    // CapCount. The codec kept by the decoder is still the first one, Opus.
    ASSERT_EQ(2u, caps.size());
    EXPECT_EQ(port, caps[0].port);
    EXPECT_EQ(1u, caps[0].param.codec);
    EXPECT_EQ(8u, caps[0].param.pt);
    EXPECT_EQ(8000u, caps[0].param.sample);
    EXPECT_EQ(port, caps[1].port);
    EXPECT_EQ(2u, caps[1].param.codec);
    EXPECT_EQ(2u, decoder->CapCount());
    ASSERT_NE(nullptr, decoder->CodecParam());
    EXPECT_EQ(AudioCodec::OPUS, decoder->CodecParam()->codecInfo.codecType);
    // The text names no direction; the decoder fills it in itself.
    EXPECT_EQ(AudioCodec::DIR_RECEIVE, decoder->CodecParam()->dir);
}

// Settings without codecInfo are told apart by their member flags. Jitter and watermark work on a
// decoder that has no codec yet, while fec needs a codec record to change, so the same fec setting
// is refused at first and accepted later.
TEST_F(AudioCodecTest, DecoderSettingsWithoutCodecInfoTakeTheFirstMatchingRule)
{
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    const u32 port = decoder->GetChannelId();

    // before any codec: a fec setting has nothing to apply to
    AudioCodecImpl fec = Record(R"({"fec":{"enable":true,"version":2}})");
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(fec));
    EXPECT_TRUE(Logged("m_codecParam is null"));

    AudioCodecImpl jit = Record(R"({"jitNum":40,"gain":10})");
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(jit));
    // One above the accepted range. The single jitter message with 40 found later shows that this
    // value was refused before anything was sent.
    AudioCodecImpl badJit = Record(R"({"jitNum":1001})");
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(badJit));
    EXPECT_TRUE(Logged("set jitNum error"));
    AudioCodecImpl mark = Record(R"({"waterMark":"10.1.2.3:5060"})");
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(mark));
    // An empty text still has a length of 1, its terminator, which is below the client's minimum
    // of 2.
    AudioCodecImpl shortMark = Record(R"({"waterMark":""})");
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(shortMark));  // the client wants 2..512 bytes
    EXPECT_TRUE(Logged("set waterMark error"));

    // with a codec and a capability, a fec setting goes to both, the codec first
    AudioCodecImpl codec = Record(kOpus);
    AudioCodecImpl cap = Record(kG711a);
    ASSERT_EQ(0u, decoder->UpdateToAudioCodec(codec));
    ASSERT_EQ(0u, decoder->UpdateToAudioCodec(cap));
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(fec));
    Barrier();

    ASSERT_TRUE(audio_.WaitForGot(MSG_JITT_CTRL, 1));
    EXPECT_EQ(1u, audio_.Got(MSG_JITT_CTRL).size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{static_cast<int>(port), 40}}), EngineArgs(audio_, MSG_JITT_CTRL));
    const std::vector<std::string> marks = audio_.Got(MSG_SET_WATER_MARK_INFO);
    ASSERT_EQ(1u, marks.size());
    // Three 32-bit words and the text area of 512 bytes: 12 + 512 = 524.
    ASSERT_EQ(524u, marks[0].size());
    u32 words[3];
    memcpy(words, marks[0].data(), sizeof(words));
    EXPECT_EQ(port, words[0]);
    EXPECT_EQ(strlen("10.1.2.3") + 1, words[1]);  // the port is cut off an IPv4 watermark
    EXPECT_EQ(0u, words[2]);

    const std::vector<CodecMessage> codecs = CodecMessages(audio_, MSG_SET_RCV_CODEC);
    // A changed fec goes out as a complete codec record: the first message is the codec itself
    // with flag 0, the second the same Opus codec with flag 2. The capability is sent again in the
    // same way.
    ASSERT_EQ(2u, codecs.size());
    EXPECT_EQ(0u, codecs[0].param.fecFlag);
    EXPECT_EQ(2u, codecs[1].param.fecFlag);
    EXPECT_EQ(17u, codecs[1].param.codec);  // the fec block only: the codec stays
    const std::vector<CodecMessage> caps = CodecMessages(audio_, MSG_SET_RCV_CODEC_CAP);
    ASSERT_EQ(2u, caps.size());
    EXPECT_EQ(1u, caps[1].param.codec);
    // The fec setting named no codec, so this entry keeps G711A and takes just the flag from it.
    EXPECT_EQ(2u, caps[1].param.fecFlag);
}

TEST_F(AudioCodecTest, RefusedCodecsAreReportedAndNothingIsSent)
{
    AudioDecoder* decoder = OpenDecoder();
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_TRUE(decoder != nullptr && encoder != nullptr);
    // g729a is not supported by this engine, a default record converts to 19
    AudioCodecImpl unsupported = Record(R"({"codecInfo":{"codecType":6,"payload":18,"sample":0,"channels":1}})");
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(unsupported));
    EXPECT_TRUE(LoggedStartingWith("set rcv codec, channelId:"));
    // An empty codecInfo still sets the member, and its type stays CODEC_NULL. The log line
    // expected below names the capability, so the refused first codec already took the codec's
    // place and this record goes the way of a second one.
    AudioCodecImpl second = Record(R"({"codecInfo":{}})");
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(second));
    EXPECT_TRUE(LoggedStartingWith("set rcv codec capability, channelId:"));
    EXPECT_EQ(kFail, encoder->UpdateToAudioCodec(second));
    EXPECT_TRUE(LoggedStartingWith("set send codec failed:"));
    Barrier();
    // The Barrier makes these checks meaningful: anything sent by the three calls would have
    // arrived by now.
    EXPECT_TRUE(audio_.Got(MSG_SET_RCV_CODEC).empty());
    EXPECT_TRUE(audio_.Got(MSG_SET_RCV_CODEC_CAP).empty());
    EXPECT_TRUE(audio_.Got(MSG_SET_SEND_CODEC).empty());
}

// ---- decoder delay ----

TEST_F(AudioCodecTest, DelaySettingSendsTheCurrentDelayOnlyWhenEnabled)
{
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    const int port = static_cast<int>(decoder->GetChannelId());
    // The manager passes the delay to its open decoders. This one stores 120 and sends it later,
    // when the delay is enabled.
    decoders_.SetMemcDelay(120);  // not enabled yet: kept, not sent
    EXPECT_EQ(120u, decoder->DelayTime());

    AudioCodecImpl off = Record(R"({"delayEnable":false})");
    // The presence of the key is not enough: with false the call reports a failure and the stored
    // delay stays unsent.
    EXPECT_EQ(kFail, decoder->UpdateToAudioCodec(off));
    Barrier();
    EXPECT_TRUE(audio_.Got(MSG_SET_STREAM_DELAY).empty());

    AudioCodecImpl on = Record(R"({"delayEnable":true})");
    // Enabling sends the stored delay at once, so the engine gets 120 without another
    // SetMemcDelay.
    EXPECT_EQ(0u, decoder->UpdateToAudioCodec(on));
    EXPECT_TRUE(decoder->DelayEnable());
    EXPECT_EQ("channelId: " + std::string(Print(port)) + " AudDelay[enable: 1 time: 120]", decoder->Print());
    Barrier();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{port, 120}}), EngineArgs(audio_, MSG_SET_STREAM_DELAY));

    // over the client's bound: refused before sending
    decoders_.SetMemcDelay(401);
    EXPECT_TRUE(LoggedStartingWith("AudDelay. NuviAudioStreamDelay error"));
    Barrier();
    // Still the one message with 120; the 401 was passed to the client and went no further.
    EXPECT_EQ(1u, audio_.Got(MSG_SET_STREAM_DELAY).size());
}

// A decoder sends a delay when it is enabled and the value differs from the one it has. Both
// decoders store each new value, so the disabled one ends at 200 as well, without a message.
TEST_F(AudioCodecTest, DelayChangeReachesOnlyEnabledDecodersWhoseDelayChanged)
{
    AudioDecoder* enabled = OpenDecoder();
    AudioDecoder* disabled = OpenDecoder();
    ASSERT_TRUE(enabled != nullptr && disabled != nullptr);
    AudioCodecImpl on = Record(R"({"delayEnable":true})");
    ASSERT_EQ(0u, enabled->UpdateToAudioCodec(on));  // sends the delay of 0
    const int port = static_cast<int>(enabled->GetChannelId());

    decoders_.SetMemcDelay(80);
    decoders_.SetMemcDelay(80);  // unchanged: nothing
    decoders_.SetMemcDelay(200);
    Barrier();
    // Four occasions and three messages: 0 from enabling, then 80 and 200. The repeated 80 is
    // missing, and so is the port of the disabled decoder.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{port, 0}, {port, 80}, {port, 200}}),
              EngineArgs(audio_, MSG_SET_STREAM_DELAY));
    EXPECT_EQ(200u, disabled->DelayTime());
    EXPECT_EQ(200u, enabled->DelayTime());

    // a decoder opened later starts with the manager's delay
    AudioDecoder* later = OpenDecoder();
    ASSERT_NE(nullptr, later);
    EXPECT_EQ(200u, later->DelayTime());
}

// ---- encoder ----

TEST_F(AudioCodecTest, EncoderSettingsSendGainFecAndTheSendCodec)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    const u32 port = encoder->GetChannelId();
    EXPECT_EQ(0xBB000000u, port & 0xFF000000u);

    // One text with three members, so a single call has to send the fec switch, the send codec and
    // the gain.
    AudioCodecImpl codec = Record(R"({"codecInfo":{"codecType":4,"payload":96,"bitrate":32,"sample":5,
        "channels":1},"fec":{"enable":true,"version":2},"gain":60})");
    EXPECT_EQ(0u, encoder->UpdateToAudioCodec(codec));
    EXPECT_EQ(AudioCodec::DIR_SEND, encoder->CodecParam().dir);
    // fec 3.0: no fec switch
    AudioCodecImpl fec3 = Record(R"({"fec":{"enable":true,"version":4}})");
    // With fec alone the stored codec is kept, and the complete send codec goes out again with the
    // new flag.
    EXPECT_EQ(0u, encoder->UpdateToAudioCodec(fec3));
    Barrier();

    // One message from two fec settings: the first, of version 2, turns the switch on, the second,
    // of version 4, sends none.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{static_cast<int>(port), 1}}), EngineArgs(audio_, MSG_FEC_SWITCH));
    const std::vector<CodecMessage> sent = CodecMessages(audio_, MSG_SET_SEND_CODEC);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(port, sent[0].port);
    EXPECT_EQ(17u, sent[0].param.codec);
    // The 32 of the text times 1000.
    EXPECT_EQ(32000u, sent[0].param.rate);
    EXPECT_EQ(2u, sent[0].param.fecFlag);
    EXPECT_EQ(17u, sent[1].param.codec);  // the fec block replaced, the codec kept
    EXPECT_EQ(3u, sent[1].param.fecFlag);
    // the gain member stays set: it goes again with the second setting
    EXPECT_EQ((std::vector<std::pair<int, int>>{{static_cast<int>(port), 60}, {static_cast<int>(port), 60}}),
              EngineArgs(audio_, MSG_SET_ENC_SEND_GAIN));
}

// Calls that would not change the state are logged and dropped. A new encoder counts as stopped,
// so the first Stop already falls under this.
TEST_F(AudioCodecTest, EncoderStartStopFollowItsState)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    encoder->Stop();
    EXPECT_TRUE(Logged("audio encoder has been stop."));
    encoder->Start();
    EXPECT_EQ(ZOrizaControl::RUNNING, encoder->ControlStatus());
    encoder->Start();
    EXPECT_TRUE(Logged("audio encoder has been started."));
    encoder->Stop();
    EXPECT_EQ(ZOrizaControl::STOPPED, encoder->ControlStatus());
    Barrier();
    // Start and stop travel under the same message id. Of the four calls two change the state,
    // hence two messages.
    std::vector<std::string> starts = audio_.Got(MSG_OUT_STREAM_START);
    EXPECT_EQ(2u, starts.size());  // one start, one stop
}

// A source has a use count. The engine hears of the first user and of the last one leaving; the
// users in between change the count alone.
TEST_F(AudioCodecTest, EncoderSourcesAreCountedAndDisconnectedByTheLastUser)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    const int port = static_cast<int>(encoder->GetChannelId());
    // Ports are unsigned, but EngineArgs gives pairs of int, so the port is cast here to compare
    // equal.
    const int mic = static_cast<int>(0xAA000000u);
    EXPECT_EQ(0u, encoder->AddSource(mic));
    EXPECT_EQ(0u, encoder->AddSource(mic));
    EXPECT_TRUE(Logged("input[0xaa000000] is already displaying."));
    EXPECT_EQ(0u, encoder->DelSource(mic));
    EXPECT_TRUE(Logged("input[0xaa000000] is occupied by times[1]."));
    Barrier();
    // Two AddSource calls and one DelSource have given a single connection and no disconnection,
    // because one user is left.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{mic, port}}), EngineArgs(audio_, MSG_DEV_STREAM_CONNECT));
    EXPECT_TRUE(EngineArgs(audio_, MSG_DEV_STREAM_DISCONNECT).empty());
    // reconnecting all sources leaves the list as it is
    encoder->DisconnectAllSource();
    encoder->ConnectAllSource();
    ASSERT_EQ(1u, encoder->Sources().size());
    // The count is still 1, so the next DelSource is the one that disconnects; a reconnection that
    // added to it would leave the source connected.
    EXPECT_EQ(1u, encoder->Sources().front().count);
    Barrier();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{mic, port}, {mic, port}}), EngineArgs(audio_, MSG_DEV_STREAM_CONNECT));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{mic, port}}), EngineArgs(audio_, MSG_DEV_STREAM_DISCONNECT));
    // The last user goes: the source is disconnected and taken off the list, so a further
    // DelSource finds nothing and fails.
    EXPECT_EQ(0u, encoder->DelSource(mic));
    EXPECT_EQ(kFail, encoder->DelSource(mic));  // not listed any more
    EXPECT_TRUE(encoder->Sources().empty());
    // a send channel cannot take another send channel's sound
    EXPECT_EQ(kFail, encoder->AddSource(static_cast<int>(0xBB000001u)));
    EXPECT_TRUE(Logged("add fail src[0xbb000001] dst[" + Print(port) + "]."));
    Barrier();
    // One disconnection from DisconnectAllSource and one from the last DelSource; the DelSource
    // that failed added none.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{mic, port}, {mic, port}}),
              EngineArgs(audio_, MSG_DEV_STREAM_DISCONNECT));
}

// Two bounds in two places: the encoder refuses more than 64 digits itself, while the payload type
// is left to the client, which refuses 128. The different log lines show which of them said no.
TEST_F(AudioCodecTest, DtmfOfAtMost64DigitsIsSent)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    // Exactly at the limit, so an off-by-one in the length check would show here or with the 65
    // digits below.
    const std::vector<char> longest(64, '5');
    EXPECT_EQ(0u, encoder->SendDtmf(longest, 101, 1));
    EXPECT_TRUE(Logged("pt[101], dialUpType[1], numberLen[64]"));
    EXPECT_EQ(kFail, encoder->SendDtmf(std::vector<char>(65, '5'), 101, 1));
    EXPECT_TRUE(Logged("dial.numberLen[65] is error!"));
    EXPECT_EQ(kFail, encoder->SendDtmf({'1'}, 128, 0));  // the client's payload type bound
    EXPECT_TRUE(LoggedStartingWith("NuviAudioSendDtmf failed:"));
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(kFail, decoder->SendDtmf({'1'}, 101, 1));
    EXPECT_TRUE(Logged("Not used. Used encoder instead."));
    Barrier();
    const std::vector<std::string> sent = audio_.Got(MSG_AUTH_DTMF_NO);
    // Of the three requests to the encoder and the one to the decoder, just the first reaches the
    // server.
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(88u, sent[0].size());
    u32 head[5];
    memcpy(head, sent[0].data(), sizeof(head));
    EXPECT_EQ(64u, head[2]);
    EXPECT_EQ(101u, head[3]);
    EXPECT_EQ(1u, head[4]);
    // The digits follow the five 32-bit words read above: 5 * 4 = 20.
    EXPECT_EQ(std::string(64, '5'), sent[0].substr(20, 64));
}

// The ratio is sent as it is, without scaling. 12.5 has an exact binary form, so the comparison at
// the end needs no tolerance; 101 is beyond the client's bound and sends nothing.
TEST_F(AudioCodecTest, RemoteLossGoesWithTheSendChannel)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    AudioCodec::RealInfo info;
    info.lossRatio = 12.5f;
    EXPECT_EQ(0u, encoder->SetRemotePktLost(info));
    info.lossRatio = 101.0f;
    EXPECT_EQ(kFail, encoder->SetRemotePktLost(info));
    EXPECT_TRUE(LoggedStartingWith("Audio set remote lost failed:"));
    Barrier();
    const std::vector<std::string> sent = audio_.Got(MSG_REMOTE_PKT_LOSS);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(20u, sent[0].size());
    u32 port = 0;
    float ratio = 0;
    // The port is in bytes 0 to 3 and the ratio in bytes 4 to 7; they are copied out because the
    // string data has no guaranteed alignment for them.
    memcpy(&port, sent[0].data(), 4);
    memcpy(&ratio, sent[0].data() + 4, 4);
    EXPECT_EQ(encoder->GetChannelId(), port);
    EXPECT_EQ(12.5f, ratio);
}

// The manager looks for the encoder with the given port and tells the observers listening on that
// one. A port that no encoder has is dropped.
TEST_F(AudioCodecTest, BandwidthReachesTheObserversOfTheMatchingEncoderOnly)
{
    AudioEncoder* first = OpenEncoder();
    AudioEncoder* second = OpenEncoder();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    BandwidthObserver a;
    BandwidthObserver b;
    a.Listen(*first);
    b.Listen(*second);
    encoders_.BandwidthNotify(second->GetChannelId(), 48);
    encoders_.BandwidthNotify(0xBB00001Du, 64);  // no encoder has it
    // The port is that of a real encoder, but the decoder manager does not pass it on: the
    // observer of second still has a single entry, the 48.
    decoders_.BandwidthNotify(second->GetChannelId(), 32);
    EXPECT_TRUE(a.got.empty());
    ASSERT_EQ(1u, b.got.size());
    EXPECT_EQ(second, b.got[0].first);
    EXPECT_EQ(48, b.got[0].second);
}

// ---- queues ----

TEST_F(AudioCodecTest, QueuesAreBoundOnlyForAnRtpChannelWithThreeIds)
{
    AudioEncoder* encoder = OpenEncoder();
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_TRUE(encoder != nullptr && decoder != nullptr);
    // One id short. The encoder and the decoder both want three, of which they use the first and
    // the third.
    std::vector<unsigned> two = {11, 12};
    std::vector<unsigned> three = {11, 12, 13};
    encoder->ConnectQueue(two, RtpChannel());
    EXPECT_TRUE(Logged("queue num not correct! given:2, need:3"));
    // The number of ids is right here, so the refusal comes from the class of the peer, a decoder
    // instead of an RTP channel.
    encoder->ConnectQueue(three, *decoder);
    EXPECT_TRUE(LoggedStartingWith("audio enc, class type:"));
    decoder->ConnectQueue(two, RtpChannel());
    EXPECT_TRUE(Logged("queue num not correct! given:2, need:3"));
    decoder->ConnectQueue(three, *encoder);
    EXPECT_TRUE(Logged("audio decoder, meida type:0x2000000 error!"));
    Barrier();
    EXPECT_TRUE(audio_.Got(MSG_RTP_ENC_BUF_ID).empty());
    EXPECT_TRUE(audio_.Got(MSG_RTP_DEC_BUF_ID).empty());

    // the encoder binds and activates the rtp queue (first id), then the rtcp queue (third id);
    // the decoder only binds them
    encoder->ConnectQueue(three, RtpChannel());
    decoder->ConnectQueue(three, RtpChannel());
    Barrier();
    EXPECT_EQ(2u, audio_.Got(MSG_RTP_ENC_BUF_ID).size());
    EXPECT_EQ(2u, audio_.Got(MSG_RTP_DEC_BUF_ID).size());
    // Both messages come from the encoder, which activates its two queues while binding them. The
    // decoder's queues wait for ActivateQueue.
    EXPECT_EQ(2u, audio_.Got(MSG_RTP_BUF_ACTIVE_ON).size());
    EXPECT_FALSE(LoggedStartingWith("audio enc, set"));
    EXPECT_FALSE(LoggedStartingWith("audio decoder, set"));

    // 11 and 13 are the two ids the decoder bound. Turning 11 on raises the count of activations
    // from 2 to 3, and turning 13 off gives the single deactivation.
    decoder->ActivateQueue(11, true);
    decoder->ActivateQueue(13, false);
    EXPECT_FALSE(LoggedStartingWith("Activate audio decoder queue failed"));
    Barrier();
    EXPECT_EQ(3u, audio_.Got(MSG_RTP_BUF_ACTIVE_ON).size());
    EXPECT_EQ(1u, audio_.Got(MSG_RTP_BUF_ACTIVE_OFF).size());
    // without the queue service no queue can be made
    unsigned queue = 0;
    EXPECT_EQ(-1, decoder->CreateQueue(queue));
    EXPECT_TRUE(LoggedStartingWith("audio dec create rtp queue:"));
    decoder->DestoryQueue(0x7777);
    EXPECT_TRUE(LoggedStartingWith("audio decoder call api failed:"));

    // the decoder activates only its own two queues
    decoder->ActivateQueue(99, true);
    // The id 99 is logged in hexadecimal as 0x63.
    EXPECT_TRUE(Logged("Activate audio decoder queue failed: 0x63!"));
}

// ---- decoder playback ----

TEST_F(AudioCodecTest, DecoderPlaysOnTheMainOutputAndLeavesTheSubmixOnStop)
{
    // Has to be registered before the decoder starts, since Start asks for the speaker and logs an
    // error when there is none.
    RecordingSpeaker* speaker = new RecordingSpeaker();
    Media::RegisterMedia(*speaker, Parameters());
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    const int port = static_cast<int>(decoder->GetChannelId());
    decoder->Start();
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder->ControlStatus());
    decoder->Start();
    EXPECT_TRUE(Logged("audio decoder has been started."));
    // Stops the playback as Stop does and ends in the same state, but makes no call on the
    // speaker; a Start may follow it.
    decoder->Suspend();
    EXPECT_EQ(ZOrizaControl::STOPPED, decoder->ControlStatus());
    decoder->Suspend();
    EXPECT_TRUE(Logged("audio decoder is not running."));
    decoder->Start();
    decoder->Stop();
    EXPECT_EQ(ZOrizaControl::STOPPED, decoder->ControlStatus());
    Barrier();
    const std::vector<std::string> calls = speaker->Calls();
    // Two effective starts give two activations, and the one Stop takes the port out of the
    // submix. The repeated Start and the two Suspend calls appear nowhere in the list.
    EXPECT_EQ((std::vector<std::string>{"ActivateDevice(0xffffffff,1)", "ActivateDevice(0xffffffff,1)",
                                        "SubmixControl(" + Print(port) + ",0)"}),
              calls);
    // Each effective start connects the port to output 0, and both Suspend and Stop disconnect it,
    // so the two lists are of equal length.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{port, 0}, {port, 0}}), EngineArgs(audio_, MSG_DEV_STREAM_CONNECT));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{port, 0}, {port, 0}}),
              EngineArgs(audio_, MSG_DEV_STREAM_DISCONNECT));
    // Ends the registration, so that a later test finds no speaker; the next one depends on that.
    Media::ForceRelease(static_cast<int>(DEVICE_SPEAKER));
}

// The two directions treat the missing speaker differently: Start logs it and still ends in
// RUNNING, whereas Stop logs it and leaves the state as it was.
TEST_F(AudioCodecTest, DecoderWithoutSpeakerStartsButDoesNotStop)
{
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    decoder->Start();
    EXPECT_TRUE(Logged("interface is null!"));
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder->ControlStatus());
    // Start has logged the same text, so without clearing, the check after Stop would pass even if
    // Stop logged nothing.
    codec_test::LogLines::Clear();
    decoder->Stop();
    EXPECT_TRUE(Logged("interface is null!"));
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder->ControlStatus());
}

TEST_F(AudioCodecTest, ClosingAControlDeletesItsChannel)
{
    AudioEncoder* encoder = OpenEncoder();
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_TRUE(encoder != nullptr && decoder != nullptr);
    // The ids are read before the controls are closed, because the pointers are not used after
    // that.
    const int enc = static_cast<int>(encoder->GetChannelId());
    const int dec = static_cast<int>(decoder->GetChannelId());
    // Gives the decoder a connected source, so the close also has to disconnect it.
    ASSERT_EQ(0u, decoder->AddSource(static_cast<int>(0xAA000000u)));
    encoders_.CloseControl(*encoder);
    decoders_.CloseControl(*decoder);
    Barrier();
    ASSERT_EQ(1u, audio_.Got(MSG_DEL_SEND_CHANNEL).size());
    ASSERT_EQ(1u, audio_.Got(MSG_DEL_RCV_CHANNEL).size());
    EXPECT_EQ(1u, audio_.Got(MSG_DEL_SEND_CODEC).size());
    EXPECT_EQ(1u, audio_.Got(MSG_DEL_RCV_CODEC).size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{static_cast<int>(0xAA000000u), dec}}),
              EngineArgs(audio_, MSG_DEV_STREAM_DISCONNECT));
    // the slots are free again
    AudioEncoder* again = OpenEncoder();
    AudioDecoder* againDec = OpenDecoder();
    ASSERT_TRUE(again != nullptr && againDec != nullptr);
    // The numbers of the closed channels are given out again, which shows that closing has
    // released them.
    EXPECT_EQ(static_cast<u32>(enc), again->GetChannelId());
    EXPECT_EQ(static_cast<u32>(dec), againDec->GetChannelId());
}

// ---- managers ----

TEST_F(AudioCodecTest, CapabilitiesListTheSupportedProtocolsWithTheFecKinds)
{
    // The list takes ownership of the records that the manager makes, and they are freed with it
    // at the end of the test.
    std::vector<std::unique_ptr<AudioCodec>> list;
    unsigned maxChannel = 0;
    ASSERT_EQ(0u, decoders_.GetCapabilty(list, maxChannel));
    struct Want {
        const char* type;
        unsigned channels;
        int sample;
    };
    // G722 is listed once although several engine ids lead to it. G729A, G7221B and G719 have
    // names in the code but do not appear here.
    const Want want[] = {{"G711U", 0, 0}, {"G711A", 0, 0}, {"G722", 0, 0}, {"AACLD", 0, 0},
                         {"G7221C", 0, 0}, {"OPUS", 1, 5}, {"RAW", 2, 5}};
    // Has to stop the test on a difference, because the loop runs over the list and uses the same
    // index for the table.
    ASSERT_EQ(sizeof(want) / sizeof(want[0]), list.size());
    for (size_t i = 0; i < list.size(); i++) {
        MediaJson json;
        ASSERT_EQ(0, GetJsonValue(list[i]->ToJson(), json));
        EXPECT_EQ(want[i].type, json["codecType"].AsString()) << i;
        EXPECT_EQ(want[i].channels, json["audioChannels"].AsUInt()) << i;
        EXPECT_EQ(want[i].sample, json["sampleRates"][0].AsInt()) << i;
        EXPECT_EQ(6, json["fec"]["version"].AsInt()) << i;  // FEC 2.0 and 3.0, not network adaptation
    }
    EXPECT_EQ(0u, maxChannel);
    std::vector<std::unique_ptr<AudioCodec>> fromEncoder;
    ASSERT_EQ(0u, encoders_.GetCapabilty(fromEncoder, maxChannel));
    EXPECT_EQ(list.size(), fromEncoder.size());
}

// The record is filled from what the server answers and not from a setting: no codec was set here,
// and codecInfo still becomes a set member with protocol 0, G711U.
TEST_F(AudioCodecTest, DecoderRealInformationComesFromTheParameterAnswer)
{
    AudioDecoder* decoder = OpenDecoder();
    ASSERT_NE(nullptr, decoder);
    std::unique_ptr<AudioCodec> record = decoder->NewParameters();
    ASSERT_NE(nullptr, record);
    // no codec report yet: the server's default answer
    ASSERT_EQ(0u, decoder->UpdateRealFromAudioCodec(*record));
    EXPECT_TRUE(record->IsSet(AudioCodec::CODEC_INFO));
    EXPECT_EQ(AudioCodec::G711U, record->codecInfo.codecType);
    EXPECT_EQ(129u, record->realInfo.realBitrate);
    // The measured bit rate goes to two places, the real information and the codec information, so
    // both hold 129.
    EXPECT_EQ(129, record->codecInfo.bitrate);
    EXPECT_EQ(AudioCodec::S8000, record->codecInfo.sample);
    EXPECT_EQ(0.0f, record->realInfo.lossRatio);
    EXPECT_EQ(0u, decoder->UpdateFromAudioCodec(*record));
    EXPECT_TRUE(Logged("audio decoder get param succeed!"));
}

TEST_F(AudioCodecTest, EncoderRealInformationTakesTheProtocolOfTheParameterAnswer)
{
    AudioEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ("channelId: " + Print(static_cast<int>(encoder->GetChannelId())), encoder->Print());
    std::unique_ptr<AudioCodec> record = encoder->NewParameters();
    ASSERT_NE(nullptr, record);
    // Set to something other than the expected answer, so that the G711U found afterwards must
    // have come from the server.
    record->codecInfo.codecType = AudioCodec::OPUS;
    ASSERT_EQ(0u, encoder->UpdateRealFromAudioCodec(*record));
    EXPECT_TRUE(record->IsSet(AudioCodec::CODEC_INFO));
    EXPECT_EQ(AudioCodec::G711U, record->codecInfo.codecType);  // no report yet: protocol 0
    EXPECT_EQ(0u, encoder->UpdateFromAudioCodec(*record));
    EXPECT_TRUE(Logged("get param succeed!"));
    Barrier();
    // Two update calls but one request: the server is asked for the real information, not by
    // UpdateFromAudioCodec.
    EXPECT_EQ(1u, audio_.Got(MSG_GET_ENC_PARAM).size());
}

TEST_F(AudioCodecTest, ModuleEntriesRegisterBothManagersAndUnloadThem)
{
    // Loads the built library as a module loader would. RTLD_NOW resolves its symbols at once, so
    // an unresolved one fails here with the text of dlerror and not at a later call.
    void* handle = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_mediacontrol_codecs_audio.so").c_str(),
                          RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto unload = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle, MEDIA_MODULE_UNLOAD_ENTRY));
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);

    ModuleInterface::ModuleInf info;
    // The version text is not compared: any text gets the types. Query fills in the ids without
    // registering anything, which load does afterwards.
    EXPECT_EQ(0, query("any version", &info));
    // The order is part of the check: the decoder manager's id comes before the encoder manager's.
    EXPECT_EQ((std::vector<int>{0x2010000, 0x2000000}), info.types);
    ModuleInterface::LoadInf loaded;
    EXPECT_EQ(0, load(&loaded));
    EXPECT_EQ((std::vector<int>{0x2010000, 0x2000000}), loaded.types);
    EXPECT_TRUE(Logged("register succeed!"));
    EXPECT_TRUE(Logged("on register audio succeed!"));
    ZOriza* decoder = ZOriza::GetMedia(0x2010000);
    ZOriza* encoder = ZOriza::GetMedia(0x2000000);
    ASSERT_TRUE(decoder != nullptr && encoder != nullptr);
    EXPECT_EQ("AudioDecoder", decoder->Name());
    EXPECT_EQ("AudioEncMan", encoder->Name());
    // The managers are reached through their interface here, the way another module would, without
    // the concrete classes.
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<AudioCodecManagerInterface>(decoder));
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<AudioCodecManagerInterface>(encoder));

    unload(0x2060000);  // nobody has it: nothing happens
    EXPECT_NE(nullptr, ZOriza::GetMedia(0x2010000));
    // Unloads one type at a time. The encoder manager has to stay registered until its own id is
    // given.
    unload(0x2010000);
    EXPECT_TRUE(Logged("unregister succeed!"));
    EXPECT_EQ(nullptr, ZOriza::GetMedia(0x2010000));
    EXPECT_NE(nullptr, ZOriza::GetMedia(0x2000000));
    unload(0x2000000);
    EXPECT_TRUE(Logged("on deregister audio succeed!"));
    EXPECT_EQ(nullptr, ZOriza::GetMedia(0x2000000));
    // Both managers have to be unregistered by now, because their code is in the library that is
    // closed here.
    dlclose(handle);
}

}  // namespace
