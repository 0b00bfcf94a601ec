// The APA adapter per 8 ms frame with six 3A channels, one core, against
// the 3A stand-in's process entry called directly on the same planes.
//
// Per frame: a 60-slot capture node and a reference node posted as the
// capture and playback tasks post them, then the adapter's frame entry on
// this thread (channel mixing and selection, float planes, reference, the
// 48 kHz block through the binding, framing onto Q_APA_OUT_F), the output
// node taken back. The same planes go through ApaPreProcess of a second
// six-channel instance. Reported: the whole 3A call per frame (target at
// most 1.1 x the direct call) and the adapter's own share (the difference;
// target at most 300 us per frame).
#include <benchmark/benchmark.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "apa_lib.h"
#include "apa_types.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_dev_cfg.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "bench_pair.h"
#include "bench_main.h"
#include "os_msg.h"

namespace {

constexpr u32 kN = APA_FRAME_SAMPLES;
constexpr u32 kChannels = 6;
constexpr u32 kFrames = 500;
constexpr u32 kSources[kChannels] = {6, 7, 8, 9, 32, 33};  // mic_01/02, LinIn_L/R, RCAIn_L/R

std::string LibFolder()
{
    char self[PATH_MAX] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/')) + "/lib";
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

double ThreadUs()
{
    timespec ts = {};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

u8 *Data(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

struct Signals {
    std::vector<i16> far, mic;
    Signals() : far(kFrames * kN), mic(kFrames * kN)
    {
        std::mt19937 rng(3);
        std::normal_distribution<double> g(0.0, 3000.0);
        for (size_t i = 0; i < far.size(); i++) {
            far[i] = static_cast<i16>(std::lround(std::fmax(-32000.0, std::fmin(32000.0, g(rng)))));
            mic[i] = static_cast<i16>(i >= 960 ? far[i - 960] / 2 : 0);
        }
    }
};

bool PostFrame(const i16 *mic, const i16 *ref)
{
    u32 err = 0;
    AcmStQueHeader *r = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    AcmStQueHeader *c = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    if (r == nullptr || c == nullptr) {
        return false;
    }
    const u32 head[AUD_APA_REF_HEAD_WORDS] = {0, 1, kN, 0};
    memcpy(Data(r), head, sizeof(head));
    memcpy(Data(r) + sizeof(head), ref, kN * sizeof(i16));
    i32 *slots = reinterpret_cast<i32 *>(Data(c));
    for (u32 k = 0; k < kChannels; k++) {
        for (u32 i = 0; i < kN; i++) {
            slots[kSources[k] * kN + i] = mic[i];
        }
    }
    return AcmQuePostEx(AudsQueHandlePtr(), r, Q_REF_DATA_3A_F) == 0 &&
           AcmQuePostEx(AudsQueHandlePtr(), c, Q_MIC_MAEC_IN_F) == 0;
}

bool TakeOutput()
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_APA_OUT_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    return true;
}

void BM_ApaAdapterSixChannels(benchmark::State &state)
{
    struct Pin {
        cpu_set_t old = bench::PinTo(0);
        ~Pin() { bench::RestoreCpus(old); }
    } pin;
    std::vector<AudApaItem> items(kChannels);
    for (u32 k = 0; k < kChannels; k++) {
        items[k].echoId = kSources[k];
        items[k].trs3a = AUD_APA_ANY_TRS3A;
        items[k].gainType = kSources[k];
    }
    if (OsMsgInit("AUDIO_MAIN") != 0 || AudsInitSysQue() != 0 || AudCtrlSetLibraryFolder(LibFolder().c_str()) != 0) {
        state.SkipWithError("the engine's message system, queues or library folder");
        return;
    }
    AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    cfg->items = items.data();
    cfg->itemCount = kChannels;
    AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
    ctrl.driveMode = 1;  // no drive messages: the bench has no auto-mixer
    (void)AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl));
    (void)AudApaInit();
    AudsGetApaInfo()->WorkMode = 0;
    AudsGetApaInfo()->isEncoding = 1;
    AudApaCheckMicStatus(0);
    AudApaChnManage &chn = *AudsGetApaChnManage();
    void *direct = ApaPreCreate(kChannels, 1, nullptr);
    if (chn.apaHandle == nullptr || chn.chnNum != kChannels || direct == nullptr) {
        state.SkipWithError(("no six-channel 3A instance: libnuvi_audiocore_APA_D in " + LibFolder()).c_str());
        return;
    }
    const Signals s;
    std::vector<float> planes(AUD_APA_PLANES * APA_BLOCK_FLOATS, 0.0f);
    i16 out[kN];
    AudioMsg msg = {};
    msg.msgId = MSG_AI_DATA;
    double whole = 0.0, called = 0.0;
    for (auto _ : state) {
        for (u32 f = 0; f < kFrames; f++) {
            if (!PostFrame(&s.mic[f * kN], &s.far[f * kN])) {
                state.SkipWithError("no free node");
                return;
            }
            const double t0 = ThreadUs();
            AudApaProAIData(&msg);
            const double t1 = ThreadUs();
            if (!TakeOutput()) {
                state.SkipWithError("no output frame");
                return;
            }
            for (u32 k = 0; k < kChannels; k++) {
                for (u32 i = 0; i < kN; i++) {
                    planes[k * APA_BLOCK_FLOATS + i] = s.mic[f * kN + i];
                }
            }
            for (u32 i = 0; i < kN; i++) {
                planes[kN + i] = s.far[f * kN + i];
            }
            const double t2 = ThreadUs();
            (void)ApaPreProcess(direct, planes.data(), APA_MAX_TRACKS, out);
            const double t3 = ThreadUs();
            whole += t1 - t0;
            called += t3 - t2;
        }
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["whole_3a_us"] = whole / frames;
    state.counters["direct_us"] = called / frames;
    state.counters["ratio"] = whole / called;
    state.counters["adapter_us"] = (whole - called) / frames;
    (void)ApaPreDel(direct);
    AudApaFreeChn();
}
BENCHMARK(BM_ApaAdapterSixChannels)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
