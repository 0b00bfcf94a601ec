/*
 * libnuvi_audio_halai's entry points: the command dispatcher over the fixed
 * table g_aiCmdMap, the engine's callback registration and the SCO sample
 * setter, with the handlers of the library-state and capture commands. The
 * microphone-array handlers live in aud_hal_ai_mic_cmd.cpp, the capture
 * machinery in aud_ai_cap.cpp.
 */
#include "aud_hal_ai.h"

#include <string.h>

#include "aud_ai_cap.h"
#include "aud_hal_ai_cmd.h"

#define AI_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AI_LOG_INFO 1u
#define AI_LOG_ERR 3u

namespace {

#define AI_CMD_SLOTS 35u

typedef struct {
    u32 id;
    AudAiCmdHandler handler;
} AudAiCmdEntry;

/* Argument records, laid out as the engine passes them. */
typedef struct {
    u32 isCodecCpu;
    u32 is3ACpu;
    u32 isMasterCpu;
    u32 isOpsOnCpu;
    u32 opsUacWord;
} AudAiCpuInfoArg;
NUVI_STATIC_ASSERT(sizeof(AudAiCpuInfoArg) == 20, "cpu info is five words");

typedef struct {
    u32 pcmDevId; /* 0 */
    u32 opened;   /* 4: out */
} AudAiPcmOpenFlagArg;
NUVI_STATIC_ASSERT(sizeof(AudAiPcmOpenFlagArg) == 8, "pcm open flag record");

typedef struct {
    u16 reserved; /* 0 */
    u16 links[3]; /* 2, 4, 6 */
} AudAiMicArrayLinkArg;
NUVI_STATIC_ASSERT(offsetof(AudAiMicArrayLinkArg, links) == 2, "links at byte 2");

bool StateAndArg(const void *argument, bool needsArgument)
{
    if (AudGetHalAIInfoPtr() == nullptr) {
        AI_LOG(AI_LOG_ERR, "Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr");
        return false;
    }
    if (needsArgument && argument == nullptr) {
        AI_LOG(AI_LOG_ERR, "Check pointer Failed ! %s is NULL ~!", "data");
        return false;
    }
    return true;
}

u32 ReadWord(const void *argument)
{
    u32 value;
    memcpy(&value, argument, sizeof(value));
    return value;
}

u32 WriteWord(void *argument, u32 value)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    memcpy(argument, &value, sizeof(value));
    return AUD_HAL_OK;
}

u32 AIAdaptMonitorEvent(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    /* The device monitor's names are copied bounded from here on. */
    AudioMonitorDeviceEvent event;
    memcpy(&event, argument, sizeof(event));
    event.pcm.name[AUD_MONIT_PCM_NAME_LEN - 1] = '\0';
    event.pcm.address[AUD_MONIT_PCM_NAME_LEN - 1] = L'\0';
    if (event.direct == AUD_PCM_DIR_IN || event.direct == AUD_PCM_DIR_STREAM_CAPTURE) {
        AudHaiProMonitorEvent(&event);
    }
    return AUD_HAL_OK;
}

u32 AIAdaptGetPcmOpenFlag(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudAiPcmOpenFlagArg record;
    memcpy(&record, argument, sizeof(record));
    const AudPcmDevInfo *dev = AudGetInPcmDevInfoById(record.pcmDevId);
    if (dev == nullptr) {
        return AUD_HAL_ERR_NULL;
    }
    record.opened = dev->opened.load();
    memcpy(argument, &record, sizeof(record));
    return AUD_HAL_OK;
}

u32 AIAdaptSetMicArrayLink(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudAiMicArrayLinkArg record;
    memcpy(&record, argument, sizeof(record));
    for (u32 i = 0; i < 3; i++) {
        AudGetHalAIInfoPtr()->micArrayLink[i].store(record.links[i]);
    }
    return AUD_HAL_OK;
}

u32 AIAdaptSetIisNeedReset(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudGetHalAIInfoPtr()->iisNeedReset.store(ReadWord(argument));
    return AUD_HAL_OK;
}

u32 AIAdaptSetIisResetWord(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudGetHalAIInfoPtr()->iisResetWord.store(ReadWord(argument));
    return AUD_HAL_OK;
}

/* Fixed at load; the first slot whose id matches runs. */
const AudAiCmdEntry g_aiCmdMap[AI_CMD_SLOTS] = {
    {AIADAPT_E_CMD_INIT, AIAdaptInit},
    {AIADAPT_E_CMD_UNINIT, AIAdaptUnInit},
    {AIADAPT_E_CMD_SET_CPU_INFO, AIAdaptSetCpuInfo},
    {AIADAPT_E_CMD_SET_TERM_TYPE, AIAdaptSetTermType},
    {AIADAPT_E_CMD_INIT_MIC_CTRL, AIAdaptInitMicCtrl},
    {AIADAPT_E_CMD_SET_MIC_MUTE, AIAdaptSetMicMute},
    {AIADAPT_E_CMD_SET_SLEEP_STATE, AIAdaptSetSleepState},
    {AIADAPT_E_CMD_SET_SR_ENABLE, AIAdaptSetSREnable},
    {AIADAPT_E_CMD_GET_FRAME_LEN, AIAdaptSysGetFrameLen},
    {AIADAPT_E_CMD_GET_SAMPLE_RATE, AIAdaptSysGetSampleRate},
    {AIADAPT_E_CMD_GET_BIT_DEPTH, AIAdaptSysGetBitDepth},
    {AIADAPT_E_CMD_REFRESH_MIC_STATUS, AIAdaptRefreshMicStatus},
    {AIADAPT_E_CMD_MIC_ACK, AIAdaptMicAckCallbackHandle},
    {AIADAPT_E_CMD_MIC_IS_CMD_VALID, AIAdaptMicIsCmdValid},
    {AIADAPT_E_CMD_MIC_IS_LINK, AIAdaptMicIsLink},
    {AIADAPT_E_CMD_MIC_IS_INIT, AIAdaptMicIsInit},
    {AIADAPT_E_CMD_GET_CMD_DATA_LEN, AIAdaptGetCmdDataLen},
    {AIADAPT_E_CMD_MIC_INIT, AIAdaptMicInit},
    {AIADAPT_E_CMD_GET_AP_ID, AIAdaptMicGetAPID},
    {AIADAPT_E_CMD_MIC_CTRL, AIAdaptCallMicCtrlFunc},
    {AIADAPT_E_CMD_MIC_STATUS_CTRL, AIAdaptCallAudioMicCtrlFunc},
    {AIADAPT_E_CMD_GET_LINKED_MIC_NUM, AIAdaptGetLinkedMicNumFunc},
    {AIADAPT_E_CMD_GET_MIC_GAIN, AIAdaptGetMicGainFunc},
    {AIADAPT_E_CMD_SYNC_MIC_STATUS, AIAdaptSyncMicStatusFunc},
    {AIADAPT_E_CMD_GET_IIS_PRO_CNT, AIAdaptGetIISProCntFunc},
    {AIADAPT_E_CMD_GET_MIC_ALL_STATUS, AIAdaptGetMicAllStatusFunc},
    {AIADAPT_E_CMD_GET_MIC_API_CMD_SUM, AIAdaptGetMicApiCmdSumFunc},
    {AIADAPT_E_CMD_GET_MIC_API_CMD_LOG, AIAdaptGetMicApiCmdLogFunc},
    {AIADAPT_E_CMD_MONITOR_EVENT, AIAdaptMonitorEvent},
    {AIADAPT_E_CMD_GET_PCM_OPEN_FLAG, AIAdaptGetPcmOpenFlag},
    {AIADAPT_E_CMD_SET_MIC_ARRAY_LINK, AIAdaptSetMicArrayLink},
    {AIADAPT_E_CMD_SET_IIS_NEED_RESET, AIAdaptSetIisNeedReset},
    {AIADAPT_E_CMD_SET_IIS_RESET_WORD, AIAdaptSetIisResetWord},
    {0, nullptr},
    {0, nullptr},
};

}  // namespace

u32 AIAdaptInit(void * /*argument*/)
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    if (!StateAndArg(nullptr, false)) {
        return AUD_HAL_ERR_NULL;
    }
    info->aiThreadRunFlag.store(1);
    info->bAIOActiveAiThread.store(1);
    info->bPcmReopenScheme.store(1);
    info->bIIS1InResetFlag.store(1);
    /* Slots 0 to 9 go; the log, port, card, debug and later slots stay. */
    AudAiCallbackFuncs &cb = info->callBack;
    cb.putFrameFunc = nullptr;
    cb.driveAiFunc = nullptr;
    cb.reserved = nullptr;
    cb.setAIMapFunc = nullptr;
    cb.rcvCmdFromAllMicFunc = nullptr;
    cb.micTestShowFunc = nullptr;
    cb.transDataFunc = nullptr;
    cb.getMasterCpuIDFunc = nullptr;
    cb.micAckDriverFunc = nullptr;
    cb.postMicCmdFunc = nullptr;
    AudHalMicInfo *mic = AudGetHalMICInfoPtr();
    mic->headIndex = 0;
    mic->lostMatch = 0;
    memset(mic->data, 0, sizeof(mic->data));
    AI_LOG(AI_LOG_INFO, "AI adapt init success");
    return AUD_HAL_OK;
}

constexpr u32 kUnInitWaitMs = 1000;

u32 AIAdaptUnInit(void * /*argument*/)
{
    if (!StateAndArg(nullptr, false)) {
        return AUD_HAL_ERR_NULL;
    }
    AudGetHalAIInfoPtr()->aiThreadRunFlag.store(0);
    AudPcmWakeRested();
    // each device thread closes its stream as it leaves
    if (!AudPcmWaitThreadsGone(kUnInitWaitMs)) {
        AI_LOG(AI_LOG_ERR, "AI adapt uninit: a device thread did not end");
        return AUD_HAL_ERR_FAILED;
    }
    AI_LOG(AI_LOG_INFO, "AI adapt uninit success");
    return AUD_HAL_OK;
}

u32 AIAdaptSetCpuInfo(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudAiCpuInfoArg record;
    memcpy(&record, argument, sizeof(record));
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    info->isCodecCpu.store(record.isCodecCpu);
    info->is3ACpu.store(record.is3ACpu);
    info->isMasterCpu.store(record.isMasterCpu);
    info->isOpsOnCpu.store(record.isOpsOnCpu);
    info->opsUacWord.store(record.opsUacWord);
    return AUD_HAL_OK;
}

u32 AIAdaptSetTermType(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    u32 ret = AudsAIAdaptInit(static_cast<const char *>(argument));
    if (ret != 0) {
        AI_LOG(AI_LOG_ERR, "Auds AI Adapt Init Failed, ret = 0x%x", ret);
        return AUD_HAL_ERR_FAILED;
    }
    AI_LOG(AI_LOG_INFO, "AI adapt init success");
    return AUD_HAL_OK;
}

u32 AIAdaptSetMicMute(void *argument)
{
    return StateAndArg(argument, true) ? AUD_HAL_OK : AUD_HAL_ERR_NULL;
}

u32 AIAdaptSetSleepState(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudGetHalAIInfoPtr()->audSleepState.store(ReadWord(argument));
    return AUD_HAL_OK;
}

u32 AIAdaptSetSREnable(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudGetHalAIInfoPtr()->srEnable.store(ReadWord(argument));
    return AUD_HAL_OK;
}

u32 AIAdaptSysGetFrameLen(void *argument)
{
    return WriteWord(argument, 8u);
}

u32 AIAdaptSysGetSampleRate(void *argument)
{
    return WriteWord(argument, 5u);
}

u32 AIAdaptSysGetBitDepth(void *argument)
{
    return WriteWord(argument, 16u);
}

u32 AIAdaptGetIISProCntFunc(void *argument)
{
    return WriteWord(argument, AudGetHalAIInfoPtr()->iis1InProCnt.load());
}

u32 AIAdaptCMDControl(u32 command, void *argument)
{
    for (const AudAiCmdEntry &entry : g_aiCmdMap) {
        if (entry.id == command) {
            return entry.handler != nullptr ? entry.handler(argument) : AUD_HAL_ERR_NO_HANDLER;
        }
    }
    return AUD_HAL_ERR_BAD_CMD;
}

u32 AiAdaptRegCallBackFunc(const AudAiCallbackFuncs *table)
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    if (table == nullptr || info == nullptr) {
        AI_LOG(AI_LOG_ERR, "set call back failed");
        return AUD_HAL_ERR_NULL;
    }
    info->callBack = *table;
    SetAudAdaptLogFuncPtr(table->logFunc);
    return 0;
}

u32 AiAdaptSetScoSampleFunc(u32 value)
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    if (info == nullptr) {
        return AUD_HAL_ERR_NULL;
    }
    info->scoSample.store((i32)value);
    AI_LOG(AI_LOG_INFO, "AI adapt set SCO sample[%d]", (int)value);
    return AUD_HAL_OK;
}

u32 AiAdaptSetCapRest(u32 rest)
{
    AudAiSetCapRest(rest);
    return AUD_HAL_OK;
}
