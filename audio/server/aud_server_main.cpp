// Audio server entry and control task.
#include "aud_server_main.h"

#include <signal.h>

#include <atomic>

#include "aud_config.h"
#include "aud_layer_mgr.h"
#include "os_thread.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

std::atomic<u32> g_serverInit{0};

const OsTaskInfo kTasks[AUD_SERVER_TASK_COUNT] = {
    { AUD_CTRL_TASK_NAME, 0, AUD_CTRL_PRIORITY, 0, AUD_CTRL_DEPTH, AudioCtrlMsgHandler, AudioCtrlTaskEntry },
    { AUD_RECOVERY_TASK_NAME, 0, 0, 0, AUD_RECOVERY_DEPTH, AudioRecoveryMsgHandler, AudioRecoveryTaskEntry },
};

void ProApiMsg(const AudioMsg &msg)
{
    if (AudioIsConfigMsg(msg.msgId)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
    }
}

}  // namespace

const OsTaskInfo *AudioServerTaskTable(u32 *count)
{
    if (count != nullptr) {
        *count = AUD_SERVER_TASK_COUNT;
    }
    return kTasks;
}

u32 AudGetServerInitStatus(void) { return g_serverInit.load(); }

void AudSetServerInitStatus(u32 status) { g_serverInit.store(status); }

u32 NuviAudioTaskMain(void *arg)
{
    (void)arg;
    (void)NuviAudioServerInit(nullptr);
    return 0;
}

u32 NuviAudioServerInit(void *arg)
{
    (void)arg;
    sigset_t set;
    int rc = sigemptyset(&set);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] SigEmptySet fail:%d\r\n", __func__, rc);
    }
    if (sigaddset(&set, SIGCHLD) != 0 || sigaddset(&set, SIGUSR1) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsSigAddSet fail:%d", __func__, -1);
    }
    rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsPthreadSigmask fail:%d", __func__, rc);
    }
    if (OsTmrManagerInit(0, 100000, 0) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Init time failed\r\n", __func__);
    }
    OsMsgSetLogLevel(3);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] os task run, task count: %d", __func__, static_cast<int>(AUD_SERVER_TASK_COUNT));
    u32 ret = OsTaskRun(AUD_SERVER_PROC_NAME, kTasks, static_cast<int>(AUD_SERVER_TASK_COUNT));
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Task Run Failed, ret[0x%x]", __func__, ret);
    }
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Audio Init leve: %d", __func__, 0);
    return 0;
}

void *AudioCtrlTaskEntry(void *arg)
{
    (void)arg;
    u32 ret = AudmCtrlInitLayerEventManage();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage failed: %d", static_cast<int>(ret));
    } else {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage success: %d", static_cast<int>(ret));
    }
    AudSetServerInitStatus(1);
    (void)OsPthreadSetName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry begin os task routine");
    ret = OsMsgTaskRoutineByName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry OsMsgTaskRoutineByName ret %d", static_cast<int>(ret));
    return nullptr;
}

u32 AudioCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    AudioMsg msg{};
    u32 ret = AudSerParseOsMsgBlockSafety(block, &msg);
    if (ret != AUD_OK) {
        return ret;
    }
    switch (msg.taskId) {
        case AUD_TASK_API:
            ProApiMsg(msg);
            break;
        case AUD_TASK_AUDLAYER:
            AudmCtrlProLayerMsg(&msg);
            break;
        case AUD_TASK_AUDTIMER:
            AudmCtrlProLayerTimer(&msg);
            break;
        case AUD_TASK_AIANDROID:
            if (AudioIsConfigMsg(msg.msgId)) {
                AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
            }
            break;
        default:
            break;
    }
    return 0;
}

void *AudioRecoveryTaskEntry(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(AUD_RECOVERY_TASK_NAME);
    (void)OsMsgTaskRoutineByName(AUD_RECOVERY_TASK_NAME);
    return nullptr;
}

u32 AudioRecoveryMsgHandler(TagMsgBlock *block)
{
    (void)block;
    return 0;
}
