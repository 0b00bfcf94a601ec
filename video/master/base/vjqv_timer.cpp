/*
 * Engine timers: a periodic OS timer that posts a fixed engine message to a
 * fixed engine task each time it fires, so timed work arrives in the task's
 * own message loop. The callbacks run on the OS timer manager's thread and
 * only post.
 */
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "jvqv_internal.h"
#include "os_signal.h"
#include "os_timer.h"

namespace {

// One tick is 10000 us, that is 10 ms, the unit of the interval10Ms arguments: a 100 ms timer is
// set with 10.
constexpr u32 kTickUs = 10000;
constexpr u32 kTimerPriority = 95;
constexpr u32 kParaWords = 7;
// Words 0 to 5 of a timer's parameters hold the message head, and word 6, indexed by this same
// constant, the destination task. That makes the seven of kParaWords.
constexpr u32 kHeadWords = 6;

// The periodic timers of the engine's tasks, deleted when the engine ends;
// one-shot timers delete themselves when they fire.
std::mutex g_periodicLock;
// Holds OS handles, entered by NuviVideoSetTimer and taken out by NuviVideoDeleteTimer or, all at
// once, by JvqvDeleteAllTimers.
std::set<void *> g_periodic;  // guarded by g_periodicLock

// Rebuilds the message from the copy that NuviVideoSetTimer packed into the parameters, so the
// caller's message need not outlive the set call. A failed post is only traced; a periodic timer
// simply tries again at its next firing.
void AppTimerCallBack(OsTmrInfo *info)
{
    JVQV_S_MESSAGE stored;
    std::memcpy(&stored, info->para, sizeof(stored));
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.ulSenderPid = stored.ulSenderPid;
    msg.usMsgID = stored.usMsgID;
    msg.usSubMsgID = stored.usSubMsgID;
    msg.ulParam1 = stored.ulParam1;
    msg.ulParam2 = stored.ulParam2;
    if (NuviVideoSendAsynMsg(&msg, info->para[kHeadWords], 0) != JVQV_OK) {
        JVQV_ERR_TRACE("App Timer Send Msg Fail, uwMsgID = [%d]", msg.usMsgID);
    }
}

// The demand timers made, so that the engine's end can forget theirs.
std::mutex &DemandLock()
{
    // Built on first use, so a demand timer with static storage in another source file can
    // register from its constructor whatever the initialisation order. Being complete before that
    // constructor ends, the lock and the set are also destroyed after such a timer.
    static std::mutex lock;
    return lock;
}

std::set<JvqvDemandTimer *> &DemandTimers()  // DemandLock
{
    static std::set<JvqvDemandTimer *> timers;
    return timers;
}

// Lock order is DemandLock, then a timer's lock_. Kick, IdleUnless and Stop take g_periodicLock
// while holding lock_, so no path may take these in reverse.
void ForgetDemandTimers()
{
    std::lock_guard<std::mutex> hold(DemandLock());
    for (JvqvDemandTimer *t : DemandTimers()) {
        t->Forget();
    }
}

}  // namespace

JvqvDemandTimer::JvqvDemandTimer(u32 interval10Ms, u32 dstTaskId, u32 senderPid, u16 msgId)
    : interval10Ms_(interval10Ms), dstTaskId_(dstTaskId), senderPid_(senderPid), msgId_(msgId)
{
    std::lock_guard<std::mutex> hold(DemandLock());
    DemandTimers().insert(this);
}

JvqvDemandTimer::~JvqvDemandTimer()
{
    std::lock_guard<std::mutex> hold(DemandLock());
    DemandTimers().erase(this);
}

bool JvqvDemandTimer::Kick()
{
    // The work was queued before this load: an IdleUnless that cleared the
    // flag after it looks at the work afterwards and finds it.
    if (wanted_.load()) {
        return true;
    }
    // Set before lock_ is taken: an IdleUnless that is about to delete the timer rereads the flag
    // under the lock and keeps it. If the deletion came first, id_ is 0 below and a new timer is
    // made.
    wanted_.store(true);
    std::lock_guard<std::mutex> hold(lock_);
    if (id_ != 0) {
        return true;
    }
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.ulSenderPid = senderPid_;
    msg.usMsgID = msgId_;
    u64 id = 0;
    // Zero is this class's mark for "no timer" and JVQV_INVALID_U32 is what JVQV_SetTimer stores
    // on failure, so neither may be kept as an id.
    if (JVQV_SetTimer(interval10Ms_, dstTaskId_, OS_TMR_PERIODIC, &msg, &id) != JVQV_OK || id == 0 ||
        id == JVQV_INVALID_U32) {
        // Without this reset the next Kick would return true at the first test and never retry the
        // creation.
        wanted_.store(false);
        return false;
    }
    id_ = id;
    return true;
}

// Clears the flag first and looks for work second, the mirror of Kick's order, so work queued in
// between is seen by one side or the other. A null hasWork counts as no work. The callback runs
// without lock_ held.
void JvqvDemandTimer::IdleUnless(bool (*hasWork)())
{
    wanted_.store(false);
    if (hasWork != nullptr && hasWork()) {
        wanted_.store(true);
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The flag is true here if a Kick arrived after the work check; that Kick may have returned
    // relying on the existing timer, which must then stay.
    if (!wanted_.load() && id_ != 0) {
        (void)JVQV_DelTimer(&id_);
        id_ = 0;
    }
}

void JvqvDemandTimer::Stop()
{
    wanted_.store(false);
    std::lock_guard<std::mutex> hold(lock_);
    if (id_ != 0) {
        (void)JVQV_DelTimer(&id_);
        id_ = 0;
    }
}

u64 JvqvDemandTimer::Id() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return id_;
}

// Drops the id without deleting the OS timer, because JvqvDeleteAllTimers deletes it through
// g_periodic. A later Stop or IdleUnless then finds 0 and does not delete the handle again.
void JvqvDemandTimer::Forget()
{
    wanted_.store(false);
    std::lock_guard<std::mutex> hold(lock_);
    id_ = 0;
}

extern "C" {

u32 NuviVideoInitTimer(void)
{
    JVQV_LOG(JVQV_LOG_INFO, "APP_InitTimer: Set timer");
    sigset_t set;
    int rc = OsSigEmptySet(&set);
    if (rc != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "APP_InitTimer: PLOV_SigEmptySet fail");
        return static_cast<u32>(rc);
    }
    rc = OsSigAddSet(&set, SIGCHLD);
    if (rc == 0) {
        // Reached only if SIGCHLD was added, so the one check below reports a failure of either
        // call.
        rc = OsSigAddSet(&set, SIGUSR1);
    }
    if (rc != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "APP_InitTimer: PLOV_SigAddSet fail");
        return static_cast<u32>(rc);
    }
    // Must precede the manager's start: a new thread inherits the signal mask of its creator, so a
    // thread started from here has both signals blocked as well.
    rc = OsPthreadSigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "APP_InitTimer: PLOV_PthreadSigmask fail");
        return static_cast<u32>(rc);
    }
    const i32 ret = OsTmrManagerInit(0, kTickUs, kTimerPriority);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "APP_InitTimer: Init 10ms tiemr failed");
        return static_cast<u32>(ret);
    }
    return JVQV_OK;
}

// Bad arguments return JVQV_INVALID_U32 and a refused creation JVQV_ERR; in both cases *timerId is
// left untouched.
u32 NuviVideoSetTimer(u32 interval10Ms, u32 dstTaskId, u32 type, const JVQV_S_MESSAGE *msg, u64 *timerId)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "SetTimer: ERROR! pstMsg is NULL");
        return JVQV_INVALID_U32;
    }
    if (timerId == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "SetTimer: ERROR! pulTimerId is NULL");
        return JVQV_INVALID_U32;
    }
    if (interval10Ms == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "SetTimer: ERROR! ulInterval10Ms is 0");
        return JVQV_INVALID_U32;
    }
    if (type > 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "SetTimer: ERROR! ulType(%d) err", static_cast<int>(type));
        return JVQV_INVALID_U32;
    }
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.para, msg, kHeadWords * sizeof(u32));
    info.para[kHeadWords] = dstTaskId;
    info.paraNum = kParaWords;
    info.interval10Ms = interval10Ms;
    info.tmrType = type;
    info.callback = AppTimerCallBack;
    void *handle = nullptr;
    if (OsTmrCreate(&info, &handle) != 0) {
        return JVQV_ERR;
    }
    if (type == OS_TMR_PERIODIC) {
        std::lock_guard<std::mutex> hold(g_periodicLock);
        g_periodic.insert(handle);
    }
    *timerId = static_cast<u64>(reinterpret_cast<uintptr_t>(handle));
    return JVQV_OK;
}

u32 JVQV_SetTimer(u32 interval10Ms, u32 dstTaskId, u32 type, const JVQV_S_MESSAGE *msg, u64 *timerId)
{
    if (msg == nullptr) {
        JVQV_NULL_REPORT("pstMsg");
        return JVQV_ERR;
    }
    if (timerId == nullptr) {
        JVQV_NULL_REPORT("pulTimerId");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE copy;
    std::memset(&copy, 0, sizeof(copy));
    // Only the first 20 bytes of the caller's message are taken; what follows stays zero,
    // including the sixth head word that NuviVideoSetTimer packs.
    std::memcpy(&copy, msg, 20);
    JVQV_INFO_TRACE("stMsg.uwMsgID=%d\n", copy.usMsgID);
    u64 handle = JVQV_INVALID_U32;
    const u32 ret = NuviVideoSetTimer(interval10Ms, dstTaskId, type, &copy, &handle);
    if (ret != JVQV_OK) {
        // On failure the caller's id is overwritten with JVQV_INVALID_U32, unlike in
        // NuviVideoSetTimer.
        handle = JVQV_INVALID_U32;
        JVQV_ERR_TRACE("Timer DstQID=%u,TaskID=%u,retID=%u retVal=%d failed!", dstTaskId, copy.ulSenderPid,
                       static_cast<u32>(handle), static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "Timer DstQID=%u,TaskID=%u,retID=%u retVal=%d failed!", dstTaskId,
                 copy.ulSenderPid, static_cast<u32>(handle), static_cast<int>(ret));
    }
    *timerId = handle;
    return ret;
}

u32 NuviVideoDeleteTimer(u64 *timerId)
{
    if (timerId == nullptr) {
        JVQV_ERR_TRACE("timer id is NULL");
        return JVQV_INVALID_U32;
    }
    void *handle = reinterpret_cast<void *>(static_cast<uintptr_t>(*timerId));
    {
        std::lock_guard<std::mutex> hold(g_periodicLock);
        // Erased before the OS deletion: once deleted, the handle value could be given to a new
        // timer, whose entry a later erase would remove. For a one-shot timer the erase does
        // nothing.
        g_periodic.erase(handle);
    }
    return static_cast<u32>(OsTmrDelete(handle));
}

void JvqvDeleteAllTimers(void)
{
    // Comes first, so that no demand timer still holds an id when the handles are deleted below.
    ForgetDemandTimers();
    std::set<void *> timers;
    {
        std::lock_guard<std::mutex> hold(g_periodicLock);
        // The set is emptied under the lock and the OS calls are made outside it; a second call
        // finds nothing to delete.
        timers.swap(g_periodic);
    }
    for (void *handle : timers) {
        (void)OsTmrDelete(handle);
    }
}

u32 JVQV_DelTimer(u64 *timerId)
{
    if (timerId == nullptr) {
        JVQV_NULL_REPORT("pulTimerId");
        return JVQV_ERR;
    }
    const u32 ret = NuviVideoDeleteTimer(timerId);
    if (ret != 0) {
        // The id is still readable because the deletion does not change *timerId; the logs show
        // its low 32 bits.
        JVQV_DEBUG_LOG("Del TimerID=%u retVal=%d failed!", static_cast<u32>(*timerId), static_cast<int>(ret));
        JVQV_ERR_TRACE("Del TimerID=%u retVal=%d failed!", static_cast<u32>(*timerId), static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "Del TimerID=%u retVal=%d failed!", static_cast<u32>(*timerId),
                 static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoStartRelTimer(void *timer, u32 timeoutMs, void *arg)
{
    if (OsStartRelTimer(timer, timeoutMs, arg) != 0) {
        std::printf("start a timer fail");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 NuviVideoFreeRelTimer(void *timer)
{
    return OsFreeRelTimer(timer);
}

// Takes ownership of arg and frees it even when the post fails, so each start needs its own
// malloc'ed block. In the record, bytes 0 to 3 are the destination task and the message starts at
// byte 8.
void AppRelTimerCallBack(void *arg)
{
    if (arg == nullptr) {
        JVQV_ERR_TRACE("info is NULL");
        return;
    }
    const u8 *rec = static_cast<const u8 *>(arg);
    u32 dst = 0;
    std::memcpy(&dst, rec, sizeof(dst));
    JVQV_S_MESSAGE head;
    std::memcpy(&head, rec + 8, sizeof(head));
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    // The destination also stands as the sender; the sender stored in the record's message is not
    // used.
    msg.ulSenderPid = dst;
    msg.usMsgID = head.usMsgID;
    msg.usSubMsgID = head.usSubMsgID;
    msg.ulParam1 = head.ulParam1;
    msg.ulParam2 = head.ulParam2;
    if (NuviVideoSendAsynMsg(&msg, dst, 0) != JVQV_OK) {
        JVQV_ERR_TRACE("App Timer Send Msg Fail,uwMsgID = [%d]", msg.usMsgID);
        JVQV_LOG(JVQV_LOG_ERROR, "App Timer Send Msg Fail,uwMsgID = [%d]", msg.usMsgID);
    }
    std::free(arg);
}

}  // extern "C"
