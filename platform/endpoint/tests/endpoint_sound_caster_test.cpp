// The sound caster on loopback: the WAV reader's refusals, and a 660 Hz tone
// cast under zir keys to a second media sink, which opens it with the same
// keys and multiplex id and writes it as an Ogg Opus file that ffmpeg decodes
// back to the tone; keys that cannot seal send nothing, and nothing goes
// before there is somewhere to send it.
#include "endpoint_sound_caster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"

namespace {

using endpoint::MediaCipher;
using endpoint::MediaKeys;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using endpoint::SoundCaster;
using endpoint::SoundCounts;
using endpoint::SoundOptions;
using Bytes = std::vector<uint8_t>;
constexpr std::chrono::milliseconds kBound{20000};
constexpr uint32_t kMux = 0x400;

void Le(Bytes *b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A WAVE file: a format chunk (tag, channels, rate, bits) and a data chunk
// of samples, the data chunk's size word as given (or the true one).
Bytes Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<int16_t> &samples,
           int64_t dataSize = -1)
{
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Le(&b, 16, 4);
    Le(&b, tag, 2);
    Le(&b, channels, 2);
    Le(&b, rate, 4);
    Le(&b, rate * channels * bits / 8, 4);
    Le(&b, static_cast<uint32_t>(channels * bits / 8), 2);
    Le(&b, bits, 2);
    // A chunk the reader passes over.
    b.insert(b.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Le(&b, dataSize >= 0 ? static_cast<uint32_t>(dataSize) : static_cast<uint32_t>(samples.size() * 2), 4);
    for (int16_t s : samples) {
        Le(&b, static_cast<uint16_t>(s), 2);
    }
    return b;
}

TEST(SoundWave, StereoIsMixedToMonoAndEverythingElseIsRefused)
{
    std::vector<int16_t> mono;
    std::string error;
    ASSERT_TRUE(endpoint::ReadWave(Wave(1, 2, 48000, 16, {100, 300, -200, -400, 7, 8}), &mono, &error)) << error;
    EXPECT_EQ((std::vector<int16_t>{200, -300, 7}), mono);
    ASSERT_TRUE(endpoint::ReadWave(Wave(1, 1, 48000, 16, {1, -2, 3}), &mono, &error)) << error;
    EXPECT_EQ((std::vector<int16_t>{1, -2, 3}), mono);

    const Bytes whole = Wave(1, 1, 48000, 16, {1, 2, 3, 4});
    const struct {
        const char *name;
        Bytes file;
        const char *reason;
    } rows[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"not WAVE", Bytes(whole.begin(), whole.begin() + 8), "not a RIFF WAVE file"},
        {"44.1 kHz", Wave(1, 1, 44100, 16, {1}), "48 kHz"},
        {"8-bit", Wave(1, 1, 48000, 8, {1}), "16-bit"},
        {"float", Wave(3, 1, 48000, 16, {1}), "16-bit"},
        {"six channels", Wave(1, 6, 48000, 16, {1}), "one or two channels"},
        {"data past the end", Wave(1, 1, 48000, 16, {1, 2}, 4000), "runs past the end"},
        {"cut inside the data", Bytes(whole.begin(), whole.end() - 3), "runs past the end"},
        {"no samples", Wave(1, 1, 48000, 16, {}), "no samples"},
        {"no data chunk", Bytes(whole.begin(), whole.begin() + 36), "no samples"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        error.clear();
        EXPECT_FALSE(endpoint::ReadWave(row.file, &mono, &error));
        EXPECT_NE(std::string::npos, error.find(row.reason)) << error;
    }
}

MediaKeys ZirKeys(uint32_t algorithm)
{
    MediaKeys k;
    k.cipher = MediaCipher::kZir;
    k.algorithm = algorithm;
    for (uint8_t i = 0; i < 32; ++i) {
        k.key.push_back(static_cast<uint8_t>(0x40 + i));
    }
    for (uint8_t i = 0; i < 16; ++i) {
        k.iv.push_back(static_cast<uint8_t>(0x90 + i));
        k.aad.push_back(static_cast<uint8_t>(0xC0 + i));
    }
    return k;
}

// The frequency (rising zero crossings) and the peak level in dBFS of s16
// mono samples, a quarter second in from each end.
void Tone(const std::string &raw, double *hz, double *dbfs)
{
    std::vector<double> x(raw.size() / 2);
    for (size_t i = 0; i < x.size(); ++i) {
        int16_t s;
        std::memcpy(&s, raw.data() + 2 * i, 2);
        x[i] = s / 32768.0;
    }
    *hz = 0;
    *dbfs = -200;
    const size_t from = 12000;
    if (x.size() < 2 * from + 4800) {
        return;
    }
    const size_t to = x.size() - from;
    double sum = 0;
    double first = -1;
    double last = -1;
    long crossings = 0;
    for (size_t i = from; i < to; ++i) {
        sum += x[i] * x[i];
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            first = first < 0 ? at : first;
            last = at;
            ++crossings;
        }
    }
    *dbfs = 20.0 * std::log10(std::sqrt(2.0 * sum / static_cast<double>(to - from)));
    *hz = crossings > 1 ? static_cast<double>(crossings - 1) * 48000.0 / (last - first) : 0;
}

struct Pair {
    nuvi::testing::TempDir dir;
    std::unique_ptr<MediaSink> from;
    std::unique_ptr<MediaSink> to;

    explicit Pair(const MediaKeys &keys)
    {
        MediaSinkOptions o;
        o.multiplexLen = 2;
        from = std::make_unique<MediaSink>(o);
        o.directory = dir.path();
        o.opusFiles = {{endpoint::kSoundPayloadType, "sound.ogg"}};
        to = std::make_unique<MediaSink>(o);
        to->SetKeys(keys);
        std::string error;
        EXPECT_TRUE(from->Start(&error)) << error;
        EXPECT_TRUE(to->Start(&error)) << error;
    }
};

TEST(SoundCaster, AToneArrivesUnderTheKeysAndDecodesBackToItself)
{
    ASSERT_TRUE(nuvi::testing::PeerInstalled("sox")) << nuvi::testing::MissingPeer("sox");
    ASSERT_TRUE(nuvi::testing::PeerInstalled("ffmpeg")) << nuvi::testing::MissingPeer("ffmpeg");
    nuvi::testing::TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::RunProgram({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "1.5",
                                           "sine", "660", "gain", "-12"}));
    for (uint32_t algorithm : {endpoint::kZirAlgAesCbc, endpoint::kZirAlgAesGcm256}) {
        SCOPED_TRACE(algorithm);
        const MediaKeys keys = ZirKeys(algorithm);
        Pair pair(keys);
        SoundOptions o;
        o.wavPath = wav;
        MediaSink &to = *pair.to;
        SoundCaster caster(*pair.from, o, [&to](std::string *address, uint16_t *port) {
            *address = "127.0.0.1";
            *port = to.port();
            return true;
        });
        std::string error;
        ASSERT_TRUE(caster.Load(&error)) << error;
        EXPECT_EQ(75u, caster.packets()) << "1.5 s in 20 ms packets";
        ASSERT_TRUE(caster.Start(keys, kMux, &error)) << error;
        const uint32_t ssrc = caster.Counts().ssrc;
        // Once round and a half-second more: the file loops.
        ASSERT_TRUE(to.WaitCounts(
            [&](const endpoint::MediaCounts &c) {
                const auto it = c.bySsrc.find(ssrc);
                return it != c.bySsrc.end() && it->second.opusPackets >= 100;
            },
            kBound));
        caster.Stop();
        EXPECT_FALSE(caster.running());
        const endpoint::MediaCounts c = to.Counts();
        const endpoint::StreamCounts &s = c.bySsrc.at(ssrc);
        EXPECT_EQ(s.packets, s.opened) << "every packet opens under the keys";
        EXPECT_EQ(0u, s.openFailures);
        EXPECT_EQ(0u, s.gaps);
        EXPECT_EQ(1u, s.markers) << "the marker on the first packet only";
        EXPECT_EQ(endpoint::kSoundPayloadType, s.payloadType);
        EXPECT_EQ(s.packets, c.byMultiplexId.at(kMux).packets);
        EXPECT_GT(s.frameTicks, 0u);
        EXPECT_EQ(0u, s.frameTicks % 960) << "48 kHz timestamps, 20 ms apart";

        std::string raw;
        ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", to.FilePath(ssrc), "-t",
                                               "1.5", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"},
                                              &raw));
        double hz = 0;
        double dbfs = 0;
        Tone(raw, &hz, &dbfs);
        EXPECT_NEAR(660.0, hz, 2.0);
        EXPECT_NEAR(-12.0, dbfs, 1.0);
    }
}

TEST(SoundCaster, NothingLeavesWithoutKeysThatSeal)
{
    nuvi::testing::TempDir work;
    const std::string wav = work.file("tone.wav");
    const Bytes file = Wave(1, 1, 48000, 16, std::vector<int16_t>(4800, 1000));
    nuvi::testing::WriteFile(wav, std::string(file.begin(), file.end()));
    MediaKeys clear;
    MediaKeys shortKey = ZirKeys(endpoint::kZirAlgAesGcm256);
    shortKey.key.resize(16);
    Pair pair(clear);
    SoundOptions o;
    o.wavPath = wav;
    int asked = 0;
    SoundCaster caster(*pair.from, o, [&](std::string *, uint16_t *) {
        ++asked;
        return false;
    });
    for (const MediaKeys *keys : {&clear, &shortKey}) {
        std::string error;
        EXPECT_FALSE(caster.Start(*keys, kMux, &error));
        EXPECT_NE(std::string::npos, error.find("zir keys")) << error;
        EXPECT_FALSE(caster.running());
    }
    EXPECT_EQ(0, asked);
    // No destination yet: the periods are counted, nothing is sent.
    ASSERT_TRUE(caster.Start(ZirKeys(endpoint::kZirAlgAesCbc), kMux));
    ASSERT_TRUE(caster.WaitCounts([](const SoundCounts &c) { return c.periodsWaiting >= 3; }, kBound));
    EXPECT_EQ(0u, caster.Counts().packets);
    // A destination given: the packets go there, the callback is no longer asked.
    caster.SetDestination("127.0.0.1", pair.to->port());
    ASSERT_TRUE(pair.to->WaitCounts([](const endpoint::MediaCounts &c) { return c.rtpPackets >= 3; }, kBound));
    const int askedThen = asked;
    ASSERT_TRUE(caster.WaitCounts([](const SoundCounts &c) { return c.packets >= 6; }, kBound));
    caster.Stop();
    EXPECT_EQ(askedThen, asked);
    // A file that is not there.
    SoundOptions missing;
    missing.wavPath = work.file("none.wav");
    SoundCaster none(*pair.from, missing, [](std::string *, uint16_t *) { return false; });
    std::string error;
    EXPECT_FALSE(none.Start(ZirKeys(endpoint::kZirAlgAesCbc), kMux, &error));
    EXPECT_NE(std::string::npos, error.find("cannot read the sound")) << error;
}

}  // namespace
