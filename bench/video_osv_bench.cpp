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
#include "os_vid_api.h"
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

}  // namespace

NUVI_BENCH_MAIN();
