// The media sink on loopback UDP: per-SSRC counts of clear and zir-protected
// RTP (the protected packets made by Python's cryptography as the client's
// zir cipher makes them), RTCP apart, and datagrams it cannot read counted
// as refused by kind while the sink goes on.
#include "endpoint_media_sink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zir_peer.h"

namespace {

using endpoint::MediaCipher;
using endpoint::MediaCounts;
using endpoint::MediaKeys;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using Bytes = std::vector<uint8_t>;
// Upper bound for the waits that are expected to succeed. The one wait meant to run out, in the
// quiet test, passes its own shorter bound.
constexpr std::chrono::milliseconds kBound{10000};

// A clear RTP packet: the fixed 12-byte header with a constant timestamp, then payload bytes
// counting up from the low byte of seq and wrapping at 256. Rtp(ssrc, 7, 106, 1000) is 1012 bytes
// long with a payload of 7, 8, 9 and so on, so packets with neighbouring sequence numbers also
// differ in payload.
Bytes Rtp(uint32_t ssrc, uint16_t seq, uint8_t pt, size_t payload, bool marker = false)
{
    // 0x80 is version 2 with no padding, extension or CSRCs. The marker shares its byte with the
    // payload type, so pt must stay below 128: 96 with the marker gives 0xE0.
    Bytes p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | pt), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq), 0, 0, 0x12, 0x34, static_cast<uint8_t>(ssrc >> 24),
               static_cast<uint8_t>(ssrc >> 16), static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    for (size_t i = 0; i < payload; ++i) {
        p.push_back(static_cast<uint8_t>(seq + i));
    }
    return p;
}

// A sender report of ssrc: header and sender info, no report blocks.
Bytes Rtcp(uint32_t ssrc)
{
    // 200 is the sender report type. The length field counts 32-bit words less one, so 6 means (6
    // + 1) * 4 = 28 bytes, the size the packet is padded to below.
    Bytes p = {0x80, 200, 0, 6, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
               static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    p.resize(28, 0);
    return p;
}

// Puts the two-byte id, high byte first, in front of a packet. The length has to agree with the
// multiplexLen of 2 that the fixture sets.
Bytes Mux(uint16_t id, const Bytes &packet)
{
    Bytes out(2 + packet.size());
    out[0] = static_cast<uint8_t>(id >> 8);
    out[1] = static_cast<uint8_t>(id);
    std::copy(packet.begin(), packet.end(), out.begin() + 2);
    return out;
}

MediaKeys Keys(uint32_t algorithm, const Bytes &key, const Bytes &iv, const Bytes &aad)
{
    MediaKeys k;
    k.cipher = MediaCipher::kZir;
    k.algorithm = algorithm;
    k.key = key;
    k.iv = iv;
    k.aad = aad;
    return k;
}

// A repeatable pattern in which byte i depends only on from and i. Two different starts therefore
// differ in every byte, and a longer fill begins with the shorter one of the same start; the key
// tests rely on both.
Bytes Filled(size_t n, uint8_t from)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(from + 3 * i);
    }
    return b;
}

// Each test gets a sink of its own, so counts start at zero. Until a test calls SetKeys the sink
// takes packets as clear.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaSinkOptions o;
        o.address = "127.0.0.1";
        o.multiplexLen = 2;
        sink_ = std::make_unique<MediaSink>(o);
        std::string error;
        ASSERT_TRUE(sink_->Start(&error)) << error;
        ASSERT_NE(sink_->port(), 0);
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override
    {
        close(fd_);
        sink_->Stop();
    }
    // The ASSERT here ends only this helper, not the test that called it; after a failed send the
    // caller's next wait is short of a datagram.
    void Send(const Bytes &datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sink_->port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(datagram.size()));
    }
    // Until n datagrams have their outcome: a datagram is counted when it is
    // read, its outcome (packet kind, opened or not) only after.
    bool WaitDatagrams(uint64_t n)
    {
        return sink_->WaitCounts(
            [n](const MediaCounts &c) {
                // n is a total since the sink started, not since the last call. Packets the keys
                // do not open must be in rtpPackets too, or the waits of the tests with wrong keys
                // would run out.
                return c.rtpPackets + c.rtcpPackets + c.truncated + c.oversized + c.notRtp >= n;
            },
            kBound);
    }

    std::unique_ptr<MediaSink> sink_;
    // Stays -1 until SetUp has a socket. TearDown runs even when SetUp stops early, and close(-1)
    // then merely returns an error.
    int fd_ = -1;
};

TEST_F(SinkTest, CountsClearRtpPerSsrcAndRtcpApart)
{
    for (uint16_t seq = 1; seq <= 5; ++seq) {
        Send(Mux(0x0012, Rtp(0xA1, seq, 96, 100, seq == 5)));
    }
    Send(Mux(0x0022, Rtp(0xB2, 40, 97, 20)));
    Send(Mux(0x0013, Rtcp(0xA1)));
    ASSERT_TRUE(WaitDatagrams(7));
    MediaCounts c = sink_->Counts();
    EXPECT_EQ(c.rtpPackets, 6u);
    EXPECT_EQ(c.rtcpPackets, 1u);
    EXPECT_EQ(c.opened, 6u);
    EXPECT_EQ(c.refused(), 0u);
    const endpoint::StreamCounts &a = c.bySsrc.at(0xA1);
    EXPECT_EQ(a.packets, 5u);
    // Bytes are counted as received, multiplex id included: 5 * 114 = 570. The RTCP count below
    // likewise is 28 + 2 = 30.
    EXPECT_EQ(a.bytes, 5u * (2 + 12 + 100));
    EXPECT_EQ(a.markers, 1u);
    EXPECT_EQ(a.lastSeq, 5);
    EXPECT_EQ(a.payloadType, 96);
    EXPECT_EQ(a.rtcpPackets, 1u);
    EXPECT_EQ(a.rtcpBytes, 30u);
    EXPECT_EQ(c.bySsrc.at(0xB2).packets, 1u);
    EXPECT_EQ(c.bySsrc.at(0xB2).payloadType, 97);
    EXPECT_EQ(c.byMultiplexId.at(0x0012).packets, 5u);
    EXPECT_EQ(c.byMultiplexId.at(0x0012).markers, 1u);
    EXPECT_EQ(c.byMultiplexId.at(0x0022).packets, 1u);
    EXPECT_EQ(c.byMultiplexId.at(0x0013).rtcpPackets, 1u);
    // RTCP makes an entry for its multiplex id but does not add to that entry's packets.
    EXPECT_EQ(c.byMultiplexId.at(0x0013).packets, 0u);
}

// Both zir algorithms the client uses: every packet opens with the session's
// keys and the check sees the payload the sender had; other keys open none.
TEST_F(SinkTest, OpensZirPacketsWithTheSessionKeysOnly)
{
    struct Case {
        const char *name;
        uint32_t algorithm;
    };
    const Case cases[] = {{"AES-GCM-256", endpoint::kZirAlgAesGcm256}, {"AES-CBC", endpoint::kZirAlgAesCbc}};
    const Bytes key = Filled(32, 0x10), iv = Filled(16, 0x40), aad(16, 0);
    // One sink serves both algorithms and its counts add up, so each pass needs fresh SSRCs: 0x100
    // and 0x101, then 0x200 and 0x201. With the same SSRC the second pass would find 8 opened, not
    // 4.
    uint32_t ssrc = 0x100;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const bool gcm = k.algorithm == endpoint::kZirAlgAesGcm256;
        sink_->SetKeys(Keys(k.algorithm, key, iv, aad));
        std::atomic<int> matched{0};
        const Bytes payloadOf = Rtp(ssrc, 7, 106, 1000);
        // The check holds references to matched and payloadOf, which live for one pass only. A
        // pass must therefore wait for all its packets before it ends, and nothing may be sent
        // after it until a new check is set.
        sink_->SetPayloadCheck([&](const uint8_t *p, size_t n) {
            // The length is compared first, so memcmp stays inside both buffers. The 12 header
            // bytes are left out; only the payload has to match.
            bool same = n == payloadOf.size() && memcmp(p + 12, payloadOf.data() + 12, n - 12) == 0;
            matched += same ? 1 : 0;
            return same;
        });
        const uint64_t before = sink_->Counts().datagrams;
        // Four copies of one packet, sequence number included: a repeat must still open and reach
        // the check.
        const std::vector<Bytes> right = zir_peer::Protect(gcm, key, iv, aad, 106, {payloadOf, payloadOf, payloadOf,
                                                                                  payloadOf});
        const Bytes other = Rtp(ssrc + 1, 8, 106, 1000);
        // Only the key differs from the sink's, in every byte; iv and aad are the same, so a
        // refusal is due to the key alone.
        const std::vector<Bytes> wrong = zir_peer::Protect(gcm, Filled(32, 0x11), iv, aad, 106, {other, other, other});
        ASSERT_EQ(right.size(), 4u) << "python3 with cryptography is the peer";
        ASSERT_EQ(wrong.size(), 3u);
        for (const Bytes &p : right) {
            Send(Mux(2, p));
        }
        for (const Bytes &p : wrong) {
            Send(Mux(2, p));
        }
        ASSERT_TRUE(WaitDatagrams(before + 7));
        MediaCounts c = sink_->Counts();
        EXPECT_EQ(c.bySsrc.at(ssrc).opened, 4u);
        EXPECT_EQ(c.bySsrc.at(ssrc).openFailures, 0u);
        EXPECT_EQ(c.bySsrc.at(ssrc).checkFailures, 0u);
        EXPECT_EQ(c.bySsrc.at(ssrc + 1).opened, 0u);
        EXPECT_EQ(c.bySsrc.at(ssrc + 1).openFailures, 3u);
        EXPECT_EQ(matched.load(), 4);
        ssrc += 0x100;
    }
    EXPECT_EQ(sink_->Counts().openFailures, 6u);
    // The first few the keys did not open are described, for a failure's message.
    const std::vector<std::string> noted = sink_->Counts().unopened;
    // Six packets failed but the list stops at its limit. The first three entries are from the
    // first pass, so index 3 is the first of the second.
    ASSERT_EQ(noted.size(), endpoint::kUnopenedNoted);
    // A find result of 0 means the note begins with this text; what follows the colon is left
    // open.
    EXPECT_EQ(0u, noted[0].find("SSRC 0x101 seq 8 multiplex id 0x2: ")) << noted[0];
    EXPECT_EQ(0u, noted[3].find("SSRC 0x201 seq 8 multiplex id 0x2: ")) << noted[3];
}

// Encrypted packets before any keys, or with keys that make no session, are
// refused, never taken for clear ones.
TEST_F(SinkTest, UnusableKeysOpenNothing)
{
    const std::vector<Bytes> p =
        zir_peer::Protect(true, Filled(32, 1), Filled(16, 2), Bytes(16, 0), 106, {Rtp(0x5, 1, 106, 300)});
    ASSERT_EQ(p.size(), 1u) << "python3 with cryptography is the peer";
    // The key and aad are the packet's own, and the first 16 bytes of this 200-byte iv equal the
    // iv it was protected with. A sink that cut the iv short would open the packet and fail the
    // test.
    sink_->SetKeys(Keys(endpoint::kZirAlgAesGcm256, Filled(32, 1), Filled(200, 2), Bytes(16, 0)));
    Send(Mux(2, p[0]));
    ASSERT_TRUE(WaitDatagrams(1));
    EXPECT_EQ(sink_->Counts().bySsrc.at(0x5).openFailures, 1u);
    EXPECT_EQ(sink_->Counts().opened, 0u);
}

// Every kind of unreadable datagram is counted by kind; none reaches the
// SSRC table, and a good packet after them is still counted.
TEST_F(SinkTest, UnreadableDatagramsAreRefusedByKind)
{
    Bytes csrcPast = Rtp(0x9, 1, 96, 0);
    csrcPast[0] = 0x8F;  // 15 CSRCs announced, none there
    // The extension header takes bytes 12 to 15, its length in the last two of them, and only 4
    // bytes follow it.
    Bytes extPast = Rtp(0x9, 1, 96, 8);
    extPast[0] = 0x90;
    extPast[14] = 0x01;  // extension of 256 words
    Bytes padPast = Rtp(0x9, 1, 96, 4);
    padPast[0] = 0xA0;
    padPast.back() = 200;  // padding longer than the payload
    Bytes eleven = Rtp(0x9, 1, 96, 0);
    eleven.pop_back();
    Bytes rtcpPast = Rtcp(0x9);
    // Announces (40 + 1) * 4 = 164 bytes where the packet has 28.
    rtcpPast[3] = 40;
    struct Case {
        const char *name;
        Bytes datagram;
        uint64_t MediaCounts::*kind;
    };
    // The first two entries go without Mux because they end within or right after the id. The text
    // has only 10 bytes yet counts as notRtp: its 'G' (0x47) reads as version 1, so the version is
    // judged before the length. The eleven-byte packet has version 2 and is truncated.
    const Case cases[] = {
        {"one byte", {0x80}, &MediaCounts::truncated},
        {"multiplex id only", {0, 2}, &MediaCounts::truncated},
        {"eleven-byte RTP", Mux(2, eleven), &MediaCounts::truncated},
        {"CSRCs past the end", Mux(2, csrcPast), &MediaCounts::truncated},
        {"extension past the end", Mux(2, extPast), &MediaCounts::truncated},
        {"RTCP length past the end", Mux(2, rtcpPast), &MediaCounts::truncated},
        {"above the buffer size", Mux(2, Rtp(0x9, 1, 96, endpoint::kMaxMediaDatagram)), &MediaCounts::oversized},
        {"version 0", Mux(2, Bytes(20, 0)), &MediaCounts::notRtp},
        {"version 1", Mux(2, Bytes(20, 0x40)), &MediaCounts::notRtp},
        {"version 3", Mux(2, Bytes(20, 0xC0)), &MediaCounts::notRtp},
        {"text", Mux(2, Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}), &MediaCounts::notRtp},
    };
    uint64_t sent = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MediaCounts before = sink_->Counts();
        Send(k.datagram);
        ASSERT_TRUE(WaitDatagrams(++sent));
        MediaCounts after = sink_->Counts();
        EXPECT_EQ(after.*(k.kind), before.*(k.kind) + 1);
        EXPECT_EQ(after.refused(), before.refused() + 1);
        EXPECT_TRUE(after.bySsrc.empty());
    }
    // Padding past the payload: a packet of its SSRC that does not open.
    Send(Mux(2, padPast));
    Send(Mux(2, Rtp(0x9, 2, 96, 40)));
    ASSERT_TRUE(WaitDatagrams(sent + 2));
    MediaCounts c = sink_->Counts();
    EXPECT_EQ(c.bySsrc.at(0x9).openFailures, 1u);
    EXPECT_EQ(c.bySsrc.at(0x9).opened, 1u);
}

TEST(MediaSinkStart, ServesLoopbackOnlyAndKnownMultiplexLengths)
{
    struct Case {
        const char *address;
        uint32_t multiplexLen;
        bool starts;
    };
    // Each refused case has one thing wrong: the bad addresses come with a length that works, and
    // the length 3 with a loopback address that works.
    const Case cases[] = {{"127.0.0.9", 0, true}, {"127.0.0.9", 4, true}, {"0.0.0.0", 2, false},
                          {"10.1.2.3", 2, false}, {"not an address", 2, false}, {"127.0.0.9", 3, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.address) + " " + std::to_string(k.multiplexLen));
        MediaSinkOptions o;
        o.address = k.address;
        o.multiplexLen = k.multiplexLen;
        MediaSink sink(o);
        std::string error;
        EXPECT_EQ(sink.Start(&error), k.starts) << error;
        EXPECT_EQ(error.empty(), k.starts);
    }
}

TEST(MediaSinkQuiet, QuietHoldsOnlyWhenNothingArrives)
{
    MediaSinkOptions o;
    MediaSink sink(o);
    ASSERT_TRUE(sink.Start());
    EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(50), kBound));
    // A sender that keeps going: the quiet time never comes within the bound.
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sink.port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // Sent without a multiplex id; this test looks only at datagrams read, whatever the sink
        // makes of them.
        Bytes p = Rtp(1, 1, 96, 10);
        while (!stop) {
            (void)sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
            usleep(1000);
        }
        close(fd);
    });
    // Waits for the first datagram so that the time the thread takes to start is not taken for
    // quiet.
    ASSERT_TRUE(sink.WaitCounts([](const MediaCounts &c) { return c.datagrams > 0; }, kBound));
    // The bound has to exceed the quiet time asked for, or the wait would fail even with no
    // traffic. With a datagram about every millisecond, a gap of 1000 ms should not occur within
    // the 1500.
    EXPECT_FALSE(sink.WaitQuiet(std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)));
    stop = true;
    sender.join();
    EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(50), kBound));
}

}  // namespace
