// A minute of 20-ms packets of a 523-Hz tone at 48 kHz with uniform
// +-40 ms jitter and a burst of three losses every 2 s, then 20 s without
// jitter: one 10-ms block a tick, no underrun after the start-up, the
// buffering delay within its band while the jitter lasts; once the jitter
// stops, compression takes the delay below 70 ms within 10 s, every check
// succeeds and the tone keeps its frequency through the compressions.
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
    u32 shortBlocks = 0, underruns = 0, compressAsked = 0, calmCheckFailures = 0;
    u32 secondSum = 0, secondTicks = 0, seconds = 0, secondsOutside = 0, ticksOutside = 0;
    u32 lastAbove70 = 0;
    u32 tsmAtCalm = 0;
    std::vector<i16> calmOut;  // the played tone from 1 s after the jitter stops
    bool started = false;
    const u32 ticks = (kJitterPackets + kCalmPackets) * 2 + 20;
    for (u32 t = 0; t < ticks; ++t) {
        const u32 now = jbtest::g_nowMs - start;
        while (next < sent.size() && sent[next].arrivalMs <= now) {
            const Sent &s = sent[next++];
            ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), jbtest::MakePacket(96, s.sn, s.ts, 7, Tone(s.ts))), 0);
        }
        const i32 check = JVQ_JB_CheckBufStatus(b.jb());
        if (now >= kJitterPackets * 20 + 1000 && check != 0) {
            ++calmCheckFailures;
        }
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
            ticksOutside += run.uiCurrentBuffingDelay < 40 || run.uiCurrentBuffingDelay > 140 ? 1 : 0;
            secondSum += run.uiCurrentBuffingDelay;
            if (++secondTicks == 100) {
                const u32 mean = secondSum / 100;
                ++seconds;
                secondsOutside += mean < 40 || mean > 140 ? 1 : 0;
                secondSum = 0;
                secondTicks = 0;
            }
        }
        if (now == kJitterPackets * 20) {
            tsmAtCalm = b.jb()->pstPcm->ulTsmChnCount[0];
        }
        if (now > kJitterPackets * 20 && run.uiCurrentBuffingDelay >= 70) {
            lastAbove70 = now;
        }
        if (now >= kJitterPackets * 20 + 1000 && next < sent.size()) {
            calmOut.insert(calmOut.end(), pcm, pcm + len);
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
    // The buffering delay, averaged over each second, stays within its band
    // on all but a few seconds (single ticks swing with the +-40 ms).
    EXPECT_LE(secondsOutside, seconds / 20) << seconds;
    EXPECT_GT(compressAsked, 0u);
    // Once the jitter stops, compression takes the delay below 70 ms within
    // 10 s, and no check fails on the way.
    EXPECT_GT(b.jb()->pstPcm->ulTsmChnCount[0], tsmAtCalm);
    EXPECT_LE(lastAbove70, kJitterPackets * 20 + 10000);
    EXPECT_EQ(calmCheckFailures, 0u);
    // The tone keeps its frequency through the compressions: rising zero
    // crossings, interpolated, over each second of play-out.
    ASSERT_GT(calmOut.size(), 10u * kRate);
    for (size_t start = 0; start + kRate <= calmOut.size(); start += kRate) {
        double first = -1, last = -1;
        u32 crossings = 0;
        for (size_t i = start + 1; i < start + kRate; ++i) {
            if (calmOut[i - 1] < 0 && calmOut[i] >= 0) {
                const double at = static_cast<double>(i - 1) +
                                  static_cast<double>(-calmOut[i - 1]) / (calmOut[i] - calmOut[i - 1]);
                first = first < 0 ? at : first;
                last = at;
                ++crossings;
            }
        }
        ASSERT_GT(crossings, 2u);
        const double hz = (crossings - 1) * static_cast<double>(kRate) / (last - first);
        EXPECT_NEAR(hz, 523.0, 1.0) << "second " << start / kRate;
    }
    RecordProperty("ticksOutside", static_cast<int>(ticksOutside));
    RecordProperty("conceals", static_cast<int>(conceals));
}

}  // namespace
