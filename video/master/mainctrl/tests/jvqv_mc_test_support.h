// Main-control tests: the engine booted on a thread with VCTL from the
// staged video files, recording fakes behind the seams, test tasks that
// keep what VCTL sends them ("VAPI" as the client, "SWHV" and "VIMG"), and
// requests sent to VCTL as the video client sends them.
#ifndef JVQV_MC_TEST_SUPPORT_H
#define JVQV_MC_TEST_SUPPORT_H

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"

namespace mctest {

using Bytes = std::vector<u8>;

// Inputs 10..15, 90, 91 and outputs 0, 1.
extern const char *const kChipCap;
extern const char *const kCodecCap;

// What the fakes behind the seams saw and answer.
struct Fakes {
    std::atomic<u32> confStartResult{0};
    std::atomic<u32> confStarts{0};
    std::atomic<u32> confEnds{0};
    std::atomic<u32> swhvCallbacks{0};
    std::atomic<u32> mouseDeletes{0};
    std::atomic<u32> lastMouseKind{0};
    std::atomic<u32> copyStops{0};
    std::atomic<u32> voSetSrcs{0};     // records handed to the input/output control
    Bytes lastVoSrc;                   // the last of them, 3608 bytes; guarded by mutex
    std::atomic<u32> lastDiscardMode{99};
    std::atomic<u32> mainSrcResult{0};
    std::atomic<u32> lastOutQueHandle{0};
    std::atomic<u32> uvcCloses{0};
    std::atomic<u32> uvcDeinits{0};
    std::atomic<u32> vioOpens{0};
    std::atomic<u32> vioOpenResult{0};
    std::atomic<u32> vioCloses{0};
    std::atomic<u32> vioSetViParams{0};
    std::atomic<u32> vioCallbacks{0};
    std::atomic<u32> vioAppParams{0};
    std::atomic<u32> vioQueHandle{0};  // what the queue-handle query answers
    std::atomic<u32> vioVoParams{0};
    std::atomic<u32> windowsDestroyed{0};
    std::atomic<u32> lastWindowEngine{0};
    std::atomic<u64> lastWindow{0};
    std::atomic<u32> defaultImages{0};
    std::atomic<u32> displayModes{0};
    std::atomic<u32> lastDisplayFps{0};
    std::atomic<u32> capConnects{0};
    std::atomic<u32> capConnectResult{0};
    std::atomic<u32> lastStreamType{0};
    std::atomic<u32> capDisconnects{0};
    std::atomic<u32> stmIns{0};
    std::atomic<u32> vioStarts{0};
    std::atomic<u32> vioStops{0};
    std::atomic<u32> freezes{0};
    std::atomic<u32> lastFreezeCount{0};
    std::atomic<int> lastSrEnable{-1};
    std::atomic<u32> windowCalls{0};
    std::atomic<u32> lastWindowCount{0};
    std::atomic<u32> stmEnabled{1};     // what JVQV_Stm_IsEnabled answers
    std::atomic<bool> stmInfoThere{true};
    std::atomic<u32> encoderGetParamResult{0};
    std::atomic<u32> displayParamInits{0};
    std::atomic<u32> displayParamResult{1};
    std::atomic<u32> masterDecStm{JVQV_INVALID_U32};
    std::atomic<u32> locLoops{0};
    std::atomic<u32> lastLoopEnc{0};
    std::atomic<u32> lastLoopDec{0};
    std::atomic<u32> privacyReadies{0};
    std::atomic<u32> loopStops{0};
    std::atomic<u32> encDeletes{0};
    std::atomic<u32> decDeletes{0};
    std::atomic<u32> failingEncStm{JVQV_INVALID_U32};  // its delete fails
    std::atomic<u32> encInitials{0};
    std::atomic<u32> decInitials{0};
    std::atomic<u32> routeDeletes{0};
    std::mutex mutex;
    VioInputSet lastViParam{};  // guarded by mutex
    VioOutputSet lastVoParam{};  // guarded by mutex
    std::vector<std::array<u32, 3>> cpuModes;  // {mode, cpu, value}; guarded by mutex
    // The codec adapter's statistics: what each read answers and fills (guarded by mutex).
    std::atomic<u32> statResult{0};
    std::atomic<u32> statReads{0};
    JVQ_V_ENC_STATISTICS encStat{};
    JVQ_V_ENC_CHR_STATISTICS encChr{};
    JVQ_V_DEC_RECV_STATISTICS decStat{};
    JVQ_V_DEC_CHR_STATISTICS decChr{};
    bool encParamScripted = false;  // else the encoder parameters carry only stream type 1
    NuviVideoEncParam encParam{};
    // The configuration adapters: lists per key (by u32 list), their results and what was written.
    std::atomic<u32> configGetResult{0};
    std::atomic<u32> configDefaultResult{0};
    std::atomic<u32> configSetResult{0};
    std::map<std::string, std::array<u32, VIDEO_DISPLAY_INST_NUM>> configCurrent;   // guarded by mutex
    std::map<std::string, std::array<u32, VIDEO_DISPLAY_INST_NUM>> configDefaults;  // guarded by mutex
    std::vector<std::pair<std::string, std::string>> configSets;                    // guarded by mutex
    // Slave display parameters handed on: {slave, type, value, cleared word}; the call numbered failingSlaveCall fails.
    std::vector<std::array<u32, 4>> slaveParams;  // guarded by mutex
    std::atomic<u32> failingSlaveCall{JVQV_INVALID_U32};
    // The monitor parameters {volume, brightness, layout mode, hue} the getter fills (guarded by mutex).
    std::array<u32, 4> monitorParam{ { JVQV_INVALID_U32, JVQV_INVALID_U32, JVQV_INVALID_U32, JVQV_INVALID_U32 } };
    std::atomic<u32> monitorReads{0};
    // The input/output control's encoder side.
    std::atomic<u32> encStarts{0};
    std::atomic<u32> encStartResult{0};
    std::atomic<u32> recordedEncParams{0};  // records handed on by set parameters
    std::atomic<u32> decPortOpens{0};
    std::atomic<u32> decPortCloses{0};
    std::atomic<u32> lastMovePort{0};
    std::atomic<u32> lastMoveState{99};
    std::atomic<u32> moveStateResult{0};
    std::atomic<u32> mouseVioCalls{0};
    std::atomic<u32> mouseVioResult{0};
    std::atomic<u32> lastMouseFps{0};
    std::vector<u8> lastCutout;  // guarded by mutex
    std::atomic<u32> cutoutResult{0};
    std::atomic<u32> ptzfMoves{0};
    std::atomic<u32> ptzfResult{0};
    std::atomic<u32> focusSends{0};
    std::atomic<u32> camResult{0};
    std::atomic<u32> lastCamStatus{99};
    std::atomic<u32> lastMoveSpeed{99};
    std::atomic<bool> running{false};
    std::array<u32, 6> eptzState{};     // guarded by mutex
    std::array<u32, 7> ptzfCurrent{};   // {pan, tilt, zoom, 0, distance, camera, speed}; guarded by mutex
    std::array<u32, 14> ptzfLimits{};   // minimum then maximum; guarded by mutex
    std::atomic<u32> locLoopCloses{0};
    std::atomic<u32> locLoopCloseResult{0};
    std::atomic<u32> overlayResult{0};
    std::atomic<u32> overlayParams{0};
    std::atomic<u32> lastAnnotationPort{0};
    std::atomic<u32> lastSnapshot{0};  // application * 1000000 + shmType * 1000 + word
    // Pictures read from files: what the input/output control was handed, and its answer.
    std::atomic<u32> pictureResult{0};
    std::vector<std::pair<std::string, Bytes>> verifiedImages;               // {path, requirement}; guarded by mutex
    std::vector<std::pair<std::string, std::string>> wallpapers;             // {left, right}; guarded by mutex
};
Fakes &TheFakes();
// Puts the recording fakes behind the seams.
void InstallFakes();

// One message a test task received.
struct Got {
    u32 osMsgId = 0;
    JVQV_S_MESSAGE head{};
    Bytes data;  // after the head
    std::string sendProc, sendTask;
};

// A task of this process that keeps every message it receives.
class TestTask {
public:
    explicit TestTask(const char *name);
    ~TestTask();
    TestTask(const TestTask &) = delete;
    TestTask &operator=(const TestTask &) = delete;
    std::vector<Got> All();
    // Messages whose OS id or engine-head id is id; WaitCount waits (bounded) for n.
    bool WaitCount(u32 osMsgId, size_t n);
    size_t Count(u32 osMsgId);

private:
    static u32 Handler(TagMsgBlock *block);
    std::string name_;
    std::thread loop_;
    std::mutex mutex_;
    std::vector<Got> got_;  // guarded by mutex_
};

// What a test task kept whose OS id or engine-head id is id, in order.
std::vector<Got> Of(TestTask &task, u32 id);

// A synchronous answer: ok when one came, the result at byte 6, the rest.
struct Answer {
    bool ok = false;
    u32 osRet = 0;
    u16 result = 0;
    JVQV_S_MESSAGE head{};
    Bytes data;
};

// The engine with VCTL, started from files staged in its own roots.
class Engine {
public:
    // files: more {name, text} staged beside the engine's files before it starts.
    explicit Engine(const char *codecCap = kCodecCap, const std::vector<std::string> &tasks = { "VCTL" },
                    const char *chipCap = kChipCap,
                    const std::vector<std::pair<std::string, std::string>> &files = {});
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // A request as the video client sends it; timeoutMs bounds the wait.
    Answer Sync(u16 id, const Bytes &data = {}, u64 param1 = 0, u32 param2 = 0, u16 sub = 0, u32 timeoutMs = 5000);
    u32 Async(u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0);
    // Init naming this process's task "VAPI" as the client; the answer.
    Answer Init();
    // An engine message to VCTL from another engine task.
    u32 Post(u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0);
    // Waits until VCTL took everything sent before (a request that answers).
    void Drain();
    void Stop();

    nuvi::testing::TempDir tmp;
    std::unique_ptr<TestTask> client;  // "VAPI"
    std::unique_ptr<TestTask> swhv;
    std::unique_ptr<TestTask> vimg;

private:
    std::thread thread_;
    bool stopped_ = false;
};

// Bytes of a record.
template <typename T>
Bytes BytesOf(const T &record)
{
    const u8 *p = reinterpret_cast<const u8 *>(&record);
    return Bytes(p, p + sizeof(T));
}

// The Init data: two 16-byte names.
Bytes InitNames(const char *proc, const char *task);

// A block as the message system hands it to VCTL, for direct calls.
struct DirectMsg {
    TagMsgBlock block{};
    Bytes payload;
};
DirectMsg MakeDirect(u32 kind, u16 id, const Bytes &data, const char *sendProc, u32 uid, u64 param1 = 0,
                     u32 param2 = 0, const char *sendTask = "TEST");

// An engine message to VCTL: its id, sub-message id and first parameter.
struct EngineMsg {
    u16 id;
    u16 sub;
    u64 param1;
};
// Each message handed to VCTL's handler as from another process, from a stranger uid of this one and from a task
// of this one that is no engine task is refused.
void ExpectRefusedFromOutside(const std::vector<EngineMsg> &msgs);

}  // namespace mctest

#endif  // JVQV_MC_TEST_SUPPORT_H
