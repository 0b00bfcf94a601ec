/*
 * Semaphores of the OS layer: unnamed ones held in place (OsSemInit) and
 * named ones held by pointer (OsSemOpen), posted and waited through the
 * same calls; the tag says which. System V semaphores pass straight through.
 */
#ifndef OS_SEM_H
#define OS_SEM_H

#include <semaphore.h>
#include <sys/types.h>
#include <time.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_SEM_TAG_UNNAMED 0x03213102u
#define OS_SEM_TAG_NAMED 0x20131230u
#define OS_SEM_TAG_DESTROYED 0xffffffffu

typedef struct {
    u32 tag;
    union {
        sem_t sem;     /* OS_SEM_TAG_UNNAMED: the semaphore itself */
        sem_t *named;  /* OS_SEM_TAG_NAMED: the opened named semaphore */
    } u;
} OsSem;

struct sembuf;

NUVI_API int OsSemInit(OsSem *sem, int shared, u32 value);
NUVI_API int OsSemDestroy(OsSem *sem);
/* Returns a heap record that OsSemClose frees, or NULL. */
NUVI_API OsSem *OsSemOpen(const char *name, int flags, mode_t mode, u32 value);
NUVI_API int OsSemClose(OsSem *sem);
NUVI_API int OsSemUnLink(const char *name);
NUVI_API int OsSemPost(OsSem *sem);
NUVI_API int OsSemWait(OsSem *sem);
NUVI_API int OsSemTryWait(OsSem *sem);
/* Waits until the absolute wall-clock deadline. */
NUVI_API int OsSemTimedWait(OsSem *sem, const struct timespec *deadline);
/* Waits at most ms milliseconds. */
NUVI_API int OsSemWaitTimeOut(OsSem *sem, u32 ms);
NUVI_API int OsSemGet(key_t key, int count, int flags);
NUVI_API int OsSemOp(int id, struct sembuf *ops, size_t count);
NUVI_API int OsSemCtl(int id, int index, int command, ...);

NUVI_API int OsSemInitAdapt(OsSem *sem, int shared, u32 value);
NUVI_API int OsSemDestroyAdapt(OsSem *sem);
NUVI_API OsSem *OsSemOpenAdapt(const char *name, int flags, mode_t mode, u32 value);
NUVI_API int OsSemCloseAdapt(OsSem *sem);
NUVI_API int OsSemUnLinkAdapt(const char *name);
NUVI_API int OsSemPostAdapt(OsSem *sem);
NUVI_API int OsSemWaitAdapt(OsSem *sem);
NUVI_API int OsSemTryWaitAdapt(OsSem *sem);
NUVI_API int OsSemTimedWaitAdapt(OsSem *sem, const struct timespec *deadline);
NUVI_API int OsSemWaitTimeOutAdapt(OsSem *sem, u32 ms);
NUVI_API int OsSemGetAdapt(key_t key, int count, int flags);
NUVI_API int OsSemOpAdapt(int id, struct sembuf *ops, size_t count);
NUVI_API int OsSemCtlAdapt(int id, int index, int command, unsigned long arg);

NUVI_EXTERN_C_END

#endif /* OS_SEM_H */
