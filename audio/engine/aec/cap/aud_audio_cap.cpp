/*
 * The audio capability record (aud_audio_cap.h) and the Android task's
 * fence queries.
 */
#include "aud_audio_cap.h"

#include <string.h>

#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_sd_locn.h"
#include "os_msg.h"

// A macro rather than a function, so that __FILE__ and __LINE__ name the place that logs.
#define CAP_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
// This only logs; the caller still has to return by itself. The name is passed as a string.
#define CAP_CHECK_PTR(name) CAP_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

namespace {

// Acts as the ceiling for later changes: a slot that is 0 here cannot be switched on by
// AudAMSetAudioCap. Only AudAMInitAudioCap writes it.
AudAudioCap g_cfgAudioCap;
// AudAMGetAudioCap hands out its address, so holders of that pointer see later changes and must
// access the slots atomically as well.
AudAudioCap g_curAudioCap;

// Relaxed order keeps each slot whole but promises nothing between slots, so a reader can see one
// slot already changed and another not yet.
u32 Load(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

void Store(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// Reduces a configured level to on or off, so a dnndenoise of 5 becomes 1.
u32 Bit(u32 v)
{
    return v != 0 ? 1u : 0u;
}

// A copy of the current record taken slot by slot, with slot 1 the fence
// capability limit.
AudAudioCap Snapshot()
{
    AudAudioCap out = {};
    for (u32 k = 0; k < AUD_CAP_SLOTS; k++) {
        out.slot[k] = Load(g_curAudioCap.slot[k]);
    }
    // The limit goes into the copy only. The stored slot 1 can therefore still read 1 while a
    // response carries 0.
    out.slot[AUD_CAP_FENCE] = AudsGetFenceCapOfLimit() & 0xFFu;
    return out;
}

u32 SendWord(TagMsgBlock *osMsg, u32 word)
{
    return OsMsgSynSendResp(osMsg, &word, sizeof(word));
}

}  // namespace

extern "C" {

void AudAMInitAudioCap(void)
{
    AudAudioCap cfg = {};
    // Without this configuration both records become all zero, which also makes every later
    // request to switch a feature on end at 0.
    const AudDnnCfg *dnn = AudmGetDnnCfgInfo();
    if (dnn == nullptr) {
        CAP_CHECK_PTR("cfg");
        for (u32 k = 0; k < AUD_CAP_SLOTS; k++) {
            Store(g_cfgAudioCap.slot[k], 0);
            Store(g_curAudioCap.slot[k], 0);
        }
        return;
    }
    cfg.slot[AUD_CAP_SDLOCN] = AudmGetSdlocnEnable();
    const AudFenceCfg *fence = AudmGetFenceCfg();
    cfg.slot[AUD_CAP_FENCE] = fence != nullptr ? fence->enable : 0u;
    // Slots 2 to 5 have no configuration switch and are offered whenever the DNN configuration can
    // be read.
    for (u32 k = 2; k <= 5; k++) {
        cfg.slot[k] = 1;
    }
    // The three AI slots need the general support flag as well: dnnres 1 with support 0 gives 0.
    const bool support = dnn->support != 0;
    cfg.slot[AUD_CAP_AI_RES] = support ? Bit(dnn->dnnres) : 0u;
    cfg.slot[AUD_CAP_AI_DENOISE] = support ? Bit(dnn->dnndenoise) : 0u;
    cfg.slot[AUD_CAP_AI_DEREVERB] = support ? Bit(dnn->dnndereverb) : 0u;
    // The sense is inverted here: a configured value of 0 gives 1, and any other value gives 0.
    cfg.slot[AUD_CAP_WATERMARK] = AudmGetWaterMarkEnable() == 0 ? 1u : 0u;
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    cfg.slot[AUD_CAP_MCSE] = apa != nullptr ? apa->mcseSwitch : 0u;
    for (u32 k = 0; k < AUD_CAP_SLOTS; k++) {
        Store(g_cfgAudioCap.slot[k], cfg.slot[k]);
        Store(g_curAudioCap.slot[k], cfg.slot[k]);
    }
}

AudAudioCap *AudAMGetAudioCap(void)
{
    return &g_curAudioCap;
}

const AudAudioCap *AudAMGetCfgAudioCap(void)
{
    return &g_cfgAudioCap;
}

u32 AudAudioCapReport(const AudAudioCap *record)
{
    if (record == nullptr) {
        CAP_CHECK_PTR("capAbilityPtr");
        return 0xEF000u;
    }
    // The master takes the record as the message's data: a copy, so the
    // report holds what was current when it was sent.
    AudAudioCap copy = {};
    // Loads slot by slot because the record passed in may be the live one, which other tasks can
    // change meanwhile.
    for (u32 k = 0; k < AUD_CAP_SLOTS; k++) {
        copy.slot[k] = Load(record->slot[k]);
    }
    AudioMsg msg = {};
    msg.msgId = MSG_AUDIO_CAP;
    // The message carries the address of a local, which is valid only until this function returns,
    // and its size of 44 bytes.
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(&copy);
    msg.sdwParam2 = sizeof(copy);
    return AudsSendDataMsgToAudmCtrl(&msg);
}

u32 AudAudioCapReportCurrent(void)
{
    // Unlike Snapshot, this overwrites the stored slot, so a fence just switched on reads 0 again
    // if the limit is 0.
    Store(g_curAudioCap.slot[AUD_CAP_FENCE], AudsGetFenceCapOfLimit() & 0xFFu);
    return AudAudioCapReport(&g_curAudioCap);
}

void AudAMSetAudioCap(const AudioMsg *msg)
{
    if (msg == nullptr) {
        CAP_CHECK_PTR("msgPtr");
        return;
    }
    // The slot is compared at full width before it is narrowed to 32 bits, so a large value cannot
    // wrap round to a valid index. Slots 0 to 10 pass and 11 is refused.
    if (msg->sdwParam1 >= AUD_CAP_SLOTS) {
        CAP_TRACE(AUD_TRACE_INFO, "[%s]Type Invalid %u", __func__, static_cast<u32>(msg->sdwParam1));
        return;
    }
    const u32 slot = static_cast<u32>(msg->sdwParam1);
    const u32 old = Load(g_curAudioCap.slot[slot]);
    // With slot 8 configured as 0, a request for on logs "8, 0->0"; for an offered slot any
    // non-zero sdwParam2 stores 1.
    const u32 value = Load(g_cfgAudioCap.slot[slot]) != 0 ? Bit(static_cast<u32>(msg->sdwParam2 != 0)) : 0u;
    Store(g_curAudioCap.slot[slot], value);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "AM SetAudioCap: %u, %u->%u", slot, old, value);
    // Only slots 0 and 1 also drive a live switch and cause a report. The others return early, and
    // the master control sees their change in the next record it is sent.
    if (slot == AUD_CAP_SDLOCN) {
        AudSdlocnSetLocnSwitch(value);
    } else if (slot == AUD_CAP_FENCE) {
        // The switch is set before the report below because the limit read there depends on it.
        __atomic_store_n(&g_stFenceInfo.switchFenceEnable, value, __ATOMIC_RELAXED);
    } else {
        return;
    }
    (void)AudAudioCapReportCurrent();
}

u32 AudAMGetAudioCapRsp(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        CAP_CHECK_PTR("msgPtr");
        return 1;
    }
    // One snapshot serves both the answer and the log line, so the two agree even if a slot
    // changes in between.
    const AudAudioCap rsp = Snapshot();
    const u32 ret = OsMsgSynSendResp(osMsg, &rsp, sizeof(rsp));
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             "AM AudAMGetAudioCapRsp, fence vad enable : %d, water mark enable : %d, ai_denoise : %d, ret : %x",
             static_cast<int>(rsp.slot[AUD_CAP_FENCE]), static_cast<int>(rsp.slot[AUD_CAP_WATERMARK]),
             static_cast<int>(rsp.slot[AUD_CAP_AI_DENOISE]), ret);
    return ret;
}

u32 AudAMAndGetFencdVad(TagMsgBlock *osMsg)
{
    const u32 ret = SendWord(osMsg, Load(g_stFenceInfo.reportStatus));
    CAP_TRACE(AUD_TRACE_INFO, "[%s]resp OsMsgSynSendResp ok, ret[0x%x]", __func__, ret);
    return ret;
}

u32 AudAMAndGetFencdCap(TagMsgBlock *osMsg)
{
    // This answers from AudsGetFenceCap, a separate query from the limit that fills slot 1, and
    // keeps only its low byte.
    const u32 ret = SendWord(osMsg, AudsGetFenceCap() & 0xFFu);
    CAP_TRACE(AUD_TRACE_INFO, "[%s]resp OsMsgSynSendResp ret[0x%x]", __func__, ret);
    return ret;
}

void AudAMProAndroidMsg(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        CAP_CHECK_PTR("osMsg");
        return;
    }
    switch (osMsg->msgId) {
        case MSG_GET_FENCE_VAD:
            (void)AudAMAndGetFencdVad(osMsg);
            break;
        case MSG_GET_FENCE_CAP:
            (void)AudAMAndGetFencdCap(osMsg);
            break;
        // An unknown id gets no response, so the synchronous sender waits until its own timeout.
        default:
            CAP_TRACE(AUD_TRACE_ERROR, "[%s]AudAMProAndroidMsg UnSupport Msg, AM Pro Failed! MsgID[0x%x]", __func__,
                      osMsg->msgId);
            break;
    }
}

}  // extern "C"
