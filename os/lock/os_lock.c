/*
 * Mutexes and read-write locks: public names forward to the Adapt twins,
 * which call POSIX. The marker word after the mutex tells a statically
 * initialised record that still needs its set-up; that set-up runs once,
 * also when several threads make their first lock at the same moment.
 */
#include "os_lock.h"

#include <sched.h>
#include <stddef.h>

int OsMutexInit(OsMutex *mutex, const pthread_mutexattr_t *attr) { return OsMutexInitAdapt(mutex, attr); }
int OsMutexInitRecursive(OsMutex *mutex) { return OsMutexInitRecursiveAdapt(mutex); }
int OsMutexLock(OsMutex *mutex) { return OsMutexLockAdapt(mutex); }
int OsMutexTryLock(OsMutex *mutex) { return OsMutexTryLockAdapt(mutex); }
int OsMutexUnLock(OsMutex *mutex) { return OsMutexUnLockAdapt(mutex); }
int OsMutexDestroy(OsMutex *mutex) { return OsMutexDestroyAdapt(mutex); }
int OsRwLockInit(OsRwLock *lock, const pthread_rwlockattr_t *attr) { return OsRwLockInitAdapt(lock, attr); }
int OsRwLockDestroy(OsRwLock *lock) { return OsRwLockDestroyAdapt(lock); }
int OsRwLockRdLock(OsRwLock *lock) { return OsRwLockRdLockAdapt(lock); }
int OsRwLockWrLock(OsRwLock *lock) { return OsRwLockWrLockAdapt(lock); }
int OsRwLockTryRdLock(OsRwLock *lock) { return OsRwLockTryRdLockAdapt(lock); }
int OsRwLockTryWrLock(OsRwLock *lock) { return OsRwLockTryWrLockAdapt(lock); }
int OsRwLockUnLock(OsRwLock *lock) { return OsRwLockUnLockAdapt(lock); }

/* ---- Adapt twins: POSIX on Linux ---- */

int OsMutexInitAdapt(OsMutex *mutex, const pthread_mutexattr_t *attr)
{
    if (mutex == NULL) {
        return -1;
    }
    return pthread_mutex_init(&mutex->mutex, attr);
}

int OsMutexInitRecursiveAdapt(OsMutex *mutex)
{
    if (mutex == NULL) {
        return -1;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return -1;
    }
    int rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) {
        rc = pthread_mutex_init(&mutex->mutex, &attr);
    }
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

/* Marker while one thread sets a statically initialised record up; the
 * others wait for it to turn into the ready marker. Never seen by callers
 * once the set-up is over. */
#define OS_MUTEX_SETTING_UP_MARKER 0xcddccdcf5e7b05e7ULL

/* Sets up a statically initialised record on its first lock, once: the
 * marker is the state word. The thread that swaps the static marker for the
 * setting-up marker initialises the mutex and publishes the ready marker
 * (release); every other first locker waits until it is published (acquire),
 * so no thread locks the mutex while it is being initialised. A failed
 * initialisation puts the static marker back, so a later lock tries again. */
static int LazySetUp(OsMutex *mutex)
{
    u64 seen = __atomic_load_n(&mutex->marker, __ATOMIC_ACQUIRE);
    while (seen == OS_MUTEX_STATIC_MARKER || seen == OS_MUTEX_SETTING_UP_MARKER) {
        if (seen == OS_MUTEX_SETTING_UP_MARKER) {
            (void)sched_yield();
            seen = __atomic_load_n(&mutex->marker, __ATOMIC_ACQUIRE);
            continue;
        }
        if (!__atomic_compare_exchange_n(&mutex->marker, &seen, OS_MUTEX_SETTING_UP_MARKER, 0, __ATOMIC_ACQUIRE,
                                         __ATOMIC_ACQUIRE)) {
            continue; /* seen holds the marker another thread left */
        }
        if (pthread_mutex_init(&mutex->mutex, NULL) != 0) {
            __atomic_store_n(&mutex->marker, OS_MUTEX_STATIC_MARKER, __ATOMIC_RELEASE);
            return -1;
        }
        __atomic_store_n(&mutex->marker, OS_MUTEX_READY_MARKER, __ATOMIC_RELEASE);
        return 0;
    }
    return 0;
}

int OsMutexLockAdapt(OsMutex *mutex)
{
    if (mutex == NULL || LazySetUp(mutex) != 0) {
        return -1;
    }
    return pthread_mutex_lock(&mutex->mutex);
}

int OsMutexTryLockAdapt(OsMutex *mutex)
{
    if (mutex == NULL || LazySetUp(mutex) != 0) {
        return -1;
    }
    return pthread_mutex_trylock(&mutex->mutex);
}

int OsMutexUnLockAdapt(OsMutex *mutex)
{
    if (mutex == NULL) {
        return -1;
    }
    return pthread_mutex_unlock(&mutex->mutex);
}

int OsMutexDestroyAdapt(OsMutex *mutex)
{
    if (mutex == NULL) {
        return -1;
    }
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? 0 : -1;
}

int OsRwLockInitAdapt(OsRwLock *lock, const pthread_rwlockattr_t *attr)
{
    return lock == NULL ? -1 : pthread_rwlock_init(lock, attr);
}
int OsRwLockDestroyAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_destroy(lock); }
int OsRwLockRdLockAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_rdlock(lock); }
int OsRwLockWrLockAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_wrlock(lock); }
int OsRwLockTryRdLockAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_tryrdlock(lock); }
int OsRwLockTryWrLockAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_trywrlock(lock); }
int OsRwLockUnLockAdapt(OsRwLock *lock) { return lock == NULL ? -1 : pthread_rwlock_unlock(lock); }
