/*
 * Threads, processes and condition variables of the OS layer.
 * Every public function forwards to its Adapt twin, which alone calls POSIX;
 * a port to another platform replaces the Adapt functions only.
 */
#ifndef OS_THREAD_H
#define OS_THREAD_H

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include "nuvi_base.h"

/* Declares a thin OS layer as pairs of functions: a public name for callers and an Adapt name with
   the same parameters that does the work. Results are plain integers, where 0 usually means
   success. A refused argument gives -1, while many pthread calls hand back their positive error
   number, so callers should test for non-zero rather than for a negative value. The one piece with
   logic here is the task owner, a small lock-free record that one thread publishes and others
   query. Its flag is written last and read first, which makes the stored handle usable. */
NUVI_EXTERN_C_BEGIN

/* The affinity calls always pass a 1024-CPU mask. */
#define OS_CPU_MASK_BYTES 128
typedef struct {
    /* One bit per CPU, 128 * 8 = 1024 of them. The array is handed to the scheduler calls as a
       cpu_set_t, so its size and bit layout must keep matching that type. */
    u8 bits[OS_CPU_MASK_BYTES];
} OsCpuSet;

/* Has the shape pthread_create expects. The returned pointer is what OsPthreadJoin stores through
   its result argument. */
typedef void *(*OsThreadEntry)(void *arg);

/* Threads */
NUVI_API int OsPthreadCreate(pthread_t *thread, const pthread_attr_t *attr, OsThreadEntry start, void *arg);
/* The id has no effect on Linux: the thread is created exactly as by OsPthreadCreate. */
NUVI_API int OsPthreadCreateId(pthread_t *thread, u32 id, const pthread_attr_t *attr, OsThreadEntry start, void *arg);
/* Blocks until the thread ends. Join a thread once at most, and not after detaching it, because
   its handle is no longer valid then. */
NUVI_API int OsPthreadJoin(pthread_t thread, void **result);
NUVI_API int OsPthreadDetach(pthread_t thread);
NUVI_API int OsPthreadCancel(pthread_t thread);
NUVI_API pthread_t OsPthreadSelf(void);
/* Gives the handle twice, as the return value and through out; out may be null. */
NUVI_API pthread_t OsGetPthreadSelf(pthread_t *out);
/* Returns to its caller and does not end the thread. A thread ends by returning from its entry
   function. */
NUVI_API void OsPthreadExit(void *value);
/* Refused with -1 on Linux, as is the cancel type below; oldState is left unwritten. */
NUVI_API int OsPthreadSetCancelState(int state, int *oldState);
NUVI_API int OsPthreadSetCancelType(int type, int *oldType);
NUVI_API int OsPthreadAttrInit(pthread_attr_t *attr);
NUVI_API int OsPthreadAttrDestroy(pthread_attr_t *attr);
NUVI_API int OsPthreadAttrSetdetachstate(pthread_attr_t *attr, int state);
NUVI_API int OsPthreadAttrSetSchedpolicy(pthread_attr_t *attr, int policy);
NUVI_API int OsPthreadAttrSetSchedparam(pthread_attr_t *attr, const struct sched_param *param);
NUVI_API int OsPthreadAttrGetSchedpolicy(const pthread_attr_t *attr, int *out);
NUVI_API int OsPthreadAttrGetSchedparam(const pthread_attr_t *attr, struct sched_param *out);
NUVI_API int OsPthreadAttrSetscope(pthread_attr_t *attr, int scope);
NUVI_API int OsPthreadAttrGetscope(const pthread_attr_t *attr, int *out);
/* A u32 size limits the request to just under 4 GiB, while the getter below reports a size_t. */
NUVI_API int OsPthreadAttrSetStackSize(pthread_attr_t *attr, u32 size);
NUVI_API int OsPthreadAttrGetStacksize(const pthread_attr_t *attr, size_t *out);
/* Checks attr but stores nothing, and the getter below likewise leaves out untouched. Do not read
   out after a 0 unless it was initialised. */
NUVI_API int OsPthreadAttrSetInheritsched(pthread_attr_t *attr, int value);
NUVI_API int OsPthreadAttrGetInheritsched(const pthread_attr_t *attr, int *out);
/* Stack addresses are not supported on Linux: this getter and the setter below give -1 for any
   argument. */
NUVI_API int OsPthreadAttrGetStackAddr(const pthread_attr_t *attr, void **addr);
NUVI_API int OsPthreadAttrSetStackAddr(pthread_attr_t *attr, void *addr);
NUVI_API int OsSchedGetPriorityMax(int policy);
NUVI_API int OsSchedGetPriorityMin(int policy);
NUVI_API int OsGetPriority(int which, id_t who);
NUVI_API int OsSetPriority(int which, id_t who, int prio);
/* Names the calling thread; there is no way here to name another one. Linux keeps the first 15
   characters. */
NUVI_API int OsPthreadSetName(const char *name);
NUVI_API pid_t OsGetTId(void);
NUVI_API unsigned int OsSleep(unsigned int seconds);
NUVI_API int OsSleepMs(u32 ms);
NUVI_API int OsUSleep(u32 us);

/* "Runs on task X" checks. OsPthreadIsSelf: 1 when thread is the calling
 * thread. An OsTaskOwner names the thread a task's code runs on: set when
 * the task starts (by the task, or by its creator with the new handle),
 * cleared when it stops, and read from any thread; OsRunsOnTask is 1 only
 * on that thread while it is set. */
static inline int OsPthreadIsSelf(pthread_t thread)
{
    /* pthread_equal may return any non-zero value for equal handles, so the comparison reduces it
       to 1. */
    return pthread_equal(thread, OsPthreadSelf()) != 0;
}

/* Shared between threads without a lock. The fields are accessed through the atomic helpers below;
   a plain read or write would lose the ordering that ties thread to set. */
typedef struct {
    pthread_t thread; /* valid while set is 1 */
    /* The publication flag. It is separate from thread because pthread_t has no portable value
       that means "no thread". */
    u32 set;
} OsTaskOwner;
#define OS_TASK_OWNER_INIT { 0, 0 }

/* Meant for one writer at a time, since the three stores are not a single atomic step. */
static inline void OsTaskOwnerSet(OsTaskOwner *owner, pthread_t thread)
{
    __atomic_store_n(&owner->set, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&owner->thread, thread, __ATOMIC_RELAXED);
    /* The release store makes the handle written above visible to a reader whose acquire load sees
       this 1. Setting the flag before the handle would let a reader compare against an old handle. */
    __atomic_store_n(&owner->set, 1u, __ATOMIC_RELEASE);
}

static inline void OsTaskOwnerSetSelf(OsTaskOwner *owner)
{
    OsTaskOwnerSet(owner, OsPthreadSelf());
}

/* Leaves the old handle in place; it is ignored while set is 0. */
static inline void OsTaskOwnerClear(OsTaskOwner *owner)
{
    __atomic_store_n(&owner->set, 0u, __ATOMIC_RELEASE);
}

/* The acquire load pairs with the release store of 1 in OsTaskOwnerSet. The answer may be outdated
   as soon as it is returned if another thread sets or clears the owner. */
static inline int OsTaskOwnerIsSet(const OsTaskOwner *owner)
{
    return __atomic_load_n(&owner->set, __ATOMIC_ACQUIRE) != 0;
}

/* When the creator sets the owner, the new thread can start running first and gets 0 here until
   the store is visible. Code that needs 1 from its first line must wait for the creator or call
   OsTaskOwnerSetSelf itself. */
static inline int OsRunsOnTask(const OsTaskOwner *owner)
{
    /* The flag must be tested first: its acquire load is what permits the relaxed read of thread,
       and && skips that read while no owner is set. */
    return OsTaskOwnerIsSet(owner) && OsPthreadIsSelf(__atomic_load_n(&owner->thread, __ATOMIC_RELAXED));
}

/* Processes */
NUVI_API pid_t OsFork(void);
/* Returns only on failure, with -1; on success the new program replaces the caller. */
NUVI_API int OsExecv(const char *path, char *const argv[]);
NUVI_API int OsExecvp(const char *file, char *const argv[]);
NUVI_API pid_t OsWait(int *status);
NUVI_API pid_t OsWaitPid(pid_t pid, int *status, int options);
/* Creates nothing on Linux and returns 0. */
NUVI_API int OsCreateProcess(void);
NUVI_API pid_t OsGetPId(void);
NUVI_API uid_t OsGetUId(void);
NUVI_API uid_t OsGetEUId(void);
/* Ends the process at once, without exit handlers or flushing stdio buffers. Flush first if the
   output matters. */
NUVI_API void OsExit(int status) __attribute__((noreturn));
NUVI_API int OsKill(pid_t pid, int signal);
NUVI_API int OsReboot(int command);
/* On Linux the pid selects a single thread by its kernel id, and 0 means the calling thread. Other
   existing threads of the process keep their masks. */
NUVI_API int OsSetProcessAffinity(pid_t pid, const OsCpuSet *mask);
NUVI_API int OsGetProcessAffinity(pid_t pid, OsCpuSet *mask);

/* Condition variables */
NUVI_API int OsPthreadCondInit(pthread_cond_t *cond, const pthread_condattr_t *attr);
NUVI_API int OsPthreadCondSignal(pthread_cond_t *cond);
NUVI_API int OsPthreadCondBroadcast(pthread_cond_t *cond);
/* The caller must hold mutex, and holds it again on return. Wake-ups can be spurious, so test the
   awaited state in a loop. */
NUVI_API int OsPthreadCondWait(pthread_cond_t *cond, pthread_mutex_t *mutex);
/* Waits at most us microseconds: 0 when signalled, 110 on time-out, -1 otherwise. */
NUVI_API int OsPthreadCondTimedWait(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us);
/* The same against the monotonic clock; the condition needs a monotonic attribute. */
NUVI_API int OsPthreadCondTimedWaitClock(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us);
NUVI_API int OsPthreadCondDestroy(pthread_cond_t *cond);
NUVI_API int OsPthreadCondInitAttr(pthread_condattr_t *attr);
NUVI_API int OsPthreadCondAttrDestroy(pthread_condattr_t *attr);
/* Call it between OsPthreadCondInitAttr and OsPthreadCondInit, because the condition takes its
   clock when it is initialised. */
NUVI_API int OsPthreadCondAttrSetClockMonotic(pthread_condattr_t *attr);

/* Adapt twins: the only functions that call the platform. */
NUVI_API int OsPthreadCreateAdapt(pthread_t *thread, const pthread_attr_t *attr, OsThreadEntry start, void *arg);
NUVI_API int OsPthreadCreateIdAdapt(pthread_t *thread, u32 id, const pthread_attr_t *attr, OsThreadEntry start, void *arg);
NUVI_API int OsPthreadJoinAdapt(pthread_t thread, void **result);
NUVI_API int OsPthreadDetachAdapt(pthread_t thread);
NUVI_API int OsPthreadCancelAdapt(pthread_t thread);
NUVI_API pthread_t OsPthreadSelfAdapt(void);
NUVI_API pthread_t OsGetPthreadSelfAdapt(pthread_t *out);
NUVI_API void OsPthreadExitAdapt(void *value);
NUVI_API int OsPthreadSetCancelStateAdapt(int state, int *oldState);
NUVI_API int OsPthreadSetCancelTypeAdapt(int type, int *oldType);
NUVI_API int OsPthreadAttrInitAdapt(pthread_attr_t *attr);
NUVI_API int OsPthreadAttrDestroyAdapt(pthread_attr_t *attr);
NUVI_API int OsPthreadAttrSetdetachstateAdapt(pthread_attr_t *attr, int state);
NUVI_API int OsPthreadAttrSetSchedpolicyAdapt(pthread_attr_t *attr, int policy);
NUVI_API int OsPthreadAttrSetSchedparamAdapt(pthread_attr_t *attr, const struct sched_param *param);
NUVI_API int OsPthreadAttrGetSchedpolicyAdapt(const pthread_attr_t *attr, int *out);
NUVI_API int OsPthreadAttrGetSchedparamAdapt(const pthread_attr_t *attr, struct sched_param *out);
NUVI_API int OsPthreadAttrSetscopeAdapt(pthread_attr_t *attr, int scope);
NUVI_API int OsPthreadAttrGetscopeAdapt(const pthread_attr_t *attr, int *out);
NUVI_API int OsPthreadAttrSetStackSizeAdapt(pthread_attr_t *attr, u32 size);
NUVI_API int OsPthreadAttrGetStacksizeAdapt(const pthread_attr_t *attr, size_t *out);
NUVI_API int OsPthreadAttrSetInheritschedAdapt(pthread_attr_t *attr, int value);
NUVI_API int OsPthreadAttrGetInheritschedAdapt(const pthread_attr_t *attr, int *out);
NUVI_API int OsPthreadAttrGetStackAddrAdapt(const pthread_attr_t *attr, void **addr);
NUVI_API int OsPthreadAttrSetStackAddrAdapt(pthread_attr_t *attr, void *addr);
NUVI_API int OsSchedGetPriorityMaxAdapt(int policy);
NUVI_API int OsSchedGetPriorityMinAdapt(int policy);
NUVI_API int OsGetPriorityAdapt(int which, id_t who);
NUVI_API int OsSetPriorityAdapt(int which, id_t who, int prio);
NUVI_API int OsPthreadSetNameAdapt(const char *name);
NUVI_API pid_t OsGetTIdAdapt(void);
NUVI_API unsigned int OsSleepAdapt(unsigned int seconds);
NUVI_API int OsSleepMsAdapt(u32 ms);
NUVI_API int OsUSleepAdapt(u32 us);
NUVI_API pid_t OsForkAdapt(void);
NUVI_API int OsExecvAdapt(const char *path, char *const argv[]);
NUVI_API int OsExecvpAdapt(const char *file, char *const argv[]);
NUVI_API pid_t OsWaitAdapt(int *status);
NUVI_API pid_t OsWaitPidAdapt(pid_t pid, int *status, int options);
NUVI_API int OsCreateProcessAdapt(void);
NUVI_API pid_t OsGetPIdAdapt(void);
NUVI_API uid_t OsGetUIdAdapt(void);
NUVI_API uid_t OsGetEUIdAdapt(void);
NUVI_API void OsExitAdapt(int status) __attribute__((noreturn));
NUVI_API int OsKillAdapt(pid_t pid, int signal);
NUVI_API int OsRebootAdapt(int command);
NUVI_API int OsSetProcessAffinityAdapt(pid_t pid, const OsCpuSet *mask);
NUVI_API int OsGetProcessAffinityAdapt(pid_t pid, OsCpuSet *mask);
NUVI_API int OsPthreadCondInitAdapt(pthread_cond_t *cond, const pthread_condattr_t *attr);
NUVI_API int OsPthreadCondSignalAdapt(pthread_cond_t *cond);
NUVI_API int OsPthreadCondBroadcastAdapt(pthread_cond_t *cond);
NUVI_API int OsPthreadCondWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex);
NUVI_API int OsPthreadCondTimedWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us);
NUVI_API int OsPthreadCondTimedWaitClockAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, u32 us);
NUVI_API int OsPthreadCondDestroyAdapt(pthread_cond_t *cond);
NUVI_API int OsPthreadCondInitAttrAdapt(pthread_condattr_t *attr);
NUVI_API int OsPthreadCondAttrDestroyAdapt(pthread_condattr_t *attr);
NUVI_API int OsPthreadCondAttrSetClockMonoticAdapt(pthread_condattr_t *attr);

NUVI_EXTERN_C_END

#endif /* OS_THREAD_H */
