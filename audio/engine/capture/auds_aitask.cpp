/*
 * The capture task AUDAI: its entry and initialisation, the HAL-in library
 * binding by name, the message handler, and the capture frame run once per
 * MSG_AI_WRITE: one work frame of every live input out of its capture queue
 * (or its jitter buffer), then gains, meters and the posts to every
 * consumer (auds_aitask_send.cpp).
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "acm_resample.h"
#include "aud_common.h"
#include "aud_dev_table.h"
#include "aud_dyn_library.h"
#include "aud_hal_ai.h"
#include "aud_iir_filter.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_internal.h"
#include "auds_android.h"
#include "auds_aitask_msg.h"
#include "auds_ctrl.h"
#include "auds_mic_array.h"
#include "auds_queue.h"
#include "nae_ctrl.h"
#include "os_file.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

constexpr u32 kInitRetrySeconds = 1;
constexpr u32 kBeamQueMin = 4;  // beamforming: array and line inputs wait for four nodes
constexpr u32 kHalLogLine = 2048;
constexpr u32 kMicHpFilterType = 0;

u64 NowMs()
{
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}

u64 NowUs()
{
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

// ---- the HAL-in library's callback table ----
u32 HalTransData(const AudAiTransMsg *message, u32 dstCpuId, u32 dstTask)
{
    (void)dstCpuId;
    if (message == nullptr) {
        AI_CHECK_PTR(message, "message");
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudioMsg msg = {};
    msg.msgId = static_cast<u16>(message->msgId);
    msg.sdwParam1 = reinterpret_cast<u64>(message->data);
    msg.sdwParam2 = message->length;
    return AudsMscTransferDataMsgGeneric(&msg, 0, dstTask);
}

void HalPortChange(u32 inputPort, u32 kind, u32 value)
{
    AudProcInputPortChangesEvent(inputPort, kind, value);
}

void HalUsbCard(u32 inputPort, u32 cardNumber)
{
    AudSetUsbMicCardId(inputPort, cardNumber);
}

u32 HalDebugSend(u32 requestA, u32 requestB, const char *text, u32 length)
{
    AudioDebugSend(requestA, requestB, text, length);
    return 0;
}

AudAiCallbackFuncs CallbackTable()
{
    AudAiCallbackFuncs table = {};
    table.putFrameFunc = AIAdaptPutFrame;
    table.driveAiFunc = AIAdaptDriveAI;
    table.setAIMapFunc = AIAdaptAIMapConctrl;
    table.rcvCmdFromAllMicFunc = AudMicRcvCmdFromAllMic;
    table.micTestShowFunc = AudMicTestShowRcv;
    table.transDataFunc = HalTransData;
    table.getMasterCpuIDFunc = AudsGetMasterCpuID;
    table.micAckDriverFunc = reinterpret_cast<AudHalUnusedFunc>(AudMicAckDriver);
    table.postMicCmdFunc = AudMicPostCmd;
    table.logFunc = AudsHalAILog;
    table.inputPortChangeFunc = HalPortChange;
    table.setUsbMicCardIdFunc = HalUsbCard;
    table.naeOnDebugFunc = reinterpret_cast<AudHalUnusedFunc>(NAEOnDebug);
    table.resetIisEventFunc = reinterpret_cast<AudHalUnusedFunc>(AudsResetIisEvent);
    table.debugSendFunc = HalDebugSend;
    return table;
}

// ---- initialisation ----
void AudAIInitInputInfo()
{
    const i32 unity = AudioGetGainValQ13(0.0f);
    for (u32 i = 0; i < AUD_AI_CHN_NUM; i++) {
        AudAIInPortInfo &p = g_stAIProInfo.inPort[i];
        p.bEnable = 1;
        p.UserGain = 0;
        p.DftGain = 0;
        p.AdaptGain = 0.0f;
        p.GainVal = unity;
        p.vol.frames = AUD_VOL_MAX_FRAMES;
        if (i >= AUD_AI_CHN_MICARR_FIRST && i <= AUD_AI_CHN_MICARR_LAST) {
            p.DftGain = AUD_AI_MICARR_DFT_GAIN;
            p.GainVal = AudioGetGainValQ13(static_cast<float>(AUD_AI_MICARR_DFT_GAIN));
        }
    }
    memset(g_stAIProInfo.bKey, 1, sizeof(g_stAIProInfo.bKey));
}

void AudAIInitProInfo()
{
    AudAIProInfo &info = g_stAIProInfo;
    memset(&info, 0, sizeof(info));
    info.terminalType = AUDS_TERMINAL_TYPE_NONE;
    info.enEffectMicType = 1;
    info.enAIInputDev = 5;
    info.upStreamPort = 0;
    info.muteMode = AudmGetMuteMode();
    AudAIInitInputInfo();
    (void)AudInitBeamForm();
    AudAIAuxApaInit();
    AudAICreatePlcHandler();
    info.ptMicIIRFilterHandle = IIRFilterCreate(kMicHpFilterType, AUD_AI_WORK_RATE_INDEX);
    info.micHpSwitch = 1;
    if (info.ptMicIIRFilterHandle == nullptr) {
        AI_ERR("[%s]AudAIInitProInfo Failed!, ret[0x%x]", __func__, AUD_ENG_ERR_NULL_PTR);
    }
}

// The task's frame step for one input: one node out of its capture queue
// into the work buffers.
void AudAIGetDataFromQue(u32 inputId, u32 queue)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    const u32 chn = node->channelNum < AUD_AI_MAX_CHN ? node->channelNum : AUD_AI_MAX_CHN;
    const u32 bps = node->frameWord[AI_NODE_BPS_WORD];
    const u8 *payload = AiNodeData(node);
    const u32 capacity = AiNodeCapacity(node);
    const u32 work = AUD_AI_WORK_SAMPLES;
    if (queue >= Q_AI_MIC1_F && queue < Q_AI_MIC1_F + AUD_AI_MIC_NUM) {
        i32 *bf = g_stAIProInfo.bfInput[queue - Q_AI_MIC1_F];
        if (bps == 2) {
            const i16 *s = reinterpret_cast<const i16 *>(payload);
            for (u32 i = 0; i < work; i++) {
                bf[i] = s[i];
            }
        } else if (bps == 4 && work * 4 <= capacity) {
            memcpy(bf, payload, work * 4);
        }
    }
    if (bps == 4) {
        const u32 bytes = chn * work * 4;
        if (bytes > capacity) {
            AI_ERR("[%s]AudProAIData memcpy Failed  inputEquipID[%d], ret[%d]", "AudAIGetDataFromQue", inputId,
                   static_cast<int>(bytes));
        } else {
            memcpy(g_stAIProInfo.workBuf32[inputId], payload, bytes);
            for (u32 i = 0; i < chn * work; i++) {
                g_stAIProInfo.workBuf[inputId][i] = static_cast<i16>(g_stAIProInfo.workBuf32[inputId][i]);
            }
        }
    } else {
        for (u32 k = 0; k < chn; k++) {
            if ((k + 1) * work * 2 > capacity) {
                AI_ERR("[%s]AudProAIData memcpy Failed  inputEquipID[%d], chnnl[%d], ret[%d]", "AudAIGetDataFromQue",
                       inputId, k, -1);
                break;
            }
            memcpy(g_stAIProInfo.workBuf[inputId] + k * work, payload + k * work * 2, work * 2);
        }
    }
    AiReturnNode(node);
}

// Something takes the capture: an encoding site, a host stream on either
// side of the FMQ tasks, the ultrasound finder or the sound localisation.
bool CaptureTaken()
{
    return AiRestEncSitesInUse() || AiFmqDownTaken() || AiFmqUpTaken() || AiUltraAnyFlag() ||
           AudmGetSdlocnEnable() != 0;
}

bool IsBeamWaitInput(u32 inputId)
{
    return (inputId >= AUDIO_INPORT_TRS1 && inputId <= AUDIO_INPORT_TRS3) ||
           (inputId >= AUDIO_INPORT_MICARR1_1 && inputId <= AUDIO_INPORT_MICARR3_3);
}

u32 AudProAIData()
{
    const bool beamForm = AudmGetBeamFormEnable() != 0;
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        const AudAIInputMapInfo &entry = g_aiInputMapInfo[id];
        u32 chn = 0;
        if (entry.capQue == AUD_AI_NO_QUE || AudAIGetInputChnnl(id, &chn) != 0 || chn == 0 ||
            AiLoad(entry.capSwitch) != 1) {
            continue;
        }
        // The ultrasound microphone's queue is the finder's: only the
        // ultrasound task takes its nodes.
        if (entry.capQue == Q_AI_TO_ULTRA_MIC_F) {
            continue;
        }
        AudAiAjbInfo *ajb = AudAiAjbOfInput(id);
        if (ajb != nullptr) {
            if (ajb->handle != nullptr) {
                AudAiAjbProDataOut(ajb, g_stAIProInfo.workBuf[id], 2 * AUD_AI_WORK_SAMPLES * sizeof(i16));
            }
            continue;
        }
        if (beamForm && IsBeamWaitInput(id) && AudAiGetQueNodeNum(entry.capQue) < kBeamQueMin) {
            continue;
        }
        AudAIGetDataFromQue(id, entry.capQue);
    }
    return 0;
}

void ClearWorkPlanes(u32 inputId)
{
    memset(g_stAIProInfo.workBuf[inputId], 0, 2 * AUD_AI_WORK_SAMPLES * sizeof(i16));
}

// Work buffers that hold nothing new this frame.
void ClearStaleInputs()
{
    AudAIProInfo &info = g_stAIProInfo;
    if (info.primHalPlayStatue != 0) {
        ClearWorkPlanes(AUDIO_INPORT_ANDROID);
        ClearWorkPlanes(AUDIO_INPORT_CAST);
    }
    ClearWorkPlanes(AUDIO_INPORT_SHARE);
    ClearWorkPlanes(AUDIO_INPORT_DOVI);
    ClearWorkPlanes(AUDIO_INPORT_ULTRA_MIC);
    if (info.opsPlug != 0) {
        ClearWorkPlanes(AUDIO_INPORT_OPS);
    }
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        if (AiLoad(info.inPort[m_audInputDevToIndex[id]].bInsert) != 0) {
            ClearWorkPlanes(id);
        }
    }
}

u32 AudAIProTimerMsg(const AudioMsg *msg)
{
    g_stAIProInfo.frameStamp = static_cast<u32>(msg->sdwParam2);
    if (msg->msgId != MSG_AI_WRITE) {
        AI_ERR("[%s]UnSupport Msg, MsgID[0x%x] ", __func__, msg->msgId);
        return 0;
    }
    const u64 start = NowUs();
    const u32 ret = AudAIProAIData();
    // Read by the control-task page from the debug thread.
    __atomic_store_n(&g_stAIProInfo.proTimeUs, AiLoad(g_stAIProInfo.proTimeUs) + (NowUs() - start), __ATOMIC_RELEASE);
    return ret;
}

}  // namespace

// ---- shared helpers ----
void AiPeriodTrace(AiPeriodState *state, u32 level, const char *file, u32 line, const char *format, ...)
{
    const u64 now = NowMs();
    u64 last = state->lastMs.load(std::memory_order_relaxed);
    const bool first = state->printed.exchange(1, std::memory_order_relaxed) == 0;
    if (!first && now - last < AI_PERIOD_MS) {
        return;
    }
    if (!state->lastMs.compare_exchange_strong(last, now, std::memory_order_relaxed) && !first) {
        return;
    }
    char text[AUD_LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AudsTraceInfoPrintf(level, file, line, "%s", text);
}

AcmStQueHeader *AiGetNode(u32 pool, u32 *errOut, const char *file, u32 line)
{
    return AcmQueGetEx(AudsQueHandlePtr(), pool, errOut, file, line);
}

void AiReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
}

void AiClearQue(u32 queue)
{
    if (queue != AUD_AI_NO_QUE) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), queue, __FILE__, __LINE__);
    }
}

u32 AiSend(u32 src, u32 dst, u16 msgId, u64 p1, u64 p2)
{
    AudioMsg msg = {};
    msg.msgId = msgId;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &msg, 0);
}

// ---- the task ----
u32 AudAIInit(void)
{
    if (AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf) == ACM_SRC_OK) {
        (void)AcmSrc_SetDebugCmd(0, 1);
        (void)AcmSrc_SetDebugCmd(1, 0);
        (void)AcmSrc_SetDebugCmd(2, 0);
    }
    AudAIInitProInfo();
    AudAIInitMicSendQue(0);
    AiStore(g_stAIProInfo.workRateIndex, AUD_AI_WORK_RATE_INDEX);
    AiStore(g_stAIProInfo.workFrameCode, AUD_AI_WORK_FRAME_CODE);
    AiStore(g_stAIProInfo.workSamples, AUD_AI_WORK_SAMPLES);
    AudSetInPortGain(58, 0);
    AudSetInPortGain(59, 0);
    return 0;
}

u32 AudAIInitHalAdapt(void)
{
    AudAIProInfo *pstAIProInfo = &g_stAIProInfo;
    AudAdaptLoadInfo load = {};
    if (AudDynLibraryGetAdaptLoadInfo(&load) != 0 || load.aiLibHandle == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "aiLibHandle");
        return static_cast<u32>(-1);
    }
    pstAIProInfo->aiAdaptCMDControlFunc =
        reinterpret_cast<AudAiHalCmdFn>(OsDLibrarySym(load.aiLibHandle, "AIAdaptCMDControl"));
    if (pstAIProInfo->aiAdaptCMDControlFunc == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pstAIProInfo->aiAdaptCMDControlFunc");
        AI_ERR("AudInitAICallAdapt Failed!");
        return static_cast<u32>(-1);
    }
    if (pstAIProInfo->aiAdaptCMDControlFunc(AIADAPT_E_CMD_INIT, nullptr) != AUD_AI_HAL_OK) {
        AI_ERR("[%s]AIADAPT_E_CMD_INIT failed!!!", __func__);
    }
    using RegFn = u32 (*)(const AudAiCallbackFuncs *);
    RegFn reg = reinterpret_cast<RegFn>(OsDLibrarySym(load.aiLibHandle, "AiAdaptRegCallBackFunc"));
    if (reg == nullptr) {
        AI_ERR("AudInitAdaptCallAI Failed!");
        return static_cast<u32>(-1);
    }
    const AudAiCallbackFuncs table = CallbackTable();
    const u32 ret = reg(&table);
    if (ret != 0) {
        AI_ERR("[%s]reg call back failed, ret[0x%x]", __func__, ret);
        AI_ERR("AudInitAdaptCallAI Failed!");
        return static_cast<u32>(-1);
    }
    pstAIProInfo->aiAdaptSetScoSamplePtr =
        reinterpret_cast<AudAiHalScoFn>(OsDLibrarySym(load.aiLibHandle, "AiAdaptSetScoSampleFunc"));
    if (pstAIProInfo->aiAdaptSetScoSamplePtr == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pstAIProInfo->aiAdaptSetScoSamplePtr");
        AI_ERR("AudInitAdaptScoSample Failed!");
        return static_cast<u32>(-1);
    }
    AiRestBind(reinterpret_cast<AudAiSetCapRestFn>(OsDLibrarySym(load.aiLibHandle, "AiAdaptSetCapRest")));
    const u32 sco = pstAIProInfo->aiAdaptSetScoSamplePtr(1);
    if (sco != AUD_AI_HAL_OK) {
        AI_ERR("[%s]aiAdapt Set ScoSample failed, ret:%d", __func__, sco);
        AI_ERR("AudInitAdaptScoSample Failed!");
        return static_cast<u32>(-1);
    }
    return 0;
}

void *AudAITaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(AUD_TASK_AUDAI);
    AudWaitForCtrlTskInitOk(name);
    for (;;) {
        const u32 ret = AudAIInit();
        if (ret == 0) {
            break;
        }
        AI_ERR("[%s]Aud AI Init Failed! lRet[%x]", __func__, ret);
        if (AudsCtrlEnding() != 0) {
            return nullptr;
        }
        (void)OsSleep(kInitRetrySeconds);
    }
    (void)OsPthreadSetName(name);
    AI_INFO("[%s]AudAITaskEntry Start OK!", __func__);
    (void)AudTaskSetSchedMask(AUD_TASK_AUDAI);
    const u32 hal = AudAIInitHalAdapt();
    if (hal != 0) {
        AI_ERR("[%s]Aud AI Hal Adapt Init Failed! lRet[%x]", __func__, hal);
    }
    AudsSetTaskInitOk(AUD_TASK_AUDAI, 1);
    AudsSetTaskLoopRun(AUD_TASK_AUDAI, 1);
    AI_INFO("[%s]AI SysNotifyTaskStartup OK!", __func__);
    (void)AudMicInit();
    (void)OsMsgTaskRoutineByName(name);
    AudsSetTaskLoopRun(AUD_TASK_AUDAI, 0);
    AudAiHalCmdFn cmd = g_stAIProInfo.aiAdaptCMDControlFunc;
    if (cmd == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "g_stAIProInfo.aiAdaptCMDControlFunc");
        return nullptr;
    }
    (void)cmd(AIADAPT_E_CMD_UNINIT, nullptr);
    AiRestBind(nullptr);
    AudAIDel();
    return nullptr;
}

u32 AudAIMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        return ret;
    }
    AudsRecMsg(AUD_TASK_AUDAI, &msg);
    switch (msg.taskId) {
        case AUD_TASK_MCMSG:
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_AUDAI:
        case AUD_TASK_MSC:
        case AUD_TASK_AUDULTRASOUND:
            (void)AudAIProCtrlTaskMsg(&msg);
            break;
        case AUD_TASK_AUDHALAI:
            (void)AudAIProTimerMsg(&msg);
            break;
        default:
            AI_ERR("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId, msg.msgId);
            break;
    }
    return 0;
}

u32 AudAIProAIData(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    // Released: a reader that sees the count sees the frames before it.
    __atomic_store_n(&info.ulAIProCnt, AiLoad(info.ulAIProCnt) + 1, __ATOMIC_RELEASE);
    ClearStaleInputs();
    AudAiDataFromQueToAjb();
    const u32 ret = AudProAIData();
    if (ret != 0) {
        AI_ERR("[%s]AudProAIData Failed ret[%d]", __func__, ret);
        return ret;
    }
    AudAIProAuxApa();
    if (AudIsCodecCpu() == 0 || AudIs3ACpu() == 0) {
        AudSendDataToCodec3ACpu();
    } else {
        AudAIGetSoftInData();
        AudAIProBeamform();
        AudAIProInputGainAndEnable();
        AudAIInputVolume();
        AudAIMuteLineInWithMic();
        AudAISendDataToAO();
        AudAISendDataToAM();
        AudAISendDataToAPA();
        AudAiSendLineInToAm();
        AudAISendMicDataToSdlocn();
        AudAISendAIDataToAndroid();
        AudAISendDataToUlTraSound();
        AudAIReadFmqData();
        AudAiReadDataToAndroidFmq();
    }
    AudAICaptureAIData();
    AiRestAfterFrame(CaptureTaken);
    return 0;
}

// ---- port events (HAL threads) ----
void AudProcInputPortChangesEvent(u32 inputId, u32 event, u32 insert)
{
    if (inputId > AUD_AI_INPUT_ID_MAX) {
        return;
    }
    AudAIProInfo &info = g_stAIProInfo;
    __atomic_store_n(&info.inserted[inputId], static_cast<u8>(insert), __ATOMIC_RELAXED);
    if (inputId >= AUDIO_INPORT_USB1 && inputId <= AUDIO_INPORT_USB6) {
        u32 any = 0;
        for (u32 id = AUDIO_INPORT_USB1; id <= AUDIO_INPORT_USB6; id++) {
            any |= AiLoad8(info.inserted[id]) != 0 ? 1u : 0u;
        }
        AudInputPortNotifyEvent(AUDIO_INPORT_USB1, event, any);
        AiClearQue(g_aiInputMapInfo[inputId].capQue);
        AudNotifyUsbMicInsert(inputId, insert);
    } else if (inputId != AUDIO_INPORT_SOFT_MIC) {
        AudInputPortNotifyEvent(inputId, event, insert);
    }
    AI_INFO("InputPortChanges portid[%s:%u] event[%u]", AudsGetInPortName(inputId), inputId, insert);
    u32 chn = 0;
    (void)AudAIGetInputChnnl(inputId, &chn);
    const u32 first = m_audInputDevToIndex[inputId];
    for (u32 c = 0; c < chn && first + c < AUD_AI_CHN_NUM; c++) {
        AiStore(info.inPort[first + c].bInsert, insert);
    }
}

void AudInputPortNotifyEvent(u32 inputId, u32 kind, u32 value)
{
    if (inputId > AUD_AI_INPUT_ID_MAX) {
        AI_ERR("[%s]Invalid param!", __func__);
        return;
    }
    if (kind != 0) {
        AudioUpdateInPortUse(inputId, value);
    } else {
        AudioUpdateInPortPlug(inputId, value);
    }
}

void AudNotifyUsbMicInsert(u32 inputId, u32 insert)
{
    const u32 ret = AiSend(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, MSG_SET_USB_MIC_STATUS, inputId, insert);
    if (ret != 0) {
        AI_ERR("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__, AUD_TASK_AUDMCTRL,
               MSG_SET_USB_MIC_STATUS, ret);
    }
}

void AudSetUsbMicCardId(u32 inputId, u32 cardId)
{
    if (inputId < AUDIO_INPORT_USB1 || inputId > AUDIO_INPORT_USB6) {
        return;
    }
    const u32 ret = AiSend(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, MSG_SET_USB_MIC_CARD_ID, inputId, cardId);
    if (ret != 0) {
        AI_ERR("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__, AUD_TASK_AUDMCTRL,
               MSG_SET_USB_MIC_CARD_ID, ret);
    }
}

void AudClearInputPortQueNode(u32 queue)
{
    AiClearQue(queue);
}

void AudsHalAILog(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kHalLogLine] = {};
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    AudsTraceInfoPrintf(AUD_TRACE_INFO, file, line, "%s", text);
    if (level != 0) {
        AudsDebugLog(level, file, line, "%s", text);
    }
}

// ---- getters and hooks ----
u32 AudAIGetWorkSampleNum(void)
{
    return AiLoad(g_stAIProInfo.workSamples);
}

u32 AudAIGetWorkSampleRate(void)
{
    return AudioGetSampleRateByIdx(AiLoad(g_stAIProInfo.workRateIndex));
}

u32 AudAIGetWorkFramelen(void)
{
    return AUD_AI_WORK_FRAME_CODE;
}

void AudAIInitMicSendQue(i32 value)
{
    for (u32 i = 0; i < 30; i++) {
        g_stAIProInfo.inPort[i].UserGain = value;
    }
}

void AudAICaptureAIData(void) {}
void AudCapAIBeamform(void) {}
void AudCapBeamForm(void) {}

// Beamforming belongs to the 3A family's unit; without it the capture task
// has no beams.
__attribute__((weak)) u32 AudInitBeamForm(void)
{
    return 0;
}
__attribute__((weak)) void AudAIProBeamform(void) {}
__attribute__((weak)) void AudAIAuxApaInit(void) {}
__attribute__((weak)) void AudAIProAuxApa(void) {}
__attribute__((weak)) void AudAIFillBeamForm(i32 *slots)
{
    (void)slots;
}
u32 AudAoProMatrixOutData(void)
{
    return 0;
}
