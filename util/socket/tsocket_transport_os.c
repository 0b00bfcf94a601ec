/*
 * The built-in OS socket transport (type 0): every operation on a system
 * descriptor, and native sets that are PLOV_FdSet records, waited on through
 * the poll-based PLOV_Select so that descriptors above 1023 work as well.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "nuvi_socket.h"
#include "tsocket_internal.h"

/* The system library's select width, which os_select always asks for. */
#define OS_SELECT_WIDTH 1024

/* Slot 0 of the transport table points here. The shutdown entry is NULL, so code that calls
   through the table has to test that entry first. The type matches the one in transport_fd_set_os,
   which is what lets the two separate lookups by type return a matching pair. */
const transport_socket_ops transport_os_socket = {
    .name = "os_socket",
    .desc = "os socket",
    .type = TSOCKET_SD_TYPE_OS,
    .init = os_socket_init,
    .uninit = os_socket_uninit,
    .socket = os_socket,
    .connect = os_connect,
    .bind = os_bind,
    .listen = os_listen,
    .accept = os_accept,
    .shutdown = NULL,
    .close = os_close,
    .recv = os_recv,
    .recvfrom = os_recvfrom,
    .send = os_send,
    .sendto = os_sendto,
    .ioctl = os_ioctl,
    .getsockname = os_getsockname,
    .getpeername = os_getpeername,
    .getrealsocket = os_getrealsocket,
    .getlasterrno = os_getlasterrno,
    .setsockopt = os_setsockopt,
    .getsockopt = os_getsockopt,
    .getsocketinvalid = os_getsocketinvalid,
    .fcntl = os_fcntl,
};

/* The sets pass through this table as void pointers; each function here takes them to be
   PLOV_FdSet records, so a set made by another transport must not be handed in. */
const transport_fd_set_ops transport_fd_set_os = {
    .name = "os_socket",
    .desc = "os socket",
    .type = TSOCKET_SD_TYPE_OS,
    .fd_zero = os_fd_zero,
    .fd_set = os_fd_set,
    .fd_clr = os_fd_clr,
    .fd_isset = os_fd_isset,
    .fd_create = os_fd_create,
    .fd_destroy = os_fd_destory,
    .select = os_select,
};

/* There is nothing to prepare; the 0 adds nothing to the sum that transport_init returns. */
int os_socket_init(void)
{
    return 0;
}

void os_socket_uninit(void)
{
}

/* tos is not applied to the socket, it only appears in the log line. */
int os_socket(int domain, int type, int protocol, u32 tos)
{
    int sd = socket(domain, type, protocol);
    if (sd < 0) {
        /* errno is saved before logging, because formatting and the registered output function may
           change it, and is put back for the caller afterwards. */
        int err = errno;
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "socket error, ret=%d, errno=%d", sd, err);
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "socket param:damain=%d type=%d protocol=%d tos=%d", domain, type, protocol,
                    (int)tos);
        errno = err;
    }
    return sd;
}

/* Besides leaving errno as connect set it, a failure is translated to the layer's own code and
   stored through tsocket_setlasterror; the other operations here leave only errno. A connect still
   in progress on a non-blocking socket also returns -1 and takes this path. */
int os_connect(int sd, const struct sockaddr *addr, socklen_t addrlen)
{
    int ret = connect(sd, addr, addrlen);
    if (ret != 0) {
        int err = errno;
        int mapped = tsocket_error_from_errno(err);
        tsocket_setlasterror(mapped);
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "connect error, ret=%d, errno=%d mapErrCode=%d", ret, err, mapped);
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "connect param:sockfd=%d addr=%p addrlen=%d", sd, (const void *)addr,
                    (int)addrlen);
        errno = err;
    }
    return ret;
}

/* Makes the call once, logs a negative result at error level and restores errno. The macro
   contains the return, so nothing placed after it in a function would run. The what argument must
   be a string literal, because it is joined to the format text. The trailing underscores keep ret_
   and err_ apart from names used in the call argument. */
#define OS_CHECKED(what, call)                                                              \
    do {                                                                                    \
        int ret_ = (call);                                                                  \
        if (ret_ < 0) {                                                                     \
            int err_ = errno;                                                               \
            TSOCKET_LOG(TSOCKET_LOG_ERROR, what " error, ret=%d, errno=%d", ret_, err_);    \
            errno = err_;                                                                   \
        }                                                                                   \
        return ret_;                                                                        \
    } while (0)

int os_bind(int sd, const struct sockaddr *addr, socklen_t addrlen)
{
    OS_CHECKED("bind", bind(sd, addr, addrlen));
}

int os_listen(int sd, int backlog)
{
    OS_CHECKED("listen", listen(sd, backlog));
}

int os_accept(int sd, struct sockaddr *addr, socklen_t *addrlen)
{
    OS_CHECKED("accept", accept(sd, addr, addrlen));
}

int os_close(int sd)
{
    OS_CHECKED("close", close(sd));
}

/* Same pattern as OS_CHECKED for the calls that move data, with a ssize_t result and logging at
   debug level: on a non-blocking socket, -1 with EAGAIN is an ordinary outcome. Short counts and 0
   are returned as they are, so a caller that needs all its bytes moved has to loop. */
#define OS_DATA(what, call)                                                                  \
    do {                                                                                     \
        ssize_t ret_ = (call);                                                               \
        if (ret_ == -1) {                                                                    \
            int err_ = errno;                                                                \
            TSOCKET_LOG(TSOCKET_LOG_DEBUG, what " error, ret=%zd, errno=%d", ret_, err_);    \
            errno = err_;                                                                    \
        }                                                                                    \
        return ret_;                                                                         \
    } while (0)

ssize_t os_recv(int sd, void *buf, size_t len, int flags)
{
    OS_DATA("recv", recv(sd, buf, len, flags));
}

ssize_t os_recvfrom(int sd, void *buf, size_t len, int flags, struct sockaddr *addr, socklen_t *addrlen)
{
    OS_DATA("recvform", recvfrom(sd, buf, len, flags, addr, addrlen));
}

ssize_t os_send(int sd, const void *buf, size_t len, int flags)
{
    OS_DATA("send", send(sd, buf, len, flags));
}

ssize_t os_sendto(int sd, const void *buf, size_t len, int flags, const struct sockaddr *addr, socklen_t addrlen)
{
    OS_DATA("sendto", sendto(sd, buf, len, flags, addr, addrlen));
}

int os_ioctl(int sd, unsigned long request, void *argp)
{
    return ioctl(sd, request, argp);
}

int os_getsockname(int sd, struct sockaddr *addr, socklen_t *addrlen)
{
    return getsockname(sd, addr, addrlen);
}

int os_getpeername(int sd, struct sockaddr *addr, socklen_t *addrlen)
{
    return getpeername(sd, addr, addrlen);
}

/* For this transport the handle is already the system descriptor, so it is handed back as it is. */
int os_getrealsocket(int sd, int *out)
{
    if (out == NULL) {
        return -1;
    }
    *out = sd;
    return 0;
}

/* Reads the calling thread's errno, so it has to be called before another library call changes it.
   This is why the failure paths above restore errno after logging. */
int os_getlasterrno(void)
{
    return errno;
}

int os_setsockopt(int sd, int level, int name, const void *value, socklen_t len)
{
    return setsockopt(sd, level, name, value, len);
}

int os_getsockopt(int sd, int level, int name, void *value, socklen_t *len)
{
    return getsockopt(sd, level, name, value, len);
}

/* Matches what socket and accept return on failure. */
int os_getsocketinvalid(void)
{
    return -1;
}

int os_fcntl(int sd, int cmd, long arg)
{
    return fcntl(sd, cmd, arg);
}

void os_fd_zero(void *set)
{
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "fd_set ptr is NULL!");
        return;
    }
    PLOV_FD_ZERO(set);
}

void os_fd_set(int sd, void *set)
{
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "fd_set ptr is NULL!");
        return;
    }
    PLOV_FD_SET(sd, set);
}

void os_fd_clr(int sd, void *set)
{
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "fd_set ptr is NULL!");
        return;
    }
    PLOV_FD_CLR(sd, set);
}

int os_fd_isset(int sd, void *set)
{
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "fd_set ptr is NULL!");
        /* A missing set counts as one with no descriptor in it. */
        return 0;
    }
    return PLOV_FD_ISSET(sd, set);
}

/* The memory comes back uninitialised, so the set has to go through os_fd_zero before its first
   use. The caller owns it and releases it with os_fd_destory. */
void *os_fd_create(void)
{
    void *set = tsocket_malloc(sizeof(PLOV_FdSet));
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", sizeof(PLOV_FdSet));
    }
    return set;
}

void os_fd_destory(void *set)
{
    tsocket_free(set);
}

/* nfds is only logged; the width passed on is fixed. The result is that of PLOV_Select, with errno
   kept across the log call when it is negative. */
int os_select(int nfds, void *readset, void *writeset, void *exceptset, struct timeval *timeout)
{
    int ret = PLOV_Select(OS_SELECT_WIDTH, readset, writeset, exceptset, timeout);
    if (ret < 0) {
        int err = errno;
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "select failed. errno=%d nfd=%d", err, nfds);
        errno = err;
    }
    return ret;
}
