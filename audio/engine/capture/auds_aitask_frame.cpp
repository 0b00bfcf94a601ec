/*
 * The HAL side of the capture task: each captured frame of one input is
 * converted to the work format (48 kHz, 384 samples per channel) on the HAL
 * thread that delivered it and posted as a node into the input's capture
 * queue; 10 ms frames carry their rest to the next frame. An input's
 * resampler handle and carry cache are touched by its one HAL thread only.
 */
#include <cstring>

#include "acm_resample.h"
#include "aud_msg_id.h"
#include "auds_aitask_internal.h"
#include "auds_ctrl.h"
#include "auds_queue.h"

namespace {

constexpr u32 kHdmiQueLimit = 4;  // HDMI1/HDMI2: drop while more nodes wait
constexpr u32 kSrcMaxMs = 10;
constexpr u32 kSrcBytes = 2;

std::atomic<u32> g_driveFailCnt{0};
// Lines that can repeat every frame: rate-limited, one state each.
AiPeriodState g_src0Log;
AiPeriodState g_src1Log;
AiPeriodState g_src2Log;
AiPeriodState g_hdmiCountLog;
AiPeriodState g_noNodeLog;
AiPeriodState g_fitLog;
AiPeriodState g_createLog;
AiPeriodState g_castLog;
AiPeriodState g_restLog;
AiPeriodState g_rangeLog;

struct Converted {
    const i16 *data;  // planar, planes `samples` apart
    u32 samples;      // per channel
};

bool ValidFrame(const AudAiPutFrameInfo *frame)
{
    return frame->inputType <= AUD_AI_INPUT_ID_MAX && frame->data != nullptr && frame->frameLen < 3 &&
           frame->sampleRate < 8 && frame->channel < 8 && frame->bitPerSample < 6;
}

// Gathers the frame's planes into scratch (plane k at 2 * k * n bytes) and
// converts them to the work rate. False when the frame does not fit the
// HAL's planes or the scratch, or the conversion fails.
bool AIAdaptInputSrcData(const AudAiPutFrameInfo *frame, u8 *scratch, Converted *out)
{
    const u32 n = AudsCalSampleNum(frame->sampleRate, frame->frameLen);
    const u32 planeBytes = n * frame->bitPerSample;
    const u32 chn = frame->channel;
    // The planes are read back as n 16-bit samples each whatever the bytes
    // per sample, so the last one must fit that way too.
    const u32 lastPlaneBytes = planeBytes > 2 * n ? planeBytes : 2 * n;
    if (planeBytes > AUD_AI_HAL_PLANE_STRIDE * 2 ||
        (chn > 0 && 2 * (chn - 1) * n + lastPlaneBytes > AUD_AI_SRC_SCRATCH_BYTES)) {
        AI_PERIOD(g_fitLog, AUD_TRACE_ERROR, "[%s]frame of %u samples x %u channels x %u bytes does not fit", __func__, n, chn,
               frame->bitPerSample);
        return false;
    }
    const u8 *src = static_cast<const u8 *>(frame->data);
    for (u32 k = 0; k < chn; k++) {
        memcpy(scratch + 2 * k * n, src + k * AUD_AI_HAL_PLANE_STRIDE * 2, planeBytes);
    }
    const u32 workRate = AiLoad(g_stAIProInfo.workRateIndex);
    if (frame->sampleRate == workRate) {
        *out = {reinterpret_cast<const i16 *>(scratch), n};
        return true;
    }
    void *&handle = g_stAIProInfo.srcHandle[frame->inputType];
    if (handle == nullptr) {
        handle = AcmSrc_Create(chn, frame->sampleRate, workRate, kSrcMaxMs, kSrcBytes);
        if (handle == nullptr) {
            AI_PERIOD(g_createLog, AUD_TRACE_ERROR, "[%s]Create Resample Failed! inputType[0x%x]", __func__, frame->inputType);
            return false;
        }
    }
    i16 *converted = nullptr;
    u32 count = 0;
    const u32 ret = AcmSrc_Process(handle, reinterpret_cast<const i16 *>(scratch), n, chn, frame->sampleRate,
                                   &converted, &count, workRate);
    if (ret != ACM_SRC_OK || (chn > 0 && converted == nullptr)) {
        AI_PERIOD(g_castLog, AUD_TRACE_ERROR, "[%s]SampleRate cast from %d To %d Failed! ret[0x%x]", __func__,
                  frame->sampleRate, workRate, ret);
        return false;
    }
    *out = {converted, count};
    return true;
}

// Fills a capture node's header.
void StampCaptureNode(AcmStQueHeader *node, u32 chn, u32 samples, u32 bytesPerSample)
{
    node->channelNum = chn;
    node->frameWord[AI_NODE_RATE_WORD] = AudAIGetWorkSampleRate();
    node->frameWord[AI_NODE_BPS_WORD] = bytesPerSample;
    node->samplesPerChannel = samples;
}

// One work frame from a frame at the work frame length.
u32 PostWorkFrame(const AudAiPutFrameInfo *frame, const Converted &in)
{
    const u32 samples = AiLoad(g_stAIProInfo.workSamples);
    const u32 planeBytes = AudsAICalDataLen(samples, frame->bitPerSample);
    const u32 chn = frame->channel;
    u32 err = 0;
    AcmStQueHeader *node = AiGetNode(Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUD_AI_HAL_FAILED;
    }
    u8 *payload = AiNodeData(node);
    if (chn > 0 && 2 * (chn - 1) * samples + planeBytes > AiNodeCapacity(node)) {
        AiReturnNode(node);
        return AUD_AI_HAL_FAILED;
    }
    // A plane shorter than the work frame (a rate that does not divide into
    // 8 ms) is completed with silence rather than read past its end.
    const u32 have = in.samples < samples ? in.samples : samples;
    const u32 copyBytes = have * frame->bitPerSample < planeBytes ? have * frame->bitPerSample : planeBytes;
    const u8 *src = reinterpret_cast<const u8 *>(in.data);
    for (u32 k = 0; k < chn; k++) {
        u8 *dst = payload + 2 * k * samples;
        memcpy(dst, src + 2 * k * in.samples, copyBytes);
        memset(dst + copyBytes, 0, planeBytes - copyBytes);
    }
    StampCaptureNode(node, chn, samples, frame->bitPerSample);
    const u32 queue = g_aiInputMapInfo[frame->inputType].capQue;
    if (queue == Q_AI_HDMI1_F || queue == Q_AI_HDMI2_F) {
        u32 qErr = 0;
        const u32 waiting = AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &qErr);
        if (qErr != 0) {
            AI_PERIOD(g_hdmiCountLog, AUD_TRACE_ERROR, "[%s]get quenode num failed, ret:0x%x", __func__, qErr);
        } else if (waiting > kHdmiQueLimit) {
            AiReturnNode(node);
            return AUD_AI_HAL_OK;
        }
    }
    if (AcmQuePostEx(AudsQueHandlePtr(), node, queue) != 0) {
        AiReturnNode(node);
        return AUD_AI_HAL_RANGE;
    }
    return AUD_AI_HAL_OK;
}

// A frame of another length: whole work frames out of the carry cache and
// the frame, the rest of each plane kept for the next frame.
u32 AIAdaptInput10msData(const AudAiPutFrameInfo *frame, const Converted &in)
{
    const u32 id = frame->inputType;
    const u32 chn = frame->channel;
    const u32 work = AiLoad(g_stAIProInfo.workSamples);
    i16 *cache = g_stAIProInfo.cache[id];
    u32 cached = g_stAIProInfo.cacheNum[id];
    if (chn * cached > AUD_AI_CACHE_SAMPLES) {
        cached = 0;  // kept for fewer channels than this frame has
    }
    const u32 m = in.samples;
    const u32 total = m + cached;
    const u32 nodes = work > 0 ? total / work : 0;
    const u32 rest = work > 0 ? total % work : 0;
    u32 ret = AUD_AI_HAL_OK;
    u32 used = 0;  // samples of each frame plane consumed
    for (u32 f = 0; f < nodes; f++) {
        u32 err = 0;
        AcmStQueHeader *node = AiGetNode(Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            AI_PERIOD(g_noNodeLog, AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", "AIAdaptInput10msData",
                      "queHead");
            ret = AUD_AI_HAL_FAILED;
            break;
        }
        if (chn * work * 2 > AiNodeCapacity(node)) {
            AiReturnNode(node);
            ret = AUD_AI_HAL_FAILED;
            break;
        }
        i16 *payload = reinterpret_cast<i16 *>(AiNodeData(node));
        const u32 fromCache = f == 0 ? cached : 0;
        const u32 fromFrame = work - fromCache;
        for (u32 k = 0; k < chn; k++) {
            memcpy(payload + k * work, cache + k * cached, fromCache * sizeof(i16));
            memcpy(payload + k * work + fromCache, in.data + k * m + used, fromFrame * sizeof(i16));
        }
        used += fromFrame;
        StampCaptureNode(node, chn, work, 2);
        // Posted before the task is driven, so that the frame it is driven
        // for is in the queue when it looks.
        if (AcmQuePostEx(AudsQueHandlePtr(), node, g_aiInputMapInfo[id].capQue) != 0) {
            AiReturnNode(node);
            ret = AUD_AI_HAL_RANGE;
        }
        AiAdaptDataPackageDriveAi(id, frame->drive);
    }
    // The rest: the frame's tail after a node, else the cache and the whole
    // frame. It never exceeds one work frame per channel.
    if (chn * rest > AUD_AI_CACHE_SAMPLES) {
        AI_PERIOD(g_restLog, AUD_TRACE_ERROR, "[%s]rest of %u samples x %u channels dropped", __func__, rest, chn);
        g_stAIProInfo.cacheNum[id] = 0;
        return AUD_AI_HAL_FAILED;
    }
    i16 kept[AUD_AI_CACHE_SAMPLES];
    for (u32 k = 0; k < chn; k++) {
        if (nodes > 0) {
            memcpy(kept + k * rest, in.data + k * m + (m - rest), rest * sizeof(i16));
        } else {
            memcpy(kept + k * rest, cache + k * cached, cached * sizeof(i16));
            memcpy(kept + k * rest + cached, in.data + k * m, m * sizeof(i16));
        }
    }
    memcpy(cache, kept, chn * rest * sizeof(i16));
    g_stAIProInfo.cacheNum[id] = rest;
    return ret;
}

}  // namespace

void AiAdaptDataPackageDriveAi(u32 inputId, u32 drive)
{
    if (inputId == AUDIO_INPORT_ULTRA_MIC) {
        if (!AiUltraAnyFlag()) {
            AiClearQue(Q_AI_TO_ULTRA_MIC_F);
        } else {
            (void)AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDULTRASOUND, MST_SET_ULTRASOUND_DETECT, 0, 0);
        }
        return;
    }
    if (drive != 0) {
        (void)AIAdaptDriveAI();
    }
}

u32 AIAdaptPutFrame(const AudAiPutFrameInfo *frame)
{
    if (frame == nullptr) {
        return AUD_AI_HAL_NULL;
    }
    if (!ValidFrame(frame)) {
        AI_PERIOD(g_rangeLog, AUD_TRACE_ERROR, "[%s]inputType[%d],frameLen[%d],channel[%d],bitPerSample[%d],sampleRate[%d]",
                  __func__,
               frame->inputType, frame->frameLen, frame->channel, frame->bitPerSample, frame->sampleRate);
        return AUD_AI_HAL_RANGE;
    }
    AudAIInputMapInfo &entry = g_aiInputMapInfo[frame->inputType];
    if (AiLoad(entry.capSwitch) != 1) {
        return AUD_AI_HAL_FAIL;
    }
    alignas(8) u8 scratch[AUD_AI_SRC_SCRATCH_BYTES] = {};
    Converted converted = {};
    if (!AIAdaptInputSrcData(frame, scratch, &converted)) {
        AI_PERIOD(g_src0Log, AUD_TRACE_ERROR, "[%s]SRC_FAILED 0 srcRet 0x%x", __func__, AUD_AI_HAL_FAILED);
        return AUD_AI_HAL_FAILED;
    }
    AiStore(entry.bytesPerSample, frame->bitPerSample);
    AiStore(entry.chnNum, frame->channel);
    if (frame->frameLen == AiLoad(g_stAIProInfo.workFrameCode)) {
        const u32 ret = PostWorkFrame(frame, converted);
        if (ret != AUD_AI_HAL_OK) {
            AI_PERIOD(g_src1Log, AUD_TRACE_ERROR, "[%s]SRC_FAILED 1 srcRet 0x%x", __func__, ret);
        }
        AiAdaptDataPackageDriveAi(frame->inputType, frame->drive);
        return ret;
    }
    const u32 ret = AIAdaptInput10msData(frame, converted);
    if (ret != AUD_AI_HAL_OK) {
        AI_PERIOD(g_src2Log, AUD_TRACE_ERROR, "[%s]SRC_FAILED 2 srcRet 0x%x", __func__, ret);
        return AUD_AI_HAL_FAILED;
    }
    return AUD_AI_HAL_OK;
}

u32 AIAdaptDriveAI(void)
{
    AudioMsg msg = {};
    msg.msgId = MSG_AI_WRITE;
    if (AudsMscBroadcastMsg(AUD_TASK_AUDHALAI, AUD_TASK_AUDAI, &msg, 0) != 0) {
        g_driveFailCnt.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
}

u32 AIAdaptAIMapConctrl(u32 inputId, u32 type, i32 value)
{
    AI_INFO("[%s]input dev[%u] type[%u] switch[%d]", __func__, inputId, type, value);
    if (inputId > AUD_AI_INPUT_ID_MAX) {
        return 1;
    }
    AudAIInputMapInfo &entry = g_aiInputMapInfo[inputId];
    const u32 word = static_cast<u32>(value);
    switch (type) {
        case 0: AiStore(entry.capSwitch, word); break;
        case 1: AiStore(entry.toMixSwitch, word); break;
        case 2: AiStore(entry.toAoSwitch, word); break;
        default: break;
    }
    return 0;
}
