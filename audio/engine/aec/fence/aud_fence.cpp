/*
 * The voice fence (aud_fence.h): availability, initialisation, the two-call
 * block pipeline around the fence model, the 30-block status vote with its
 * report to the master control, and the MCSE model functions.
 */
#include <math.h>
#include <string.h>

#include "acm_resample.h"
#include "apa_lib.h"
#include "aud_absent_algo.h"
#include "aud_apa_data.h"
#include "aud_dev_cfg.h"
#include "aud_fence_internal.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_am_data.h"
#include "os_log.h"
#include "secbnd.h"


// Runs the voice fence on blocks put together from two FenceProcess calls, and holds the MCSE
// model's handle and settings. An odd-numbered call only stores its samples and returns the half
// kept from the previous block; an even one runs the model, the post-processing and the status
// vote, returns the first half and keeps the second, so the audio lags by one call. The parity of
// fenceProCount selects the half. AudsFenceInit resets that count and the settings, while
// AudsFenceModelInit must have set the model handle before the model can run.
AudFenceInfo g_stFenceInfo;
// Filled half by half by two successive FenceProcess calls and read by the model once both halves
// are in.
FenceModelInput g_stFenceModelIn;

namespace {

// Three bands of 256: the second half of the last processed block.
float g_fenceCarry[AUD_FENCE_BANDS][AUD_FENCE_CALL_SAMPLES];
alignas(8) u8 g_fenceWork[AUD_FENCE_WORK_BYTES];

AudMcseStatus g_mcseStatus;
void *g_mcseHandle;

constexpr u32 kSrcChannels = 1;
// The rates are passed to AcmSrc_Create as codes, not in hertz.
constexpr u32 kSrcRate16k = 1;
constexpr u32 kSrcRate48k = 5;
constexpr u32 kSrcLongestMs = 32;
constexpr u32 kSrcSampleBytes = 2;
constexpr u32 kChannelsAllowed = AUD_FENCE_MAX_CHANNELS;

// Relaxed access gives a whole value of the word but no ordering with its neighbours, so a reader
// must not conclude from one field that another is already up to date.
template <typename T> T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

template <typename T> void Store(T &word, T value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}

// Offset and stride are in bytes, so the sum is formed on a byte pointer before the cast to float.
float *ChannelData(void *frame, u32 c)
{
    return reinterpret_cast<float *>(static_cast<u8 *>(frame) + AUD_FENCE_CHN_DATA_OFFSET +
                                     static_cast<size_t>(AUD_FENCE_CHN_STRIDE) * c);
}

// Drops the fraction, so 1.9 becomes 1 and -1.9 becomes -1. The limits are tested before the cast
// because converting a float outside the target range is undefined.
i16 TruncI16(float v)
{
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<i16>(v);
}

void AudsFenceInfoCapInit()
{
    AudApaChnManage *chn = AudsGetApaChnManage();
    // An even count makes the next FenceProcess call fill the first half of a block.
    Store(chn->fenceProCount, 0u);
    Store(chn->fenceGrade, AUD_FENCE_GRADE_INIT);
    AudFenceInfo &f = g_stFenceInfo;
    Store(f.reportCount, 0u);
    f.blockNum = 0;
    const AudFenceCfg *cfg = AudmGetFenceCfg();
    Store(f.deviceFenceCap, cfg != nullptr ? cfg->enable : 0u);
    // 6 dB gives a factor of about 2. 0 dB, like a missing configuration, gives exactly 1, which
    // lets FenceProcess skip the scaling.
    f.gain = cfg != nullptr ? powf(10.0f, cfg->gainDB / 20.0f) : 1.0f;
    // Comes after deviceFenceCap is stored, because AudsGetFenceCapOfLimit reads it.
    Store(f.lastCapResult, AudsGetFenceCapOfLimit());
}

// Step 3 of the main step: S and R of the post-processing.
void FenceTakeSignals()
{
    FencePostInfo &post = g_stFencePostInfo;
    for (u32 i = 0; i < AUD_FENCE_BLOCK_SAMPLES; i++) {
        post.inS[i] = TruncI16(g_stFenceModelIn.bands[0][0][i]);
        post.refR[i] = TruncI16(g_stFenceModelIn.fourth[0][i]);
    }
}

void FenceMainProcess()
{
    AudFenceInfo &f = g_stFenceInfo;
    // Counted before the vote, which files this block's statuses at blockNum - 1.
    f.blockNum++;
    if (f.modelHandle == nullptr) {
        // every block meets the missing model: once a minute, with the count
        OS_LOG_EVERY(FENCE_LOG, OS_LOG_STEADY_PERIOD_MS, AUD_LOG_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!",
                     "FenceMainProcess", "modelProcess");
        return;
    }
    FencePostInfo &post = g_stFencePostInfo;
    f.modelScratch = 0.0f;
    // The work area is cleared for each block, so nothing in it carries over from the block
    // before.
    memset(g_fenceWork, 0, sizeof(g_fenceWork));
    (void)AbProcessAbResTwoCall(f.modelHandle, &g_stFenceModelIn.bands[0][0][0], &g_stFenceModelIn.fourth[0][0],
                                post.outF, post.outA, g_fenceWork, 0, post.outB, post.outC,
                                Load(AudsGetApaChnManage()->fenceGrade));
    FenceTakeSignals();
    FenceNoiseCapture();
}

}  // namespace

extern "C" {

void FenceReportStatusStrategy(void)
{
    AudFenceInfo &f = g_stFenceInfo;
    const FencePostInfo &post = g_stFencePostInfo;
    // blockNum - 1 is used as an index below, so 0 and values beyond the window are turned away
    // and the window starts again.
    if (f.blockNum == 0 || f.blockNum > AUD_FENCE_VOTE_BLOCKS) {
        f.blockNum = 0;
        return;
    }
    f.statusA[f.blockNum - 1] = static_cast<i16>(post.statusA);
    f.statusB[f.blockNum - 1] = static_cast<i16>(post.statusB);
    if (f.blockNum % AUD_FENCE_VOTE_BLOCKS != 0) {
        return;
    }
    // A muted microphone overrides the vote: the collected window is dropped and silence reported.
    if (Load(g_stAutoMixerInfo.micMute) != 0) {
        f.blockNum = 0;
        AudFenceVadReport(AUD_FENCE_REPORT_SILENT);
        return;
    }
    u32 speech = 0;
    u32 silent = 0;
    // A counts as speech with B at 1 and as silence with B at 0, when A is 1; A at 2 is silence
    // whatever B says. Other pairs support neither side but still fill a place in the window,
    // which makes the unsure report more likely.
    for (u32 i = 0; i < AUD_FENCE_VOTE_BLOCKS; i++) {
        if (f.statusA[i] == 1 && f.statusB[i] == 1) {
            speech++;
        } else if (f.statusA[i] == 2 || (f.statusA[i] == 1 && f.statusB[i] == 0)) {
            silent++;
        }
    }
    u32 report = AUD_FENCE_REPORT_UNSURE;
    if (speech > AUD_FENCE_VOTE_MAJORITY) {
        report = AUD_FENCE_REPORT_SPEECH;
    } else if (silent > AUD_FENCE_VOTE_MAJORITY) {
        report = AUD_FENCE_REPORT_SILENT;
    }
    AudFenceVadReport(report);
    Store(f.reportStatus, report);
    f.blockNum = 0;
}

u32 AudsGetFenceCapOfLimit(void)
{
    const AudFenceInfo &f = g_stFenceInfo;
    const AudApaInfo *apa = AudsGetApaInfo();
    // The device must support the fence and its switch must be enabled; a microphone array, a USB
    // microphone or a line input in the 3A rules it out.
    if (Load(f.deviceFenceCap) == 0 || Load(apa->MicArrNum) != 0 || Load(apa->usbMicNum) != 0 ||
        Load(apa->LineIn3A) != 0 || Load(f.switchFenceEnable) == 0) {
        return 0;
    }
    // Stereo mode stands in the way only while encoding is running.
    if (Load(apa->WorkMode) == STEREO_WORK_MODE && Load(apa->isEncoding) != 0) {
        return 0;
    }
    return 1;
}

u32 AudsGetFenceCap(void)
{
    return AudsGetFenceCapOfLimit() != 0 && Load(AudsGetApaChnManage()->fenceSwitch) != 0 ? 1u : 0u;
}

void AudsFenceInit(void)
{
    AudsFenceInfoCapInit();
    if (AudsFencePostInfoInit() != 0) {
        return;
    }
    // A repeated initialisation keeps the resampler that already exists.
    if (g_stFenceInfo.src == nullptr) {
        g_stFenceInfo.src = AcmSrc_Create(kSrcChannels, kSrcRate16k, kSrcRate48k, kSrcLongestMs, kSrcSampleBytes);
    }
}

void AudsFenceModelInit(void)
{
    AudFenceInfo &f = g_stFenceInfo;
    const AudFenceCfg *cfg = AudmGetFenceCfg();
    if (cfg == nullptr || cfg->enable == 0 || Load(f.modelInited) != 0) {
        return;
    }
    if (AbSetModelPath() != 0) {
        FENCE_LOG(AUD_LOG_ERROR, "Fence Model Path Fail");
    }
    if (AccousticBaffleInitResTwoCall(&f.modelHandle) != 0) {
        FENCE_LOG(AUD_LOG_ERROR, "Fence Model Init Fail");
        return;
    }
    if (FenceAnsInit(&f) != 0) {
        FENCE_LOG(AUD_LOG_ERROR, "Fence Ans Init Fail");
        return;
    }
    if (FenceAnsClearEq(&f) != 0) {
        FENCE_TRACE(AUD_TRACE_ERROR, "[%s]FENCE SET AO ANS EQ FALSE FAILED!", __func__);
    }
    // Set only after the model and its noise suppression are ready, so a call after a failure
    // tries again while a call after success returns early.
    Store(f.modelInited, 1u);
    FENCE_LOG(AUD_LOG_INFO, "Fence Model Init Success!");
}

u32 FenceProcess(void *frame, u32 channels)
{
    // Refused before anything is stored or counted, so a bad call does not disturb the pairing of
    // halves.
    if (frame == nullptr || channels > kChannelsAllowed) {
        return 0;
    }
    AudFenceInfo &f = g_stFenceInfo;
    if (f.gain != 1.0f) {
        for (u32 c = 0; c < channels; c++) {
            float *data = ChannelData(frame, c);
            // One multiplication covers everything ahead of the fourth signal, which is scaled
            // separately below.
            ApaFloatMulA(data, data, AUD_FENCE_FOURTH_OFFSET, f.gain);
        }
        if (channels > 0) {
            float *fourth = ChannelData(frame, 0) + AUD_FENCE_FOURTH_OFFSET;
            ApaFloatMulA(fourth, fourth, AUD_FENCE_CALL_SAMPLES, f.gain);
        }
    }
    AudApaChnManage *chn = AudsGetApaChnManage();
    const u32 count = Load(chn->fenceProCount);
    // With count 0 the samples go to the first half of the block, with count 1 to the second, and
    // so on in turn.
    const u32 half = (count % 2 == 0) ? 0 : AUD_FENCE_CALL_SAMPLES;
    for (u32 c = 0; c < channels; c++) {
        const float *data = ChannelData(frame, c);
        for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
            memcpy(&g_stFenceModelIn.bands[c][b][half], data + b * AUD_FENCE_BAND_VALUES,
                   AUD_FENCE_CALL_SAMPLES * sizeof(float));
        }
        memcpy(&g_stFenceModelIn.fourth[c][half], data + AUD_FENCE_FOURTH_OFFSET,
               AUD_FENCE_CALL_SAMPLES * sizeof(float));
    }
    const u32 next = count + 1;
    Store(chn->fenceProCount, next);
    // A call without channels still advances the count, but there is no channel 0 to write to.
    if (channels == 0) {
        return 1;
    }
    float *chn0 = ChannelData(frame, 0);
    if (next % 2 != 0) {
        for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
            memcpy(chn0 + b * AUD_FENCE_BAND_VALUES, g_fenceCarry[b], sizeof(g_fenceCarry[b]));
        }
        return 1;
    }
    // The order matters: the post-processing works on the signals taken after the model ran, and
    // the vote needs this block's statuses.
    FenceMainProcess();
    FencePostProcess(chn0);
    FenceReportStatusStrategy();
    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
        // Taken after the post-processing, so the next call returns finished samples; the first
        // half goes out with this frame.
        memcpy(g_fenceCarry[b], chn0 + b * AUD_FENCE_BAND_VALUES + AUD_FENCE_CALL_SAMPLES, sizeof(g_fenceCarry[b]));
    }
    return 1;
}

void AudFenceVadReport(u32 status)
{
    AudioMsg msg = {};
    msg.msgId = MSG_FENCE_VAD;
    msg.sdwParam1 = status;
    (void)AudsSendSimpleMsgToAudmCtrl(&msg);
    // The result of sending is ignored, so this counts attempts and not deliveries.
    Store(g_stFenceInfo.reportCount, Load(g_stFenceInfo.reportCount) + 1);
}

u32 AudsMcseModelInit(void)
{
    // An existing model is kept and reported as success, without reading the configuration again.
    if (g_mcseHandle != nullptr) {
        return 0;
    }
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    if (cfg == nullptr) {
        return 1;
    }
    Store(AudsGetApaChnManage()->mcseGain, powf(10.0f, cfg->mcseGainDb / 20.0f));
    g_mcseStatus.maskBands = cfg->splitCount;
    // A failed copy is logged and the initialisation goes on with the remaining fields.
    if (memcpy_s(g_mcseStatus.maskSplit, sizeof(g_mcseStatus.maskSplit), cfg->splitPoints, sizeof(cfg->splitPoints)) !=
        0) {
        FENCE_LOG(AUD_LOG_ERROR, "maskSplit cpy error");
    }
    if (memcpy_s(g_mcseStatus.maskMode, sizeof(g_mcseStatus.maskMode), cfg->splitMasks, sizeof(cfg->splitMasks)) != 0) {
        FENCE_LOG(AUD_LOG_ERROR, "maskMode cpy error");
    }
    if (memcpy_s(g_mcseStatus.mask, sizeof(g_mcseStatus.mask), cfg->splitGains, sizeof(cfg->splitGains)) != 0) {
        FENCE_LOG(AUD_LOG_ERROR, "mask cpy error");
    }
    void *handle = McseCreate(cfg->mcseMode, cfg->mcseDrbMode, cfg->mcseResModel, cfg->mcseInLen, cfg->mcseOutLen);
    if (handle == nullptr) {
        return 1;
    }
    g_mcseHandle = handle;
    (void)McseControl(handle, AUD_MCSE_CMD_SET_MASK, &g_mcseStatus);
    // The beam fields are filled in before the beam command, which takes the same status block as
    // the mask command.
    g_mcseStatus.existBeam = cfg->existBeam;
    g_mcseStatus.basicIdx = cfg->basicIdx;
    return McseControl(handle, AUD_MCSE_CMD_SET_BEAM, &g_mcseStatus);
}

u32 SetMcseMask(void)
{
    if (g_mcseHandle == nullptr) {
        return 1;
    }
    return McseControl(g_mcseHandle, AUD_MCSE_CMD_SET_MASK, &g_mcseStatus);
}

// Hands out the live block, not a copy. Changes to the mask fields are passed to the model by
// SetMcseMask.
AudMcseStatus *GetMcseStatus(void)
{
    return &g_mcseStatus;
}

u32 McseCallBack(void *data, u32 length)
{
    if (data == nullptr || g_mcseHandle == nullptr) {
        return 1;
    }
    return McseProcess(g_mcseHandle, data, length);
}

}  // extern "C"
