// The asynchronous senders and the broadcasts of the engine (aud_msg.h):
// each fixes the source, the destination and the cpu, and every one of them
// goes out through AudMsgSendAsyn. The cpus come from the route that the
// engine's start handed over.
#include <atomic>
#include <cstring>

#include "aud_msg_internal.h"
#include "secbnd.h"

namespace {

// Sends engine messages asynchronously to tasks on one cpu or a list of cpus. The public senders
// refuse a null message, settle source, destination and cpu, and pass on to AudMsgSendAsyn, which
// packs a zeroed block and gives it to OsMsgAsynSend. Some return the send's own code, others
// reduce it to AUD_ENG_ERR_SEND and leave the detail in the trace. The only shared state is the
// route pointer, which AudMsgSetCpuRoute publishes; until it is set, cpu lookups give 0.
std::atomic<const AudMsgCpuRoute *> g_route{nullptr};

// The sender's view of the route: null while none is set.
const AudMsgCpuRoute *Route()
{
    // Pairs with the release in AudMsgSetCpuRoute, so that a thread seeing the pointer also sees
    // the getters stored before it was published.
    return g_route.load(std::memory_order_acquire);
}

using CpuGetter = u32 (*)(void);

// The member pointer picks the getter, so one function serves all three cpu lookups. The route is
// loaded once, which keeps the null test and the call on the same route even if another is set
// meanwhile.
u32 Cpu(CpuGetter AudMsgCpuRoute::*member)
{
    const AudMsgCpuRoute *route = Route();
    return route != nullptr && route->*member != nullptr ? (route->*member)() : 0u;
}

// For traces with %#x, which take 32 bits: 0x100000002 is shown as 0x2, so a printed address may
// be only its lower half.
u32 Low32(u64 value)
{
    return static_cast<u32>(value);
}

// The failure text of the simple broadcasts, for one cpu.
void TraceBroadcastFailure(const char *function, u32 ret, u32 cpu)
{
    AUD_MSG_ERR_TRACE("[%s]Broadcast Simple Msg Failed! ret[0x%x] dstCpu[0x%x]", function, ret, cpu);
}

// Sends msg from src to dst on every cpu of a list; every cpu is tried.
// 0, or the first failure's code.
u32 BroadcastToAll(const char *function, u32 list, u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    u32 cpus[AUD_MSG_MAX_CPUS] = {0};
    u32 count = AudMsgGetCpuList(list, cpus);
    // Written into the caller's message, where it remains after the return; AudMsgSendAsyn reads
    // the source from there.
    msg->taskId = src;
    u32 first = AUD_ENG_OK;
    for (u32 i = 0; i < count; ++i) {
        u32 ret = AudMsgSendAsyn(cpus[i], nullptr, dst, msg, withData);
        if (ret != AUD_ENG_OK) {
            TraceBroadcastFailure(function, ret, cpus[i]);
            // Keeps the earliest code while the loop goes on: results 0, 5 and 7 give two traces
            // and the return value 5. An empty list sends nothing and returns AUD_ENG_OK.
            if (first == AUD_ENG_OK) {
                first = ret;
            }
        }
    }
    return first;
}

}  // namespace

extern "C" {

// Stores the pointer and not a copy, so the route must stay alive and unchanged while senders may
// use it. Null takes the route away again.
void AudMsgSetCpuRoute(const AudMsgCpuRoute *route)
{
    g_route.store(route, std::memory_order_release);
}

u32 AudMsgLocalCpu(void)
{
    return Cpu(&AudMsgCpuRoute::localCpu);
}

u32 AudMsgMasterCpu(void)
{
    return Cpu(&AudMsgCpuRoute::masterCpu);
}

u32 AudMsgCodecCpu(void)
{
    return Cpu(&AudMsgCpuRoute::codecCpu);
}

// Returns how many entries of ids are valid. A null array or an unknown list gives 0.
u32 AudMsgGetCpuList(u32 list, u32 ids[AUD_MSG_MAX_CPUS])
{
    if (ids == nullptr || list >= AUD_CPU_LIST_BUTT) {
        return 0;
    }
    const AudMsgCpuRoute *route = Route();
    // Without a route the list is the single cpu 0, in line with the 0 that the single cpu lookups
    // give, so a broadcast still reaches one cpu.
    if (route == nullptr) {
        ids[0] = 0;
        return 1;
    }
    if (route->cpuList == nullptr) {
        return 0;
    }
    u32 count = route->cpuList(list, ids, AUD_MSG_MAX_CPUS);
    // A getter that reports more than the array holds is cut to the array's size, so that loops
    // over the count stay inside ids.
    return count < AUD_MSG_MAX_CPUS ? count : AUD_MSG_MAX_CPUS;
}

// msg must not be null; the public senders check that first. It is only read here, so the source
// has to be in msg->taskId before the call.
u32 AudMsgSendAsyn(u32 dstCpu, const char *procName, u32 dst, const AudioMsg *msg, u32 withData)
{
    // Tested on the full 64 bits, before the packing narrows the length: 0x100000010 would
    // otherwise go out as 0x10. Without data, sdwParam2 is a plain value and has no limit.
    if (withData != 0 && msg->sdwParam2 > OS_MSG_MAX_DATA_LEN) {
        AUD_MSG_ERR_TRACE("OsMsgAsynSend Failed, ret[0X%x] msgBlock.msgId=%d send:%s rcv:%s", OS_MSG_ERR_OVERSIZE,
                          static_cast<int>(msg->msgId), AudGetTaskName(msg->taskId), AudGetTaskName(dst));
        return OS_MSG_ERR_OVERSIZE;
    }
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    // Needs the zeroed block, because the packing keeps bits that it finds in the channel byte.
    AudioMsgToOsMsg(msg, &block, withData);
    block.recvCpuId = dstCpu;
    bool copied = AudMsgCopyName(block.recvTaskName, AudGetTaskName(dst));
    // The copy stands left of && so that it runs even when an earlier one failed; the other way
    // round, one bad name would leave the later fields empty too.
    copied = AudMsgCopyName(block.sendTaskName, AudGetTaskName(msg->taskId)) && copied;
    copied = AudMsgCopyName(block.recvProcName, procName != nullptr ? procName : AUD_MSG_PROC_NAME) && copied;
    // A name that does not fit is traced and its field stays empty, but the block is still sent;
    // the caller gets the result of the send.
    if (!copied) {
        AUD_MSG_ERR_TRACE("%s", AUD_MSG_COPY_FAILED_TEXT);
    }
    block.kind = OS_MSG_KIND_ASYN;
    u32 ret = OsMsgAsynSend(&block);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("OsMsgAsynSend Failed, ret[0X%x] msgBlock.msgId=%d send:%.16s rcv:%.16s", ret,
                          static_cast<int>(block.msgId), block.sendTaskName, block.recvTaskName);
    }
    return ret;
}

/* ---- lower-level senders: a null message gives AUD_MSG_ERR_NULL_MSG ---- */

u32 AudioAsynTransferMasterMsg(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_MSG_ERR_NULL_MSG;
    }
    // Overwrites the source in the caller's message, which keeps it after the return.
    msg->taskId = src;
    return AudMsgSendAsyn(dstCpu, nullptr, dst, msg, withData);
}

// The null check and the storing of the source happen in the called function.
u32 AudioAsynTransferBigDataMsg(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg)
{
    return AudioAsynTransferMasterMsg(dstCpu, src, dst, msg, 1);
}

// The destination is fixed to AUD_TASK_AUDLAYER, and the caller has to fill msg->taskId
// beforehand, since src is not stored.
u32 AudioAsynTransferLayerMsg(u32 dstCpu, const char *procName, u32 src, AudioMsg *msg, u32 withData)
{
    (void)src;  // the layer gets the message's own source
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_MSG_ERR_NULL_MSG;
    }
    return AudMsgSendAsyn(dstCpu, procName, AUD_TASK_AUDLAYER, msg, withData);
}

// Always sends with data, so sdwParam1 and sdwParam2 must hold address and length. Unlike
// AudioAsynTransferBigDataMsg it can name the receiving process; null selects AUD_MSG_PROC_NAME.
u32 AudSendDataToTagerCpuMsg(u32 dstCpu, u32 src, u32 dst, const char *procName, AudioMsg *msg)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_MSG_ERR_NULL_MSG;
    }
    msg->taskId = src;
    return AudMsgSendAsyn(dstCpu, procName, dst, msg, 1);
}

u32 AudmMscSendWithData(u32 dstCpu, u32 dst, AudioMsg *msg)
{
    return AudioAsynTransferMasterMsg(dstCpu, AUD_TASK_AUDMCTRL, dst, msg, 1);
}

u32 AudmMscSendSimpleMsg(u32 dstCpu, u32 dst, AudioMsg *msg)
{
    return AudioAsynTransferMasterMsg(dstCpu, AUD_TASK_AUDMCTRL, dst, msg, 0);
}

/* ---- master senders ---- */

u32 AudmTransferMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = src;
    u32 ret = AudMsgSendAsyn(AudMsgLocalCpu(), nullptr, dst, msg, withData);
    // The failure is logged with both task names, and the send's code is still returned unchanged.
    if (ret != OS_MSG_OK) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Audm %s to %s send async msg:%d .p1:%#x, p2:%#x failed: %#x",
                 AudGetTaskName(src), AudGetTaskName(dst), static_cast<int>(msg->msgId), Low32(msg->sdwParam1),
                 Low32(msg->sdwParam2), ret);
    }
    return ret;
}

// Works like AudioAsynTransferMasterMsg except for the code on a null message:
// AUD_ENG_ERR_NULL_PTR here, AUD_MSG_ERR_NULL_MSG there. Callers that compare codes depend on
// which one they use.
u32 AudmTransferMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = src;
    return AudMsgSendAsyn(dstCpu, nullptr, dst, msg, withData);
}

// Differs from AudioAsynTransferLayerMsg in the code for a null message only; here too msg->taskId
// must be set by the caller.
u32 AudmAsynTransferLayerMsg(u32 dstCpu, const char *procName, u32 src, AudioMsg *msg, u32 withData)
{
    (void)src;  // the layer gets the message's own source
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    return AudMsgSendAsyn(dstCpu, procName, AUD_TASK_AUDLAYER, msg, withData);
}

u32 AudmMscSendSimpMsgToCodecCpu(AudioMsg *msg)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = AUD_TASK_AUDMCTRL;
    return AudMsgSendAsyn(AudMsgCodecCpu(), nullptr, AUD_TASK_AUDCTRL, msg, 0);
}

// The data counterpart of AudmMscSendSimpMsgToCodecCpu, but a null message gives
// AUD_ENG_ERR_NULL_HANDLE and not AUD_ENG_ERR_NULL_PTR.
u32 AudmMscTransferDataMsg2CodecCpu(AudioMsg *msg)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    msg->taskId = AUD_TASK_AUDMCTRL;
    return AudMsgSendAsyn(AudMsgCodecCpu(), nullptr, AUD_TASK_AUDCTRL, msg, 1);
}

/* ---- slave senders ---- */

u32 AudsTransferMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = src;
    u32 ret = AudMsgSendAsyn(AudMsgLocalCpu(), nullptr, dst, msg, withData);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("[%s]Auds %s to %s send async msg:%d p1:%#x, p2:%#x failed:%#x", __func__,
                          AudGetTaskName(src), AudGetTaskName(dst), static_cast<int>(msg->msgId), Low32(msg->sdwParam1),
                          Low32(msg->sdwParam2), ret);
    }
    return ret;
}

// A null message is traced under the name of the called function, because __func__ expands there.
u32 AudsTransferMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    return AudmTransferMsg2DstCpu(dstCpu, src, dst, msg, withData);
}

u32 AudsTransferBigDataMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg)
{
    return AudmTransferMsg2DstCpu(dstCpu, src, dst, msg, 1);
}

// The source is always AUD_TASK_AUDCTRL and the cpu the local one. Any failed send returns
// AUD_ENG_ERR_SEND; the original code appears only in the trace.
u32 AudsMscTransferDataMsgGeneric(AudioMsg *msg, u32 ignored, u32 dst)
{
    (void)ignored;
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = AUD_TASK_AUDCTRL;
    u32 ret = AudMsgSendAsyn(AudMsgLocalCpu(), nullptr, dst, msg, 1);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("[%s]Send Data Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__, msg->taskId,
                          static_cast<u32>(msg->msgId), ret);
        return AUD_ENG_ERR_SEND;
    }
    return AUD_ENG_OK;
}

u32 AudsSendDataMsgToAudmCtrl(AudioMsg *msg)
{
    if (msg == nullptr || msg->sdwParam1 == 0) {
        AUD_MSG_NULL_TRACE(msg == nullptr ? "msg" : "data");
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Stored before the length check because that check's trace prints it; a message refused for
    // its length has therefore already changed its source.
    msg->taskId = AUD_TASK_AUDCTRL;
    // The length is unsigned, so this catches exactly 0.
    if (msg->sdwParam2 < 1) {
        AUD_MSG_ERR_TRACE("[%s]Invalid Data Buf Or Data Len, Send Data Msg Failed! SrcTsk[0x%x] MsgID[0x%x]", __func__,
                          msg->taskId, static_cast<u32>(msg->msgId));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 ret = AudMsgSendAsyn(AudMsgMasterCpu(), nullptr, AUD_TASK_AUDMCTRL, msg, 1);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__,
                          msg->taskId, static_cast<u32>(msg->msgId), ret);
        return AUD_ENG_ERR_SEND;
    }
    return AUD_ENG_OK;
}

// Both parameters travel as plain values, so zeros are valid and go unchecked, unlike in
// AudsSendDataMsgToAudmCtrl.
u32 AudsSendSimpleMsgToAudmCtrl(AudioMsg *msg)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = AUD_TASK_AUDCTRL;
    u32 ret = AudMsgSendAsyn(AudMsgMasterCpu(), nullptr, AUD_TASK_AUDMCTRL, msg, 0);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("[%s]Send Simple Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__,
                          msg->taskId, static_cast<u32>(msg->msgId), ret);
        return AUD_ENG_ERR_SEND;
    }
    return AUD_ENG_OK;
}

// Goes to the master cpu like the two senders above, but the caller names the source.
u32 AudsSendDataMsgToAudSwh(AudioMsg *msg, u32 src)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    msg->taskId = src;
    u32 ret = AudMsgSendAsyn(AudMsgMasterCpu(), nullptr, AUD_TASK_AUDSWH, msg, 1);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("[%s]Send Data Msg To SWH Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__, src,
                          static_cast<u32>(msg->msgId), ret);
        return AUD_ENG_ERR_SEND;
    }
    return AUD_ENG_OK;
}

/* ---- broadcasts ---- */

u32 AudmMscBroadcastSimpMsg(AudioMsg *msg, u32 dst)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    // Passing __func__ makes the failure trace show the public function and not the helper.
    return BroadcastToAll(__func__, AUD_CPU_LIST_MASTER, AUD_TASK_AUDMCTRL, dst, msg, 0);
}

// Stops at the first failure, unlike BroadcastToAll: if the second of three cpus fails, the third
// gets nothing and the second's code is returned.
u32 AudmMscBroadcastDataMsg(const AudioMsg *msg)
{
    if (msg == nullptr || msg->sdwParam1 == 0) {
        AUD_MSG_NULL_TRACE(msg == nullptr ? "msg" : "data");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    if (msg->sdwParam2 < 1) {
        AUD_MSG_ERR_TRACE("[%s]Invalid data len. Broadcast Data Msg Failed!", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 cpus[AUD_MSG_MAX_CPUS] = {0};
    u32 count = AudMsgGetCpuList(AUD_CPU_LIST_RESOURCE, cpus);
    for (u32 i = 0; i < count; ++i) {
        // A message of its own for each send carries the master source, as the caller's message is
        // const. The values must follow the field order of AudioMsg, and each cpu is given the
        // same data address.
        AudioMsg fresh = {AUD_TASK_AUDMCTRL, msg->msgId, msg->uwSubMsgID, msg->sdwParam1, msg->sdwParam2};
        u32 ret = AudMsgSendAsyn(cpus[i], nullptr, AUD_TASK_AUDCTRL, &fresh, 1);
        if (ret != OS_MSG_OK) {
            AUD_MSG_ERR_TRACE("[%s]Broadcast Data Msg Failed, ret[0x%x] Msg[0x%x]", __func__, ret,
                              static_cast<u32>(msg->msgId));
            return ret;
        }
    }
    return AUD_ENG_OK;
}

u32 AudsMscBroadcastMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData)
{
    if (msg == nullptr) {
        AUD_MSG_NULL_TRACE("msg");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    return BroadcastToAll(__func__, AUD_CPU_LIST_CONFIG, src, dst, msg, withData);
}

}  // extern "C"
