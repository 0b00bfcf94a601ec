// Scripted packet schedules through the real buffer with an L16 decoder:
// in order, reordered, duplicated, late, too late, a timestamp repeat, an
// SSRC change and sequence numbers across 65535, each with the counts the
// buffer keeps, one 10-ms block per tick and every packet freed once.
#include <gtest/gtest.h>

#include <algorithm>

#include "jb_test_support.h"

namespace {

using jbtest::Arrival;

constexpr u32 kRate = 16000;
constexpr u16 kPacket = 320;  // 20 ms
constexpr u32 kSsrc = 0x11223344;
constexpr u32 kPackets = 50;
constexpr u32 kTicks = 200;

// Packets 0..49 from first, one every 20 ms, arriving on time.
std::vector<Arrival> Steady(u16 first = 1000)
{
    std::vector<Arrival> s;
    for (u32 i = 0; i < kPackets; ++i) {
        s.push_back({2 * i, static_cast<u16>(first + i), 5000 + i * kPacket, kSsrc});
    }
    return s;
}

// Moves packet i to arrive at a later tick (kept in arrival order).
std::vector<Arrival> Delay(std::vector<Arrival> s, u32 i, u32 ticks)
{
    s[i].tick += ticks;
    std::stable_sort(s.begin(), s.end(), [](const Arrival &a, const Arrival &b) { return a.tick < b.tick; });
    return s;
}

std::vector<Arrival> Without(std::vector<Arrival> s, std::vector<u32> drop)
{
    std::sort(drop.rbegin(), drop.rend());
    for (u32 i : drop) {
        s.erase(s.begin() + i);
    }
    return s;
}

struct Case {
    const char *name;
    std::vector<Arrival> schedule;
    u32 received;       // lPacketsReceivedNum_sum
    u32 lost;           // lPacketsLostNum_sum
    u32 tooLate;        // lPacketsJBLostNum
    u32 dropped;        // ulJBTotalLostPacketNum
    u32 decoded;
    u32 concealedInside;  // concealments between the first and the last decode
    u32 reinit;         // adds answered -8
    bool ordered;       // decoded in sequence order
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    c.push_back({"in order", Steady(), 50, 0, 0, 0, 50, 0, 0, true});
    c.push_back({"reordered by one", Delay(Steady(), 10, 3), 50, 0, 0, 0, 50, 0, 0, true});
    c.push_back({"reordered by three", Delay(Steady(), 10, 7), 50, 0, 0, 0, 50, 0, 0, true});
    {
        std::vector<Arrival> s = Steady();
        s.insert(s.begin() + 11, s[10]);
        c.push_back({"duplicated", s, 50, 0, 0, 0, 50, 0, 0, true});
    }
    // Packet 20 comes 60 ms late, still in time; packet 10 comes 400 ms
    // late, after its turn was concealed.
    c.push_back({"late and too late", Delay(Delay(Steady(), 20, 6), 10, 40), 49, 1, 1, 1, 49, 1, 0, true});
    {
        std::vector<Arrival> s = Steady();
        Arrival repeat = s[12];
        repeat.sn = 3000;
        s.insert(s.begin() + 13, repeat);
        c.push_back({"timestamp repeat", s, 50, 0, 0, 0, 50, 0, 0, true});
    }
    {
        std::vector<Arrival> s = Steady();
        for (u32 i = 25; i < s.size(); ++i) {
            s[i].ssrc = kSsrc + 1;
        }
        // The first packet of the new source is refused; the rest are its.
        c.push_back({"SSRC change", s, 49, 1, 0, 0, 49, 1, 1, true});
    }
    c.push_back({"sequence across 65535", Steady(65520), 50, 0, 0, 0, 50, 0, 0, true});
    // 65535 -> 2: numbers 0 and 1 are lost.
    c.push_back({"jump across 65535", Without(Steady(65520), {16, 17}), 48, 2, 0, 0, 48, 2, 0, true});
    c.push_back({"three lost", Without(Steady(), {30, 31, 32}), 47, 3, 0, 0, 47, 3, 0, true});
    return c;
}

TEST(JbSchedule, CountsOrderAndOneBlockPerTick)
{
    for (const Case &k : Cases()) {
        SCOPED_TRACE(k.name);
        {
            jbtest::Buffer b;
            ASSERT_EQ(b.Init(kRate, 1), 0);
            const jbtest::PlayResult r = jbtest::Play(b, k.schedule, kTicks, kPacket);
            EXPECT_EQ(r.shortBlocks, 0u);
            EXPECT_EQ(r.ticks, kTicks);
            EXPECT_TRUE(r.checkResults.empty());
            EXPECT_EQ(static_cast<u32>(std::count(r.addResults.begin(), r.addResults.end(), JVQ_JB_ERR_REINIT)),
                      k.reinit);
            EXPECT_EQ(static_cast<u32>(std::count(r.addResults.begin(), r.addResults.end(), 0)),
                      r.addResults.size() - k.reinit);
            const JbRunParams run = b.Run();
            EXPECT_EQ(run.lPacketsReceivedNum_sum, k.received);
            EXPECT_EQ(run.lPacketsLostNum_sum, k.lost);
            EXPECT_EQ(run.lPacketsJBLostNum, k.tooLate);
            EXPECT_EQ(run.ulJBTotalLostPacketNum, k.dropped);
            std::vector<i32> decoded;
            size_t first = b.decoder.calls.size(), last = 0;
            for (size_t i = 0; i < b.decoder.calls.size(); ++i) {
                if (b.decoder.calls[i] != -1) {
                    decoded.push_back(b.decoder.calls[i]);
                    first = std::min(first, i);
                    last = i;
                }
            }
            EXPECT_EQ(decoded.size(), k.decoded);
            ASSERT_LT(first, last);
            EXPECT_EQ(static_cast<u32>(std::count(b.decoder.calls.begin() + first, b.decoder.calls.begin() + last, -1)),
                      k.concealedInside);
            if (k.ordered) {
                for (size_t i = 1; i < decoded.size(); ++i) {
                    EXPECT_EQ(static_cast<u16>(decoded[i] - decoded[i - 1] - 1) < 32768, true) << i;
                    EXPECT_NE(static_cast<u16>(decoded[i]), static_cast<u16>(decoded[i - 1])) << i;
                }
            }
        }
        EXPECT_EQ(jbtest::LivePackets(), 0u);
        EXPECT_EQ(jbtest::BadFrees(), 0u);
        (void)jbtest::TakeLog();
    }
}

// What the play-out hands out: silence through the start-up, then the
// packets' audio in order, 10 ms a tick.
TEST(JbSchedule, StartUpSilenceThenAudioInOrder)
{
    jbtest::Buffer b;
    ASSERT_EQ(b.Init(kRate, 1), 0);
    std::vector<i16> firstSamples;
    const jbtest::PlayResult r = jbtest::Play(b, Steady(1), 80, kPacket, [&](u32, const i16 *pcm, u16) {
        firstSamples.push_back(pcm[0]);
    });
    // The first packet arrives at tick 0; ten ticks of start-up.
    for (u32 t = 0; t < 10; ++t) {
        EXPECT_EQ(firstSamples[t], 0) << t;
    }
    EXPECT_EQ(r.silentTicks, 10u);
    // From then on two ticks per packet, values 1, 1, 2, 2, ...
    for (u32 t = 10; t < 80; ++t) {
        EXPECT_EQ(firstSamples[t], static_cast<i16>((t - 10) / 2 + 1)) << t;
    }
}

}  // namespace
