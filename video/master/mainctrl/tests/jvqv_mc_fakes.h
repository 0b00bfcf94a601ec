// The recording fakes that main-control tests put behind main control's
// seams (the input/output control, the codec control adapter, the switch,
// the device manager and the later request families): each counts its calls,
// keeps what it was handed and answers what the test scripted. No test
// framework is needed, so the fuzz targets use them too.
#ifndef JVQV_MC_FAKES_H
#define JVQV_MC_FAKES_H

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jvqv_main_ctrl.h"

namespace mctest {

using Bytes = std::vector<u8>;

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

}  // namespace mctest

#endif  // JVQV_MC_FAKES_H
