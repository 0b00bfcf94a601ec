// The video OS layer's per-frame relay: OS_DecProcessBuffer, through the
// bound callable, into the stand-in video link's NuviVideoReceiveVDecFrame,
// beside a direct call of that export through a plain function pointer, in
// one run, interleaved A B A B (bench_pair.h). Both sides check every
// answer; the stand-in's call record is cleared after each repetition.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <climits>
#include <string>

#include "bench_main.h"
#include "bench_pair.h"
#include "os_dlibrary.h"
#include <chrono>
#include <cstring>
#include <vector>

#include "os_vid_api.h"
#include "os_vid_config_pass.h"
#include "os_vid_entry.h"
#include "vlink_standin.h"

namespace {

constexpr int kCallsPerRepetition = 20000;
constexpr u32 kDecoderInput = 27;  // node 28: decoder 1

using ReceiveFn = int (*)(unsigned int, unsigned int, void *);

ReceiveFn DirectReceive()
{
    char folder[PATH_MAX];
    if (OsDLibraryFolderOf(reinterpret_cast<const void *>(&VlinkStandinReset), folder, sizeof(folder)) != 0) {
        return nullptr;
    }
    void *lib = dlopen((std::string(folder) + "/libnuvi_video_vlink.so").c_str(), RTLD_LAZY);
    void *sym = lib != nullptr ? dlsym(lib, "NuviVideoReceiveVDecFrame") : nullptr;
    return OsDLibraryFunction<ReceiveFn>(sym);
}

void BM_DecodedFrameRelay(benchmark::State &state)
{
    OsvCpuInfoIn cpu = {1, 11, 1, 1, 1, 5};
    if (OS_VideoInit(&cpu) != 0 || OsvCheckInitStatus() != 1) {
        state.SkipWithError("the video OS layer did not start against the stand-in link");
        return;
    }
    ReceiveFn direct = DirectReceive();
    if (direct == nullptr) {
        state.SkipWithError("the stand-in link has no NuviVideoReceiveVDecFrame");
        return;
    }
    static u8 frame[64];
    bench::Pair pair;
    pair.nameA = "relay";
    pair.a = [](bench::Figures *figures, std::string *error) {
        bool ok = bench::TimedCalls(
            kCallsPerRepetition,
            [](std::string *err) {
                if (OS_DecProcessBuffer(5, kDecoderInput, frame) != 0) {
                    *err = "OS_DecProcessBuffer failed";
                    return false;
                }
                return true;
            },
            "call_ns", figures, error, true);
        VlinkStandinReset();
        return ok;
    };
    pair.nameB = "direct";
    pair.b = [direct](bench::Figures *figures, std::string *error) {
        bool ok = bench::TimedCalls(
            kCallsPerRepetition,
            [direct](std::string *err) {
                if (direct(1, 5, frame) != 0) {
                    *err = "NuviVideoReceiveVDecFrame failed";
                    return false;
                }
                return true;
            },
            "call_ns", figures, error, true);
        VlinkStandinReset();
        return ok;
    };
    for (auto _ : state) {
        if (!bench::RunPair(state, pair)) {
            return;
        }
    }
}
BENCHMARK(BM_DecodedFrameRelay)->Iterations(1)->Unit(benchmark::kMillisecond);

// A configuration pass changing one input and two encoder outputs against
// the stand-in link, alternating between two settings so that every pass
// has work: p50 and p99 in milliseconds beside the 5 ms the pass may take,
// and the passes of 3 s or more (time-outs).
constexpr int kPasses = 400;
constexpr double kPassLimitMs = 5.0;

tagOS_S_VI_PARAM PassVi(u32 width)
{
    tagOS_S_VI_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.bEnable = 1;
    rec.ImgNo = 7;
    rec.format.stPixel.width = width;
    rec.format.stPixel.height = 720;
    rec.format.stPixel.frameRate = 30;
    rec.ulCpuId = 1;
    return rec;
}

tagOS_S_VO_PARAM PassVo(u32 port, u32 magic)
{
    tagOS_S_VO_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.voPort = port;
    rec.bEnable = 1;
    rec.ImgNo = port;
    rec.MagicNum = magic;
    rec.format.stPixel.width = 1280;
    rec.format.stPixel.height = 720;
    rec.format.stPixel.frameRate = 30;
    rec.ulCpuId = 1;
    rec.ulSubPicNum = 1;
    rec.aSubImg[0].viPort = 99;
    rec.aSubImg[0].SrcImg = 7;
    rec.aSubImg[0].dstRight = 1280;
    rec.aSubImg[0].dstBottom = 720;
    return rec;
}

void BM_ConfigPass(benchmark::State &state)
{
    OsvCpuInfoIn cpu = {1, 11, 1, 1, 1, 5};
    if (OsvCheckInitStatus() != 1 && (OS_VideoInit(&cpu) != 0 || OsvCheckInitStatus() != 1)) {
        state.SkipWithError("the video OS layer did not start against the stand-in link");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        u32 timeOuts = OsvGetCfgTimeOutCnt();
        for (int i = 0; i < kPasses; i++) {
            tagOS_S_VI_PARAM vi = PassVi(i % 2 == 0 ? 1280 : 1920);
            tagOS_S_VO_PARAM a = PassVo(8, static_cast<u32>(i));
            tagOS_S_VO_PARAM b = PassVo(9, static_cast<u32>(i));
            if (OS_SetViConfig(99, &vi) != 0 || OS_SetVoConfig(8, &a) != 0 || OS_SetVoConfig(9, &b) != 0) {
                state.SkipWithError("a record was refused");
                return;
            }
            auto begin = std::chrono::steady_clock::now();
            u32 ret = OS_EnableViVoConfig();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            if (ret != 0) {
                state.SkipWithError("a configuration pass failed");
                return;
            }
            // After the first pass, which creates them, both outputs are updated in place.
            if (i > 0 && VlinkStandinCallsOf("Update").size() != 2) {
                state.SkipWithError("a pass did not update both outputs");
                return;
            }
            VlinkStandinReset();
        }
        state.counters["pass_p50_ms"] = bench::Quantile(ms, 0.5);
        state.counters["pass_p99_ms"] = bench::Quantile(ms, 0.99);
        state.counters["pass_limit_ms"] = kPassLimitMs;
        state.counters["pass_p99_to_limit"] = bench::Quantile(ms, 0.99) / kPassLimitMs;
        state.counters["pass_timeouts"] = OsvGetCfgTimeOutCnt() - timeOuts;
    }
}
BENCHMARK(BM_ConfigPass)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
