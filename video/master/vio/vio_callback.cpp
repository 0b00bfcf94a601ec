/*
 * The event callback the VIO task registers with the codec control adapter.
 * It runs on codec and stream threads: encoder target formats, cursor
 * updates and encoder errors are handled at once on the calling thread;
 * the other events become VIO messages, handled by the task in queue order.
 * A posted record belongs to the task from the successful send on.
 */
#include <cstdint>

#include "vio_internal.h"

namespace {

constexpr u32 kIgnoredKinds[] = { 701, 702, 705 };
constexpr u32 kEncEngineDisconnected = VIO_E_MSG_DISCONNECT_ENC_ENGING;
constexpr u32 kEncUpdated = VIO_E_MSG_ENC_IS_UPDATED;

const void *AddressIn(u64 word)
{
    return reinterpret_cast<const void *>(static_cast<uintptr_t>(word));
}

// Posts from task 1 with service word 1; false when the send failed.
bool PostEvent(u16 msgId, u64 p1, u32 p2)
{
    TagJvqvSmsg rec{};
    rec.routeWord = VIO_SERVICE_WORD_ONE;
    rec.usMsgID = msgId;
    rec.ulParam1 = p1;
    rec.ulParam2 = p2;
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VIO, &rec);
    VIO_INFO_TRACE("send msgid=%d, ret=%d", static_cast<int>(msgId), static_cast<int>(ret));
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        return false;
    }
    return true;
}

void OnEncTargetFormat(u64 handle, u64 capHandle, u64 data)
{
    if (handle == 0 || capHandle == 0) {
        VIO_NULL_TRACE(handle == 0 ? "hHandle" : "hCapHandle");
        return;
    }
    if (data == 0) {
        VIO_NULL_TRACE("pData");
        return;
    }
    auto *rec = static_cast<VIO_S_ENC_FORMAT *>(VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(VIO_S_ENC_FORMAT)));
    if (rec == nullptr) {
        VIO_DBG_ERR("pstEncFormatInfo is null ! error!");
        return;
    }
    std::memcpy(rec, AddressIn(data), sizeof(*rec));
    VIO_INFO_TRACE("---------------JVQ_V_MSG_ENC_TARGET_FORMAT---------");
    const u32 r = VioSeamsInUse()->logic.logicCtrlSetEncFormat(handle, capHandle, rec);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", r);
        VIO_DBG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", r);
    }
    VIO_LOG_INFO("VIO Set Enc Format!");
    if (!PostEvent(VIO_E_MSG_SET_ENC_FORMAT, static_cast<u64>(reinterpret_cast<uintptr_t>(rec)), sizeof(*rec))) {
        VIO_McMntMemFreeMem(__func__, __LINE__, rec);
    }
}

void OnDecFormat(u64 handle, u64 data)
{
    if (handle == 0) {
        VIO_NULL_TRACE("hHandle");
        return;
    }
    if (data == 0) {
        VIO_NULL_TRACE("pData");
        return;
    }
    auto *rec =
        static_cast<VIO_S_DEC_REPORT_FMT *>(VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(VIO_S_DEC_REPORT_FMT)));
    if (rec == nullptr) {
        VIO_DBG_ERR("pstDecFormatInfo is null ! error!");
        return;
    }
    std::memcpy(rec, AddressIn(data), sizeof(*rec));
    VIO_INFO_TRACE("recv decFormat report, decStmNo=%d", static_cast<int>(rec->udwStreamNo));
    rec->decHandle = handle;
    VIO_LOG_INFO("VIO Set Dec Format!W[%u]-H[%u]-FR[%u]-colorD[%u]-colorG[%u]-dynamicR[%u]", rec->udwWidth,
                 rec->udwHeight, rec->udwFrameRate, rec->colorDepth, rec->colorGamut, rec->dynamicRange);
    if (!PostEvent(VIO_E_MSG_DEC_REPORT_FORMAT, static_cast<u64>(reinterpret_cast<uintptr_t>(rec)), sizeof(*rec))) {
        VIO_McMntMemFreeMem(__func__, __LINE__, rec);
    }
}

}  // namespace

extern "C" {

void VIO_HandleUpdateMouseInfoMsg(const u32 *mouseStream, const void *mouseInfo)
{
    if (mouseStream == nullptr) {
        VIO_NULL_TRACE("handle");
        return;
    }
    if (mouseInfo == nullptr) {
        return;
    }
    VIO_LOG_INFO("update mouse info, mouse stream[%u]", *mouseStream);
    const u32 r = VioSeamsInUse()->logic.logicCtrlUpdateMouseInfo(*mouseStream, mouseInfo);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("update mouse info failed(sdwRet = %u).", r);
    }
}

void VIO_JVQV_CallBack(u64 handle, u64 capHandle, u32 kind, u64 data)
{
    for (u32 ignored : kIgnoredKinds) {
        if (kind == ignored) {
            return;
        }
    }
    switch (kind) {
    case JVQ_V_MSG_ENC_TARGET_FORMAT:
        OnEncTargetFormat(handle, capHandle, data);
        return;
    case JVQ_V_MSG_UPDATE_MOUSE_INFO:
        VIO_HandleUpdateMouseInfoMsg(static_cast<const u32 *>(AddressIn(handle)), AddressIn(data));
        return;
    case JVQ_V_MSG_DEC_FORMAT:
        OnDecFormat(handle, data);
        return;
    case JVQ_V_MSG_DEC_FRAME:
        if (handle == 0) {
            VIO_NULL_TRACE("hHandle");
            return;
        }
        VIO_LOG_INFO("VIO Set Dec Frame!");
        (void)PostEvent(VIO_E_MSG_DEC_REPORT_FRAME, handle, static_cast<u32>(data));
        return;
    case JVQ_V_MSG_ENC_ERROR: {
        const u32 r = VioSeamsInUse()->logic.reportEncError(handle, static_cast<u32>(data));
        if (r != VIO_OK) {
            VIO_ERR_TRACE("report encoder error failed(sdwRet = %u).", r);
            VIO_DBG_ERR("report encoder error failed(sdwRet = %u).", r);
        }
        return;
    }
    case kEncEngineDisconnected:
    case kEncUpdated:
        VIO_LOG_INFO("%s", kind == kEncEngineDisconnected ? "VIO Disconnect Enc Engine!" : "VIO Enc is Updated!");
        (void)PostEvent(VIO_E_MSG_CALLBACK_ENC_EVENT, handle, 0);
        return;
    default:
        VIO_ERR_TRACE("Msg type is invalid!");
        return;
    }
}

}  // extern "C"
