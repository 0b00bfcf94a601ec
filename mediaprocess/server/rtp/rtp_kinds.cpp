/*
 * The per-kind operations of the instance table, and the RTP kind's own
 * record: its creation and release and its attachment to a transport and an
 * RTCP instance.
 */
#include <string.h>

#include "media_process_log.h"
#include "rtp_instance.h"
#include "rtp_instance_internal.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_transport.h"

// Gives the instance table its operations per kind and ties an RTP instance to its transport and
// RTCP instance. RtpInstanceInit builds the record and hangs it on the slot, the config functions
// then reach it by handle through RtpLockInstance and store the handles of its partners, and
// RtpInstanceDeInit uses those handles to detach before it frees the record. Each config function
// holds the instance's lock until it returns.
#define MP_LOG_SOURCE "rtp"

// The position of a row is its kind number, so the rows must follow the order of RTP_KIND_*.
const RtpKindOps g_rtpKindOps[RTP_KIND_NUM] = {
    {nullptr, nullptr, nullptr},
    {nullptr, RtpInstanceInit, RtpInstanceDeInit},
    {nullptr, RtcpInstanceInit, RtcpInstanceDeInit},
    {TransportInit, TransInstanceInit, TransInstanceDeInit},
};

namespace {

/* Whether a handle names an assigned slot now; the owner of that slot checks
 * it again under its own lock. */
bool HandleLive(u32 handle)
{
    u32 index = RTP_HANDLE_SLOT(handle);
    // The range test guards the array access. The whole handle is compared, so an old handle fails
    // once its slot carries another.
    return handle != 0 && index < RTP_CTX_NUM && g_astRtpCtx[index].handle.load(std::memory_order_acquire) == handle;
}

// An empty list points to itself, so zeroed memory is not a valid one.
void InitList(RtpBufList *list)
{
    list->next = list;
    list->prev = list;
    list->self = list;
    list->count = 0;
}

}  // namespace

u32 RtpConfigTransport(u32 rtp, u32 transport)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    // Setting the same transport again skips the detach, and a transport that is already gone is
    // not called.
    if (inst->transport != 0 && inst->transport != transport && HandleLive(static_cast<u32>(inst->transport))) {
        (void)TransportDettach(static_cast<u32>(inst->transport), rtp);
    }
    u32 dir = RTP_HANDLE_DIR(rtp);
    // An instance has one direction, so at most one of the two handlers is set; the tick is passed
    // for both.
    RtpRecvHandler recv = dir == RTP_DIR_RECV ? RtpRecvData : nullptr;
    RtpSendHandler send = dir == RTP_DIR_SEND ? RtpSendData : nullptr;
    u32 result = TransportAttach(transport, rtp, recv, send, RtpTickTask);
    if (result == 0) {
        inst->transport = transport;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 RtpConfigTransportMultiplex(u32 rtp, u64 value, u32 length)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 result = 1;
    u32 transport = static_cast<u32>(inst->transport);
    // The result stays 1 when no live transport is configured.
    if (HandleLive(transport)) {
        result = TransportConfigMulitplex(transport, rtp, RTP_HANDLE_DIR(rtp), value, length);
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 RtpSetRtcpHandle(u32 rtp, u32 rtcp)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild rtp instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    inst->rtcp = rtcp;
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpInstanceInit(RtpComCtx *slot, u32 dir)
{
    // Drawn before anything is allocated, so a failure here leaves nothing to release.
    const u32 ssrc = RtpComDrawSsrc(slot, dir);
    if (ssrc == 0) {
        return 1;
    }
    RtpInstance *inst = static_cast<RtpInstance *>(RtpUtilMemMalloc(sizeof(RtpInstance), __FILE__, __func__, __LINE__));
    if (inst == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc");
        return 1;
    }
    memset(inst, 0, sizeof(*inst));
    inst->queueAvg = RtpUtilInitAvg(RTP_QUEUE_AVG_WINDOW);
    if (inst->queueAvg == nullptr) {
        RtpUtilMemFree(inst);
        MP_LOG(MP_LOG_ERROR, "malloc QPkcalc");
        return 1;
    }
    inst->ulSsrc = ssrc;
    inst->clockRate = RTP_CREATE_CLOCK_RATE;
    inst->slot = slot;
    inst->payloadType = RTP_CREATE_PT;
    inst->appSsrc = RtpUtilRand();
    InitList(&inst->retransList);
    InitList(&inst->recoveryList);
    InitList(&inst->queueList);
    InitList(&inst->directList);
    inst->maxRetrans = RTP_CREATE_MAX_RETRANS;
    // The slot gets the record only when it is complete; the failure paths above leave
    // slot->instance untouched.
    slot->instance = inst;
    slot->instanceSize = sizeof(RtpInstance);
    return 0;
}

void RtpInstanceDeInit(RtpComCtx *slot)
{
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    // The size written by RtpInstanceInit must match, or the record is left alone.
    if (inst == nullptr || slot->instanceSize != sizeof(RtpInstance)) {
        return;
    }
    // The partners know this instance by its handle, so the slot must still carry it here.
    u32 self = static_cast<u32>(slot->handle.load(std::memory_order_relaxed));
    (void)TransportDettach(static_cast<u32>(inst->transport), self);
    (void)RtcpDettachRtpChannel(static_cast<u32>(inst->rtcp), self);
    RtpFreeJitterBuffer(&inst->sendJitter);
    RtpFreeJitterBuffer(&inst->recvJitter);
    RtpFreeBufferList(&inst->queueList);
    RtpFreeBufferList(&inst->recoveryList);
    RtpFreeBufferList(&inst->retransList);
    RtpFreeBufferList(&inst->directList);
    RtpUtilAvgFree(&inst->queueAvg);
    // Freed last, because the lists released above are part of the record.
    RtpUtilMemFree(inst);
    slot->instance = nullptr;
    slot->instanceSize = 0;
}
