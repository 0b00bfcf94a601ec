// A minute of 20-ms packets of a 523-Hz tone at 48 kHz with uniform
// +-40 ms jitter and a burst of three losses every 2 s, then 20 s without
// jitter: one 10-ms block a tick, no underrun after the start-up, the
// buffering delay within its band while the jitter lasts, and compression
// asked for once the jitter stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "jb_test_support.h"

namespace {

constexpr u32 kRate = 48000;
constexpr u32 kPacket = 960;
constexpr u32 kJitterPackets = 3000;  // 60 s
constexpr u32 kCalmPackets = 1000;    // 20 s
constexpr u32 kBaseDelayMs = 50;

struct Sent {
    u32 arrivalMs;
    u16 sn;
    u32 ts;
};

std::vector<u8> Tone(u32 ts)
{
    std::vector<u8> out;
    for (u32 i = 0; i < kPacket; ++i) {
        const double t = static_cast<double>(ts + i) / kRate;
        const i16 v = static_cast<i16>(8000.0 * std::sin(2.0 * M_PI * 523.0 * t));
        out.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
        out.push_back(static_cast<u8>(v));
    }
    return out;
}

TEST(JbJitter, MinuteOfJitterAndBurstLosses)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> jitter(-40, 40);
    std::vector<Sent> sent;
    u32 lost = 0;
    for (u32 i = 0; i < kJitterPackets + kCalmPackets; ++i) {
        if (i < kJitterPackets && i % 100 >= 50 && i % 100 < 53) {
            ++lost;  // three in a row every 2 s
            continue;
        }
        const int j = i < kJitterPackets ? jitter(rng) : 0;
        sent.push_back({static_cast<u32>(static_cast<int>(i * 20 + kBaseDelayMs + 40) + j), static_cast<u16>(i),
                        i * kPacket});
    }
    std::stable_sort(sent.begin(), sent.end(), [](const Sent &a, const Sent &b) { return a.arrivalMs < b.arrivalMs; });

    jbtest::Buffer b;
    ASSERT_EQ(b.Init(kRate, 1), 0);
    const u32 start = jbtest::g_nowMs;
    size_t next = 0;
    u32 shortBlocks = 0, underruns = 0, delaySamples = 0, delayOutside = 0, compressAsked = 0;
    bool started = false;
    const u32 ticks = (kJitterPackets + kCalmPackets) * 2 + 20;
    for (u32 t = 0; t < ticks; ++t) {
        const u32 now = jbtest::g_nowMs - start;
        while (next < sent.size() && sent[next].arrivalMs <= now) {
            const Sent &s = sent[next++];
            ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), jbtest::MakePacket(96, s.sn, s.ts, 7, Tone(s.ts))), 0);
        }
        (void)JVQ_JB_CheckBufStatus(b.jb());
        i16 *pcm = nullptr;
        u16 len = 0;
        ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
        shortBlocks += len != kRate / 100 ? 1 : 0;
        if (pcm != b.jb()->asSilence) {
            started = true;
        } else if (started && next < sent.size()) {
            ++underruns;
        }
        const JbRunParams run = b.Run();
        if (now > 10000 && now < kJitterPackets * 20) {
            ++delaySamples;
            delayOutside += run.uiCurrentBuffingDelay < 40 || run.uiCurrentBuffingDelay > 140 ? 1 : 0;
        }
        if (now > kJitterPackets * 20 && now < kJitterPackets * 20 + 10000 && run.usAJBMode == JB_AJB_MODE_COMPRESS) {
            ++compressAsked;
        }
        jbtest::g_nowMs += 10;
    }
    const JbRunParams run = b.Run();
    EXPECT_EQ(shortBlocks, 0u);
    EXPECT_EQ(underruns, 0u);
    EXPECT_EQ(run.lPacketsLostNum_sum, lost);
    // Late packets are concealed too, but few.
    const u32 conceals = static_cast<u32>(std::count(b.decoder.calls.begin(), b.decoder.calls.end(), -1));
    EXPECT_LE(run.ulJBTotalLostPacketNum, kJitterPackets / 100);
    EXPECT_GE(conceals, lost);
    // The buffering delay stays within its band on all but a few ticks.
    EXPECT_LE(delayOutside, delaySamples / 20) << delaySamples;
    EXPECT_GT(compressAsked, 0u);
    RecordProperty("conceals", static_cast<int>(conceals));
    RecordProperty("delayOutside", static_cast<int>(delayOutside));
}

}  // namespace
