/*
 * The master's heartbeat to the slave control task of every cpu: a timer
 * posts MSG_HEART_BEAT_TIMER from AUDTIMER once a second; each tick sends
 * MSG_HEART_BEAT_TO_SLAVE to every cpu and counts, per cpu, the ticks
 * without an answer. A cpu silent for more than the limit only gets a
 * time-out line, nothing is stopped or restarted.
 *
 * Ticks and answers run on the AUDMCTRL thread; the record is also copied
 * from other threads, so every access holds g_syncMutex.
 */
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "aud_common.h"
#include "audm_ctrl_internal.h"

namespace {

std::mutex g_syncMutex;
AudmSlaveSyncInfo g_slaveSyncInfo = {};  // guarded by g_syncMutex

// The timer's handle is not kept, so it is started once per process.
std::atomic<bool> g_timerStarted{false};

// Timer thread: only posts the tick to the master.
void AudmCtrlHeartbeatTimerCallback(OsTmrInfo *info)
{
    (void)info;
    AudioMsg tick = {AUD_TASK_AUDTIMER, AUDM_MSG_HEART_BEAT_TIMER, 0, 0, 0};
    u32 ret = AudmTransferMsg(AUD_TASK_AUDTIMER, AUD_TASK_AUDMCTRL, &tick, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Timer Handle: send msg[0x%x] failed, ret[0x%x] ", __func__,
                 static_cast<u32>(AUDM_MSG_HEART_BEAT_TIMER), ret);
    }
}

constexpr char kCepInit[] = "AudmCtrlCepInit";

// Caller holds g_syncMutex.
u32 CepInitLocked(AudmSlaveSyncInfo *record, u32 timeOutLimit, AudmCepTimeOutFunc timeOut)
{
    const AudmSysCfgInfo *cfg = AudmGetSysCfgInfoPtr();
    const u32 cpuNum = __atomic_load_n(&cfg->slaveNum, __ATOMIC_ACQUIRE);
    const u32 *ids = __atomic_load_n(&cfg->slaveCpuId, __ATOMIC_ACQUIRE);
    if (cpuNum == 0 || ids == nullptr) {
        AUDM_ERR("[%s]Invalid Cpu Num[%d].", kCepInit, static_cast<int>(cpuNum));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudmCepCpuInfo *cpus = new (std::nothrow) AudmCepCpuInfo[cpuNum]();
    if (cpus == nullptr) {
        AUDM_ERR("[%s]Malloc Cpu Failed[%d].", kCepInit, static_cast<int>(cpuNum));
        return AUD_ENG_ERR_STEP_2;
    }
    for (u32 i = 0; i < cpuNum; ++i) {
        cpus[i].cpuId = __atomic_load_n(&ids[i], __ATOMIC_ACQUIRE);
    }
    delete[] record->cpu;
    *record = AudmSlaveSyncInfo{};
    record->state = AUDM_CEP_STATE_RUNNING;
    record->sendEnable = 1;
    record->timeOutLimit = timeOutLimit;
    record->cpuNum = cpuNum;
    record->cpu = cpus;
    record->timeOut = timeOut;
    AUDM_LOG("[%s]Audm Cep Init OK !!! ", kCepInit);
    return AUD_ENG_OK;
}

}  // namespace

extern "C" {

u32 AudmCtrlCepInit(AudmSlaveSyncInfo *record, u32 timeOutLimit, AudmCepTimeOutFunc timeOut)
{
    if (record == nullptr) {
        AUDM_NULL_TRACE("record");
        return AUD_ENG_ERR_NULL_PTR;
    }
    std::lock_guard<std::mutex> lock(g_syncMutex);
    return CepInitLocked(record, timeOutLimit, timeOut);
}

void AudmCtrlCepUnInit(AudmSlaveSyncInfo *record)
{
    if (record == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_syncMutex);
    delete[] record->cpu;
    *record = AudmSlaveSyncInfo{};
}

void AudmCtrlSyncTimeOut(u32 cpuId)
{
    (void)cpuId;
}

AudmSlaveSyncInfo *AudmGetSlaveSyncInfoPtr(void)
{
    return &g_slaveSyncInfo;
}

u32 AudmCopySlaveSyncInfo(AudmSlaveSyncInfo *out, AudmCepCpuInfo *cpus, u32 capacity)
{
    if (out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_syncMutex);
    *out = g_slaveSyncInfo;
    out->cpu = cpus;
    u32 count = 0;
    for (; cpus != nullptr && g_slaveSyncInfo.cpu != nullptr && count < capacity && count < g_slaveSyncInfo.cpuNum;
         ++count) {
        cpus[count] = g_slaveSyncInfo.cpu[count];
    }
    return count;
}

u32 AudmCtrlInitHeartbeat(void)
{
    u32 ret = AudmCtrlCepInit(&g_slaveSyncInfo, AUDM_CEP_TIMEOUT_LIMIT, AudmCtrlSyncTimeOut);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Audm Cep Init failed,lRet[0x%x]", __func__, ret);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (!g_timerStarted.exchange(true)) {
        ret = AudioStartTimer(AudmCtrlHeartbeatTimerCallback, AUDM_HEARTBEAT_PERIOD);
        if (ret != 0) {
            // Without the timer no tick comes; the master serves all the same.
            AUDM_ERR("[%s]Start heartbeat timer failed, ret[0x%x]", __func__, ret);
            g_timerStarted.store(false);
        }
    }
    return AUD_ENG_OK;
}

void AudmCtrlDelHeartbeat(void)
{
    AudmCtrlCepUnInit(&g_slaveSyncInfo);
    if (g_timerStarted.exchange(false)) {
        (void)AudioStopTimer(AudmCtrlHeartbeatTimerCallback);
    }
}

void AudmCtrlProHeartBeatMsg(void)
{
    u32 masterCpu = __atomic_load_n(&AudmGetSysCfgInfoPtr()->MasterCpuId, __ATOMIC_ACQUIRE);
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        if (g_slaveSyncInfo.state != AUDM_CEP_STATE_RUNNING) {
            return;
        }
        send = g_slaveSyncInfo.sendEnable != 0;
    }
    u32 sendRet = AUD_ENG_OK;
    if (send) {
        AudioMsg beat = {AUD_TASK_AUDMCTRL, MSG_HEART_BEAT_TO_SLAVE, 0, masterCpu, 0};
        sendRet = AudmMscBroadcastSimpMsg(&beat, AUD_TASK_AUDCTRL);
    }
    std::vector<u32> timedOut;
    AudmCepTimeOutFunc timeOut = nullptr;
    u32 failCount = 0;
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        if (g_slaveSyncInfo.state != AUDM_CEP_STATE_RUNNING) {
            return;
        }
        if (send && sendRet == AUD_ENG_OK) {
            ++g_slaveSyncInfo.sentCount;
        } else if (send) {
            failCount = ++g_slaveSyncInfo.sendFailCount;
        }
        for (u32 i = 0; i < g_slaveSyncInfo.cpuNum; ++i) {
            AudmCepCpuInfo &cpu = g_slaveSyncInfo.cpu[i];
            if (++cpu.missed > g_slaveSyncInfo.timeOutLimit) {
                cpu.missed = 0;
                timedOut.push_back(cpu.cpuId);
            }
        }
        timeOut = g_slaveSyncInfo.timeOut;
    }
    if (failCount != 0) {
        AUDM_ERR("[%s]Audm Ctrl Send Heart Beat Msg msg failed,%u", __func__, failCount);
    }
    for (u32 cpuId : timedOut) {
        if (timeOut != nullptr) {
            timeOut(cpuId);
        }
        AUDM_ERR("[%s]CpuID[0x%0x] Cep timeout ~!", __func__, cpuId);
    }
}

void AudmCtrlProSlaveHeartbeat(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    std::lock_guard<std::mutex> lock(g_syncMutex);
    if (g_slaveSyncInfo.cpu == nullptr) {
        AUDM_ERR("[%s]Pro HeartBeat Failed!", __func__);
        return;
    }
    for (u32 i = 0; i < g_slaveSyncInfo.cpuNum; ++i) {
        AudmCepCpuInfo &cpu = g_slaveSyncInfo.cpu[i];
        if (static_cast<u64>(cpu.cpuId) != msg->sdwParam1) {
            continue;
        }
        cpu.missed = 0;
        if (cpu.answers == 0) {
            cpu.seen = 1;
            cpu.seenAgain = 1;
        }
        ++cpu.answers;
    }
}

}  // extern "C"
