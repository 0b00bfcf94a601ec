// The encode road's pieces beside plain loops.
//
// mix_frame_us: one capture-mixer pass (AudAIMixProcess) of 64 mono
// in-ports into 48 out-ports (30 encode sites in use, MAIN, ANDROID,
// LOCAL_ALL and 15 ports without an output) on the real node queues, beside
// a plain loop that zeroes, saturating-adds and copies over the same map.
// The frames are posted before each timed pass; the queue outputs are
// drained after it. The encode sites' pipeline takes the mixes and does
// nothing with them. Target: the mixer at least 0.8 x the plain loop's
// speed, mix_frame_us_ratio <= 1.25.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "auds_aimix.h"
#include "auds_automixertask.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "bench_main.h"
#include "bench_pair.h"

// The encode sites' frame pipeline is not part of this case: the sites
// take the mix and do nothing with it.
extern "C" void AudEncProEncData(const AudEncDataInfo *dataInfo)
{
    benchmark::DoNotOptimize(dataInfo);
}

namespace {

constexpr u32 kN = 384;
constexpr u32 kIn = AUD_AIMIX_IN_PORT_NUM;
constexpr u32 kOut = AUD_AIMIX_OUT_PORT_NUM;
constexpr u32 kFrames = 200;

// In-port i feeds out-port j when this holds.
bool Connected(u32 i, u32 j)
{
    return (i + j) % 3 != 0;
}

// 64 routing queues of the table that nothing else uses here, one per in-port.
std::vector<u32> InQueues()
{
    std::vector<u32> q;
    for (u32 id = Q_MIC_AI_MIX_F; q.size() < kIn; id++) {
        if (id == Q_LOCALIN_TO_AO_MATRIX_F || id == Q_LOOP_AO_MATRIX_F || id == Q_ANDROID_RECORD_MIC_F) {
            continue;
        }
        q.push_back(id);
    }
    return q;
}

i16 Sample(u32 in, u32 s)
{
    return static_cast<i16>(((in * 131 + s * 7) % 2001) - 1000);
}

bool SetUp(const std::vector<u32> &queues, std::string *error)
{
    if (AudsInitSysQue() != 0) {
        *error = "no node queues";
        return false;
    }
    for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
        AudsSetTraceOn(level, 0);
    }
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
    memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
    for (u32 i = 0; i < kIn; i++) {
        AudAiMixInPort &p = xml->mixInPort[i];
        p.use[0] = p.use[1] = p.use[2] = 1;
        p.portId = i;
        p.queueId = queues[i];
    }
    for (u32 j = 0; j < kOut; j++) {
        AudAiMixOutPort &p = xml->mixOutPort[j];
        p.valid = 1;
        if (j < 30) {
            p.portId = AUDIO_OUTPORT_STREAM1 + j;
            p.stream = 1;
        } else if (j == 30) {
            p.portId = AUDIO_OUTPORT_MAIN;
        } else if (j == 31) {
            p.portId = AUDIO_OUTPORT_ANDROID;
        } else if (j == 32) {
            p.portId = AUDIO_OUTPORT_LOCAL_ALL;
        } else {
            p.portId = j - 32;  // 1..15: no output
        }
        for (u32 i = 0; i < kIn; i++) {
            p.map[i] = Connected(i, j) ? 1 : 0;
        }
    }
    xml->mixInPortNum = kIn;
    xml->mixOutPortNum = kOut;
    memset(&g_stAutoMixerInfo, 0, sizeof(g_stAutoMixerInfo));
    g_stAutoMixerInfo.enSampleRate = 5;
    g_stAutoMixerInfo.ulSampleNum = kN;
    g_stAutoMixerInfo.androidRecord = 1;
    g_stAutoMixerInfo.LoopType = 1;
    (void)AudAIMixInit();
    (void)AudEncResetSiteArray();
    AudAIMixSetCurInChnNum(1);
    for (u32 s = 0; s < 30; s++) {
        AudEncGetSiteInfo(s)->InUse = 1;
    }
    return true;
}

bool PostInputs(const std::vector<u32> &queues, std::string *error)
{
    AcmQueHander *h = AudsQueHandlePtr();
    for (u32 i = 0; i < kIn; i++) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(h, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            *error = "no pool node";
            return false;
        }
        node->channelNum = 1;
        node->frameWord[0] = 5;
        node->samplesPerChannel = kN;
        i16 *d = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        for (u32 s = 0; s < kN; s++) {
            d[s] = Sample(i, s);
        }
        if (AcmQuePostEx(h, node, queues[i]) != 0) {
            *error = "post failed";
            return false;
        }
    }
    return true;
}

void Drain()
{
    AcmQueHander *h = AudsQueHandlePtr();
    for (u32 q : {static_cast<u32>(Q_LOCALIN_TO_AO_MATRIX_F), static_cast<u32>(Q_ANDROID_RECORD_MIC_F),
                  static_cast<u32>(Q_LOOP_AO_MATRIX_F)}) {
        (void)AcmClearQueNodeEx(h, q, __FILE__, __LINE__);
    }
}

// MAIN's (out-port 30's) mix in its queue: the saturated sum of its in-ports.
bool MainMixChecks(std::string *error)
{
    i32 expect = 0;
    for (u32 i = 0; i < kIn; i++) {
        if (Connected(i, 30)) {
            expect += Sample(i, kN - 1);
        }
    }
    expect = expect > 32767 ? 32767 : (expect < -32768 ? -32768 : expect);
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_LOCALIN_TO_AO_MATRIX_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        *error = "MAIN posted no mix";
        return false;
    }
    const i16 *d = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    const bool ok = d[kN - 1] == expect;
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    if (!ok) {
        *error = "MAIN's mix is not the sum of its in-ports";
    }
    return ok;
}

bool MixerSide(const std::vector<u32> &queues, bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        if (!PostInputs(queues, error)) {
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        (void)AudAIMixProcess();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (f + 1 == kFrames && !MainMixChecks(error)) {
            return false;
        }
        Drain();
    }
    for (u32 i = 0; i < kIn; i++) {
        if (g_astAIMixInPortInfo[i].getFailCnt != 0) {
            *error = "an in-port frame was left out";
            return false;
        }
    }
    (*figures)["mix_frame_us"] = bench::Median(us);
    return true;
}

bool PlainSide(bench::Figures *figures, std::string *error)
{
    static i16 in[kIn][kN];
    static i16 mix[kN];
    static i16 out[kOut][kN];
    for (u32 i = 0; i < kIn; i++) {
        for (u32 s = 0; s < kN; s++) {
            in[i][s] = Sample(i, s);
        }
    }
    static u8 map[kOut][kIn];
    for (u32 j = 0; j < kOut; j++) {
        for (u32 i = 0; i < kIn; i++) {
            map[j][i] = Connected(i, j) ? 1 : 0;
        }
    }
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 j = 0; j < kOut; j++) {
            memset(mix, 0, sizeof(mix));
            for (u32 i = 0; i < kIn; i++) {
                if (map[j][i] == 0) {
                    continue;
                }
                for (u32 s = 0; s < kN; s++) {
                    const i32 v = mix[s] + in[i][s];
                    mix[s] = static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
                }
            }
            memcpy(out[j], mix, sizeof(mix));
        }
        benchmark::DoNotOptimize(out);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (out[0][0] == 0 && out[1][0] == 0) {
        *error = "the plain loop mixed nothing";
        return false;
    }
    (*figures)["mix_frame_us"] = bench::Median(us);
    return true;
}

void BM_CaptureMixerFrame64Into48(benchmark::State &state)
{
    const std::vector<u32> queues = InQueues();
    std::string error;
    if (!SetUp(queues, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "mixer";
    pair.a = [&](bench::Figures *figures, std::string *err) { return MixerSide(queues, figures, err); };
    pair.nameB = "plain";
    pair.b = [&](bench::Figures *figures, std::string *err) { return PlainSide(figures, err); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_mix_frame_us_ratio_max"] = 1.25;
    bench::RestoreCpus(old);
    (void)AudsUnInitSysQue();
}
BENCHMARK(BM_CaptureMixerFrame64Into48)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
