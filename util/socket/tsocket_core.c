/*
 * Operations of the socket layer: each looks its handle up in the handle map,
 * copies what it needs under an open reference, drops the reference and then
 * calls the handle's transport with no lock held. Also the layer's lifecycle
 * and select over handle sets.
 */
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/ioctl.h>

#include "secbnd.h"
#include "tsocket_internal.h"

/* Data calls can fail in tight polling loops, so repeated messages are thinned to one in this
   many. A counter's values 0, 100 and 200 log, while 1 to 99 stay silent. */
#define RATE_LIMIT 100u
/* A transport's recvfrom result that only means "nothing there yet". */
#define RECVFROM_QUIET_RESULT (-35)
/* The read, write and except sets, in that order. Every array indexed by set in the select code
   relies on this order. */
#define SET_COUNT 3

/* Serialises configuration, init and both forms of uninit. Socket calls don't take it; they reach
   the handle map through the atomic pointer below. */
static pthread_mutex_t s_globalMutex = PTHREAD_MUTEX_INITIALIZER;
/* Number of successful tsocket_init calls not yet matched by tsocket_uninit. The layer is torn
   down when it falls back to zero. Guarded by s_globalMutex. */
static int s_initCount;
/* Zero until tsocket_config accepts a word, then that word with TSOCKET_CONFIGURED_BIT added. No
   uninit clears it, so a configuration is accepted at most once per load of the library. */
static u32 s_configWord;
/* Published with a release store once the layer is ready and swapped to null at teardown. Read it
   through handlemap(), so that a reader who sees the pointer also sees the initialised map behind
   it. */
static tsocket_handlemap *s_socket_handlemap;

/* Rate-limit counters of the data calls. */
static unsigned s_loopRecvBad, s_loopRecvNull;
/* Each call has its own counters for a bad handle and for an absent operation, so a flood of one
   kind doesn't use up the log turns of another. recvfrom adds one for transport failures. */
static unsigned s_loopRecvfromBad, s_loopRecvfromNull, s_loopRecvfromErr;
static unsigned s_loopSendBad, s_loopSendNull;
static unsigned s_loopSendtoBad, s_loopSendtoNull;

/* Last-error support is tied to loading the library, not to the init count, so it is set up before
   tsocket_init and outlives tsocket_uninit. */
__attribute__((constructor)) static void tsocketLoad(void)
{
    (void)tsocket_errno_init();
}

__attribute__((destructor)) static void tsocketUnload(void)
{
    tsocket_errno_uninit();
}

/* The acquire load pairs with the release store in tsocket_init. The result is null before init
   and after teardown. A function that opens and then closes an entry must keep one result for both
   steps, because a second load could return another map. */
static tsocket_handlemap *handlemap(void)
{
    return __atomic_load_n(&s_socket_handlemap, __ATOMIC_ACQUIRE);
}

/* True every RATE_LIMIT-th time, the first time included. */
static int rateAllows(unsigned *counter, unsigned *seen)
{
    *seen = __atomic_fetch_add(counter, 1u, __ATOMIC_RELAXED);
    /* The counter wraps at 4294967296, which is not a multiple of 100. The last message before the
       wrap comes at 4294967200 and the next only 96 calls later, at 0; nothing else depends on the
       value. */
    return *seen % RATE_LIMIT == 0;
}

/* What an operation copies of a handle before it calls the transport. */
typedef struct {
    /* These are plain copies, so they stay readable after the record is released. They are a
       snapshot: the handle may be closed by another thread between the copy and the transport
       call. */
    u32 sd_type;
    u32 tos;
    int real_sd;
    const transport_socket_ops *ops;
} sock_view;

/* Every successful open is paired with a close before returning, so a transport call that blocks
   for long doesn't keep the handle pinned. On failure view is left unfilled and no last error is
   set; that choice is left to the caller. */
static int viewHandle(int sockfd, sock_view *view)
{
    tsocket_handlemap *map = handlemap();
    tsocket_socket_info *info = tsocket_handlemap_open_data(map, sockfd);
    if (info == NULL) {
        return -1;
    }
    /* The record stores its own handle, so a mismatch here would mean that the map returned a
       record belonging to another handle. */
    TSOCKET_ASSERT(info->id == sockfd);
    view->sd_type = info->sd_type;
    view->tos = info->tos;
    view->real_sd = info->real_sd;
    view->ops = info->socket_ops;
    (void)tsocket_handlemap_close_data(map, sockfd);
    return 0;
}

/* Call this straight after the transport operation. For a transport without getlasterrno the value
   comes from the thread's errno, which any library call in between, logging included, may change. */
static int transportErrno(const sock_view *view)
{
    return view->ops->getlasterrno != NULL ? view->ops->getlasterrno() : errno;
}

/* Opens the handle of a status call; -1 with error 9 when it is not open or
 * lacks the operation. */
static int beginStatus(int sockfd, sock_view *view, int hasOp(const transport_socket_ops *), const char *name)
{
    if (viewHandle(sockfd, view) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d", sockfd);
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    if (!hasOp(view->ops)) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "%s_func is NULL", name);
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    return 0;
}

/* Turns a failed status call into -1 with the mapped last error. */
static int endStatus(const sock_view *view, int failed, int ret, const char *what, int restoreErrno)
{
    int err = 0;
    /* The error is fetched before any logging. It is also fetched on success when errno must be
       restored, because the logging in between could otherwise leave an unrelated value there. */
    if (failed || restoreErrno) {
        err = transportErrno(view);
    }
    if (failed) {
        tsocket_setlasterror(tsocket_error_from_errno(err));
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "%s, ret=%d errno=%d", what, ret, err);
        ret = -1;
    }
    /* Comes after the error log so that the log can't overwrite it. tsocket_connect asks for this:
       a non-blocking connect returns -1 and its caller then has to tell EINPROGRESS from a real
       failure. */
    if (restoreErrno) {
        tsocket_set_syserror(err);
    }
    return ret;
}

/* One presence check per transport operation, for the shared begin helpers. */
#define HAS_OP(field)                                           \
    static int has_##field(const transport_socket_ops *ops)     \
    {                                                           \
        return ops->field != NULL;                              \
    }
/* HAS(connect) pastes to has_connect, so an operation used through HAS or STATUS_CALL needs its
   line in this list. socket, accept and shutdown are missing because their callers test the
   pointer themselves. */
HAS_OP(connect)
HAS_OP(bind)
HAS_OP(listen)
HAS_OP(close)
HAS_OP(ioctl)
HAS_OP(getsockname)
HAS_OP(getpeername)
HAS_OP(setsockopt)
HAS_OP(getsockopt)
HAS_OP(fcntl)
HAS_OP(getrealsocket)
HAS_OP(recv)
HAS_OP(recvfrom)
HAS_OP(send)
HAS_OP(sendto)
#define HAS(field) has_##field

/* The rest of a status call after its trace-in lines: opens the handle, calls
 * the transport's op on the real descriptor with the remaining arguments and
 * turns a non-zero result into -1 with the mapped last error. */
#define STATUS_CALL(sockfd, op, what, restoreErrno, ...)                        \
    do {                                                                        \
        sock_view view_;                                                        \
        if (beginStatus((sockfd), &view_, HAS(op), #op) != 0) {                 \
            return -1;                                                          \
        }                                                                       \
        int ret_ = view_.ops->op(view_.real_sd, __VA_ARGS__);                   \
        ret_ = endStatus(&view_, ret_ != 0, ret_, (what), (restoreErrno));      \
        TRACE_OUT();                                                            \
        return ret_;                                                            \
    } while (0)
#define TRACE_IN() TSOCKET_LOG(TSOCKET_LOG_TRACE, "%s trace in", __func__)
#define TRACE_OUT() TSOCKET_LOG(TSOCKET_LOG_TRACE, "%s trace out", __func__)

/* ---- lifecycle ---- */

static void freeRecord(void *data)
{
    tsocket_socket_info *info = data;
    if (info == NULL) {
        return;
    }
    /* A negative real_sd marks a record without a descriptor, such as one reserved by
       tsocket_accept that is still waiting for its connection, so there is nothing to close. */
    if (info->socket_ops != NULL && info->socket_ops->close != NULL && info->real_sd >= 0) {
        (void)info->socket_ops->close(info->real_sd);
    }
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    tsocket_free(info);
}

/* The exchange takes the map away before its records are freed, so later lookups through
   handlemap() no longer get it. This must run before transport_uninit, because freeRecord still
   closes descriptors through the transports. */
static void releaseAll(void)
{
    tsocket_handlemap *map = __atomic_exchange_n(&s_socket_handlemap, NULL, __ATOMIC_ACQ_REL);
    tsocket_handlemap_uninit(map, freeRecord);
}

/* Must come before tsocket_init. A call while the layer is initialised, or after an earlier word
   was accepted, returns -1. A zero word stores nothing and still returns 0, so a non-zero word can
   follow it. */
int tsocket_config(u32 word)
{
    int ret = 0;
    pthread_mutex_lock(&s_globalMutex);
    if (s_initCount != 0 || (s_configWord & TSOCKET_CONFIGURED_BIT) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket is already config");
        ret = -1;
    } else if (word != 0) {
        /* The added bit marks the word as taken, which is what the check above looks for on a
           second call. */
        s_configWord = word | TSOCKET_CONFIGURED_BIT;
    } else {
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket only support OS socket!");
    }
    pthread_mutex_unlock(&s_globalMutex);
    return ret;
}

/* Only the first call does the work; later ones just raise the count and return 0. After a failure
   the count is still zero and no map is published, so the next call starts again from the
   beginning. */
int tsocket_init(void)
{
    int ret;
    pthread_mutex_lock(&s_globalMutex);
    if (s_initCount != 0) {
        /* Each of these calls needs its own tsocket_uninit: after two inits, the first uninit
           lowers the count from 2 to 1 and leaves every socket open. */
        s_initCount++;
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket already init!");
        pthread_mutex_unlock(&s_globalMutex);
        return 0;
    }
    ret = ctrl_init();
    if (ret != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "ctrl_init failed");
        goto out;
    }
    ret = transport_init();
    if (ret != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "transport_init failed");
        /* transport_uninit runs even though transport_init failed, so it has to cope with a partly
           completed initialisation. */
        transport_uninit();
        ctrl_uninit();
        goto out;
    }
    tsocket_handlemap *map = tsocket_handlemap_init(TSOCKET_HANDLEMAP_CAP);
    if (map == NULL) {
        ret = -1;
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "core_init failed");
        transport_uninit();
        ctrl_uninit();
        goto out;
    }
    /* Published last, when the control part, the transports and the map are all ready, since
       socket calls on other threads may use the map as soon as they see it. */
    __atomic_store_n(&s_socket_handlemap, map, __ATOMIC_RELEASE);
    s_initCount = 1;
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_init succeed");
out:
    pthread_mutex_unlock(&s_globalMutex);
    return ret;
}

/* Drops one reference; the last one closes the remaining sockets and shuts the parts down in the
   reverse order of tsocket_init. Returns -1 when there is no reference to drop. */
int tsocket_uninit(void)
{
    pthread_mutex_lock(&s_globalMutex);
    if (s_initCount == 0) {
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket not init!");
        pthread_mutex_unlock(&s_globalMutex);
        return -1;
    }
    TSOCKET_LOG(TSOCKET_LOG_INFO, "tsocket_uninit");
    if (--s_initCount == 0) {
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket_uninit real!");
        releaseAll();
        TSOCKET_LOG(TSOCKET_LOG_WARN, "core uninit finish!");
        transport_uninit();
        TSOCKET_LOG(TSOCKET_LOG_WARN, "transport uninit finish!");
        ctrl_uninit();
        TSOCKET_LOG(TSOCKET_LOG_WARN, "ctrl uninit finish!");
        TSOCKET_LOG(TSOCKET_LOG_WARN, "core unregister finish!");
    }
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_uninit succeed");
    pthread_mutex_unlock(&s_globalMutex);
    return 0;
}

/* Tears the layer down whatever the count is. With a count of 3 it goes straight to 0, and the
   other two holders then get -1 from their own tsocket_uninit. */
int tsocket_uninit_force(void)
{
    pthread_mutex_lock(&s_globalMutex);
    if (s_initCount == 0) {
        TSOCKET_LOG(TSOCKET_LOG_WARN, "tsocket not init!");
        pthread_mutex_unlock(&s_globalMutex);
        return -1;
    }
    releaseAll();
    transport_uninit();
    ctrl_uninit();
    s_initCount = 0;
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_uninit_force succeed");
    pthread_mutex_unlock(&s_globalMutex);
    return 0;
}

/* ---- sockets ---- */

/* Memory for the record of a new handle; null (with the error set) when
 * memory is short. */
static tsocket_socket_info *allocRecord(void)
{
    tsocket_socket_info *info = tsocket_malloc(sizeof(*info));
    if (info == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", sizeof(*info));
        tsocket_setlasterror(TSOCKET_ERR_NOMEM);
    }
    return info;
}

/* Fills info and enters it in the handle map: its handle, or -1 when the map
 * is full (the caller releases info and sets the error). */
static int registerRecord(tsocket_handlemap *map, tsocket_socket_info *info, u32 sdType, u32 tos, int realSd,
                          const transport_socket_ops *ops)
{
    info->sd_type = sdType;
    info->tos = tos;
    info->real_sd = realSd;
    info->socket_ops = ops;
    /* The handle number is known only once the map has assigned it, so the record carries the
       invalid id until then. */
    info->id = HANDLE_D_INVALID_ID;
    int id = tsocket_handlemap_malloc(map, info);
    if (id < 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "too many socket!");
        return -1;
    }
    info->id = id;
    return id;
}

/* Creates the transport's socket and wraps it in a handle. The transport is chosen by
   attr->sd_type, and a null attr means an OS socket with the default tos. Each failure path undoes
   what was done before it, so nothing stays behind on -1. */
int tsocket_socket(int domain, int type, int protocol, const tsocket_socket_attr *attr)
{
    u32 sdType = attr != NULL ? attr->sd_type : TSOCKET_SD_TYPE_OS;
    u32 tos = attr != NULL ? attr->tos : TSOCKET_DEFAULT_TOS;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_socket(domain=%d, type=%d, protocol=%d sd_type=%d tos=%d)", domain, type,
                protocol, (int)sdType, (int)tos);
    const transport_socket_ops *socket_ops = transport_get_socket_ops(sdType);
    if (socket_ops == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "socket type is not support, type=%d", (int)sdType);
        tsocket_setlasterror(TSOCKET_ERR_SOCKTNOSUPPORT);
        return -1;
    }
    /* Allocated before the transport socket is created, so running out of memory leaves no
       descriptor to close. */
    tsocket_socket_info *info = allocRecord();
    if (info == NULL) {
        return -1;
    }
    TSOCKET_ASSERT(socket_ops->socket && socket_ops->close);
    int (*socket_func)(int, int, int, u32) = socket_ops->socket;
    int (*getsocketinvalid_func)(void) = socket_ops->getsocketinvalid;
    TSOCKET_ASSERT((socket_func != NULL) && (getsocketinvalid_func != NULL));

    int realSd = socket_func(domain, type, protocol, tos);
    /* Transports define their own invalid descriptor, so the result is compared with that value
       and not tested for being negative. */
    if (realSd == getsocketinvalid_func()) {
        /* Read before the log and the free, either of which may change errno. */
        int err = socket_ops->getlasterrno != NULL ? socket_ops->getlasterrno() : errno;
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "socket error, real_sd=%d errno=%d", realSd, err);
        tsocket_setlasterror(tsocket_error_from_errno(err));
        tsocket_free(info);
        return -1;
    }
    int id = registerRecord(handlemap(), info, sdType, tos, realSd, socket_ops);
    /* The map is full and the descriptor has no handle to reach it by, so it is closed here. The
       last error is set after this cleanup, so it reports the full map. */
    if (id < 0) {
        (void)socket_ops->close(realSd);
        tsocket_free(info);
        tsocket_setlasterror(TSOCKET_ERR_MFILE);
        return -1;
    }
    tsocket_debug_print_tsocket(id);
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_socket:id=%d real_sd=%d type=%d", id, realSd, (int)sdType);
    TRACE_OUT();
    return id;
}

/* The new handle inherits transport type, tos and operations from the listening one. Record and
   map slot are reserved first and the connection is accepted afterwards, so lack of memory or a
   full map is found before a connection is taken from the queue. */
int tsocket_accept(int sockfd, struct sockaddr *addr, socklen_t *addrlen)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_accept(%d)", sockfd);
    if (viewHandle(sockfd, &view) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d", sockfd);
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    tsocket_socket_info *info = allocRecord();
    if (info == NULL) {
        return -1;
    }
    if (view.ops->accept == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "accept_func is NULL");
        tsocket_free(info);
        tsocket_setlasterror(TSOCKET_ERR_NOSYS);
        return -1;
    }
    tsocket_handlemap *map = handlemap();
    /* The -1 is a placeholder descriptor. The handle is already in the map while accept may block,
       and freeRecord doesn't try to close a negative descriptor. */
    int id = registerRecord(map, info, view.sd_type, view.tos, -1, view.ops);
    if (id < 0) {
        tsocket_free(info);
        tsocket_setlasterror(TSOCKET_ERR_MFILE);
        return -1;
    }

    int sd = view.ops->accept(view.real_sd, addr, addrlen);
    /* A transport without getsocketinvalid is taken to use -1, the usual socket convention. */
    int invalid = view.ops->getsocketinvalid != NULL ? view.ops->getsocketinvalid() : -1;
    if (sd == invalid) {
        /* Saved first because releasing the handle, freeing the record and logging may all change
           errno. The saved value is put back at the end, so a caller of a non-blocking accept can
           still recognise EAGAIN. */
        int err = transportErrno(&view);
        (void)tsocket_handlemap_free(map, id);
        tsocket_setlasterror(tsocket_error_from_errno(err));
        tsocket_free(info);
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "accept error, ret=%d errno=%d", sd, err);
        tsocket_set_syserror(err);
        return -1;
    }
    /* Completes the reserved record. The handle reaches the caller only after this, so its first
       use finds the real descriptor. */
    info->real_sd = sd;
    if (addr != NULL && addrlen != NULL) {
        tsocket_debug_sockaddr(addr, *addrlen);
    }
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_accept info:id=%d real_sd=%d type=%d", id, sd, (int)view.sd_type);
    TRACE_OUT();
    return id;
}

/* Once the handle has left the map it is gone even when the transport's close fails. The -1 then
   reports the error only, and a second call with the same number doesn't retry the close. */
int tsocket_close(int sockfd)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_INFO, "tsocket_close(%d)", sockfd);
    if (beginStatus(sockfd, &view, HAS(close), "close") != 0) {
        return -1;
    }
    /* The handle is released before its descriptor is closed: while another
     * thread holds an open reference the close fails and the descriptor stays
     * open, so a later close cannot hit a descriptor number reused by now. */
    tsocket_socket_info *info = tsocket_handlemap_free(handlemap(), sockfd);
    if (info == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "handlemap_free! sockfd=%d", sockfd);
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    /* Uses the copies in view, not the record, for the operation and the descriptor. */
    int ret = view.ops->close(view.real_sd);
    int result = 0;
    if (ret != 0) {
        /* Fetched before the log calls and the free that follow, for the reason given at
           transportErrno. */
        int err = transportErrno(&view);
        tsocket_setlasterror(tsocket_error_from_errno(err));
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "close failed, ret=%d errno=%d", ret, err);
        result = -1;
    }
    info->real_sd = -1;
    tsocket_free(info);
    TSOCKET_LOG(TSOCKET_LOG_PRINT, "tsocket_close succeed(%d)", sockfd);
    TRACE_OUT();
    return result;
}

int tsocket_connect(int sockfd, const struct sockaddr *addr, socklen_t addrlen)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_connect(%d, %d)", sockfd, (int)addrlen);
    /* The 1 asks endStatus to leave the transport's error in errno; the other users of STATUS_CALL
       pass 0 and report through the last error. */
    STATUS_CALL(sockfd, connect, "connect error", 1, addr, addrlen);
}

int tsocket_bind(int sockfd, const struct sockaddr *addr, socklen_t addrlen)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_bind(%d, %d)", sockfd, (int)addrlen);
    STATUS_CALL(sockfd, bind, "bind error", 0, addr, addrlen);
}

int tsocket_listen(int sockfd, int backlog)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_listen(%d, %d)", sockfd, backlog);
    STATUS_CALL(sockfd, listen, "listen error", 0, backlog);
}

int tsocket_shutdown(int sockfd, int how)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_shutdown(%d, %d)", sockfd, how);
    if (viewHandle(sockfd, &view) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d", sockfd);
        return -1;
    }
    if (view.ops->shutdown == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "shutdown_func is NULL");
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    /* Doesn't touch the handle map: the handle stays valid after a shutdown and still has to be
       released with tsocket_close. */
    int ret = view.ops->shutdown(view.real_sd, how);
    ret = endStatus(&view, ret != 0, ret, "shutdown error", 0);
    TRACE_OUT();
    return ret;
}

int tsocket_ioctl(int sockfd, unsigned long request, void *argp)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_ioctl(%d, %lu)", sockfd, request);
    /* Only for the log. FIONBIO takes a pointer to int, so argp can be read here; for other
       requests its type is unknown and it is passed on untouched. */
    if (request == FIONBIO && argp != NULL) {
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_ioctl FIONBIO=%d", *(const int *)argp);
    }
    STATUS_CALL(sockfd, ioctl, "ioctl error", 0, request, argp);
}

int tsocket_getsockname(int sockfd, struct sockaddr *addr, socklen_t *addrlen)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_getsockname(%d)", sockfd);
    STATUS_CALL(sockfd, getsockname, "getsockname error", 0, addr, addrlen);
}

int tsocket_getpeername(int sockfd, struct sockaddr *addr, socklen_t *addrlen)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_getpeername(%d)", sockfd);
    STATUS_CALL(sockfd, getpeername, "getpeernam error", 0, addr, addrlen);
}

int tsocket_setsockopt(int sockfd, int level, int name, const void *value, socklen_t len)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_INFO, "tsocket_setsockopt(%d, %d, %d, %d)", sockfd, level, name, (int)len);
    STATUS_CALL(sockfd, setsockopt, "setsockopt error", 0, level, name, value, len);
}

int tsocket_getsockopt(int sockfd, int level, int name, void *value, socklen_t *len)
{
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_INFO, "tsocket_getsockopt(%d, %d, %d)", sockfd, level, name);
    STATUS_CALL(sockfd, getsockopt, "getsockopt error", 0, level, name, value, len);
}

int tsocket_fcntl(int sockfd, int cmd, long arg)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_fcntl(%d, %d, %ld)", sockfd, cmd, arg);
    if (beginStatus(sockfd, &view, HAS(fcntl), "fcntl") != 0) {
        return -1;
    }
    /* Reading commands answer with a value (the flags), so only a negative
     * result is a failure. */
    int ret = view.ops->fcntl(view.real_sd, cmd, arg);
    ret = endStatus(&view, ret < 0, ret, "fcntl error", 0);
    TRACE_OUT();
    return ret;
}

/* Gives out the transport's descriptor without transferring it: the handle still owns it, and
   tsocket_close will close it. */
int tsocket_getrealsocket(int sockfd, int *out)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_getrealsocket(%d)", sockfd);
    if (out == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild real_socksd!");
        tsocket_setlasterror(TSOCKET_ERR_INVAL);
        return -1;
    }
    if (beginStatus(sockfd, &view, HAS(getrealsocket), "getrealsocket") != 0) {
        return -1;
    }
    int ret = view.ops->getrealsocket(view.real_sd, out);
    /* Keeps a caller that ignores the result from using a leftover value as a descriptor. When the
       handle can't be opened, the function returns earlier and out is not written. */
    if (ret != 0) {
        *out = -1;
    }
    ret = endStatus(&view, ret != 0, ret, "getrealsocket error", 0);
    TRACE_OUT();
    return ret;
}

/* Answered from the handle's record alone, so it makes no transport call. out is written only on
   success. */
int tsocket_getsocketettype(int sockfd, u32 *out)
{
    sock_view view;
    if (out == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sd_type ptr is NULL!");
        tsocket_setlasterror(TSOCKET_ERR_INVAL);
        return -1;
    }
    if (viewHandle(sockfd, &view) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d", sockfd);
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    *out = view.sd_type;
    return 0;
}

/* Keeps the reference open while logging because it reads the record directly instead of a copy.
   Each successful open here must reach the close at the end. */
void tsocket_debug_print_tsocket(int sockfd)
{
    tsocket_handlemap *map = handlemap();
    tsocket_socket_info *info = tsocket_handlemap_open_data(map, sockfd);
    if (info == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d", sockfd);
        return;
    }
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "socket info:id=%d real_sd=%d type=%d", info->id, info->real_sd,
                (int)info->sd_type);
    (void)tsocket_handlemap_close_data(map, sockfd);
}

/* ---- data calls ---- */

/* The end of recv, send and sendto: a negative result becomes -1 with the
 * mapped last error, logged with the call (name and its argument format);
 * the transport's errno stays visible either way. */
#define DATA_RESULT(view, ret, name, argFmt, ...)                                                     \
    do {                                                                                              \
        int err_ = transportErrno(&(view));                                                           \
        if ((ret) < 0) {                                                                              \
            tsocket_setlasterror(tsocket_error_from_errno(err_));                                     \
            TSOCKET_LOG(TSOCKET_LOG_INFO, name argFmt " error, ret=%zd errno=%d", __VA_ARGS__, (ret), \
                        err_);                                                                        \
            (ret) = -1;                                                                               \
        } else {                                                                                      \
            TSOCKET_LOG(TSOCKET_LOG_DEBUG, name " %zd byte", (ret));                                  \
        }                                                                                             \
        tsocket_set_syserror(err_);                                                                   \
        TRACE_OUT();                                                                                  \
        return (ret);                                                                                 \
    } while (0)

/* Opens the handle of a data call; its two messages are rate-limited. */
static int beginData(int sockfd, sock_view *view, int hasOp(const transport_socket_ops *), const char *name,
                     unsigned *badLoop, unsigned *nullLoop)
{
    unsigned seen;
    if (viewHandle(sockfd, view) != 0) {
        if (rateAllows(badLoop, &seen)) {
            TSOCKET_LOG(TSOCKET_LOG_ERROR, "invaild sockfd=%d, loop=%u", sockfd, seen);
        }
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    if (!hasOp(view->ops)) {
        if (rateAllows(nullLoop, &seen)) {
            TSOCKET_LOG(TSOCKET_LOG_ERROR, "%s_func is NULL loop=%u", name, seen);
        }
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        return -1;
    }
    return 0;
}

/* A result of 0 is not an error: with a stream socket it means that the peer has closed its side,
   and it is returned as it is. */
ssize_t tsocket_recv(int sockfd, void *buf, size_t len, int flags)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_recv(%d, %zu, %d)", sockfd, len, flags);
    if (beginData(sockfd, &view, HAS(recv), "recv", &s_loopRecvBad, &s_loopRecvNull) != 0) {
        return -1;
    }
    ssize_t ret = view.ops->recv(view.real_sd, buf, len, flags);
    DATA_RESULT(view, ret, "recv", "(%d, %zu, %d)", sockfd, len, flags);
}

/* Does by hand what DATA_RESULT does for the other data calls, because its errors are logged
   differently: the quiet result at debug level, others at error level but rate-limited. */
ssize_t tsocket_recvfrom(int sockfd, void *buf, size_t len, int flags, struct sockaddr *addr, socklen_t *addrlen)
{
    sock_view view;
    unsigned seen;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_recvfrom(%d, %zu, %d)", sockfd, len, flags);
    if (beginData(sockfd, &view, HAS(recvfrom), "recvfrom", &s_loopRecvfromBad, &s_loopRecvfromNull) != 0) {
        return -1;
    }
    ssize_t ret = view.ops->recvfrom(view.real_sd, buf, len, flags, addr, addrlen);
    /* Fetched on success too, because errno is set from it at the end whatever the outcome. */
    int err = transportErrno(&view);
    if (ret < 0) {
        tsocket_setlasterror(tsocket_error_from_errno(err));
        /* Only the log level differs. The caller gets -1 and the mapped last error here as well,
           and the rate counter is not advanced, so polling an idle socket doesn't use up turns
           meant for real errors. */
        if (ret == RECVFROM_QUIET_RESULT) {
            TSOCKET_LOG(TSOCKET_LOG_DEBUG, "recvfrom(%d, %zu, %d) error, ret=%zd errno=%d", sockfd, len, flags, ret,
                        err);
        } else if (rateAllows(&s_loopRecvfromErr, &seen)) {
            TSOCKET_LOG(TSOCKET_LOG_ERROR, "recvfrom(%d, %zu, %d) error, ret=%zd errno=%d loop = %u", sockfd, len,
                        flags, ret, err, seen);
        }
        ret = -1;
    } else {
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "recvfrom %zd byte", ret);
    }
    tsocket_set_syserror(err);
    TRACE_OUT();
    return ret;
}

/* The count may be smaller than len, as with any socket send. It is passed on unchanged and
   nothing is resent here, so the caller has to send the rest. */
ssize_t tsocket_send(int sockfd, const void *buf, size_t len, int flags)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_send(%d, %zu, %d)", sockfd, len, flags);
    if (beginData(sockfd, &view, HAS(send), "send", &s_loopSendBad, &s_loopSendNull) != 0) {
        return -1;
    }
    ssize_t ret = view.ops->send(view.real_sd, buf, len, flags);
    DATA_RESULT(view, ret, "send", "(%d, %zu, %d)", sockfd, len, flags);
}

ssize_t tsocket_sendto(int sockfd, const void *buf, size_t len, int flags, const struct sockaddr *addr,
                       socklen_t addrlen)
{
    sock_view view;
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_sendto(%d, %zu, %d, %d)", sockfd, len, flags, (int)addrlen);
    if (beginData(sockfd, &view, HAS(sendto), "sendto", &s_loopSendtoBad, &s_loopSendtoNull) != 0) {
        return -1;
    }
    ssize_t ret = view.ops->sendto(view.real_sd, buf, len, flags, addr, addrlen);
    DATA_RESULT(view, ret, "sendto", "(%d, %zu, %d, %d)", sockfd, len, flags, (int)addrlen);
}

/* ---- handle sets and select ---- */

static int handleInRange(int sockfd)
{
    return sockfd >= 0 && sockfd < TSOCKET_FD_SETSIZE;
}

/* Has to be called before a set's first use, because tsocket_fd_set reads the type. It is also the
   only function here that frees a set from its transport type, so that it can take handles of
   another. */
void tsocket_fd_zero(tsocket_fdset *set)
{
    if (set == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "fd_set is NULL");
        return;
    }
    memset(set->fds_bits, 0, sizeof(set->fds_bits));
    set->type = TSOCKET_FDSET_TYPE_EMPTY;
}

/* Bits stand for handles, not for real descriptors; tsocket_select translates them. The first
   handle fixes the set's type, and later handles of a different type are refused. Failures are
   only logged, so the caller can check with tsocket_fd_isset. */
void tsocket_fd_set(int sockfd, tsocket_fdset *set)
{
    sock_view view;
    if (set == NULL || !handleInRange(sockfd)) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sockfd=%d", sockfd);
        return;
    }
    if (viewHandle(sockfd, &view) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "tsocket_fd_set failed sockfd is bad fd. sockfd=%d", sockfd);
        return;
    }
    if (set->type == TSOCKET_FDSET_TYPE_EMPTY) {
        set->type = view.sd_type;
    } else if (set->type != view.sd_type) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "tsocket_fd_set failed sockfd type=%d fd_set type=%d", (int)view.sd_type,
                    (int)set->type);
        return;
    }
    /* Handle 70 goes to word 1, bit 6. The cast matters because the shift can reach 63, beyond the
       width of an int. */
    set->fds_bits[sockfd / 64] |= (u64)1 << (sockfd % 64);
}

/* Doesn't look the handle up, so a handle that is already closed can still be removed. The set
   keeps its type even when its last bit goes. */
void tsocket_fd_clr(int sockfd, tsocket_fdset *set)
{
    if (set == NULL || !handleInRange(sockfd)) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sockfd=%d", sockfd);
        return;
    }
    set->fds_bits[sockfd / 64] &= ~((u64)1 << (sockfd % 64));
}

/* Returns 1 or 0, and 0 for a null set or a handle out of range. It tests the bit only and doesn't
   tell whether the handle is still open. */
int tsocket_fd_isset(int sockfd, tsocket_fdset *set)
{
    if (set == NULL || !handleInRange(sockfd)) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sockfd=%d", sockfd);
        return 0;
    }
    return (int)((set->fds_bits[sockfd / 64] >> (sockfd % 64)) & 1u);
}

/* Leaves the type as it is, so after a timeout the sets can be refilled with handles of the same
   transport without tsocket_fd_zero. */
static void clearBits(tsocket_fdset *const sets[SET_COUNT])
{
    for (int s = 0; s < SET_COUNT; s++) {
        if (sets[s] != NULL) {
            memset(sets[s]->fds_bits, 0, sizeof(sets[s]->fds_bits));
        }
    }
}

/* Checked once before any native set is created, so the select code can call these operations
   without further tests, including fd_destroy during cleanup. */
static int setOpsComplete(const transport_fd_set_ops *f)
{
    return f != NULL && f->fd_zero != NULL && f->fd_set != NULL && f->fd_isset != NULL && f->fd_create != NULL &&
           f->fd_destroy != NULL && f->select != NULL;
}

/* The union of the given sets' bits in one word. */
static u64 unionWord(tsocket_fdset *const sets[SET_COUNT], int w)
{
    u64 any = 0;
    for (int s = 0; s < SET_COUNT; s++) {
        any |= sets[s] != NULL ? sets[s]->fds_bits[w] : 0;
    }
    return any;
}

/* Translates handle sets into the transport's native sets, waits on those and translates the
   answer back. All handles must belong to one transport, since one native select can't wait on
   two. The caller's sets are rewritten only after the wait, and must not be changed by other
   threads meanwhile. */
int tsocket_select(int nfds, tsocket_fdset *readset, tsocket_fdset *writeset, tsocket_fdset *exceptset,
                   struct timeval *timeout)
{
    tsocket_fdset *const sets[SET_COUNT] = { readset, writeset, exceptset };
    TRACE_IN();
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "tsocket_select(%d)", nfds);
    for (int s = 0; s < SET_COUNT; s++) {
        if (sets[s] != NULL && sets[s]->type == TSOCKET_FDSET_TYPE_EMPTY) {
            TSOCKET_LOG(TSOCKET_LOG_ERROR, "sd_set is empty nfds=%d", nfds);
            return -1;
        }
    }
    /* With no sets at all this is a plain timed wait. There is no handle to choose a transport by,
       so the OS one is used, and only its select operation is needed. */
    if (readset == NULL && writeset == NULL && exceptset == NULL) {
        const transport_fd_set_ops *os = transport_get_fd_set_ops(TSOCKET_SD_TYPE_OS);
        if (os == NULL || os->select == NULL) {
            tsocket_setlasterror(TSOCKET_ERR_BADF);
            return -1;
        }
        int ret = os->select(nfds, NULL, NULL, NULL, timeout);
        if (ret < 0) {
            /* Runs first because it reads errno, which a log call could change. */
            tsocket_setlasterror_from_errno();
            return -1;
        }
        return ret;
    }

    const transport_fd_set_ops *fops = NULL;
    /* An entry stays null when the caller passed no such set, and select receives that null.
       Cleanup relies on the same rule to know which sets exist. */
    void *native[SET_COUNT] = { NULL, NULL, NULL };
    /* Indexed by handle and filled in the first pass only for handles found in the sets. The
       second pass visits the same bits, so it never reads an unfilled entry. */
    int realSd[TSOCKET_FD_SETSIZE];
    u32 type = 0;
    int highest = -1;
    int result = -1;

    for (int w = 0; w < TSOCKET_FD_WORDS; w++) {
        /* any & (any - 1) clears the lowest set bit, so the loop runs once per handle. In word 1
           the value 0b1100 gives handles 66 and 67, then any is 0. */
        for (u64 any = unionWord(sets, w); any != 0; any &= any - 1) {
            int h = w * 64 + __builtin_ctzll(any);
            sock_view view;
            if (viewHandle(h, &view) != 0) {
                tsocket_setlasterror(TSOCKET_ERR_BADF);
                goto out;
            }
            /* The first handle decides the transport for the whole call; later ones are compared
               with its type. */
            if (fops == NULL) {
                type = view.sd_type;
                fops = transport_get_fd_set_ops(type);
                if (!setOpsComplete(fops)) {
                    /* Resetting it keeps the incomplete table from being used further. No native
                       set exists yet, so the cleanup loop has nothing to destroy. */
                    fops = NULL;
                    tsocket_setlasterror(TSOCKET_ERR_BADF);
                    goto out;
                }
                for (int s = 0; s < SET_COUNT; s++) {
                    if (sets[s] == NULL) {
                        continue;
                    }
                    native[s] = fops->fd_create();
                    /* Sets created in earlier rounds of this loop are destroyed at the out label. */
                    if (native[s] == NULL) {
                        tsocket_setlasterror(TSOCKET_ERR_NOMEM);
                        goto out;
                    }
                    fops->fd_zero(native[s]);
                }
            } else if (view.sd_type != type) {
                tsocket_setlasterror(TSOCKET_ERR_BADF);
                goto out;
            }
            realSd[h] = view.real_sd;
            for (int s = 0; s < SET_COUNT; s++) {
                if (sets[s] != NULL && tsocket_fd_isset(h, sets[s])) {
                    fops->fd_set(view.real_sd, native[s]);
                }
            }
            /* Handles come up in rising order, so the last one assigned is the highest. The value
               -1 after the loops means that no bit was set. */
            highest = h;
        }
    }
    if (highest < 0) {
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "debug fd_set is not set fd!");
        tsocket_setlasterror(TSOCKET_ERR_BADF);
        goto out;
    }

    int ret = fops->select(highest + 1, native[0], native[1], native[2], timeout);
    /* errno is turned into the last error before the log. The sets are then emptied so that the
       requested bits can't be mistaken for ready ones. */
    if (ret < 0) {
        tsocket_setlasterror_from_errno();
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "select ret=%d", ret);
        clearBits(sets);
        goto out;
    }
    if (ret == 0) {
        clearBits(sets);
        result = 0;
        goto out;
    }

    /* Results are gathered apart from the caller's sets, because the loop below still reads the
       requested bits from them. */
    u64 ready[SET_COUNT][TSOCKET_FD_WORDS];
    memset(ready, 0, sizeof(ready));
    int count = 0;
    for (int w = 0; w < TSOCKET_FD_WORDS; w++) {
        for (u64 any = unionWord(sets, w); any != 0; any &= any - 1) {
            int h = w * 64 + __builtin_ctzll(any);
            sock_view view;
            /* The handle may have been closed by another thread during the wait. Only that is
               taken from this lookup; the descriptor comes from realSd, because the native sets
               were built with it. */
            int closed = viewHandle(h, &view) != 0;
            if (closed) {
                TSOCKET_LOG(TSOCKET_LOG_WARN, "socket %d is close", h);
            }
            for (int s = 0; s < SET_COUNT; s++) {
                if (sets[s] == NULL || !tsocket_fd_isset(h, sets[s])) {
                    continue;
                }
                /* A handle closed meanwhile counts as ready in every set that asked for it, so the
                   caller turns to it and finds out instead of waiting on it again. */
                if (closed || fops->fd_isset(realSd[h], native[s])) {
                    ready[s][w] |= (u64)1 << (h % 64);
                    /* Counts bits, not handles: a handle ready for both reading and writing adds
                       2, as with the system's select. */
                    count++;
                }
            }
        }
    }
    /* The transport reported something, but no requested handle matched. The caller sees this as a
       timeout: empty sets and 0. */
    if (count == 0) {
        clearBits(sets);
        result = 0;
        goto out;
    }
    for (int s = 0; s < SET_COUNT; s++) {
        if (sets[s] != NULL) {
            /* Copies the bits only, so the type of the set survives and it can be filled again. */
            memcpy(sets[s]->fds_bits, ready[s], sizeof(ready[s]));
        }
    }
    result = count;
/* Common exit once native sets may exist. result is still -1 unless a path above changed it, and a
   non-null entry in native implies that fops is set. */
out:
    for (int s = 0; s < SET_COUNT; s++) {
        if (native[s] != NULL) {
            fops->fd_destroy(native[s]);
        }
    }
    TRACE_OUT();
    return result;
}
