/*
 * The slave control task "AUDCTRL": its record and task state block, its
 * start-up (node queues, cpu configuration, codec and HAL libraries, the
 * wait for the worker tasks, the report to the master), the getters the
 * other tasks read and the helpers they call. Message handling is in
 * auds_ctrl_msg.cpp and auds_ctrl_own.cpp.
 */
#include <limits.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "aud_common.h"
#include "auds_ctrl_internal.h"
#include "auds_queue.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"

#define SLAVE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

extern "C" {
AudsCtrlTaskInfo g_stCtrlTaskInfo;
AudsTaskStateInfo g_stTaskStateInfo;
}

namespace {

const u32 kFrameLenMs[AUDS_FRAME_LEN_NUM] = {8, 10, 0};
const char kDefaultUacName[] = "AUDIO_MAIN";
const u32 kAdaptErr = 0xFFFFFFFFu;

// Wakes the start-up waits when a flag goes up; the flags themselves are
// atomic words and are read again after every wake or poll.
std::mutex g_flagMutex;
std::condition_variable g_flagChanged;
u32 g_ending = 0;  // atomic; written under g_flagMutex so that a wait sees it

u32 Flag(const u32 *flags, u32 taskId)
{
    return AudsCtrlLoad(&flags[taskId]);
}

void SetFlag(u32 *flags, u32 taskId, u32 value)
{
    {
        std::lock_guard<std::mutex> lock(g_flagMutex);
        AudsCtrlStore(&flags[taskId], value);
    }
    g_flagChanged.notify_all();
}

// Waits up to ms for the flag to be set; true when it is.
bool WaitFlag(const u32 *flags, u32 taskId, u32 ms)
{
    std::unique_lock<std::mutex> lock(g_flagMutex);
    return g_flagChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return Flag(flags, taskId) != 0 || AudsCtrlLoad(&g_ending) != 0;
    });
}

bool BareName(const char *name)
{
    return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr;
}

// The folder the HAL libraries are opened from, absolute.
bool LibraryFolder(char *folder, u32 size)
{
    return AudCtrlGetLibraryFolder(folder, size) == 0;
}

void *OpenHal(const char *folder, const char *name)
{
    char path[PATH_MAX] = {0};
    int n = snprintf(path, sizeof(path), "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "load %s failed, err:%s", name, "path too long");
        return nullptr;
    }
    void *handle = OsDLibraryOpen(path);
    if (handle == nullptr) {
        const char *error = OsDLibraryError();
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "load %s failed, err:%s", name, error != nullptr ? error : "");
    }
    return handle;
}

u32 CopyUacName(char *field, const char *configured, const char *what)
{
    const char *name = configured[0] != '\0' ? configured : kDefaultUacName;
    char text[AUDS_OPS_NAME_LEN] = {0};
    // The configured text is not necessarily terminated within its field.
    size_t len = strnlen(name, AUD_XML_NAME_LEN);
    errno_t ret = len < sizeof(text) ? memcpy_s(text, sizeof(text), name, len) : ERANGE;
    if (ret != 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]load ops xml Info %s Failed! [0x%x]", "AudCtrlCfgCpuInfo", what,
                    static_cast<u32>(ret));
        return 1;
    }
    (void)memcpy_s(field, AUDS_OPS_NAME_LEN, text, sizeof(text));
    return 0;
}

void SetPresent(u32 taskId, u32 flag)
{
    AudsCtrlStore(&g_stTaskStateInfo.present[taskId], flag != 0 ? 1u : 0u);
}

// A step that failed for good: traced once a second until the engine's
// end, no loop.
void Halt(const char *text, u32 ret)
{
    do {
        SLAVE_TRACE(AUD_TRACE_ERROR, text, "AudCtrlTaskEntry", ret);
    } while (AudsCtrlWaitEnding(AUDS_HALT_TRACE_MS) == 0);
}

}  // namespace

extern "C" {

/* ---- task state ---- */

void AudsCtrlSetEnding(u32 ending)
{
    {
        std::lock_guard<std::mutex> lock(g_flagMutex);
        AudsCtrlStore(&g_ending, ending != 0 ? 1u : 0u);
    }
    g_flagChanged.notify_all();
}

u32 AudsCtrlEnding(void)
{
    return AudsCtrlLoad(&g_ending);
}

u32 AudsCtrlWaitEnding(u32 ms)
{
    std::unique_lock<std::mutex> lock(g_flagMutex);
    return g_flagChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return AudsCtrlLoad(&g_ending) != 0; })
               ? 1u
               : 0u;
}

void AudsSetTaskInitOk(u32 taskId, u32 value)
{
    if (taskId < AUD_TASK_BUTT) {
        SetFlag(g_stTaskStateInfo.initOk, taskId, value);
    }
}

void AudsSetTaskLoopRun(u32 taskId, u32 value)
{
    if (taskId < AUD_TASK_BUTT) {
        SetFlag(g_stTaskStateInfo.loopRun, taskId, value);
    }
}

void AudWaitForCtrlTskInitOk(const char *taskName)
{
    const char *name = taskName != nullptr ? taskName : "";
    while (!WaitFlag(g_stTaskStateInfo.initOk, AUD_TASK_AUDCTRL, AUDS_CTRL_WAIT_POLL_MS)) {
        SLAVE_TRACE(AUD_TRACE_INFO, "[%s][%s] Wait For Ctrl Tsk Init Ok", __func__, name);
    }
    if (AudsCtrlEnding() != 0) {
        return;
    }
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s][%s] ready Go!", __func__, name);
}

void AudCtrlWaitOthTskInitOk(void)
{
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        if (Flag(g_stTaskStateInfo.present, id) == 0) {
            continue;
        }
        u32 count = 0;
        while (!WaitFlag(g_stTaskStateInfo.initOk, id, AUDS_OTH_TASK_POLL_MS)) {
            ++count;
            SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Ctrl Wait Oth Task[%d] Ready. cnt[%d]", __func__, static_cast<int>(id),
                        static_cast<int>(count));
        }
        SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Wait [%s] Task InitOk Cnt:%d.", __func__, AudGetTaskName(id),
                    static_cast<int>(count));
    }
}

/* ---- configuration ---- */

u32 AudCtrlCfgCpuInfo(void)
{
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        AudsCtrlStore(&g_stTaskStateInfo.present[id], 0);
        AudsCtrlStore(&g_stTaskStateInfo.initOk[id], 0);
        AudsCtrlStore(&g_stTaskStateInfo.loopRun[id], 0);
        AudsCtrlStore(&g_stTaskStateInfo.quitAck[id], 0);
    }
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]SCTRL Get XML Failed!", __func__);
        return 1;
    }
    const u32 localCpu = xml->terminal.localCpu;
    const AudCpuXmlInfo *cpu = AudmGetCpuXmlInfo(localCpu);
    if (cpu == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Get Cpu[0x%x] Info Failed!", __func__, localCpu);
        return 1;
    }
    if (cpu->slavectrl == 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Cpu Info, slaveCtrl[%d].", __func__, static_cast<int>(cpu->slavectrl));
        return 1;
    }
    AudsCtrlTaskInfo *info = &g_stCtrlTaskInfo;
    AudsCtrlStore(&info->is3ACpu, cpu->preproc);
    SetPresent(AUD_TASK_AUDCTRL, 1);
    SetPresent(AUD_TASK_AUDAI, cpu->ai);
    SetPresent(AUD_TASK_AUDAO, cpu->ao);
    SetPresent(AUD_TASK_AUDXPU, cpu->xpu);
    SetPresent(AUD_TASK_AUDDEC, cpu->dec);
    SetPresent(AUD_TASK_AUDSL, cpu->sdlocn);
    SetPresent(AUD_TASK_AUDMAEC, cpu->maec);
    SetPresent(AUD_TASK_AUDAM, cpu->am);
    AudsCtrlStore(&info->localCpuId, localCpu);
    AudsCtrlStore(&info->masterCpuId, xml->terminal.masterCpu);
    AudsCtrlStore(&info->codecCpuId, xml->terminal.codecCpu);
    AudsCtrlStore(&info->isCodecCpu, cpu->codec);
    AudsCtrlStore(&info->opsUac.opsCpuId, xml->ops.oncpuid);
    AudsCtrlStore(&info->opsUac.uacDriver, xml->ops.uacdriver);
    (void)CopyUacName(info->opsUac.uacSendName, xml->ops.uacsendname, "uacSendName");
    (void)CopyUacName(info->opsUac.uacRcvName, xml->ops.uacrcvname, "uacRcvName");
    return 0;
}

u32 AudCtrlInit(void)
{
    (void)memset_s(&g_stCtrlTaskInfo, sizeof(g_stCtrlTaskInfo), 0, sizeof(g_stCtrlTaskInfo));
    u32 ret = AudCtrlCfgCpuInfo();
    if (ret != 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Cfg Cpu Info Failed! ret[0x%x]", __func__, ret);
        return ret;
    }
    AudsCtrlTaskInfo *info = &g_stCtrlTaskInfo;
    AudsCtrlStore(&info->terminalType, AUDS_TERMINAL_TYPE_NONE);
    AudsCtrlStore(&info->sampleRateIndex, AUDS_DEFAULT_RATE_INDEX);
    AudsCtrlStore(&info->frameLenIndex, AUDS_DEFAULT_FRAME_INDEX);
    AudsCtrlStore(&info->samplesPerFrame, AUDS_DEFAULT_SAMPLES);
    AudsCtrlStore(&info->aecSwitch, 1);
    AudsCtrlStore(&info->driveMode, AUDS_DRIVE_PACKAGE);
    return 0;
}

/* ---- HAL libraries ---- */

u32 AudCtrlLoadAdaptModule(const char *aiLibrary, const char *aoLibrary)
{
    if (aiLibrary == nullptr || aoLibrary == nullptr) {
        return kAdaptErr;
    }
    if (!BareName(aiLibrary) || !BareName(aoLibrary)) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "load %s failed, err:%s", BareName(aoLibrary) ? aiLibrary : aoLibrary,
                 "not a file name");
        return kAdaptErr;
    }
    char folder[PATH_MAX] = {0};
    if (!LibraryFolder(folder, sizeof(folder))) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "load %s failed, err:%s", aoLibrary, "no library folder");
        return kAdaptErr;
    }
    AudAdaptLoadInfo info = {nullptr, nullptr};
    info.aoLibHandle = OpenHal(folder, aoLibrary);
    if (info.aoLibHandle != nullptr) {
        info.aiLibHandle = OpenHal(folder, aiLibrary);
    }
    if (info.aoLibHandle == nullptr || info.aiLibHandle == nullptr ||
        AudDynLibrarySetAdaptLoadInfo(&info) != 0) {
        if (info.aiLibHandle != nullptr) {
            (void)OsDLibraryClose(info.aiLibHandle);
        }
        if (info.aoLibHandle != nullptr) {
            (void)OsDLibraryClose(info.aoLibHandle);
        }
        return kAdaptErr;
    }
    return 0;
}

u32 AudCtrlFreeAdaptModule(void)
{
    AudAdaptLoadInfo info = {nullptr, nullptr};
    if (AudDynLibraryGetAdaptLoadInfo(&info) != 0) {
        return kAdaptErr;
    }
    if (info.aiLibHandle != nullptr) {
        (void)OsDLibraryClose(info.aiLibHandle);
    }
    if (info.aoLibHandle != nullptr) {
        (void)OsDLibraryClose(info.aoLibHandle);
    }
    const AudAdaptLoadInfo none = {nullptr, nullptr};
    return AudDynLibrarySetAdaptLoadInfo(&none) == 0 ? 0u : kAdaptErr;
}

/* ---- the task ---- */

void AudCtrlReportToMaster(u16 msgId)
{
    u32 attempt = 0;
    for (;;) {
        AudioMsg msg = {};
        msg.msgId = msgId;
        msg.sdwParam1 = AudsGetLocalCpuID();
        msg.sdwParam2 = 1;
        if (AudsSendSimpleMsgToAudmCtrl(&msg) == AUD_ENG_OK) {
            return;
        }
        ++attempt;
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send Auds Init Ok Msg Failed! Wait For MSC OK[%d]...", __func__,
                    static_cast<int>(attempt));
        // no master to wait for once the engine ends
        if (AudsCtrlWaitEnding(AUDS_CTRL_WAIT_POLL_MS) != 0) {
            return;
        }
    }
}

void *AudCtrlTaskEntry(void *arg)
{
    (void)arg;
    AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 0);
    AudsSetTaskLoopRun(AUD_TASK_AUDCTRL, 0);
    u32 ret = AudsInitSysQue();
    if (ret != 0) {
        Halt("[%s]Aud Init Sys Que Failed! ret[0x%x]", ret);
        return nullptr;
    }
    ret = AudCtrlInit();
    if (ret != 0) {
        Halt("[%s]Aud Init Ctrl Failed! ret[0x%x]", ret);
        return nullptr;
    }
    ret = AudCtrlCepInit(AUDS_CEP_MISSED_LIMIT, AudCtrlCepTimeout);
    if (ret != 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Auds Init Ctrl Heart Beat Failed! lRet[0x%x]", __func__, ret);
    }
    if (AudmGetSupportCodec() != 0) {
        AudmLoadDynLibCodec();
    }
    if (AudCtrlLoadAdaptModule(AUDS_HAL_AI_LIBRARY, AUDS_HAL_AO_LIBRARY) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "load adapt module failed");
        return nullptr;
    }
    // the loop flag first: whoever sees the task initialised sees it too
    AudsSetTaskLoopRun(AUD_TASK_AUDCTRL, 1);
    AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
    (void)OsPthreadSetName(AudGetTaskName(AUD_TASK_AUDCTRL));
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]AudCtrl Task Start OK!", __func__);

    AudCtrlWaitOthTskInitOk();
    AudCtrlReportToMaster(MSG_SLAVE_INIT_OK);

    (void)OsMsgTaskRoutineByName(AudGetTaskName(AUD_TASK_AUDCTRL));
    AudsSetTaskLoopRun(AUD_TASK_AUDCTRL, 0);
    return nullptr;
}

void AudCtrlTaskEnd(void)
{
    AudCtrlCepDel();
    (void)AudsUnInitSysQue();
    if (AudCtrlFreeAdaptModule() != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "release adapt module failed");
    }
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        SetPresent(id, 0);
        AudsSetTaskInitOk(id, 0);
        AudsSetTaskLoopRun(id, 0);
        AudsCtrlStore(&g_stTaskStateInfo.quitAck[id], 0);
    }
}

/* ---- getters ---- */

AudsCtrlTaskInfo *AudsGetCtrlTaskInfo(void)
{
    return &g_stCtrlTaskInfo;
}

AudsTaskStateInfo *AudsGetTaskInfo(void)
{
    return &g_stTaskStateInfo;
}

u32 AudsGetLocalCpuID(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.localCpuId);
}

u32 AudsGetMasterCpuID(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.masterCpuId);
}

u32 AudsGetCodecCpuID(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.codecCpuId);
}

u32 AudIsCodecCpu(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.isCodecCpu);
}

u32 AudIs3ACpu(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.is3ACpu);
}

u32 AudsGetOpsOnCpuId(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.opsUac.opsCpuId);
}

u32 AudsIsOpsOnCpu(void)
{
    return AudsGetOpsOnCpuId() == AudsGetMasterCpuID() ? 1u : 0u;
}

AudsOpsUacInfo *AudGetsOpsUacInfo(void)
{
    return &g_stCtrlTaskInfo.opsUac;
}

u32 AudGetTaskDriveMode(void)
{
    return AudsCtrlLoad(&g_stCtrlTaskInfo.driveMode);
}

u32 AudSetCtrlTaskInfo(const AudsCtrlTaskInfo *record, u32 size)
{
    if (record == nullptr || size != sizeof(AudsCtrlTaskInfo)) {
        return 0xFFFFFFFFu;
    }
    (void)memcpy_s(&g_stCtrlTaskInfo, sizeof(g_stCtrlTaskInfo), record, size);
    return 0;
}

/* ---- helpers ---- */

u32 AudsCalSampleNum(u32 rateIndex, u32 frameLenIndex)
{
    if (rateIndex >= AUDS_SAMPLE_RATE_NUM || frameLenIndex >= AUDS_FRAME_LEN_NUM) {
        return 0;
    }
    return AudioGetSampleRateByIdx(rateIndex) * kFrameLenMs[frameLenIndex] / 1000u;
}

u32 AudsCtrlSetSampleRateAndFrameLen(u32 rateIndex, u32 frameLenIndex)
{
    AudioMsg msg = {};
    msg.msgId = MSG_SET_SAMPLERATE_AND_FRAMELEN;
    msg.sdwParam1 = rateIndex;
    msg.sdwParam2 = frameLenIndex;
    return AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

u32 AudCtrlSetDebugCmd(u32 level, u32 on)
{
    if (level >= AUD_TRACE_LEVELS || on > 1) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudsSetTraceOn(level, on);
    return 0;
}

u32 AudTaskSetSchedMask(u32 taskId)
{
    if (taskId >= AUD_TASK_BUTT) {
        return 1;
    }
    if (AudmGetBindCore() == 0) {
        return 0;
    }
    const u32 affinity = AudmGetTaskAffCfgId(taskId);
    if (affinity > AUD_XML_TASK_AFF_ALL) {
        return 1;
    }
    OsCpuSet set;
    (void)memset_s(&set, sizeof(set), 0, sizeof(set));
    set.bits[0] = static_cast<u8>(affinity);
    return OsSetProcessAffinity(0, &set) == 0 ? 0u : 1u;
}

u32 AudsSendDataMsgToAudmCtrlEx(const AudioMsg *head, const void *data1, u32 length1, const void *data2, u32 length2)
{
    if (head == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u64 total = static_cast<u64>(length1) + length2;
    void *block = total <= OS_MSG_MAX_DATA_LEN ? AudSysMalloc(static_cast<u32>(total)) : nullptr;
    if (block == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Malloc Mem From MSC Failed, Can't Send Data! SrcTsk[0x%x] MsgID[0x%x]",
                    __func__, head->taskId, head->msgId);
        return AUD_ENG_ERR_SEND;
    }
    u8 *bytes = static_cast<u8 *>(block);
    errno_t copied = length1 != 0 ? memcpy_s(bytes, total, data1, length1) : 0;
    if (copied == 0 && length2 != 0) {
        copied = memcpy_s(bytes + length1, total - length1, data2, length2);
    }
    if (copied != 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]memcpy_s Failed!", __func__);
        AudSysFree(block);
        return static_cast<u32>(copied);
    }
    AudioMsg msg = *head;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(block));
    msg.sdwParam2 = total;
    u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    AudSysFree(block);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] lRet[0x%x]",
                    __func__, head->taskId, head->msgId, ret);
        return AUD_ENG_ERR_SEND;
    }
    return 0;
}

u32 AudCtrlAISessionEnd(AudioMsg *msg)
{
    if (msg == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    static const u32 kDst[] = {AUD_TASK_AUDAO, AUD_TASK_AUDAM};
    AudCtrlForwardEach(kDst, 2, msg, AUDS_DATA_NONE, 0);
    return 0;
}

}  // extern "C"
