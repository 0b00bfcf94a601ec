// A send-role and a receive-role instance joined by real UDP on loopback
// through the test loss relay: RTP with redundant audio one way, the APP
// reports back the other way; tshark dissects what went over the wire.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_pcap.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_udp.h"
#include "zoveve_test_support.h"

namespace {

const char kAddress[] = "127.0.0.1";
constexpr u32 kSend = 2;
constexpr u32 kRecv = 3;
constexpr u32 kSsrc = 0x2a2b2c2du;
constexpr u8 kPt = 111;
constexpr u8 kRedPt = 127;
constexpr int kWaitMs = 5000;
constexpr u16 kRtpPort = 5006;
constexpr u16 kRtcpPort = 5007;

using Udp = nuvi::testing::LoopbackUdp;

struct Datagram {
    bool rtcp;
    std::vector<u8> data;
};

// One stream: the send-role instance's packets go sender -> relay ->
// receiver, the receive-role instance's reports go back the same way.
class Link {
public:
    Link() : relay_(kAddress, 0), send_(zovtest::Role::kSend, kSend), recv_(zovtest::Role::kRecv, kRecv) {}

    void Start(u16 firstSn)
    {
        ASSERT_TRUE(sender_.ok() && receiver_.ok());
        std::string why;
        ASSERT_TRUE(relay_.Start(&why)) << why;
        relay_.SetTarget(receiver_.port());
        ASSERT_EQ(0u, send_.initResult());
        ASSERT_EQ(0u, recv_.initResult());
        ASSERT_EQ(0u, JVQ_ZovEVE_SetRedPt(send_.z(), kRedPt));
        ASSERT_EQ(0u, JVQ_ZovEVE_SetRedPt(recv_.z(), kRedPt));
        ASSERT_EQ(0u, recv_.SetAdaptive(16000));
        sn_ = firstSn;
    }
    nuvi::testing::LossRelay &relay() { return relay_; }
    ZovEVEInstance *send() const { return send_.z(); }

    // Packs and sends the next packet (held back behind the next one when
    // swap is set), takes in what arrives and passes any report back.
    void Step(bool swap)
    {
        const u32 i = count_++;
        zovtest::SetNow(10000 + i * 20);
        const u16 sn = sn_++;
        const std::vector<u8> orig = zovtest::Rtp(kPt, sn, i * 320u, kSsrc, 30 + i % 90, static_cast<u8>(i));
        originals_[sn] = orig;
        std::vector<u8> buf(JVQ_ZOVEVE_MAX_PKT);
        memcpy(buf.data(), orig.data(), orig.size());
        i32 len = static_cast<i32>(orig.size());
        const u32 r = JVQ_ZovEVE_Send_PackRTP(send_.z(), buf.data(), &len, 1);
        ASSERT_TRUE(r == 0 || r == 6) << r;  // 6: the history is still filling
        buf.resize(static_cast<size_t>(len));
        if (swap && held_.empty()) {
            held_ = buf;
        } else {
            Out(buf);
            if (!held_.empty()) {
                Out(held_);
                held_.clear();
            }
        }
        Pump();
        Report();
        Deliver();
    }
    // Delivers what the arrival buffer still holds.
    void Drain()
    {
        if (!held_.empty()) {
            Out(held_);
            held_.clear();
            Pump();
        }
        for (u32 k = 0; k < 20; k++) {
            zovtest::SetNow(10000 + (count_ + k) * 20);
            Deliver();
        }
    }
    u32 packets() const { return count_; }
    const std::map<u16, std::vector<u8>> &originals() const { return originals_; }
    const std::map<u16, std::vector<u8>> &delivered() const { return delivered_; }
    u32 duplicates() const { return duplicates_; }
    u32 reports() const { return reports_; }
    u32 consumedReports() const { return consumed_; }
    const std::vector<Datagram> &capture() const { return capture_; }

private:
    void Out(const std::vector<u8> &d)
    {
        sender_.SendTo(relay_.port(), d.data(), d.size());
        capture_.push_back({false, d});
        sent_++;
    }
    // Everything sent is forwarded or dropped before the step goes on.
    void Pump()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            const nuvi::testing::LossRelay::Counts c = relay_.counts();
            if (received_ == c.forwarded && c.forwarded + c.dropped + c.burstDropped == sent_) {
                return;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the relay did not pass datagram " << sent_;
            uint16_t from = 0;
            const std::vector<u8> d = receiver_.Receive(10, &from);
            if (d.empty()) {
                continue;
            }
            received_++;
            back_ = from;
            u32 consumed = 0;
            EXPECT_EQ(0u, JVQ_ZovEVE_Recv_PutRTP(recv_.z(), d.data(), static_cast<i32>(d.size()), zovtest::Now(), 1,
                                                 &consumed));
        }
    }
    void Report()
    {
        u8 buf[JVQ_ZOVEVE_MAX_PKT];
        i32 len = 0;
        u32 flag = 0;
        if (JVQ_ZovEVE_Send_GetRTCP(recv_.z(), buf, &len, &flag) != 0 || len <= 0 || back_ == 0) {
            return;
        }
        reports_++;
        receiver_.SendTo(back_, buf, static_cast<size_t>(len));
        capture_.push_back({true, std::vector<u8>(buf, buf + len)});
        const std::vector<u8> d = sender_.Receive(kWaitMs);
        ASSERT_EQ(static_cast<size_t>(len), d.size()) << "the report did not come back";
        u32 consumed = 0;
        (void)JVQ_ZovEVE_Recv_PutRTCP(send_.z(), d.data(), static_cast<i32>(d.size()), &consumed);
        consumed_ += consumed;
    }
    void Deliver()
    {
        std::vector<u8> out(JVQ_ZOVEVE_MAX_PKT);
        for (;;) {
            i32 len = 0;
            u32 got = 0;
            ASSERT_EQ(0u, JVQ_ZovEVE_Recv_GetRTP(recv_.z(), out.data(), &len, &got));
            if (got == 0) {
                return;
            }
            ASSERT_GE(len, 12);
            const std::vector<u8> p(out.begin(), out.begin() + len);
            const u16 sn = zovtest::Sn(p);
            if (delivered_.count(sn) != 0) {
                duplicates_++;
            }
            delivered_[sn] = p;
        }
    }

    Udp sender_;
    Udp receiver_;
    nuvi::testing::LossRelay relay_;
    zovtest::Instance send_;
    zovtest::Instance recv_;
    u16 sn_ = 0;
    u32 count_ = 0;
    u64 sent_ = 0;
    u64 received_ = 0;
    uint16_t back_ = 0;
    std::vector<u8> held_;
    std::map<u16, std::vector<u8>> originals_;
    std::map<u16, std::vector<u8>> delivered_;
    u32 duplicates_ = 0;
    u32 reports_ = 0;
    u32 consumed_ = 0;
    std::vector<Datagram> capture_;
};

// The datagrams as a pcap of IPv4/UDP: RTP to kRtpPort, reports to kRtcpPort.
void WritePcap(const std::string &path, const std::vector<Datagram> &packets)
{
    std::vector<nuvi::testing::PcapDatagram> frames;
    for (const Datagram &g : packets) {
        const u16 port = g.rtcp ? kRtcpPort : kRtpPort;
        frames.push_back({port, port, g.data});
    }
    nuvi::testing::WriteFile(path, nuvi::testing::UdpPcap(frames));
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

void Dissect(const std::vector<Datagram> &capture)
{
    std::string dummy;
    ASSERT_TRUE(nuvi::testing::RunProgram({"tshark", "-v"}, &dummy)) << "tshark, the dissecting peer, is missing";
    nuvi::testing::TempDir dir;
    const std::string pcap = dir.file("zoveve.pcap");
    WritePcap(pcap, capture);
    const std::vector<std::string> decode = {"-d", "udp.port==" + std::to_string(kRtpPort) + ",rtp",
                                             "-d", "udp.port==" + std::to_string(kRtcpPort) + ",rtcp",
                                             "-d", "rtp.pt==" + std::to_string(kRedPt) + ",rtp_rfc2198"};
    std::vector<std::string> argv = {"tshark", "-n", "-r", pcap};
    argv.insert(argv.end(), decode.begin(), decode.end());
    std::vector<std::string> malformed = argv;
    malformed.insert(malformed.end(), {"-Y", "_ws.malformed"});
    std::string out;
    ASSERT_TRUE(nuvi::testing::RunProgram(malformed, &out));
    EXPECT_EQ("", out);
    // Every report dissects as RTCP APP (packet type 204) with the name
    // "S" or "L" and three zero bytes (read from the bytes tshark took as
    // the report: with the zero bytes it does not show the name as text).
    std::vector<std::string> apps = argv;
    apps.insert(apps.end(), {"-Y", "rtcp", "-T", "fields", "-e", "rtcp.pt", "-e", "rtcp.app.subtype", "-e",
                             "udp.payload"});
    ASSERT_TRUE(nuvi::testing::RunProgram(apps, &out));
    const std::vector<std::string> rows = Lines(out);
    size_t reports = 0;
    size_t redPackets = 0;
    for (const Datagram &g : capture) {
        reports += g.rtcp ? 1 : 0;
        redPackets += !g.rtcp && (g.data[1] & 0x7F) == kRedPt ? 1 : 0;
    }
    ASSERT_EQ(reports, rows.size());
    size_t longReports = 0;
    for (const std::string &row : rows) {
        std::istringstream in(row);
        std::string pt, subtype, payload;
        std::getline(in, pt, '\t');
        std::getline(in, subtype, '\t');
        std::getline(in, payload, '\t');
        EXPECT_EQ("204", pt) << row;
        EXPECT_EQ("26", subtype) << row;
        ASSERT_GE(payload.size(), 24u) << row;
        const std::string name = payload.substr(16, 8);
        EXPECT_TRUE(name == "53000000" || name == "4c000000") << row;
        longReports += name == "4c000000" ? 1 : 0;
    }
    EXPECT_GT(longReports, 0u);
    // Every RED packet dissects as redundant audio.
    std::vector<std::string> red = argv;
    red.insert(red.end(), {"-Y", "rtp.p_type==" + std::to_string(kRedPt), "-V"});
    ASSERT_TRUE(nuvi::testing::RunProgram(red, &out));
    size_t dissected = 0;
    for (const std::string &line : Lines(out)) {
        dissected += line.rfind("RFC 2198: Redundant Audio Data", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(redPackets, dissected);
    EXPECT_GT(redPackets, capture.size() / 2);
}

TEST(ZovEveUdp, RedundantAudioThroughRandomLossAndReorder)
{
    zovtest::ResetSite(kSend, "opus", 16000, 30000, 320);
    zovtest::ResetSite(kRecv, "opus", 16000, 0, 0);
    Link link;
    ASSERT_NO_FATAL_FAILURE(link.Start(64000));  // the stream crosses the wrap
    i32 fixed[JVQ_ZOVEVE_PARAM_WORDS] = {0, 0, 0, 0, 0, 0, 2, 10, 950, 50};
    ASSERT_EQ(0u, JVQ_ZovEVE_SetParams(link.send(), fixed));
    link.relay().SetLoss(20.0, 0, 7);
    const u32 packets = 1500;  // 30 s
    for (u32 i = 0; i < packets; i++) {
        ASSERT_NO_FATAL_FAILURE(link.Step(i % 17 == 3));
    }
    ASSERT_NO_FATAL_FAILURE(link.Drain());
    const nuvi::testing::LossRelay::Counts c = link.relay().counts();
    EXPECT_GT(c.dropped, packets / 6);
    // Every delivered packet is its original: payload type, timestamp, payload.
    u32 missing = 0;
    for (const auto &o : link.originals()) {
        const auto d = link.delivered().find(o.first);
        if (d == link.delivered().end()) {
            missing++;
            continue;
        }
        EXPECT_EQ(o.second, d->second) << "sequence " << o.first;
    }
    EXPECT_EQ(0u, link.duplicates());
    printf("%u packets, %llu dropped by the relay, %u missing after redundancy, %u reports\n", packets,
           static_cast<unsigned long long>(c.dropped), missing, link.reports());
    EXPECT_LE(missing * 1000, packets * 15);
    EXPECT_GE(link.reports(), packets / 50 - 2);
    EXPECT_EQ(link.reports(), link.consumedReports());
    ASSERT_NO_FATAL_FAILURE(Dissect(link.capture()));
}

// The depth and rate of the send role while the peer reports no loss,
// loss bursts, and no loss again. Two bursts of length 2 or more in one
// 50-packet block raise the short-term need at once; one burst a block
// raises only the long-term need, once more than 4 of the last 20 reports
// reach the loss threshold with more than 20 times it in total.
TEST(ZovEveUdp, ControlLoopFollowsBurstLoss)
{
    struct Row {
        const char *name;
        u32 burstEvery;  // packets
        u32 riseWithin;  // packets
    };
    const Row rows[] = {
        {"bursts of 3 twice a second", 25, 250},
        {"bursts of 3 every second", 50, 1000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        zovtest::ResetSite(kSend, "opus", 16000, 30000, 320);
        zovtest::ResetSite(kRecv, "opus", 16000, 0, 0);
        Link link;
        ASSERT_NO_FATAL_FAILURE(link.Start(1000));
        i32 adaptive[JVQ_ZOVEVE_PARAM_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50};
        ASSERT_EQ(0u, JVQ_ZovEVE_SetParams(link.send(), adaptive));
        const zovtest::Site &site = zovtest::SiteOf(kSend);
        auto depth = [&]() {
            u32 max = 0, d = 0;
            EXPECT_EQ(0u, JVQ_ZovEVE_GetRedParams(link.send(), &max, &d));
            return d;
        };
        // 0 % loss for 10 s: no redundancy, the top rate.
        for (u32 i = 0; i < 500; i++) {
            ASSERT_NO_FATAL_FAILURE(link.Step(false));
            ASSERT_EQ(0u, depth()) << "packet " << i;
        }
        EXPECT_EQ(30000u, site.info.ulBitRate);
        EXPECT_GT(link.consumedReports(), 5u);
        // Bursts: at least one redundant block in time, and the rate leaves
        // room for it under the IP rate.
        u32 rose = 0;
        for (u32 i = 0; i < r.riseWithin + 250; i++) {
            if (i % r.burstEvery == 10) {
                link.relay().DropBurst(3);
            }
            ASSERT_NO_FATAL_FAILURE(link.Step(false));
            if (rose == 0 && depth() >= 1) {
                rose = i + 1;
            }
            if (depth() >= 1) {
                ASSERT_LE(site.info.ulBitRate * (depth() + 1) + 16000, 120000u) << "packet " << i;
                ASSERT_LT(site.info.ulBitRate, 30000u) << "packet " << i;
            }
        }
        printf("%s: depth rose after %u packets\n", r.name, rose);
        ASSERT_NE(0u, rose);
        EXPECT_LE(rose, r.riseWithin);
        // 30 s after the loss stops: depth 0 and the top rate again.
        u32 back = 0;
        for (u32 i = 0; i < 2000 && back == 0; i++) {
            ASSERT_NO_FATAL_FAILURE(link.Step(false));
            if (depth() == 0 && site.info.ulBitRate == 30000u) {
                back = i + 1;
            }
        }
        printf("%s: back after %u packets without loss\n", r.name, back);
        ASSERT_NE(0u, back);
        EXPECT_LE(back, 1500u);
    }
}

}  // namespace
