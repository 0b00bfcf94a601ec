// Support services of the media-process server, its two message tasks,
// the system-monitor thread and the task's tear-down.
#include <signal.h>
#include <string.h>

#include "media_process_log.h"
#include "mediaprocess_debug.h"
#include "mediaprocess_server.h"
#include "mp_stream_layer.h"
#include "om_keym_client.h"
#include "om_log_client.h"
#include "om_ssh_client.h"
#include "os_monitor_interface.h"
#include "os_msg.h"
#include "os_signal.h"
#include "os_thread.h"
#include "os_timer.h"

#define MP_LOG_SOURCE "mediaprocess_server"

namespace {

constexpr u32 kTimerSeconds = 0;
constexpr u32 kTimerMicroseconds = 10000;
constexpr u32 kTimerPriority = 95;
constexpr u32 kCpuType = 1;

u32 GetCpuType()
{
    return kCpuType;
}

OsMsgSubscribeEntry ServiceEvent(u32 eventId, const char *service)
{
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = eventId;
    strncpy(entry.procName, service, sizeof(entry.procName) - 1);
    strncpy(entry.taskName, service, sizeof(entry.taskName) - 1);
    strncpy(entry.recvTaskName, MP_SERVER_TASK_NAME, sizeof(entry.recvTaskName) - 1);
    return entry;
}

u32 SubscribeServiceEvents()
{
    const char *const services[] = {"omssh", "omlog", "MediaCtlSrvPro"};
    OsMsgSubscribeEntry entries[MP_SUBSCRIBE_COUNT];
    u32 n = 0;
    for (const char *service : services) {
        entries[n++] = ServiceEvent(MP_MSG_SERVICE_EXIT, service);
        entries[n++] = ServiceEvent(MP_MSG_SERVICE_START, service);
    }
    u32 ret = OsMsgSubscribeEvent(entries, n);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Subscribe os event failed:%#x!", ret);
    } else {
        MP_LOG(MP_LOG_INFO, "Subscribe os event succeed!");
    }
    return ret;
}

void *MonitorThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(MP_MONITOR_THREAD_NAME);
    for (;;) {
        (void)OsMonitorProActivate(MP_PROCESS_NAME);
        OsSleep(1);
    }
    return nullptr;
}

}  // namespace

u32 MediaSrvInitTimer(void)
{
    sigset_t set;
    if (OsSigEmptySet(&set) != 0 || OsSigAddSet(&set, SIGCHLD) != 0 || OsSigAddSet(&set, SIGUSR1) != 0 ||
        OsPthreadSigmask(0, &set, nullptr) != 0) {
        return 1;
    }
    return OsTmrManagerInit(kTimerSeconds, kTimerMicroseconds, kTimerPriority) == 0 ? 0 : 1;
}

u32 MediaProcessOmKeymInit(const char *name)
{
    u32 ret = NuviOmKeymInit(name);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "NuviOmKeymInit fail %d", static_cast<int>(ret));
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "Om Keym Init succeed!");
    return 0;
}

u32 MediaProcessOmSshInit(const char *name)
{
    if (NuviOmSshInit(name) != 0) {
        MP_LOG(MP_LOG_ERROR, "OmSshInit failed type:[%d]!", static_cast<int>(GetCpuType()));
        return 1;
    }
    RegisterCommand();
    MP_LOG(MP_LOG_INFO, "MediaProcess om ssh module init succeed!");
    return 0;
}

u32 MediaProcessOmLogInit(const char *moduleName)
{
    MP_LOG(MP_LOG_INFO, "Om log crash init!");
    return MediaProLogInit(moduleName, MP_SERVER_LOG_NAME);
}

u32 MediaProcessMcInit(const char *name)
{
    (void)name;
    MP_LOG(MP_LOG_INFO, "MediaControl crash init!");
    return 0;
}

u32 MediaProcessOmKeymExit(const char *name)
{
    (void)name;
    MP_LOG(MP_LOG_INFO, "Om Keym crash exit!");
    return 0;
}

u32 MediaProcessOmSshExit(const char *name)
{
    (void)name;
    MP_LOG(MP_LOG_INFO, "Om ssh crash exit!");
    return 0;
}

u32 MediaProcessOmLogExit(const char *name)
{
    (void)name;
    MP_LOG(MP_LOG_INFO, "Om log crash exit!");
    NuviOmLogClientUnInit();
    return 0;
}

u32 MediaProcessMcExit(const char *name)
{
    (void)name;
    if (StreamIsTaskRun() != 0) {
        StrmCleanAllResource();
    }
    (void)RtpApiDeInitBufferQueue();
    MP_LOG(MP_LOG_INFO, "MediaControl crash exit!");
    return 0;
}

void MediaProcessMonitorStart(void)
{
    (void)OsMonitorProReg(MP_PROCESS_NAME, MP_MONITOR_TIMEOUT_MS);
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, MonitorThread, nullptr);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "[OsPthreadCreate]reg Os monitor failed:%#x!", static_cast<unsigned>(ret));
        return;
    }
    (void)OsPthreadDetach(thread);
    MP_LOG(MP_LOG_INFO, "Reg os monitor suceed!");
}

u32 MediaProcSrvMsgDestory(void)
{
    u32 ret = OsMsgUnregTask(MP_PROCESS_NAME, 0, MP_SERVER_TASK_NAME);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "task[%s] failed:%#x!", MP_SERVER_TASK_NAME, ret);
        MP_LOG(MP_LOG_ERROR, "unreg failed, ret:%#x!", ret);
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "unreg task succeed!");
    return 0;
}

void *MediaProcessMsgTask(void *arg)
{
    (void)arg;
    (void)OsPthreadDetach(OsPthreadSelf());
    const bool multiProcess = MediaProIsMultiProcess() != 0;
    if (multiProcess) {
        OsSleep(1);
    }
    u32 ret = OsMsgRegTask(MP_SERVER_TASK_NAME, MP_TASK_QUEUE_DEPTH, MediaProcSrvMsgHandler);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "reg task failed:%#x!", ret);
        return nullptr;
    }
    if (multiProcess) {
        ret = SubscribeServiceEvents();
        if (ret != 0) {
            MP_LOG(MP_LOG_ERROR, "subs event task failed:%#x!", ret);
            return nullptr;
        }
    }
    MP_LOG(MP_LOG_INFO, "reg msg task:%s succeed!", MP_SERVER_TASK_NAME);
    (void)OsMsgTaskRoutineByName(MP_SERVER_TASK_NAME);
    return nullptr;
}

void *MediaProcessStreamTask(void *arg)
{
    (void)arg;
    (void)OsPthreadDetach(OsPthreadSelf());
    OsSleep(1);
    OsSleep(1);
    u32 ret = OsMsgRegTask(MP_STREAM_TASK_NAME, MP_TASK_QUEUE_DEPTH, STRM_MsgHandle);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "reg task:%s failed:%#x.!", MP_STREAM_TASK_NAME, ret);
        return nullptr;
    }
    MP_LOG(MP_LOG_INFO, "reg stream task:%s succeed!", MP_STREAM_TASK_NAME);
    (void)StreamSetTaskInitResult(1);
    (void)OsMsgTaskRoutineByName(MP_STREAM_TASK_NAME);
    return nullptr;
}
