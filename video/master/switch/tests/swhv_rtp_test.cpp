// The switch against the real RTP channel module, in the module's test
// world (a child per case: the media-process server, the module loaded by
// name, the engine stand-in that takes the module's callback set). The set
// the module gives the engine goes to the switch as main control hands it
// on; task SWHV runs on the message system, VRMS is a recording task, and
// the channels' far ends are UDP sockets on loopback.
#include <gtest/gtest.h>

#include <poll.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_peers.h"
#include "keym_server.h"
#include "mediaprocess_client.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "rtp_channel_fixture.h"
#include "swhv_rtp_switch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rtptest::FreePortPair;
using rtptest::RtpWorld;

constexpr uint8_t kSendStream = 96;
constexpr uint8_t kRecvStream = 3;

// A UDP socket on 127.0.0.1: a channel's far end.
class FarEnd {
public:
    FarEnd()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~FarEnd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;
    uint16_t Port() const { return port_; }
    // The next datagram within 5 s; empty when none came.
    Bytes Receive() const
    {
        pollfd p{ fd_, POLLIN, 0 };
        if (poll(&p, 1, 5000) != 1) {
            return {};
        }
        uint8_t data[2048];
        const ssize_t n = recv(fd_, data, sizeof(data), 0);
        return n > 0 ? Bytes(data, data + n) : Bytes();
    }
    bool SendTo(uint16_t port, const Bytes &b) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        return sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) ==
               static_cast<ssize_t>(b.size());
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

using swrtp::ChannelJson;

class SwhvRtpTest : public rtptest::RtpChannelTest {
protected:
    // The world with video callbacks, the key-management stand-in the
    // server takes its random numbers from, the switch with its task and a
    // recording VRMS, and the module's callback set given to the switch.
    void InSwitchWorld(const std::function<void(RtpWorld &, codec_test::PeerMedia &)> &body)
    {
        rtptest::WorldOptions options;
        options.videoCallback = true;
        InChild(
            [&](RtpWorld &world) {
                ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(),
                                                           static_cast<u32>(tmp.path().size() + 1)));
                std::thread([] { KeymServerTaskMain(nullptr); }).detach();
                char version[32];
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
                ASSERT_TRUE(swrtp::StartSwitch());

                ASSERT_TRUE(world.Engine()->WaitForRequests(NUVI_VIDEO_MSG_SET_CALLBACK, 1, 10000));
                const auto requests = world.Engine()->RequestsOf(NUVI_VIDEO_MSG_SET_CALLBACK);
                ASSERT_GE(requests[0].data.size(), sizeof(NuviVideoCallback));
                ASSERT_TRUE(swrtp::SetCallbacks(requests[0].data.data(), requests[0].data.size()));
                codec_test::PeerMedia encoder(0x2020000);
                body(world, encoder);
            },
            options);
    }

    // A started video channel of that direction; its queue (the name the
    // engine gives the callbacks) in queue.
    static RtpChannel *Channel(RtpWorld &world, codec_test::PeerMedia &encoder, RtpParameters::Dir dir,
                               uint16_t local, uint16_t remote, unsigned &queue)
    {
        RtpChannel *channel = world.OpenChannel();
        if (channel == nullptr) {
            return nullptr;
        }
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(dir);
        queue = 0;
        unsigned result = 1;
        std::unique_ptr<RtpParameters> p = channel->NewParameters();
        EXPECT_EQ(0, p->InitMembers(ChannelJson(local, remote)));
        EXPECT_TRUE(world.OnTask([&] {
            EXPECT_EQ(0, channel->CreateQueue(queue));
            std::vector<unsigned> queues = { queue, 0 };
            channel->ConnectQueue(queues, encoder.Control());
            result = channel->UpdateToRtpChannel(*p);
            channel->Start();
        }));
        EXPECT_EQ(0u, result);
        EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
        // The start reaches the server without an answer: a request it
        // answers after it shows the stream runs.
        StreamStatistics stats;
        std::memset(&stats, 0, sizeof(stats));
        EXPECT_EQ(MP_RESULT_OK, NuvzOrizaProcessGetStatistics(channel->GetStrmNo(), &stats));
        return channel;
    }
};

// Stream 96 routed to a send channel's queue: 200 packets posted as 0x8000
// leave through the module's write callback and reach the far end in
// order, payloads unchanged; the stream's queue counts every buffer taken
// and given back, none written through the OS layer, none held.
TEST_F(SwhvRtpTest, PacketsPostedForASendStreamReachTheFarEndInOrder)
{
    InSwitchWorld([](RtpWorld &world, codec_test::PeerMedia &encoder) {
        FarEnd far;
        ASSERT_NE(0u, far.Port());
        unsigned queue = 0;
        RtpChannel *channel = Channel(world, encoder, RtpParameters::SEND, FreePortPair(), far.Port(), queue);
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, queue);
        const uint64_t before = swrtp::Handled();
        ASSERT_TRUE(swrtp::PostRoute(0, 1, kSendStream, 0));
        ASSERT_TRUE(swrtp::PostRoute(1, 1, kSendStream, queue));
        ASSERT_TRUE(swrtp::WaitHandled(before + 2));
        ASSERT_EQ(queue, swrtp::ShareQueue(kSendStream));
        swrtp::QueueCounts was{};
        ASSERT_TRUE(swrtp::Counts(kSendStream, was));

        // The far end reads while the packets go out: its socket holds fewer than 200.
        std::vector<Bytes> received;
        std::thread reader([&] {
            for (int i = 0; i < 200; ++i) {
                Bytes got = far.Receive();
                if (got.empty()) {
                    return;
                }
                received.push_back(std::move(got));
            }
        });
        std::vector<Bytes> sent;
        for (uint32_t i = 0; i < 200; ++i) {
            Bytes pkt(1200);
            for (size_t k = 0; k < pkt.size(); ++k) {
                pkt[k] = static_cast<uint8_t>(k * 13 + i);
            }
            pkt[0] = 0x80;
            pkt[1] = 96;
            pkt[2] = static_cast<uint8_t>(i >> 8);
            pkt[3] = static_cast<uint8_t>(i);
            EXPECT_TRUE(swrtp::PostPacket(kSendStream, pkt)) << i;
            sent.push_back(pkt);
        }
        reader.join();
        ASSERT_EQ(200u, received.size());
        // The server numbers what it sends itself: one after another.
        uint16_t first = 0;
        for (uint32_t i = 0; i < 200; ++i) {
            const Bytes &got = received[i];
            ASSERT_EQ(1200u, got.size()) << i;
            const uint16_t seq = static_cast<uint16_t>(got[2] << 8 | got[3]);
            first = i == 0 ? seq : first;
            EXPECT_EQ(static_cast<uint16_t>(first + i), seq) << i;
            EXPECT_EQ(Bytes(sent[i].begin() + 12, sent[i].end()), Bytes(got.begin() + 12, got.end())) << i;
        }
        ASSERT_TRUE(swrtp::WaitHandled(before + 202));
        swrtp::QueueCounts q{};
        ASSERT_TRUE(swrtp::Counts(kSendStream, q));
        EXPECT_EQ(was.allocCnt + 200, q.allocCnt);
        EXPECT_EQ(was.freeCnt + 200, q.freeCnt);
        EXPECT_EQ(was.writeCnt, q.writeCnt);
        EXPECT_EQ(0u, q.queFreeBuffCnt);
        world.CloseChannel(channel);
    });
}

// 50 packets from the far end to a receive channel routed as receive
// stream 3 are read through the module's read callback on the switch's
// ticks and reach VRMS as 0x203c of sub id 3, byte-equal.
TEST_F(SwhvRtpTest, PacketsFromTheFarEndReachTheRemoteStreamTaskByteEqual)
{
    InSwitchWorld([](RtpWorld &world, codec_test::PeerMedia &encoder) {
        FarEnd far;
        ASSERT_NE(0u, far.Port());
        const uint16_t local = FreePortPair();
        unsigned queue = 0;
        RtpChannel *channel = Channel(world, encoder, RtpParameters::RECV, local, far.Port(), queue);
        ASSERT_NE(nullptr, channel);
        const uint64_t before = swrtp::Handled();
        ASSERT_TRUE(swrtp::PostRoute(1, 0, kRecvStream, queue));
        ASSERT_TRUE(swrtp::WaitHandled(before + 1));
        ASSERT_EQ(queue, swrtp::ShareQueue(kRecvStream));
        (void)swrtp::TakeReceived();

        std::vector<Bytes> sent;
        for (uint16_t i = 0; i < 50; ++i) {
            Bytes pkt(300 + i);
            for (size_t k = 0; k < pkt.size(); ++k) {
                pkt[k] = static_cast<uint8_t>(k * 7 + i);
            }
            pkt[0] = 0x80;
            pkt[1] = 96;
            pkt[2] = static_cast<uint8_t>((1000 + i) >> 8);
            pkt[3] = static_cast<uint8_t>(1000 + i);
            ASSERT_TRUE(far.SendTo(local, pkt));
            sent.push_back(pkt);
        }
        // The ticks of SWHV_TIMER, until all are through.
        const bool all = nuvi::testing::WaitFor([] {
            (void)swrtp::PostTick();
            return swrtp::ReceivedCount() >= 50;
        });
        const std::vector<swrtp::Received> got = swrtp::TakeReceived();
        if (!all) {
            std::string seqs;
            for (const swrtp::Received &r : got) {
                seqs += " " + (r.data.size() >= 4 ? std::to_string(r.data[2] << 8 | r.data[3]) : std::string("?"));
            }
            FAIL() << got.size() << " of 50 arrived:" << seqs;
        }
        ASSERT_EQ(50u, got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(swrtp::ToVrmsId(), got[i].id);
            EXPECT_EQ(kRecvStream, got[i].sub);
            EXPECT_EQ(sent[i], got[i].data) << i;
        }
        world.CloseChannel(channel);
    });
}

// A FEC source forwarded to a send channel without FEC: the RS stream of
// the real EC encoder goes through the destination's send decoder, and the
// far end receives the 30 source packets, in order, no check packet among
// them (the server numbers what it sends itself).
TEST_F(SwhvRtpTest, AFecSourcesPacketsReachANonFecFarEndAsTheSourcePackets)
{
    InSwitchWorld([](RtpWorld &world, codec_test::PeerMedia &encoder) {
        FarEnd far;
        ASSERT_NE(0u, far.Port());
        unsigned queue = 0;
        RtpChannel *channel = Channel(world, encoder, RtpParameters::SEND, FreePortPair(), far.Port(), queue);
        ASSERT_NE(nullptr, channel);
        const uint64_t before = swrtp::Handled();
        ASSERT_TRUE(swrtp::PostRoute(1, 1, kSendStream, queue));
        ASSERT_TRUE(swrtp::PostRoute(1, 0, kRecvStream, 0));
        ASSERT_TRUE(swrtp::WaitHandled(before + 2));
        ASSERT_TRUE(swrtp::BindFecSource(kRecvStream, kSendStream));

        const std::vector<Bytes> source = swrtp::RsSource();
        const std::vector<Bytes> wire = swrtp::RsWire(source);
        ASSERT_EQ(42u, wire.size());
        std::vector<Bytes> received;
        std::thread reader([&] {
            for (size_t i = 0; i < source.size(); ++i) {
                Bytes got = far.Receive();
                if (got.empty()) {
                    return;
                }
                received.push_back(std::move(got));
            }
        });
        for (const Bytes &w : wire) {
            EXPECT_TRUE(swrtp::ReleaseFromSource(kRecvStream, w));
        }
        reader.join();
        ASSERT_EQ(source.size(), received.size());
        uint16_t first = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const Bytes &got = received[i];
            ASSERT_EQ(source[i].size(), got.size()) << i;
            const uint16_t seq = static_cast<uint16_t>(got[2] << 8 | got[3]);
            first = i == 0 ? seq : first;
            EXPECT_EQ(static_cast<uint16_t>(first + i), seq) << i;
            // The NAL type stays; the slice bytes are the source's.
            EXPECT_EQ(source[i][12] & 0x1F, got[12] & 0x1F) << i;
            EXPECT_EQ(Bytes(source[i].begin() + 13, source[i].end()), Bytes(got.begin() + 13, got.end())) << i;
        }
        world.CloseChannel(channel);
    });
}

}  // namespace
