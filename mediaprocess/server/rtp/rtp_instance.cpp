/*
 * The RTP stack's instance table and handles. Each kind of instance (RTP,
 * RTCP, transport) brings its own start, init and de-init operations through
 * the per-kind table of rtp_kinds.cpp; the table never names a kind's files.
 */
#include "rtp_instance.h"

#include "media_process_log.h"
#include "rtp_instance_internal.h"
#include "rtp_buffer.h"

#define MP_LOG_SOURCE "rtp"

// Handles index this table by their low byte, and ClearSlot and RtpComDrawSsrc recover the index
// by pointer subtraction, so a slot pointer passed around here must point into this array.
RtpComCtx g_astRtpCtx[RTP_CTX_NUM];

namespace {

OsMutex g_rtpTableLock = OS_MUTEX_INITIALIZER;
u32 g_rtpInited; /* guarded by g_rtpTableLock */
/* The SSRC each sending RTP instance writes, by slot; 0 for every other
 * slot. Guarded by g_rtpTableLock. */
u32 g_sendSsrc[RTP_CTX_NUM];

/* Draws of a new SSRC before the instance is refused. */
const u32 kSsrcDraws = 16;

/* A slot lock that moves (RtpComSetSync) is followed this many times. */
const u32 kLockFollow = 8;

// Indexed by the RTP_KIND_* values, so the order must follow them; kDirNames follows RTP_DIR_* in
// the same way.
const char *const kKindNames[RTP_KIND_NUM] = {"common", "rtp", "rtcp", "transport"};
const char *const kDirNames[RTP_DIR_NUM] = {"unkown", "send", "recv", "sendrecv"};
const char *const kLevelNames[] = {"error", "waring", "info", "function"};

/* Caller holds the table lock. */
void ClearSlot(RtpComCtx *slot)
{
    // Forgetting the SSRC here lets another sender draw it again.
    g_sendSsrc[slot - g_astRtpCtx] = 0;
    slot->handle.store(0, std::memory_order_release);
    // The pointer is only dropped, not freed: the kind's deinit, or an init that failed, has to
    // release the record before this point.
    slot->instance = nullptr;
    slot->instanceSize = 0;
    slot->owner = nullptr;
    slot->refCount = 0;
    slot->streamNo = 0;
    slot->queueId = 0;
    slot->extendCheck = 0;
    slot->lock.store(nullptr, std::memory_order_release);
}

/* Caller holds the table lock. */
bool SsrcTaken(u32 self, u32 ssrc)
{
    for (u32 i = 0; i < RTP_CTX_NUM; i++) {
        // Slots that do not send hold 0, which never matches because the caller refuses an SSRC of
        // 0 first. The slot's own entry is skipped, so an instance may draw its previous value
        // again.
        if (i != self && g_sendSsrc[i] == ssrc) {
            return true;
        }
    }
    return false;
}

bool Sends(u32 dir)
{
    return dir == RTP_DIR_SEND || dir == RTP_DIR_SENDRECV;
}

}  // namespace

// Reads and writes g_sendSsrc without locking, so the caller must hold the table lock, as
// RtpComAssignCtx does while it runs a kind's init. Returns 0 when all 16 draws were zero or
// taken.
u32 RtpComDrawSsrc(RtpComCtx *slot, u32 dir)
{
    const u32 self = static_cast<u32>(slot - g_astRtpCtx);
    for (u32 i = 0; i < kSsrcDraws; i++) {
        u32 ssrc = RtpUtilRand();
        if (ssrc == 0) {
            ssrc = RtpUtilRandWithoutSeed();
        }
        if (ssrc != 0 && !SsrcTaken(self, ssrc)) {
            // A slot that does not send still gets an SSRC no recorded sender uses, but its entry
            // stays 0, so later draws do not avoid that value.
            g_sendSsrc[self] = Sends(dir) ? ssrc : 0;
            return ssrc;
        }
    }
    MP_LOG(MP_LOG_ERROR, "no free ssrc drawn for slot %u", self);
    return 0;
}

// Records an SSRC that a sending RTP instance took by other means than a draw, so that later draws
// avoid it. Receivers and other kinds are ignored. It takes the table lock itself and so must not
// be called from code that already holds it.
void RtpComNoteSsrc(u32 handle, u32 ssrc)
{
    const u32 index = RTP_HANDLE_SLOT(handle);
    if (index >= RTP_CTX_NUM || RTP_HANDLE_KIND(handle) != RTP_KIND_RTP || !Sends(RTP_HANDLE_DIR(handle)) ||
        OsMutexLock(&g_rtpTableLock) != 0) {
        return;
    }
    // The slot may have been freed and reused since the caller got its handle; comparing the whole
    // handle, tag included, keeps a stale one from overwriting the new owner's entry.
    if (g_astRtpCtx[index].handle.load(std::memory_order_relaxed) == handle) {
        g_sendSsrc[index] = ssrc;
    }
    (void)OsMutexUnLock(&g_rtpTableLock);
}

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
    // Runs on every call, before the table lock is taken; only the clearing of the slots below is
    // limited to the first call.
    if (g_rtpKindOps[RTP_KIND_TRANSPORT].start() != 0) {
        MP_LOG(MP_LOG_ERROR, "TransportInit fail");
        return 1;
    }
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return 1;
    }
    // A repeated call must not clear slots that are in use, so the flag lets only the first call
    // after start or RtpDeInit do it.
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
    // Only the flag is reset; instances are not taken down here, and the slots keep their contents
    // until the next RtpInit clears them.
    g_rtpInited = 0;
    (void)OsMutexUnLock(&g_rtpTableLock);
}

RtpComCtx *RtpComLockCtx(u32 handle, const char *func)
{
    u32 index = RTP_HANDLE_SLOT(handle);
    // 0 marks a free slot and would match one, so it is refused up front. The slot byte can also
    // hold 255, one past the last index.
    if (handle != 0 && index < RTP_CTX_NUM) {
        RtpComCtx *slot = &g_astRtpCtx[index];
        OsMutex *lock = slot->lock.load(std::memory_order_acquire);
        for (u32 n = 0; lock != nullptr && n < kLockFollow; n++) {
            if (OsMutexLock(lock) != 0) {
                break;
            }
            // While this thread waited, the holder may have moved the slot to another lock or
            // freed it, so the pointer is read again under the lock. After a move the loop retries
            // with the new lock; after ClearSlot it reads null and the loop ends as an invalid
            // handle.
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
    // A relaxed load is enough: RtpComSetSync and RtpComFreeCtx change the pointer only while
    // holding this same lock.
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
    // Passing no name keeps the lookup silent, so that a failure is logged once, with this
    // function's own text.
    RtpComCtx *slot = RtpComLockCtx(handle, nullptr);
    if (slot == nullptr) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild context ");
        return nullptr;
    }
    OsMutex *held = slot->lock.load(std::memory_order_relaxed);
    RtpInstance *inst = static_cast<RtpInstance *>(slot->instance);
    // The direction must be exactly receive; a send-receive instance is refused. The caller's ok
    // flag is tested only here, so an invalid handle is reported before bad arguments are.
    if (RTP_HANDLE_KIND(handle) != RTP_KIND_RTP || RTP_HANDLE_DIR(handle) != RTP_DIR_RECV || inst == nullptr ||
        slot->instanceSize != sizeof(RtpInstance) || ok == 0) {
        (void)OsMutexUnLock(held);
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild rtp instance");
        return nullptr;
    }
    *lock = held;
    return inst;
}

// Takes the first free slot and runs the kind's init on it. The caller must already hold the lock
// it passes, which keeps the order slot lock, then table lock, and makes users of the new handle
// wait until creation is done.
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
        // Set before init, so init can read its own handle from the slot. Slot 3, kind 1,
        // direction 2 and tag 0xABCD give 0xABCD2103. As the kind is at least 1, the handle is
        // never 0, even for slot 0.
        slot->handle.store(RTP_HANDLE_MAKE(index, kind, dir, RtpUtilRand()), std::memory_order_release);
        // Runs with the table lock held, so an init must not call anything that takes that lock
        // again, such as RtpComNoteSsrc.
        if (g_rtpKindOps[kind].init(slot, dir) != 0) {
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
        // Stored after init has run, so an init still sees stream number 0.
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
        // The slot lock keeps the instance from being freed meanwhile, while the table lock guards
        // the count itself.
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
    // With other references left, only the count drops and the instance stays up. The last
    // reference is not counted down to 0; ClearSlot resets it.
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
        g_rtpKindOps[kind].deinit(slot);
    }
    if (OsMutexLock(&g_rtpTableLock) != 0) {
        return;
    }
    ClearSlot(slot);
    (void)OsMutexUnLock(&g_rtpTableLock);
}

// Succeeds also when other references keep the instance alive; only the caller's copy of the
// handle is zeroed then.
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
    // The switch is made under the old lock, so threads waiting on it wake, see the changed
    // pointer and follow it in RtpComLockCtx. A null lock is refused above because null means a
    // cleared slot.
    slot->lock.store(lock, std::memory_order_release);
    (void)OsMutexUnLock(old);
    return 0;
}
