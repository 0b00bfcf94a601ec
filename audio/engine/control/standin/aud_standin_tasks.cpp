/*
 * Stand-in worker tasks: each entry waits for AUDCTRL, marks itself
 * initialised and runs its message loop; each handler traces "not built".
 */
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_standin.h"
#include "auds_ctrl.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

// Gives a task a thread entry and a message handler, both generated by one macro from a task id.
// The entry holds back until control is ready, raises the task's loop-run and init-ok flags, then
// stays in the message routine until that returns. The handler parses a block, records and traces
// the message, and does no other work on it.
void *RunTask(u32 taskId)
{
    const char *name = AudGetTaskName(taskId);
    (void)OsPthreadSetName(name);
    AudWaitForCtrlTskInitOk(name);
    // Both flags go up before the message routine, which does not return while the loop runs.
    AudsSetTaskLoopRun(taskId, 1);
    AudsSetTaskInitOk(taskId, 1);
    (void)OsMsgTaskRoutineByName(name);
    AudsSetTaskLoopRun(taskId, 0);
    return nullptr;
}

u32 TakeMessage(u32 taskId, TagMsgBlock *block)
{
    AudioMsg msg = {};
    if (block == nullptr) {
        return 1;
    }
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        return ret;
    }
    AudsRecMsg(taskId, &msg);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]not built: msg %u from task %u",
                        AudGetTaskName(taskId), msg.msgId, msg.taskId);
    // A synchronous sender expects an answer, so it gets an empty one (null, length 0); other
    // kinds get none.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
    }
    return 0;
}

}  // namespace

// Passing one taskId to both functions keeps the thread's name and flags matched to the messages
// its handler records.
#define AUD_STANDIN_TASK_BODY(entry, handler, taskId)                                                                 \
    void *entry(void *arg)                                                                                            \
    {                                                                                                                 \
        (void)arg;                                                                                                    \
        return RunTask(taskId);                                                                                       \
    }                                                                                                                 \
    u32 handler(TagMsgBlock *block) { return TakeMessage(taskId, block); }

extern "C" {

AUD_STANDIN_TASK_BODY(AudSdlocnTaskEntry, AudSdlocnMsgHandler, AUD_TASK_AUDSL)

}  // extern "C"
