// The loss relay between two loopback sockets of the test: what it drops of
// the sender's RTP (bursts, seeded random loss), what it holds back and how
// far, that RTCP and the way back pass, and that one seed gives one pattern.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_udp.h"

namespace {

const char kAddress[] = "127.0.0.1";
const uint32_t kMultiplexLen = 2;
const int kWaitMs = 2000;

using Socket = nuvi::testing::LoopbackUdp;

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
        const std::vector<uint8_t> d = target.Receive(kWaitMs);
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
    ASSERT_EQ(1u, Number(target_.Receive(kWaitMs, &back)));
    for (uint16_t n = 0; n < 50; ++n) {
        target_.SendTo(back, Packet(n, true));
        const std::vector<uint8_t> d = sender_.Receive(kWaitMs);
        ASSERT_FALSE(d.empty()) << "answer " << n;
        EXPECT_EQ(n, Number(d));
    }
    relay_.SetLoss(0, 100.0, 7);
    target_.SendTo(back, Packet(99, true));
    sender_.SendTo(relay_.port(), Packet(2, false));
    ASSERT_EQ(2u, Number(target_.Receive(kWaitMs)));  // the forward way still passes
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return relay_.counts().returnDropped == 1; }));
    EXPECT_EQ(50u, relay_.counts().returned);
}

// Reordering: every RTP packet arrives once; about the share asked for
// comes late, each passed by 1 to 3 of the packets that were not held (so
// by at most the distance asked for); the held ones at the end go when the
// sender pauses; one seed gives one order, and 0 percent holds none.
TEST_F(LossRelayTest, ReorderingHoldsTheShareBackByOneToTheDistanceAndLosesNothing)
{
    const uint16_t kCount = 1000;
    const auto order = [&](uint32_t seed, double percent) {
        relay_.SetReorder(percent, 3, seed);
        for (uint16_t i = 0; i < kCount; ++i) {
            sender_.SendTo(relay_.port(), Packet(i, false));
        }
        std::vector<uint16_t> got;
        for (std::vector<uint8_t> d; got.size() < kCount && !(d = target_.Receive(kWaitMs)).empty();) {
            got.push_back(Number(d));
        }
        return got;
    };
    const nuvi::testing::LossRelay::Counts before = relay_.counts();
    const std::vector<uint16_t> got = order(11, 20.0);
    ASSERT_EQ(size_t{kCount}, got.size());
    std::vector<uint16_t> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    for (uint16_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(i, sorted[i]) << "each packet once";
    }
    // A packet is late when a higher one came before it; the higher ones
    // that passed it and came in time are the distance it was held for.
    std::vector<bool> late(kCount, false);
    uint16_t highest = 0;
    for (size_t j = 0; j < got.size(); ++j) {
        late[got[j]] = j > 0 && got[j] < highest;
        highest = std::max(highest, got[j]);
    }
    size_t lateCount = 0;
    for (size_t j = 0; j < got.size(); ++j) {
        if (!late[got[j]]) {
            continue;
        }
        ++lateCount;
        size_t passed = 0;
        for (size_t k = 0; k < j; ++k) {
            passed += got[k] > got[j] && !late[got[k]] ? 1 : 0;
        }
        EXPECT_GE(passed, 1u) << "packet " << got[j];
        EXPECT_LE(passed, 3u) << "packet " << got[j];
    }
    EXPECT_GT(lateCount, kCount * 15u / 100);
    EXPECT_LT(lateCount, kCount * 25u / 100);
    const nuvi::testing::LossRelay::Counts c = relay_.counts();
    EXPECT_EQ(lateCount, c.reordered - before.reordered);
    EXPECT_EQ(size_t{kCount}, c.forwarded - before.forwarded);
    EXPECT_EQ(got, order(11, 20.0)) << "one seed, one order";
    const std::vector<uint16_t> straight = order(11, 0);
    EXPECT_TRUE(std::is_sorted(straight.begin(), straight.end()));
}

}  // namespace
