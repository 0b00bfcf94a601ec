/*
 * Threads, processes and condition variables. The public names forward to
 * their Adapt twins unchanged; only the twins below the second rule call POSIX.
 */
#define _GNU_SOURCE
#include "os_thread.h"

#include <errno.h>
#include <sys/prctl.h>
#include <sys/reboot.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Implements the layer in two halves: one-line public functions that pass their arguments straight
   on, and Adapt twins that check pointers, call Linux and shape the result. Most twins return what
   the platform returned, so error styles differ: pthread calls give a positive error number,
   system calls give -1 with errno, and a refused null pointer gives -1 without setting errno.
   Condition set-up and timed waits fold platform errors into -1. The timed waits carry the real
   arithmetic, turning a relative time-out in microseconds into the absolute deadline that
   pthread_cond_timedwait needs. */
int OsPthreadCreate(pthread_t *thread, const pthread_attr_t *attr, OsThreadEntry start, void *arg)
{
    return OsPthreadCreateAdapt(thread, attr, start, arg);
}
int OsPthreadCreateId(pthread_t *thread, u32 id, const pthread_attr_t *attr, OsThreadEntry start, void *arg)
{
    return OsPthreadCreateIdAdapt(thread, id, attr, start, arg);
}
int OsPthreadJoin(pthread_t thread, void **result) { return OsPthreadJoinAdapt(thread, result); }
int OsPthreadDetach(pthread_t thread) { return OsPthreadDetachAdapt(thread); }
int OsPthreadCancel(pthread_t thread) { return OsPthreadCancelAdapt(thread); }
pthread_t OsPthreadSelf(void) { return OsPthreadSelfAdapt(); }
pthread_t OsGetPthreadSelf(pthread_t *out) { return OsGetPthreadSelfAdapt(out); }
void OsPthreadExit(void *value) { OsPthreadExitAdapt(value); }
int OsPthreadSetCancelState(int state, int *oldState) { return OsPthreadSetCancelStateAdapt(state, oldState); }
int OsPthreadSetCancelType(int type, int *oldType) { return OsPthreadSetCancelTypeAdapt(type, oldType); }
int OsPthreadAttrInit(pthread_attr_t *attr) { return OsPthreadAttrInitAdapt(attr); }
int OsPthreadAttrDestroy(pthread_attr_t *attr) { return OsPthreadAttrDestroyAdapt(attr); }
int OsPthreadAttrSetdetachstate(pthread_attr_t *attr, int state) { return OsPthreadAttrSetdetachstateAdapt(attr, state); }
int OsPthreadAttrSetSchedpolicy(pthread_attr_t *attr, int policy) { return OsPthreadAttrSetSchedpolicyAdapt(attr, policy); }
int OsPthreadAttrSetSchedparam(pthread_attr_t *attr, const struct sched_param *param)
{
    return OsPthreadAttrSetSchedparamAdapt(attr, param);
}
int OsPthreadAttrGetSchedpolicy(const pthread_attr_t *attr, int *out) { return OsPthreadAttrGetSchedpolicyAdapt(attr, out); }
int OsPthreadAttrGetSchedparam(const pthread_attr_t *attr, struct sched_param *out)
{
    return OsPthreadAttrGetSchedparamAdapt(attr, out);
}
int OsPthreadAttrSetscope(pthread_attr_t *attr, int scope) { return OsPthreadAttrSetscopeAdapt(attr, scope); }
int OsPthreadAttrGetscope(const pthread_attr_t *attr, int *out) { return OsPthreadAttrGetscopeAdapt(attr, out); }
int OsPthreadAttrSetStackSize(pthread_attr_t *attr, u32 size) { return OsPthreadAttrSetStackSizeAdapt(attr, size); }
int OsPthreadAttrGetStacksize(const pthread_attr_t *attr, size_t *out) { return OsPthreadAttrGetStacksizeAdapt(attr, out); }
int OsPthreadAttrSetInheritsched(pthread_attr_t *attr, int value) { return OsPthreadAttrSetInheritschedAdapt(attr, value); }
int OsPthreadAttrGetInheritsched(const pthread_attr_t *attr, int *out) { return OsPthreadAttrGetInheritschedAdapt(attr, out); }
int OsPthreadAttrGetStackAddr(const pthread_attr_t *attr, void **addr) { return OsPthreadAttrGetStackAddrAdapt(attr, addr); }
int OsPthreadAttrSetStackAddr(pthread_attr_t *attr, void *addr) { return OsPthreadAttrSetStackAddrAdapt(attr, addr); }
int OsSchedGetPriorityMax(int policy) { return OsSchedGetPriorityMaxAdapt(policy); }
int OsSchedGetPriorityMin(int policy) { return OsSchedGetPriorityMinAdapt(policy); }
int OsGetPriority(int which, id_t who) { return OsGetPriorityAdapt(which, who); }
int OsSetPriority(int which, id_t who, int prio) { return OsSetPriorityAdapt(which, who, prio); }
int OsPthreadSetName(const char *name) { return OsPthreadSetNameAdapt(name); }
pid_t OsGetTId(void) { return OsGetTIdAdapt(); }
unsigned int OsSleep(unsigned int seconds) { return OsSleepAdapt(seconds); }
int OsSleepMs(u32 ms) { return OsSleepMsAdapt(ms); }
int OsUSleep(u32 us) { return OsUSleepAdapt(us); }

pid_t OsFork(void) { return OsForkAdapt(); }
int OsExecv(const char *path, char *const argv[]) { return OsExecvAdapt(path, argv); }
int OsExecvp(const char *file, char *const argv[]) { return OsExecvpAdapt(file, argv); }
pid_t OsWait(int *status) { return OsWaitAdapt(status); }
pid_t OsWaitPid(pid_t pid, int *status, int options) { return OsWaitPidAdapt(pid, status, options); }
int OsCreateProcess(void) { return OsCreateProcessAdapt(); }
pid_t OsGetPId(void) { return OsGetPIdAdapt(); }
uid_t OsGetUId(void) { return OsGetUIdAdapt(); }
uid_t OsGetEUId(void) { return OsGetEUIdAdapt(); }
void OsExit(int status) { OsExitAdapt(status); }
int OsKill(pid_t pid, int signal) { return OsKillAdapt(pid, signal); }
int OsReboot(int command) { return OsRebootAdapt(command); }
int OsSetProcessAffinity(pid_t pid, const OsCpuSet *mask) { return OsSetProcessAffinityAdapt(pid, mask); }
int OsGetProcessAffinity(pid_t pid, OsCpuSet *mask) { return OsGetProcessAffinityAdapt(pid, mask); }

int OsPthreadCondInit(pthread_cond_t *cond, const pthread_condattr_t *attr) { return OsPthreadCondInitAdapt(cond, attr); }
int OsPthreadCondSignal(pthread_cond_t *cond) { return OsPthreadCondSignalAdapt(cond); }
int OsPthreadCondBroadcast(pthread_cond_t *cond) { return OsPthreadCondBroadcastAdapt(cond); }
int OsPthreadCondWait(pthread_cond_t *cond, pthread_mutex_t *mutex) { return OsPthreadCondWaitAdapt(cond, mutex); }
int OsPthreadCondTimedWait(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us)
{
    return OsPthreadCondTimedWaitAdapt(cond, mutex, us);
}
int OsPthreadCondTimedWaitClock(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us)
{
    return OsPthreadCondTimedWaitClockAdapt(cond, mutex, us);
}
int OsPthreadCondDestroy(pthread_cond_t *cond) { return OsPthreadCondDestroyAdapt(cond); }
int OsPthreadCondInitAttr(pthread_condattr_t *attr) { return OsPthreadCondInitAttrAdapt(attr); }
int OsPthreadCondAttrDestroy(pthread_condattr_t *attr) { return OsPthreadCondAttrDestroyAdapt(attr); }
int OsPthreadCondAttrSetClockMonotic(pthread_condattr_t *attr) { return OsPthreadCondAttrSetClockMonoticAdapt(attr); }

/* ---- Adapt twins: POSIX on Linux ---- */

int OsPthreadCreateAdapt(pthread_t *thread, const pthread_attr_t *attr, OsThreadEntry start, void *arg)
{
    /* pthread_create writes the new handle through this pointer, so null is refused first. A null
       attr is fine and selects the default attributes. */
    if (thread == NULL) {
        return -1;
    }
    /* A failure here is a positive number such as EAGAIN, unlike the -1 above. On failure the
       handle must not be used. */
    return pthread_create(thread, attr, start, arg);
}

/* Goes through OsPthreadCreateAdapt rather than pthread_create, so the null check on thread
   applies here as well. */
int OsPthreadCreateIdAdapt(pthread_t *thread, u32 id, const pthread_attr_t *attr, OsThreadEntry start, void *arg)
{
    (void)id;
    return OsPthreadCreateAdapt(thread, attr, start, arg);
}

/* A null result is allowed and drops the thread's return value. */
int OsPthreadJoinAdapt(pthread_t thread, void **result) { return pthread_join(thread, result); }
int OsPthreadDetachAdapt(pthread_t thread) { return pthread_detach(thread); }
/* Only asks for cancellation; a 0 does not mean the thread has ended. With the default deferred
   type it takes effect when the target reaches a cancellation point, so join the thread to know it
   is gone. */
int OsPthreadCancelAdapt(pthread_t thread) { return pthread_cancel(thread); }
pthread_t OsPthreadSelfAdapt(void) { return pthread_self(); }

pthread_t OsGetPthreadSelfAdapt(pthread_t *out)
{
    pthread_t self = pthread_self();
    /* The store is optional, so a caller interested only in the return value can pass null. */
    if (out != NULL) {
        *out = self;
    }
    return self;
}

/* Deliberately has no effect: value is dropped and control goes back to the caller, so code placed
   after the call still runs. */
void OsPthreadExitAdapt(void *value) { (void)value; }

int OsPthreadSetCancelStateAdapt(int state, int *oldState)
{
    (void)state;
    (void)oldState;
    /* Nothing is changed: the thread keeps its current cancel state, and oldState keeps whatever
       the caller had in it. */
    return -1;
}

int OsPthreadSetCancelTypeAdapt(int type, int *oldType)
{
    (void)type;
    (void)oldType;
    return -1;
}

/* An attribute object must pass through here before any setter or getter uses it, and through
   OsPthreadAttrDestroy when done. Threads already created from it are not affected by its
   destruction. */
int OsPthreadAttrInitAdapt(pthread_attr_t *attr) { return attr == NULL ? -1 : pthread_attr_init(attr); }
int OsPthreadAttrDestroyAdapt(pthread_attr_t *attr) { return attr == NULL ? -1 : pthread_attr_destroy(attr); }

int OsPthreadAttrSetdetachstateAdapt(pthread_attr_t *attr, int state)
{
    /* The state is PTHREAD_CREATE_JOINABLE or PTHREAD_CREATE_DETACHED. A thread created detached
       must not be joined later. */
    return attr == NULL ? -1 : pthread_attr_setdetachstate(attr, state);
}

int OsPthreadAttrSetSchedpolicyAdapt(pthread_attr_t *attr, int policy)
{
    return attr == NULL ? -1 : pthread_attr_setschedpolicy(attr, policy);
}

int OsPthreadAttrSetSchedparamAdapt(pthread_attr_t *attr, const struct sched_param *param)
{
    /* Only attr is checked, so param must point to a filled structure. Its priority has to suit
       the policy; OsSchedGetPriorityMin and OsSchedGetPriorityMax give the range. */
    return attr == NULL ? -1 : pthread_attr_setschedparam(attr, param);
}

int OsPthreadAttrGetSchedpolicyAdapt(const pthread_attr_t *attr, int *out)
{
    /* Both pointers are tested before the platform call, so on -1 out has not been written. */
    return (attr == NULL || out == NULL) ? -1 : pthread_attr_getschedpolicy(attr, out);
}

int OsPthreadAttrGetSchedparamAdapt(const pthread_attr_t *attr, struct sched_param *out)
{
    return (attr == NULL || out == NULL) ? -1 : pthread_attr_getschedparam(attr, out);
}

int OsPthreadAttrSetscopeAdapt(pthread_attr_t *attr, int scope)
{
    return attr == NULL ? -1 : pthread_attr_setscope(attr, scope);
}

int OsPthreadAttrGetscopeAdapt(const pthread_attr_t *attr, int *out)
{
    return (attr == NULL || out == NULL) ? -1 : pthread_attr_getscope(attr, out);
}

int OsPthreadAttrSetStackSizeAdapt(pthread_attr_t *attr, u32 size)
{
    /* Sizes below the platform's minimum stack are refused with a positive error number, and the
       attribute then keeps its former size. */
    return attr == NULL ? -1 : pthread_attr_setstacksize(attr, size);
}

int OsPthreadAttrGetStacksizeAdapt(const pthread_attr_t *attr, size_t *out)
{
    return (attr == NULL || out == NULL) ? -1 : pthread_attr_getstacksize(attr, out);
}

int OsPthreadAttrSetInheritschedAdapt(pthread_attr_t *attr, int value)
{
    (void)value;
    /* The value is ignored and the attribute keeps its inherit setting, even though the call
       reports 0. A policy or priority stored in attr is used by pthread_create only if that
       setting is explicit. */
    return attr == NULL ? -1 : 0;
}

int OsPthreadAttrGetInheritschedAdapt(const pthread_attr_t *attr, int *out)
{
    /* Success means only that both pointers were non-null. If out held 1234 before the call, it
       holds 1234 afterwards. */
    return (attr == NULL || out == NULL) ? -1 : 0;
}

int OsPthreadAttrGetStackAddrAdapt(const pthread_attr_t *attr, void **addr)
{
    (void)attr;
    (void)addr;
    /* Fails before looking at either argument, so attr may even be uninitialised and addr is not
       written. */
    return -1;
}

int OsPthreadAttrSetStackAddrAdapt(pthread_attr_t *attr, void *addr)
{
    (void)attr;
    (void)addr;
    return -1;
}

int OsSchedGetPriorityMaxAdapt(int policy) { return sched_get_priority_max(policy); }
int OsSchedGetPriorityMinAdapt(int policy) { return sched_get_priority_min(policy); }
/* A nice value of -1 is legal, so a -1 result is ambiguous. Set errno to 0 before the call and
   check it afterwards to tell a failure from a real priority. */
int OsGetPriorityAdapt(int which, id_t who) { return getpriority((__priority_which_t)which, who); }
int OsSetPriorityAdapt(int which, id_t who, int prio) { return setpriority((__priority_which_t)which, who, prio); }

int OsPthreadSetNameAdapt(const char *name)
{
    if (name == NULL) {
        return -1;
    }
    /* PR_SET_NAME acts on the calling thread and cuts a longer name silently:
       "worker-thread-name-long" becomes "worker-thread-n" and the call still returns 0. */
    return prctl(PR_SET_NAME, (unsigned long)name, 0, 0, 0);
}

/* Uses the raw system call to get the kernel's thread number. This differs from the pthread_t
   handle, and equals the process id only on the main thread. */
pid_t OsGetTIdAdapt(void) { return (pid_t)syscall(SYS_gettid); }
/* Returns the seconds left when a signal ends the sleep early, and 0 after a full sleep. */
unsigned int OsSleepAdapt(unsigned int seconds) { return sleep(seconds); }
int OsSleepMsAdapt(u32 ms) { return usleep((useconds_t)ms * 1000u); }
int OsUSleepAdapt(u32 us) { return usleep(us); }

/* Returns twice: 0 in the child and the child's pid in the parent. The child has only the calling
   thread, so a mutex held by another thread at that moment stays locked there. */
pid_t OsForkAdapt(void) { return fork(); }
int OsExecvAdapt(const char *path, char *const argv[]) { return execv(path, argv); }
int OsExecvpAdapt(const char *file, char *const argv[]) { return execvp(file, argv); }
pid_t OsWaitAdapt(int *status) { return wait(status); }
/* With WNOHANG in options a 0 means that no child has changed state yet. A signal can interrupt
   the wait, giving -1 with errno EINTR. */
pid_t OsWaitPidAdapt(pid_t pid, int *status, int options) { return waitpid(pid, status, options); }
int OsCreateProcessAdapt(void) { return 0; }
pid_t OsGetPIdAdapt(void) { return getpid(); }
uid_t OsGetUIdAdapt(void) { return getuid(); }
uid_t OsGetEUIdAdapt(void) { return geteuid(); }
/* _exit rather than exit, so a forked child does not write out stdio data copied from its parent
   or run the parent's exit handlers. */
void OsExitAdapt(int status) { _exit(status); }
int OsKillAdapt(pid_t pid, int signal) { return kill(pid, signal); }
int OsRebootAdapt(int command) { return reboot(command); }

int OsSetProcessAffinityAdapt(pid_t pid, const OsCpuSet *mask)
{
    if (mask == NULL) {
        return -1;
    }
    /* sizeof(mask->bits) is 128 here because bits is an array member. Were it changed to a
       pointer, this would silently pass the pointer's size. */
    return sched_setaffinity(pid, sizeof(mask->bits), (const cpu_set_t *)(const void *)mask->bits);
}

int OsGetProcessAffinityAdapt(pid_t pid, OsCpuSet *mask)
{
    if (mask == NULL) {
        return -1;
    }
    /* The library wrapper returns 0 on success and fills the mask, which can be passed back to
       OsSetProcessAffinityAdapt unchanged. */
    return sched_getaffinity(pid, sizeof(mask->bits), (cpu_set_t *)(void *)mask->bits);
}

int OsPthreadCondInitAdapt(pthread_cond_t *cond, const pthread_condattr_t *attr)
{
    if (cond == NULL) {
        return -1;
    }
    /* The pthread error number is not passed on. The caller sees -1 and an errno of 0, so errno
       tells nothing about the cause. */
    if (pthread_cond_init(cond, attr) != 0) {
        errno = 0;
        return -1;
    }
    return 0;
}

/* Signalling with no waiter is lost, not stored. The state being waited for must therefore live in
   a variable guarded by the mutex. */
int OsPthreadCondSignalAdapt(pthread_cond_t *cond) { return cond == NULL ? -1 : pthread_cond_signal(cond); }
int OsPthreadCondBroadcastAdapt(pthread_cond_t *cond) { return cond == NULL ? -1 : pthread_cond_broadcast(cond); }

int OsPthreadCondWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    return (cond == NULL || mutex == NULL) ? -1 : pthread_cond_wait(cond, mutex);
}

/* Shared by both timed waits. ETIMEDOUT stays distinct so that callers can tell an expired wait
   from a failure: 0 stays 0, 110 stays 110, and an error such as EINVAL (22) becomes -1. */
static int TimedWaitResult(int rc)
{
    if (rc == 0) {
        return 0;
    }
    return rc == ETIMEDOUT ? ETIMEDOUT : -1;
}

int OsPthreadCondTimedWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us)
{
    /* A zero time-out is an error here, not a poll. The call returns before touching the mutex, so
       the caller still holds it. */
    if (cond == NULL || mutex == NULL || us == 0) {
        return -1;
    }
    struct timespec deadline;
    /* The deadline is absolute and read from the wall clock, which is the default clock of a
       condition. Setting the system time during a wait therefore lengthens or shortens it. */
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0) {
        return -1;
    }
    deadline.tv_sec += us / 1000000u;
    /* Whole seconds went into tv_sec above and the rest becomes nanoseconds: us = 2500000 adds 2
       seconds and 500000 * 1000 = 500000000 ns. */
    deadline.tv_nsec += (long)(us % 1000000u) * 1000L;
    /* tv_nsec must stay below one second or the wait fails with EINVAL. Both summands are below
       1000000000, so one carry is enough: 700000000 + 500000000 = 1200000000 becomes one more
       second and 200000000 ns. */
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return TimedWaitResult(pthread_cond_timedwait(cond, mutex, &deadline));
}

int OsPthreadCondTimedWaitClockAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us)
{
    if (cond == NULL || mutex == NULL || us == 0) {
        return -1;
    }
    struct timespec now;
    /* This clock must match the one given to the condition by its attribute. On a condition with
       the default clock the deadline would be compared with wall time and normally count as long
       past. */
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return -1;
    }
    /* Adds the fractions in microseconds, dropping up to 999 ns of the current time. The sum is at
       most 999999 + 999999 = 1999998, so it carries one second at most. */
    u64 micros = (u64)(now.tv_nsec / 1000L) + us % 1000000u;
    struct timespec deadline;
    /* With now at 5 s and 800000000 ns and us = 1300000, micros is 800000 + 300000 = 1100000. The
       seconds become 5 + 1 + 1 = 7, and the line below gives 100000 * 1000 = 100000000 ns. */
    deadline.tv_sec = now.tv_sec + (time_t)(us / 1000000u) + (time_t)(micros / 1000000u);
    deadline.tv_nsec = (long)(micros % 1000000u) * 1000L;
    return TimedWaitResult(pthread_cond_timedwait(cond, mutex, &deadline));
}

int OsPthreadCondDestroyAdapt(pthread_cond_t *cond)
{
    if (cond == NULL) {
        return -1;
    }
    /* No thread may still be waiting on the condition. Platform errors are reduced to -1, as in
       OsPthreadCondInitAdapt. */
    return pthread_cond_destroy(cond) == 0 ? 0 : -1;
}

/* The attribute calls pass attr on unchecked, so it must not be null; errors come back as positive
   numbers. */
int OsPthreadCondInitAttrAdapt(pthread_condattr_t *attr) { return pthread_condattr_init(attr); }
int OsPthreadCondAttrDestroyAdapt(pthread_condattr_t *attr) { return pthread_condattr_destroy(attr); }
int OsPthreadCondAttrSetClockMonoticAdapt(pthread_condattr_t *attr)
{
    return pthread_condattr_setclock(attr, CLOCK_MONOTONIC);
}
