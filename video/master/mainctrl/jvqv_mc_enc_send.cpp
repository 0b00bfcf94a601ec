// VCTL's messages to the send side's tasks.
#include "mc_internal.h"

#include "jvqv_base.h"

u32 McSendVspcCmd(u32 cpu, u16 msgId, void *words, u32 len)
{
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = JVQV_BUFFER_MSG;
    msg.usMsgID = msgId;
    msg.usSubMsgID = 0;
    msg.ulParam1 = reinterpret_cast<u64>(words);
    msg.ulParam2 = len;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, &msg);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(words, len, JVQV_BUFFER_MSG);
    }
    return ret;
}

u32 McSendPlain(u32 senderCpu, u32 cpu, u32 task, u16 msgId, u16 sub, u64 param1)
{
    TagJvqvSmsg msg{};
    msg.kind = 0;
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = msgId;
    msg.usSubMsgID = sub;
    msg.ulParam1 = param1;
    return JVQV_SendMsg(senderCpu, TASKIDX_VCTL, cpu, task, &msg);
}
