/*
 * The localisation task's work (auds_sd_locn.h): initialisation, the 8 ms
 * blocks, the kernel runs, the suppression rules, the report and the angle
 * history, and the DSP offload.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_absent_algo.h"
#include "aud_apa_chn.h"
#include "aud_common.h"
#include "aud_dsp.h"
#include "aud_engine_result.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_state.h"
#include "auds_am_data.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "auds_sd_locn.h"
#include "rnn_vad.h"

// A macro and not a function, so that __FILE__ and __LINE__ name the place of the call.
#define SL_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

// The one record behind all functions of this module. The task works on it directly, while the
// words that other tasks set or read go through Load and Store.
AudSdLocnProInfo g_stSdLocnProInfo;
AudBarSpkCheck g_stBarSpkCheck;

namespace {

// The two rates are codes for the resampler's interface and not values in hertz.
constexpr u32 kRate48k = 5;
constexpr u32 kRate16k = 1;
constexpr u32 kTimeUnitsPerBlock = 8;
// Counted in 16 ms blocks, so about one hour, and about two hours in the faulty microphone case
// below.
constexpr u32 kEnergyLogBlocks = 225001;
constexpr u32 kEnergyLogBlocksFault = 450001;
// A history counts as noise only above this number, so from 50 low ratings on.
constexpr u32 kNoiseVotes = 49;
constexpr float kNoiseProb = 0.2f;
constexpr u32 kSilentVolumes = 23;
constexpr u32 kTempEvery = 60;
constexpr u32 kNoiseLogEvery = 94;
constexpr u32 kFstTraceEvery = 250;
constexpr u32 kDspWaitMs = 1000;
constexpr float kDefaultSpacing = 0.04f;

// The default parameter table.
SdLocnParams DefaultParams()
{
    SdLocnParams p = {};
    p.micCheckCount = 0;
    p.angleMin = 0;
    p.angleMax = 180;
    p.cfgRatio = 0.5f;
    p.cfgFrames = 10;
    p.cfgLimit = 10.0f;
    p.cfgDelta = 2.0f;
    p.cfgRatio2 = 0.5f;
    p.speechLevel = -60.0f;
    p.minCoherence = 0.3f;
    return p;
}
// A changeable table: AudSdlocnDefaultParams hands out its address, and AudSdLocnInit copies it
// into the record. A change therefore reaches the kernel at the next init.
SdLocnParams g_stHSETnscfgTable = DefaultParams();

AudSdLocnProInfo &Sl()
{
    return g_stSdLocnProInfo;
}

// Relaxed order gives a whole value and nothing more. It does not order other data, so a switch
// read this way must not be used to announce that some buffer is ready.
template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

template <typename T, typename V>
void Store(T &word, V value)
{
    __atomic_store_n(&word, static_cast<T>(value), __ATOMIC_RELAXED);
}

u8 *NodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// The stride includes the header. A stride no larger than the header yields 0, because the
// unsigned subtraction would otherwise wrap to a huge capacity.
u32 NodeCapacity(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}

void ReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
}

// The caller owns the node it gets and must either give it to ReturnNode or post it to another
// queue.
AcmStQueHeader *TakeNode(u32 queue, u32 *err)
{
    return AcmQueGetEx(AudsQueHandlePtr(), queue, err, __FILE__, __LINE__);
}

i16 Sat16(i32 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Clears each slot after deleting it, so it can run on a partly filled array and can run twice.
void DeleteSrcs(AudSdLocnProInfo &sl)
{
    for (void *&src : sl.src) {
        if (src != nullptr) {
            AcmSrc_Del(src);
            src = nullptr;
        }
    }
}

// Stops at the first step that fails and leaves what was already set up in place. The caller then
// runs AudSdLocnDeInit, which uses dspSemInited to tell whether the semaphore exists.
u32 AudSdlocnInitSdlocnChan(AudSdLocnProInfo &sl)
{
    (void)SdlocnRegXpuCallBack(SdlocnDspProc);
    if (OsSemInit(&sl.dspSem, 0, 0) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "pstSdLocnProInfo dsp info semOut init Failed");
        return AUD_ENG_ERR_STEP_3;
    }
    sl.dspSemInited = 1;
    const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    sl.dspServes = 0;
    if (dsp != nullptr) {
        // One item with srp set is enough to choose the DSP path.
        for (u32 k = 0; k < dsp->num && k < AUD_XML_DSP_ITEM_NUM; k++) {
            if (dsp->item[k].srp != 0) {
                sl.dspServes = 1;
            }
        }
    }
    sl.io.channel = sl.kernelChan;
    sl.io.channelSize = sl.kernelChanSize;
    sl.io.micNum = sl.micNum;
    // The kernel keeps these addresses: it reads sl.block and writes sl.result, which is why the
    // later process call takes no arguments.
    sl.io.input = &sl.block[0][0];
    sl.io.result = sl.result;
    sl.io.useDsp = sl.dspServes;
    u32 ret = ZORIZA_Sd_Locn_Init_API(&sl.io);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Sd_Locn Init API failed: %d", static_cast<int>(ret));
        return AUD_ENG_ERR_STEP_3;
    }
    ret = ZORIZA_Sd_Locn_Control(&sl.io);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Sd_Locn Control failed: %d", static_cast<int>(ret));
        return AUD_ENG_ERR_STEP_3;
    }
    ret = ZORIZA_Sd_Locn_Check(&sl.io);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Sd_Locn Check failed: %d", static_cast<int>(ret));
        return AUD_ENG_ERR_STEP_3;
    }
    sl.params = g_stHSETnscfgTable;
    ret = ZORIZA_Sd_Locn_SetParams(sl.kernelChan, &sl.params);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Sd_Locn set params failed: %d", static_cast<int>(ret));
        return AUD_ENG_ERR_STEP_3;
    }
    // The table needs sl.soundSpeed, so AudSdLocnInit sets that before it calls this function.
    sl.delayTable = {sl.micNum, kDefaultSpacing, sl.soundSpeed, 16000u};
    ret = ZORIZA_Sd_Locn_SetNewDelayTable(&sl.delayTable);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Sd_Locn set new delay-table failed: %d", static_cast<int>(ret));
        return AUD_ENG_ERR_STEP_3;
    }
    return 0;
}

// ---- per block ----

void AudSdlocnUpdateRunning(AudSdLocnProInfo &sl)
{
    if (Load(sl.sdLocnSwitch) != 0) {
        Store(sl.runSwitch, 1);
    } else if (static_cast<u64>(sl.blockCnt) * kTimeUnitsPerBlock > AUD_SDLOCN_STOP_TIME) {
        Store(sl.runSwitch, 0);
    }
}

// Takes one node per 8 ms block and only counts it. Without this the nodes would stay in the queue
// and be missing from their pool.
void AudSdlocnFillAecData(AudSdLocnProInfo &sl)
{
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_SDL_AEC_F, &err);
    if (node != nullptr) {
        sl.aecBlocks++;
        ReturnNode(node);
    }
}

void AudSdlocnLogEnergy(AudSdLocnProInfo &sl)
{
    sl.energyLogBlocks++;
    const u32 every = sl.micFault != 0 ? kEnergyLogBlocksFault : kEnergyLogBlocks;
    if (sl.energyLogBlocks < every) {
        return;
    }
    sl.energyLogBlocks = 0;
    char low[256] = "LOW BAND ENERGY:";
    char high[256] = "HIG BAND ENERGY:";
    for (u32 m = 0; m < sl.micNum; m++) {
        double el = 0.0, eh = 0.0;
        for (u32 n = 1; n < SDLOCN_BLOCK_SAMPLES; n++) {
            // Half the sum of two neighbours keeps slow changes, and half their difference keeps
            // fast ones. A constant 100 gives s = 100 and d = 0, while samples alternating between
            // 100 and -100 give s = 0 and d = 100.
            const double s = 0.5 * (sl.block[m][n] + sl.block[m][n - 1]);
            const double d = 0.5 * (sl.block[m][n] - sl.block[m][n - 1]);
            el += s * s;
            eh += d * d;
        }
        // Each number is appended at the current end. snprintf gets only the space that is left,
        // so a long line is cut and never overruns.
        const size_t ll = strlen(low), hl = strlen(high);
        (void)snprintf(low + ll, sizeof(low) - ll, " %.0f", el / SDLOCN_BLOCK_SAMPLES);
        (void)snprintf(high + hl, sizeof(high) - hl, " %.0f", eh / SDLOCN_BLOCK_SAMPLES);
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "%s", low);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "%s", high);
}

void AudSdlocnTempCompensate(AudSdLocnProInfo &sl)
{
    const u32 count = Load(sl.tempMsgCnt);
    // The count stays on a multiple of 60 until the next message, so this may pass for many blocks
    // in a row. The comparison of the speeds below keeps the delay table from being rebuilt each
    // time. It may be exact, since the speeds are fixed constants.
    if (sl.tempComp == 0 || count % kTempEvery != 0) {
        return;
    }
    const float speed = AudSdlocnSpeedForTemp(Load(sl.temperature), sl.soundSpeed);
    if (speed == sl.soundSpeed) {
        return;
    }
    sl.soundSpeed = speed;
    sl.delayTable.soundSpeed = speed;
    (void)ZORIZA_Sd_Locn_SetNewDelayTable(&sl.delayTable);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Sd_Locn temp cnt %d, c speed is : %.2f", static_cast<int>(count),
             static_cast<double>(speed));
}

void AudSdlocnVad(AudSdLocnProInfo &sl)
{
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_SDL_VAD_F, &err);
    if (node == nullptr) {
        return;
    }
    const u32 bytes = AUD_SDLOCN_VAD_BINS * 2u * static_cast<u32>(sizeof(float));
    // A node too short for all bins, each two floats, is skipped without an entry in the history.
    // Without a VAD the history keeps its starting value of 1, so nothing is ever rated as noise.
    if (sl.vad != nullptr && NodeCapacity(node) >= bytes) {
        float out[VAD_OUTPUTS] = {};
        RnnVadFre(static_cast<VadHandle *>(sl.vad), reinterpret_cast<const float *>(NodeData(node)),
                  static_cast<i32>(AUD_SDLOCN_VAD_BINS), out);
        sl.vadHis[sl.vadHisPos % AUD_SDLOCN_VAD_HIS] = out[VAD_SPEECH_OUTPUT];
        sl.vadHisPos++;
    }
    ReturnNode(node);
}

bool AudSdlocnIsNoise(const AudSdLocnProInfo &sl)
{
    u32 noise = 0;
    for (float p : sl.vadHis) {
        if (p <= kNoiseProb) {
            noise++;
        }
    }
    return noise > kNoiseVotes;
}

// Treats a beam as a row of floats starting at angle, so SdLocnBeam must consist of
// SDLOCN_BEAM_VALUES floats without gaps.
void BlankBeams(SdLocnBeam *result)
{
    for (u32 b = 0; b < SDLOCN_BEAMS; b++) {
        float *v = &result[b].angle;
        for (u32 k = 0; k < SDLOCN_BEAM_VALUES; k++) {
            v[k] = SDLOCN_NONE;
        }
    }
}

// Only with the fence: results out of the fence's view are blanked.
void AudSdlocnSpeakerOutStopSpecialView(SdLocnBeam *result, float angle)
{
    if (AudsGetFenceCap() == 0) {
        return;
    }
    const u32 mode = Load(AudsGetApaChnManage()->fenceGrade);
    // The limits themselves are still in view. An angle of 125 is blanked in mode 1 and kept in
    // mode 2, and other modes blank nothing.
    if ((mode == 1 && (angle < 60.0f || angle > 120.0f)) || (mode == 2 && (angle < 50.0f || angle > 130.0f))) {
        BlankBeams(result);
    }
}

// Each call adds the current output volume to the history, so it must run exactly once per report.
// The speaker counts as silent only when at least 23 entries are 0, so short pauses in playback do
// not release the results.
bool AudSdlocnSpeakerPlaying(AudSdLocnProInfo &sl)
{
    sl.volHis[sl.volHisPos % AUD_SDLOCN_VOL_HIS] = AudGetMicSwitchOutVol();
    sl.volHisPos++;
    u32 silent = 0;
    for (u32 v : sl.volHis) {
        if (v == 0) {
            silent++;
        }
    }
    return silent < kSilentVolumes;
}

// True only when all inputs are off; a single active one is enough to keep the results.
bool AudSdlocnMutedInputFails(const AudSdLocnProInfo &sl)
{
    for (u32 k = 0; k < AUD_SDLOCN_MIC_INPUTS; k++) {
        if (Load(sl.micInput[k]) != 0) {
            return false;
        }
    }
    return true;
}

// Consecutive results of the same angle share one entry. Angles 90, 90 and 40 make an entry with 2
// blocks and then a new one with 1. A beam with a negative angle carries no result and is skipped.
void AudSdlocnGetHisAngData(AudSdLocnProInfo &sl)
{
    const float now = static_cast<float>(sl.reportTime) * 0.064f;
    for (u32 b = 0; b < SDLOCN_BEAMS; b++) {
        const SdLocnBeam &beam = sl.result[b];
        if (beam.angle < 0.0f) {
            continue;
        }
        if (sl.currPos >= 0 && sl.currPos < static_cast<i32>(AUD_SDLOCN_HIS_NUM) &&
            sl.his[sl.currPos].angle == beam.angle) {
            AudSdLocnHisAng &e = sl.his[sl.currPos];
            e.blocks += 1.0f;
            // The levels form a small ring inside the entry. Its position is stored as a float,
            // hence the conversions.
            const u32 slot = static_cast<u32>(e.levelPos) % AUD_SDLOCN_HIS_LEVELS;
            e.levels[slot] = beam.level;
            e.levelPos = static_cast<float>((slot + 1) % AUD_SDLOCN_HIS_LEVELS);
            continue;
        }
        // currPos starts at -1, so the first entry is number 0. After the last entry the oldest is
        // overwritten.
        sl.currPos = sl.currPos + 1 >= static_cast<i32>(AUD_SDLOCN_HIS_NUM) ? 0 : sl.currPos + 1;
        if (sl.currPos < 0 || sl.currPos > static_cast<i32>(AUD_SDLOCN_HIS_NUM) - 1) {
            SL_TRACE(AUD_TRACE_ERROR, "[%s]Array out of bounds.pstSdLocnProInfo->lCurrPos:%d.", __func__,
                     static_cast<int>(sl.currPos));
            sl.currPos = 0;
        }
        AudSdLocnHisAng &e = sl.his[sl.currPos];
        // Clears the levels of the angle that used this entry before.
        memset(&e, 0, sizeof(e));
        e.angle = beam.angle;
        e.start = now + 0.016f * static_cast<float>(b);
        e.blocks = 1.0f;
        e.levels[0] = beam.level;
        e.levelPos = 1.0f;
    }
}

void AudSdlocnLogNoise(AudSdLocnProInfo &sl)
{
    sl.noiseLogBlocks++;
    // Keeps one sample of the first beam per 94 reports and prints only when the table is full,
    // which keeps the log small.
    if (sl.noiseLogBlocks % kNoiseLogEvery != 0) {
        return;
    }
    sl.noiseLog[sl.noiseLogPos][0] = sl.result[0].angle;
    sl.noiseLog[sl.noiseLogPos][1] = sl.result[0].level;
    sl.noiseLogPos++;
    if (sl.noiseLogPos < AUD_SDLOCN_HIS_NUM) {
        return;
    }
    sl.noiseLogPos = 0;
    char text[AUD_SDLOCN_HIS_NUM * 24] = "";
    size_t used = 0;
    for (const auto &pair : sl.noiseLog) {
        const int n = snprintf(text + used, sizeof(text) - used, "%.f,%.f|", static_cast<double>(pair[0]),
                               static_cast<double>(pair[1]));
        // On a cut text snprintf returns the length it would have needed. Adding that would move
        // used past the buffer and make the remaining size wrap, so the loop ends here.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(text) - used) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "MECC NOISE, %s", text);
}

// Uses the first beam that has an angle, or the last known one when none has, so a gap is judged
// by the previous direction.
void AudSdlocnReportResult(AudSdLocnProInfo &sl)
{
    float angle = sl.lastAngle;
    for (const SdLocnBeam &beam : sl.result) {
        if (beam.angle >= 0.0f) {
            angle = beam.angle;
            break;
        }
    }
    sl.lastAngle = angle;
    AudSdlocnSpeakerOutStopSpecialView(sl.result, angle);
    // Evaluated before the condition and not inside it: a short-circuited || would skip the call
    // and leave a hole in the volume history.
    const bool playing = AudSdlocnSpeakerPlaying(sl);
    if (AudAIIsMicMute() != 0 || playing || AudSdlocnMutedInputFails(sl)) {
        BlankBeams(sl.result);
    }
    const float stored = sl.result[0].angle >= 0.0f ? sl.result[0].angle : SDLOCN_NONE;
    // The step through i16 matters for the negative case, because converting a negative float
    // straight to u16 is undefined. A value of -1, for example, is stored as 65535.
    Store(g_sdlocnAngle, static_cast<u16>(static_cast<i16>(stored)));
    // The switch holds back only the message. The shared angle above and the history below are
    // updated in either case.
    if (Load(sl.runSwitch) != 0) {
        AudioMsg msg = {};
        msg.msgId = MSG_ANGLE_RESULT;
        msg.sdwParam1 = reinterpret_cast<uintptr_t>(sl.result);
        msg.sdwParam2 = AUD_SDLOCN_RESULT_LEN;
        const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
        if (ret != 0) {
            sl.reportFail++;
            SL_TRACE(AUD_TRACE_ERROR, "[%s]Report AngleResult Failed!, ret[0x%x]", __func__, ret);
        } else {
            sl.reportOk++;
        }
    }
    AudSdlocnGetHisAngData(sl);
    sl.reportTime++;
    const float t = static_cast<float>(sl.reportTime) * 0.064f;
    for (AudSdLocnHisAng &e : sl.his) {
        if (e.blocks > 0.0f) {
            e.start = e.start - t;
        }
    }
    if (sl.reportTime % kFstTraceEvery == 0) {
        SL_TRACE(AUD_TRACE_INFO, "[%s]FST:%.2f %.2f", __func__, static_cast<double>(sl.result[0].angle),
                 static_cast<double>(sl.result[0].level));
    }
    AudSdlocnLogNoise(sl);
}

void AudSdlocnRunBlock(AudSdLocnProInfo &sl)
{
    // 8192 is a gain of 1 in Q13, so the loop is skipped then; 16384 would double the samples.
    if (sl.digitGainQ13 != 8192) {
        const float g = static_cast<float>(sl.digitGainQ13) / 8192.0f;
        for (u32 m = 0; m < sl.micNum; m++) {
            for (float &s : sl.block[m]) {
                s *= g;
            }
        }
    }
    // Comes before the kernel run so that a new speed of sound already applies to this block.
    AudSdlocnTempCompensate(sl);
    const u32 ret = ZORIZA_Sd_locn_Process_API_16MS();
    if (ret != 0) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Sd_Locn Process failed[0x%x]!!!", __func__, ret);
        // After a failure the results of the previous block would still be there and would be
        // reported again as new.
        BlankBeams(sl.result);
    }
    // Failed runs count too, so the rhythm of one report per two blocks stays the same.
    sl.kernelBlocks++;
    AudSdlocnVad(sl);
    // Only the first beam's angle is removed, not the other beams.
    if (AudSdlocnIsNoise(sl) && AudAIIsMicMute() == 0 && Load(sl.maecSwitch) != 0) {
        sl.result[0].angle = SDLOCN_NONE;
    }
}

// Resamples the microphones' 8 ms block into the rings; true when a 16 ms
// block is ready in sl.block.
bool AudSdlocnResample(AudSdLocnProInfo &sl)
{
    const u32 at = sl.ring16kPos;
    for (u32 m = 0; m < sl.micNum; m++) {
        i16 in[AUD_SDLOCN_BLOCK_48K];
        const i32 *copy = &sl.copy48k[m][sl.copy48kPos];
        for (u32 n = 0; n < AUD_SDLOCN_BLOCK_48K; n++) {
            in[n] = Sat16(copy[n]);
        }
        i16 *out = nullptr;
        u32 outNum = 0;
        // A missing resampler is handled like a failed one: the piece becomes silence. Otherwise
        // old samples of the ring would be taken for new sound.
        const u32 r = sl.src[m] != nullptr
                          ? AcmSrc_Process(sl.src[m], in, AUD_SDLOCN_BLOCK_48K, 1, kRate48k, &out, &outNum, kRate16k)
                          : 1u;
        i16 *ring = &sl.ring16k[m][at];
        if (r != 0 || out == nullptr || outNum != AUD_SDLOCN_BLOCK_16K) {
            memset(ring, 0, AUD_SDLOCN_BLOCK_16K * sizeof(i16));
        } else {
            memcpy(ring, out, AUD_SDLOCN_BLOCK_16K * sizeof(i16));
        }
    }
    sl.ring16kPos = (at + AUD_SDLOCN_BLOCK_16K) % AUD_SDLOCN_RING_16K;
    // The first call makes the parity 1 and returns false; the second makes it 0 and a 16 ms block
    // is ready.
    sl.blockParity ^= 1u;
    if (sl.blockParity != 0) {
        return false;
    }
    // The two latest 8 ms pieces: the one before at, and at.
    const u32 prev = (at + AUD_SDLOCN_RING_16K - AUD_SDLOCN_BLOCK_16K) % AUD_SDLOCN_RING_16K;
    // Joins the two pieces in time order. When at is 0, the earlier piece is the last one in the
    // ring, which is why the ring size is added before the subtraction.
    for (u32 m = 0; m < sl.micNum; m++) {
        for (u32 n = 0; n < AUD_SDLOCN_BLOCK_16K; n++) {
            sl.block[m][n] = sl.ring16k[m][prev + n];
            sl.block[m][AUD_SDLOCN_BLOCK_16K + n] = sl.ring16k[m][at + n];
        }
    }
    return true;
}

}  // namespace

extern "C" {

// With the 5 degrees taken off, readings of 6 to 25 give 343, 26 to 35 give 347, and 36 to 49 give
// 350. Any other reading keeps the current speed.
float AudSdlocnSpeedForTemp(i32 temperature, float current)
{
    const i32 t = temperature - 5;
    if (t > 0 && t <= 20) {
        return 343.0f;
    }
    if (t > 20 && t <= 30) {
        return 347.0f;
    }
    if (t > 30 && t < 45) {
        return 350.0f;
    }
    return current;
}

// Must run before the first AudSdLocnInit, whose clean-up relies on null pointers in unused slots.
// It releases nothing, so a record that still holds memory needs AudSdLocnDeInit first.
u32 AudSdlocnTaskInit(void)
{
    memset(&g_stSdLocnProInfo, 0, sizeof(g_stSdLocnProInfo));
    memset(&g_stBarSpkCheck, 0, sizeof(g_stBarSpkCheck));
    Store(g_sdlocnAngle, 0);
    return 0;
}

// May run on a half-built record and more than once, as each resource is checked and then marked
// as gone. inited is cleared first, so AudSdlocnProData drops nodes from then on.
void AudSdLocnDeInit(void)
{
    AudSdLocnProInfo &sl = Sl();
    Store(sl.inited, 0);
    DeleteSrcs(sl);
    if (sl.vad != nullptr) {
        VadDelete(static_cast<VadHandle *>(sl.vad));
        sl.vad = nullptr;
    }
    if (sl.kernelChan != nullptr) {
        AudioMediaMemFree(sl.kernelChan, __FILE__, __LINE__);
        sl.kernelChan = nullptr;
    }
    if (sl.dspSemInited != 0) {
        (void)OsSemDestroy(&sl.dspSem);
        sl.dspSemInited = 0;
    }
}

u32 AudSdLocnInit(void)
{
    AudSdLocnDeInit();
    AudSdLocnProInfo &sl = Sl();
    Store(sl.runSwitch, 1);
    Store(sl.sdLocnSwitch, 1);
    Store(sl.maecSwitch, 1);
    Store(sl.temperature, 30);
    sl.soundSpeed = 347.0f;
    sl.currPos = -1;
    sl.lastAngle = SDLOCN_NONE;
    for (u32 &in : sl.micInput) {
        Store(in, 1);
    }
    // Unknown counts as voice until the VAD has rated blocks.
    for (float &p : sl.vadHis) {
        p = 1.0f;
    }
    AudSdlocnCfg cfg = {};
    (void)AudmGetSdlocnCfg(&cfg);
    // Keeps the count between 2 and SDLOCN_MAX_MICS: a configured 0 becomes 2. Later loops over
    // the microphone arrays rely on this upper bound.
    sl.micNum = cfg.allmicnum < 2 ? 2u : (cfg.allmicnum > SDLOCN_MAX_MICS ? SDLOCN_MAX_MICS : cfg.allmicnum);
    sl.tempComp = cfg.temperature != 0 ? 1u : 0u;
    sl.digitGainQ13 = AudioGetGainValQ13(static_cast<float>(cfg.increasedb > 40 ? 40 : cfg.increasedb));
    sl.kernelChanSize = ZORIZA_Sd_Locn_Size();
    sl.kernelChan = AudioMediaMemMalloc(sl.kernelChanSize, __FILE__, __LINE__);
    if (sl.kernelChan == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "sdlocnChan");
        AudSdLocnDeInit();
        return AUD_ENG_ERR_STEP_4;
    }
    memset(sl.kernelChan, 0, sl.kernelChanSize);
    u32 ret = AudSdlocnInitSdlocnChan(sl);
    if (ret != 0) {
        AudSdLocnDeInit();
        return ret;
    }
    VadHandle *vad = nullptr;
    // A failure here is logged and does not stop the init. Localisation then works without the
    // noise rating.
    const i32 vr = VadInit(&vad);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "[SDLOCN VAD] init result = %d", static_cast<int>(vr));
    sl.vad = vad;
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    for (u32 k = 0; k < sl.micNum + 2; k++) {
        sl.src[k] = AcmSrc_Create(1, kRate48k, kRate16k, 8, sizeof(i16));
        if (sl.src[k] == nullptr) {
            SL_TRACE(AUD_TRACE_ERROR, "[%s]Create 48Kto16K SRC Failed!", __func__);
            AudSdLocnDeInit();
            return AUD_ENG_ERR_STEP_3;
        }
    }
    Store(g_sdlocnMicNum, sl.micNum);
    // Set last, when all parts exist, because AudSdlocnProData starts working as soon as it sees
    // it.
    Store(sl.inited, 1);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "[%s]AudSdLocnInit successful[0x%x]!!!", __func__, 0u);
    return 0;
}

// Handles one 8 ms node per call. Two calls make a kernel block and two kernel blocks make a
// report, so a report comes with every fourth call.
void AudSdlocnProData(void)
{
    AudSdLocnProInfo &sl = Sl();
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_MIC_SDLOCN_IN_F, &err);
    if (node == nullptr) {
        return;
    }
    if (Load(sl.inited) == 0) {
        // The node has already been taken, so it is still returned; otherwise the queue would lose
        // one per call until the init succeeds.
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "AUDIO SDLOCN INIT Failed![0x%x]", AUD_ENG_ERR_STEP_2);
        ReturnNode(node);
        return;
    }
    // Only the planes the node really holds; missing microphones are silent.
    const u32 planeBytes = AUD_SDLOCN_BLOCK_48K * static_cast<u32>(sizeof(i32));
    // A node with another block length counts as holding no planes at all, so each microphone gets
    // silence instead of misaligned samples.
    u32 planes = node->samplesPerChannel == AUD_SDLOCN_BLOCK_48K ? node->channelNum : 0u;
    if (planes > NodeCapacity(node) / planeBytes) {
        planes = NodeCapacity(node) / planeBytes;
    }
    for (u32 m = 0; m < sl.micNum; m++) {
        i32 *copy = &sl.copy48k[m][sl.copy48kPos];
        if (m < planes) {
            memcpy(copy, NodeData(node) + static_cast<size_t>(m) * planeBytes, planeBytes);
        } else {
            memset(copy, 0, planeBytes);
        }
    }
    ReturnNode(node);
    sl.blockCnt++;
    AudSdlocnUpdateRunning(sl);
    bool ready = false;
    if (sl.dspServes != 0) {
        // The DSP path skips the resampler, so the pairing of blocks that AudSdlocnResample does
        // is repeated here.
        sl.blockParity ^= 1u;
        ready = sl.blockParity == 0;
    } else {
        ready = AudSdlocnResample(sl);
    }
    // Moved only after the resampling, which reads the samples just copied at the old position.
    sl.copy48kPos = (sl.copy48kPos + AUD_SDLOCN_BLOCK_48K) % AUD_SDLOCN_RING_48K;
    AudSdlocnFillAecData(sl);
    if (!ready) {
        return;
    }
    AudSdlocnLogEnergy(sl);
    AudSdlocnRunBlock(sl);
    if (sl.kernelBlocks % 2 == 0) {
        AudSdlocnReportResult(sl);
    }
}

// Runs as the kernel's callback and blocks the task until the DSP answers or the wait runs out.
// Posts left on the semaphore by an earlier late answer are drained first, since one of them would
// end this wait before the new work is done. Every failure returns 0xFFFFFFFF.
u32 SdlocnDspProc(u32 kind, void *in, void *out, u32 length, i64 extra)
{
    (void)extra;
    AudSdLocnProInfo &sl = Sl();
    if (in == nullptr || out == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]SDLOCN DSP Proc Failed: input NULL", __func__);
        return static_cast<u32>(-1);
    }
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_8MS_E, &err);
    if (node == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]SDLOCN DSP Proc Failed: pstQueHead NULL, errcode[%d]", __func__,
                 static_cast<int>(err));
        return static_cast<u32>(-1);
    }
    // The work record lives in the task record: a DSP task that answers
    // late still writes into memory that stays.
    while (OsSemTryWait(&sl.dspSem) == 0) {
    }
    AudSdLocnDspWork &work = sl.dspWork;
    work.parts = kind == SDLOCN_XPU_PROCESS ? 1u : 2u;
    work.bytes = AUD_SDLOCN_DSP_WORK_BYTES;
    work.outBytes = length;
    work.in = reinterpret_cast<uintptr_t>(in);
    work.out = reinterpret_cast<uintptr_t>(out);
    // The node carries what the DSP task reads: the semaphore it posts,
    // then the descriptor.
    const AudDspRequest request = {&sl.dspSem, reinterpret_cast<AudDspDescriptor *>(&work)};
    memcpy(NodeData(node), &request, sizeof(request));
    node->channelNum = 1;
    u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_XPU_DSP_IN_DATA);
    if (ret != 0) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]SDLOCN DSP Proc Failed: AudPostQueNode failed, ret[0x%x].", __func__, ret);
        // The post failed, so the node still belongs to this function. After a successful post the
        // queue owns it, which is why the later failures clear the queue instead.
        ReturnNode(node);
        return static_cast<u32>(-1);
    }
    AudioMsg msg = {};
    msg.msgId = AUD_SDLOCN_XPU_MSG;
    ret = AudsTransferMsg(AUD_TASK_AUDSL, AUD_TASK_AUDXPU, &msg, 0);
    if (ret != 0) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Post sdlocn Timer Msg To XPU Failed! ret[0x%x]", __func__, ret);
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
        return static_cast<u32>(-1);
    }
    // Bounded: a DSP that never answers must not stop the task's loop.
    if (OsSemWaitTimeOut(&sl.dspSem, kDspWaitMs) != 0) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]SDLOCN DSP Proc Failed: no answer", __func__);
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
        return static_cast<u32>(-1);
    }
    return 0;
}

SdLocnParams *AudSdlocnDefaultParams(void)
{
    return &g_stHSETnscfgTable;
}

// Any nonzero value counts as on. Switching off does not stop the task at once;
// AudSdlocnUpdateRunning decides when.
void AudSdlocnSetLocnSwitch(u32 on)
{
    Store(g_stSdLocnProInfo.sdLocnSwitch, on != 0 ? 1u : 0u);
}

// Stores the flag that AudSdlocnGetDspSupport returns and passes the channel on to the kernel. The
// path taken in AudSdlocnProData does not follow this flag but dspServes, which is set during the
// init.
void AudSdlocnSetDspSupport(u32 dsp)
{
    Store(g_stSdLocnProInfo.dspSuport, dsp != 0 ? 1u : 0u);
    (void)ZORIZA_Sd_Locn_ControlDspStatus(__atomic_load_n(&g_stSdLocnProInfo.kernelChan, __ATOMIC_ACQUIRE));
}

u32 AudSdlocnGetDspSupport(void)
{
    return Load(g_stSdLocnProInfo.dspSuport);
}


}  // extern "C"
