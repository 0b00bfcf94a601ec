/*
 * The socket layer's per-thread last error, kept in errno numbering, and the
 * mapping of system errno values into it (1001 for anything unknown).
 */
#include <errno.h>
#include <pthread.h>
#include <stdint.h>

#include "tsocket_internal.h"

#define ERRNO_TABLE_SIZE 125
#define ERR_KNOWN(e) [(e) - 1] = (e)

static const i16 s_errnoMap[ERRNO_TABLE_SIZE] = {
    ERR_KNOWN(EPERM), ERR_KNOWN(ENOENT), ERR_KNOWN(EAGAIN), ERR_KNOWN(ENOMEM), ERR_KNOWN(EACCES),
    ERR_KNOWN(EBUSY), ERR_KNOWN(EEXIST), ERR_KNOWN(EISDIR), ERR_KNOWN(EINVAL), ERR_KNOWN(EMFILE),
    ERR_KNOWN(ENOSPC), ERR_KNOWN(EROFS), ERR_KNOWN(EPIPE), ERR_KNOWN(ENAMETOOLONG), ERR_KNOWN(ENOTEMPTY),
    ERR_KNOWN(ELOOP), ERR_KNOWN(EPROTONOSUPPORT), ERR_KNOWN(ESOCKTNOSUPPORT), ERR_KNOWN(EPFNOSUPPORT),
    ERR_KNOWN(EAFNOSUPPORT), ERR_KNOWN(EADDRINUSE), ERR_KNOWN(ENETUNREACH), ERR_KNOWN(ECONNRESET),
    ERR_KNOWN(ENOTCONN), ERR_KNOWN(ETIMEDOUT), ERR_KNOWN(ECONNREFUSED), ERR_KNOWN(EHOSTUNREACH),
    ERR_KNOWN(ECANCELED),
    [ENOTDIR - 1] = ENOENT,
    [EINPROGRESS - 1] = EAGAIN,
};

static pthread_key_t s_lastErrorKey;
static int s_keyCreated;

int tsocket_errno_init(void)
{
    if (s_keyCreated || pthread_key_create(&s_lastErrorKey, NULL) != 0) {
        return -1;
    }
    s_keyCreated = 1;
    return 0;
}

void tsocket_errno_uninit(void)
{
    if (s_keyCreated) {
        pthread_key_delete(s_lastErrorKey);
        s_keyCreated = 0;
    }
}

void tsocket_setlasterror(int code)
{
    if (s_keyCreated) {
        pthread_setspecific(s_lastErrorKey, (void *)(intptr_t)code);
    }
}

int tsocket_getlasterror(void)
{
    return s_keyCreated ? (int)(intptr_t)pthread_getspecific(s_lastErrorKey) : 0;
}

int tsocket_error_from_errno(int err)
{
    if (err < 1 || err > ERRNO_TABLE_SIZE || s_errnoMap[err - 1] == 0) {
        return TSOCKET_ERR_UNKNOWN;
    }
    return s_errnoMap[err - 1];
}

void tsocket_setlasterror_from_errno(void)
{
    tsocket_setlasterror(tsocket_error_from_errno(errno));
}

void tsocket_setlasterror_from_sys_error(void)
{
    tsocket_setlasterror(tsocket_error_from_errno(errno));
}

void tsocket_set_syserror(int err)
{
    if (err != 0) {
        errno = err;
    }
}
