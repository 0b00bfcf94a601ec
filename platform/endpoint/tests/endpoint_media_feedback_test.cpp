// The media sink's receiver feedback against a sender on loopback UDP: the
// NACKs a gap brings back (their items, their multiplex id, their number),
// packets handed on in order once the asked-for ones come, a PLI and a gap
// left behind when they do not, receiver reports that carry the sender's SR
// time and the network's loss, and the sender's RTCP it cannot read
// counted without harm.
#include "endpoint_media_sink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using endpoint::FeedbackOptions;
using endpoint::MediaCounts;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using endpoint::StreamCounts;
using Bytes = std::vector<uint8_t>;
constexpr std::chrono::milliseconds kBound{10000};
constexpr uint32_t kSsrc = 0x11223344;
constexpr uint16_t kRtpMux = 0x0A48;
constexpr uint8_t kPt = 96;

uint16_t U16(const Bytes &b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
uint32_t U32(const Bytes &b, size_t at) { return (uint32_t{U16(b, at)} << 16) | U16(b, at + 2); }
void Put32(Bytes *b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b->push_back(static_cast<uint8_t>(v >> s));
    }
}

// One packet a frame: a single non-IDR NAL unit, the marker set.
Bytes Rtp(uint16_t mux, uint16_t seq)
{
    Bytes p = {static_cast<uint8_t>(mux >> 8), static_cast<uint8_t>(mux), 0x80, static_cast<uint8_t>(0x80 | kPt),
               static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
    Put32(&p, 3000u * seq);
    Put32(&p, kSsrc);
    p.push_back(0x41);
    p.insert(p.end(), 20, static_cast<uint8_t>(seq));
    return p;
}

// A sender report of kSsrc with an NTP time.
Bytes SenderReport(uint16_t mux, uint32_t ntpHigh, uint32_t ntpLow)
{
    Bytes p = {static_cast<uint8_t>(mux >> 8), static_cast<uint8_t>(mux), 0x80, 200, 0, 6};
    Put32(&p, kSsrc);
    Put32(&p, ntpHigh);
    Put32(&p, ntpLow);
    p.resize(2 + 28, 0);
    return p;
}

// A sink with its feedback on and a sender socket of its own.
class Peer {
public:
    explicit Peer(const FeedbackOptions &fb)
    {
        MediaSinkOptions o;
        o.multiplexLen = 2;
        sink_ = std::make_unique<MediaSink>(o);
        sink_->SetFeedback(fb);
        std::string error;
        EXPECT_TRUE(sink_->Start(&error)) << error;
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &any.sin_addr);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&any), sizeof(any)), 0);
    }
    ~Peer()
    {
        close(fd_);
        sink_->Stop();
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    void Send(const Bytes &d)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sink_->port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(d.size()));
    }
    // The next feedback compound whose message is of RTCP type pt (a plain
    // report for 201): its multiplex id and that packet, in *out, and the
    // whole compound in *compound when given; false after the bound. Every
    // compound must open with a receiver report and an SDES with a CNAME.
    bool Next(uint8_t pt, Bytes *out, Bytes *compound = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            Bytes b(2048);
            const ssize_t n = recv(fd_, b.data(), b.size(), 0);
            if (n < 6) {
                continue;
            }
            b.resize(static_cast<size_t>(n));
            std::vector<std::pair<size_t, size_t>> packets;  // offset, size
            for (size_t at = 2; at + 4 <= b.size();) {
                const size_t size = 4 * (size_t{U16(b, at + 2)} + 1);
                EXPECT_EQ(b[at] >> 6, 2) << "version 2";
                EXPECT_LE(at + size, b.size()) << "a packet runs past the datagram";
                if ((b[at] >> 6) != 2 || at + size > b.size()) {
                    return false;
                }
                packets.emplace_back(at, size);
                at += size;
            }
            EXPECT_GE(packets.size(), 2u);
            if (packets.size() < 2) {
                return false;
            }
            EXPECT_EQ(b[packets[0].first + 1], 201) << "a compound opens with a receiver report";
            EXPECT_EQ(b[packets[1].first + 1], 202) << "then the SDES";
            EXPECT_EQ(b[packets[1].first + 8], 1) << "its first item the CNAME";
            const size_t message = packets.size() > 2 ? 2 : 0;
            if (b[packets[message].first + 1] != pt || (pt == 201 && packets.size() != 2)) {
                continue;
            }
            *out = Bytes(b.begin(), b.begin() + 2);
            out->insert(out->end(), b.begin() + packets[message].first,
                        b.begin() + packets[message].first + packets[message].second);
            if (compound != nullptr) {
                *compound = b;
            }
            return true;
        }
        return false;
    }
    StreamCounts Video() const
    {
        const MediaCounts c = sink_->Counts();
        auto it = c.bySsrc.find(kSsrc);
        return it == c.bySsrc.end() ? StreamCounts{} : it->second;
    }
    bool Wait(const std::function<bool(const StreamCounts &)> &done)
    {
        return sink_->WaitCounts(
            [&done](const MediaCounts &c) {
                auto it = c.bySsrc.find(kSsrc);
                return it != c.bySsrc.end() && done(it->second);
            },
            kBound);
    }
    MediaSink &sink() { return *sink_; }

private:
    std::unique_ptr<MediaSink> sink_;
    int fd_ = -1;
};

FeedbackOptions Enabled()
{
    FeedbackOptions fb;
    fb.enabled = true;
    fb.reportInterval = std::chrono::milliseconds(100000);  // no reports unless a case wants them
    return fb;
}

// The sequence numbers a NACK asks for (PID and the BLP bits).
std::set<uint16_t> Asked(const Bytes &nack)
{
    std::set<uint16_t> seqs;
    for (size_t at = 2 + 12; at + 4 <= nack.size(); at += 4) {
        const uint16_t pid = U16(nack, at);
        const uint16_t blp = U16(nack, at + 2);
        seqs.insert(pid);
        for (int b = 0; b < 16; ++b) {
            if ((blp >> b) & 1) {
                seqs.insert(static_cast<uint16_t>(pid + 1 + b));
            }
        }
    }
    return seqs;
}

// Gaps of several shapes are asked for in one NACK with the items RFC 4585
// gives; once the sender answers, every frame is complete and handed on in
// order, each answered packet counted as recovered.
TEST(MediaFeedback, AGapIsAskedForAndTheAnswerCompletesEveryFrameInOrder)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> lost;
        size_t items;  // NACK items
    };
    const Case cases[] = {
        {"one", {65534}, 1},
        {"two adjacent, across the wrap", {65535, 0}, 1},
        {"six apart: one item", {65533, 3}, 1},
        {"seventeen apart", {65531, 20}, 2},
        {"seventeen in a row: one item", {65533, 65534, 65535, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 1},
        {"eighteen in a row", {65533, 65534, 65535, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Peer peer(Enabled());
        const std::set<uint16_t> lost(k.lost.begin(), k.lost.end());
        uint16_t seq = 65530;
        for (int i = 0; i < 30; ++i, ++seq) {
            if (lost.count(seq) == 0) {
                peer.Send(Rtp(kRtpMux, seq));
            }
        }
        Bytes nack;
        ASSERT_TRUE(peer.Next(205, &nack));
        EXPECT_EQ(U16(nack, 0), kRtpMux | 1) << "the RTCP id of the stream";
        EXPECT_EQ(nack[2], 0x81) << "version 2, FMT 1";
        EXPECT_EQ(U16(nack, 4) + 1u, (nack.size() - 2) / 4) << "length in words";
        EXPECT_EQ(U32(nack, 10), kSsrc);
        EXPECT_EQ((nack.size() - 14) / 4, k.items);
        EXPECT_EQ(Asked(nack), lost);
        // Nothing is handed on past the first gap until it is filled.
        const StreamCounts waiting = peer.Video();
        EXPECT_GT(waiting.feedback.held, 0u);
        for (uint16_t s : k.lost) {
            peer.Send(Rtp(kRtpMux, s));
        }
        ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.framesComplete == 30; }))
            << peer.Video().feedback.framesComplete;
        const StreamCounts got = peer.Video();
        EXPECT_EQ(got.feedback.recovered, k.lost.size());
        EXPECT_EQ(got.feedback.givenUp, 0u);
        EXPECT_EQ(got.feedback.framesIncomplete, 0u);
        EXPECT_EQ(got.feedback.held, 0u);
        EXPECT_EQ(got.frames, 30u);
        EXPECT_EQ(got.gaps, 0u);
        EXPECT_EQ(got.late, 0u) << "the stream saw them in order";
        // A second copy of an answered packet is a duplicate, not used.
        peer.Send(Rtp(kRtpMux, k.lost.front()));
        ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.duplicates == 1; }));
        EXPECT_EQ(peer.Video().feedback.lateAfterGiveUp, 0u);
        EXPECT_EQ(peer.Video().frames, 30u);
    }
}

// A packet that never comes is asked for the configured number of times,
// then left behind with a PLI; the frames after it go on, and the packet
// coming later is not used. Lost after a frame's end, it may have been the
// next frame's first: that frame counts as incomplete.
TEST(MediaFeedback, AGapThatStaysIsAskedForABoundedNumberOfTimesThenLeftWithAPli)
{
    FeedbackOptions fb = Enabled();
    fb.nackTimes = 3;
    fb.nackInterval = std::chrono::milliseconds(20);
    fb.giveUp = std::chrono::milliseconds(5000);
    Peer peer(fb);
    for (uint16_t seq = 100; seq < 110; ++seq) {
        if (seq != 104) {
            peer.Send(Rtp(kRtpMux, seq));
        }
    }
    Bytes pli;
    ASSERT_TRUE(peer.Next(206, &pli));
    EXPECT_EQ(pli[2], 0x81) << "version 2, FMT 1";
    EXPECT_EQ(U32(pli, 6), fb.ssrc);
    EXPECT_EQ(U32(pli, 10), kSsrc);
    ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.framesComplete == 8; }));
    StreamCounts got = peer.Video();
    EXPECT_EQ(got.feedback.nackedPackets, 3u);
    EXPECT_EQ(got.feedback.givenUp, 1u);
    EXPECT_EQ(got.feedback.framesIncomplete, 1u);
    EXPECT_EQ(got.feedback.plis, 1u);
    peer.Send(Rtp(kRtpMux, 104));
    ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.lateAfterGiveUp == 1; }));
    EXPECT_EQ(peer.Video().frames, 9u);
    EXPECT_EQ(peer.Video().feedback.duplicates, 0u);
}

// A frame of three packets that loses its middle one for good is counted
// incomplete; a complete frame after it does not decode, the next IDR frame
// ends the repair and it and the frames after it decode.
TEST(MediaFeedback, AFrameMissingAPacketIsIncompleteUntilAKeyFrame)
{
    FeedbackOptions fb = Enabled();
    fb.nackTimes = 1;
    fb.nackInterval = std::chrono::milliseconds(10);
    Peer peer(fb);
    auto packet = [](uint16_t seq, uint32_t ts, bool marker, uint8_t nal) {
        Bytes p = Rtp(kRtpMux, seq);
        p[3] = static_cast<uint8_t>((marker ? 0x80 : 0) | kPt);
        p[6] = static_cast<uint8_t>(ts >> 24);
        p[7] = static_cast<uint8_t>(ts >> 16);
        p[8] = static_cast<uint8_t>(ts >> 8);
        p[9] = static_cast<uint8_t>(ts);
        p[14] = nal;
        return p;
    };
    peer.Send(packet(1, 1000, false, 0x41));
    peer.Send(packet(3, 1000, true, 0x41));
    peer.Send(packet(4, 4000, true, 0x41));  // complete, but it refers to the broken one
    peer.Send(packet(5, 7000, true, 0x65));  // IDR slice
    peer.Send(packet(6, 10000, true, 0x41));
    ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.framesComplete == 3; }));
    const StreamCounts got = peer.Video();
    EXPECT_EQ(got.feedback.keyFramesAfterLoss, 1u);
    EXPECT_EQ(got.feedback.framesIncomplete, 1u);
    EXPECT_EQ(got.feedback.givenUp, 1u);
    EXPECT_EQ(got.feedback.framesDecodable, 2u) << "the IDR frame and the one after it";
    ASSERT_EQ(got.feedback.decodableAt.size(), 2u);
    EXPECT_LE(got.feedback.decodableAt[0], got.feedback.decodableAt[1]);
}

// Receiver reports: the multiplex id of the sender's own RTCP, its SR time
// as LSR, the extended highest number, and the loss the network caused (a
// packet that came only when asked for counts as lost). The NACK's compound
// carries a report too, which ends the interval of its fraction lost.
TEST(MediaFeedback, ReceiverReportsCarryTheSendersTimeAndTheNetworksLoss)
{
    FeedbackOptions fb = Enabled();
    fb.reorderWait = std::chrono::milliseconds(50);
    fb.reportInterval = std::chrono::milliseconds(200);
    Peer peer(fb);
    const uint16_t rtcpMux = 0x0A4D;
    peer.Send(SenderReport(rtcpMux, 0x12345678, 0x9ABCDEF0));
    ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.senderReports == 1; }));
    // 40 expected, 4 lost, 1 of them answered.
    for (uint16_t seq = 10; seq < 50; ++seq) {
        if (seq % 10 != 5) {
            peer.Send(Rtp(kRtpMux, seq));
        }
    }
    Bytes nack;
    Bytes withNack;
    ASSERT_TRUE(peer.Next(205, &nack, &withNack));
    EXPECT_EQ(withNack[2 + 8 + 4], 4u * 256 / 40) << "fraction lost until the NACK";
    EXPECT_EQ(U32(withNack, 2 + 8 + 4) & 0xFFFFFFu, 4u) << "cumulative lost";
    peer.Send(Rtp(kRtpMux, 15));
    Bytes rr;
    ASSERT_TRUE(peer.Next(201, &rr));
    ASSERT_EQ(rr.size(), 2u + 32);
    EXPECT_EQ(U16(rr, 0), rtcpMux);
    EXPECT_EQ(rr[2], 0x81) << "one report block";
    EXPECT_EQ(U32(rr, 6), fb.ssrc);
    EXPECT_EQ(U32(rr, 10), kSsrc);
    EXPECT_EQ(rr[14], 0u) << "nothing lost since the NACK's report";
    EXPECT_EQ(U32(rr, 14) & 0xFFFFFFu, 4u) << "cumulative lost";
    EXPECT_EQ(U32(rr, 18), 49u) << "extended highest sequence number";
    EXPECT_EQ(U32(rr, 26), 0x56789ABCu) << "LSR";
    EXPECT_GT(U32(rr, 30), 0u) << "DLSR";
    EXPECT_LT(U32(rr, 30), 65536u * 10) << "DLSR";
}

// The sender's RTCP the feedback cannot read is counted and the sink goes on.
TEST(MediaFeedback, UnreadableSenderRtcpIsCountedAndHarmless)
{
    Peer peer(Enabled());
    struct Case {
        const char *name;
        Bytes datagram;
    };
    Bytes shortSr = {0x0A, 0x4D, 0x80, 200, 0, 1};
    Put32(&shortSr, kSsrc);
    Bytes secondTruncated = SenderReport(0x0A4D, 1, 2);
    const Bytes tail = {0x80, 202, 0, 9, 0x11, 0x22, 0x33, 0x44};
    secondTruncated.insert(secondTruncated.end(), tail.begin(), tail.end());
    const Case cases[] = {{"an SR shorter than its sender information", shortSr},
                          {"a second packet longer than the datagram", secondTruncated}};
    uint64_t bad = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        peer.Send(k.datagram);
        ++bad;
        ASSERT_TRUE(peer.Wait([bad](const StreamCounts &c) { return c.feedback.badRtcp == bad; }))
            << peer.Video().feedback.badRtcp;
    }
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        peer.Send(Rtp(kRtpMux, seq));
    }
    ASSERT_TRUE(peer.Wait([](const StreamCounts &c) { return c.feedback.framesComplete == 3; }));
}

}  // namespace
