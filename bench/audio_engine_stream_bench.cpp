// The engine streams' packet path and the prompt-tone mix, each beside a
// plain peer in one run, interleaved A B A B (bench_pair.h).
//
// Packets: 30 send rtp streams, each handed 50 packets a second as the
// switch task does (NAEOnData), each packet read back at once as the audio
// server's stream task does (NAEStreamRead); the time of every hand-over
// and read, p50 and p99, beside a std::mutex + std::deque cache per channel
// doing the same (drop the oldest of 20, copy in, copy out). Both sides
// check every packet they read back.
//
// Tones: AudGetCompound mixing three looping tones into a 384-sample frame,
// ns per frame, beside a plain saturating-add loop over the same three
// tones. Heap calls of the engine's side of both are counted and reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acm_resample.h"
#include "aud_log.h"
#include "aud_tone.h"
#include "auds_queue.h"
#include "bench_heap_calls.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "nae_ctrl.h"
#include "nae_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr u32 kChannels = 30;
constexpr u32 kTicksPerRepetition = 50;  // 20 ms apart: 50 packets a second per channel, 1500 a repetition
constexpr auto kTick = std::chrono::milliseconds(20);
constexpr u32 kPacketBytes = 200;
constexpr u32 kCacheDepth = 20;
constexpr u32 kReadBytes = 2048;

int AllAskers(const char *)
{
    return 0;
}

// The packet of (channel, number): its first words say which it is.
void FillPacket(u8 *packet, u32 channel, u32 number)
{
    std::memset(packet, static_cast<int>(number & 0xFF), kPacketBytes);
    std::memcpy(packet, &channel, sizeof(channel));
    std::memcpy(packet + 4, &number, sizeof(number));
}

bool IsPacket(const u8 *packet, i32 length, u32 channel, u32 number)
{
    u32 c = 0;
    u32 n = 0;
    if (length != static_cast<i32>(kPacketBytes)) {
        return false;
    }
    std::memcpy(&c, packet, sizeof(c));
    std::memcpy(&n, packet + 4, sizeof(n));
    return c == channel && n == number && packet[kPacketBytes - 1] == static_cast<u8>(number & 0xFF);
}

// One paced repetition: per tick, one packet per channel handed in and read
// back by handOver(channel, number, packet, buffer) -> length read.
template <typename HandOver>
bool PacedRepetition(HandOver handOver, bool countHeap, bench::Figures *figures, std::string *error)
{
    std::vector<double> ns;
    ns.reserve(kChannels * kTicksPerRepetition);
    static u8 packet[kPacketBytes];
    static u8 buffer[kReadBytes];
    static u32 number = 0;
    nuvi::bench::ResetHeapCalls();
    Clock::time_point next = Clock::now();
    for (u32 tick = 0; tick < kTicksPerRepetition; tick++) {
        std::this_thread::sleep_until(next);
        next += kTick;
        number++;
        for (u32 c = 0; c < kChannels; c++) {
            FillPacket(packet, c, number);
            if (countHeap) {
                nuvi::bench::CountHeapCallsOnThisThread(true);
            }
            const Clock::time_point t0 = Clock::now();
            const i32 got = handOver(c, packet, buffer);
            const Clock::time_point t1 = Clock::now();
            if (countHeap) {
                nuvi::bench::CountHeapCallsOnThisThread(false);
            }
            if (!IsPacket(buffer, got, c, number)) {
                *error = "a packet came back changed, from another channel or not at all";
                return false;
            }
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    (*figures)["p50_ns"] = bench::Quantile(ns, 0.50);
    (*figures)["p99_ns"] = bench::Quantile(ns, 0.99);
    if (countHeap) {
        (*figures)["heap_calls"] = static_cast<double>(nuvi::bench::HeapCalls(0));
    }
    return true;
}

/* ---- the engine's cache ---- */

class EngineStreams {
public:
    EngineStreams()
    {
        if (AudsInitSysQue() != ACM_QUE_OK) {
            return;
        }
        for (u32 c = 0; c < kChannels; c++) {
            // Slot 0 is never handed out; its entry is taken as it is.
            NAEStream *stream = c == 0 ? NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTP, 0)
                                       : NAEStreamCreate(NAE_STREAM_RTP, NAE_STREAM_SEND);
            if (stream == nullptr || stream->channel.load() != c) {
                return;
            }
            NAEStreamAttr attr{};
            attr.type = NAE_STREAM_RTP;
            attr.direction = NAE_STREAM_SEND;
            attr.track = 0xBB000000u | c;
            NAEStreamInit(stream, &attr);
            AudioMsg start{};
            start.msgId = MSG_OUT_STREAM_START;
            start.sdwParam1 = c;
            start.sdwParam2 = 1;
            if (AudSetOutStreamStart(&start) != 0) {
                return;
            }
            streams_[c] = stream;
        }
        ready_ = true;
    }
    bool Ready() const { return ready_; }

    bool Repetition(bench::Figures *figures, std::string *error)
    {
        auto handOver = [this](u32 c, const u8 *packet, u8 *buffer) {
            NAEOnData(packet, kPacketBytes, NAE_STREAM_RTP, c);
            return NAEStreamRead(streams_[c], buffer, kReadBytes);
        };
        if (!PacedRepetition(handOver, true, figures, error)) {
            return false;
        }
        for (u32 c = 0; c < kChannels; c++) {
            if (NAEGetCacheNum(NAE_STREAM_RTP, c) != 0) {
                *error = "a cache kept a packet";
                return false;
            }
        }
        return true;
    }

private:
    NAEStream *streams_[kChannels] = {};
    bool ready_ = false;
};

/* ---- the peer: a std::mutex + std::deque cache per channel ---- */

class DequeCache {
public:
    void Put(const u8 *data, u32 length)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (packets_.size() >= kCacheDepth) {
            packets_.pop_front();
        }
        packets_.emplace_back(data, data + length);
    }
    i32 Read(u8 *buffer, u32 size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (packets_.empty() || packets_.front().size() > size) {
            return -1;
        }
        const std::vector<u8> &front = packets_.front();
        std::memcpy(buffer, front.data(), front.size());
        const auto length = static_cast<i32>(front.size());
        packets_.pop_front();
        return length;
    }

private:
    std::mutex mutex_;
    std::deque<std::vector<u8>> packets_;  // guarded by mutex_
};

class DequeStreams {
public:
    bool Repetition(bench::Figures *figures, std::string *error)
    {
        auto handOver = [this](u32 c, const u8 *packet, u8 *buffer) {
            caches_[c].Put(packet, kPacketBytes);
            return caches_[c].Read(buffer, kReadBytes);
        };
        return PacedRepetition(handOver, false, figures, error);
    }

private:
    DequeCache caches_[kChannels];
};

// Ratios p50_ns_ratio and p99_ns_ratio: the engine's cache over the deque
// cache (target 1.5 at most); engine_heap_calls: 0.
void BM_StreamPacketVsMutexDeque(benchmark::State &state)
{
    nuvi::bench::SetHeapAskers(AllAskers);
    EngineStreams engine;
    if (!engine.Ready()) {
        state.SkipWithError("the engine's queues or streams could not be set up");
        return;
    }
    DequeStreams plain;
    const cpu_set_t cpus = bench::PinTo(0);  // both sides on one processor, as one stream task is
    bench::Pair pair;
    pair.nameA = "engine";
    pair.a = [&engine](bench::Figures *figures, std::string *error) { return engine.Repetition(figures, error); };
    pair.nameB = "deque";
    pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(cpus);
}
BENCHMARK(BM_StreamPacketVsMutexDeque)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- three tones into one 384-sample frame ---- */

constexpr u32 kFrame = 384;
constexpr u32 kToneSamples = 48000;
constexpr u32 kTones = 3;
constexpr int kFramesPerRepetition = 20000;

std::vector<i16> ToneSamples(u32 which)
{
    std::vector<i16> samples(kToneSamples);
    const double hz[kTones] = {440.0, 660.0, 880.0};
    for (u32 i = 0; i < kToneSamples; i++) {
        samples[i] = static_cast<i16>(12000.0 * std::sin(2.0 * M_PI * hz[which] * i / 48000.0));
    }
    return samples;
}

void Put32(std::string &s, size_t at, u32 v)
{
    std::memcpy(&s[at], &v, 4);
}

void Put16(std::string &s, size_t at, u16 v)
{
    std::memcpy(&s[at], &v, 2);
}

// The MSG_FLASH_DATA record of a 48 kHz mono 16-bit WAV file.
std::string ToneRecord(u32 id, const std::vector<i16> &samples)
{
    const u32 bytes = static_cast<u32>(samples.size() * 2);
    std::string wav(44, '\0');
    std::memcpy(&wav[0], "RIFF", 4);
    Put32(wav, 4, 36 + bytes);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    Put32(wav, 16, 16);
    Put16(wav, 20, 1);
    Put16(wav, 22, 1);
    Put32(wav, 24, 48000);
    Put32(wav, 28, 96000);
    Put16(wav, 32, 2);
    Put16(wav, 34, 16);
    std::memcpy(&wav[36], "data", 4);
    Put32(wav, 40, bytes);
    wav.append(reinterpret_cast<const char *>(samples.data()), bytes);
    AudFlashDataHead head{};
    head.toneId = id;
    head.fileSize = static_cast<u32>(wav.size());
    return std::string(reinterpret_cast<const char *>(&head), sizeof(head)) + wav;
}

i64 Checksum(const i16 *frame)
{
    i64 sum = 0;
    for (u32 i = 0; i < kFrame; i++) {
        sum += frame[i] * static_cast<i64>(i + 1);
    }
    return sum;
}

// The peer: per tone a cursor and what is left, added with saturation; at
// the end of a tone what is left is added and the tone starts over.
class PlainMix {
public:
    PlainMix()
    {
        for (u32 t = 0; t < kTones; t++) {
            tones_[t] = ToneSamples(t);
        }
        Reset();
    }
    void Reset()
    {
        for (u32 t = 0; t < kTones; t++) {
            cursor_[t] = 0;
        }
    }
    void Mix(i16 *frame)
    {
        std::memset(frame, 0, kFrame * sizeof(i16));
        for (u32 t = 0; t < kTones; t++) {
            const u32 left = kToneSamples - cursor_[t];
            const u32 n = left > kFrame ? kFrame : left;
            const i16 *in = tones_[t].data() + cursor_[t];
            for (u32 i = 0; i < n; i++) {
                const i32 s = frame[i] + in[i];
                frame[i] = static_cast<i16>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
            }
            cursor_[t] = left > kFrame ? cursor_[t] + kFrame : 0;
        }
    }

private:
    std::vector<i16> tones_[kTones];
    u32 cursor_[kTones] = {};
};

bool ToneRepetition(bool engine, PlainMix *plain, bench::Figures *figures, std::string *error)
{
    static i16 frame[kFrame];
    i64 sum = 0;
    if (engine) {
        nuvi::bench::ResetHeapCalls();
    }
    const bool ok = bench::TimedCalls(
        kFramesPerRepetition,
        [&](std::string *why) {
            if (engine) {
                nuvi::bench::CountHeapCallsOnThisThread(true);
                const u32 ret = AudGetCompound(frame, kFrame);
                nuvi::bench::CountHeapCallsOnThisThread(false);
                if (ret != 0) {
                    *why = "AudGetCompound failed";
                    return false;
                }
            } else {
                plain->Mix(frame);
            }
            sum += Checksum(frame) & 0xFF;
            return true;
        },
        "frame_ns", figures, error, true);
    if (engine) {
        (*figures)["heap_calls"] = static_cast<double>(nuvi::bench::HeapCalls(0));
    }
    benchmark::DoNotOptimize(sum);
    return ok;
}

// Ratio frame_ns_ratio: AudGetCompound over the plain loop (target 1.2 at
// most); engine_heap_calls: 0.
void BM_CompoundThreeTonesVsPlainMix(benchmark::State &state)
{
    nuvi::bench::SetHeapAskers(AllAskers);
    // As the playback task does before the tones: the resampler's memory
    // functions (a second registration is refused and changes nothing).
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    if (AudCompoundInit() != 0) {
        state.SkipWithError("the prompt tones could not be set up");
        return;
    }
    for (u32 t = 0; t < kTones; t++) {
        const std::string record = ToneRecord(201 + t, ToneSamples(t));
        if (AudAddFlashNode(record.data(), static_cast<u32>(record.size())) != 0 ||
            AudSetCompound(201 + t, AUD_COMPOUND_PLAY_LOOP) != 0) {
            state.SkipWithError("a tone could not be loaded or started");
            AudCompoundDel();
            return;
        }
    }
    // Both sides mix the same samples: check one second of frames.
    PlainMix plain;
    static i16 a[kFrame];
    static i16 b[kFrame];
    for (u32 f = 0; f < 125; f++) {
        (void)AudGetCompound(a, kFrame);
        plain.Mix(b);
        if (std::memcmp(a, b, sizeof(a)) != 0) {
            state.SkipWithError("the plain mix and AudGetCompound disagree");
            AudCompoundDel();
            return;
        }
    }
    bench::Pair pair;
    pair.nameA = "engine";
    pair.a = [&plain](bench::Figures *figures, std::string *error) {
        return ToneRepetition(true, &plain, figures, error);
    };
    pair.nameB = "plain";
    pair.b = [&plain](bench::Figures *figures, std::string *error) {
        return ToneRepetition(false, &plain, figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    AudCompoundDel();
}
BENCHMARK(BM_CompoundThreeTonesVsPlainMix)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
