// The localisation task's work per 16 ms block of 6 microphones at 16 kHz:
// two 8 ms capture nodes of 32-bit planes taken off Q_MIC_SDLOCN_IN_F, the
// six 48 kHz to 16 kHz resamplers, the 16 ms block, the localisation kernel
// stand-in (linked in place of the engine's absent kernel) and, every
// second block, the report with its angle history, for a talker at 68.8
// degrees (two samples at 48 kHz between neighbouring microphones, 4 cm
// apart) in white noise. Figure: block_us, the mean wall time of one block
// on one core. No peer runs beside it (the engine's own kernel is absent,
// and the stand-in's correlation is part of the figure): block_us stands
// against the fixed budget budget_us, 2 ms per 16 ms block (an eighth of a
// core), and the case fails above it. The angle is printed, not checked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "acm_queue.h"
#include "aud_xml_cfg.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "auds_sd_locn.h"
#include "bench_main.h"
#include "os_msg.h"

namespace {

constexpr u32 kMics = 6;
constexpr u32 kBlocks = 250;  // 4 s of 16 ms blocks

std::vector<i32> Planes(u32 index, const std::vector<double> &src)
{
    std::vector<i32> planes(kMics * AUD_SDLOCN_BLOCK_48K);
    for (u32 m = 0; m < kMics; m++) {
        for (u32 n = 0; n < AUD_SDLOCN_BLOCK_48K; n++) {
            const size_t at = 100 + static_cast<size_t>(index) * AUD_SDLOCN_BLOCK_48K + n - 2 * m;
            planes[m * AUD_SDLOCN_BLOCK_48K + n] = static_cast<i32>(src[at % src.size()]);
        }
    }
    return planes;
}

bool Post(const std::vector<i32> &planes)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, planes.data(), planes.size() * sizeof(i32));
    node->channelNum = kMics;
    node->samplesPerChannel = AUD_SDLOCN_BLOCK_48K;
    return AcmQuePostEx(AudsQueHandlePtr(), node, Q_MIC_SDLOCN_IN_F) == 0;
}

void BM_SdlocnBlock16ms(benchmark::State &state)
{
    if (OsMsgInit("AUDIO_MAIN") != 0 || AudsInitSysQue() != 0) {
        state.SkipWithError("no message system or node queues");
        return;
    }
    AudSdlocnCfg &cfg = AudmGetSysXmlInfo()->sdlocn;
    cfg.enable = 1;
    cfg.allmicnum = kMics;
    (void)AudSdlocnTaskInit();
    if (AudSdLocnInit() != 0) {
        state.SkipWithError("localisation init failed");
        return;
    }
    std::mt19937 gen(3);
    std::normal_distribution<double> g(0.0, 3000.0);
    std::vector<double> src(48000 * 4);
    for (double &s : src) {
        s = g(gen);
    }
    std::vector<std::vector<i32>> blocks;
    for (u32 b = 0; b < 2 * kBlocks; b++) {
        blocks.push_back(Planes(b, src));
    }
    double total = 0.0;
    u32 measured = 0;
    for (auto _ : state) {
        for (u32 b = 0; b < kBlocks; b++) {
            if (!Post(blocks[2 * b]) || !Post(blocks[2 * b + 1])) {
                state.SkipWithError("no free node");
                return;
            }
            const auto t0 = std::chrono::steady_clock::now();
            AudSdlocnProData();
            AudSdlocnProData();
            total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            measured++;
        }
    }
    const double perBlock = total / measured;
    state.counters["block_us"] = perBlock;
    state.counters["budget_us"] = 2000.0;
    state.counters["angle"] = g_stSdLocnProInfo.result[0].angle;
    if (perBlock > 2000.0) {
        state.SkipWithError("a 16 ms block took more than 2 ms");
    }
    AudSdLocnDeInit();
    (void)AudsUnInitSysQue();
}
BENCHMARK(BM_SdlocnBlock16ms)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
