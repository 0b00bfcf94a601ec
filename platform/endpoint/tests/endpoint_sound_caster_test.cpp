// The sound caster on loopback: the WAV reader's refusals, and a 660 Hz tone
// cast under zir keys to a second media sink, which opens it with the same
// keys and multiplex id and writes it as an Ogg Opus file that ffmpeg decodes
// back to the tone; keys that cannot seal send nothing, and nothing goes
// before there is somewhere to send it. Each form on the wire (Opus,
// redundant audio at each depth, PCM), dissected by tshark; the client's
// network reports read, counted and refused.
#include "endpoint_sound_caster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "loopback_udp.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pcap.h"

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

// A 0.1 s mono WAV of one steady value in work.
std::string SteadyWav(const nuvi::testing::TempDir &work)
{
    const std::string wav = work.file("tone.wav");
    const Bytes file = Wave(1, 1, 48000, 16, std::vector<int16_t>(4800, 1000));
    nuvi::testing::WriteFile(wav, std::string(file.begin(), file.end()));
    return wav;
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
    // A caster's destination: the receiving sink.
    std::function<bool(std::string *, uint16_t *)> ToReceiver() const
    {
        const MediaSink *sink = to.get();
        return [sink](std::string *address, uint16_t *port) {
            *address = "127.0.0.1";
            *port = sink->port();
            return true;
        };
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
        SoundCaster caster(*pair.from, o, pair.ToReceiver());
        std::string error;
        ASSERT_TRUE(caster.Load(&error)) << error;
        EXPECT_EQ(75u, caster.packets()) << "1.5 s in 20 ms packets";
        ASSERT_TRUE(caster.Start(keys, kMux, kMux | 1, endpoint::SoundForm(), &error)) << error;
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
    const std::string wav = SteadyWav(work);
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
        EXPECT_FALSE(caster.Start(*keys, kMux, kMux | 1, endpoint::SoundForm(), &error));
        EXPECT_NE(std::string::npos, error.find("zir keys")) << error;
        EXPECT_FALSE(caster.running());
    }
    EXPECT_EQ(0, asked);
    // No destination yet: the periods are counted, nothing is sent.
    ASSERT_TRUE(caster.Start(ZirKeys(endpoint::kZirAlgAesCbc), kMux, kMux | 1, endpoint::SoundForm()));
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
    EXPECT_FALSE(none.Start(ZirKeys(endpoint::kZirAlgAesCbc), kMux, kMux | 1, endpoint::SoundForm(), &error));
    EXPECT_NE(std::string::npos, error.find("cannot read the sound")) << error;
}

// One opened packet as the receiving sink handed it to its check.
struct Opened {
    uint8_t payloadType = 0;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    Bytes payload;
    Bytes packet;  // header and payload, in the clear
};

uint32_t Be32(const uint8_t *p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// What tshark makes of the clear packets as RTP to one port, redundant audio
// under its payload type: the malformed ones, then the rows of fields.
void Dissect(const std::vector<Opened> &packets, std::string *malformed, std::string *fields,
             const std::vector<std::string> &names)
{
    nuvi::testing::TempDir dir;
    std::vector<nuvi::testing::PcapDatagram> grams;
    for (const Opened &o : packets) {
        grams.push_back({40000, 40002, o.packet});
    }
    const std::string pcap = dir.file("sound.pcap");
    nuvi::testing::WriteFile(pcap, nuvi::testing::UdpPcap(grams));
    std::vector<std::string> argv = {"tshark", "-n", "-r", pcap, "-d", "udp.port==40002,rtp", "-d",
                                     "rtp.pt==" + std::to_string(endpoint::kSoundRedPayloadType) + ",rtp_rfc2198"};
    std::vector<std::string> bad = argv;
    bad.insert(bad.end(), {"-Y", "_ws.malformed"});
    ASSERT_TRUE(nuvi::testing::RunProgram(bad, malformed));
    argv.insert(argv.end(), {"-T", "fields", "-E", "aggregator=,"});
    for (const std::string &n : names) {
        argv.insert(argv.end(), {"-e", n});
    }
    ASSERT_TRUE(nuvi::testing::RunProgram(argv, fields));
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// A redundant-audio payload read by the test: the block header words, the
// primary's payload type, the blocks' data and the primary's.
struct Red {
    bool ok = false;
    std::vector<uint32_t> words;
    uint8_t primaryType = 0;
    std::vector<Bytes> blocks;
    Bytes primary;
};

Red ReadRed(const Bytes &p)
{
    Red r;
    size_t at = 0;
    size_t data = 0;
    while (at + 4 <= p.size() && (p[at] & 0x80) != 0) {
        r.words.push_back(Be32(&p[at]));
        data += r.words.back() & 0x3FF;
        at += 4;
    }
    if (at >= p.size() || data > p.size() - at - 1) {
        return r;
    }
    r.primaryType = p[at] & 0x7F;
    at += 1;
    for (uint32_t w : r.words) {
        r.blocks.emplace_back(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + (w & 0x3FF)));
        at += w & 0x3FF;
    }
    r.primary.assign(p.begin() + static_cast<long>(at), p.end());
    r.ok = true;
    return r;
}

// Each form on the wire as a receiver opens it: Opus alone, redundant audio
// at depths 0 and 2 (the primary alone for the first ten packets, then the
// depth packets before it, oldest first, with their timestamp offsets and
// lengths), and PCM (10 ms of both channels, the file's samples in
// little-endian order, in two packets behind the transport extension);
// tshark dissects every packet without a fault.
TEST(SoundCaster, EachFormGoesOnTheWireWithItsPayloadTypeAndFraming)
{
    ASSERT_TRUE(nuvi::testing::PeerInstalled("tshark")) << nuvi::testing::MissingPeer("tshark");
    nuvi::testing::TempDir work;
    const std::string wav = work.file("ramp.wav");
    std::vector<int16_t> ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int16_t>(static_cast<int32_t>(i * 37 % 65536) - 32768);
    }
    const Bytes file = Wave(1, 1, 48000, 16, ramp);
    nuvi::testing::WriteFile(wav, std::string(file.begin(), file.end()));
    using endpoint::SoundCoding;
    const struct {
        const char *name;
        SoundCoding coding;
        uint32_t depth;
        uint8_t payloadType;
        uint32_t step;  // timestamp ticks a packet
    } rows[] = {
        {"Opus", SoundCoding::kOpus, 1, endpoint::kSoundPayloadType, 960},
        {"redundant, depth 0", SoundCoding::kOpusRed, 0, endpoint::kSoundRedPayloadType, 960},
        {"redundant, depth 2", SoundCoding::kOpusRed, 2, endpoint::kSoundRedPayloadType, 960},
        {"PCM", SoundCoding::kPcm, 1, endpoint::kSoundPayloadType, 480},
    };
    constexpr size_t kPackets = 16;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const MediaKeys keys = ZirKeys(endpoint::kZirAlgAesGcm256);
        Pair pair(keys);
        std::mutex lock;
        std::vector<Opened> got;
        pair.to->SetPayloadCheck([&](const uint8_t *p, size_t n) {
            Opened o;
            o.payloadType = p[1] & 0x7F;
            o.seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
            o.timestamp = Be32(p + 4);
            o.payload.assign(p + 12, p + n);
            o.packet.assign(p, p + n);
            std::lock_guard<std::mutex> guard(lock);
            got.push_back(o);
            return true;
        });
        SoundOptions o;
        o.wavPath = wav;
        MediaSink &to = *pair.to;
        SoundCaster caster(*pair.from, o, pair.ToReceiver());
        endpoint::SoundForm form;
        form.coding = row.coding;
        form.redDepth = row.depth;
        std::string error;
        ASSERT_TRUE(caster.Start(keys, kMux, kMux | 1, form, &error)) << error;
        ASSERT_TRUE(to.WaitCounts([](const endpoint::MediaCounts &c) { return c.opened >= kPackets; }, kBound));
        caster.Stop();
        std::vector<Opened> packets;
        {
            std::lock_guard<std::mutex> guard(lock);
            packets.assign(got.begin(), got.begin() + kPackets);
        }
        const bool pcm = row.coding == SoundCoding::kPcm;
        for (size_t n = 0; n < packets.size(); ++n) {
            SCOPED_TRACE(n);
            const Opened &p = packets[n];
            const size_t period = pcm ? n / 2 : n;  // PCM: two packets a period
            EXPECT_EQ(row.payloadType, p.payloadType);
            EXPECT_EQ(static_cast<uint16_t>(packets[0].seq + n), p.seq);
            EXPECT_EQ(packets[0].timestamp + row.step * period, p.timestamp);
            EXPECT_EQ(pcm ? n % 2 == 1 : n == 0, (p.packet[1] & 0x80) != 0) << "the marker";
            EXPECT_EQ(pcm, (p.packet[0] & 0x10) != 0) << "the extension bit";
        }
        if (pcm) {
            // Each period: the transport extension (its PCM packet's payload
            // type, sequence number and timestamp in network order), then
            // the halves of a copy of that packet's header (its words
            // little-endian) and of its samples.
            for (size_t n = 0; n + 1 < packets.size(); n += 2) {
                SCOPED_TRACE(n);
                Bytes data;
                for (size_t k = 0; k < 2; ++k) {
                    const Bytes &b = packets[n + k].payload;
                    ASSERT_EQ(16u + 966u, b.size()) << "half of a 12-byte header and 10 ms of two channels";
                    EXPECT_EQ((Bytes{0xBE, 0xDE, 0, 3, 0x1A, endpoint::kSoundPayloadType}), Bytes(b.begin(), b.begin() + 6));
                    EXPECT_EQ(packets[n].seq, static_cast<uint16_t>(b[6] << 8 | b[7]));
                    EXPECT_EQ(packets[n].timestamp, Be32(&b[8]));
                    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(b.begin() + 12, b.begin() + 16));
                    data.insert(data.end(), b.begin() + 16, b.end());
                }
                EXPECT_EQ(0x90, data[0]);
                EXPECT_EQ(endpoint::kSoundPayloadType, data[1]);
                EXPECT_EQ(packets[n].seq, static_cast<uint16_t>(data[2] | data[3] << 8));
                EXPECT_EQ(packets[n].timestamp, uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 |
                                                    uint32_t{data[7]} << 24);
                EXPECT_EQ(caster.Counts().ssrc, uint32_t{data[8]} | uint32_t{data[9]} << 8 |
                                                    uint32_t{data[10]} << 16 | uint32_t{data[11]} << 24);
                for (size_t i = 0; i < 480; ++i) {
                    const uint16_t want = static_cast<uint16_t>(ramp[(n / 2 * 480 + i) % ramp.size()]);
                    for (size_t c = 0; c < 2; ++c) {
                        const size_t at = 12 + (i * 2 + c) * 2;
                        ASSERT_EQ(want, static_cast<uint16_t>(data[at] | data[at + 1] << 8))
                            << "sample " << i << " channel " << c;
                    }
                }
            }
        }
        if (row.coding == SoundCoding::kOpusRed) {
            std::vector<Red> red;
            for (const Opened &p : packets) {
                red.push_back(ReadRed(p.payload));
                ASSERT_TRUE(red.back().ok);
                EXPECT_EQ(endpoint::kSoundPayloadType, red.back().primaryType);
            }
            for (size_t n = 0; n < red.size(); ++n) {
                SCOPED_TRACE(n);
                const size_t depth = n >= 10 ? row.depth : 0;
                ASSERT_EQ(depth, red[n].words.size()) << "ten packets go before any carries earlier ones";
                for (size_t j = 0; j < depth; ++j) {
                    const size_t k = depth - j;  // oldest first
                    const uint32_t w = red[n].words[j];
                    EXPECT_EQ(1u, w >> 31);
                    EXPECT_EQ(endpoint::kSoundPayloadType, (w >> 24) & 0x7F);
                    EXPECT_EQ(k * 960, (w >> 10) & 0x3FFF);
                    EXPECT_EQ(red[n - k].primary.size(), w & 0x3FF);
                    EXPECT_EQ(red[n - k].primary, red[n].blocks[j]);
                }
            }
        }
        std::string malformed;
        std::string fields;
        ASSERT_NO_FATAL_FAILURE(Dissect(packets, &malformed, &fields,
                                        {"rtp.p_type", "rtp.follow", "rtp.timestamp-offset", "rtp.block-length"}));
        EXPECT_EQ("", malformed);
        // tshark reads the block headers as they were meant: payload types
        // (the packet's, then each block's and the primary's), follow bits,
        // timestamp offsets and lengths.
        const std::vector<std::string> lines = Lines(fields);
        ASSERT_EQ(kPackets, lines.size()) << fields;
        for (size_t n = 0; n < kPackets; ++n) {
            std::string want = std::to_string(row.payloadType);
            if (row.coding == SoundCoding::kOpusRed) {
                const size_t depth = n >= 10 ? row.depth : 0;
                std::string follow;
                std::string offsets;
                std::string lengths;
                for (size_t k = depth; k >= 1; --k) {
                    want += ",116";
                    follow += "1,";
                    offsets += (offsets.empty() ? "" : ",") + std::to_string(k * 960);
                    lengths += (lengths.empty() ? "" : ",") +
                               std::to_string(ReadRed(packets[n - k].payload).primary.size());
                }
                want += ",116\t" + follow + "0\t" + offsets + "\t" + lengths;
            } else {
                want += "\t\t\t";
            }
            EXPECT_EQ(want, lines[n]) << "packet " << n;
        }
    }
}
// A network report as a ZovEVE receiver builds one: the common header in
// network order (length words less one, from the items, or as given), the
// SSRC, the name, then little-endian items.
Bytes App(uint8_t subtype, uint32_t ssrc, const char *name, const std::vector<uint32_t> &items, int lengthWords = -1)
{
    Bytes b = {static_cast<uint8_t>(0x80 | subtype), endpoint::kRtcpAppType};
    const uint32_t words = lengthWords >= 0 ? static_cast<uint32_t>(lengthWords)
                                            : static_cast<uint32_t>(items.size() + 2);
    b.push_back(static_cast<uint8_t>(words >> 8));
    b.push_back(static_cast<uint8_t>(words));
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<uint8_t>(ssrc >> shift));
    }
    b.insert(b.end(), name, name + 4);
    for (uint32_t w : items) {
        Le(&b, w, 4);
    }
    return b;
}

uint32_t LossItem(bool compact, uint32_t index, uint32_t count, uint32_t value)
{
    return (compact ? index << 27 : index << 26) | count << 14 | value;
}

uint32_t RunItem(uint32_t index, uint32_t count, uint32_t value)
{
    return 1u << 30 | index << 27 | count << 14 | value;
}

uint32_t EndItem(uint32_t delay, uint32_t seq)
{
    return 0x80000000u | delay << 22 | seq << 6;
}

// A short report of the full encoding (version 26), a long one of the
// compact (31), and everything that is no such report, each refused with
// its reason.
TEST(SoundReport, TheItemsOfEachEncodingAreReadAndWhatIsNoReportIsRefused)
{
    endpoint::SoundReport r;
    std::string why;
    // Two bursts of one, one of three; runs of 20 and 24 (entry 9); the
    // run entry 9 travels with index 1 (its index modulo 8).
    const Bytes s = App(26, 0x1234, "S\0\0\0",
                        {LossItem(false, 0, 2, 40), RunItem(0, 1, 20), LossItem(false, 2, 1, 60), RunItem(1, 2, 880), EndItem(20, 149)});
    ASSERT_TRUE(endpoint::ReadSoundReport(s.data(), s.size(), &r, &why)) << why;
    EXPECT_EQ('S', r.name);
    EXPECT_EQ(26, r.subtype);
    EXPECT_EQ(0x1234u, r.ssrc);
    EXPECT_EQ(2u, r.lossCount[0]);
    EXPECT_EQ(1u, r.lossCount[2]);
    EXPECT_EQ(100u, r.lossRate());
    EXPECT_EQ(2u, r.runCount[1]);
    EXPECT_EQ(880u, r.runValue[1]);
    EXPECT_EQ(20u, r.delay);
    EXPECT_EQ(149, r.endSeq);
    // Compact: index 2 holds the totals of the longer bursts; an item of
    // kind 11 is passed over.
    const Bytes l = App(31, 7, "L\0\0\0", {LossItem(true, 2, 4097, 300), 0xC0000000u, LossItem(true, 0, 3, 60), EndItem(20, 999)});
    ASSERT_TRUE(endpoint::ReadSoundReport(l.data(), l.size(), &r, &why)) << why;
    EXPECT_EQ('L', r.name);
    EXPECT_EQ(4097u, r.lossCount[2]) << "thirteen bits of count";
    EXPECT_EQ(360u, r.lossRate());
    EXPECT_EQ(999, r.endSeq);
    // Only the end item: the report of a block without loss.
    const Bytes clean = App(26, 7, "S\0\0\0", {EndItem(20, 49)});
    ASSERT_TRUE(endpoint::ReadSoundReport(clean.data(), clean.size(), &r, &why)) << why;
    EXPECT_EQ(16u, clean.size());
    EXPECT_EQ(0u, r.lossRate());

    Bytes padded = clean;
    padded[0] |= 0x20;
    Bytes version1 = clean;
    version1[0] = static_cast<uint8_t>((version1[0] & 0x3F) | 0x40);
    Bytes receiverReport = clean;
    receiverReport[1] = 201;
    const struct {
        const char *name;
        Bytes packet;
        size_t size;  // 0: the whole packet
        const char *reason;
    } rows[] = {
        {"empty", {}, 0, "shorter"},
        {"header cut", clean, 11, "shorter"},
        {"padded", padded, 0, "APP"},
        {"version 1", version1, 0, "APP"},
        {"receiver report", receiverReport, 0, "APP"},
        {"length past the packet", App(26, 7, "S\0\0\0", {EndItem(20, 49)}, 5), 0, "length field"},
        {"length shorter than a header", App(26, 7, "S\0\0\0", {EndItem(20, 49)}, 1), 0, "length field"},
        {"subtype 25", App(25, 7, "S\0\0\0", {EndItem(20, 49)}), 0, "subtype 25"},
        {"subtype 0 (an FEC3 report)", App(0, 7, "\0\0\0\0", {0, 0, 0, 0}), 0, "subtype 0"},
        {"name with a second letter", App(26, 7, "SX\0\0", {EndItem(20, 49)}), 0, "name"},
        {"another name", App(26, 7, "R\0\0\0", {EndItem(20, 49)}), 0, "name"},
        {"no end item", App(26, 7, "S\0\0\0", {LossItem(false, 0, 1, 20)}), 0, "no end item"},
        {"no items", App(26, 7, "S\0\0\0", {}), 0, "no end item"},
        {"an item after the end", App(26, 7, "S\0\0\0", {EndItem(20, 49), LossItem(false, 0, 1, 20)}), 0, "after the end"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        why.clear();
        const size_t size = row.size != 0 ? row.size : row.packet.size();
        EXPECT_FALSE(endpoint::ReadSoundReport(row.packet.data(), size, &r, &why));
        EXPECT_NE(std::string::npos, why.find(row.reason)) << why;
    }
}

// The client's RTCP for the cast sound comes to the sink under the sound's
// RTCP multiplex id: it is kept, its network reports for the cast's SSRC are
// read and counted (short ones' loss summed), every other APP packet is
// refused, other RTCP counted apart, and RTCP under other ids left alone.
TEST(SoundCaster, TheClientsNetworkReportsAreKeptReadAndCounted)
{
    nuvi::testing::TempDir work;
    const std::string wav = SteadyWav(work);
    const MediaKeys keys = ZirKeys(endpoint::kZirAlgAesGcm256);
    Pair pair(keys);
    SoundOptions o;
    o.wavPath = wav;
    SoundCaster caster(*pair.from, o, [](std::string *, uint16_t *) { return false; });
    endpoint::SoundForm form;
    form.coding = endpoint::SoundCoding::kOpusRed;
    ASSERT_TRUE(caster.Start(keys, kMux, kMux | 1, form));
    const uint32_t ssrc = caster.Counts().ssrc;
    loopback::Udp client;
    const auto send = [&](uint32_t mux, const Bytes &rtcp) {
        Bytes d = {static_cast<uint8_t>(mux >> 8), static_cast<uint8_t>(mux)};
        d.insert(d.end(), rtcp.begin(), rtcp.end());
        client.SendTo(pair.from->port(), d);
    };
    // A receiver report of one block, then a short report behind it.
    Bytes compound = {0x81, 201, 0, 7, 0, 0, 0, 9};
    compound.resize(32, 0);
    const Bytes shortReport = App(26, ssrc, "S\0\0\0", {LossItem(false, 0, 3, 60), RunItem(9, 3, 940), EndItem(20, 99)});
    compound.insert(compound.end(), shortReport.begin(), shortReport.end());
    send(kMux, App(26, ssrc, "S\0\0\0", {EndItem(20, 49)}));  // the screen's id: not the sound's
    send(kMux | 1, compound);
    send(kMux | 1, App(26, ssrc + 1, "S\0\0\0", {EndItem(20, 149)}));
    send(kMux | 1, App(25, ssrc, "S\0\0\0", {EndItem(20, 149)}));
    send(kMux | 1, App(31, ssrc, "L\0\0\0", {LossItem(true, 2, 2, 120), EndItem(20, 999)}));
    ASSERT_TRUE(caster.WaitCounts([](const SoundCounts &c) { return c.rtcpDatagrams >= 4; }, kBound));
    caster.Stop();
    const SoundCounts c = caster.Counts();
    EXPECT_EQ(4u, c.rtcpDatagrams);
    EXPECT_EQ(1u, c.shortReports);
    EXPECT_EQ(1u, c.longReports);
    EXPECT_EQ(2u, c.refusedApps);
    EXPECT_EQ(1u, c.otherRtcp);
    EXPECT_EQ(60u, c.reportedLoss);
    const std::vector<std::vector<uint8_t>> kept = caster.Rtcp();
    ASSERT_EQ(4u, kept.size());
    EXPECT_EQ(compound, kept[0]);
    const std::vector<endpoint::SoundReport> reports = caster.Reports();
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(99, reports[0].endSeq);
    EXPECT_EQ(3u, reports[0].runCount[1]) << "run entry 9 under index 1";
    EXPECT_EQ('L', reports[1].name);
    // A new cast starts its counts and the RTCP kept afresh.
    ASSERT_TRUE(caster.Start(keys, kMux, kMux | 1, form));
    caster.Stop();
    EXPECT_EQ(0u, caster.Counts().rtcpDatagrams);
    EXPECT_TRUE(caster.Rtcp().empty());
}

// The stand-in offers the client what each form needs: for the Opus forms
// an Opus decoding entry that speaks zovEVE, for PCM no Opus at all; and a
// redundancy deeper than a fixed sender goes is refused.
TEST(SoundCaster, TheCapabilitiesOfferWhatTheFormNeedsAndDepthIsBounded)
{
    endpoint::Scenario sc;
    const std::string opus = endpoint::DefaultMediaCapsFor(5000, sc);
    const size_t decode = opus.find("\"audioDecodeCaps\"");
    ASSERT_NE(std::string::npos, decode);
    EXPECT_NE(std::string::npos, opus.find("\"codecType\":4,\"sampleRate\":48000,\"channel\":1,\"zovEVE\":1", decode));
    sc.castSound.coding = endpoint::SoundCoding::kPcm;
    const std::string pcm = endpoint::DefaultMediaCapsFor(5000, sc);
    EXPECT_EQ(std::string::npos, pcm.find("\"codecType\":4")) << pcm;
    EXPECT_NE(std::string::npos, pcm.find("\"audioDecodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2}}"));

    nuvi::testing::TempDir work;
    const std::string wav = SteadyWav(work);
    Pair pair(ZirKeys(endpoint::kZirAlgAesCbc));
    SoundOptions o;
    o.wavPath = wav;
    SoundCaster caster(*pair.from, o, [](std::string *, uint16_t *) { return false; });
    endpoint::SoundForm form;
    form.coding = endpoint::SoundCoding::kOpusRed;
    form.redDepth = endpoint::kSoundMaxRedDepth + 1;
    std::string error;
    EXPECT_FALSE(caster.Start(ZirKeys(endpoint::kZirAlgAesCbc), kMux, kMux | 1, form, &error));
    EXPECT_NE(std::string::npos, error.find("redundancy depth 4")) << error;
    EXPECT_FALSE(caster.running());
}

// A generic NACK for the cast's SSRC under the sound's RTCP id: the
// packets it names that are kept go again, as they went; one it names that
// was never sent is a miss; a NACK for another SSRC asks nothing.
TEST(SoundCaster, ThePacketsANackNamesAreSentAgain)
{
    nuvi::testing::TempDir work;
    const std::string wav = SteadyWav(work);
    const MediaKeys keys = ZirKeys(endpoint::kZirAlgAesGcm256);
    Pair pair(keys);
    std::mutex lock;
    std::vector<uint16_t> seqs;
    pair.to->SetPayloadCheck([&](const uint8_t *p, size_t) {
        std::lock_guard<std::mutex> guard(lock);
        seqs.push_back(static_cast<uint16_t>(p[2] << 8 | p[3]));
        return true;
    });
    SoundOptions o;
    o.wavPath = wav;
    MediaSink &to = *pair.to;
    SoundCaster caster(*pair.from, o, pair.ToReceiver());
    endpoint::SoundForm form;
    form.coding = endpoint::SoundCoding::kPcm;
    ASSERT_TRUE(caster.Start(keys, kMux, kMux | 1, form));
    ASSERT_TRUE(caster.WaitCounts([](const SoundCounts &c) { return c.packets >= 10; }, kBound));
    uint16_t first;
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_FALSE(seqs.empty());
        first = seqs.front();
    }
    const uint32_t ssrc = caster.Counts().ssrc;
    const auto nack = [](uint32_t media, uint16_t pid, uint16_t blp) {
        Bytes b = {0x81, 205, 0, 3, 0, 0, 0, 9};
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<uint8_t>(media >> shift));
        }
        b.insert(b.end(), {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid), static_cast<uint8_t>(blp >> 8),
                           static_cast<uint8_t>(blp)});
        Bytes d = {static_cast<uint8_t>((kMux | 1) >> 8), static_cast<uint8_t>(kMux | 1)};
        d.insert(d.end(), b.begin(), b.end());
        return d;
    };
    loopback::Udp client;
    client.SendTo(pair.from->port(), nack(ssrc + 1, first, 0));
    client.SendTo(pair.from->port(), nack(ssrc, static_cast<uint16_t>(first + 2), 1));
    client.SendTo(pair.from->port(), nack(ssrc, static_cast<uint16_t>(first - 3000), 0));
    ASSERT_TRUE(caster.WaitCounts([](const SoundCounts &c) { return c.rtcpDatagrams >= 3; }, kBound));
    caster.Stop();
    const SoundCounts c = caster.Counts();
    EXPECT_EQ(2u, c.nacks);
    EXPECT_EQ(3u, c.nackedPackets);
    EXPECT_EQ(2u, c.resent);
    EXPECT_EQ(1u, c.nackMisses);
    EXPECT_EQ(1u, c.otherRtcp) << "the NACK for another SSRC";
    ASSERT_TRUE(to.WaitCounts(
        [ssrc](const endpoint::MediaCounts &m) {
            const auto it = m.bySsrc.find(ssrc);
            return it != m.bySsrc.end() && it->second.duplicates >= 2;
        },
        kBound));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(2, std::count(seqs.begin(), seqs.end(), static_cast<uint16_t>(first + 2)));
    EXPECT_EQ(2, std::count(seqs.begin(), seqs.end(), static_cast<uint16_t>(first + 3)));
}

}  // namespace
