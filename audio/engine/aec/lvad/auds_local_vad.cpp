/*
 * Local voice detection (auds_local_vad.h).
 */
#include "auds_local_vad.h"

#include <string.h>

#include "acm_resample.h"
#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "rnn_vad.h"

#define VAD_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
#define VAD_CHECK_PTR(name) VAD_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

namespace {

// Rate codes as AcmSrc_Process takes them, not frequencies in hertz.
constexpr u32 kRate48k = 5;
constexpr u32 kRate16k = 1;
// Failure number 1, 501, 1001 and so on is logged; at one frame every 8 ms that is a line about
// every 4 seconds.
constexpr u32 kInitLogEvery = 500;

AudVadStatusInfo g_stVadStatusinfo;
// Voiced blocks neither add to this nor clear it, so the 50 unvoiced blocks behind a notification
// need not follow one another.
u32 g_noVoiceCount;
u32 g_initFailLogs;

void Notify(u32 voice)
{
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = AUDM_E_MSG_LOCAL_VAD;
    msg.sdwParam1 = voice;
    msg.sdwParam2 = 0;
    (void)AudsSendSimpleMsgToAudmCtrl(&msg);
}

}  // namespace

extern "C" {

AudVadStatusInfo *AudAMGetVadStatusInfo(void)
{
    return &g_stVadStatusinfo;
}

u32 AudVadGetNoVoiceCount(void)
{
    return g_noVoiceCount;
}

void AudVadInit(void)
{
    AudVadStatusInfo *v = AudAMGetVadStatusInfo();
    if (v == nullptr) {
        VAD_CHECK_PTR("AudAMGetVadStatusInfo()");
        return;
    }
    // Has to come before the memset, which would wipe the ring and VAD pointers and leak what they
    // point to. The VAD instance is not made here but on the first frame.
    AudVadDel();
    memset(v, 0, sizeof(*v));
    v->ringLen = AUD_VAD_RING_LEN;
    v->countThrd = AUD_VAD_COUNT_THRD;
    v->probThrd = AUD_VAD_PROB_THRD;
    v->ring = static_cast<u8 *>(AudioMemCalloc(AUD_VAD_RING_BYTES, __FILE__, __LINE__));
    v->vadSwitch = 1;
    g_noVoiceCount = 0;
    g_initFailLogs = 0;
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Vad Init OK");
}

void AudVadDel(void)
{
    AudVadStatusInfo *v = &g_stVadStatusinfo;
    if (v->ring != nullptr) {
        AudioMemFree(v->ring, __FILE__, __LINE__);
        v->ring = nullptr;
    }
    if (v->vadHandle != nullptr) {
        VadDelete(static_cast<VadHandle *>(v->vadHandle));
        v->vadHandle = nullptr;
    }
    v->inited = 0;
}

void AudResetVadStatus(void)
{
    AudVadStatusInfo *v = &g_stVadStatusinfo;
    if (v->ring != nullptr) {
        // The VAD instance survives a reset: the next frame finds the handle set and only marks
        // the state as initialised again.
        memset(v->ring, 0, AUD_VAD_RING_LEN);
    }
    v->ringPos = 0;
    v->windowCnt = 0;
    v->inited = 0;
}

u32 AudVadSlideWindow(u8 bit)
{
    AudVadStatusInfo *v = &g_stVadStatusinfo;
    if (v->ring == nullptr || v->ringLen == 0 || v->ringLen > AUD_VAD_RING_BYTES) {
        return 0;
    }
    const u32 slot = v->ringPos % v->ringLen;
    // An entry counted before the last report has already left the count;
    // the count never goes below zero.
    const u32 old = v->ring[slot];
    v->windowCnt = v->windowCnt >= old ? v->windowCnt - old : 0u;
    v->ring[slot] = bit != 0 ? 1u : 0u;
    const u32 s = v->windowCnt + v->ring[slot];
    v->ringPos++;
    // With 49 voiced decisions counted, one more makes 50 and reports. The count restarts at zero,
    // so the next report is at least 50 voiced blocks, or 0.8 s, away.
    if (s < v->countThrd) {
        v->windowCnt = s;
        return 0;
    }
    v->windowCnt = 0;
    return 1;
}

void AudVadVoiceResultPro(float probability)
{
    AudVadStatusInfo *v = &g_stVadStatusinfo;
    if (probability > v->probThrd) {
        if (AudVadSlideWindow(1) != 0) {
            Notify(1);
            v->vadReportCount++;
        }
        return;
    }
    (void)AudVadSlideWindow(0);
    // Reached only for unvoiced blocks. The window's result is dropped above because the stored
    // count stays below the threshold and a 0 cannot lift it. The test is true on the fiftieth
    // block, when the counter stands at 49.
    if (g_noVoiceCount == AUD_VAD_NOISE_BLOCKS - 1) {
        g_noVoiceCount = 0;
        Notify(0);
        v->vadReportNoiceCount++;
    } else {
        g_noVoiceCount++;
    }
}

void AudVadVoiceDetect(const i16 *data, void *resampler)
{
    if (data == nullptr) {
        VAD_CHECK_PTR("pwInData");
        return;
    }
    if (resampler == nullptr) {
        VAD_CHECK_PTR("acmSrcHandle");
        return;
    }
    AudVadStatusInfo *v = &g_stVadStatusinfo;
    if (v->inited == 0) {
        // At most five attempts, one per frame. After that frames are still counted as failures,
        // but no new instance is tried until AudVadInit clears the count.
        if (v->vadHandle == nullptr && v->initCnt < AUD_VAD_INIT_TRIES) {
            VadHandle *h = nullptr;
            const i32 r = VadInit(&h);
            AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "[VAD] init result = %d", static_cast<int>(r));
            v->vadHandle = h;
        }
        if (v->vadHandle == nullptr) {
            v->initCnt++;
            if (g_initFailLogs++ % kInitLogEvery == 0) {
                VAD_TRACE(AUD_TRACE_ERROR, "[%s][VAD] init failed VadHandle is null ptr", __func__);
            }
            return;
        }
        v->inited = 1;
    }
    i16 *out = nullptr;
    u32 outNum = 0;
    const u32 ret = AcmSrc_Process(resampler, data, AUD_VAD_FRAME_SAMPLES, 1, kRate48k, &out, &outNum, kRate16k);
    // 384 samples at 48 kHz must come out as 128 at 16 kHz; another count would break the
    // gathering in halves below.
    if (ret != 0 || out == nullptr || outNum != AUD_VAD_HALF_SAMPLES) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "AcmSrc_Process fail lRet = %d", static_cast<int>(ret));
        return;
    }
    if (v->waitSamples + AUD_VAD_HALF_SAMPLES > AUD_VAD_BUF_SAMPLES) {
        VAD_TRACE(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return;
    }
    memcpy(v->sampleBuf + v->waitSamples, out, AUD_VAD_HALF_SAMPLES * sizeof(i16));
    // The first frame ends at 128 samples and waits; the second reaches 256, a full block of 16
    // ms, and goes on to be rated.
    if (v->waitSamples + AUD_VAD_HALF_SAMPLES < AUD_VAD_BLOCK_SAMPLES) {
        v->waitSamples = AUD_VAD_HALF_SAMPLES;
        return;
    }
    // Cleared before the rating, so a block the VAD fails on is dropped and the next frame starts
    // a new one. The window and the no-voice counter then stay as they were.
    v->waitSamples = 0;
    float prob[VAD_OUTPUTS] = {};
    if (VadInterface(v->sampleBuf, static_cast<i32>(AUD_VAD_BLOCK_SAMPLES), static_cast<VadHandle *>(v->vadHandle),
                     prob) != VAD_FRAME_OK) {
        return;
    }
    v->vadResults = prob[VAD_SPEECH_OUTPUT];
    AudVadVoiceResultPro(v->vadResults);
}

}  // extern "C"
