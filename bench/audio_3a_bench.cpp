// The echo-cancellation stage AUDMAEC per 8 ms frame, measured in
// alternation with its peers (bench_pair.h), one core.
//
// The stage: the capture node and the echo-reference node posted as the
// capture and playback tasks post them, message 2808 to the task's real
// loop, the frame handler through the binding into the 3A stand-in
// (libnuvi_audiocore_APA_D of the build's library folder), the result on
// Q_APA_OUT_F and the drive of AUDAM, whose arrival ends the frame. The
// stand-in's processing called directly on the same frames is the
// reference: target ratio at most 1.15 (the task's own cost at most 15 %).
// The ratio is given for the whole stage (frame_us, with the two task
// hand-overs) and for the handler's own time as the task measures it
// (handler_us: queues, binding and library). speexdsp's echo canceller
// (300 ms filter) with its preprocessor (denoise, residual echo) runs the
// same frames beside them, for the record.
//
// Fast AGC: 48 kHz stereo speech-like noise bursts through FAGC with the 3A
// stand-in's three-band split, five 8 ms calls (four 10 ms blocks) an
// iteration; the time per 10 ms against its 30 us budget.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <limits.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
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
#include "bench_main.h"
#include "bench_pair.h"
#include "fagc.h"
#include "os_msg.h"

namespace {

// Synthetic far-end and microphone signals are built once per benchmark and fed to several
// processors, so their times compare on equal input. The paired benchmark starts the audio task
// loops in this process and passes them one frame at a time, waiting for each result before
// posting the next; its other side calls the library's functions directly. The wait rests on a
// drive counter that the mixer task's handler raises under a mutex. The speexdsp and fast AGC
// benchmarks stand alone and use no task loop.
constexpr u32 kN = APA_FRAME_SAMPLES;
constexpr u32 kFrames = 500;  // 4 s per repetition
constexpr u32 kRate = 48000;

// Far end: band-limited noise bursts; microphone: its echo (-6 dB after
// 20 ms and a decaying tail) with noise at -55 dBFS.
struct Signals {
    std::vector<i16> far, mic;
    Signals() : far(kFrames * kN), mic(kFrames * kN)
    {
        // The fixed seed gives each benchmark of a run the same signals.
        std::mt19937 rng(5);
        std::normal_distribution<double> g(0.0, 1.0);
        double lp = 0.0;
        for (size_t i = 0; i < far.size(); i++) {
            // A one-pole low-pass: the deviation settles at 1600 / 0.6, about 2667, so the peaks
            // stay well inside 16 bits.
            lp = 0.8 * lp + 0.2 * g(rng) * 8000.0;
            // Half-second slots, two on and one off: samples 0 to 47999 carry noise, 48000 to
            // 71999 are silent. The filter keeps running through the silence.
            const bool talk = (i / (kRate / 2)) % 3 != 2;
            far[i] = static_cast<i16>(talk ? lp : 0.0);
        }
        std::vector<std::pair<size_t, double>> taps = {{960, 0.5}};
        // The tail has a tap every 96 samples (2 ms), from 22 ms to just under 320 ms. Its
        // envelope falls by 60 dB over 300 ms: at d = 8160 the exponent is -1.5, so 0.25 shrinks
        // to about 0.008 before the random factor.
        for (size_t d = 1056; d < 960 + 14400; d += 96) {
            taps.push_back({d, 0.25 * std::pow(10.0, -3.0 * (d - 960) / (0.3 * kRate)) * g(rng)});
        }
        // About 58 in 16-bit units.
        const double noise = 32768.0 * std::pow(10.0, -55.0 / 20.0);
        for (size_t i = 0; i < mic.size(); i++) {
            double acc = noise * g(rng);
            for (const auto &t : taps) {
                // The first samples have no far end old enough for the longer taps; without this
                // test the unsigned index would wrap.
                if (t.first <= i) {
                    acc += t.second * far[i - t.first];
                }
            }
            // Clamped before the conversion, as echo and noise together may exceed 16 bits.
            mic[i] = static_cast<i16>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, acc))));
        }
    }
};

// Goes from the running program to the sibling library folder: /x/build/bin/bench becomes
// /x/build/lib. If that folder cannot be resolved, the unresolved path is returned, which keeps it
// readable in error messages.
std::string LibFolder()
{
    char self[PATH_MAX] = {0};
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));  // build/bin
    path = path.substr(0, path.rfind('/')) + "/lib";
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// ---- the stage on the task's loop ----

std::mutex g_amMutex;
std::condition_variable g_amCv;
u64 g_amDrives;  // guarded by g_amMutex

// Stands in for the mixer: it takes the processed frame off the output queue and hands the node
// back, so that nodes do not run out over the 500 frames. The drive is counted even when no node
// was there, since the count only says that the stage has finished.
u32 AmHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    if (AudioParseOsMsgBlockSafely(block, &msg) == 0 && msg.msgId == MSG_AM_PRO_DATA_TIMER) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_APA_OUT_F, &err, __FILE__, __LINE__);
        if (node != nullptr) {
            (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        }
        std::lock_guard<std::mutex> lock(g_amMutex);
        g_amDrives++;
        g_amCv.notify_all();
    }
    return 0;
}

class Engine {
public:
    // The order matters: queues and library folder first, then the configuration, then the
    // handlers, and the threads last, because they look up their tasks by name. On failure the
    // error names the step, and the destructor copes with threads that were never started.
    bool Start(std::string *error)
    {
        if (OsMsgInit("AUDIO_MAIN") != 0 || AudsInitSysQue() != 0 ||
            AudCtrlSetLibraryFolder(LibFolder().c_str()) != 0) {
            *error = "the engine's message system, queues or library folder";
            return false;
        }
        AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
        item_.echoId = AUD_APA_CAP_SLOT_MIC1;
        item_.trs3a = AUD_APA_ANY_TRS3A;
        item_.gainType = AUD_APA_CAP_SLOT_MIC1;
        // The configuration points into this object, so the object must live as long as the task
        // loop does.
        cfg->items = &item_;
        cfg->itemCount = 1;
        // The 3A and codec work on this cpu: the 3A drives the auto-mixer.
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        (void)AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        if (OsMsgRegTask("AUDAM", 0, AmHandler) != 0 || OsMsgRegTask("AUDMAEC", 0, AudAPAMsgHandler) != 0) {
            *error = "task registration";
            return false;
        }
        am_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDAM"); });
        maec_ = std::thread([] { (void)AudApaTaskEntry(nullptr); });
        // Polls for up to 5000 sleeps of 1 ms until the loop reports that it runs.
        for (int i = 0;
             i < 5000 && __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDMAEC], __ATOMIC_ACQUIRE) == 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Mono work while encoding: the mic-status check makes the channel.
        AudsGetApaInfo()->WorkMode = 0;
        AudsGetApaInfo()->isEncoding = 1;
        AudApaCheckMicStatus(0);
        // The channel handle is the proof that the library was found and a channel made.
        if (AudsGetApaChnManage()->apaHandle == nullptr) {
            *error = "no 3A channel: libnuvi_audiocore_APA_D not found in " + LibFolder();
            return false;
        }
        return true;
    }
    // Both tasks are unregistered before the joins, which wait for their loops to return. The
    // joins must happen here: destroying a joinable std::thread ends the program, and item_ must
    // not go while the loop may read it.
    ~Engine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMAEC");
        (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
        if (maec_.joinable()) {
            maec_.join();
        }
        if (am_.joinable()) {
            am_.join();
        }
    }

private:
    AudApaItem item_ = {};
    std::thread am_, maec_;
};

u8 *Data(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// Fills one reference node and one capture node and queues them, the reference first. False means
// that a free node was missing or a post failed; the caller then gives up the whole run.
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
    for (u32 i = 0; i < kN; i++) {
        // Each slot is a run of kN 32-bit values, so the microphone's samples start at its slot
        // number times kN. Samples are widened, not scaled.
        slots[AUD_APA_CAP_SLOT_MIC1 * kN + i] = mic[i];
    }
    return AcmQuePostEx(AudsQueHandlePtr(), r, Q_REF_DATA_3A_F) == 0 &&
           AcmQuePostEx(AudsQueHandlePtr(), c, Q_MIC_MAEC_IN_F) == 0;
}

// Runs all frames through the task, one in flight at a time, so frame_us holds the full way there
// and back, including the wake-ups of both threads.
bool TaskSide(const Signals &s, bench::Figures *figures, std::string *error)
{
    AudApaInfo &info = *AudsGetApaInfo();
    // The task's counters run on over the repetitions, so each run works with differences from
    // these starting values.
    const u64 cnt0 = __atomic_load_n(&info.MaecProCnt, __ATOMIC_ACQUIRE);
    const u64 us0 = __atomic_load_n(&info.MaecProTimeUs, __ATOMIC_ACQUIRE);
    const u32 ok0 = __atomic_load_n(&info.apaProcessCnt, __ATOMIC_ACQUIRE);
    u64 drives = 0;
    {
        std::lock_guard<std::mutex> lock(g_amMutex);
        drives = g_amDrives;
    }
    const auto start = std::chrono::steady_clock::now();
    for (u32 f = 0; f < kFrames; f++) {
        if (!PostFrame(&s.mic[f * kN], &s.far[f * kN])) {
            *error = "no free node";
            return false;
        }
        AudioMsg msg = {};
        msg.msgId = MSG_AI_DATA;
        if (AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAI, AUD_TASK_AUDMAEC, &msg, 0) != 0) {
            *error = "2808 not sent";
            return false;
        }
        std::unique_lock<std::mutex> lock(g_amMutex);
        // Comparing counts also catches a drive that arrived before the wait began. The 5 s limit
        // turns a stalled task into an error instead of a hang.
        if (!g_amCv.wait_for(lock, std::chrono::seconds(5), [&] { return g_amDrives > drives; })) {
            *error = "AUDAM was not driven";
            return false;
        }
        drives = g_amDrives;
    }
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const u64 cnt = __atomic_load_n(&info.MaecProCnt, __ATOMIC_ACQUIRE) - cnt0;
    const u64 us = __atomic_load_n(&info.MaecProTimeUs, __ATOMIC_ACQUIRE) - us0;
    // The drive alone does not show that the 3A channel did the work. Both counters must have
    // grown by exactly 500, or the times would describe skipped frames.
    if (cnt != kFrames || __atomic_load_n(&info.apaProcessCnt, __ATOMIC_ACQUIRE) - ok0 != kFrames) {
        *error = "frames not processed by the 3A channel";
        return false;
    }
    (*figures)["frame_us"] = wall / kFrames;
    (*figures)["handler_us"] = static_cast<double>(us) / kFrames;
    return true;
}

// ---- the stand-in called directly ----

struct Direct {
    void *lib = nullptr;
    void *(*create)(u32, u32, ApaOutputFn) = nullptr;
    u32 (*process)(void *, const float *, u32, i16 *) = nullptr;
    u32 (*del)(void *) = nullptr;
    void *ch = nullptr;
    // Zeroed once; the runs fill only the first two blocks of kN floats, so the remaining tracks
    // stay silent.
    std::vector<float> work = std::vector<float>(APA_MAX_TRACKS * APA_BLOCK_FLOATS, 0.0f);

    // Loads the library by its full path and makes a channel of its own, separate from the one the
    // task uses.
    bool Open(std::string *error)
    {
        const std::string path = LibFolder() + "/libnuvi_audiocore_APA_D.so";
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            *error = dlerror();
            return false;
        }
        void *c = dlsym(lib, "ApaPreCreate"), *p = dlsym(lib, "ApaPreProcess"), *d = dlsym(lib, "ApaPreDel");
        // Copies the bits of the symbol address, because C++ does not guarantee a cast from an
        // object pointer to a function pointer.
        memcpy(&create, &c, sizeof(c));
        memcpy(&process, &p, sizeof(p));
        memcpy(&del, &d, sizeof(d));
        ch = create != nullptr ? create(1, 1, nullptr) : nullptr;
        if (ch == nullptr || process == nullptr || del == nullptr) {
            *error = "the stand-in's channel";
            return false;
        }
        return true;
    }
    ~Direct()
    {
        if (ch != nullptr) {
            (void)del(ch);
        }
    }
};

bool DirectSide(Direct &d, const Signals &s, bench::Figures *figures, std::string *error)
{
    i16 out[kN];
    const auto start = std::chrono::steady_clock::now();
    for (u32 f = 0; f < kFrames; f++) {
        for (u32 i = 0; i < kN; i++) {
            // Microphone first, far end next, as plain 16-bit values in floats. This conversion
            // lies inside the timed span.
            d.work[i] = s.mic[f * kN + i];
            d.work[kN + i] = s.far[f * kN + i];
        }
        if (d.process(d.ch, d.work.data(), APA_MAX_TRACKS, out) != 0) {
            *error = "processing refused";
            return false;
        }
    }
    // There is no task here, so the same time goes under both names and serves as the reference
    // for the stage's frame time as well as its handler time.
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    (*figures)["frame_us"] = wall / kFrames;
    (*figures)["handler_us"] = wall / kFrames;
    return true;
}

// ---- speexdsp for the record ----

void BM_SpeexEchoAndPreprocess(benchmark::State &state)
{
    const Signals s;
    const cpu_set_t old = bench::PinTo(0);
    // The filter covers 14400 samples, the 300 ms over which the synthetic tail decays.
    SpeexEchoState *echo = speex_echo_state_init(static_cast<int>(kN), static_cast<int>(0.3 * kRate));
    SpeexPreprocessState *pre = speex_preprocess_state_init(static_cast<int>(kN), static_cast<int>(kRate));
    int rate = static_cast<int>(kRate), on = 1;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    // Gives the preprocessor the canceller's state for its residual echo suppression. The
    // preprocessor refers to that state from here on, so it is destroyed first below.
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    std::vector<i16> out(kN);
    double us = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 f = 0; f < kFrames; f++) {
            speex_echo_cancellation(echo, &s.mic[f * kN], &s.far[f * kN], out.data());
            speex_preprocess_run(pre, out.data());
        }
        // Overwritten in each iteration, so the counter shows the last of the three, by when the
        // filter has adapted to the signal.
        us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["speexdsp_frame_us"] = us;
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
    bench::RestoreCpus(old);
}
BENCHMARK(BM_SpeexEchoAndPreprocess)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// frame_us_ratio: the stage over the stand-in called directly (target at
// most 1.15); handler_us_ratio: the handler's own time over it.
void BM_ApaStagePerFrame(benchmark::State &state)
{
    const Signals s;
    // Comes before the engine starts its threads, because on Linux a new thread inherits the
    // affinity of the thread that creates it.
    const cpu_set_t old = bench::PinTo(0);
    std::string error;
    Engine engine;
    Direct direct;
    if (!engine.Start(&error) || !direct.Open(&error)) {
        state.SkipWithError(error.c_str());
        bench::RestoreCpus(old);
        return;
    }
    bench::Pair pair;
    pair.nameA = "maec";
    pair.a = [&](bench::Figures *figures, std::string *err) { return TaskSide(s, figures, err); };
    pair.nameB = "standin";
    pair.b = [&](bench::Figures *figures, std::string *err) { return DirectSide(direct, s, figures, err); };
    pair.repetitions = 7;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    // These counters are filled by the pair run, named after the side and the figure.
    const double a = state.counters["maec_frame_us"], b = state.counters["standin_frame_us"];
    // A share of the stage's time, not of the reference: 115 us against 100 us gives 13.0 %, while
    // the ratio is 1.15.
    state.counters["task_own_cost_pct"] = a > 0 ? 100.0 * (a - b) / a : 0.0;
    state.counters["target_ratio_max"] = 1.15;
    bench::RestoreCpus(old);
}
BENCHMARK(BM_ApaStagePerFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- fast AGC ---- */

void BM_FagcStereo10ms(benchmark::State &state)
{
    // Looking up one symbol beforehand makes a missing library show as a skipped benchmark with
    // its folder named.
    if (AudCtrlSetLibraryFolder(LibFolder().c_str()) != 0 || ApaLibLoadSymbol("ThreeBandAnalysis") == nullptr) {
        state.SkipWithError(("no 3A stand-in in " + LibFolder()).c_str());
        return;
    }
    FagcParams params = {1, FAGC_MODE_ON, 2, 6, 15, 1};
    u32 status = 0;
    FagcInstance *fagc = FAGCCreate(&params, &status);
    if (fagc == nullptr) {
        state.SkipWithError("FAGCCreate failed");
        return;
    }
    constexpr int kCalls = 5;  // 40 ms: four 10 ms blocks a channel
    constexpr int kRounds = 50;
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // Fifty rounds of five stereo calls, made before timing starts so that generating noise is not
    // measured.
    std::vector<int16_t> in(kRounds * kCalls * 2 * FAGC_CALL_SAMPLES);
    for (size_t i = 0; i < in.size(); i++) {
        const double t = static_cast<double>(i % (kCalls * 2 * FAGC_CALL_SAMPLES)) / 48000.0;
        // The envelope swings between 0 and 1, so the noise passes from silence to full strength
        // and gives the gain control changing levels to follow.
        const double burst = 0.5 + 0.5 * std::sin(2.0 * M_PI * 4.0 * (t + i / 96000.0));
        in[i] = static_cast<int16_t>(std::lrint(3000.0 * burst * noise(rng)));
    }
    std::vector<int16_t> out(2 * FAGC_CALL_SAMPLES);
    size_t round = 0;
    for (auto _ : state) {
        // After round 49 the input starts again at round 0, while the instance keeps its state.
        const int16_t *block = in.data() + (round++ % kRounds) * kCalls * 2 * FAGC_CALL_SAMPLES;
        for (int c = 0; c < kCalls; c++) {
            // The pointer advances by both channels' samples, whereas the length passed counts one
            // channel.
            if (FAGCProcess(fagc, block + c * 2 * FAGC_CALL_SAMPLES, out.data(), FAGC_CALL_SAMPLES) != FAGC_OK) {
                state.SkipWithError("FAGCProcess failed");
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    // An iteration covers four 10 ms blocks, and the inverted rate is the time per block: 40 us an
    // iteration comes out as 10 us.
    state.counters["us_per_10ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["budget_us"] = 30;
    FAGCDel(fagc);
}
BENCHMARK(BM_FagcStereo10ms)->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
