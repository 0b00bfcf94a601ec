/*
 * Signal-set helpers: the POSIX calls of the same purpose, each answering 0
 * on success. OsPthreadSigmask changes the calling thread's mask only;
 * threads created afterwards inherit it.
 */
#ifndef OS_SIGNAL_H
#define OS_SIGNAL_H

#include <signal.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* -1 for a null set. */
NUVI_API int OsSigEmptySet(sigset_t *set);
/* -1 for a null set, the errno value for a bad signal number. */
NUVI_API int OsSigAddSet(sigset_t *set, int signo);
/* how is SIG_BLOCK (0), SIG_UNBLOCK or SIG_SETMASK; set or old may be null.
 * The error number of pthread_sigmask on failure. */
NUVI_API int OsPthreadSigmask(int how, const sigset_t *set, sigset_t *old);

NUVI_EXTERN_C_END

#endif /* OS_SIGNAL_H */
