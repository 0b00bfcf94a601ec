/*
 * Mutexes and read-write locks of the OS layer. A statically initialised
 * OsMutex (OS_MUTEX_INITIALIZER) is set up by its first lock or try-lock,
 * exactly once even when several threads take it first at the same moment.
 */
#ifndef OS_LOCK_H
#define OS_LOCK_H

#include <pthread.h>

#include "nuvi_base.h"

/* Declares a C-linkage locking interface over pthread mutexes and read-write locks. A mutex
   carries a marker beside the pthread object to tell a statically initialised one from one already
   set up, while a read-write lock is the bare pthread type. Each call has an Adapt twin with the
   same parameters. */
NUVI_EXTERN_C_BEGIN

#define OS_MUTEX_STATIC_MARKER 0xcddccdcfabbabeefULL
#define OS_MUTEX_READY_MARKER 0xffffffffffffffffULL

typedef struct {
    pthread_mutex_t mutex;
    /* Kept outside the pthread object, so a pthread call made directly on the mutex field neither
       reads nor updates it. */
    u64 marker;
} OsMutex;

/* An OsMutex that is merely zero-filled matches neither marker value, so it is not equivalent to
   this initialiser. */
#define OS_MUTEX_INITIALIZER { PTHREAD_MUTEX_INITIALIZER, OS_MUTEX_STATIC_MARKER }

/* With no marker, nothing here records whether the lock was set up; initialise it before its first
   use. */
typedef pthread_rwlock_t OsRwLock;

NUVI_API int OsMutexInit(OsMutex *mutex, const pthread_mutexattr_t *attr);
NUVI_API int OsMutexInitRecursive(OsMutex *mutex);
NUVI_API int OsMutexLock(OsMutex *mutex);
NUVI_API int OsMutexTryLock(OsMutex *mutex);
NUVI_API int OsMutexUnLock(OsMutex *mutex);
NUVI_API int OsMutexDestroy(OsMutex *mutex);
NUVI_API int OsRwLockInit(OsRwLock *lock, const pthread_rwlockattr_t *attr);
NUVI_API int OsRwLockDestroy(OsRwLock *lock);
NUVI_API int OsRwLockRdLock(OsRwLock *lock);
NUVI_API int OsRwLockWrLock(OsRwLock *lock);
NUVI_API int OsRwLockTryRdLock(OsRwLock *lock);
NUVI_API int OsRwLockTryWrLock(OsRwLock *lock);
/* Ends a read hold and a write hold alike; there is no separate call for each. */
NUVI_API int OsRwLockUnLock(OsRwLock *lock);

NUVI_API int OsMutexInitAdapt(OsMutex *mutex, const pthread_mutexattr_t *attr);
NUVI_API int OsMutexInitRecursiveAdapt(OsMutex *mutex);
NUVI_API int OsMutexLockAdapt(OsMutex *mutex);
NUVI_API int OsMutexTryLockAdapt(OsMutex *mutex);
NUVI_API int OsMutexUnLockAdapt(OsMutex *mutex);
NUVI_API int OsMutexDestroyAdapt(OsMutex *mutex);
NUVI_API int OsRwLockInitAdapt(OsRwLock *lock, const pthread_rwlockattr_t *attr);
NUVI_API int OsRwLockDestroyAdapt(OsRwLock *lock);
NUVI_API int OsRwLockRdLockAdapt(OsRwLock *lock);
NUVI_API int OsRwLockWrLockAdapt(OsRwLock *lock);
NUVI_API int OsRwLockTryRdLockAdapt(OsRwLock *lock);
NUVI_API int OsRwLockTryWrLockAdapt(OsRwLock *lock);
NUVI_API int OsRwLockUnLockAdapt(OsRwLock *lock);

NUVI_EXTERN_C_END

#endif /* OS_LOCK_H */
