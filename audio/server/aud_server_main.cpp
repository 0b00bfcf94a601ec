// Audio server entry and control task.
#include "aud_server_main.h"

#include <signal.h>

#include <atomic>

#include "aud_config.h"
#include "aud_engine_bridge.h"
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

// One forwarded request while the engine runs it.
struct ForwardCtx {
    TagMsgBlock *block;
    bool answered;
};

bool IsSynRequest(const TagMsgBlock &block) { return block.kind == OS_MSG_KIND_SYN_REQ; }

void Answer(ForwardCtx *ctx, u32 value, const void *data, u32 len)
{
    u32 ret = data != nullptr && len > 0 ? OsMsgSynSendResp(ctx->block, data, len)
                                         : OsMsgSynSendResp(ctx->block, &value, sizeof(value));
    ctx->answered = true;
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg, send resp[value1:%d, value2:0x%x, dataLen:%d] for msg[0x%x] failed, ret:0x%x",
                  static_cast<int>(value), 0u, static_cast<int>(len), ctx->block->msgId, ret);
    }
}

// Completion of a forwarded request: the answered ids go back to a waiting sender.
void OnForwardDone(void *context, u32 value, u32 result, const void *data, i32 dataLen)
{
    (void)result;
    auto *ctx = static_cast<ForwardCtx *>(context);
    if (ctx == nullptr || ctx->answered || !IsSynRequest(*ctx->block) || IsApiResponseMsg(ctx->block->msgId) == 0) {
        return;
    }
    Answer(ctx, value, data, dataLen > 0 ? static_cast<u32>(dataLen) : 0u);
}

void AudTransparentMsgPro(TagMsgBlock *block, const AudioMsg &msg)
{
    ForwardCtx ctx{ block, false };
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(msg.msgId);
    info.subCmd = msg.uwSubMsgID;
    if (IsApiDataMsg(msg.msgId) != 0) {
        info.extArgs = block->dataLen != 0 ? block->data : nullptr;
        info.extLen = static_cast<i32>(block->dataLen);
    } else {
        info.arg1 = static_cast<i32>(static_cast<u32>(msg.sdwParam1));
        info.arg2 = static_cast<i32>(static_cast<u32>(msg.sdwParam2));
    }
    info.context = &ctx;
    info.done = OnForwardDone;
    u32 ret = NAEControl(&info);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg[id:%u uwSubMsgID:%u sdwParam1:0x%x, sdwParam2:0x%x], NAEControl[cmd:%d subCmd:%d "
                  "arg1:0x%x arg2:0x%x] failed, ret:0x%x",
                  msg.msgId, msg.uwSubMsgID, static_cast<u32>(msg.sdwParam1), static_cast<u32>(msg.sdwParam2),
                  static_cast<int>(info.cmd), static_cast<int>(info.subCmd), static_cast<u32>(info.arg1),
                  static_cast<u32>(info.arg2), ret);
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "transparent msg[%u] NAEControl failed, ret:0x%x",
                               msg.msgId, ret);
    }
    // A waiting sender that got no answer (an id without an engine answer, or
    // an engine that never completed) is answered now, not at its time-out.
    if (IsSynRequest(*block) && !ctx.answered) {
        const u32 status = ret != 0 ? ret : AUD_ERR_UNKNOWN_CMD;
        AUD_TRACE(AUDIO_TRACE_WARN, "transparent msg[%u] has no engine answer, answered with 0x%x", msg.msgId,
                  status);
        Answer(&ctx, status, nullptr, 0);
    }
}

void ProApiMsg(TagMsgBlock *block, const AudioMsg &msg)
{
    if (AudioIsConfigMsg(msg.msgId)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
    }
    AudTransparentMsgPro(block, msg);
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
            ProApiMsg(block, msg);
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
