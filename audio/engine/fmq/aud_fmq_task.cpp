/*
 * The FMQ tasks AUDFMQDOWN, AUDFMQUP and AUDFMQSUBMIX (aud_fmq.h): each
 * entry waits for AUDCTRL and runs its task's message loop; each handler
 * turns its one message into a call of the host's stream callback on the
 * task's own thread. The task start and the handler head are shared with
 * AUDXPU (aud_fmq_internal.h).
 */
#include "aud_fmq.h"
#include "aud_fmq_internal.h"
#include "aud_log.h"
#include "auds_ctrl.h"
#include "nae_ctrl.h"
#include "os_msg.h"
#include "os_thread.h"

// Runs the message loops of the FMQ tasks and turns each task's message into a stream callback. An
// entry waits for the control task, sets up its thread through AudFmqTaskStart, then stays in
// AudFmqTaskLoop until the loop ends. The handlers share AudFmqParse and act only when it returns
// 0 and the message id is their own. The initialised and loop flags are set last in the start,
// after the thread has its name and core mask, and the loop flag is cleared when the loop returns.
void AudFmqTaskStart(u32 taskId, const char *startText)
{
    const char *name = AudGetTaskName(taskId);
    (void)OsPthreadSetName(name);
    FMQ_TRACE(AUD_TRACE_INFO, startText, name);
    (void)AudTaskSetSchedMask(taskId);
    AudsSetTaskInitOk(taskId, 1);
    AudsSetTaskLoopRun(taskId, 1);
}

u32 AudFmqTaskLoop(u32 taskId, const char *loopText, const char *failText)
{
    const char *name = AudGetTaskName(taskId);
    FMQ_LOG_INFO("%s", loopText);
    // Blocks for as long as the task runs. The loop flag is cleared below whether it ended with 0
    // or an error.
    const u32 ret = OsMsgTaskRoutineByName(name);
    if (ret != 0) {
        FMQ_TRACE(AUD_TRACE_ERROR, failText, name, ret);
    }
    AudsSetTaskLoopRun(taskId, 0);
    return ret;
}

u32 AudFmqParse(const char *function, TagMsgBlock *block, AudioMsg *msg)
{
    if (block == nullptr) {
        FMQ_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", function, "osMsg");
        return 1;
    }
    const u32 ret = AudioParseOsMsgBlockSafely(block, msg);
    // A refused sender gets an extra log line, but its code goes back like any other parse error,
    // so the handlers drop the message. The %.16s limits keep the log from reading past 16
    // characters of a name.
    if (ret == AUD_MSG_ERR_SENDER) {
        FMQ_LOG_ERR("[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]", function, block->uid,
                    block->msgId, block->sendProcName, block->sendTaskName);
    }
    return ret;
}

namespace {

// The loop's result is dropped here, since a failure has already been traced and the thread
// returns null either way.
void *RunFmqTask(u32 taskId, const char *startText, const char *loopText, const char *failText)
{
    AudWaitForCtrlTskInitOk(AudGetTaskName(taskId));
    AudFmqTaskStart(taskId, startText);
    (void)AudFmqTaskLoop(taskId, loopText, failText);
    return nullptr;
}

const char kLoopFailText[] = "[%s]OsMsgTaskRoutineByName fail, return[0x%x]!";

}  // namespace

extern "C" {

void *AudFmqDownTaskEntry(void *arg)
{
    (void)arg;
    return RunFmqTask(AUD_TASK_AUDFMQDOWN, "[%s]FmqDownTaskEntry Start OK!", "FMQREAD ENTER MSG HANDEL LOOP.",
                      "[%s]OsMsgTask RoutineByName fail, return[0x%x]!");
}

void *AudFmqUpTaskEntry(void *arg)
{
    (void)arg;
    return RunFmqTask(AUD_TASK_AUDFMQUP, "[%s]FmqUpTaskEntry Start OK!", "FMQWRITE ENTER MSG HANDEL LOOP.",
                      kLoopFailText);
}

void *AudFmqSubmixTaskEntry(void *arg)
{
    (void)arg;
    return RunFmqTask(AUD_TASK_AUDFMQSUBMIX, "[%s]FmqSubmixTaskEntry Start OK!", "FMQSUBMIX ENTER MSG HANDEL LOOP.",
                      kLoopFailText);
}

// A message with another id is ignored and still returns 0, because the result reports the parse
// alone.
u32 AudFmqDownMsgHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    const u32 ret = AudFmqParse(__func__, block, &msg);
    if (ret == 0 && msg.msgId == AUD_MSG_FMQ_DOWN) {
        NAEOnStramWriteCallback();
    }
    return ret;
}

// Starts a read for the Android stream with no buffer and length 0. The callback's result is
// dropped, so the caller learns only how the parse went.
u32 AudFmqUpMsgHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    const u32 ret = AudFmqParse(__func__, block, &msg);
    if (ret == 0 && msg.msgId == AUD_MSG_FMQ_UP) {
        (void)NAEOnStramReadCallback(AUD_FMQ_STREAM_ANDROID, 0, nullptr, 0);
    }
    return ret;
}

// Same path as the up handler, with the submix stream as the one to read.
u32 AudFmqSubmixMsgHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    const u32 ret = AudFmqParse(__func__, block, &msg);
    if (ret == 0 && msg.msgId == AUD_MSG_FMQ_SUBMIX) {
        (void)NAEOnStramReadCallback(AUD_FMQ_STREAM_SUBMIX, 0, nullptr, 0);
    }
    return ret;
}

}  // extern "C"
