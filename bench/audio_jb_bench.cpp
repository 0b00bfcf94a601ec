// The adaptive jitter buffer, one core: one 10-ms tick of a 48 kHz stereo
// L16 stream of 20-ms packets (add every other tick, check, get), against
// its 15 us budget. Packets come from a ring of records the free hook
// returns them to, so the tick's time is the buffer's and the decoder's.
// WSOLA's compression of 20 ms of a 48 kHz voiced signal and APLC's PCM-mode
// concealment of a 20-ms 48 kHz frame, beside libopus's own concealment
// (opus_decode without data) in the same run: each lost frame follows a
// good one, whose handling is left out of the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opus.h>

#include <cmath>

#include "aplc.h"
#include "jvq_tplc.h"
#include "bench_main.h"
#include "jvq_jb.h"

namespace {

// All sizes below follow from this rate: 960 samples per channel are 20 ms, and a 10-ms tick reads
// kRate / 100 = 480.
constexpr u32 kRate = 48000;
constexpr u16 kChannels = 2;
constexpr u32 kFrame = 960;
constexpr u32 kRing = 64;
// A packet is a 12-byte header, which the decoder skips, plus 960 * 2 * 2 = 3840 payload bytes,
// 3852 in all.
constexpr u32 kBytes = 12 + kFrame * kChannels * 2;

struct Slot {
    // Must stay the first member: the tick hands the jitter buffer the address of this record, and
    // Free casts the address it gets back straight to Slot *.
    JbRtpPacket record;
    u8 bytes[kBytes];
};
// Must not be resized once g_free holds pointers into it.
std::vector<Slot> g_ring(kRing);
std::vector<Slot *> g_free;
// Simulated milliseconds, moved on by 10 at the end of each tick, so arrival times do not depend
// on how fast the loop runs. It is not reset between runs of the case.
u32 g_now = 0;

u32 Now()
{
    return g_now;
}
void Print(u32, const char *) {}
void Free(void *p)
{
    g_free.push_back(static_cast<Slot *>(p));
}
// One thread does everything here, so the lock hooks only pass the token through and add no
// locking cost to the tick.
void *Lock(void *token)
{
    return token;
}
void Unlock(void *) {}

// Interleaved big-endian samples to planar.
u32 L16Stereo(void *, JbDecParam *p)
{
    if (p->ulLost != 0) {
        memset(p->psOut, 0, kFrame * sizeof(i16));
        p->ulOutLen = kFrame;
        return 0;
    }
    const u8 *s = p->pucData + 12;
    const u32 n = (p->ulLen - 12) / 4;
    // The left plane fills psOut[0..n-1] and the right one psOut[n..2n-1]. With the bench's
    // payload the first four bytes are 84, 91, 98, 105, so psOut[0] = 84 * 256 + 91 = 21595 and
    // psOut[960] = 98 * 256 + 105 = 25193.
    for (u32 i = 0; i < n; ++i, s += 4) {
        p->psOut[i] = static_cast<i16>(s[0] << 8 | s[1]);
        p->psOut[n + i] = static_cast<i16>(s[2] << 8 | s[3]);
    }
    p->ulOutLen = n;
    p->ulAiOutLen = n;
    return 0;
}

void BM_JitterBufferTick48kStereo(benchmark::State &state)
{
    // The benchmark library may call this function several times to settle the iteration count.
    // Rebuilding the list gives every run all 64 slots exactly once, whatever the previous run
    // left in it.
    g_free.clear();
    for (Slot &s : g_ring) {
        for (u32 i = 12; i < kBytes; ++i) {
            s.bytes[i] = static_cast<u8>(i * 7);
        }
        g_free.push_back(&s);
    }
    // Working memory handed to the jitter buffer through cp; it has to outlive jb, which is
    // destroyed before this vector goes out of scope.
    std::vector<unsigned char> mem(static_cast<size_t>(JVQ_JB_GetMemorySize()));
    JbCreateParam cp = {1, 0, Now, Print, Free, Lock, Unlock, mem.data()};
    JbInstance *jb = nullptr;
    const JbInitParam ip = {AJB_ADAPTIVE_MODE, 100, 4000, JVQ_JB_PLC_DECODER, 0};
    if (JVQ_JB_Create(&jb, &cp) != 0 || JVQ_JB_RegDecode(jb, nullptr, L16Stereo) != 0 ||
        JVQ_JB_Init(jb, &ip, kRate, 0, kChannels) != 0) {
        state.SkipWithError("the jitter buffer could not be made");
        return;
    }
    u32 tick = 0;
    u16 sn = 0;
    u32 ts = 0;
    u64 unscaled = 0;
    for (auto _ : state) {
        // A 20-ms packet is due every second 10-ms tick. When no slot is free the packet is left
        // out and sn and ts stay put, so the next one added still follows on without a gap in
        // numbering.
        if (tick % 2 == 0 && !g_free.empty()) {
            Slot *s = g_free.back();
            g_free.pop_back();
            memset(&s->record, 0, sizeof(s->record));
            // The payload is not copied here: the record points into its own slot, which therefore
            // must not be reused until Free puts it back.
            s->record.pucData = s->bytes;
            s->record.ulLen = kBytes;
            s->record.ucPt = 96;
            s->record.usSn = sn;
            s->record.ulTs = ts;
            ts += kFrame;
            s->record.ulSsrc = 5;
            s->record.ulArrivalTime = g_now;
            // Wraps from 65535 to 0, as RTP sequence numbers do, after 65536 packets or 131072
            // ticks.
            ++sn;
            if (JVQ_JB_AddPacket(jb, &s->record) != 0) {
                state.SkipWithError("JVQ_JB_AddPacket failed");
                break;
            }
        }
        // -1 when a compression step fails: the audio is queued unscaled.
        const i32 check = JVQ_JB_CheckBufStatus(jb);
        if (check == JVQ_JB_ERR_FAIL) {
            ++unscaled;
        } else if (check != 0) {
            state.SkipWithError(("JVQ_JB_CheckBufStatus failed: " + std::to_string(check)).c_str());
            break;
        }
        i16 *pcm = nullptr;
        u16 len = 0;
        if (JVQ_JB_GetPcmData(jb, &pcm, &len) != 0 || len != kRate / 100) {
            // SkipWithError does not leave the loop by itself, hence the break; the code after the
            // loop still destroys the buffer.
            state.SkipWithError("JVQ_JB_GetPcmData failed");
            break;
        }
        benchmark::DoNotOptimize(pcm);
        ++tick;
        g_now += 10;
    }
    // kIsRate divides the tick count by the elapsed seconds and kInvert flips the result into time
    // per tick: 200000 ticks in 1 s give 0.000005 s, printed with a micro suffix.
    state.counters["us_per_tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
    // Reported next to the measurement for comparison only; going over it does not fail the run.
    state.counters["budget_us"] = 15;
    state.counters["unscaled_steps"] = static_cast<double>(unscaled);
    (void)JVQ_JB_Destroy(jb);
}
BENCHMARK(BM_JitterBufferTick48kStereo)->Unit(benchmark::kMicrosecond);

// 40 ms of a voiced signal (150 Hz with harmonics, a slow glide) at 48 kHz.
std::vector<i16> Voiced40ms()
{
    std::vector<i16> x(1920);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is f * t = 150t + 20t², so the actual pitch is its derivative, 150 + 40t: it
        // glides from 150 Hz to about 151.6 Hz over the 40 ms.
        const double f = 150.0 + 20.0 * t;
        // The amplitudes add up to at most 10500, well inside the i16 range, so the cast cannot
        // overflow.
        x[i] = static_cast<i16>(6000.0 * std::sin(2 * M_PI * f * t) + 3000.0 * std::sin(4 * M_PI * f * t + 0.5) +
                                1500.0 * std::sin(6 * M_PI * f * t + 1.0));
    }
    return x;
}

void BM_WsolaCompress20ms48k(benchmark::State &state)
{
    const std::vector<i16> in = Voiced40ms();
    std::vector<i16> out(1920);
    u16 vad = 1000;
    for (auto _ : state) {
        u16 len = 0;
        if (JVQ_JbWsola_Process(in.data(), out.data(), 1920, &len, -120, kRate, &vad) != 0) {
            state.SkipWithError("JVQ_JbWsola_Process failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WsolaCompress20ms48k)->Unit(benchmark::kMicrosecond);

// 20 ms of a voiced-like wave (three harmonics of 140 Hz) at 48 kHz.
std::vector<i16> Voiced(u32 frameIndex)
{
    std::vector<i16> x(kFrame);
    for (u32 i = 0; i < kFrame; ++i) {
        // Time runs on across frames, so frame 1 starts at 0.02 s, just where frame 0 ends. Eight
        // frames hold 22.4 periods of 140 Hz, so going from frame 7 back to frame 0 makes a jump
        // in phase.
        const double t = static_cast<double>(frameIndex * kFrame + i) / kRate;
        x[i] = static_cast<i16>(6000 * sin(2 * M_PI * 140 * t) + 3000 * sin(2 * M_PI * 280 * t + 0.5) +
                                1500 * sin(2 * M_PI * 420 * t + 1.0));
    }
    return x;
}

void BM_AplcConceal20ms48k(benchmark::State &state)
{
    APLC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.udwSize = sizeof(p);
    p.udwWorkingRate = kRate;
    p.uwFrameLen = kFrame;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_MODE_PCM;
    p.emAllocMemMode = APLC_MEM_BY_APLC;
    u32 status = 0;
    void *h = APLC_Create(&p, &status);
    if (h == nullptr) {
        state.SkipWithError("APLC_Create failed");
        return;
    }
    std::vector<std::vector<i16>> frames;
    for (u32 n = 0; n < 8; ++n) {
        frames.push_back(Voiced(n));
    }
    std::vector<i16> out(kFrame);
    u16 len = 0;
    u32 n = 0;
    for (auto _ : state) {
        // The good frame renews the history that the concealment works from; without it,
        // successive iterations would measure one ever longer loss.
        state.PauseTiming();
        (void)APLC_Apply(h, APLC_FRAME_GOOD, frames[n++ % frames.size()].data(), kFrame, out.data(), &len);
        state.ResumeTiming();
        if (APLC_Apply(h, APLC_FRAME_LOST, nullptr, 0, out.data(), &len) != 0 || len != kFrame) {
            state.SkipWithError("APLC_Apply failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    (void)APLC_Delete(h);
}
BENCHMARK(BM_AplcConceal20ms48k)->Unit(benchmark::kMicrosecond);

void BM_OpusConceal20ms48k(benchmark::State &state)
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    OpusDecoder *dec = opus_decoder_create(kRate, 1, &err);
    if (enc == nullptr || dec == nullptr) {
        state.SkipWithError("opus create failed");
        opus_encoder_destroy(enc);
        opus_decoder_destroy(dec);
        return;
    }
    std::vector<std::vector<u8>> packets;
    for (u32 n = 0; n < 8; ++n) {
        std::vector<u8> pkt(1500);
        const std::vector<i16> x = Voiced(n);
        const int bytes = opus_encode(enc, x.data(), kFrame, pkt.data(), static_cast<opus_int32>(pkt.size()));
        // opus_encode returns a negative code on error, which would turn into a huge size if cast
        // unchecked.
        pkt.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        packets.push_back(pkt);
    }
    std::vector<i16> out(kFrame);
    u32 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The packets were encoded beforehand, in order, by one encoder from the same mono frames
        // the APLC case uses, so encoding stays out of the timed part.
        const std::vector<u8> &pkt = packets[n++ % packets.size()];
        const int decoded = opus_decode(dec, pkt.data(), static_cast<opus_int32>(pkt.size()), out.data(), kFrame, 0);
        state.ResumeTiming();
        if (decoded != static_cast<int>(kFrame)) {
            state.SkipWithError("opus_decode failed");
            break;
        }
        // With null data the frame size tells opus how much audio is missing, so it must be
        // exactly the lost 20 ms, 960 samples.
        if (opus_decode(dec, nullptr, 0, out.data(), kFrame, 0) != static_cast<int>(kFrame)) {
            state.SkipWithError("opus_decode concealment failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
}
BENCHMARK(BM_OpusConceal20ms48k)->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
