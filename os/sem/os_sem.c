/*
 * Semaphores: public names forward to the Adapt twins, which call POSIX and
 * System V. The record's tag decides between the in-place semaphore and the
 * pointer to a named one.
 */
#include "os_sem.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/sem.h>

int OsSemInit(OsSem *sem, int shared, u32 value) { return OsSemInitAdapt(sem, shared, value); }
int OsSemDestroy(OsSem *sem) { return OsSemDestroyAdapt(sem); }
OsSem *OsSemOpen(const char *name, int flags, mode_t mode, u32 value) { return OsSemOpenAdapt(name, flags, mode, value); }
int OsSemClose(OsSem *sem) { return OsSemCloseAdapt(sem); }
int OsSemUnLink(const char *name) { return OsSemUnLinkAdapt(name); }
int OsSemPost(OsSem *sem) { return OsSemPostAdapt(sem); }
int OsSemWait(OsSem *sem) { return OsSemWaitAdapt(sem); }
int OsSemTryWait(OsSem *sem) { return OsSemTryWaitAdapt(sem); }
int OsSemTimedWait(OsSem *sem, const struct timespec *deadline) { return OsSemTimedWaitAdapt(sem, deadline); }
int OsSemWaitTimeOut(OsSem *sem, u32 ms) { return OsSemWaitTimeOutAdapt(sem, ms); }
int OsSemGet(key_t key, int count, int flags) { return OsSemGetAdapt(key, count, flags); }
int OsSemOp(int id, struct sembuf *ops, size_t count) { return OsSemOpAdapt(id, ops, count); }

int OsSemCtl(int id, int index, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    unsigned long arg = va_arg(ap, unsigned long);
    va_end(ap);
    return OsSemCtlAdapt(id, index, command, arg);
}

/* ---- Adapt twins: POSIX on Linux ---- */

static sem_t *Target(OsSem *sem)
{
    return sem->tag == OS_SEM_TAG_NAMED ? sem->u.named : &sem->u.sem;
}

int OsSemInitAdapt(OsSem *sem, int shared, u32 value)
{
    if (sem == NULL) {
        return -1;
    }
    int rc = sem_init(&sem->u.sem, shared, value);
    sem->tag = OS_SEM_TAG_UNNAMED;
    return rc;
}

int OsSemDestroyAdapt(OsSem *sem)
{
    if (sem == NULL) {
        return -1;
    }
    if (sem_destroy(&sem->u.sem) != 0) {
        return -1;
    }
    sem->tag = OS_SEM_TAG_DESTROYED;
    return 0;
}

OsSem *OsSemOpenAdapt(const char *name, int flags, mode_t mode, u32 value)
{
    if (name == NULL) {
        return NULL;
    }
    OsSem *sem = calloc(1, sizeof(*sem));
    if (sem == NULL) {
        return NULL;
    }
    sem_t *named = sem_open(name, flags, mode, value);
    if (named == SEM_FAILED) {
        free(sem);
        return NULL;
    }
    sem->tag = OS_SEM_TAG_NAMED;
    sem->u.named = named;
    return sem;
}

int OsSemCloseAdapt(OsSem *sem)
{
    if (sem == NULL || sem->u.named == NULL) {
        return -1;
    }
    if (sem_close(sem->u.named) != 0) {
        return -1;
    }
    free(sem);
    return 0;
}

int OsSemUnLinkAdapt(const char *name)
{
    if (name == NULL || name[0] == '\0') {
        return -1;
    }
    return sem_unlink(name);
}

int OsSemPostAdapt(OsSem *sem) { return sem == NULL ? -1 : sem_post(Target(sem)); }
int OsSemWaitAdapt(OsSem *sem) { return sem == NULL ? -1 : sem_wait(Target(sem)); }
int OsSemTryWaitAdapt(OsSem *sem) { return sem == NULL ? -1 : sem_trywait(Target(sem)); }

int OsSemTimedWaitAdapt(OsSem *sem, const struct timespec *deadline)
{
    if (sem == NULL || deadline == NULL) {
        return -1;
    }
    return sem_timedwait(Target(sem), deadline);
}

int OsSemWaitTimeOutAdapt(OsSem *sem, u32 ms)
{
    struct timespec deadline;
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0) {
        return -1;
    }
    deadline.tv_sec += ms / 1000u;
    deadline.tv_nsec += (long)(ms % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return OsSemTimedWaitAdapt(sem, &deadline);
}

int OsSemGetAdapt(key_t key, int count, int flags) { return semget(key, count, flags); }

int OsSemOpAdapt(int id, struct sembuf *ops, size_t count)
{
    return ops == NULL ? -1 : semop(id, ops, count);
}

int OsSemCtlAdapt(int id, int index, int command, unsigned long arg)
{
    return semctl(id, index, command, arg);
}
