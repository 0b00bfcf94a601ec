// The audio streams with the real RTP channel module against the real
// media-process server in the same process, in a forked child per case
// (the message system must be the server's "MediaProcess"), beside the real
// audio codec, microphone and speaker modules and the audio server's
// control task with the engine stand-in: the channel a stream opens takes
// the stream's queues, becomes a media-process audio stream of the
// stream's direction, runs while the stream runs and is deleted with the
// stream.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_msg.h"
#include "audio_server_fixture.h"
#include "audio_test_support.h"
#include "media_module_interfaces.h"
#include "nuvi_audio.h"
#include "speaker_manager.h"
#include "stream_test_channel.h"
#include "codec_log_lines.h"

namespace {

using nuvi::testing::AudioServerInProcess;
using nuvi::testing::WaitFor;
using Log = codec_test::LogLines;

const int kAudDec = 0x4080000;
const int kAudEnc = 0x4070000;
const u32 kAutoMic = 0xAA000101u;

void PutWord(std::string& record, size_t offset, u32 value) { memcpy(&record[offset], &value, sizeof(value)); }

// The engine's answers for a table of one microphone, "AUTOMIC".
void AnswerInputs(AudioServerInProcess& audio)
{
    std::string record(NUVI_AUDIO_DEV_IN_CAPS_SIZE, '\0');
    PutWord(record, 0, 1);
    PutWord(record, 4, kAutoMic);
    memcpy(&record[8], "AUTOMIC", 7);
    PutWord(record, 520, 1);
    PutWord(record, 524, 1);
    PutWord(record, 544, 1);
    const u32 count = 1;
    auto& engine = audio.Engine();
    const u32 caps = AudSerMsg2NAEMsg(MSG_SYS_GET_DEVICE_CAPS);
    engine.SetArgAnswer(caps, 0, NAE_STANDIN_ANY_ARG, 0, 0, &count, sizeof(count));
    engine.SetArgAnswer(caps, 2, 1, 0, 0, record.data(), static_cast<u32>(record.size()));
    engine.SetArgAnswer(caps, 4, static_cast<i32>(kAutoMic), 0, 0, record.data(), static_cast<u32>(record.size()));
    const u32 status[3] = {kAutoMic, 1, 0};
    engine.SetArgAnswer(AudSerMsg2NAEMsg(MSG_GET_INPUT_DEV_STATUS), static_cast<i32>(kAutoMic), NAE_STANDIN_ANY_ARG, 0,
                        0, status, sizeof(status));
}

// One child's world: the media-process side, the audio server and the five modules.
class World : public stream_test::ChannelWorld {
public:
    explicit World(const nuvi::testing::TempDir& tmp) : ChannelWorld(tmp)
    {
        audio_.reset(new AudioServerInProcess());
        audio_test::AnswerCapability(*audio_);
        AnswerInputs(*audio_);
        EXPECT_EQ(0u, NuviAudioClientInit());
        EXPECT_TRUE(WaitFor([] { return NuviAudioCheckReady() == 1; }));
        EXPECT_EQ(0u, NuviAudioSetServerName(QueueServer().c_str()));
        EXPECT_TRUE(audio_->WaitForGot(MSG_RTP_SHM_SERVER_NAME, 1));
        Load({"libnuvi_mediacontrol_channels_rtp.so", "libnuvi_mediacontrol_codecs_audio.so",
              "libnuvi_mediacontrol_device_mic.so", "libnuvi_mediacontrol_device_speaker.so",
              "libnuvi_mediacontrol_stream_audio.so"});
    }
    ~World() override
    {
        ReleaseStreams({kAudDec, kAudEnc});
        Unload();
        NuviAudioClientUninit();
    }
    AudioServerInProcess& Audio() { return *audio_; }

private:
    std::unique_ptr<AudioServerInProcess> audio_;
};

class AudioStreamChannelTest : public ::testing::Test {
protected:
    void InChild(const std::function<void(World&)>& body) { stream_test::InWorldChild<World>(tmp_, body); }

    nuvi::testing::TempDir tmp_;
};

// The queue ids in a stream's print ("<name>: <id>").
unsigned PrintedQueue(ZOrizaStream& stream, const std::string& name)
{
    const std::string text = stream.PrintStream();
    const size_t at = text.find(name + ": ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(strtoul(text.c_str() + at + name.size() + 2, nullptr, 16));
}

TEST_F(AudioStreamChannelTest, SendStreamRunsAnAudioSendStreamOfTheServerUntilReleased)
{
    InChild([](World& w) {
        w.OnTask([&] {
            ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudEnc);
            ASSERT_NE(nullptr, stream) << Log::Dump();
            auto* channel = dynamic_cast<RtpChannel*>(stream->GetController(MEDIA_RTP_CHANNEL));
            ASSERT_NE(nullptr, channel);
            // the channel made both queues; the encoder was given them
            const unsigned data = PrintedQueue(*stream, "queEnc2Rtp");
            EXPECT_TRUE(stream_test::QueueExists(data)) << std::hex << data;
            EXPECT_TRUE(w.Audio().WaitForGot(MSG_RTP_ENC_BUF_ID, 2));

            ASSERT_EQ(0u, stream_test::Apply(*channel, stream_test::ChannelJson(stream_test::FreePortPair(), 9)))
                << Log::Dump();
            const unsigned strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_AUDIO), stream_test::MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_SEND), stream_test::Direction(strmNo)) << std::hex << strmNo;
            EXPECT_TRUE(stream_test::ServerHasStream(strmNo));

            stream->Start();
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            // the far end's loss report reaches the encoder through the channel
            const size_t reports = w.Audio().Got(MSG_REMOTE_PKT_LOSS).size();
            StreamFecAdjust fec;
            fec.lossRate = 7.5f;
            fec.constLostNum = 2;
            channel->RecvFecRequest(fec);
            ASSERT_TRUE(w.Audio().WaitForGot(MSG_REMOTE_PKT_LOSS, reports + 1)) << Log::Dump();
            const std::string report = w.Audio().Got(MSG_REMOTE_PKT_LOSS).back();
            ASSERT_GE(report.size(), 8u);
            u32 port = 0;
            float loss = 0;
            memcpy(&port, report.data(), 4);
            memcpy(&loss, report.data() + 4, 4);
            EXPECT_EQ(
                MediaInterface::InterfaceCast<AudioCodecInterface>(stream->GetController(MEDIA_AUDIO_ENCODER))->GetChannelId(),
                port);
            EXPECT_EQ(7.5f, loss);
            stream->Stop();
            EXPECT_EQ(ZOrizaControl::STOPPED, channel->ControlStatus());

            stream->Release();
            EXPECT_FALSE(stream_test::ServerHasStream(strmNo));
            EXPECT_FALSE(stream_test::QueueExists(data));
        });
    });
}

TEST_F(AudioStreamChannelTest, ReceiveStreamOfAConferenceChannelJoinsTheSubmixWhileRunning)
{
    InChild([](World& w) {
        w.OnTask([&] {
            auto* speakers = dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_SPEAKER)));
            ASSERT_NE(nullptr, speakers);
            ZOrizaStream* stream = ZOrizaStream::CreateStream(kAudDec);
            ASSERT_NE(nullptr, stream) << Log::Dump();
            auto* channel = dynamic_cast<RtpChannel*>(stream->GetController(MEDIA_RTP_CHANNEL));
            ASSERT_NE(nullptr, channel);
            ASSERT_EQ(0u, stream_test::Apply(*channel, stream_test::ChannelJson(stream_test::FreePortPair(), 9)))
                << Log::Dump();
            const unsigned strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_AUDIO), stream_test::MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_RECV), stream_test::Direction(strmNo)) << std::hex << strmNo;

            const unsigned decoder =
                MediaInterface::InterfaceCast<AudioCodecInterface>(stream->GetController(MEDIA_AUDIO_DECODER))
                    ->GetChannelId();
            stream->Start();
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            // the channel's user context is 0: the decoder's channel is in the submix
            EXPECT_EQ(1u, speakers->GetSubmixMap().count(decoder));
            stream->Stop();
            EXPECT_EQ(0u, speakers->GetSubmixMap().count(decoder));
            stream->Release();
            EXPECT_FALSE(stream_test::ServerHasStream(strmNo));
        });
    });
}

}  // namespace
