/*
 * Cursor-information relay through the cursor task VMOUSE. Send side: the
 * capture node's block is copied into a message buffer and queued to VMOUSE
 * (on the capture thread), which puts 12 zero bytes before it and hands it
 * to the switch as the mouse stream. Receive side: a remote block that the
 * switch queued to VMOUSE goes to the input/output control under the
 * decoder stream the mouse stream is shown with. Blocks are opaque here;
 * every path that stops early gives back the buffer it holds.
 */
#include "jvqv_base.h"
#include "jvqv_m_adapter.h"
#include "mc_dec_branch.h"
#include "swhv.h"
#include "vio_interface.h"

namespace {

constexpr u32 kMouseBlockMax = 4096;
constexpr u32 kSwitchPrefixLen = 12;
constexpr u32 kStmTypeZirAux = 2;
constexpr u32 kStmTypeDataAux = 3;

}  // namespace

extern "C" {

void JVQV_Mouse_ProcessOsOutputMouseInfo(const void *block, u32 length, u32 mouseStream)
{
    if (block == nullptr) {
        MC_NULL_TRACE("mouseInfo");
        return;
    }
    if (length > kMouseBlockMax) {
        MC_DEC_ERR("param length[%u] error", length);
        return;
    }
    void *copy = JVQV_GetBuffer(JVQV_BUFFER_MSG, length);
    if (copy == nullptr) {
        MC_DEC_ERR("get mouse buff failed length:%u!", length);
        return;
    }
    std::memcpy(copy, block, length);
    TagJvqvSmsg m = McDecBufferMsg(VIDEO_SEND_MOUSE_INFO, static_cast<u16>(mouseStream), copy, length);
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VMOUSE, &m) != JVQV_OK) {
        MC_DEC_ERR("Send Mouse to VMOUSE Fail! strmNo[%u], length[%u]", mouseStream, length);
        (void)JVQV_ReturnBuffer(copy, length, JVQV_BUFFER_MSG);
    }
}

u32 JvqvDealSendMouseInfo(const JVQV_S_MESSAGE *msg)
{
    void *block = reinterpret_cast<void *>(msg->ulParam1);
    if (block == nullptr) {
        return JVQV_ERR;
    }
    const u32 n = msg->ulParam2;
    const u32 total = n + kSwitchPrefixLen;
    auto *out = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MOUSE, total));
    if (out == nullptr) {
        (void)JVQV_ReturnBuffer(block, n, JVQV_BUFFER_MSG);
        return JVQV_ERR;
    }
    std::memset(out, 0, total);
    std::memcpy(out + kSwitchPrefixLen, block, n);
    (void)JVQV_ReturnBuffer(block, n, JVQV_BUFFER_MSG);
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VMOUSE;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = SWHV_MSG_MOUSE_INFO;
    rec.usSubMsgID = msg->usSubMsgID;
    rec.ulParam1 = reinterpret_cast<u64>(out);
    rec.ulParam2 = static_cast<i32>(total);
    if (JVQV_SendMessage(&rec) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(out, total, JVQV_BUFFER_MOUSE);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

void NuviVideoDealSendMouseInfoMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 ret = JvqvDealSendMouseInfo(msg);
    if (ret != JVQV_OK) {
        MC_DEC_ERR("update mouse info FAIL!ret[0x%08x]", ret);
    }
}

u32 JVQV_DealUpdateMouseInfo(const JVQV_S_MESSAGE *msg)
{
    void *block = reinterpret_cast<void *>(msg->ulParam1);
    if (block == nullptr) {
        return JVQV_ERR;
    }
    const u32 mouseStream = msg->usSubMsgID;
    const u32 decStm = NuviVideoGetDecNoByMouseNo(mouseStream);
    if (decStm >= VIDEO_NO_STREAM) {
        MC_DEC_ERR("NuviVideoGetDecNoByMouseNo Fail.mouseStrmNO[%u]", mouseStream);
        (void)JVQV_ReturnBuffer(block, msg->ulParam2, JVQV_BUFFER_MSG);
        return JVQV_ERR;
    }
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(decStm);
    if (JVQV_Stm_IsEnabled(decStm) == 0 || info == nullptr) {
        MC_DEC_ERR("DecStm[%u] is not enabled.", decStm);
        (void)JVQV_ReturnBuffer(block, msg->ulParam2, JVQV_BUFFER_MSG);
        return JVQV_ERR;
    }
    if (info->StreamType != kStmTypeZirAux && info->StreamType != kStmTypeDataAux) {
        MC_ERR_TRACE("DecStm[%u] is not data aux stm, mouse info error!.", decStm);
    }
    TagJvqvSmsg m = McDecBufferMsg(VIO_E_MSG_UPDATE_MOUSE_INFO, static_cast<u16>(decStm), block, msg->ulParam2);
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VMOUSE, cpu, TASKIDX_VIO, &m) != JVQV_OK) {
        MC_ERR_TRACE("send mouse info to vio fail, ulDecStmNo:%d", static_cast<int>(decStm));
        (void)JVQV_ReturnBuffer(block, msg->ulParam2, JVQV_BUFFER_MSG);
    }
    return JVQV_OK;
}

void JVQV_DealUpdateMouseInfoMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 ret = JVQV_DealUpdateMouseInfo(msg);
    if (ret != JVQV_OK) {
        MC_DEC_ERR("update mouse info FAIL!ulRet[0x%08x]", ret);
    }
}

namespace {
struct MouseSlot {
    u16 id;
    void (*handler)(const JVQV_S_MESSAGE *msg);
};
const MouseSlot kMouseCtrl[] = { { VIDEO_UPDATE_MOUSE_INFO, JVQV_DealUpdateMouseInfoMsg },
                                 { VIDEO_SEND_MOUSE_INFO, NuviVideoDealSendMouseInfoMsg } };
}  // namespace

u32 JVQV_BranchMsgDataAuxMouseCtrl(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return JVQV_ERR;
    }
    for (const MouseSlot &slot : kMouseCtrl) {
        if (slot.id == msg->usMsgID) {
            slot.handler(msg);
            return JVQV_OK;
        }
    }
    MC_WARN_TRACE("VMOUSE: message[%#x] has no handler", static_cast<unsigned>(msg->usMsgID));
    return JVQV_ERR;
}

}  // extern "C"
