/*
 * jvqv_debug capture: the engine's stream taps. The owner of a capture
 * point (stream processing, the codec control adapter) tests the point's
 * state in g_stStmCapPoint and hands a packet to JVQV_CpyStm2StmCaptureTask,
 * which copies it behind a JVQV_S_CAPTURE_PACKET head into a buffer of type 4
 * and sends it to VCAP. VCAP counts each copy and gives its buffer back:
 * captured copies go nowhere else.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "jvqv_internal.h"
#include "jvqv_msg_list.h"

JVQV_S_STM_CAP_POINT_TAB g_stStmCapPoint = {};
u32 m_bJvqvEnableSendData = 0;

namespace {

constexpr u32 kCapBufType = 4;
constexpr u32 kCapHeadLen = sizeof(JVQV_S_CAPTURE_PACKET);
constexpr u32 kRecvDot = 20;
constexpr u32 kDoneDot = 33;

}  // namespace

extern "C" {

u32 JVQV_CpyStm2StmCaptureTask(u32 senderTaskId, u16 port, const void *data, u32 len)
{
    if (data == nullptr) {
        JVQV_ERR_TRACE("Input Para ulStmBufferAddr is PQX_NULL");
        return JVQV_ERR;
    }
    if (len == 0) {
        JVQV_ERR_TRACE("Input Para ulStmBufferLen is %u", len);
        return JVQV_ERR;
    }
    if (senderTaskId >= TASKIDX_BUTT) {
        JVQV_ERR_TRACE("ulJVQVSenderPID(%u) is out of range!", senderTaskId);
        return JVQV_ERR;
    }
    if (port == 0) {
        JVQV_ERR_TRACE("usPCPort(%u) is illegal!", port);
        return JVQV_ERR;
    }
    if (len > 0xFFFFFFFFu - kCapHeadLen) {
        JVQV_ERR_TRACE("Input Para ulStmBufferLen is %u", len);
        return JVQV_ERR;
    }
    const u32 total = kCapHeadLen + len;
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(kCapBufType, total));
    if (buf == nullptr) {
        JVQV_ERR_TRACE("GetFromQueue QSCE Error,pOutBuff is PQX_NULL!");
        return JVQV_ERR;
    }
    JVQV_S_CAPTURE_PACKET head{};
    head.udwPort = port;
    head.udwLength = len;
    head.ulData = reinterpret_cast<u64>(buf + kCapHeadLen);
    std::memcpy(buf, &head, sizeof(head));
    std::memcpy(buf + kCapHeadLen, data, len);
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = kCapBufType;
    msg.usMsgID = VID_SUB_SENDOUT_PACKET;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    msg.ulParam2 = total;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), senderTaskId, JVQV_GetMasterCpuId(), TASKIDX_VCAP, &msg);
    if (ret != 0) {
        JVQV_ERR_TRACE("Send Msg to VCAP(%u) Failed! Ret Val is %d", senderTaskId, ret);
        (void)JVQV_ReturnBuffer(buf, total, kCapBufType);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

void JVQV_StmCapCount(JVQV_S_STM_CAP_POINT *p, u32 result)
{
    (void)__atomic_fetch_add(result == 0 ? &p->udwOkNum : &p->udwFailNum, 1u, __ATOMIC_RELAXED);
}

void JVQV_DealPacketCapture(JVQV_S_MESSAGE *msg)
{
    (void)msg;  // captured copies are only counted here
}

u32 JVQV_VCAP_MsgHandle(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pstMsg");
        return JVQV_ERR;
    }
    if (msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("%s is NULL!", "pstMsg->ulParam1");
        return JVQV_ERR;
    }
    if (msg->usMsgID != VID_SUB_SENDOUT_PACKET) {
        JVQV_ERR_TRACE("JVQV_VCAP Recv Unkown MsgID[%u]!", msg->usMsgID);
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(kRecvDot);
    JVQV_DealPacketCapture(msg);
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, kCapBufType);
    JVQV_TestDotAdd(kDoneDot);
    return JVQV_OK;
}

}  // extern "C"
