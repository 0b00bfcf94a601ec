/*
 * Stand-in calls of the parts not built yet (aud_standin.h).
 */
#include <math.h>
#include <stdint.h>

#include <new>

#include "aud_common.h"
#include "aud_log.h"
#include "aud_standin.h"

struct SrcFxns {
    u32 id;
};

namespace {

constexpr u32 kSrcRateNum = AUD_SAMPLE_RATE_NUM;
constexpr u32 kSrcMagic = 0x53524331u;

// The converter, placed in the caller's working memory: input samples of
// the group being averaged carry over from block to block.
struct SrcState {
    u32 magic;
    u32 inRateIndex;
    u32 ratio;
    u32 pendingNum;
    i32 pendingSum;
};
static_assert(sizeof(SrcState) <= SRC_WORK_MEM_SIZE, "the converter fits its working memory");

// The detector keeps nothing between frames; one object serves every caller.
struct VadState {};
VadState g_vad;

constexpr float kVadLevel = 300.0f;

}  // namespace

extern "C" {

u32 AudGetAndroidPortFromStreamPort(u32 auxPort)
{
    static const u32 kAndroidPort[] = {0, 61, 45, 53, 56, 50, 32, 46};
    return auxPort < sizeof(kAndroidPort) / sizeof(kAndroidPort[0]) ? kAndroidPort[auxPort] : 97u;
}

u32 AudAndroidOutSwitchAuxToRemote(u32 androidPort, u32 on)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]capture task not built: port %u on %u", __func__,
                        androidPort, on);
    return AUD_ENG_ERR_STEP_2;
}

u32 AudsGetAIInputQueId(u32 index)
{
    (void)index;
    return AUD_STANDIN_NO_QUEUE;
}

void AudMic_HandleAudmCmdMsg(const AudioMsg *msg)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]microphone array not built: msg %u", __func__,
                        msg != nullptr ? msg->msgId : 0u);
}

void AudAoSetCompoundPlayStatus(u32 playing)
{
    (void)playing;
}

u32 AudAMGetAudioCapRsp(TagMsgBlock *request)
{
    AudmTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]auto-mixer not built", __func__);
    if (request != nullptr) {
        (void)OsMsgSynSendResp(request, nullptr, 0);
    }
    return 1;
}

void AudSaveFirParams(void)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]echo canceller not built", __func__);
}

const SrcFxns g_SrcFxns = {1};

void *SRC_Create(const SrcFxns *fxns, const SrcCreateParam *param, u32 *status)
{
    u32 ignored = SRC_OK;
    u32 *result = status != nullptr ? status : &ignored;
    if (fxns != &g_SrcFxns || param == nullptr || param->size != sizeof(SrcCreateParam) ||
        param->workMem == nullptr || param->workMemSize < SRC_WORK_MEM_SIZE ||
        reinterpret_cast<uintptr_t>(param->workMem) % alignof(SrcState) != 0) {
        *result = SRC_ERR_PARAM;
        return nullptr;
    }
    if (param->channels != 1 || param->inRateIndex >= kSrcRateNum || param->outRateIndex >= kSrcRateNum ||
        AudioGetSampleRateByIdx(param->inRateIndex) % AudioGetSampleRateByIdx(param->outRateIndex) != 0) {
        *result = SRC_ERR_RATE;
        return nullptr;
    }
    SrcState *state = new (param->workMem) SrcState{};
    state->magic = kSrcMagic;
    state->inRateIndex = param->inRateIndex;
    state->ratio = AudioGetSampleRateByIdx(param->inRateIndex) / AudioGetSampleRateByIdx(param->outRateIndex);
    *result = SRC_OK;
    return state;
}

u32 SRC_Delete(void *handle)
{
    if (handle == nullptr) {
        return SRC_ERR_PARAM;
    }
    static_cast<SrcState *>(handle)->magic = 0;
    return SRC_OK;
}

u32 SRC_Process(void *handle, const SrcInput *in, SrcOutput *out)
{
    if (out != nullptr) {
        out->count = 0;
    }
    SrcState *state = static_cast<SrcState *>(handle);
    if (state == nullptr || state->magic != kSrcMagic || in == nullptr || out == nullptr ||
        (in->samples == nullptr && in->count != 0) || (out->samples == nullptr && out->capacity != 0)) {
        return SRC_ERR_PARAM;
    }
    if (in->rateIndex != state->inRateIndex) {
        return SRC_ERR_RATE;
    }
    if ((static_cast<u64>(state->pendingNum) + in->count) / state->ratio > out->capacity) {
        return SRC_ERR_OUTPUT;
    }
    u32 produced = 0;
    for (u32 i = 0; i < in->count; i++) {
        state->pendingSum += in->samples[i];
        if (++state->pendingNum == state->ratio) {
            out->samples[produced++] = static_cast<i16>(state->pendingSum / static_cast<i32>(state->ratio));
            state->pendingSum = 0;
            state->pendingNum = 0;
        }
    }
    out->count = produced;
    return SRC_OK;
}

u32 VadInit(void **handle)
{
    if (handle == nullptr) {
        return 1;
    }
    *handle = &g_vad;
    return 0;
}

u32 VadInterface(const i16 *samples, u32 frameSize, void *vad, float *probability)
{
    if (samples == nullptr || vad != &g_vad || probability == nullptr || frameSize != VAD_FRAME_LEN) {
        return 1;
    }
    double energy = 0.0;
    for (u32 i = 0; i < frameSize; i++) {
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    const float rms = static_cast<float>(sqrt(energy / frameSize));
    *probability = rms / (rms + kVadLevel);
    return 0;
}

u32 MosInit(const char *fftModel, const char *sigModel, const char *bakModel, void **model)
{
    (void)fftModel;
    (void)sigModel;
    (void)bakModel;
    if (model != nullptr) {
        *model = nullptr;
    }
    return 0;
}

u32 MosCalculateFFT(void *model, const float *samples, u32 count)
{
    (void)model;
    (void)samples;
    (void)count;
    return 0;
}

u32 MosCalculateSig(void *model, float *score)
{
    (void)model;
    (void)score;
    return 0;
}

u32 MosCalculateBak(void *model, float *score)
{
    (void)model;
    (void)score;
    return 0;
}

void MosDel(void *model)
{
    (void)model;
}

const void *AudioGetInCapacityByInPort(u32 inPort)
{
    (void)inPort;
    return nullptr;
}

u32 AudAoGetQueData(u32 outputEquip, AudAoDataReq *request, u32 itemParam)
{
    (void)request;
    (void)itemParam;
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]playback task not built: output %u", __func__,
                        outputEquip);
    return AUD_AO_GET_NO_DATA;
}

void AudResetAoDevSrcInfo(u32 output)
{
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]playback task not built: output %u", __func__, output);
}

u32 AudSetOutputUsed(u32 output, u32 used)
{
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]playback task not built: output %u used %u", __func__,
                        output, used);
    return AUD_AO_GET_OK;
}

u32 AudSetOutputEnable(u32 output, u32 enable)
{
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]playback task not built: output %u enable %u",
                        __func__, output, enable);
    return AUD_AO_GET_OK;
}

void AudioUpdateOutPortPlug(u32 port, u32 plugged)
{
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]device tables not built: port %u plug %u", __func__,
                        port, plugged);
}

}  // extern "C"
