/*
 * Signal-set helpers over the POSIX calls. The services use them to block
 * SIGCHLD and SIGUSR1 in a thread before they start their timers.
 */
#define _POSIX_C_SOURCE 200809L
#include "os_signal.h"

#include <errno.h>
#include <pthread.h>

int OsSigEmptySet(sigset_t *set)
{
    if (set == NULL) {
        return -1;
    }
    return sigemptyset(set) == 0 ? 0 : errno;
}

int OsSigAddSet(sigset_t *set, int signo)
{
    if (set == NULL) {
        return -1;
    }
    return sigaddset(set, signo) == 0 ? 0 : errno;
}

int OsPthreadSigmask(int how, const sigset_t *set, sigset_t *old)
{
    return pthread_sigmask(how, set, old);
}
