// A RED stream of depth 2 over loopback UDP through the test loss relay at
// 20 % random loss: the receiving side's parser and arrival buffer bring
// back what the redundant blocks carry, each packet once and as it was
// sent; tshark dissects what arrived as RFC 2198 without a malformed frame.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_pcap.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_udp.h"
#include "red_test_support.h"

using redtest::Be16;
using redtest::Packet;
using redtest::Rtp;

namespace {

const char kAddress[] = "127.0.0.1";
constexpr u32 kPackets = 1500;  // 30 s of 20-ms packets
// Packet 736 is the first after the wrap: 64800 + 736 = 65536, which becomes 0.
constexpr u16 kFirstSn = 64800;  // the sequence wraps on the way
constexpr u8 kPt = 111;
// Upper limit for each wait on the relay or the socket; it is not a fixed delay.
constexpr int kWaitMs = 5000;

using Udp = nuvi::testing::LoopbackUdp;

// The datagrams as a pcap of IPv4/UDP frames to port.
void WritePcap(const std::string &path, const std::vector<std::vector<u8>> &datagrams, u16 port)
{
    std::vector<nuvi::testing::PcapDatagram> frames;
    for (const std::vector<u8> &d : datagrams) {
        // The same port stands as source and destination, so the port rule given to tshark matches
        // the frames.
        frames.push_back({port, port, d});
    }
    nuvi::testing::WriteFile(path, nuvi::testing::UdpPcap(frames));
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Empty lines are dropped, so the number of lines can be compared with the number of
        // packets.
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

// Packet i is a pure function of i, so what comes back can be compared byte for byte. Payloads are
// 60 to 199 bytes: i = 10 gives 60 + 370 % 140 = 150. As 37 and 140 share no factor, all 140
// lengths occur before one repeats, and neighbouring blocks differ in length.
std::vector<u8> Media(u32 i)
{
    const u16 sn = static_cast<u16>(kFirstSn + i);
    return Rtp(kPt, sn, 7000u + i * 320u, redtest::Payload(60 + (i * 37) % 140, static_cast<u8>(i)),
               static_cast<u8>(i % 50 == 0));
}

TEST(RedUdpTest, DepthTwoAtTwentyPercentLossBringsBackEachPacketOnceAsSent)
{
    NUVI_ASSERT_PEER("tshark");
    auto sender = std::make_unique<JvqRedState>();
    auto receiver = std::make_unique<JvqRedState>();
    redtest::g_now = 100000;
    ASSERT_EQ(JVQ_RED_OK, JVQ_RED_Pack_Init(sender.get()));
    ASSERT_EQ(JVQ_RED_OK, JVQ_RED_SetREDParams(sender.get(), 2, 0));
    ASSERT_EQ(JVQ_RED_OK, JVQ_RED_Parse_Init(receiver.get(), redtest::Now));

    Udp tx, rx;
    ASSERT_TRUE(tx.ok() && rx.ok());
    nuvi::testing::LossRelay relay(kAddress, 0);
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    // The relay forwards to the receiving socket, while the sender addresses relay.port(). The
    // target and the loss are set before the first packet leaves.
    relay.SetTarget(rx.port());
    relay.SetLoss(20.0, 0.0, 2198);

    std::map<u16, std::vector<u8>> sent;
    std::map<u16, std::vector<u8>> delivered;
    u32 twice = 0;
    std::vector<std::vector<u8>> arrived;
    u32 status[JVQ_RED_DECSTAT_WORDS] = {};
    u64 received = 0;
    // Takes packets until the buffer reports none due. The bare return keeps the lambda void, as
    // ASSERT_EQ requires.
    auto drain = [&] {
        u8 buf[JVQ_RED_PKT_MAX];
        for (;;) {
            i32 len = 0;
            u32 got = 0;
            ASSERT_EQ(JVQ_RED_OK, JVQ_ZovEVE_RED_GetPkt(receiver.get(), buf, &len, &got));
            if (got == 0) {
                return;
            }
            const u16 sn = Be16(buf + 2);
            // Counted before the assignment below, because the map would silently overwrite the
            // first delivery and hide a second one.
            twice += delivered.count(sn) != 0 ? 1u : 0u;
            delivered[sn] = std::vector<u8>(buf, buf + len);
        }
    };
    for (u32 i = 0; i < kPackets; ++i) {
        const std::vector<u8> media = Media(i);
        sent[static_cast<u16>(kFirstSn + i)] = media;
        Packet p(media);
        i32 n = p.len;
        const u32 r = JVQ_ZovEVE_RED_RedundancyPack(sender.get(), &p.rec, &n);
        // JVQ_RED_NOT_APPLIED is accepted only for the first ten packets, while the history is
        // still filling. The packet is sent in either case, with the length left in n.
        ASSERT_TRUE(r == JVQ_RED_OK || (r == JVQ_RED_NOT_APPLIED && i < 10)) << i << " " << r;
        tx.SendTo(relay.port(), p.buf, static_cast<size_t>(n));

        // Lock step: the relay has either dropped or forwarded this packet.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        nuvi::testing::LossRelay::Counts c = relay.counts();
        while (c.forwarded + c.dropped < i + 1 && std::chrono::steady_clock::now() < deadline) {
            // With a descriptor count of 0, poll is just a sleep of about 1 ms between looks at
            // the counters.
            pollfd pfd = {-1, 0, 0};
            (void)poll(&pfd, 0, 1);
            c = relay.counts();
        }
        // Fails both when the wait timed out and when the relay counted more datagrams than were
        // sent.
        ASSERT_EQ(i + 1, c.forwarded + c.dropped);
        // The buffer sees 20 ms per packet however long the relay really took, so its timing does
        // not depend on the load of the machine.
        redtest::g_now += 20;
        // Reads just as many datagrams as the relay says it forwarded. After a drop the loop does
        // not run, so no time is spent waiting for a packet that will not come.
        while (received < c.forwarded) {
            std::vector<u8> d = rx.Receive(kWaitMs);
            ASSERT_FALSE(d.empty()) << "no datagram from the relay";
            ++received;
            arrived.push_back(d);
            Packet red(d);
            u32 blocks = 0;
            u8 delay = 0;
            ASSERT_EQ(JVQ_RED_OK, JVQ_ZovEVE_RED_RFC2198Parse(receiver.get(), 16000, &red.rec, red.len, &blocks,
                                                              &delay, status));
            // Tells the arrival buffer how many redundant blocks the packet carried and their
            // delay, before the drain below asks it for packets.
            JVQ_ZovEVE_DA_SetRedPktNum(&receiver->stArrival, static_cast<i32>(blocks), delay);
        }
        // Runs after a lost packet too, since the clock has moved and held packets may have come
        // due.
        drain();
    }
    // Moves the clock well past the last packet, so that those still held can come out.
    redtest::g_now += 1000;
    drain();
    drain();
    relay.Stop();

    const nuvi::testing::LossRelay::Counts c = relay.counts();
    // 225 drops of 1500, where 20 % would give about 300. This leaves room for chance but rules
    // out a run with hardly any loss.
    EXPECT_GE(c.dropped, kPackets * 15 / 100) << "the relay dropped too little to show recovery";
    EXPECT_EQ(0u, twice);
    for (const auto &d : delivered) {
        ASSERT_EQ(1u, sent.count(d.first)) << d.first;
        // Payload, payload type, timestamp and the rest of the header as
        // sent; a redundant block does not carry its marker bit.
        std::vector<u8> want = sent[d.first];
        std::vector<u8> have = d.second;
        want[1] &= 0x7F;
        have[1] &= 0x7F;
        EXPECT_EQ(want, have) << d.first;
    }
    // A packet is lost for good when it and the next two, which carry its copies, are all dropped:
    // 0.2 * 0.2 * 0.2 = 0.008, about 12 of 1500. The limit of 0.015 allows 22.
    const double residual = 1.0 - static_cast<double>(delivered.size()) / kPackets;
    EXPECT_LE(residual, 0.015) << "dropped " << c.dropped << " delivered " << delivered.size();
    // With each packet counted once, the primary blocks alone could never deliver more packets
    // than the relay forwarded.
    EXPECT_GT(delivered.size(), c.forwarded) << "redundant blocks recovered nothing";
    // Every redundant copy of a packet already delivered or held was dropped.
    EXPECT_GT(status[JVQ_RED_DECSTAT_RED_COUNT] + c.forwarded, delivered.size());

    nuvi::testing::TempDir dir;
    const std::string pcap = dir.file("red.pcap");
    WritePcap(pcap, arrived, rx.port());
    // Nothing in the capture says what the payload is, so tshark is told to read the port as RTP
    // and payload type 127 as RFC 2198.
    const std::vector<std::string> dissect = {"tshark", "-n", "-r", pcap, "-d", "udp.port==" + std::to_string(rx.port()) + ",rtp",
                                              "-d", "rtp.pt==127,rtp_rfc2198"};
    std::string out;
    std::vector<std::string> malformed = dissect;
    // Prints one frame number for each malformed frame, so empty output means there was none.
    malformed.insert(malformed.end(), {"-Y", "_ws.malformed", "-T", "fields", "-e", "frame.number"});
    ASSERT_TRUE(nuvi::testing::RunProgram(malformed, &out));
    EXPECT_EQ("", out);
    std::vector<std::string> offsets = dissect;
    offsets.insert(offsets.end(), {"-Y", "rtp.p_type == 127", "-T", "fields", "-E", "separator=;", "-e", "rtp.seq",
                                   "-e", "rtp.timestamp-offset", "-e", "rtp.block-length"});
    ASSERT_TRUE(nuvi::testing::RunProgram(offsets, &out));
    const std::vector<std::string> lines = Lines(out);
    // The filter keeps payload type 127, so the datagrams sent before redundancy applied must be
    // in RED form as well.
    ASSERT_EQ(arrived.size(), lines.size());
    u32 full = 0;
    for (const std::string &line : lines) {
        const u16 sn = static_cast<u16>(std::stoul(line.substr(0, line.find(';'))));
        // The 16-bit difference gives the packet's index across the wrap: sequence 5 is index 741.
        // The first ten may carry fewer than two blocks.
        if (static_cast<u16>(sn - kFirstSn) < 10) {
            continue;
        }
        const std::vector<u8> &a = sent[static_cast<u16>(sn - 2)];
        const std::vector<u8> &b = sent[static_cast<u16>(sn - 1)];
        // Blocks are listed oldest first, 2 * 320 and 320 timestamp units back, with lengths that
        // exclude the 12-byte RTP header. Packet 12 gives 64812;640,320;150,187, from the payloads
        // of packets 10 and 11.
        EXPECT_EQ(std::to_string(sn) + ";640,320;" + std::to_string(a.size() - 12) + "," + std::to_string(b.size() - 12),
                  line);
        ++full;
    }
    // Guards against a loop that skipped nearly all lines and so compared nothing.
    EXPECT_GT(full, kPackets / 2);
}

}  // namespace
