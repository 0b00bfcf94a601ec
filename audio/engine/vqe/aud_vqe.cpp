/*
 * The voice-quality task "AUDVQE" (aud_vqe.h): the stream map, the MOS
 * block, the task entry and handler and the frame path from the MOS queues
 * through the converter and the voice-activity detector to the scores. The
 * converter is aud_src.h's, the detector rnn_vad.h's and the model of the
 * families this build does not carry (aud_absent_algo.h); the node queues
 * are the slave's (auds_queue.h). Every function below the getters runs on
 * the task's thread.
 */
#include "aud_vqe.h"

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "aud_absent_algo.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_src.h"
#include "aud_xml_cfg.h"
#include "auds_queue.h"
#include "os_msg.h"
#include "os_thread.h"
#include "rnn_vad.h"

#define VQE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

const AudMosQueMap g_audioMosQueMaps[AUD_MOS_TYPE_NUM] = {
    {Q_MOS_ENC_L, AUD_MOS_ENC_L, "mos_enc_l"},
    {Q_MOS_ENC_R, AUD_MOS_ENC_R, "mos_enc_r"},
    {Q_MOS_AO_L_F, AUD_MOS_AO_L, "mos_ao_l"},
    {Q_MOS_AO_R_F, AUD_MOS_AO_R, "mos_ao_r"},
};

AudMosInfo g_audMosInfo;
// Held while a type's block is processed or cleared.
std::mutex g_mosTypeLock[AUD_MOS_TYPE_NUM];

// The one converter of every type (48 kHz to 16 kHz), in this memory.
constexpr u32 kSrcWorkMemBytes = 7544;
constexpr u32 kSrcRate48k = 5;
constexpr u32 kSrcRate16k = 1;
alignas(8) u8 g_srcWorkMem[kSrcWorkMemBytes];
SRC_Obj *g_srcHandle = nullptr;

// At most this many 16 kHz samples come out of one node.
constexpr u32 kSrcOutMax = AUD_MOS_FRAME_SAMPLES;

static_assert(AUD_MOS_VAD_FRAME_LEN == VAD_FRAME_LEN, "the detector's frame");

bool Enabled(const AudMosTypeInfo *t)
{
    return __atomic_load_n(&t->enable, __ATOMIC_ACQUIRE) != 0;
}

void ReleaseModel()
{
    if (g_audMosInfo.modelLoaded != 0) {
        MosDel(g_audMosInfo.model);
    }
    g_audMosInfo.model = nullptr;
    g_audMosInfo.modelLoaded = 0;
}

// The stretch starts again: samples, detector frames and speech frames.
void RestartStretch(AudMosTypeInfo *t)
{
    t->sampleNum = 0;
    t->vadBufNum = 0;
    t->vadFrameNum = 0;
    t->speechFrameNum = 0;
}

void ClearType(AudMosTypeInfo *t)
{
    memset(t, 0, sizeof(*t));
    __atomic_store_n(&t->enable, 0u, __ATOMIC_RELEASE);
}

void ScoreFailed(AudMosTypeInfo *t)
{
    VQE_TRACE(AUD_TRACE_ERROR, "[%s]audio cal mos sig or bak failed", __func__);
    RestartStretch(t);
    t->state = AUD_MOS_STATE_IDLE;
    t->sigScore = 0.0f;
    t->bakScore = 0.0f;
    t->ovrScore = 0.0f;
    ReleaseModel();
}

void KeepScores(AudMosTypeInfo *t)
{
    const float mean = (t->sigScore + t->bakScore) / 2.0f;
    t->ovrScore = mean > AUD_MOS_GOOD_SCORE ? mean : std::min(t->bakScore, t->sigScore + 0.2f);
    const u32 slot = t->historyIndex % AUD_MOS_HISTORY_NUM;
    t->sigHistory[slot] = t->sigScore;
    t->bakHistory[slot] = t->bakScore;
    t->ovrHistory[slot] = t->ovrScore;
    t->historyIndex = (slot + 1) % AUD_MOS_HISTORY_NUM;
    if (t->sigScore != 0.0f && t->bakScore != 0.0f && t->ovrScore < AUD_MOS_GOOD_SCORE) {
        VQE_TRACE(AUD_TRACE_WARNING, "[%s]poor voice quality, sig = %f, bak = %f, ovr = %f", __func__,
                  static_cast<double>(t->sigScore), static_cast<double>(t->bakScore),
                  static_cast<double>(t->ovrScore));
    }
}

// One scoring step per frame: the signal score, then the background score.
void AdvanceScore(AudMosTypeInfo *t)
{
    if (t->state == AUD_MOS_STATE_IDLE) {
        return;
    }
    if (g_audMosInfo.modelLoaded == 0) {
        t->state = AUD_MOS_STATE_IDLE;  // the model went with another type's failure
        return;
    }
    if (t->state == AUD_MOS_STATE_SIG) {
        float sig = 0.0f;
        if (MosCalculateSig(g_audMosInfo.model, &sig) != 0) {
            ScoreFailed(t);
            return;
        }
        t->sigScore = sig;
        t->state = AUD_MOS_STATE_BAK;
        return;
    }
    float bak = 0.0f;
    if (MosCalculateBak(g_audMosInfo.model, &bak) != 0) {
        ScoreFailed(t);
        return;
    }
    t->bakScore = bak;
    t->state = AUD_MOS_STATE_IDLE;
    KeepScores(t);
}

// 48 kHz to 16 kHz; false when the frame cannot be converted (traced).
bool Resample(u32 type, const i16 *input, u32 sampleNum, i16 *output, u32 *outNum)
{
    if (type >= AUD_MOS_TYPE_NUM || sampleNum != AUD_MOS_FRAME_SAMPLES) {
        VQE_TRACE(AUD_TRACE_ERROR, "[%s]mos type or samplenum invalid", __func__);
        return false;
    }
    if (g_srcHandle == nullptr) {
        SRC_Params param = {SRC_STATE_SIZE_CALLER, g_srcWorkMem, 1, kSrcRate48k, kSrcRate16k, 0};
        u32 status = 0;
        g_srcHandle = SRC_Create(&g_SrcFxns, &param, &status);
        if (g_srcHandle == nullptr) {
            VQE_TRACE(AUD_TRACE_ERROR, "[%s]mos get src result failed", __func__);
            return false;
        }
    }
    int32_t count = 0;
    if (SRC_Process(g_srcHandle, input, static_cast<int32_t>(sampleNum), kSrcRate48k, output, &count, kSrcRate16k) !=
            SRC_OK ||
        count < 0 || static_cast<u32>(count) > kSrcOutMax) {
        VQE_TRACE(AUD_TRACE_ERROR, "[%s]mos get src result failed", __func__);
        return false;
    }
    *outNum = static_cast<u32>(count);
    return true;
}

// Takes one node of the type's queue, converts it and returns the node;
// false when there was none or it could not be converted.
bool TakeFrame(u32 type, i16 *output, u32 *outNum)
{
    AcmQueHander *que = AudsQueHandlePtr();
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(que, g_audioMosQueMaps[type].queId, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    // A node too small for a whole frame is refused by the sample count.
    const u32 capacity = node->stride > ACM_QUE_HEADER_SIZE ? (node->stride - ACM_QUE_HEADER_SIZE) / sizeof(i16) : 0;
    const i16 *samples = reinterpret_cast<const i16 *>(reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE);
    const bool ok = Resample(type, samples, std::min(capacity, AUD_MOS_FRAME_SAMPLES), output, outNum);
    (void)AcmQueReturnEx(que, node, __FILE__, __LINE__);
    if (!ok) {
        VQE_TRACE(AUD_TRACE_ERROR, "[%s]mos src failed", __func__);
    }
    return ok;
}

void AppendSamples(AudMosTypeInfo *t, const i16 *samples, u32 num)
{
    const u32 room = AUD_MOS_SAMPLE_NUM - t->sampleNum;
    const u32 take = std::min(num, room);
    for (u32 i = 0; i < take; i++) {
        t->samples[t->sampleNum + i] = static_cast<float>(samples[i]) * AUD_MOS_SAMPLE_SCALE;
    }
    t->sampleNum += take;
}

void DetectVoice(AudMosTypeInfo *t, const i16 *samples, u32 num)
{
    // A detector that cannot be made (no weights) is not asked for again
    // on every node: the frames go on without speech figures.
    if (g_audMosInfo.vad == nullptr && __atomic_load_n(&g_audMosInfo.vadInitFailed, __ATOMIC_ACQUIRE) == 0) {
        const int32_t ret = VadInit(&g_audMosInfo.vad);
        AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "[VAD] init result = %d", static_cast<int>(ret));
        if (ret != VAD_OK) {
            g_audMosInfo.vad = nullptr;
            __atomic_store_n(&g_audMosInfo.vadInitFailed, 1u, __ATOMIC_RELEASE);
        }
    }
    u32 done = 0;
    while (done < num) {
        const u32 take = std::min(num - done, AUD_MOS_VAD_FRAME_LEN - t->vadBufNum);
        memcpy(&t->vadBuf[t->vadBufNum], &samples[done], take * sizeof(i16));
        t->vadBufNum += take;
        done += take;
        if (t->vadBufNum < AUD_MOS_VAD_FRAME_LEN) {
            break;
        }
        t->vadBufNum = 0;
        float out[VAD_OUTPUTS] = {};
        if (g_audMosInfo.vad == nullptr || t->vadFrameNum >= AUD_MOS_VAD_FRAME_MAX ||
            VadInterface(t->vadBuf, static_cast<int32_t>(AUD_MOS_VAD_FRAME_LEN), g_audMosInfo.vad, out) !=
                VAD_FRAME_OK) {
            continue;
        }
        const float probability = out[VAD_SPEECH_OUTPUT];
        t->speechProb[t->vadFrameNum++] = probability;
        if (probability > AUD_MOS_SPEECH_PROB) {
            t->speechFrameNum++;
        }
    }
}

// The models on first use; false (the type's block cleared) when they
// cannot be loaded.
bool LoadModel(AudMosTypeInfo *t)
{
    if (g_audMosInfo.modelLoaded != 0) {
        return true;
    }
    const char *fft = AudmGetMosOMFile(AUD_XML_MOS_FFT);
    if (fft == nullptr) {
        VQE_TRACE(AUD_TRACE_ERROR, "[%s]Mos fft model is null", __func__);
    } else if (MosInit(fft, AudmGetMosOMFile(AUD_XML_MOS_SIG), AudmGetMosOMFile(AUD_XML_MOS_BAK),
                       &g_audMosInfo.model) == 0) {
        g_audMosInfo.modelLoaded = 1;
        return true;
    }
    VQE_TRACE(AUD_TRACE_ERROR, "[%s]Init mos Failed!", __func__);
    g_audMosInfo.model = nullptr;
    ClearType(t);
    return false;
}

void EvaluateStretch(AudMosTypeInfo *t)
{
    if (t->speechFrameNum > AUD_MOS_SPEECH_FRAME_MIN) {
        t->speakNum++;
        if (!LoadModel(t)) {
            return;
        }
        if (t->state == AUD_MOS_STATE_IDLE) {
            t->state = AUD_MOS_STATE_SIG;
            if (MosCalculateFFT(g_audMosInfo.model, t->samples, t->sampleNum) != 0) {
                t->state = AUD_MOS_STATE_IDLE;  // no spectrum, nothing to score
            }
        }
    } else {
        t->quietNum++;
        const u32 slot = t->historyIndex % AUD_MOS_HISTORY_NUM;
        t->sigHistory[slot] = 0.0f;
        t->bakHistory[slot] = 0.0f;
        t->ovrHistory[slot] = 0.0f;
        t->historyIndex = (slot + 1) % AUD_MOS_HISTORY_NUM;
    }
    RestartStretch(t);
}

void ProcessFrame(u32 type)
{
    AudMosTypeInfo *t = &g_audMosInfo.type[type];
    AdvanceScore(t);
    i16 converted[kSrcOutMax];
    u32 convertedNum = 0;
    if (!TakeFrame(type, converted, &convertedNum)) {
        return;
    }
    AppendSamples(t, converted, convertedNum);
    DetectVoice(t, converted, convertedNum);
    if (t->sampleNum >= AUD_MOS_SAMPLE_NUM) {
        EvaluateStretch(t);
    }
}

void CalMos()
{
    AcmQueHander *que = AudsQueHandlePtr();
    for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
        const AudMosTypeInfo *t = &g_audMosInfo.type[type];
        std::lock_guard<std::mutex> hold(g_mosTypeLock[type]);
        u32 err = 0;
        while (Enabled(t) && AcmQueGetQNodeNum(que, g_audioMosQueMaps[type].queId, &err) > 0) {
            ProcessFrame(type);
        }
    }
}

}  // namespace

extern "C" {

AudMosInfo *AudsGetMosInfo(void)
{
    return &g_audMosInfo;
}

u32 AudsSetMosEnable(u32 type, u32 enable)
{
    if (type >= AUD_MOS_TYPE_NUM) {
        return 1;
    }
    AudMosTypeInfo *t = &g_audMosInfo.type[type];
    std::lock_guard<std::mutex> hold(g_mosTypeLock[type]);
    __atomic_store_n(&t->enable, 0u, __ATOMIC_RELEASE);
    memset(t, 0, offsetof(AudMosTypeInfo, enable));
    if (enable != 0) {
        __atomic_store_n(&g_audMosInfo.vadInitFailed, 0u, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&t->enable, enable != 0 ? 1u : 0u, __ATOMIC_RELEASE);
    return 0;
}

u32 AudsMosAnyEnabled(void)
{
    for (const AudMosTypeInfo &t : g_audMosInfo.type) {
        if (Enabled(&t)) {
            return 1;
        }
    }
    return 0;
}

const AudMosQueMap *AudsGetMosMap(u32 type)
{
    return type < AUD_MOS_TYPE_NUM ? &g_audioMosQueMaps[type] : nullptr;
}

u32 AudsGetMosTypeFromQue(u32 queId)
{
    for (const AudMosQueMap &row : g_audioMosQueMaps) {
        if (row.queId == queId) {
            return row.mosType;
        }
    }
    return AUD_MOS_TYPE_BUTT;
}

void *AudVQETaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(AUD_TASK_AUDVQE);
    (void)OsPthreadSetName(name);
    VQE_TRACE(AUD_TRACE_INFO, "[%s]Enter Aud VQE Ok", __func__);
    const u32 ret = OsMsgTaskRoutineByName(name);
    if (ret != 0) {
        VQE_TRACE(AUD_TRACE_ERROR, "[%s]OsMsgTask VQE RoutineByName fail, return[0x%x]!", __func__, ret);
    }
    ReleaseModel();
    return nullptr;
}

u32 AudVQEMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        if (ret == AUD_MSG_ERR_SENDER) {
            VQE_TRACE(AUD_TRACE_ERROR, "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]",
                      __func__, block->uid, block->msgId, block->sendProcName, block->sendTaskName);
        }
        return ret;
    }
    if (msg.taskId == AUD_TASK_AUDHALAO && msg.msgId == MSG_CAL_MOS) {
        CalMos();
    } else {
        VQE_TRACE(AUD_TRACE_WARNING, "[%s]Unsupport Msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId,
                  msg.msgId);
    }
    return ret;
}

}  // extern "C"
