/*
 * The RTP stack's instance table and handles, the RTP instance record's
 * creation and release, and the attachment of an RTP instance to its
 * transport and RTCP instance. RTCP instances and transports bring their own
 * init and de-init operations through the per-kind tables below.
 */
#include "rtp_instance.h"

#include <string.h>

#include "media_process_log.h"
#include "rtp_transport.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_buffer.h"

#define MP_LOG_SOURCE "rtp"

RtpComCtx g_astRtpCtx[RTP_CTX_NUM];

namespace {

OsMutex g_rtpTableLock = OS_MUTEX_INITIALIZER;
u32 g_rtpInited; /* guarded by g_rtpTableLock */

/* A slot lock that moves (RtpComSetSync) is followed this many times. */
const u32 kLockFollow = 8;

const char *const kKindNames[RTP_KIND_NUM] = {"common", "rtp", "rtcp", "transport"};
const char *const kDirNames[RTP_DIR_NUM] = {"unkown", "send", "recv", "sendrecv"};
const char *const kLevelNames[] = {"error", "waring", "info", "function"};

typedef u32 (*KindInitFunc)(RtpComCtx *slot, u32 dir);
typedef void (*KindDeInitFunc)(RtpComCtx *slot);
const KindInitFunc kKindInit[RTP_KIND_NUM] = {nullptr, RtpInstanceInit, RtcpInstanceInit, TransInstanceInit};
const KindDeInitFunc kKindDeInit[RTP_KIND_NUM] = {nullptr, RtpInstanceDeInit, RtcpInstanceDeInit, TransInstanceDeInit};

/* Caller holds the table lock. */
void ClearSlot(RtpComCtx *slot)
{
    slot->handle.store(0, std::memory_order_release);
    slot->instance = nullptr;
    slot->instanceSize = 0;
    slot->owner = nullptr;
    slot->refCount = 0;
    slot->streamNo = 0;
    slot->queueId = 0;
    slot->extendCheck = 0;
    slot->lock.store(nullptr, std::memory_order_release);
}

/* Whether a handle names an assigned slot now; the owner of that slot checks
 * it again under its own lock. */
bool HandleLive(u32 handle)
{
    u32 index = RTP_HANDLE_SLOT(handle);
    return handle != 0 && index < RTP_CTX_NUM && g_astRtpCtx[index].handle.load(std::memory_order_acquire) == handle;
}

void InitList(RtpBufList *list)
{
    list->next = list;
    list->prev = list;
    list->self = list;
    list->count = 0;
}

}  // namespace

const char *RtpKindName(u32 kind)
{
    return kind < RTP_KIND_NUM ? kKindNames[kind] : "";
}

const char *RtpDirName(u32 dir)
{
    return dir < RTP_DIR_NUM ? kDirNames[dir] : "";
}

const char *RtpLevelName(u32 level)
{
    return level < sizeof(kLevelNames) / sizeof(kLevelNames[0]) ? kLevelNames[level] : "";
}

OsMutex *RtpComTableLock(void)
{
    return &g_rtpTableLock;
}

u32 RtpInit(void)
{
    if (TransportInit() != 0) {
        MP_LOG(MP_LOG_ERROR, "TransportInit fail");
        return 1;
    }
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return 1;
    }
    if (g_rtpInited == 0) {
        g_rtpInited = 1;
        for (u32 i = 0; i < RTP_CTX_NUM; i++) {
            ClearSlot(&g_astRtpCtx[i]);
        }
    }
    (void)OsMutexUnLock(&g_rtpTableLock);
    return 0;
}

void RtpDeInit(void)
{
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return;
    }
    g_rtpInited = 0;
    (void)OsMutexUnLock(&g_rtpTableLock);
}

RtpComCtx *RtpComLockCtx(u32 handle, const char *func)
{
    u32 index = RTP_HANDLE_SLOT(handle);
    if (handle != 0 && index < RTP_CTX_NUM) {
        RtpComCtx *slot = &g_astRtpCtx[index];
        OsMutex *lock = slot->lock.load(std::memory_order_acquire);
        for (u32 n = 0; lock != nullptr && n < kLockFollow; n++) {
            if (OsMutexLock(lock) != 0) {
                break;
            }
            OsMutex *now = slot->lock.load(std::memory_order_acquire);
            if (now == lock) {
                if (slot->handle.load(std::memory_order_acquire) == handle) {
                    return slot;
                }
                (void)OsMutexUnLock(lock);
                break;
            }
            (void)OsMutexUnLock(lock);
            lock = now;  // moved to the lock of an attached object: follow it
        }
    }
    if (func != nullptr) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild context");
    }
    return nullptr;
}

void RtpComUnlockCtx(RtpComCtx *, OsMutex *lock)
{
    (void)OsMutexUnLock(lock);
}

RtpInstance *RtpLockInstance(u32 handle, const char *func, const char *text, OsMutex **lock)
{
    RtpComCtx *slot = RtpComLockCtx(handle, func);
    if (slot == nullptr) {
        return nullptr;
    }
    OsMutex *held = slot->lock.load(std::memory_order_relaxed);
    if (RTP_HANDLE_KIND(handle) != RTP_KIND_RTP || slot->instanceSize != sizeof(RtpInstance) ||
        slot->instance == nullptr) {
        (void)OsMutexUnLock(held);
        if (func != nullptr) {
            MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "%s", text);
        }
        return nullptr;
    }
    *lock = held;
    return static_cast<RtpInstance *>(slot->instance);
}

RtpInstance *RtpLockRecvInstance(u32 handle, u32 ok, const char *func, OsMutex **lock)
{
    RtpComCtx *slot = RtpComLockCtx(handle, nullptr);
    if (slot == nullptr) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild context ");
        return nullptr;
    }
    OsMutex *held = slot->lock.load(std::memory_order_relaxed);
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    if (RTP_HANDLE_KIND(handle) != RTP_KIND_RTP || RTP_HANDLE_DIR(handle) != RTP_DIR_RECV || inst == nullptr ||
        slot->instanceSize != sizeof(RtpInstance) || ok == 0) {
        (void)OsMutexUnLock(held);
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild rtp instance");
        return nullptr;
    }
    *lock = held;
    return inst;
}

RtpComCtx *RtpComAssignCtx(void *owner, u32 kind, u32 dir, OsMutex *lock)
{
    if (kind == RTP_KIND_COMMON || kind >= RTP_KIND_NUM || dir >= RTP_DIR_NUM) {
        return nullptr;
    }
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return nullptr;
    }
    RtpComCtx *slot = nullptr;
    for (u32 i = 0; i < RTP_CTX_NUM; i++) {
        if (g_astRtpCtx[i].handle.load(std::memory_order_relaxed) == 0) {
            slot = &g_astRtpCtx[i];
            break;
        }
    }
    if (slot != nullptr) {
        u32 index = static_cast<u32>(slot - g_astRtpCtx);
        slot->owner = owner;
        slot->refCount = 1;
        slot->lock.store(lock, std::memory_order_release);
        slot->handle.store(RTP_HANDLE_MAKE(index, kind, dir, RtpUtilRand()), std::memory_order_release);
        if (kKindInit[kind](slot, dir) != 0) {
            ClearSlot(slot);
            slot = nullptr;
        }
    }
    (void)OsMutexUnLock(&g_rtpTableLock);
    return slot;
}

u32 RtpCreateInstance(void *owner, OsMutex *lock, u32 kind, u32 dir, u32 *handle, u32 streamNo)
{
    if (lock == nullptr || handle == nullptr || kind >= RTP_KIND_NUM || dir >= RTP_DIR_NUM) {
        MP_LOG(MP_LOG_ERROR, "Invaild params");
        return 1;
    }
    if (OsMutexLock(lock) != 0) {
        return 1;
    }
    RtpComCtx *slot = RtpComAssignCtx(owner, kind, dir, lock);
    if (slot != nullptr) {
        *handle = static_cast<u32>(slot->handle.load(std::memory_order_relaxed));
        slot->streamNo = streamNo;
    }
    (void)OsMutexUnLock(lock);
    if (slot == nullptr) {
        MP_LOG(MP_LOG_ERROR, "no free %s context", RtpKindName(kind));
        return 1;
    }
    return 0;
}

u32 RtpCopyInstance(u32 handle)
{
    RtpComCtx *slot = RtpComLockCtx(handle, __func__);
    if (slot == nullptr) {
        return 0;
    }
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    u32 result = 0;
    if (OsMutexLock(&g_rtpTableLock) == 0) {
        slot->refCount++;
        result = handle;
        (void)OsMutexUnLock(&g_rtpTableLock);
    }
    (void)OsMutexUnLock(lock);
    return result;
}

/* Called with the slot's own lock held. The instance is taken down outside
 * the table lock: its deinit locks other instances (an RTP instance leaves
 * its RTCP instance), whose creators take the table lock under their own. */
void RtpComFreeCtx(RtpComCtx *slot)
{
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return;
    }
    if (slot->refCount > 1) {
        slot->refCount--;
        (void)OsMutexUnLock(&g_rtpTableLock);
        return;
    }
    (void)OsMutexUnLock(&g_rtpTableLock);
    // The handle stays set until the slot is cleared, so the slot is not
    // handed out again meanwhile; other holders wait on the slot's lock.
    u32 kind = RTP_HANDLE_KIND(slot->handle.load(std::memory_order_relaxed));
    if (kind != RTP_KIND_RTP) {
        RtpRecordInstance(slot);
    }
    if (kind != RTP_KIND_COMMON && kind < RTP_KIND_NUM) {
        kKindDeInit[kind](slot);
    }
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return;
    }
    ClearSlot(slot);
    (void)OsMutexUnLock(&g_rtpTableLock);
}

u32 RtpDestoryInstance(u32 *handle)
{
    if (handle == nullptr) {
        return 1;
    }
    RtpComCtx *slot = RtpComLockCtx(*handle, __func__);
    if (slot == nullptr) {
        return 1;
    }
    // The slot is cleared with its lock pointer; release the lock taken.
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    RtpComFreeCtx(slot);
    *handle = 0;
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpComSetSync(u32 handle, OsMutex *lock)
{
    RtpComCtx *slot = RtpComLockCtx(handle, nullptr);
    if (slot == nullptr || lock == nullptr) {
        if (slot != nullptr) {
            (void)OsMutexUnLock(slot->lock.load(std::memory_order_relaxed));
        }
        MP_LOG(MP_LOG_ERROR, "Invaild handle %lx", static_cast<unsigned long>(handle));
        return 1;
    }
    OsMutex *old = slot->lock.load(std::memory_order_relaxed);
    slot->lock.store(lock, std::memory_order_release);
    (void)OsMutexUnLock(old);
    return 0;
}

u32 RtpConfigTransport(u32 rtp, u32 transport)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    if (inst->transport != 0 && inst->transport != transport && HandleLive(static_cast<u32>(inst->transport))) {
        (void)TransportDettach(static_cast<u32>(inst->transport), rtp);
    }
    u32 dir = RTP_HANDLE_DIR(rtp);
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

u32 RtpInstanceInit(RtpComCtx *slot, u32)
{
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
    inst->ulSsrc = RtpUtilRand();
    inst->clockRate = RTP_CREATE_CLOCK_RATE;
    inst->slot = slot;
    inst->payloadType = RTP_CREATE_PT;
    inst->appSsrc = RtpUtilRand();
    InitList(&inst->retransList);
    InitList(&inst->recoveryList);
    InitList(&inst->queueList);
    InitList(&inst->directList);
    inst->maxRetrans = RTP_CREATE_MAX_RETRANS;
    slot->instance = inst;
    slot->instanceSize = sizeof(RtpInstance);
    return 0;
}

void RtpInstanceDeInit(RtpComCtx *slot)
{
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    if (inst == nullptr || slot->instanceSize != sizeof(RtpInstance)) {
        return;
    }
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
    RtpUtilMemFree(inst);
    slot->instance = nullptr;
    slot->instanceSize = 0;
}
