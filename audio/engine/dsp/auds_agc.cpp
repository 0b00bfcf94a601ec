/*
 * The AGC adapter (auds_agc.h): the conference AGC set and the FAGC pair of
 * the microphone path, their tuning, and the choice of instance per frame.
 */
#include "auds_agc.h"

#include <string.h>

#include <mutex>

#include "agc.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "fagc.h"
#include "auds_queue.h"

// Keeps the gain control of the microphone path in one global record, g_audAgcInfo, holding three
// conference AGC instances (mono 48K, mono 16K, stereo 48K) and an optional FAGC pair. AudAgcInit
// clears the record, creates and tunes the instances and selects mono as the working channel
// count. AudAgcProcess refuses a frame whose channel count is not the working one, then uses the
// FAGC pair when bFagcOn is set and otherwise the conference instance that ConfAgcFor picks.
// g_confAgcLock keeps conference processing and deletion apart. AudAgcDel must come before another
// AudAgcInit, which overwrites the instance pointers without freeing anything.
#define AGC_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
// A macro like AGC_TRACE, so that __FILE__, __LINE__ and __func__ name the place that failed and
// not a shared helper.
#define AGC_NULL_TRACE(name) AGC_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

namespace {

// The effect levels and maximum gain index of every conference instance.
constexpr i16 swEfftLevelMax = 16000;
constexpr i16 swEfftLevelMin = 12000;
// Midway between the two thresholds: (12000 + 16000) / 2 = 14000. Move it along when they change.
constexpr i16 swEfftLevelMid = 14000;
constexpr u32 enMaxGain = 3;
// Keeps the low 15 bits, so the doubled value still fits a u16: 0x7FFF << 1 is 0xFFFE.
constexpr u16 kSmoothFactorMask = 0x7FFF;
constexpr u32 kFagcEnable = 1;

// A null instance pointer in this record means "not created"; ConfAgcFor and AudAgcDelConfAgc both
// rely on that.
AudAgcInfo g_audAgcInfo;

// Stores the word in one atomic step, so no half-written value appears. The relaxed order gives no
// promise about when other fields of the record become visible to another thread.
void SetWord(u32 *word, u32 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

// Tunes one conference instance; the first failure ends the tuning.
void AudAMAgcParam(AgcInstance *agc)
{
    // The status is read first because the same block is then sent with the set commands: fields
    // not assigned here go back as the instance reported them, and the new upRate is derived from
    // the reported one.
    AgcStatus status = {};
    if (AGC_Control(agc, AGC_CMD_GET_STATUS, &status) != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Get Agc Status Failed!", __func__);
        return;
    }
    status.highThreshold = swEfftLevelMax;
    status.lowThreshold = swEfftLevelMin;
    status.targetLevel = swEfftLevelMid;
    if (AGC_Control(agc, AGC_CMD_SET_LEVELS, &status) != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Set Effect Level Failed!", __func__);
        return;
    }
    status.maxGainIndex = enMaxGain;
    if (AGC_Control(agc, AGC_CMD_SET_MAX_GAIN_INDEX, &status) != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Set Max Gain Failed!", __func__);
        return;
    }
    // Doubles the reported rate after dropping bit 15: 0x1234 becomes 0x2468, while 0x9000 becomes
    // 0x2000.
    status.upRate = static_cast<u16>((status.upRate & kSmoothFactorMask) << 1);
    if (AGC_Control(agc, AGC_CMD_SET_RATES, &status) != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Set Smooth Factor Failed!", __func__);
    }
}

// The conference instance for a channel count and rate; null when there is
// none.
// The conference AGC's frame step, its deletion and the debug commands'
// control calls on the same instances, one at a time.
std::mutex g_confAgcLock;

// For mono, a rate index other than 16K selects the 48K instance. Stereo has a single instance, so
// its rate index is not looked at. The result is also null when the matching instance has not been
// created.
AgcInstance *ConfAgcFor(u32 chnNum, u32 sampleRateIdx)
{
    if (chnNum == AUD_AGC_CHN_MONO) {
        return sampleRateIdx == AUD_AGC_RATE_IDX_16K ? g_audAgcInfo.mono16kAgc : g_audAgcInfo.monoAgc;
    }
    return chnNum == AUD_AGC_CHN_STEREO ? g_audAgcInfo.stereoAgc : nullptr;
}

// Builds the settings of one FAGC instance from the XML configuration. cfg must not be null, which
// AudCreateFAGC ensures by stopping early. The casts to u16 reduce a value outside 0 to 65535
// modulo 65536.
FagcInstance *FagcCreate(u32 channels, const AudFagcCfg *cfg, u32 *status)
{
    FagcParams params = {};
    params.enable = kFagcEnable;
    params.mode = FAGC_MODE_ON;
    params.channels = channels;
    params.targetLevel = static_cast<u16>(cfg->target);
    params.compressGain = static_cast<u16>(cfg->compressGain);
    params.limiterEnable = cfg->limit;
    return FAGCCreate(&params, status);
}

}  // namespace

AudAgcInfo *AudGetAgcInfoPtr(void)
{
    return &g_audAgcInfo;
}

// Asks the kernel how much memory the rate and channel count need, allocates it and builds the
// instance inside it. On success the caller owns both the instance and *memory and must pass the
// two together to AudAgcDelete. On failure the result is null and *memory, if given, is null too,
// so there is nothing to release.
AgcInstance *AudAgcCreate(u32 chnNum, u32 sampleRateIdx, u32 frameLen, void **memory)
{
    if (memory == nullptr) {
        AGC_NULL_TRACE("ppvManualBase");
        return nullptr;
    }
    *memory = nullptr;
    if (chnNum > AUD_AGC_CHN_MAX) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Invalid ChnNum Num, Don't Support! chnNum = %d", __func__, chnNum);
        return nullptr;
    }
    u32 size = 0;
    u32 ret = AGC_GetUserChannelLength(sampleRateIdx, chnNum, &size);
    if (ret != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Alg Process Failed! ret=0x%x", __func__, ret);
        return nullptr;
    }
    void *block = AudMallocEx(size, __FILE__, __LINE__);
    if (block == nullptr) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Malloc Mem Failed! size=%d", __func__, size);
        return nullptr;
    }
    AgcParams params = {};
    params.bufSize = size;
    params.frameLength = frameLen;
    params.channels = chnNum;
    params.buf = block;
    params.rateIndex = sampleRateIdx;
    // The kernel works in the caller's block, so the block has to outlive the instance.
    params.memMode = AGC_MEM_CALLER;
    ret = AGC_OK;
    AgcInstance *agc = AGC_Create(&params, &ret);
    if (agc == nullptr) {
        // *memory has not been set yet, so this is the last chance to free the block.
        AudFreeEx(block, __FILE__, __LINE__);
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Create AGC Failed! Alg Process enErrorCode=0x%x", __func__, ret);
        return nullptr;
    }
    AGC_TRACE(AUD_TRACE_INFO, "[%s]Create AGC Success! chnNum = %d", __func__, chnNum);
    *memory = block;
    return agc;
}

// Deletes the instance before freeing the block it lives in; the reverse order would let
// AGC_Delete work on freed memory. If either pointer is null, nothing is released.
void AudAgcDelete(AgcInstance *agc, void *memory)
{
    if (agc == nullptr) {
        AGC_NULL_TRACE("handle");
        return;
    }
    if (memory == nullptr) {
        AGC_NULL_TRACE("pvManualBase");
        return;
    }
    (void)AGC_Delete(agc);
    AudFreeEx(memory, __FILE__, __LINE__);
}

// Fills the three conference slots in table order. If one creation fails, the instances made
// before it are deleted again, so the set is either complete or empty. Slots not reached must
// already be null, which the memset in AudAgcInit provides.
u32 AudAgcCreateConfAgc(void)
{
    // Stereo uses the same frame length as mono at 48K, so the length counts samples per channel.
    // Each failure text serves as a format string and needs exactly one %s, for __func__.
    const struct {
        u32 chnNum;
        u32 rateIdx;
        u32 frameLen;
        AgcInstance **agc;
        void **memory;
        const char *failure;
    } sets[] = {
        {AUD_AGC_CHN_MONO, AUD_AGC_RATE_IDX_48K, AUD_AGC_FRAME_48K, &g_audAgcInfo.monoAgc, &g_audAgcInfo.monoMem,
         "[%s]Create Mono Agc Failed!"},
        {AUD_AGC_CHN_MONO, AUD_AGC_RATE_IDX_16K, AUD_AGC_FRAME_16K, &g_audAgcInfo.mono16kAgc,
         &g_audAgcInfo.mono16kMem, "[%s]Create Mono 16K Agc Failed!"},
        {AUD_AGC_CHN_STEREO, AUD_AGC_RATE_IDX_48K, AUD_AGC_FRAME_48K, &g_audAgcInfo.stereoAgc,
         &g_audAgcInfo.stereoMem, "[%s]Create Stereo Agc Failed!"},
    };
    for (const auto &set : sets) {
        *set.agc = AudAgcCreate(set.chnNum, set.rateIdx, set.frameLen, set.memory);
        if (*set.agc == nullptr) {
            AGC_TRACE(AUD_TRACE_ERROR, set.failure, __func__);
            AudAgcDelConfAgc();
            return AUD_ENG_ERR_STEP_3;
        }
        // A tuning failure is only traced: the instance stays in use with whatever settings were
        // accepted before it.
        AudAMAgcParam(*set.agc);
    }
    AGC_TRACE(AUD_TRACE_INFO, "[%s]Create Conf Agc Sussess.", __func__);
    return AUD_ENG_OK;
}

// Copes with a partly filled set by skipping null slots, and clears the slots so that a second
// call finds nothing to delete.
void AudAgcDelConfAgc(void)
{
    struct {
        AgcInstance **agc;
        void **memory;
    } sets[] = {{&g_audAgcInfo.monoAgc, &g_audAgcInfo.monoMem},
                {&g_audAgcInfo.mono16kAgc, &g_audAgcInfo.mono16kMem},
                {&g_audAgcInfo.stereoAgc, &g_audAgcInfo.stereoMem}};
    // Waits for a running AGC_Process to finish before its memory is freed. The mutex is not
    // recursive, so a thread that holds AudAgcConfLock must not call this.
    std::lock_guard<std::mutex> hold(g_confAgcLock);
    for (auto &set : sets) {
        if (*set.agc != nullptr) {
            AudAgcDelete(*set.agc, *set.memory);
        }
        *set.agc = nullptr;
        *set.memory = nullptr;
    }
}

// Returns 0 both when the pair was created and when FAGC is switched off; a missing configuration
// counts as off. It returns 1 only when creating an instance fails.
u32 AudCreateFAGC(void)
{
    const AudFagcCfg *cfg = AudmGetFagcXml();
    const u32 configured = cfg != nullptr ? cfg->enable : 0;
    g_audAgcInfo.fagcCfg = configured;
    if (configured == 0) {
        SetWord(&g_audAgcInfo.bFagcOn, 0);
        return 0;
    }
    u32 status = FAGC_OK;
    FagcInstance *mono = FagcCreate(AUD_AGC_CHN_MONO, cfg, &status);
    if (mono == nullptr) {
        AGC_TRACE(AUD_TRACE_ERROR, "Create AGC-mono failed[%d]", status);
        return 1;
    }
    FagcInstance *stereo = FagcCreate(AUD_AGC_CHN_STEREO, cfg, &status);
    if (stereo == nullptr) {
        // The pair is kept whole: without stereo, mono is dropped as well and the record keeps its
        // old pointers.
        FAGCDel(mono);
        AGC_TRACE(AUD_TRACE_ERROR, "Create AGC-stereo failed[%d]", status);
        return 1;
    }
    g_audAgcInfo.fagcMono = mono;
    g_audAgcInfo.fagcStereo = stereo;
    // Set last, once both instances are in the record, because this flag makes AudAgcProcess
    // choose the pair.
    SetWord(&g_audAgcInfo.bFagcOn, 1);
    return 0;
}

u32 AudAgcInit(void)
{
    memset(&g_audAgcInfo, 0, sizeof(g_audAgcInfo));
    if (AudAgcCreateConfAgc() != AUD_ENG_OK) {
        return AUD_ENG_ERR_STEP_3;
    }
    if (AudCreateFAGC() != 0) {
        AGC_TRACE(AUD_TRACE_ERROR, "Create AGC failed");
        return AUD_ENG_ERR_STEP_3;
    }
    // Reached only when the conference set exists and FAGC is either ready or switched off.
    SetWord(&g_audAgcInfo.bEnableAgc, 1);
    SetWord(&g_audAgcInfo.enWorkChnNum, AUD_AGC_CHN_MONO);
    AGC_TRACE(AUD_TRACE_INFO, "[%s]Create AGC Success! Enable=%d Chn=%d", __func__, g_audAgcInfo.bEnableAgc,
              g_audAgcInfo.enWorkChnNum);
    return AUD_ENG_OK;
}

// Releases the conference set and the FAGC pair, then zeroes the record. With bFagcOn at 0 and the
// pointers null, a later AudAgcProcess for mono or stereo ends in AUD_ENG_ERR_BAD_VALUE and
// reaches no kernel.
void AudAgcDel(void)
{
    AudAgcDelConfAgc();
    // The FAGC pair goes too, or zeroing the record would lose it.
    FAGCDel(g_audAgcInfo.fagcMono);
    FAGCDel(g_audAgcInfo.fagcStereo);
    memset(&g_audAgcInfo, 0, sizeof(g_audAgcInfo));
    SetWord(&g_audAgcInfo.bEnableAgc, 0);
    SetWord(&g_audAgcInfo.enWorkChnNum, AUD_AGC_CHN_DELETED);
    AGC_TRACE(AUD_TRACE_INFO, "[%s]Del All AGC", __func__);
}

// Picks the mono or stereo instance from the given record and passes the kernel's own result code
// back unchanged. sampleNum is forwarded as it is, while the conference path multiplies it by the
// channel count.
u32 AudFagcProcess(AudAgcInfo *record, u32 chnNum, const i16 *in, i16 *out, u32 sampleNum)
{
    if (record == nullptr) {
        AGC_NULL_TRACE("agcInfo");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    FagcInstance *fagc = nullptr;
    if (chnNum == AUD_AGC_CHN_MONO) {
        fagc = record->fagcMono;
    } else if (chnNum == AUD_AGC_CHN_STEREO) {
        fagc = record->fagcStereo;
    } else {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return FAGCProcess(fagc, in, out, sampleNum);
}

u32 AudAgcProcess(u32 chnNum, const i16 *in, u32 sampleRateIdx, u32 sampleNum, i16 *out)
{
    if (in == nullptr) {
        AGC_NULL_TRACE("inBuf");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (out == nullptr) {
        AGC_NULL_TRACE("outBuf");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (chnNum > AUD_AGC_CHN_STEREO) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]No Support ChnNum Agc, chnNum=%d", __func__, chnNum);
        return AUD_ENG_ERR_STEP_2;
    }
    // Read once, so that the check, the choice of instance and the traces below agree on one
    // value.
    const u32 workChn = g_audAgcInfo.enWorkChnNum;
    // The caller has to follow AudAgcSetWorkChnNum: after AudAgcInit the working count is mono, so
    // a stereo frame is refused until it is changed.
    if (chnNum != workChn) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Invalid ChnNum,AGC Process Failed! enWorkChnNum=%d chnNum=%d", __func__,
                  workChn, chnNum);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // FAGC replaces the conference AGC for the frame, even when it fails; there is no fallback and
    // sampleRateIdx plays no part.
    if (g_audAgcInfo.bFagcOn != 0) {
        const u32 ret = AudFagcProcess(&g_audAgcInfo, workChn, in, out, sampleNum);
        if (ret != 0) {
            AGC_TRACE(AUD_TRACE_ERROR, "[%s]FAGCProcess failed. ret[%d]", __func__, ret);
        }
        return ret;
    }
    AgcInstance *agc = ConfAgcFor(chnNum, sampleRateIdx);
    if (agc == nullptr) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Get AGC Handle Failed! enWorkChnNum=%d chnNum=%d, AGC Process Failed!",
                  __func__, workChn, chnNum);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // chnNum is 1 or 2 and sampleNum a u32: the product cannot wrap.
    std::lock_guard<std::mutex> hold(g_confAgcLock);
    if (AGC_Process(agc, in, chnNum * sampleNum, out) != AGC_OK) {
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

// Lets code that controls a conference instance keep AudAgcProcess out meanwhile. Pair it with
// AudAgcConfUnlock on the same thread, and do not call AudAgcProcess or AudAgcDelConfAgc in
// between, since they take the same mutex.
void AudAgcConfLock(void)
{
    g_confAgcLock.lock();
}

void AudAgcConfUnlock(void)
{
    g_confAgcLock.unlock();
}

// Stores the value as given, without reducing it to 0 or 1; setting the current value again is a
// success without a write.
u32 AudAgcEnable(u32 enable)
{
    if (enable == g_audAgcInfo.bEnableAgc) {
        AGC_TRACE(AUD_TRACE_INFO, "[%s]Cur AGC Enable Status is %d, don't Set!", __func__, enable);
        return AUD_ENG_OK;
    }
    SetWord(&g_audAgcInfo.bEnableAgc, enable);
    AGC_TRACE(AUD_TRACE_INFO, "AGC Status Is Change, bEnableAgc=%d", enable);
    return AUD_ENG_OK;
}

// Changes only which channel count AudAgcProcess accepts and which instance is chosen; nothing is
// created or deleted here. A rejected count leaves the old one in force.
u32 AudAgcSetWorkChnNum(u32 chnNum)
{
    if (chnNum > AUD_AGC_CHN_MAX) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Bad ChnNum[%d], Set AGC ChnNum Failed!", __func__, chnNum);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (chnNum == g_audAgcInfo.enWorkChnNum) {
        AGC_TRACE(AUD_TRACE_INFO, "[%s]Cur AGC enWorkChnNum[0x%x], don't Set!", __func__, chnNum);
        return AUD_ENG_OK;
    }
    SetWord(&g_audAgcInfo.enWorkChnNum, chnNum);
    AGC_TRACE(AUD_TRACE_INFO, "[%s]AGC ChnNum Status Is Change, chnNum=%d", __func__, chnNum);
    return AUD_ENG_OK;
}

// Reads the average gain from the conference instance that matches the working channel count and
// the given rate index. The FAGC pair is not consulted.
u32 AudAgcGetAvgGain(u32 *gain, u32 sampleRateIdx)
{
    if (gain == nullptr) {
        AGC_NULL_TRACE("avgGainPtr");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 workChn = g_audAgcInfo.enWorkChnNum;
    if (workChn != AUD_AGC_CHN_MONO && workChn != AUD_AGC_CHN_STEREO) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Invalid AGC Work Mode[0x%x], Get AVG GAIN Failed!", __func__, workChn);
        *gain = 0;
        return AUD_ENG_ERR_NULL_PTR;
    }
    AgcInstance *agc = ConfAgcFor(workChn, sampleRateIdx);
    if (agc == nullptr) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Invalid AGC Handle, Get Avg Gain Failed! enWorkChnNum[0x%x]", __func__,
                  workChn);
        return AUD_ENG_ERR_STEP_3;
    }
    AgcStatus status = {};
    const u32 ret = AGC_Control(agc, AGC_CMD_GET_AVERAGE_GAIN, &status);
    if (ret != AGC_OK) {
        AGC_TRACE(AUD_TRACE_ERROR, "[%s]Get Avg Gain Failed! ret[0x%x]", __func__, ret);
        *gain = 0;
        return AUD_ENG_ERR_NULL_PTR;
    }
    *gain = status.averageGain;
    return AUD_ENG_OK;
}
