// The loss relay between two loopback sockets of the test: what it drops of
// the sender's RTP (bursts, seeded random loss), that RTCP and the way back
// pass, and that one seed gives one pattern.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_loss_relay.h"

namespace {

const char kAddress[] = "127.0.0.1";
const uint32_t kMultiplexLen = 2;
const int kWaitMs = 2000;

// A bound loopback UDP socket.
class Socket {
public:
    Socket()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, kAddress, &sa.sin_addr);
        socklen_t len = sizeof(sa);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len) == 0;
        port_ = ntohs(sa.sin_port);
        int size = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    ~Socket()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    void SendTo(uint16_t port, const std::vector<uint8_t> &d) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, kAddress, &to.sin_addr);
        (void)sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    }
    // The next datagram within the wait, or an empty one; from: the port it
    // came from.
    std::vector<uint8_t> Receive(uint16_t *from = nullptr) const
    {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) <= 0) {
            return {};
        }
        std::vector<uint8_t> d(2048);
        sockaddr_in sa{};
        socklen_t len = sizeof(sa);
        const ssize_t n = recvfrom(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&sa), &len);
        d.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (from != nullptr) {
            *from = ntohs(sa.sin_port);
        }
        return d;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
};

// A datagram behind the multiplex id: RTP with the number in its sequence
// field, or an RTCP receiver report.
std::vector<uint8_t> Packet(uint16_t number, bool rtcp)
{
    std::vector<uint8_t> d = {0x00, 0x2a, 0x80, static_cast<uint8_t>(rtcp ? 201 : 96),
                              static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number & 0xff)};
    d.resize(20, 0);
    return d;
}

uint16_t Number(const std::vector<uint8_t> &d)
{
    return static_cast<uint16_t>(d[4] << 8 | d[5]);
}

// Sends count RTP packets through the relay, then an RTCP packet as a
// marker, and gives the RTP numbers that reached the target.
std::vector<uint16_t> Through(nuvi::testing::LossRelay &relay, const Socket &sender, const Socket &target,
                              uint16_t from, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        sender.SendTo(relay.port(), Packet(static_cast<uint16_t>(from + i), false));
    }
    sender.SendTo(relay.port(), Packet(0, true));
    std::vector<uint16_t> got;
    for (;;) {
        const std::vector<uint8_t> d = target.Receive();
        if (d.size() < 6 || d[3] == 201) {
            EXPECT_FALSE(d.empty()) << "the RTCP marker did not come";
            return got;
        }
        got.push_back(Number(d));
    }
}

class LossRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sender_.ok() && target_.ok());
        std::string why;
        ASSERT_TRUE(relay_.Start(&why)) << why;
        relay_.SetTarget(target_.port());
    }

    Socket sender_, target_;
    nuvi::testing::LossRelay relay_{kAddress, kMultiplexLen};
};

TEST_F(LossRelayTest, ABurstDropsThatManyRtpPacketsInARowAndRtcpPasses)
{
    relay_.DropBurst(5);
    const std::vector<uint16_t> got = Through(relay_, sender_, target_, 100, 20);
    std::vector<uint16_t> want;
    for (uint16_t n = 105; n < 120; ++n) {
        want.push_back(n);
    }
    EXPECT_EQ(want, got);
    const nuvi::testing::LossRelay::Counts c = relay_.counts();
    EXPECT_EQ(5u, c.burstDropped);
    EXPECT_EQ(0u, c.dropped);
    EXPECT_EQ(16u, c.forwarded);  // 15 RTP and the RTCP marker
}

TEST_F(LossRelayTest, RandomLossTakesItsShareAndOneSeedGivesOnePattern)
{
    const uint16_t kCount = 2000;
    relay_.SetLoss(10.0, 0, 7);
    const std::vector<uint16_t> first = Through(relay_, sender_, target_, 0, kCount);
    relay_.SetLoss(10.0, 0, 7);
    std::vector<uint16_t> again = Through(relay_, sender_, target_, 0, kCount);
    EXPECT_EQ(first, again);
    const size_t lost = kCount - first.size();
    EXPECT_GT(lost, kCount * 7u / 100);
    EXPECT_LT(lost, kCount * 13u / 100);
    EXPECT_EQ(2u * lost, relay_.counts().dropped);
    relay_.SetLoss(0, 0, 7);
    EXPECT_EQ(size_t{kCount}, Through(relay_, sender_, target_, 0, kCount).size());
}

// The way back is lossless unless asked: every answer of the target
// reaches the sender; with its own percentage set, answers are lost too.
TEST_F(LossRelayTest, WhatComesBackReachesTheSender)
{
    sender_.SendTo(relay_.port(), Packet(1, false));
    uint16_t back = 0;
    ASSERT_EQ(1u, Number(target_.Receive(&back)));
    for (uint16_t n = 0; n < 50; ++n) {
        target_.SendTo(back, Packet(n, true));
        const std::vector<uint8_t> d = sender_.Receive();
        ASSERT_FALSE(d.empty()) << "answer " << n;
        EXPECT_EQ(n, Number(d));
    }
    relay_.SetLoss(0, 100.0, 7);
    target_.SendTo(back, Packet(99, true));
    sender_.SendTo(relay_.port(), Packet(2, false));
    ASSERT_EQ(2u, Number(target_.Receive()));  // the forward way still passes
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return relay_.counts().returnDropped == 1; }));
    EXPECT_EQ(50u, relay_.counts().returned);
}

}  // namespace
