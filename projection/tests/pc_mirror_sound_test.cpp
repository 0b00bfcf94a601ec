// The endpoint's sound while mirroring, on the real libraries: a PulseAudio
// daemon of the test's own whose default sink is the null sink test_spk,
// with a second null sink "NuviLoop.speaker" (the share's loop sink); the
// audio server's tasks with the real engine, booted as the service boot runs
// them; the media-control service with the real mirror road's modules and
// the real audio stream, codec, speaker and microphone modules; the video
// engine and the media-process server in the same process; the client
// connected to an endpoint stand-in that casts its still bars and, beside
// them, a 660 Hz tone at -12 dBFS from a WAV file under the session's keys.
// The mirror start (the public interface's reverse share) opens both
// streams; parec on test_spk's monitor records the tone at 660 +- 2 Hz and
// at the level the sender gave it within 3 dB (the playback's volume is at
// unity), while the loop sink's monitor stays silent: the endpoint's sound
// never reaches the share.
//
// The road through the network: the sound in each form the client takes it
// in (Opus under ZovEVE, sent as redundant audio; two-channel PCM when the
// endpoint offers no Opus), through a relay of the test's own, clean, with
// 10 % random loss, with one 200 ms burst and with 20 % of the packets
// reordered by one to three. Each row: the tone as above; after its first
// second no dropout above 60 ms outside the burst, and the burst's own no
// longer than the burst and 60 ms at its edges (neither form brings a
// 200 ms burst back in time: redundant audio of depth 1 carries one packet
// of it, and the resends the client's NACKs ask for PCM come after the burst
// has played out); the
// repairs counted (more packets repaired than left lost at 10 %: by the
// redundancy, which the ZovEVE receiver counts, or by the stand-in's
// resends); the adaptive jitter buffer's delay at the end within its band;
// the client's network reports reaching the endpoint (tshark dissects every
// RTCP datagram the stand-in kept without a malformed packet); with
// reordering no jump in the tone's phase but where the jitter buffer time
// scaled or concealed, and nothing lost or dropped on the way into it and
// nothing refused as late but a resend or a packet whose place was already
// concealed: every packet played once and in order.
//
// The recordings, mirror-played.json and the rows' mirror-road-*.json stay
// in <build>/test-output/sound-light/.
// Each form runs in a forked child: the services start once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "aud_server_boot.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_pcap.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_video_engine.h"
#include "pc_media_face.h"
#include "pc_media_rtp.h"
#include "pc_media_test_support.h"
#include "pc_media_stream_ops.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_road_support.h"
#include "pc_mirror_sound_support.h"
#include "pc_session.h"
#include "pc_share_media_support.h"
#include "pc_test_support.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using mirror_sound::kRate;
using mirror_sound::Span;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;

constexpr char kLoopSink[] = "NuviLoop.speaker";
constexpr double kToneHz = 660.0;
constexpr double kToneDbfs = -12.0;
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

// The stream ids the client task writes, read from the test's thread.
i32 SoundStream()
{
    return static_cast<i32>(PcWordGet(PcDoviBlock()->thirdChannelParams.streamId));
}

i32 PictureStream()
{
    return static_cast<i32>(PcWordGet(PcMirrorBlock()->vidChannelParams.streamId));
}

// The recorders give samples in 16-bit units.
std::vector<double> Scaled(std::vector<double> x)
{
    for (double &v : x) {
        v /= 32768.0;
    }
    return x;
}

// This child's services as the boot starts them, with a 30 s tone in wav
// and the PulseAudio daemon (its default sink test_spk, the loop sink beside
// it) up; a fatal failure when one does not come.
void StartServices(const std::string &display, const std::string &wav, nuvi::testing::PulseDaemon &pulse)
{
    ASSERT_TRUE(nuvi::testing::RunProgram({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "30",
                                           "sine", "660", "gain", "-12"}))
        << nuvi::testing::MissingPeer("sox");
    ASSERT_TRUE(pulse.up()) << pulse.error();
    ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kLoopSink, "rate=48000"}));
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
}

// The mirror started (the public interface's reverse share) until both
// casts run; the picture goes where its channel bound, the sound to where
// the client's sound channel bound or, given a relay, through it.
void StartMirror(endpoint::Endpoint &ep, nuvi::testing::LossRelay *relay)
{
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
        if (!stream.second) {
            ep.caster().SetDestination(local, static_cast<uint16_t>(rtp));
        } else if (relay != nullptr) {
            relay->SetTarget(static_cast<uint16_t>(rtp));
            ep.sound()->SetDestination(local, relay->port());
        } else {
            ep.sound()->SetDestination(local, static_cast<uint16_t>(rtp));
        }
    }
}

// A session with the stand-in casting its bars and the tone in wav.
// castSound: the form the sound is cast in, or null for the stand-in's own.
pc_test::SessionOptions CastingSession(const std::string &wav, const endpoint::SoundForm *castSound = nullptr)
{
    pc_test::SessionOptions o = mirror_road::SessionOptions(7, mirror_road::MirrorCaps(1920, 1080, 30));
    o.endpointOptions = [wav, castSound](endpoint::Options &e) {
        mirror_road::CastingStandIn(e);
        e.sound.wavPath = wav;
        if (castSound != nullptr) {
            e.scenario.castSound = *castSound;
        }
    };
    return o;
}

// body in a child with this test's services and daemon up and the client
// connected to the stand-in that casts the tone.
void InConnectedChild(const std::string &display,
                      const std::function<void(nuvi::testing::PulseDaemon &, endpoint::Endpoint &)> &body)
{
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        const std::string wav = tmp.path() + "/tone.wav";
        nuvi::testing::PulseDaemon pulse(tmp.path() + "/pulse");
        StartServices(display, wav, pulse);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        pc_test::EndpointSession s(CastingSession(wav));
        ASSERT_TRUE(s.Connect());
        ASSERT_NE(nullptr, s.ep().sound());
        body(pulse, s.ep());
    });
}

class MirrorSound : public share_media::WithDisplay {};

TEST_F(MirrorSound, TheEndpointsToneIsPlayedOnTheDefaultSinkAndNeverReachesTheShare)
{
    const std::string display = x_->display();
    InConnectedChild(display, [&](nuvi::testing::PulseDaemon &, endpoint::Endpoint &ep) {
        nuvi::testing::PulseRecorder played("test_spk.monitor", kRate, 1);
        nuvi::testing::PulseRecorder shared(std::string(kLoopSink) + ".monitor", kRate, 1);
        ASSERT_TRUE(played.ok() && shared.ok()) << nuvi::testing::MissingPeer("parec");
        ASSERT_NO_FATAL_FAILURE(StartMirror(ep, nullptr));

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

        const std::vector<double> speaker = Scaled(played.Channel(0));
        const std::vector<double> loop = Scaled(shared.Channel(0));
        mirror_sound::KeepWav(OutputDir() + "mirror-played.wav", speaker);
        mirror_sound::KeepWav(OutputDir() + "mirror-loop-sink.wav", loop);
        // The last four seconds, half a second left off the end.
        const auto last = [](const std::vector<double> &x) {
            const size_t to = x.size() > kRate / 2 ? x.size() - kRate / 2 : 0;
            return mirror_sound::MeasureTone(x, to > 4 * kRate ? to - 4 * kRate : 0, to);
        };
        const mirror_sound::Tone got = last(speaker);
        const mirror_sound::Tone leaked = last(loop);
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers slow the reconnection and the engine's frame path down
// several times: time bounds, dropouts, the tone's steadiness and phase and
// the jitter buffer's delay are not the road's there.
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// The first millisecond of x from which the tone plays on for 200 ms, or -1.
long ToneFrom(const std::vector<double> &x)
{
    const size_t block = kRate / 1000;
    const double threshold = std::pow(10.0, (kToneDbfs - 6.0) / 20.0);
    size_t run = 0;
    for (size_t b = 0; (b + 1) * block <= x.size(); b++) {
        double peak = 0;
        for (size_t i = b * block; i < (b + 1) * block; i++) {
            peak = std::max(peak, std::fabs(x[i]));
        }
        run = peak >= threshold ? run + 1 : 0;
        if (run == 200) {
            return static_cast<long>(b + 1 - run);
        }
    }
    return -1;
}

// PulseAudio killed while the mirror plays and started again (its sinks
// loaded anew): the tone plays on the new daemon's default sink within 3 s
// of the restart, at its frequency and level.
TEST_F(MirrorSound, ThePlayedToneComesBackWithinThreeSecondsOfAPulseAudioRestart)
{
    const std::string display = x_->display();
    InConnectedChild(display, [&](nuvi::testing::PulseDaemon &pulse, endpoint::Endpoint &ep) {
        {
            nuvi::testing::PulseRecorder before("test_spk.monitor", kRate, 1);
            ASSERT_TRUE(before.ok()) << nuvi::testing::MissingPeer("parec");
            ASSERT_NO_FATAL_FAILURE(StartMirror(ep, nullptr));
            ASSERT_TRUE(WaitFor([&] { return ToneFrom(Scaled(before.Channel(0))) >= 0; }, kBound))
                << "no tone before the restart";
        }

        pulse.Kill();
        ASSERT_TRUE(pulse.Start()) << pulse.error();
        const auto restarted = std::chrono::steady_clock::now();
        nuvi::testing::PulseRecorder after("test_spk.monitor", kRate, 1);
        ASSERT_TRUE(after.ok());
        ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kLoopSink, "rate=48000"}));
        ASSERT_TRUE(pulse.Pactl({"set-default-sink", "test_spk"}));
        long from = -1;
        const bool back = WaitFor(
            [&] {
                const std::vector<double> x = Scaled(after.Channel(0));
                from = ToneFrom(x);
                return from >= 0 && x.size() >= static_cast<size_t>(from) * (kRate / 1000) + 4 * kRate;
            },
            std::chrono::seconds(30));
        const double recorderLagMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - restarted).count() -
            static_cast<double>(after.Frames()) * 1000.0 / kRate;
        after.Stop();
        const std::vector<double> x = Scaled(after.Channel(0));
        mirror_sound::KeepWav(OutputDir() + "mirror-after-restart.wav", x);
        ASSERT_TRUE(back) << "the tone did not come back on the new daemon; " << pc_test::ServerLogText();
        // From the restart: the recorder's own start (what it did not record)
        // and the tone's place in the recording.
        const double backMs = std::max(0.0, recorderLagMs) + static_cast<double>(from);
        const size_t at = static_cast<size_t>(from) * (kRate / 1000);
        // Once the new stream's jitter buffer has settled (it time-scales
        // while it fills).
        const mirror_sound::Tone got = mirror_sound::MeasureTone(x, at + kRate, at + 4 * kRate);
        std::printf("[ restart  ] the tone back %.0f ms after the restart: %.2f Hz %.2f dBFS (%zu of %zu windows "
                    "off)\n",
                    backMs, got.hz, got.dbfs, got.offWindows, got.windows);
        if (kTimed) {
            EXPECT_LE(backMs, 3000.0);
            EXPECT_LE(got.offWindows * 4, got.windows) << "the tone is steady in most of its windows";
        }
        EXPECT_NEAR(kToneHz, got.hz, 2.0);
        EXPECT_NEAR(kToneDbfs, got.dbfs, 3.0);
        ASSERT_EQ(0u, PontivarStopReverseShareing());
        ASSERT_TRUE(WaitFor([] { return SoundStream() == -1; }, kBound));
    });
}

// ---- the road through the network ----

// A form of the endpoint's sound and the decode site the client makes for it.
struct Form {
    const char *name;
    const char *file;  // of its recording and rows
    endpoint::SoundForm form;
    uint32_t packetsPerSecond;  // the stand-in sends
    long protocol;     // of the decode site
    long payloadType;
    bool zovEve;       // the receiver on: redundancy repaired, network reports sent
};

// The network between the stand-in and the client in one row.
struct Condition {
    const char *name;
    double lossPercent;
    uint32_t burstMs;
    double reorderPercent;
};

const Condition kConditions[] = {
    {"clean", 0, 0, 0},
    {"10 % random loss", 10, 0, 0},
    {"one 200 ms burst", 0, 200, 0},
    {"20 % reordered by 1 to 3", 0, 0, 20},
};
constexpr uint32_t kSeed = 20260;
constexpr uint32_t kReorderDistance = 3;
constexpr uint32_t kPhaseMs = 5000;  // sent in each row
constexpr double kMaxDropoutMs = 60;
// The tone is missing where it falls below half its peak.
const double kPeak = std::pow(10.0, kToneDbfs / 20.0);
// The jitter buffer's band: its start-up fill (100 ms), the estimate's
// allowance for jitter (60 ms) and the margin of its compression decision
// (20 ms); when it finds the network out of order, its average jitter more;
// after a burst that resends repair, the burst and the margin at least (the
// resends are a delay peak that the estimate follows).
constexpr long kStartFillMs = 100;
constexpr long kJitterAllowanceMs = 60;
constexpr long kDecisionMarginMs = 20;

// What one row saw.
struct Row {
    const Condition *condition = nullptr;
    size_t from = 0;  // its recording, in samples
    size_t to = 0;
    size_t burstAt = 0;  // where the burst started (0: none)
    nuvi::testing::LossRelay::Counts relayBefore, relayAfter;
    endpoint::SoundCounts soundBefore, soundAfter;
    mirror_sound::DecodeSite siteBefore, siteAfter;
};

uint64_t NetworkLost(const Row &r)
{
    return r.relayAfter.dropped + r.relayAfter.burstDropped - r.relayBefore.dropped - r.relayBefore.burstDropped;
}

// One row run: the condition set on the relay for kPhaseMs of sound (the
// burst in its middle), the counts on each side of it.
void RunRow(const Form &form, const Condition &c, endpoint::Endpoint &ep, nuvi::testing::LossRelay &relay,
            nuvi::testing::PulseRecorder &played, Row *row)
{
    row->condition = &c;
    relay.SetLoss(c.lossPercent, 0, kSeed);
    relay.SetReorder(c.reorderPercent, kReorderDistance, kSeed);
    row->from = static_cast<size_t>(played.Frames());
    row->relayBefore = relay.counts();
    row->soundBefore = ep.sound()->Counts();
    row->siteBefore = mirror_sound::ReadDecodeSite(form.protocol);
    const uint64_t packets = uint64_t{kPhaseMs} * form.packetsPerSecond / 1000;
    const uint64_t start = row->soundBefore.packets;
    const auto sent = [&ep](uint64_t n) {
        return ep.sound()->WaitCounts([n](const endpoint::SoundCounts &s) { return s.packets >= n; },
                                      std::chrono::milliseconds(kPhaseMs) + kBound);
    };
    if (c.burstMs != 0) {
        ASSERT_TRUE(sent(start + packets / 2));
        const uint32_t burst = c.burstMs * form.packetsPerSecond / 1000;
        const uint64_t dropped = relay.counts().burstDropped;
        row->burstAt = static_cast<size_t>(played.Frames());
        relay.DropBurst(burst);
        ASSERT_TRUE(WaitFor([&] { return relay.counts().burstDropped >= dropped + burst; }, kBound));
    }
    ASSERT_TRUE(sent(start + packets));
    row->to = static_cast<size_t>(played.Frames());
    row->relayAfter = relay.counts();
    row->soundAfter = ep.sound()->Counts();
    row->siteAfter = mirror_sound::ReadDecodeSite(form.protocol);
    relay.SetLoss(0, 0, kSeed);
    relay.SetReorder(0, kReorderDistance, kSeed);
}

// tshark's reading of the RTCP datagrams the stand-in kept, as UDP from the
// client to the sink: its malformed packets and its verbose text.
void DissectRtcp(const std::vector<std::vector<uint8_t>> &rtcp, uint16_t sinkPort, std::string *malformed,
                 std::string *verbose)
{
    ASSERT_TRUE(nuvi::testing::PeerInstalled("tshark")) << nuvi::testing::MissingPeer("tshark");
    nuvi::testing::TempDir dir;
    std::vector<nuvi::testing::PcapDatagram> grams;
    for (const std::vector<uint8_t> &d : rtcp) {
        grams.push_back({40000, sinkPort, d});
    }
    const std::string pcap = dir.file("rtcp.pcap");
    nuvi::testing::WriteFile(pcap, nuvi::testing::UdpPcap(grams));
    const std::vector<std::string> argv = {"tshark", "-n", "-r", pcap, "-d",
                                           "udp.port==" + std::to_string(sinkPort) + ",rtcp"};
    std::vector<std::string> bad = argv;
    bad.insert(bad.end(), {"-Y", "_ws.malformed"});
    ASSERT_TRUE(nuvi::testing::RunProgram(bad, malformed));
    std::vector<std::string> all = argv;
    all.push_back("-V");
    ASSERT_TRUE(nuvi::testing::RunProgram(all, verbose));
}

size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The checks of one row, on its stretch of the recording and its counts.
void CheckRow(const Form &form, const Row &r, const std::vector<double> &x, std::string *json)
{
    const Condition &c = *r.condition;
    SCOPED_TRACE(std::string(form.name) + ", " + c.name);
    const size_t from = r.from + kRate;  // after the row's first second
    std::vector<Span> drops = mirror_sound::Dropouts(x, from, r.to, kPeak / 2);
    // The burst's own dropout: the longest that starts within a second of it.
    Span burst;
    if (r.burstAt != 0) {
        for (const Span &d : drops) {
            if (d.at >= r.burstAt && d.at < r.burstAt + kRate && d.length > burst.length) {
                burst = d;
            }
        }
    }
    double longest = 0;
    for (const Span &d : drops) {
        if (d.at != burst.at || d.length != burst.length) {
            longest = std::max(longest, d.ms());
        }
    }
    const mirror_sound::Tone tone =
        mirror_sound::MeasureTone(x, from, r.to, burst.length != 0 ? std::vector<Span>{burst} : std::vector<Span>{});
    double worst = 0;
    const size_t jumps = mirror_sound::PhaseJumps(x, from, r.to, kToneHz, kPeak, 0.5, &worst);
    const mirror_sound::DecodeSite &a = r.siteBefore;
    const mirror_sound::DecodeSite &b = r.siteAfter;
    const uint64_t lost = NetworkLost(r);
    // What reached the jitter buffer tells what the way into it repaired.
    const bool counted = a.ajb && b.ajb;
    const long leftLost = counted ? b.ajbLost - a.ajbLost : -1;
    const long repaired = counted ? static_cast<long>(lost) - leftLost : -1;
    const uint64_t reports = r.soundAfter.shortReports - r.soundBefore.shortReports;
    const uint64_t reportedLoss = r.soundAfter.reportedLoss - r.soundBefore.reportedLoss;
    const uint64_t reordered = r.relayAfter.reordered - r.relayBefore.reordered;
    const long band = std::max(kStartFillMs + kJitterAllowanceMs + kDecisionMarginMs +
                                   (b.outOfOrder != 0 ? static_cast<long>(b.jitter) : 0),
                               form.zovEve ? 0L : static_cast<long>(c.burstMs) + kDecisionMarginMs);
    const uint64_t resent = r.soundAfter.resent - r.soundBefore.resent;
    const long redundant = b.zovEveStatus && a.zovEveStatus ? b.redundantBlocks - a.redundantBlocks : -1;
    // Where the play-out was time scaled or concealed its phase may move (a
    // move seen by one or two of the overlapping windows).
    const long scaled = (b.timeScaled - a.timeScaled) + (b.ajbConcealed - a.ajbConcealed);

    std::printf("[ row      ] %-36s %-26s %7.2f Hz %6.2f dBFS | dropout %5.1f ms (burst %5.1f) | lost %3llu, "
                "left %3ld, repaired %3ld (redundant blocks %ld, resent %llu) | jitter buffer %s %4ld ms (band %ld, "
                "estimate %ld, jitter %.0f, out of order %ld) | reports %2llu (%llu per mille) | reordered %3llu, phase jumps %zu (worst %.2f rad, "
                "scaled or concealed %ld) | RTCP %llu, other %llu\n",
                form.name, c.name, tone.hz, tone.dbfs, longest, burst.ms(), static_cast<unsigned long long>(lost),
                leftLost, repaired, redundant, static_cast<unsigned long long>(resent), b.ajb ? "adaptive" : "none",
                b.bufferDelay, band, b.estimatedDelay, b.jitter, b.outOfOrder,
                static_cast<unsigned long long>(reports), static_cast<unsigned long long>(reportedLoss),
                static_cast<unsigned long long>(reordered), jumps, worst, scaled,
                static_cast<unsigned long long>(r.soundAfter.rtcpDatagrams - r.soundBefore.rtcpDatagrams),
                static_cast<unsigned long long>(r.soundAfter.otherRtcp - r.soundBefore.otherRtcp));
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "{\"form\":\"%s\",\"condition\":\"%s\",\"frequency\":%.2f,\"level\":%.2f,\"longestDropoutMs\":%.1f,"
                  "\"burstDropoutMs\":%.1f,\"networkLost\":%llu,\"leftLost\":%ld,\"repaired\":%ld,"
                  "\"redundantBlocks\":%ld,\"resent\":%llu,\"jitterBuffer\":%s,\"bufferDelayMs\":%ld,\"bandMs\":%ld,"
                  "\"estimateMs\":%ld,\"scaledOrConcealed\":%ld,\"shortReports\":%llu,\"reportedLoss\":%llu,"
                  "\"reordered\":%llu,\"phaseJumps\":%zu,\"concealed\":%ld,\"dropped\":%ld,\"ajbRefused\":%ld}",
                  form.name, c.name, tone.hz, tone.dbfs, longest, burst.ms(), static_cast<unsigned long long>(lost),
                  leftLost, repaired, redundant, static_cast<unsigned long long>(resent), b.ajb ? "true" : "false",
                  b.bufferDelay, band, b.estimatedDelay, scaled, static_cast<unsigned long long>(reports), static_cast<unsigned long long>(reportedLoss),
                  static_cast<unsigned long long>(reordered), jumps, b.concealed - a.concealed, b.dropped - a.dropped,
                  b.ajbRefused - a.ajbRefused);
    *json += (json->empty() ? "[" : ",\n ") + std::string(text);

    EXPECT_NEAR(kToneHz, tone.hz, 2.0);
    EXPECT_NEAR(kToneDbfs, tone.dbfs, 3.0);
    if (kTimed) {
        EXPECT_LE(tone.offWindows * 4, tone.windows) << "the tone is steady in most of its windows";
        EXPECT_LE(longest, kMaxDropoutMs) << "a dropout outside the burst";
        // Its edges are sound outside the burst: they may drop out no longer than any.
        EXPECT_LE(burst.ms(), static_cast<double>(c.burstMs) + kMaxDropoutMs)
            << "the burst's dropout outlasts the burst";
    }
    EXPECT_TRUE(b.ajb) << "the site plays from no adaptive jitter buffer";
    if (b.ajb) {
        EXPECT_NE(mirror_sound::kNoEstimate, b.estimatedDelay) << "the jitter buffer has no estimate";
        EXPECT_GT(b.bufferDelay, 0);
        if (kTimed) {
            EXPECT_LE(b.bufferDelay, band) << "the jitter buffer's delay outside its band";
        }
    }
    if (c.lossPercent > 0 || c.burstMs > 0) {
        EXPECT_GT(lost, 0u) << "the relay lost nothing";
    }
    if (form.zovEve) {
        EXPECT_GT(reports, 0u) << "no network report reached the endpoint";
        EXPECT_EQ(r.soundBefore.refusedApps, r.soundAfter.refusedApps) << "APP packets that are no network report";
        if (c.lossPercent > 0) {
            EXPECT_TRUE(counted && repaired > leftLost) << "the redundancy repaired no more than was left lost";
            EXPECT_GT(redundant, 0) << "the receiver took no redundant block";
            EXPECT_GT(reportedLoss, 0u) << "the reports told of no loss";
        }
        if (c.burstMs > 0) {
            EXPECT_TRUE(counted && repaired > 0) << "the redundancy repaired nothing of the burst";
        }
        if (c.lossPercent == 0 && c.burstMs == 0 && c.reorderPercent == 0) {
            EXPECT_EQ(0u, reportedLoss) << "loss reported on a clean road";
        }
    }
    if (!form.zovEve && c.lossPercent > 0) {
        EXPECT_GT(resent, 0u) << "the client asked for nothing again";
        EXPECT_TRUE(counted && repaired > leftLost) << "the resends repaired no more than was left lost";
    }
    if (c.reorderPercent > 0) {
        EXPECT_GT(reordered, 0u) << "the relay reordered nothing";
        // Slowed below real time, the playout's own gaps jump the tone too.
        if (kTimed) {
            EXPECT_LE(static_cast<long>(jumps), 2 * scaled)
                << "the tone jumps: a packet played out of order, twice or not at all";
        }
        EXPECT_EQ(a.dropped, b.dropped) << "packets dropped on their way into the jitter buffer";
        EXPECT_TRUE(counted && leftLost == 0) << "packets the jitter buffer never got";
        // Refused as too late, only the resend of a packet whose first copy came in time (the NACK
        // for a packet held back), or a packet that came after its place was concealed (a stalled
        // machine): never a packet that would have played.
        if (kTimed) {
            EXPECT_LE(b.ajbRefused - a.ajbRefused, static_cast<long>(resent) + (b.concealed - a.concealed))
                << "packets the jitter buffer refused as too late";
        }
    }
}

// One form through every condition, in one child.
void RunForm(const std::string &display, const Form &form)
{
    nuvi::testing::TempDir tmp;
    const std::string wav = tmp.path() + "/tone.wav";
    nuvi::testing::PulseDaemon pulse(tmp.path() + "/pulse");
    StartServices(display, wav, pulse);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    pc_test::EndpointSession s(CastingSession(wav, &form.form));
    ASSERT_TRUE(s.Connect());
    endpoint::Endpoint &ep = s.ep();
    ASSERT_NE(nullptr, ep.sound());
    nuvi::testing::LossRelay relay(ProjectionClientGetHttpsClientGlbMngr()->localAddr, 2);
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    nuvi::testing::PulseRecorder played("test_spk.monitor", kRate, 1);
    ASSERT_TRUE(played.ok()) << nuvi::testing::MissingPeer("parec");
    ASSERT_NO_FATAL_FAILURE(StartMirror(ep, &relay));
    const uint64_t second = form.packetsPerSecond;
    ASSERT_TRUE(ep.sound()->WaitCounts([second](const endpoint::SoundCounts &c) { return c.packets >= second; },
                                       kBound));

    // The site as the client negotiated it.
    const mirror_sound::DecodeSite site = mirror_sound::ReadDecodeSite(form.protocol);
    ASSERT_GE(site.site, 1) << "no decode site of protocol " << form.protocol << ": " << site.pages;
    EXPECT_EQ(form.payloadType, site.ptVal) << site.pages;
    EXPECT_EQ(endpoint::kSoundRedPayloadType, site.redPt);
    EXPECT_EQ(2, site.fecVer) << "the received sound's codec carries no FEC: version 2, no FEC 3.0";
    EXPECT_EQ(0, site.fec3);
    EXPECT_EQ(form.zovEve ? 1 : 0, site.zovEve) << "the ZovEVE receiver";
    EXPECT_EQ(1, site.enableAjb) << "the site's jitter buffer is not the adaptive one";

    std::vector<Row> rows(std::size(kConditions));
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(RunRow(form, kConditions[i], ep, relay, played, &rows[i]));
    }
    ASSERT_EQ(0u, PontivarStopReverseShareing());
    ASSERT_TRUE(WaitFor([] { return SoundStream() == -1; }, kBound));
    played.Stop();
    relay.Stop();

    const std::vector<double> x = Scaled(played.Channel(0));
    mirror_sound::KeepWav(OutputDir() + "mirror-road-" + form.file + ".wav", x);
    std::string json;
    for (const Row &r : rows) {
        CheckRow(form, r, x, &json);
    }
    nuvi::testing::WriteFile(OutputDir() + "mirror-road-" + form.file + ".json", json + "]\n");
    if (form.zovEve) {
        // Every RTCP datagram the client sent for the sound, as tshark reads it.
        const std::vector<std::vector<uint8_t>> rtcp = ep.sound()->Rtcp();
        std::string malformed;
        std::string verbose;
        ASSERT_NO_FATAL_FAILURE(DissectRtcp(rtcp, ep.project_port(), &malformed, &verbose));
        EXPECT_EQ("", malformed);
        EXPECT_EQ(0u, Occurrences(verbose, "Malformed")) << verbose.substr(0, 4000);
        const endpoint::SoundCounts counts = ep.sound()->Counts();
        EXPECT_GE(Occurrences(verbose, "Application specific (204)"), counts.shortReports + counts.longReports)
            << verbose.substr(0, 4000);
    }
    EXPECT_FALSE(ep.sound()->running()) << "the sound stops with the mirror";
}

const Form kForms[] = {
    {"Opus under ZovEVE, redundant audio", "red", {endpoint::SoundCoding::kOpusRed, 1}, 50, 17,
     endpoint::kSoundPayloadType, true},
    // 10 ms a PCM packet, sent in two.
    {"two-channel PCM", "pcm", {endpoint::SoundCoding::kPcm, 0}, 200, 18, endpoint::kSoundPayloadType, false},
};

TEST_F(MirrorSound, TheToneComesThroughLossBurstsAndReorderingInEachForm)
{
    const std::string display = x_->display();
    for (const Form &form : kForms) {
        SCOPED_TRACE(form.name);
        ExpectChildPasses([&] { RunForm(display, form); });
    }
}

}  // namespace
