/*
 * Audio common utilities: allocation over the OS layer's monitored memory,
 * the memory monitor reports, real-time threads and periodic timers.
 *
 * The monitor flag is this library copy's own: the first monitored
 * allocation, free or report of the copy asks the OS layer to switch
 * monitoring on, which it honours only before the process's first
 * allocation.
 */
#include "aud_common.h"

#include <errno.h>
#include <limits.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "os_thread.h"

namespace {

/* The timers AudioStartTimer started, with their callbacks. */
std::mutex g_timerLock;
// Each entry pairs a callback with the handle OsTmrCreate returned. One callback may appear
// several times, once per successful start.
std::vector<std::pair<OsTmrCallback, void *>> g_timers; /* guarded by g_timerLock */

/* Set once, never cleared; a race only repeats the idempotent open. */
std::atomic<bool> g_audMemMonitorOpen{false};

// Runs at the head of the monitored calls. After the first open it costs one atomic load.
void EnsureMonitorOpen()
{
    if (!g_audMemMonitorOpen.load(std::memory_order_acquire)) {
        AudioOpenMemMonitor();
    }
}

// Common path of the allocators here. A size of 0 returns null without reaching the OS layer, so a
// caller can't tell it from a failed allocation by the result alone. file and line are passed on
// as the place of the allocation.
void *AlignedBlock(u32 alignment, u32 size, u32 type, const char *file, u32 line)
{
    if (size == 0) {
        return nullptr;
    }
    return OSMemAlignMon(alignment, size, type, 0, line, file);
}

void ThreadReport(AudThreadLogFunc log, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a stack buffer, so text longer than AUD_THREAD_LOG_MAX characters is cut and still
// null-terminated. An empty or failed format, or a null log, reports nothing.
void ThreadReport(AudThreadLogFunc log, const char *format, ...)
{
    char text[AUD_THREAD_LOG_MAX + 1];
    memset(text, 0, sizeof(text));
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n > 0 && log != nullptr) {
        log(text);
    }
}

const char kThreadCreateName[] = "AudThreadCreate";

/*
 * Initialises attr with scheduling of its own, never the creator's: normal
 * scheduling for AUD_THREAD_PRIORITY_NORMAL, else the real-time policy at
 * that priority. On a failure attr is left destroyed and the step's code
 * returned.
 */
u32 SetThreadScheduling(pthread_attr_t *attr, int policy, u32 priority, AudThreadLogFunc log)
{
    int rc = OsPthreadAttrInit(attr);
    if (rc != 0) {
        ThreadReport(log, "[%s] AttrInit ret:%#x", kThreadCreateName, (unsigned)rc);
        return (u32)rc;
    }
    /* The OS layer's inheritance setter changes nothing, so ask the thread library. */
    const char *step = "AttrSetInheritsched";
    rc = pthread_attr_setinheritsched(attr, PTHREAD_EXPLICIT_SCHED);
    if (rc == 0) {
        step = "AttrSetSchedpolicy";
        rc = OsPthreadAttrSetSchedpolicy(attr, priority == AUD_THREAD_PRIORITY_NORMAL ? SCHED_OTHER
                                                                                      : policy);
    }
    if (rc == 0) {
        step = "AttrSetSchedparam";
        struct sched_param param;
        memset(&param, 0, sizeof(param));
        // A priority above INT_MAX has no int equivalent, so it is passed as -1 rather than as
        // whatever the conversion would yield.
        param.sched_priority = priority > (u32)INT_MAX ? -1 : (int)priority;
        rc = OsPthreadAttrSetSchedparam(attr, &param);
    }
    if (rc != 0) {
        ThreadReport(log, "[%s] %s ret:%#x", kThreadCreateName, step, (unsigned)rc);
        (void)OsPthreadAttrDestroy(attr);
        return (u32)rc;
    }
    return 0;
}

}  // namespace

extern "C" {

// Unlike the AudioMem calls, this does not open the monitor, and the place recorded is this
// function, not its caller. Release the block with a function that frees the ordinary type, such
// as AudioSysFree.
void *AudioSysMalloc(u32 size)
{
    return AlignedBlock(AUD_MEM_ALIGN, size, AUD_MEM_TYPE_ORDINARY, __FILE__, __LINE__);
}

void AudioSysFree(void *block)
{
    if (block != nullptr) {
        (void)OSMemTypeFreeMon(block, AUD_MEM_TYPE_ORDINARY, 0, __LINE__, __FILE__);
    }
}

void *AudioMemMalloc(u32 size, const char *file, u32 line)
{
    EnsureMonitorOpen();
    return AlignedBlock(AUD_MEM_ALIGN, size, AUD_MEM_TYPE_ORDINARY, file, line);
}

void *AudioMemAlign(u32 alignment, u32 size, const char *file, u32 line)
{
    EnsureMonitorOpen();
    return AlignedBlock(alignment, size, AUD_MEM_TYPE_ORDINARY, file, line);
}

// Takes a total byte count, not a count and an element size, so the caller does any multiplication
// and its overflow check.
void *AudioMemCalloc(u32 size, const char *file, u32 line)
{
    EnsureMonitorOpen();
    void *block = AlignedBlock(AUD_MEM_ALIGN, size, AUD_MEM_TYPE_ORDINARY, file, line);
    if (block != nullptr) {
        memset(block, 0, size);
    }
    return block;
}

// The block carries the media type, and only AudioMediaMemFree passes that type back when freeing.
// AudioMemFree would name the ordinary type for it.
void *AudioMediaMemMalloc(u32 size, const char *file, u32 line)
{
    EnsureMonitorOpen();
    return AlignedBlock(AUD_MEM_ALIGN, size, AUD_MEM_TYPE_MEDIA, file, line);
}

// Null is accepted and frees nothing, yet it still opens the monitor if this is the first
// monitored call.
void AudioMemFree(void *block, const char *file, u32 line)
{
    EnsureMonitorOpen();
    if (block != nullptr) {
        (void)OSMemTypeFreeMon(block, AUD_MEM_TYPE_ORDINARY, 0, line, file);
    }
}

void AudioMediaMemFree(void *block, const char *file, u32 line)
{
    EnsureMonitorOpen();
    if (block != nullptr) {
        (void)OSMemTypeFreeMon(block, AUD_MEM_TYPE_MEDIA, 0, line, file);
    }
}

void AudioOpenMemMonitor(void)
{
    g_audMemMonitorOpen.store(true, std::memory_order_release);
    (void)OsMemInitMemMange();
}

// With a name the OS layer is asked for that name's records (first argument 1), without one it
// gets 0 and a null name. The monitor is opened before out is checked, so even a refused request
// opens it.
u32 AudioMemGetMemRec(const char *name, AudioMemOutputFunc out)
{
    EnsureMonitorOpen();
    if (out == nullptr) {
        return AUD_MEM_REPORT_NO_OUTPUT;
    }
    if (name != nullptr) {
        return (u32)OsMemGetMemRec(1, 0, name, out);
    }
    return (u32)OsMemGetMemRec(0, 0, nullptr, out);
}

u32 AudioMemGetMemStatus(AudioMemOutputFunc out)
{
    EnsureMonitorOpen();
    return out == nullptr ? AUD_MEM_REPORT_NO_OUTPUT : (u32)OsMemGetMemStatus(out);
}

u32 AudioMemGetMemScan(AudioMemOutputFunc out)
{
    EnsureMonitorOpen();
    return out == nullptr ? AUD_MEM_REPORT_NO_OUTPUT : (u32)OsMemGetMemScan(out);
}

u32 AudioMemGetMemoryUseMonitor(AudioMemOutputFunc out)
{
    EnsureMonitorOpen();
    return out == nullptr ? AUD_MEM_REPORT_NO_OUTPUT : (u32)OsMemGetMemoryUseMonitor(out);
}

u32 AudThreadCreate(AudThreadEntry entry, u32 priority, pthread_t *threadIdOut, void *arg, AudThreadLogFunc log)
{
    return AudThreadCreateWithPolicy(entry, AUD_THREAD_POLICY_REAL_TIME, priority, threadIdOut, arg, log);
}

// Returns 0 once a thread has been created, even if it had to fall back to normal priority, which
// only the log tells. Any other result is the code of the failing step. The attributes are
// destroyed on each path that initialised them.
u32 AudThreadCreateWithPolicy(AudThreadEntry entry, int policy, u32 priority, pthread_t *threadIdOut, void *arg,
                              AudThreadLogFunc log)
{
    pthread_attr_t attr;
    u32 ret = SetThreadScheduling(&attr, policy, priority, log);
    if (ret != 0) {
        return ret;
    }
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, &attr, entry, arg);
    // Only EPERM on a priority other than normal leads to a second try. Other errors, and a
    // normal-priority thread that is refused, go straight to the report below.
    if (rc == EPERM && priority != AUD_THREAD_PRIORITY_NORMAL) {
        /* Without the right to real-time scheduling the thread runs as a normal one. */
        ThreadReport(log, "[%s] no right to real-time priority %u, runs at normal priority", kThreadCreateName,
                     priority);
        (void)OsPthreadAttrDestroy(&attr);
        // The first attributes were just destroyed, so they are built anew. With the normal
        // priority SetThreadScheduling picks SCHED_OTHER and ignores policy.
        ret = SetThreadScheduling(&attr, policy, AUD_THREAD_PRIORITY_NORMAL, log);
        if (ret != 0) {
            return ret;
        }
        rc = OsPthreadCreate(&thread, &attr, entry, arg);
    }
    (void)OsPthreadAttrDestroy(&attr);
    if (rc != 0) {
        ThreadReport(log, "[%s] Create ret:%#x", kThreadCreateName, (unsigned)rc);
        return (u32)rc;
    }
    // Nobody can join the thread after this, so its end has to be signalled by other means if the
    // caller needs it.
    rc = OsPthreadDetach(thread);
    if (rc != 0) {
        /* The thread runs all the same, so the creation stands. */
        ThreadReport(log, "[%s] OsPthreadDetach fail, return ret:%#x", kThreadCreateName, (unsigned)rc);
    }
    // The id is stored after the thread was started, so entry must not count on finding it there.
    // On a failure the caller's variable is left untouched.
    if (threadIdOut != nullptr) {
        *threadIdOut = thread;
    }
    ThreadReport(log, "[%s] Create success.", kThreadCreateName);
    return 0;
}

// period goes unscaled into interval10Ms. Starting the same callback twice creates two timers, and
// one AudioStopTimer call removes both.
u32 AudioStartTimer(OsTmrCallback callback, u32 period)
{
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    info.paraNum = 0;
    info.interval10Ms = period;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = callback;
    void *handle = nullptr;
    // The lock is held across creation and recording, so a concurrent AudioStopTimer can't miss a
    // timer that exists but is not yet listed.
    std::lock_guard<std::mutex> hold(g_timerLock);
    const i32 ret = OsTmrCreate(&info, &handle);
    if (ret == 0 && handle != nullptr) {
        g_timers.emplace_back(callback, handle);
    }
    return (u32)ret;
}

// Takes the matching entries off the list under the lock and deletes the timers after releasing
// it, so the OS call never runs with g_timerLock held. Two concurrent stops can't get the same
// handle. The result counts the handles taken, 0 if the callback had none, whatever the deletions
// returned.
u32 AudioStopTimer(OsTmrCallback callback)
{
    std::vector<void *> handles;
    {
        std::lock_guard<std::mutex> hold(g_timerLock);
        for (auto it = g_timers.begin(); it != g_timers.end();) {
            if (it->first == callback) {
                handles.push_back(it->second);
                // erase invalidates the iterator and returns the next entry, so this branch must
                // not advance it again.
                it = g_timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void *handle : handles) {
        (void)OsTmrDelete(handle);
    }
    return (u32)handles.size();
}

}  // extern "C"
