/*
 * NAEControl: one control request of the audio server becomes an engine
 * message for AUDMCTRL. Response commands wait for the master's answer, the
 * key/value controls go to nae_keyvalue.cpp, every other request is sent
 * asynchronously. The outcome reaches the caller once, through the
 * request's completion, before NAEControl returns.
 */
#include <chrono>
#include <thread>

#include "audm_ctrl.h"
#include "nae_internal.h"

namespace {

constexpr u32 kReadyChecks = 22;
constexpr auto kReadyCheckGap = std::chrono::milliseconds(50);

void PrintfControlInfo(const NAEControlInfo *info)
{
    NAE_TRACE_INFO("[%s]cmd:%u subCmd:0x%x arg1:%d arg2:%d extArgs:%p extLen:%d", __func__, info->cmd, info->subCmd,
                   info->arg1, info->arg2, info->extArgs, info->extLen);
}

AudioMsg BuildMsg(const NAEControlInfo *info, u32 engId)
{
    AudioMsg msg{};
    msg.taskId = AUD_TASK_API;
    msg.msgId = static_cast<u16>(engId);
    msg.uwSubMsgID = static_cast<u16>(info->subCmd);
    if (info->extArgs != nullptr && info->extLen > 0) {
        msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(info->extArgs));
        msg.sdwParam2 = static_cast<u64>(info->extLen);
    } else {
        msg.sdwParam1 = static_cast<u64>(static_cast<i64>(info->arg1));
        msg.sdwParam2 = static_cast<u64>(static_cast<i64>(info->arg2));
    }
    return msg;
}

// A data message goes with data only when the request brought some: without
// extArgs its parameters are the two integers, never an address.
u32 WithData(const NAEControlInfo *info, u32 engId)
{
    return (AudIsApiDataMsg(engId) != 0 && info->extArgs != nullptr && info->extLen > 0) ? 1u : 0u;
}

u32 SendToAudmCtrl(AudioMsg *msg, u32 withData)
{
    NAE_TRACE_INFO("[%s]NAESendSimpMsgToAudmCtrl msgId:%d srcTask: %d, dstTask: %d", __func__,
                   static_cast<int>(msg->msgId), static_cast<int>(AUD_TASK_API), static_cast<int>(AUD_TASK_AUDMCTRL));
    return AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_API, AUD_TASK_AUDMCTRL, msg, withData);
}

// The synchronous path of the response commands. An answer without data
// (what the master gives for an id it has no row for) is no answer: the
// result is then all-ones, never success.
u32 NAESendResponseMsgToAudmCtrl(NAEControlInfo *info, AudioMsg *msg, u32 engId)
{
    TagMsgBlock *response = nullptr;
    u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, msg, &response, WithData(info, engId));
    const void *data = nullptr;
    i32 dataLen = 0;
    if (ret != AUD_ENG_OK) {
        NAE_TRACE_ERR("[%s]trans nae msg[0x%x] failed, ret:0x%x", __func__, engId, ret);
    } else if (response == nullptr || response->data == nullptr || response->dataLen == 0 ||
               response->dataLen > static_cast<u32>(INT32_MAX)) {
        NAE_TRACE_ERR("[%s]nae msg[0x%x] answered without data", __func__, engId);
        ret = NAE_RESULT_FAILED;
    } else {
        data = response->data;
        dataLen = static_cast<i32>(response->dataLen);
    }
    NAEFinishControl(info, engId, ret, data, dataLen);
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ret;
}

}  // namespace

extern "C" {

void NAEFinishControl(NAEControlInfo *info, u32 respMsgId, u32 result, const void *data, i32 dataLen)
{
    info->respMsgId = respMsgId;
    info->result = result;
    if (info->done != nullptr) {
        info->done(info->context, respMsgId, result, data, dataLen);
    }
}

u32 NAEWaitForReady(void)
{
    u32 ready = 0;
    u32 tries = 0;
    for (; tries < kReadyChecks; tries++) {
        ready = AudmIsReady();
        if (ready != 0) {
            break;
        }
        if (tries + 1 < kReadyChecks) {
            std::this_thread::sleep_for(kReadyCheckGap);
        }
    }
    if (tries > 0) {
        NAE_TRACE_WARN("[%s]NAEWaitForReady try: %d, ready: %d", __func__, static_cast<int>(tries),
                       static_cast<int>(ready));
    }
    return ready != 0 ? 1u : 0u;
}

u32 NAESendSimpMsgToAudmCtrl(AudioMsg *msg)
{
    if (msg == nullptr) {
        NAE_TRACE_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    return SendToAudmCtrl(msg, AudIsApiDataMsg(msg->msgId));
}

NUVI_API u32 NAEControl(NAEControlInfo *info)
{
    if (info == nullptr) {
        NAE_TRACE_ERR("[%s]NAEControl info is null", __func__);
        return NAE_RESULT_FAILED;
    }
    PrintfControlInfo(info);
    u32 engId = AudNaeMsg2EngMsg(info->cmd);
    AudioMsg msg = BuildMsg(info, engId);
    if (NAEWaitForReady() == 0) {
        NAE_TRACE_ERR("[%s]NAEControl wait for ready failed", __func__);
        NAEFinishControl(info, engId, NAE_ERR_NOT_READY, nullptr, 0);
        return NAE_ERR_NOT_READY;
    }
    if (AudIsResponseCmd(info->cmd) != 0) {
        return NAESendResponseMsgToAudmCtrl(info, &msg, engId);
    }
    if (info->subCmd == NAE_SUBCMD_KV_SET) {
        return NAESetKeyValue(info, &msg);
    }
    if (info->subCmd == NAE_SUBCMD_KV_GET) {
        return NAEGetKeyValue(info);
    }
    u32 ret = SendToAudmCtrl(&msg, WithData(info, engId));
    NAEFinishControl(info, engId, ret, nullptr, 0);
    return ret;
}

}  // extern "C"
