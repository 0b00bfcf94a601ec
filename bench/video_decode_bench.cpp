// Decode packet path: 1080p x264 clips (testsrc2, and sharp-edged screen-like
// content from ffmpeg's life source) as received frames (0x601D) on VDECSTM
// through the codec control and the real decoder plug-in to a hand-over sink
// that gives each picture back at once, beside libJVQ_Video_H264D decoding
// the same access units directly. Rounds alternate (engine, direct, engine,
// ...), so load drift falls on both. Figures: process CPU time per frame of
// each path and their ratio (median over rounds; target at most 1.1), and
// the p99 of 0x601D sent to picture handed over. A frame is sent when the
// previous picture is out, as frames come from a far end; the plug-in paces
// its output, so the wall time per frame is not a figure. Because an engine
// round lasts far longer than the direct decode, the engine's idle work
// (paced output thread, timers) falls on its side: an idle round of the same
// wall time with the decoder created and no frames sent is measured between
// them, and the ratio is also given with that idle CPU taken off. The direct
// decode is fed at the engine round's pace (one access unit per frame
// interval of that round), as a stream arrives: a decoder that idles between
// frames starts each one with colder caches than one fed back to back, which
// is also measured and given as information. The direct side counts the CPU
// of its own thread only, so the idle engine's threads do not fall on it.
// Every round must give as many pictures as frames went in.
#include "bench_main.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "codec_clip_support.h"
#include "codec_dec_frames.h"
#include "codec_enc_booted.h"
#include "nuvi_testing.h"
#include "qz264d_api.h"
#include "sw_plugin_harness.h"

namespace {

constexpr u32 kW = 1920, kH = 1080, kFrames = 60, kRounds = 9;
constexpr u32 kDecNo = 2;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double P99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, (v.size() * 99) / 100)];
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Release(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t, const char *, ...) {}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The direct decode of the units, NAL unit by NAL unit as the plug-in feeds
// the library, each access unit at its slot of the given interval (0: back
// to back): CPU seconds of this thread per frame, or a negative value when
// pictures are missing.
double DirectRound(const std::vector<std::string> &units, double interval)
{
    IQZ264D_INIT_PARAM init = { 0, 30, 0, Alloc, Release, Log };
    IQZ264D_HANDLE h = nullptr;
    if (IQZ264D_Create(&h, &init) != QZ264D_OK) {
        return -1;
    }
    std::vector<std::vector<std::string>> frames;
    for (const std::string &au : units) {
        frames.emplace_back();
        for (const swtest::Nal &n : swtest::SplitAnnexB(au)) {
            frames.back().push_back(std::string("\0\0\0\1", 4) +
                                    std::string(reinterpret_cast<const char *>(n.data), n.size));
        }
    }
    u32 out = 0;
    double spent = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames.size(); i++) {
        if (interval > 0) {
            std::this_thread::sleep_until(begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(interval * i)));
        }
        const double start = ThreadCpuSeconds();
        for (std::string &n : frames[i]) {
            IQZ264D_INARGS in = { reinterpret_cast<uint8_t *>(&n[0]), static_cast<int32_t>(n.size()), 1 };
            IQZ264D_OUTARGS o{};
            if (IQZ264D_Decode(h, &in, &o) == QZ264D_OK && o.bFrameOut) {
                out++;
            }
        }
        spent += ThreadCpuSeconds() - start;
    }
    IQZ264D_Delete(h);
    return out == units.size() ? spent / units.size() : -1;
}

struct EngineCost {
    double cpu;   // CPU seconds per frame, negative when a picture did not come
    double wall;  // wall seconds of the whole round
};

// The engine path: CPU and wall time and each frame's latency (ms).
EngineCost EngineRound(codectest::HandOverSink &sink, const std::vector<std::string> &frames, std::vector<double> *ms)
{
    const size_t before = sink.Taken();
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = CpuSeconds();
    for (size_t i = 0; i < frames.size(); i++) {
        const auto t0 = std::chrono::steady_clock::now();
        if (codectest::SendDecFrame(frames[i]) != 0 || !sink.WaitTaken(before + i + 1)) {
            return { -1, 0 };
        }
        ms->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double spent = CpuSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return { sink.WaitReleased(before + frames.size()) ? spent / frames.size() : -1, wall };
}

// The same engine with its decoder created and nothing sent, for the given
// wall time: process CPU seconds spent.
double IdleRound(double wall)
{
    const double start = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(wall));
    return CpuSeconds() - start;
}

// A clip of kFrames frames at 1080p from an ffmpeg source, through x264
// (default key-frame spacing: one IDR, then P frames).
std::string MakeClip(const nuvi::testing::TempDir &dir, const std::string &source)
{
    const std::string yuv = dir.file("src.yuv");
    const std::string out = dir.file("clip.264");
    if (!nuvi::testing::RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", source, "-frames:v",
                                     std::to_string(kFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", yuv }) ||
        !nuvi::testing::RunProgram({ "x264", "--quiet", "--no-progress", "--demuxer", "raw", "--input-res", "1920x1080",
                                     "--fps", "30", "--frames", std::to_string(kFrames), "--bframes", "0", "--weightp",
                                     "0", "--preset", "veryfast", "-o", out, yuv })) {
        return "";
    }
    return out;
}

struct Source {
    const char *name;
    const char *lavfi;
};
const Source kSources[] = {
    { "testsrc2", "testsrc2=size=1920x1080:rate=30" },
    { "screen", "life=size=1920x1080:rate=30:mold=10:ratio=0.1" },
};

// One engine for both clips (it is booted once per process).
void BM_DecodePath(benchmark::State &state)
{
    std::vector<std::vector<std::string>> clips;
    for (const Source &s : kSources) {
        nuvi::testing::TempDir clipDir;
        const std::string clip = MakeClip(clipDir, s.lavfi);
        clips.push_back(clip.empty() ? std::vector<std::string>() : codectest::ClipUnits(clip, false));
        if (clips.back().size() != kFrames) {
            state.SkipWithError("ffmpeg or x264 did not make a clip of one unit per frame");
            return;
        }
    }
    for (auto _ : state) {
        codectest::HandOverSink sink(kW, kH, false);
        enctest::Booted b(codectest::DecLibXml("libnuvi_video_h264sd.so"), { "VCODEC", "VENCIMG", "VDECSTM" });
        const tagJVQV_STMPROC_DEC_CONFIG_S c = codectest::DecConfig(kDecNo);
        if (b.SendToCodec(MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c)) != 0 || !b.SyncCodec()) {
            state.SkipWithError("the decoder was not created");
            return;
        }
        for (size_t k = 0; k < clips.size(); k++) {
            std::vector<double> engineCpu, directCpu, b2bCpu, idleCpu, ratio, netRatio, b2bRatio, latency, wall;
            for (u32 r = 0; r < kRounds; r++) {
                // Each round starts the stream again: frame counter from 1, a key frame first.
                const EngineCost e = EngineRound(sink, codectest::DecFrames(kDecNo, clips[k], false), &latency);
                const double idle = e.cpu < 0 ? 0 : IdleRound(e.wall) / kFrames;
                const double d = e.cpu < 0 ? -1 : DirectRound(clips[k], e.wall / kFrames);
                const double b2b = DirectRound(clips[k], 0);
                if (e.cpu < 0 || d < 0 || b2b < 0) {
                    state.SkipWithError(e.cpu < 0 ? "the engine path lost pictures" : "the direct decode lost pictures");
                    return;
                }
                engineCpu.push_back(e.cpu);
                directCpu.push_back(d);
                b2bCpu.push_back(b2b);
                b2bRatio.push_back(e.cpu / b2b);
                idleCpu.push_back(idle);
                wall.push_back(e.wall);
                ratio.push_back(e.cpu / d);
                netRatio.push_back((e.cpu - idle) / d);
            }
            const std::string n = kSources[k].name;
            state.counters[n + "_cpu_ratio"] = Median(ratio);
            state.counters[n + "_engine_cpu_ms_per_frame"] = Median(engineCpu) * 1e3;
            state.counters[n + "_direct_cpu_ms_per_frame"] = Median(directCpu) * 1e3;
            state.counters[n + "_idle_cpu_ms_per_frame"] = Median(idleCpu) * 1e3;
            state.counters[n + "_cpu_ratio_less_idle"] = Median(netRatio);
            state.counters[n + "_direct_back_to_back_cpu_ms_per_frame"] = Median(b2bCpu) * 1e3;
            state.counters[n + "_cpu_ratio_to_back_to_back"] = Median(b2bRatio);
            state.counters[n + "_engine_round_wall_s"] = Median(wall);
            state.counters[n + "_p99_601d_to_picture_ms"] = P99(latency);
        }
        JVQV_DEC_ACK_PARAMS_S a{};
        a.word[JVQV_DEC_ACK_DEC_NO] = kDecNo;
        (void)b.SendToCodec(MSG_APP_STMPROC_M3_DELETE_DEC, &a, sizeof(a));
        (void)b.SyncCodec();
    }
}

BENCHMARK(BM_DecodePath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
