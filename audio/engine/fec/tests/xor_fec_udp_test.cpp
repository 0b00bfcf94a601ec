// Real UDP on loopback through the test loss relay: 30 s of 20-ms media
// packets of 20 to 1200 bytes with make mode 0, 5 % random loss of media
// and FEC packets alike; the decoder on the far side rebuilds what it can.
// The capture of what arrived dissects as RTP without malformed packets.
// Then the codec path's FEC wrapper over the library rebuilds a lost packet.
#include "xor_fec_test_support.h"

#include <arpa/inet.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>

#include "acm_fec.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pcap.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_udp.h"

namespace xorfec {
namespace {

// Checks the FEC library end to end in two ways. The first test encodes each media packet, sends
// it with its FEC packets through a lossy relay, decodes what arrives and then compares the
// deliveries with the originals and has tshark dissect the capture. The second drives the
// wrapper's encoder and decoder directly and holds back one packet. The library works on
// host-order headers, so the UDP test swaps each packet before sending and again after receiving.
const char kAddress[] = "127.0.0.1";
constexpr u32 kPackets = 1500;  // 30 s of 20 ms
constexpr int kWaitMs = 5000;

using Udp = nuvi::testing::LoopbackUdp;

// Bytes 2-11 between host and network order (the codec path's part).
Bytes Swap(Bytes p)
{
    // Swapping twice gives the packet back, so one function serves both directions. Bytes 0 and 1
    // and the payload stay as they are. The packet needs at least 12 bytes, which is why the
    // receive loop skips shorter ones before calling this.
    u16 seq;
    u32 ts;
    u32 ssrc;
    memcpy(&seq, &p[2], 2);
    memcpy(&ts, &p[4], 4);
    memcpy(&ssrc, &p[8], 4);
    seq = htons(seq);
    ts = htonl(ts);
    ssrc = htonl(ssrc);
    memcpy(&p[2], &seq, 2);
    memcpy(&p[4], &ts, 4);
    memcpy(&p[8], &ssrc, 4);
    return p;
}

// A capture of UDP datagrams to port to, raw IPv4 frames.
std::string PcapOf(const std::vector<Bytes> &dgrams, u16 from, u16 to)
{
    std::vector<nuvi::testing::PcapDatagram> frames;
    for (const Bytes &d : dgrams) {
        frames.push_back({from, to, d});
    }
    return nuvi::testing::UdpPcap(frames);
}

TEST(XorFecUdp, FivePercentLossThroughTheRelay)
{
    Out().Clear();
    Udp sender;
    Udp receiver;
    ASSERT_TRUE(sender.ok() && receiver.ok());
    nuvi::testing::LossRelay relay(kAddress, 0);
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    relay.SetTarget(receiver.port());
    relay.SetLoss(5.0, 0, 41);

    Encoder enc(EncRecord(0));
    Decoder dec;
    // The fixed seed gives the same packet sizes on every run.
    std::mt19937 rng(5);
    std::map<u16, Bytes> originals;
    std::set<u16> arrived;  // media that came over the wire
    std::vector<Bytes> wire;
    u64 sent = 0;
    u64 received = 0;
    for (u32 i = 0; i < kPackets; ++i) {
        // 64800 + 735 is 65535, so packet 736 has number 0 and the last one 763. With 1500 packets
        // no number comes up twice, so it can serve as the key of originals, arrived and
        // delivered.
        const u16 seq = static_cast<u16>(64800u + i);  // wraps along the way
        // The payload is 8 to 1188 bytes, which with the 12-byte header gives 20 to 1200. The
        // first packet alone carries the marker bit.
        const Bytes media = Rtp(seq, i * 960u, 8 + rng() % 1181, kMediaPt, i == 0);
        originals[seq] = media;
        // Leaves just the FEC packets of this one call in Out().fec, so none is sent twice.
        Out().fec.clear();
        ASSERT_EQ(0u, enc.Encode(media));
        std::vector<Bytes> out = {Swap(media)};
        for (Bytes f : Out().fec) {
            f[0] = static_cast<u8>((f[0] & 0x3Fu) | 0x80u);  // version 2 on the wire
            out.push_back(Swap(f));
        }
        for (const Bytes &d : out) {
            sender.SendTo(relay.port(), d);
            ++sent;
        }
        // Everything sent is forwarded or dropped, and what was forwarded
        // decoded, before the next packet.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // Ends once the relay has accounted for every datagram sent and each forwarded one was
        // read: with 10 sent, 9 forwarded and 1 dropped, it takes 9 received. Working in step like
        // this keeps a backlog from building up in the socket, where an overflow would count as
        // extra loss.
        for (;;) {
            const nuvi::testing::LossRelay::Counts c = relay.counts();
            if (received == c.forwarded && c.forwarded + c.dropped + c.burstDropped == sent) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the relay did not pass packet " << i;
            const Bytes d = receiver.Receive(10);
            // Too short for an RTP header, for instance when nothing came; the loop then reads the
            // counts again and checks the deadline.
            if (d.size() < 12) {
                continue;
            }
            ++received;
            wire.push_back(d);
            const Bytes host = Swap(d);
            // The mask takes off the marker bit: the first packet has 0xE0 here, and 0xE0 & 0x7F
            // is 96.
            if ((host[1] & 0x7Fu) == kMediaPt) {
                arrived.insert(SeqOf(host));
            }
            u32 err = 0;
            const u32 ret = FEC_Decode(dec.h(), host.data(), static_cast<u16>(host.size()), &err);
            ASSERT_EQ(0u, ret) << std::hex << err;
        }
    }
    const nuvi::testing::LossRelay::Counts c = relay.counts();
    relay.Stop();
    // One in 40 is 2.5 %, half the set rate, which leaves room for chance while still proving that
    // the relay dropped packets.
    EXPECT_GT(c.dropped, sent / 40) << "about 5 % lost";

    std::set<u16> delivered;
    u32 rebuilt = 0;
    for (const Delivered &d : Out().media) {
        const u16 seq = SeqOf(d.packet);
        ASSERT_TRUE(delivered.insert(seq).second) << "delivered twice: " << seq;
        ASSERT_EQ(1u, originals.count(seq));
        const Bytes &want = originals[seq];
        ASSERT_EQ(want.size(), d.packet.size()) << seq;
        // Byte 0 is left out here and compared below, since its top two bits may differ in a
        // rebuilt packet.
        EXPECT_TRUE(std::equal(want.begin() + 1, want.end(), d.packet.begin() + 1)) << seq;
        if (d.flag == FEC_PKT_REBUILT) {
            ++rebuilt;
            EXPECT_EQ(0u, arrived.count(seq)) << "rebuilt, yet it arrived: " << seq;
            // the wire's version bits of the FEC packet are XORed in
            EXPECT_EQ(want[0] & 0x3Fu, d.packet[0] & 0x3Fu);
        } else {
            EXPECT_EQ(1u, arrived.count(seq)) << seq;
            EXPECT_EQ(want[0], d.packet[0]);
        }
    }
    const u32 lostMedia = kPackets - static_cast<u32>(arrived.size());
    const u32 residual = kPackets - static_cast<u32>(delivered.size());
    EXPECT_GT(rebuilt, 0u);
    // Holds only if every media packet that arrived was also delivered. With 1425 arrived and 1495
    // delivered, 75 were lost, 70 rebuilt and 5 remain missing.
    EXPECT_EQ(lostMedia, rebuilt + residual);
    // In whole numbers, at most 0.5 %: 1500 * 5 is 7500, so 7 missing packets pass and 8 fail.
    EXPECT_LE(residual * 1000u, kPackets * 5u) << "residual loss " << residual << " of " << lostMedia << " lost";
    ::testing::Test::RecordProperty("lost", static_cast<int>(lostMedia));
    ::testing::Test::RecordProperty("residual", static_cast<int>(residual));

    nuvi::testing::TempDir tmp;
    const std::string file = tmp.file("fec.pcap");
    nuvi::testing::WriteFile(file, PcapOf(wire, relay.port(), receiver.port()));
    // Tells tshark to dissect this port as RTP, which it would not know from the port number.
    const std::string as = "udp.port==" + std::to_string(receiver.port()) + ",rtp";
    std::string malformed;
    ASSERT_TRUE(nuvi::testing::RunProgram({"tshark", "-r", file, "-d", as, "-Y", "_ws.malformed"}, &malformed));
    EXPECT_EQ("", malformed);
    std::string types;
    ASSERT_TRUE(nuvi::testing::RunProgram({"tshark", "-r", file, "-d", as, "-T", "fields", "-e", "rtp.p_type"},
                                          &types));
    size_t fecLines = 0;
    size_t lines = 0;
    for (size_t at = 0; (at = types.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    // The text must agree with kFecPt. Each hit moves on by its 4 characters, newline included.
    for (size_t at = 0; (at = types.find("120\n", at)) != std::string::npos; at += 4) {
        ++fecLines;
    }
    EXPECT_EQ(wire.size(), lines) << "every datagram dissects as RTP";
    // Each media packet was sent once, so the datagrams not counted in arrived are the FEC
    // packets.
    EXPECT_EQ(wire.size() - arrived.size(), fecLines);
}

// ---- the codec path's wrapper over the library ----

std::vector<Delivered> g_wrapDec;
std::vector<Bytes> g_wrapEnc;

u32 WrapEncOut(const u8 *packet, u32 size, u32, u32)
{
    g_wrapEnc.emplace_back(packet, packet + size);
    return 0;
}
u32 WrapDecOut(const u8 *packet, u32 size, u32 channel, u32 recovered)
{
    g_wrapDec.push_back({Bytes(packet, packet + size), static_cast<u16>(channel), recovered});
    return 0;
}
void *WrapAlloc(u32 size)
{
    return malloc(size);
}
void WrapTrace(const char *, ...) {}

TEST(XorFecWrapper, TheCodecPathsWrapperRebuildsALostPacket)
{
    // Gives the wrapper its allocator, free and trace functions before either object is created.
    ASSERT_EQ(ACM_FEC_OK, AcmFec_RegMemFunc(WrapAlloc, free, WrapTrace));
    AcmFecEncParam ep = {};
    ep.mode = 1;
    ep.maxPktLen = kL;
    ep.channel = 2;
    ep.fecPt = kFecPt;
    ep.mediaPt = kMediaPt;
    ep.makeMode = 0;
    ep.pfnOutRtpPktData = WrapEncOut;
    AcmFecEncObj *enc = AcmFec_EncCreate(&ep);
    ASSERT_NE(nullptr, enc);
    AcmFecDecParam dp = {};
    dp.enable = 1;
    dp.maxPktLen = kL;
    dp.channel = 3;
    dp.fecPt = kFecPt;
    dp.mediaPt = kMediaPt;
    dp.pfnOutRtpPktData = WrapDecOut;
    AcmFecDecObj *dec = AcmFec_DecCreate(&dp);
    ASSERT_NE(nullptr, dec);
    std::vector<Bytes> media;
    for (u16 s = 0; s < 5; ++s) {
        // Packets of 112, 121, 130, 139 and 148 bytes, so the rebuild must also restore the
        // length. They go in without a swap, as no wire lies between.
        media.push_back(Rtp(static_cast<u16>(500 + s), s * 160u, 100 + s * 9u));
        g_wrapEnc.clear();
        ASSERT_EQ(ACM_FEC_OK, AcmFec_EncEncode(enc, media.back().data(), static_cast<u32>(media.back().size())));
        // Packet 502 is withheld from the decoder, but the FEC packets made from it are still
        // passed on below.
        if (s != 2) {
            ASSERT_EQ(ACM_FEC_OK, AcmFec_DecDecode(dec, media.back().data(), static_cast<u32>(media.back().size())));
        }
        // The first packet yields no FEC packet, each later one exactly one.
        ASSERT_EQ(s == 0 ? 0u : 1u, g_wrapEnc.size());
        for (const Bytes &f : g_wrapEnc) {
            ASSERT_EQ(ACM_FEC_OK, AcmFec_DecDecode(dec, f.data(), static_cast<u32>(f.size())));
        }
    }
    // Four packets passed through and one rebuilt.
    ASSERT_EQ(5u, g_wrapDec.size());
    for (const Delivered &d : g_wrapDec) {
        const u16 seq = SeqOf(d.packet);
        ASSERT_TRUE(seq >= 500 && seq < 505);
        // Compares byte 0 too: here the FEC packets reach the decoder unchanged, without the
        // version bits the UDP test writes into them.
        EXPECT_EQ(media[seq - 500], d.packet);
        EXPECT_EQ(3u, d.channel);
        EXPECT_EQ(seq == 502 ? 1u : 0u, d.flag) << seq;
    }
    EXPECT_EQ(ACM_FEC_OK, AcmFec_EncDel(enc));
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecDel(dec));
}

}  // namespace
}  // namespace xorfec
