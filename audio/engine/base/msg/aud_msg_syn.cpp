// The synchronous sender of the engine interface and the quit functions
// (aud_msg.h).
#include <atomic>
#include <cstring>

#include "aud_msg_internal.h"
#include "os_sysctrl_interface.h"
#include "secbnd.h"

namespace {

// Sends a request to a task and waits for its answer, and ends the engine's task loops.
// AudioTransferSynMsg packs a block, waits in OsMsgSynSend with a time limit and checks the
// answer's uid before handing it out. The quit callback is the only shared state; it has to be set
// before AudProcQuitNoticeMsgDestroy can succeed.
std::atomic<AudQuitAllTasksFn> g_quitAllTasks{nullptr};

}  // namespace

extern "C" {

// On AUD_ENG_OK the answer belongs to the caller, who frees it with OsMsgSynRespFree. The source
// is sent as msg->taskId holds it.
u32 AudioTransferSynMsg(const char *procName, u32 dstTask, AudioMsg *msg, TagMsgBlock **responseOut, u32 withData)
{
    if (msg == nullptr || responseOut == nullptr) {
        AUD_MSG_NULL_TRACE(msg == nullptr ? "msg" : "responseOut");
        return AUD_MSG_ERR_NULL_MSG;
    }
    if (withData != 0 && msg->sdwParam2 > OS_MSG_MAX_DATA_LEN) {
        AUD_MSG_ERR_TRACE("OsMsgSynSend failed, for msg[%d] to task[%s] of proc[%s], ret[%d]",
                          static_cast<int>(msg->msgId), AudGetTaskName(dstTask), procName != nullptr ? procName : "",
                          static_cast<int>(OS_MSG_ERR_OVERSIZE));
        return OS_MSG_ERR_OVERSIZE;
    }
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    // Here a failed copy ends the call, unlike in AudMsgSendAsyn, and a null procName counts as
    // failed: no default process is filled in.
    if (!AudMsgCopyName(block.recvTaskName, AudGetTaskName(dstTask)) || !AudMsgCopyName(block.recvProcName, procName)) {
        AUD_MSG_ERR_TRACE("%s", AUD_MSG_COPY_FAILED_TEXT);
        return AUD_ENG_ERR_NAME_COPY;
    }
    (void)AudioTranComMsgToMsgBlock(msg, &block, OS_MSG_KIND_SYN_REQ, withData);
    TagMsgBlock *response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, AUD_MSG_SYN_TIMEOUT_MS);
    if (ret != OS_MSG_OK) {
        AUD_MSG_ERR_TRACE("OsMsgSynSend failed, for msg[%d] to task[%.16s] of proc[%.16s], ret[%d]",
                          static_cast<int>(msg->msgId), block.recvTaskName, block.recvProcName, static_cast<int>(ret));
        *responseOut = nullptr;
        return ret;
    }
    // A send can succeed without an answer; the caller then gets AUD_ENG_OK and a null response.
    if (response != nullptr) {
        u32 check = AudSecurityCheckForMsgSender(response);
        if (check != AUD_ENG_OK) {
            // The trace reads the answer's fields, so it has to come before the free.
            AUD_MSG_ERR_TRACE("Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]", response->uid,
                              response->msgId, response->sendProcName, response->sendTaskName);
            (void)OsMsgSynRespFree(response);
            *responseOut = nullptr;
            return check;
        }
    }
    *responseOut = response;
    return AUD_ENG_OK;
}

// AUD_ENG_OK says that the id was in range; the result of the removal is not passed on.
u32 AudQuitTaskMsgLoop(u32 taskId)
{
    if (taskId < AUD_TASK_BUTT) {
        // Removing the queue ends the loop once the running handler returns.
        (void)OsMsgUnregTask(nullptr, 0, AudGetTaskName(taskId));
        return AUD_ENG_OK;
    }
    AUD_MSG_ERR_TRACE("AudQuitTaskMsgLoop, taskIde[%d] not match", static_cast<int>(taskId));
    return 1;
}

u32 AudProcQuitNoticeMsgDestroy(void)
{
    // Loaded once, so the null test and the call use the same function.
    AudQuitAllTasksFn quitAll = g_quitAllTasks.load(std::memory_order_acquire);
    if (quitAll == nullptr || quitAll() != AUD_ENG_OK) {
        AUD_MSG_ERR_TRACE("[%s] End of the engine's tasks Failed", __func__);
        return 1;
    }
    return AUD_ENG_OK;
}

void AudSetQuitAllTasksFunc(AudQuitAllTasksFn fn)
{
    g_quitAllTasks.store(fn, std::memory_order_release);
}

}  // extern "C"
