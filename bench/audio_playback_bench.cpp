// The playback task's pieces beside plain peers in one run, each pair
// measured in alternation A B A B (bench_pair.h), one core.
//
// Output matrix: one 158 x 78 frame of the playback matrix (every in-port
// filled, every out-port mixing a third of the in-ports) beside a plain
// multiply-accumulate loop over the same map. Target: the matrix at least
// 0.8 of the plain loop's speed (time ratio at most 1.25).
//
// Frame cycle: one whole 8 ms frame (AudProAoData: the matrix fill from the
// receive, loop-back, two decoder and four microphone queues, the mix, the
// main pair's chain, the HAL-out hand-over and the device queues of eight
// used outputs) beside the same sample work as a plain loop. Target: at most
// 1 ms of the 8 ms frame.
//
// Messages under the cycle: the real task loop takes MSG_AO_READ every 8 ms
// from the driver's sender while a control message from AUDCTRL and another
// frame message arrive in between; the time from each send to its end
// (bounded by two frame counts after it), beside a condition-variable
// hand-over between two threads. Target: none reaches 33 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acm_matrix.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "os_msg.h"

namespace {

constexpr u32 kWork = AUD_AO_WORK_SAMPLES;
constexpr u32 kIn = AUD_AO_INPORT_NUM;
constexpr u32 kOut = AUD_AO_OUTPUT_NUM;
constexpr u32 kFrames = 400;

bool Routed(u32 in, u32 out)
{
    return (in + out) % 3 == 0;
}

// The matrix's port configuration and the map of the bench.
struct BenchMap {
    std::vector<AcmStMatrixCfgNode> in;
    std::vector<AcmStMatrixCfgNode> out;
    std::vector<AcmStMatrixOutportMap> maps;
    AudAoMatrixCfg cfg{};
    explicit BenchMap(bool dense)
    {
        for (u32 i = 0; i < kIn; i++) {
            in.push_back({AUD_AO_MATRIX_PORT_IN, i, 1, 0, 0, 0});
        }
        for (u32 j = 0; j < kOut; j++) {
            out.push_back({AUD_AO_MATRIX_PORT_OUT, j, 1, 0, 0, 0});
        }
        maps.resize(kOut);
        for (u32 j = 0; j < kOut; j++) {
            memset(&maps[j], 0, sizeof(maps[j]));
            maps[j].outPortIndex = j;
            maps[j].inPortNum = kIn;
            for (u32 i = 0; i < kIn; i++) {
                maps[j].inports[i].equip = i;
                maps[j].inports[i].enable = dense ? (Routed(i, j) ? 1u : 0u) : 0u;
            }
        }
        if (!dense) {
            // The frame cycle's map: receive to the main pair, decoders and
            // microphones to the loudspeaker and line outputs.
            const u32 routes[][2] = {{AUD_INPUT_E_RCV_L, 0}, {AUD_INPUT_E_RCV_R, 2}, {AUD_INPUT_E_DEC01_L, 0},
                                     {AUD_INPUT_E_DEC01_R, 2}, {AUD_INPUT_E_DEC01_L + 2, 11}, {0, 7}, {1, 8},
                                     {2, 27}, {3, 29}, {AUD_INPUT_E_LOOP_L, 40}, {AUD_INPUT_E_LOOP_R, 41}};
            for (const auto &r : routes) {
                maps[r[1]].inports[r[0]].enable = 1;
            }
        }
        cfg = {static_cast<u32>(in.size()), static_cast<u32>(out.size()), in.data(), out.data(), maps.data(),
               static_cast<u32>(maps.size())};
    }
};

std::vector<i16> g_planes;  // kIn planes of kWork samples

void MakePlanes()
{
    g_planes.resize(static_cast<size_t>(kIn) * kWork);
    for (u32 i = 0; i < kIn; i++) {
        for (u32 n = 0; n < kWork; n++) {
            g_planes[static_cast<size_t>(i) * kWork + n] = static_cast<i16>(((n * 37 + i * 101) % 2000) - 1000);
        }
    }
}

void ReportFrames(std::vector<double> &us, bench::Figures *figures)
{
    std::sort(us.begin(), us.end());
    (*figures)["frame_us"] = us[us.size() / 2];
    (*figures)["p99_us"] = us[us.size() * 99 / 100];
}

// ---- the output matrix ----

bool MatrixSide(bench::Figures *figures, std::string *error)
{
    void *m = AudsAoTaskInfo()->acmMatrixPtr;
    static ACM_S_MATRIX_INDATA fill;
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        const auto start = std::chrono::steady_clock::now();
        fill.ulInportNum = kIn;
        for (u32 i = 0; i < kIn; i++) {
            fill.astInData[i] = {i, g_planes.data() + static_cast<size_t>(i) * kWork, kWork, ACM_MATRIX_DELIVERY_COPY,
                                 nullptr, nullptr};
        }
        if (AcmMatrixFillData(m, &fill) != 0 || AcmMatrix_Process(m) != 0) {
            *error = "the matrix refused the frame";
            return false;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (g_aoMatrixOutData[5][10] == 0 && g_aoMatrixOutData[6][10] == 0) {
        *error = "nothing was mixed";
        return false;
    }
    ReportFrames(us, figures);
    return true;
}

bool PlainMatrixSide(bench::Figures *figures, std::string *error)
{
    static i32 acc[kWork];
    static i16 out[kOut][kWork];
    static i16 copy[kIn][kWork];
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        const auto start = std::chrono::steady_clock::now();
        memcpy(copy, g_planes.data(), sizeof(copy));
        for (u32 j = 0; j < kOut; j++) {
            memset(acc, 0, sizeof(acc));
            for (u32 i = 0; i < kIn; i++) {
                if (!Routed(i, j)) {
                    continue;
                }
                for (u32 n = 0; n < kWork; n++) {
                    acc[n] += (static_cast<i32>(copy[i][n]) * ACM_MATRIX_UNITY_GAIN) >> 13;
                }
            }
            for (u32 n = 0; n < kWork; n++) {
                out[j][n] = static_cast<i16>(acc[n] > 32767 ? 32767 : (acc[n] < -32768 ? -32768 : acc[n]));
            }
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (out[5][10] == 0 && out[6][10] == 0) {
        *error = "the plain loop mixed nothing";
        return false;
    }
    ReportFrames(us, figures);
    return true;
}

// The record initialised on the real queues with the bench's map.
class Engine {
public:
    explicit Engine(bool dense) : map_(dense)
    {
        ok_ = AudsInitSysQue() == 0 && AudAoInit() == 0 && AudSetMatrixMap(&map_.cfg) == AUD_AO_HAL_OK;
        AudsAoTaskInfo()->aoCountInfo.rcvDigitGain = 8192;
        AudsAoTaskInfo()->halAdaptFunc.procOutputDataFunc = [](const AudAoOutData *) -> u32 { return 0; };
    }
    ~Engine()
    {
        AudAoDel();
        (void)AudsUnInitSysQue();
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    bool ok() const { return ok_; }

private:
    BenchMap map_;
    bool ok_ = false;
};

// ratio: matrix frame time over the plain loop's; target at most 1.25.
void BM_PlaybackMatrixVsPlainMac(benchmark::State &state)
{
    MakePlanes();
    Engine engine(true);
    if (!engine.ok()) {
        state.SkipWithError("the playback record did not initialise");
        return;
    }
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "matrix";
    pair.a = MatrixSide;
    pair.nameB = "plain";
    pair.b = PlainMatrixSide;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_frame_us_ratio_max"] = 1.25;
    bench::RestoreCpus(old);
}
BENCHMARK(BM_PlaybackMatrixVsPlainMac)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the frame cycle ----

constexpr u32 kCycleQueues[] = {Q_LOCAL_OUT_F,       Q_LOOP_AO_MATRIX_F,  Q_DEC_OUT01_AO_MATRIX_F,
                                Q_DEC_OUT02_AO_MATRIX_F, Q_MIC01_AO_MATRIX_F, Q_MIC02_AO_MATRIX_F,
                                Q_MIC03_AO_MATRIX_F, Q_MIC04_AO_MATRIX_F};
constexpr u32 kCycleChn[] = {2, 2, 2, 2, 1, 1, 1, 1};
constexpr u32 kCycleOutputs[] = {0, 2, 7, 8, 11, 27, 40, 41};

bool PostSources(std::string *error)
{
    for (u32 s = 0; s < sizeof(kCycleQueues) / sizeof(kCycleQueues[0]); s++) {
        u32 err = 0;
        AcmStQueHeader *n = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (n == nullptr) {
            *error = "the pool ran dry";
            return false;
        }
        n->channelNum = kCycleChn[s];
        n->samplesPerChannel = kWork;
        memcpy(reinterpret_cast<u8 *>(n) + ACM_QUE_HEADER_SIZE, g_planes.data() + s * kWork,
               kCycleChn[s] * kWork * sizeof(i16));
        if (AcmQuePostEx(AudsQueHandlePtr(), n, kCycleQueues[s]) != 0) {
            (void)AcmQueReturnEx(AudsQueHandlePtr(), n, __FILE__, __LINE__);
            *error = "a source queue refused its node";
            return false;
        }
    }
    return true;
}

void DrainDevices()
{
    for (u32 o : kCycleOutputs) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), AudAoGetPortDataQueId(o), __FILE__, __LINE__);
    }
}

bool CycleSide(bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    AudioMsg msg = {};
    msg.msgId = MSG_AO_READ;
    for (u32 f = 0; f < kFrames; f++) {
        if (!PostSources(error)) {
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        AudProAoData(&msg);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (AudAoGetQueNode(AudAoGetPortDataQueId(kCycleOutputs[0])) != 1) {
            *error = "the main output's frame did not reach its device queue";
            return false;
        }
        DrainDevices();
    }
    ReportFrames(us, figures);
    return true;
}

bool PlainCycleSide(bench::Figures *figures, std::string *error)
{
    static i16 in[8][2 * kWork];
    static i16 out[kOut][kWork];
    static i16 dev[8][kWork];
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 s = 0; s < 8; s++) {
            memcpy(in[s], g_planes.data() + s * kWork, kCycleChn[s] * kWork * sizeof(i16));
        }
        memset(out, 0, sizeof(out));
        const u32 routes[][2] = {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 7}, {5, 8}, {6, 27}, {7, 29}};
        for (const auto &r : routes) {
            for (u32 n = 0; n < kWork; n++) {
                const i32 v = out[r[1]][n] + ((static_cast<i32>(in[r[0]][n]) * 8192) >> 13);
                out[r[1]][n] = static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
            }
        }
        for (u32 k = 0; k < 8; k++) {
            memcpy(dev[k], out[kCycleOutputs[k]], sizeof(dev[k]));
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (dev[0][3] == 0) {
        *error = "the plain loop lost the frame";
        return false;
    }
    ReportFrames(us, figures);
    return true;
}

// frame_us: one frame of the whole cycle (median, p99) beside the plain
// loop; the target is 1000 us of the 8 ms.
void BM_PlaybackFrameCycle(benchmark::State &state)
{
    MakePlanes();
    Engine engine(false);
    if (!engine.ok()) {
        state.SkipWithError("the playback record did not initialise");
        return;
    }
    for (u32 o : kCycleOutputs) {
        (void)AudSetOutputUsed(o, 1);
        (void)AudSetOutputEnable(o, 1);
    }
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "cycle";
    pair.a = CycleSide;
    pair.nameB = "plain";
    pair.b = PlainCycleSide;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_cycle_frame_us_max"] = 1000.0;
    bench::RestoreCpus(old);
}
BENCHMARK(BM_PlaybackFrameCycle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- messages under a running cycle ----

constexpr u32 kMessages = 200;

// The task's loop with a frame drive every 8 ms; each sample sends a
// control message (MSG_3A_WORK_MODE from AUDCTRL) and then a frame message
// from the driver's sender, and times them from the first send until the frame count has
// stepped twice (the read and a drive): a bound on each message's time.
bool LoopSide(bench::Figures *figures, std::string *error)
{
    std::atomic<bool> stop{false};
    std::thread drive([&stop] {
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            next += std::chrono::milliseconds(8);
            AudAoDrive();
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<double> us;
    for (u32 k = 0; k < kMessages && error->empty(); k++) {
        const u32 before = AudAoGetProTimes();
        const auto start = std::chrono::steady_clock::now();
        AudioMsg ctrl = {};
        ctrl.msgId = MSG_3A_WORK_MODE;
        AudioMsg read = {};
        read.msgId = MSG_AO_READ;
        if (AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &ctrl, 0) != 0 ||
            AudsTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDAO, &read, 0) != 0) {
            *error = "a send failed";
            break;
        }
        // The loop takes the two in order; the frame count passes before + 1
        // once the read after the control message is through (a drive may
        // step it too).
        while (AudAoGetProTimes() < before + 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            std::this_thread::yield();
        }
        if (AudAoGetProTimes() < before + 2) {
            *error = "the loop did not take the messages";
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    stop.store(true);
    drive.join();
    if (!error->empty()) {
        return false;
    }
    std::sort(us.begin(), us.end());
    (*figures)["msg_us"] = us[us.size() / 2];
    (*figures)["max_us"] = us.back();
    if (us.back() >= 33000.0) {
        *error = "a message took 33 ms or more";
        return false;
    }
    return true;
}

bool HandOverSide(bench::Figures *figures, std::string *error)
{
    std::mutex lock;
    std::condition_variable cv;
    u32 sent = 0;
    u32 taken = 0;
    bool stop = false;
    std::thread peer([&] {
        std::unique_lock<std::mutex> l(lock);
        while (!stop) {
            cv.wait(l, [&] { return stop || sent > taken; });
            taken = sent;
            cv.notify_all();
        }
    });
    std::vector<double> us;
    for (u32 k = 0; k < kMessages; k++) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> l(lock);
        sent++;
        cv.notify_all();
        cv.wait(l, [&] { return taken == sent; });
        l.unlock();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> l(lock);
        stop = true;
    }
    cv.notify_all();
    peer.join();
    std::sort(us.begin(), us.end());
    (*figures)["msg_us"] = us[us.size() / 2];
    (*figures)["max_us"] = us.back();
    (void)error;
    return true;
}

// msg_us and max_us: a control and a frame message through the running
// loop beside a plain hand-over; the target is below 33000 us each.
void BM_PlaybackMessagesUnderTheCycle(benchmark::State &state)
{
    MakePlanes();
    if (AudsInitSysQue() != 0) {
        state.SkipWithError("no queues");
        return;
    }
    AudSysXmlInfo xml = {};
    (void)AudmGetSysXmlCfg(&xml);
    xml.terminal.localCpu = 0x10;
    snprintf(xml.cpuInfo[0].idText, sizeof(xml.cpuInfo[0].idText), "0x10");
    xml.cpuInfo[0].id = 0x10;
    (void)AudmSetSysXmlCfg(&xml);
    AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
    if (OsMsgRegTask("AUDAO", 0, AudAOMsgHandler) != 0) {
        state.SkipWithError("the task did not register");
        return;
    }
    std::thread task([] { (void)AudAOTaskEntry(nullptr); });
    while (__atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAO], __ATOMIC_ACQUIRE) == 0) {
        std::this_thread::yield();
    }
    BenchMap map(false);
    (void)AudSetMatrixMap(&map.cfg);
    AudsAoTaskInfo()->halAdaptFunc.procOutputDataFunc = [](const AudAoOutData *) -> u32 { return 0; };
    bench::Pair pair;
    pair.nameA = "loop";
    pair.a = LoopSide;
    pair.nameB = "handover";
    pair.b = HandOverSide;
    pair.repetitions = 3;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_max_us_below"] = 33000.0;
    (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
    task.join();
    (void)AudsUnInitSysQue();
}
BENCHMARK(BM_PlaybackMessagesUnderTheCycle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The message layer of "AUDIO_MAIN" in this process, then the cases.
int main(int argc, char **argv)
{
    if (OsMsgInit(AUD_MSG_PROC_NAME) != 0) {
        fprintf(stderr, "message layer did not start\n");
        return 1;
    }
    return bench::RunBenchmarks(argc, argv);
}
