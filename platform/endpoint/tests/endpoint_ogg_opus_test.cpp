// Opus RTP into the sink's Ogg Opus files over loopback UDP: libopus makes
// a 997 Hz tone's packets, ffmpeg decodes the files the sink writes.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "endpoint_media_sink.h"
#include "nuvi_testing.h"

namespace {

using endpoint::MediaCounts;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using endpoint::StreamCounts;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPt = 116;
constexpr int kRate = 48000;
constexpr int kFrame = 960;  // 20 ms
// 20 ms hold 19.94 periods of this tone, so successive packets start at different phases and carry
// different samples.
constexpr double kHz = 997.0;
constexpr int kPackets = 100;

// The tone's Opus packets, stereo at 64 kbit/s.
std::vector<Bytes> TonePackets(int count)
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(kRate, 2, OPUS_APPLICATION_AUDIO, &err);
    EXPECT_EQ(OPUS_OK, err);
    (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
    std::vector<Bytes> out;
    std::vector<opus_int16> pcm(2 * kFrame);
    for (int f = 0; f < count; f++) {
        for (int i = 0; i < kFrame; i++) {
            // Time runs from the first sample of the first packet, not from each packet's own
            // start, so the tone's phase goes on without a jump at packet borders.
            const double t = static_cast<double>(f * kFrame + i) / kRate;
            const auto v = static_cast<opus_int16>(std::lround(8000.0 * std::sin(2 * M_PI * kHz * t)));
            pcm[2 * i] = pcm[2 * i + 1] = v;
        }
        Bytes p(1500);
        const int n = opus_encode(enc, pcm.data(), kFrame, p.data(), static_cast<opus_int32>(p.size()));
        EXPECT_GT(n, 0);
        // opus_encode returns a negative code on failure; it becomes an empty packet here, as
        // casting it to size_t would ask for a huge buffer.
        p.resize(static_cast<size_t>(n > 0 ? n : 0));
        out.push_back(p);
    }
    opus_encoder_destroy(enc);
    return out;
}

// Writes a plain 12-byte header without marker, padding or extension. The payload type is kPt;
// redundant audio overwrites byte 1 afterwards.
Bytes Rtp(uint32_t ssrc, uint16_t seq, uint32_t ts, const Bytes &payload)
{
    Bytes p = {0x80, kPt, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
               static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
               static_cast<uint8_t>(ts), static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
               static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The file decoded by ffmpeg to 48 kHz mono; what ffmpeg printed in errors.
std::vector<int16_t> Decode(const std::string &file, std::string *errors)
{
    const std::string pcm = file + ".raw";
    // -xerror makes ffmpeg stop at an error, and 2>&1 puts its messages into errors, which the
    // caller expects to be empty. The samples go to a file of their own, so the two don't mix.
    EXPECT_TRUE(nuvi::testing::RunProgram({"sh", "-c",
                                           "ffmpeg -nostdin -v error -xerror -i '" + file +
                                               "' -f s16le -ac 1 -ar 48000 -y '" + pcm + "' 2>&1",
                                           }, errors))
        << nuvi::testing::MissingPeer("ffmpeg") << *errors;
    const std::string bytes = nuvi::testing::ReadFile(pcm);
    std::vector<int16_t> s(bytes.size() / 2);
    // The raw output is little-endian and copied as it stands, so this holds on a little-endian
    // host.
    memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Measures between the first and last rising zero crossing within the range, in samples. The
// result doesn't depend on the level, and fewer than two crossings give 0.
double Frequency(const std::vector<int16_t> &s, size_t from, size_t to)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Places the crossing between two samples by a straight line: from -300 to 100 it lies
            // 300 / 400 = 0.75 of a sample after the first.
            const double t = static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            // The first crossing only sets the start, so the count is of whole periods and not of
            // crossings.
            crossings += first < 0 ? 0 : 1;
            first = first < 0 ? t : first;
            last = t;
        }
    }
    return crossings > 0 ? crossings * kRate / (last - first) : 0.0;
}

// The header-type byte of the file's last Ogg page.
int LastPageFlags(const std::string &file)
{
    const std::string bytes = nuvi::testing::ReadFile(file);
    // An Ogg page begins with the four letters and a version byte, so the header-type flags are at
    // offset 5.
    const size_t at = bytes.rfind("OggS");
    return at != std::string::npos && at + 5 < bytes.size() ? static_cast<uint8_t>(bytes[at + 5]) : -1;
}

// The numbers in lost and broken are packet indexes, applied to both SSRCs. A redundant case
// builds its payloads from the good packets whatever broken says, so its broken list must stay
// empty.
struct OggCase {
    const char *what;
    std::vector<int> lost;    // packets not sent
    std::vector<int> broken;  // packets whose payload is not Opus
    int redBlocks = -1;       // >= 0: sent as RFC 2198 redundant audio with that many earlier packets
};

constexpr uint8_t kRedPt = 127;

// An RFC 2198 payload: a 4-byte header per redundant block (the earlier
// packets, oldest first), the primary's 1-byte header, the blocks, the primary.
Bytes RedPayload(const std::vector<Bytes> &packets, size_t i, int blocks)
{
    // Headers and block data are gathered apart because RFC 2198 puts all the headers before the
    // first block.
    Bytes head;
    Bytes data;
    for (int b = blocks; b >= 1; b--) {
        // The first packets have fewer predecessors: packet 1 with two blocks asked for carries
        // packet 0 alone.
        if (static_cast<size_t>(b) > i) {
            continue;
        }
        const Bytes &old = packets[i - static_cast<size_t>(b)];
        const uint32_t offset = static_cast<uint32_t>(b) * kFrame;
        head.push_back(static_cast<uint8_t>(0x80u | kPt));
        // The offset has 14 bits and the length 10, split over three bytes. Two packets back is
        // 1920 ticks, so this byte is 30 and the next holds only the length's top two bits. A
        // block must be shorter than 1024 bytes.
        head.push_back(static_cast<uint8_t>(offset >> 6));
        head.push_back(static_cast<uint8_t>(((offset & 0x3Fu) << 2) | (old.size() >> 8)));
        head.push_back(static_cast<uint8_t>(old.size()));
        data.insert(data.end(), old.begin(), old.end());
    }
    // With the top bit clear this is the last header; it has neither offset nor length, as the
    // primary runs to the packet's end.
    head.push_back(kPt);
    head.insert(head.end(), data.begin(), data.end());
    head.insert(head.end(), packets[i].begin(), packets[i].end());
    return head;
}

TEST(SinkOggOpus, OpusStreamsBecomeOggFilesFfmpegDecodes)
{
    NUVI_ASSERT_PEER("ffmpeg");
    const std::vector<Bytes> packets = TonePackets(kPackets);
    // In the last case packets 31 and 32 carry lost packet 30 again, yet the test still expects
    // one gap and 99 Opus packets: the sink writes primary blocks and doesn't fill losses from
    // redundant ones.
    const OggCase cases[] = {
        {"in order", {}, {}},
        {"a lost and a broken packet", {30}, {40}},
        {"PCM under the Opus payload type", {}, {10, 11, 12}},
        {"redundant audio, primary blocks only", {}, {}, 0},
        {"redundant audio with two earlier packets", {30}, {}, 2},
    };
    for (const OggCase &c : cases) {
        nuvi::testing::TempDir dir;
        MediaSinkOptions o;
        o.directory = dir.path();
        o.opusFiles = {{kPt, "share-audio.ogg"}};
        o.redPayloadType = kRedPt;
        MediaSink sink(o);
        std::string error;
        ASSERT_TRUE(sink.Start(&error)) << error;
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sink.port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        uint64_t sent = 0;
        // Both streams send the same packets, one after the other, so the first SSRC takes the
        // plain file name and the second the one with its SSRC.
        for (uint32_t ssrc : {0x56781234u, 0x0badf00du}) {
            for (int i = 0; i < kPackets; i++) {
                if (std::find(c.lost.begin(), c.lost.end(), i) != c.lost.end()) {
                    continue;
                }
                const bool broken = std::find(c.broken.begin(), c.broken.end(), i) != c.broken.end();
                // Code 3 with no frames, or 10 ms of 48 kHz stereo PCM: not Opus.
                Bytes pcm(1920);
                for (size_t k = 0; k < pcm.size(); k++) {
                    pcm[k] = static_cast<uint8_t>(k * 37 + i);
                }
                // Packet 40 gets the two-byte payload: code 3 in its low bits, then a frame count
                // of zero. Any other broken index gets the PCM.
                const Bytes payload = !broken ? packets[static_cast<size_t>(i)] : i == 40 ? Bytes{0x03, 0x00} : pcm;
                // Both counters wrap within the stream: the sequence number reaches 0 at packet 36
                // and the timestamp passes zero at packet 5. The number follows i, so a packet
                // left out shows as a gap.
                Bytes p = Rtp(ssrc, static_cast<uint16_t>(65500 + i), 0xfffff000u + i * kFrame,
                              c.redBlocks < 0 ? payload : RedPayload(packets, static_cast<size_t>(i), c.redBlocks));
                if (c.redBlocks >= 0) {
                    p[1] = kRedPt;
                }
                ASSERT_EQ(static_cast<ssize_t>(p.size()),
                          sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
                ++sent;
            }
        }
        close(fd);
        // Sending is done before the sink has read everything, so the test waits for the full
        // count; stopping earlier could leave datagrams unread.
        ASSERT_TRUE(sink.WaitCounts([&](const MediaCounts &m) { return m.rtpPackets >= sent; },
                                    std::chrono::milliseconds(10000)))
            << c.what;
        sink.Stop();
        const MediaCounts m = sink.Counts();
        const StreamCounts &first = m.bySsrc.at(0x56781234u);
        EXPECT_EQ("share-audio.ogg", first.file) << c.what;
        EXPECT_EQ("share-audio-0badf00d.ogg", m.bySsrc.at(0x0badf00du).file) << c.what;
        // With one lost and one broken packet that is 98. Broken ones arrive and keep their
        // sequence numbers, so they count as malformed and not as gaps.
        EXPECT_EQ(static_cast<uint64_t>(kPackets - c.lost.size() - c.broken.size()), first.opusPackets) << c.what;
        EXPECT_EQ(c.broken.size(), first.malformed) << c.what;
        EXPECT_EQ(c.lost.size(), first.gaps) << c.what;
        for (const char *name : {"share-audio.ogg", "share-audio-0badf00d.ogg"}) {
            EXPECT_EQ(0x04, LastPageFlags(dir.file(name)) & 0x04) << c.what << ": the end of the stream is marked";
            std::string errors;
            const std::vector<int16_t> pcm = Decode(dir.file(name), &errors);
            EXPECT_EQ("", errors) << c.what << " " << name;
            EXPECT_GE(pcm.size(), static_cast<size_t>((kPackets - 3) * kFrame)) << c.what;
            // Skips the first half second and the last packet. Over the 1.48 s or so that remain,
            // one period too many or too few shifts the result by about 0.7 Hz, so the phase jump
            // at a lost packet stays within the 2 Hz.
            EXPECT_NEAR(kHz, Frequency(pcm, kRate / 2, pcm.size() - kFrame), 2.0) << c.what << " " << name;
        }
    }
}

}  // namespace
