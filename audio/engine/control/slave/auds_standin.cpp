/*
 * Stand-in for the slave heartbeat, delay test and message record, which
 * are not built yet: the record keeps nothing, the heartbeat record cannot
 * be started, and every message of theirs is traced "not built". This file
 * goes when they land.
 */
#include "aud_log.h"
#include "auds_ctrl_internal.h"

namespace {

u32 NotBuilt(const char *what, const AudioMsg *msg)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]not built: msg %u from task %u", what, msg->msgId,
                        msg->taskId);
    return AUD_ENG_ERR_STEP_2;
}

}  // namespace

extern "C" {

void AudsRecMsg(u32 taskId, const AudioMsg *msg)
{
    (void)taskId;
    (void)msg;
}

u32 AudCtrlCepInit(u32 limit, AudCtrlCepTimeoutFn action)
{
    (void)action;
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]heartbeat not built: limit %u", __func__, limit);
    return AUD_ENG_ERR_STEP_2;
}

void AudCtrlCepDel(void) {}

u32 AudCtrlProTimerMsg(AudioMsg *msg)
{
    return NotBuilt("timer", msg);
}

u32 AudCtrlProMasterHeartbeat(AudioMsg *msg)
{
    return NotBuilt("heartbeat", msg);
}

u32 AudCtrlEnableDelayTest(AudioMsg *msg)
{
    return NotBuilt("delay test", msg);
}

u32 AudCtrlProDelayTest(AudioMsg *msg)
{
    return NotBuilt("delay test", msg);
}

u32 AudCtrlResetMsgRec(AudioMsg *msg)
{
    return NotBuilt("message record", msg);
}

}  // extern "C"
