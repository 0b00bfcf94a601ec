/*
 * The sequence-buffer operations on an RTP instance handle: the cache mode
 * that decides which buffer exists and which handler row it calls, the
 * jitter interval, the packet delays and the cache information.
 */
#include "rtp_recv.h"

#include <string.h>

#include "media_process_log.h"
#include "rtp_buffer.h"

#define MP_LOG_SOURCE "rtp"

namespace {

NUVI_STATIC_ASSERT(sizeof(RtpBufList) == sizeof(RtpBufferList), "instance lists and buffer lists are one layout");
NUVI_STATIC_ASSERT(offsetof(RtpBufList, self) == offsetof(RtpBufferList, node.head), "list head pointer");
NUVI_STATIC_ASSERT(offsetof(RtpBufList, count) == offsetof(RtpBufferList, count), "list count");

u32 ConfigSend(RtpInstance *inst, u32 mode)
{
    RtpFreeJitterBuffer(&inst->sendJitter);
    inst->cacheMode = RTP_CACHE_NULL;
    if (mode == RTP_CACHE_NULL) {
        return 1;
    }
    u32 result = RtpCreateJitterBuffer(inst, RtpInstList(&inst->retransList), RtpInstList(&inst->recoveryList),
                                       &g_rtpRetransRow, 0, &inst->sendJitter);
    if (result != 0) {
        MP_LOG(MP_LOG_ERROR, "Enable Retransmit failed %u", result);
        return result;
    }
    RtpSetJbInterval(inst->sendJitter, RTP_SEND_JB_INTERVAL);
    inst->cacheMode = mode;
    return 0;
}

u32 ConfigRecv(RtpInstance *inst, u32 mode)
{
    RtpFreeJitterBuffer(&inst->recvJitter);
    inst->cacheMode = RTP_CACHE_NULL;
    if (mode == RTP_CACHE_NULL || mode > RTP_CACHE_ONLY) {
        inst->cacheMode = mode;
        return 1;
    }
    bool recovery = mode == RTP_CACHE_ARQ || mode == RTP_CACHE_NACK;
    u32 result =
        RtpCreateJitterBuffer(inst, RtpInstList(&inst->queueList), RtpInstList(&inst->recoveryList),
                              recovery ? &g_rtpRecoveryRow : &g_rtpNetworkRow, RTP_JB_RECV_RESERVE, &inst->recvJitter);
    if (result != 0) {
        if (recovery) {
            MP_LOG(MP_LOG_ERROR, "Enable %d failed %d", static_cast<int>(mode), static_cast<int>(result));
        } else {
            MP_LOG(MP_LOG_ERROR, "Enable cache failed");
        }
        return result;
    }
    inst->cacheMode = mode;
    return 0;
}

RtpJitterBuffer *AnyBuffer(RtpInstance *inst)
{
    return inst->recvJitter != nullptr ? inst->recvJitter : inst->sendJitter;
}

}  // namespace

void RtpFreeBufferList(RtpBufList *list)
{
    if (list != nullptr) {
        RtpClearBuffList(RtpInstList(list));
    }
}

u32 RtpConfigCache(u32 rtp, u32 mode)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 result = 0;
    if (mode != inst->cacheMode) {
        MP_LOG(MP_LOG_INFO, "config cache mode %d for stm %#x instance %#x", static_cast<int>(mode),
               inst->slot->streamNo, rtp);
        u32 dir = RTP_HANDLE_DIR(rtp);
        if (dir == RTP_DIR_SEND) {
            result = ConfigSend(inst, mode);
        } else if (dir == RTP_DIR_RECV) {
            result = ConfigRecv(inst, mode);
        } else {
            MP_LOG(MP_LOG_ERROR, "Dir error");
            result = 1;
        }
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 RtpUpdateJitterBuffer(u32 rtp, u32 interval)
{
    if (interval == 0) {
        return 0;
    }
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    RtpJitterBuffer *jb = RTP_HANDLE_DIR(rtp) == RTP_DIR_SEND ? inst->sendJitter : inst->recvJitter;
    if (jb != nullptr) {
        RtpSetJbInterval(jb, interval);
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpSinglePacketDelay(u32 rtp, u32 *avg1, u32 *avg2)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        return 0;
    }
    RtpJitterBuffer *jb = AnyBuffer(inst);
    if (jb != nullptr) {
        if (avg1 != nullptr) {
            if (*avg1 != 0) {
                RtpSetUserPktDelayCalcInterval(jb, *avg1);
            }
            *avg1 = RtpUserPktAvgDelay(jb);
        }
        if (avg2 != nullptr) {
            *avg2 = RtpPktAvgDelay(jb);
        }
    }
    (void)OsMutexUnLock(lock);
    return jb != nullptr ? 0 : 1;
}

u32 RtpGetCacheInfo(u32 rtp, u32 *out)
{
    RtpComCtx *slot = RtpComLockCtx(rtp, nullptr);
    if (slot == nullptr) {
        return 1;
    }
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    if (RTP_HANDLE_KIND(rtp) != RTP_KIND_RTP || inst == nullptr || slot->instanceSize != sizeof(RtpInstance)) {
        (void)OsMutexUnLock(lock);
        MP_LOG(MP_LOG_ERROR, "Invaild pstRtp");
        return 1;
    }
    if (out == nullptr) {
        (void)OsMutexUnLock(lock);
        MP_LOG(MP_LOG_ERROR, "memset failed !");
        return 1;
    }
    memset(out, 0, RTP_CACHE_INFO_WORDS * sizeof(u32));
    out[0] = inst->cacheMode;
    out[1] = inst->nwJitterMs;
    RtpJitterBuffer *jb = AnyBuffer(inst);
    if (jb != nullptr) {
        out[2] = RtpJbLength(jb);
        out[3] = RtpDataNumInJb(jb);
        out[4] = RtpMaxSeqInJb(jb);
        out[5] = RtpMinSeqInJb(jb);
        out[6] = jb->discardPackets;
        out[7] = jb->discardBytes;
    }
    (void)OsMutexUnLock(lock);
    return 0;
}
