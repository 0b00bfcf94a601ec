// The endpoint's sound while mirroring, on the real libraries: a PulseAudio
// daemon of the test's own whose default sink is the null sink test_spk,
// with a second null sink "NuviLoop.speaker" (the share's loop sink); the
// audio server's tasks with the real engine, booted as the service boot runs
// them; the media-control service with the real mirror road's modules and
// the real audio stream, codec, speaker and microphone modules; the video
// engine and the media-process server in the same process; the client
// connected to an endpoint stand-in that casts its still bars and, beside
// them, a 660 Hz tone from a WAV file as Opus under the session's keys.
// The mirror start (the public interface's reverse share) opens both
// streams; parec on test_spk's monitor records the tone at 660 +- 2 Hz and
// at the level the sender gave it within 3 dB (the playback's volume is at
// unity), while the loop sink's monitor stays silent: the endpoint's sound
// never reaches the share.
//
// The recordings and mirror-played.json (beside the share's played.json) stay
// in <build>/test-output/sound-light/.
// The case runs in a forked child: the services start once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "aud_server_boot.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_video_engine.h"
#include "pc_media_face.h"
#include "pc_media_rtp.h"
#include "pc_media_test_support.h"
#include "pc_media_stream_ops.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_road_support.h"
#include "pc_session.h"
#include "pc_share_media_support.h"
#include "pc_test_support.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;

constexpr char kLoopSink[] = "NuviLoop.speaker";
constexpr double kToneHz = 660.0;
constexpr double kToneDbfs = -12.0;
constexpr uint32_t kRate = 48000;
const char *const kAudioFiles[] = {"audio/nuviui_audiocfg.xml", "audio/nuvi_audio_hal_ai.xml",
                                   "audio/nuvi_audio_hal_ao.xml"};
// The receive road's modules beside the mirror road's.
const char *const kSoundModules[] = {"libnuvi_mediacontrol_stream_audio", "libnuvi_mediacontrol_codecs_audio",
                                     "libnuvi_mediacontrol_device_speaker", "libnuvi_mediacontrol_device_mic"};
// Their stream, codec and device types, left by the test modules to them.
const char kSoundTypes[] = "0x4080000,0x2000000,0x2010000,0x10f0000,0x10e0000";

std::string OutputDir()
{
    const std::string dir = NUVI_BUILD_DIR "/test-output/sound-light/";
    (void)mkdir(NUVI_BUILD_DIR "/test-output", 0755);
    (void)mkdir(dir.c_str(), 0755);
    return dir;
}

struct Tone {
    double hz = 0;        // the median of its 200 ms windows' frequencies
    double dbfs = -200;   // of the sine's peak: rms * sqrt(2)
    size_t windows = 0;
    size_t offWindows = 0;  // windows more than 2 Hz away from the median
};

// The frequency of x[from, to) from its rising zero crossings; 0 below two.
double Frequency(const std::vector<double> &x, size_t from, size_t to)
{
    double first = -1;
    double last = -1;
    long crossings = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            first = first < 0 ? at : first;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? static_cast<double>(crossings - 1) * kRate / (last - first) : 0;
}

// The last `seconds` of a mono recording, half a second left off its end.
// A frame the jitter buffer stretched or concealed shifts the one window
// it falls in, not the tone's frequency.
Tone Measure(const std::vector<double> &x, double seconds)
{
    Tone t;
    const size_t n = static_cast<size_t>(seconds * kRate);
    if (x.size() < n + kRate / 2 + 2) {
        return t;
    }
    const size_t to = x.size() - kRate / 2;
    const size_t from = to - n;
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += x[i] * x[i];
    }
    t.dbfs = 20.0 * std::log10(std::max(std::sqrt(2.0 * sum / static_cast<double>(n)), 1e-9));
    std::vector<double> hz;
    const size_t w = kRate / 5;
    for (size_t at = from; at + w <= to; at += w) {
        hz.push_back(Frequency(x, at, at + w));
    }
    if (hz.empty()) {
        return t;
    }
    std::vector<double> sorted = hz;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    t.hz = sorted[sorted.size() / 2];
    t.windows = hz.size();
    for (double f : hz) {
        t.offWindows += std::fabs(f - t.hz) > 2.0 ? 1 : 0;
    }
    return t;
}

// A mono recording as a 16-bit WAV file for a look.
void KeepWav(const std::string &path, const std::vector<double> &x)
{
    std::string b = "RIFF0000WAVEfmt ";
    const auto le = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            b.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(kRate, 4);
    le(kRate * 2, 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(static_cast<uint32_t>(x.size() * 2), 4);
    for (double v : x) {
        le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767))), 2);
    }
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);  // little-endian host
    nuvi::testing::WriteFile(path, b);
}

// The stream ids the client task writes, read from the test's thread.
i32 SoundStream()
{
    return static_cast<i32>(PcWordGet(PcDoviBlock()->thirdChannelParams.streamId));
}

i32 PictureStream()
{
    return static_cast<i32>(PcWordGet(PcMirrorBlock()->vidChannelParams.streamId));
}

class MirrorSound : public share_media::WithDisplay {};

TEST_F(MirrorSound, TheEndpointsToneIsPlayedOnTheDefaultSinkAndNeverReachesTheShare)
{
    const std::string display = x_->display();
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        const std::string wav = tmp.path() + "/tone.wav";
        ASSERT_TRUE(nuvi::testing::RunProgram({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "30",
                                               "sine", "660", "gain", "-12"}))
            << nuvi::testing::MissingPeer("sox");
        nuvi::testing::PulseDaemon pulse(tmp.path() + "/pulse");
        ASSERT_TRUE(pulse.up()) << pulse.error();
        ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kLoopSink,
                                 "rate=48000"}));
        ASSERT_TRUE(pulse.Pactl({"set-default-sink", "test_spk"}));

        ASSERT_TRUE(share_media::UseModules());
        // Ahead of the test modules, which leave a type to whoever registered it first.
        std::vector<std::string> modules = mirror_road::kModules;
        const auto tests = std::find(modules.begin(), modules.end(), "libnuvi_mcsrv_stream");
        modules.insert(tests, std::begin(kSoundModules), std::end(kSoundModules));
        pc_test::SetMediaService(true, modules);
        ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
        share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); }, false);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const std::string leave = std::string(getenv("MCSRV_STREAM_LEAVE")) + "," + kSoundTypes;
        ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", leave.c_str(), 1));
        const std::string cfg = pc_test::TestRoot() + "/config/";
        ASSERT_TRUE(mkdir((cfg + "audio").c_str(), 0700) == 0 || errno == EEXIST);
        for (const char *file : kAudioFiles) {
            nuvi::testing::WriteFile(cfg + file, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(file)));
        }
        ASSERT_TRUE(mirror_road::StartConfigService());
        u32 expected = 0;
        ASSERT_TRUE(WaitFor([&expected] {
            return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp;
        })) << NuviVideoGetReadyCount(&expected) << " of " << expected << " tasks ready";

        // The audio server's runner on a thread of its own, as the boot starts it.
        ASSERT_TRUE(aud_test::StartAudioServer(kBound)) << "no created notice";
        pc_test::RecordServerLog();

        pc_test::SessionOptions o = mirror_road::SessionOptions(7, mirror_road::MirrorCaps(1920, 1080, 30));
        o.endpointOptions = [&wav](endpoint::Options &e) {
            mirror_road::CastingStandIn(e);
            e.sound.wavPath = wav;
        };
        pc_test::EndpointSession s(o);
        ASSERT_TRUE(s.Connect());
        endpoint::Endpoint &ep = s.ep();
        ASSERT_NE(nullptr, ep.sound());

        nuvi::testing::PulseRecorder played("test_spk.monitor", kRate, 1);
        nuvi::testing::PulseRecorder shared(std::string(kLoopSink) + ".monitor", kRate, 1);
        ASSERT_TRUE(played.ok() && shared.ok()) << nuvi::testing::MissingPeer("parec");

        ASSERT_EQ(0u, PontivarStartReverseShareing());
        ASSERT_TRUE(WaitFor([&ep] { return ep.caster().running() && ep.sound()->running(); }, kBound))
            << "no cast: " << pc_test::ClientLogText();
        const i32 video = PictureStream();
        const i32 sound = SoundStream();
        ASSERT_NE(-1, video);
        ASSERT_NE(-1, sound) << pc_test::ServerLogText();
        // The client sends nothing before it receives: each stream goes
        // where its channel bound.
        const std::string local = ProjectionClientGetHttpsClientGlbMngr()->localAddr;
        for (const auto &stream : {std::make_pair(video, false), std::make_pair(sound, true)}) {
            u32 rtp = 0;
            u32 rtcp = 0;
            ASSERT_EQ(0u, CastQueryRtpPort2Client(static_cast<u32>(stream.first), &rtp, &rtcp));
            ASSERT_NE(0u, rtp);
            if (stream.second) {
                ep.sound()->SetDestination(local, static_cast<uint16_t>(rtp));
            } else {
                ep.caster().SetDestination(local, static_cast<uint16_t>(rtp));
            }
        }

        // Six seconds of sound sent, then the last four recorded looked at.
        ASSERT_TRUE(ep.sound()->WaitCounts([](const endpoint::SoundCounts &c) { return c.packets >= 50; }, kBound));
        const long at = played.Frames();
        ASSERT_TRUE(ep.sound()->WaitCounts([](const endpoint::SoundCounts &c) { return c.packets >= 350; },
                                           std::chrono::seconds(30)));
        ASSERT_TRUE(WaitFor([&] { return played.Frames() >= at + 5 * static_cast<long>(kRate); }, kBound));
        ASSERT_EQ(0u, PontivarStopReverseShareing());
        ASSERT_TRUE(WaitFor([] { return SoundStream() == -1; }, kBound));
        played.Stop();
        shared.Stop();

        // The recorders give samples in 16-bit units.
        const auto scaled = [](std::vector<double> x) {
            for (double &v : x) {
                v /= 32768.0;
            }
            return x;
        };
        const std::vector<double> speaker = scaled(played.Channel(0));
        const std::vector<double> loop = scaled(shared.Channel(0));
        KeepWav(OutputDir() + "mirror-played.wav", speaker);
        KeepWav(OutputDir() + "mirror-loop-sink.wav", loop);
        const Tone got = Measure(speaker, 4.0);
        const Tone leaked = Measure(loop, 4.0);
        char json[256];
        std::snprintf(json, sizeof(json),
                      "{\"sent\":{\"frequency\":%.2f,\"level\":%.2f},\"played\":{\"frequency\":%.2f,\"level\":%.2f,"
                      "\"windowsOff\":%zu,\"windows\":%zu},\"loopSink\":{\"level\":%.2f}}\n",
                      kToneHz, kToneDbfs, got.hz, got.dbfs, got.offWindows, got.windows, leaked.dbfs);
        nuvi::testing::WriteFile(OutputDir() + "mirror-played.json", json);
        std::printf("[ mirror   ] sent %.0f Hz %.1f dBFS; played %.2f Hz %.2f dBFS (%zu of %zu windows off); loop "
                    "sink %.1f dBFS; %llu packets\n",
                    kToneHz, kToneDbfs, got.hz, got.dbfs, got.offWindows, got.windows, leaked.dbfs,
                    static_cast<unsigned long long>(ep.sound()->Counts().packets));
        EXPECT_NEAR(kToneHz, got.hz, 2.0) << pc_test::ServerLogText();
        EXPECT_LE(got.offWindows * 4, got.windows) << "the tone is steady in most of its windows";
        EXPECT_NEAR(kToneDbfs, got.dbfs, 3.0);
        EXPECT_LT(leaked.dbfs, -60.0) << "the endpoint's sound reached the share's loop sink";
        EXPECT_FALSE(ep.sound()->running()) << "the sound stops with the mirror";
    });
}

}  // namespace
