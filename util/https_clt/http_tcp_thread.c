/*
 * The TCP client thread "TCPThreadProc". It owns the 32 connection slots of
 * every HTTP session in the process, waits on their sockets with the
 * TLS-aware select, turns readiness into events for the session code,
 * closes idle connections and takes commands from the session code as
 * datagrams on a loopback UDP socket. Only this thread changes the slot
 * lists; other threads write and read on slot sockets, set a slot's pending
 * state and last activity, and then send the matching command.
 *
 * Locks: a slot's session record is only read or written under that
 * session's lock, taken through the callbacks the session code hands over
 * at initialisation; a slot holds a reference on its session from the open
 * until the slot is released. The session code uses a slot's socket only
 * under the session's lock and while the session's connection is the slot,
 * and a release first lets the session code give the connection up (event
 * HTTP_TCP_EV_RELEASED), so a socket is never closed under a writer. The
 * open lock is taken without any session lock held. A command goes out
 * under the control lock, which the thread takes to put a new control
 * socket in place; no other lock is taken under it.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <string.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include "http_client_internal.h"
#include "https_internal.h"
#include "nuvi_common.h"
#include "nuvi_socket.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_sem.h"
#include "os_thread.h"
#include "secbnd.h"

#define LIST_FREE 0u
#define LIST_CONNECTING 1u
#define LIST_CONNECTED 2u
#define LIST_NONE 3u
#define LIST_COUNT 3u

#define SLOT_WANT_WRITE 0x1u
/* The wish was set after this round's sets were built. */
#define SLOT_FRESH_WRITE 0x2u

#define PEND_CLOSE 0u
#define PEND_CONNECT 1u
#define PEND_WRITE 2u
#define PEND_READ 3u
#define PEND_NOTHING 6u

#define CMD_CLOSE 0u
#define CMD_CONNECT 1u
#define CMD_WRITE 2u
#define CMD_READ 3u
#define CMD_OPEN 4u
#define CMD_NOP 5u
#define CMD_STOP 6u

#define CMD_SIZE 16u
#define OPEN_WAIT_MS 60000u
#define SELECT_WIDTH 1024
#define CONN_ID_LIMIT 0x10000u

typedef struct {
    u32 slot;
    u32 cmd;
    u64 session;
} HTTP_TCPCLT_CMD;

NUVI_STATIC_ASSERT(sizeof(HTTP_TCPCLT_CMD) == CMD_SIZE, "command datagram is 16 bytes");

typedef struct {
    u32 head;
    u32 tail;
} SlotList;

typedef struct {
    HTTP_TCPCLT_SLOT *slots;     /* set while the thread is stopped */
    u32 slotCount;               /* set while the thread is stopped */
    SlotList lists[LIST_COUNT];  /* thread only */
    int ctrlSock;                /* written under ctrlLock, by the thread (it may make a new one) or
                                  * while it does not run; senders read it under ctrlLock */
    struct sockaddr_in ctrlAddr; /* as ctrlSock */
    i32 openResult;              /* written by the thread before it posts openSem */
    OsSem openSem;
    HTTP_TCPCLT_CALLBACKS cb;    /* set while the thread is stopped */
    pthread_t thread;            /* set while the thread is stopped */
    u32 running;                 /* changed only by initialise and clean-up */
    OsMutex openLock;            /* serialises the open commands */
    OsMutex startLock;           /* held by initialise until thread and running are set */
    OsMutex ctrlLock;            /* a command's send, and the control socket's replacement */
} HTTP_TCPCLT_CTX;

static HTTP_TCPCLT_CTX s_ctx = { .ctrlSock = -1, .openLock = OS_MUTEX_INITIALIZER,
                                 .startLock = OS_MUTEX_INITIALIZER, .ctrlLock = OS_MUTEX_INITIALIZER };

static u32 NowSec(void)
{
    i64 now = PLOV_GetSysRunTimeSec();
    return now <= 0 ? 1u : (u32)now;
}

/* The slot lists and the slots' sockets belong to the thread, or to
 * whoever starts or stops it while it does not run. */
static inline int ThreadOwnsSlots(void)
{
    return !s_ctx.running || OsPthreadIsSelf(s_ctx.thread);
}

int HTTP_TcpCltOnThread(void)
{
    return s_ctx.running && OsPthreadIsSelf(s_ctx.thread);
}

/* Pending state and last activity are set by the session code on any
 * thread and read by the thread. */
static void SetPending(HTTP_TCPCLT_SLOT *s, u32 pending)
{
    __atomic_store_n(&s->pending, pending, __ATOMIC_RELAXED);
}

static u32 Pending(const HTTP_TCPCLT_SLOT *s)
{
    return __atomic_load_n(&s->pending, __ATOMIC_RELAXED);
}

static void Touch(HTTP_TCPCLT_SLOT *s, u32 when)
{
    __atomic_store_n(&s->lastActive, when, __ATOMIC_RELAXED);
}

static u32 LastActive(const HTTP_TCPCLT_SLOT *s)
{
    return __atomic_load_n(&s->lastActive, __ATOMIC_RELAXED);
}

/* Marks what the session code asked for, then tells the thread. */
static void Ask(HTTP_TCPCLT_SLOT *s, u32 pending)
{
    SetPending(s, pending);
    Touch(s, NowSec());
}

/* ---- slot lists (thread only) ---- */

static void ListUnlink(u32 idx)
{
    assert(ThreadOwnsSlots());
    HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
    if (s->list >= LIST_COUNT) {
        return;
    }
    SlotList *l = &s_ctx.lists[s->list];
    if (s->prev < s_ctx.slotCount) {
        s_ctx.slots[s->prev].next = s->next;
    } else {
        l->head = s->next;
    }
    if (s->next < s_ctx.slotCount) {
        s_ctx.slots[s->next].prev = s->prev;
    } else {
        l->tail = s->prev;
    }
    s->prev = HTTP_TCPCLT_NONE;
    s->next = HTTP_TCPCLT_NONE;
    s->list = LIST_NONE;
}

static void ListAppend(u32 idx, u16 list)
{
    HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
    ListUnlink(idx);
    SlotList *l = &s_ctx.lists[list];
    s->prev = l->tail;
    s->next = HTTP_TCPCLT_NONE;
    if (l->tail < s_ctx.slotCount) {
        s_ctx.slots[l->tail].next = idx;
    } else {
        l->head = idx;
    }
    l->tail = idx;
    s->list = list;
}

/* ---- the slot's session (under its lock) ---- */

static void SessionLock(const HTTP_TCPCLT_SLOT *s)
{
    if (s->session != NULL) {
        s_ctx.cb.lock(s->session);
    }
}

static void SessionUnlock(const HTTP_TCPCLT_SLOT *s)
{
    if (s->session != NULL) {
        s_ctx.cb.unlock(s->session);
    }
}

static int SessionAlive(const JQW_HTTP_S_SESSION *session)
{
    return session != NULL && session->magic == HTTP_SESSION_MAGIC;
}

/* Session flags of a slot's session; 0 when it has none or it is gone. */
static u32 SessionFlags(const HTTP_TCPCLT_SLOT *s)
{
    SessionLock(s);
    u32 flags = SessionAlive(s->session) ? s->session->flags : 0u;
    SessionUnlock(s);
    return flags;
}

static void SetSessionFlags(const HTTP_TCPCLT_SLOT *s, u32 flags)
{
    SessionLock(s);
    if (SessionAlive(s->session)) {
        s->session->flags |= flags;
    }
    SessionUnlock(s);
}

/* The event function runs with its own reference on the session: the
 * event may release the slot and with it the slot's reference. */
static void RaiseEvent(u32 idx, u32 event)
{
    JQW_HTTP_S_SESSION *session = s_ctx.slots[idx].session;
    if (s_ctx.cb.event == NULL) {
        return;
    }
    if (session != NULL) {
        s_ctx.cb.ref(session);
    }
    s_ctx.cb.event(idx, event, session);
    if (session != NULL) {
        s_ctx.cb.unref(session);
    }
}

static void ReleaseSlot(u32 idx)
{
    assert(ThreadOwnsSlots());
    HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
    JQW_HTTP_S_SESSION *session = s->session;
    /* The session gives the connection up before its socket closes. */
    if (session != NULL && s_ctx.cb.event != NULL) {
        s_ctx.cb.event(idx, HTTP_TCP_EV_RELEASED, session);
    }
    ListAppend(idx, LIST_FREE);
    if (s->sock >= 0) {
        (void)HTTPS_Close(s->sock);
    }
    s->sock = -1;
    s->timeout = 0;
    s->flags = 0;
    Touch(s, 0);
    SetPending(s, PEND_NOTHING);
    s->session = NULL;
    if (session != NULL) {
        s_ctx.cb.unref(session);
    }
}

/* Raises event for a slot, then releases it unless the event's handler did. */
static void EndSlot(u32 idx, u32 event)
{
    RaiseEvent(idx, event);
    if (s_ctx.slots[idx].list != LIST_FREE) {
        ReleaseSlot(idx);
    }
}

/* ---- control socket ---- */

/* Makes the control socket, or a new one in place of the one there, which
 * goes to *old (-1 when none) for the caller to close. */
static u32 CtrlSocketCreate(int *old)
{
    *old = -1;
    int s = PLOV_Socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return JQW_HTTP_ERR_CTRLSOCK;
    }
    struct sockaddr_in addr;
    (void)memset_s(&addr, sizeof(addr), 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = PLOV_InetAddr("127.0.0.1");
    if (PLOV_Bind(s, (const struct sockaddr *)&addr, sizeof(addr)) != 0) {
        (void)PLOV_CloseSocket(s);
        return JQW_HTTP_ERR_BIND;
    }
    socklen_t len = sizeof(addr);
    if (PLOV_GetSockName(s, (struct sockaddr *)&addr, &len) != 0) {
        (void)PLOV_CloseSocket(s);
        return JQW_HTTP_ERR_FORMAT;
    }
    (void)fcntl(s, F_SETFD, FD_CLOEXEC);
    /* From here on no command goes out on the replaced socket. */
    (void)OsMutexLock(&s_ctx.ctrlLock);
    *old = s_ctx.ctrlSock;
    s_ctx.ctrlSock = s;
    s_ctx.ctrlAddr = addr;
    (void)OsMutexUnLock(&s_ctx.ctrlLock);
    return 0;
}

static void CtrlSocketClose(void)
{
    (void)OsMutexLock(&s_ctx.ctrlLock);
    if (s_ctx.ctrlSock >= 0) {
        (void)PLOV_CloseSocket(s_ctx.ctrlSock);
        s_ctx.ctrlSock = -1;
    }
    (void)OsMutexUnLock(&s_ctx.ctrlLock);
}

/* Any thread. Under ctrlLock, so the socket a command goes out on is never
 * one the thread has just closed (its number may already name another). */
static u32 SendCommand(u32 slot, u32 cmd, const JQW_HTTP_S_SESSION *session)
{
    HTTP_TCPCLT_CMD c = { slot, cmd, (u64)(uintptr_t)session };
    (void)OsMutexLock(&s_ctx.ctrlLock);
    i32 n = -1;
    if (s_ctx.ctrlSock >= 0) {
        n = PLOV_Sendto(s_ctx.ctrlSock, &c, (i32)sizeof(c), 0, (const struct sockaddr *)&s_ctx.ctrlAddr,
                        sizeof(s_ctx.ctrlAddr));
    }
    (void)OsMutexUnLock(&s_ctx.ctrlLock);
    return n == (i32)sizeof(c) ? 0u : JQW_HTTP_ERR_CMD;
}

/* ---- commands (thread only) ---- */

static void CmdOpen(JQW_HTTP_S_SESSION *session)
{
    assert(ThreadOwnsSlots());
    s_ctx.openResult = -1;
    u32 idx = s_ctx.lists[LIST_FREE].head;
    if (idx < s_ctx.slotCount && session != NULL) {
        /* The reference first: taking it under the handle table's lock also
         * orders this thread after everything the opener did to the record
         * before it asked. */
        s_ctx.cb.ref(session);
        s_ctx.cb.lock(session);
        int family = session->target.family == 1 ? FQZ_Socket_Get_AF_INET6() : AF_INET;
        u32 rcvBuf = session->tcpRcvBuf;
        s_ctx.cb.unlock(session);
        int sock = HTTPS_Socket(family, SOCK_STREAM, 0);
        if (sock >= 0) {
            int one = 1;
            int ok = PLOV_SetSockOpt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
            /* A request leaves as head and body in separate writes: without
             * this the body waits for the peer's delayed acknowledgement. */
            (void)PLOV_SetSockOpt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            if (ok && rcvBuf != 0) {
                int rcv = (int)rcvBuf;
                ok = PLOV_SetSockOpt(sock, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv)) == 0;
            }
            int fl = ok ? fcntl(sock, F_GETFL, 0) : -1;
            ok = ok && fl >= 0 && fcntl(sock, F_SETFL, fl | O_NONBLOCK) == 0;
            if (ok) {
                (void)fcntl(sock, F_SETFD, FD_CLOEXEC);
                HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
                ListUnlink(idx);
                s->sock = sock;
                s->session = session; /* keeps the reference */
                Touch(s, NowSec());
                SetPending(s, PEND_NOTHING);
                s->flags = 0;
                s_ctx.openResult = (i32)idx;
            } else {
                (void)PLOV_CloseSocket(sock);
            }
        }
        if (s_ctx.openResult < 0) {
            s_ctx.cb.unref(session); /* never the last: the opener holds one */
        }
    }
    (void)OsSemPost(&s_ctx.openSem);
}

/* A command that ends in an error stops the thread (command 6 does). */
static u32 RunCommand(const HTTP_TCPCLT_CMD *c)
{
    if (c->cmd > CMD_NOP) {
        return JQW_HTTP_ERR_LIMIT;
    }
    if (c->cmd == CMD_OPEN) {
        CmdOpen((JQW_HTTP_S_SESSION *)(uintptr_t)c->session);
        return 0;
    }
    if (c->cmd == CMD_NOP) {
        return 0;
    }
    if (c->slot >= s_ctx.slotCount) {
        return JQW_HTTP_ERR_LIMIT;
    }
    HTTP_TCPCLT_SLOT *s = &s_ctx.slots[c->slot];
    if (s->list == LIST_FREE || c->session != (u64)(uintptr_t)s->session) {
        return 0; /* a late command, for a slot released since or now used by another session */
    }
    switch (c->cmd) {
    case CMD_CLOSE:
        SetPending(s, PEND_NOTHING);
        EndSlot(c->slot, HTTP_TCP_EV_CLOSED);
        return 0;
    case CMD_CONNECT:
        ListAppend(c->slot, LIST_CONNECTING);
        break;
    case CMD_WRITE:
        s->flags |= SLOT_WANT_WRITE | SLOT_FRESH_WRITE;
        break;
    default:
        break;
    }
    SetPending(s, PEND_NOTHING);
    return 0;
}

/* One datagram of sock, whose own address is self. 0 when it was a command
 * (run, or not ours), 1 when there was none, 2 when it was short or the
 * receive failed; *ret gets the command's result. */
static u32 ReadCommand(int sock, const struct sockaddr_in *self, u32 *ret)
{
    HTTP_TCPCLT_CMD c;
    struct sockaddr_in from;
    socklen_t fromLen = sizeof(from);
    *ret = 0;
    i32 n = PLOV_Recvfrom(sock, &c, (i32)sizeof(c), MSG_DONTWAIT, (struct sockaddr *)&from, &fromLen);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 1;
    }
    if (n != (i32)sizeof(c)) {
        return 2;
    }
    if (fromLen < sizeof(from) || from.sin_family != AF_INET || from.sin_port != self->sin_port ||
        from.sin_addr.s_addr != self->sin_addr.s_addr) {
        return 0; /* not ours */
    }
    *ret = RunCommand(&c);
    return 0;
}

static u32 ReadControl(void)
{
    u32 ret = 0;
    if (ReadCommand(s_ctx.ctrlSock, &s_ctx.ctrlAddr, &ret) != 2) {
        return ret;
    }
    struct sockaddr_in oldAddr = s_ctx.ctrlAddr;
    int old = -1;
    ret = CtrlSocketCreate(&old);
    if (ret != 0) {
        return ret;
    }
    /* Commands sent before the replacement still run. */
    u32 cmdRet = 0;
    while (ReadCommand(old, &oldAddr, &cmdRet) == 0 && cmdRet == 0) {
    }
    (void)PLOV_CloseSocket(old);
    return cmdRet;
}

/* ---- the loop ---- */

static int IsTlsSession(const HTTP_TCPCLT_SLOT *s)
{
    return (SessionFlags(s) & HTTP_FLAG_TLS) != 0;
}

static int GetFlagOpt(int sock, u32 option)
{
    int value = 0;
    int len = (int)sizeof(value);
    if (HTTPS_GetSockOpt(sock, SOL_SOCKET, option, &value, &len) != 0) {
        return 0;
    }
    return value == 1;
}

static void PollTls(void)
{
    u32 idx = s_ctx.lists[LIST_CONNECTED].head;
    while (idx < s_ctx.slotCount) {
        u32 next = s_ctx.slots[idx].next;
        HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
        u32 flags = SessionFlags(s);
        if ((flags & HTTP_FLAG_TLS) != 0) {
            if ((flags & HTTP_FLAG_SHAKE_DONE) == 0 && GetFlagOpt(s->sock, HTTPS_SO_SHAKEHAND_OK)) {
                SetSessionFlags(s, HTTP_FLAG_SHAKE_DONE);
                RaiseEvent(idx, HTTP_TCP_EV_CONNECTED);
            } else if (GetFlagOpt(s->sock, HTTPS_SO_SHAKEFAIL)) {
                SetSessionFlags(s, HTTP_FLAG_SHAKE_FAIL);
                EndSlot(idx, HTTP_TCP_EV_FAILED);
            }
        }
        idx = next;
    }
}

static int TlsBuffered(void)
{
    u32 idx = s_ctx.lists[LIST_CONNECTED].head;
    while (idx < s_ctx.slotCount) {
        const HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
        u16 bits = 0;
        if (IsTlsSession(s) && SSLSOC_GetFlag(s->sock, &bits) == 0 && (bits & SSLSOC_FLAG_PENDING) != 0) {
            return 1;
        }
        idx = s->next;
    }
    return 0;
}

static void IdleCheck(void)
{
    u32 now = NowSec();
    for (u16 list = LIST_CONNECTING; list <= LIST_CONNECTED; list++) {
        u32 idx = s_ctx.lists[list].head;
        while (idx < s_ctx.slotCount) {
            HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
            u32 next = s->next;
            u32 timeout = 0;
            SessionLock(s);
            if (SessionAlive(s->session)) {
                timeout = s->session->responseTimeout;
                if (list == LIST_CONNECTING && s->session->connectTimeout != 0) {
                    timeout = s->session->connectTimeout;
                }
            }
            SessionUnlock(s);
            if (timeout == 0) {
                timeout = HTTP_DEFAULT_TIMEOUT;
            }
            s->timeout = timeout;
            u32 last = LastActive(s);
            if (last != 0 && now - last >= timeout) {
                switch (Pending(s)) {
                case PEND_CLOSE:
                    ReleaseSlot(idx);
                    break;
                case PEND_CONNECT:
                    ListAppend(idx, LIST_CONNECTING);
                    SetPending(s, PEND_NOTHING);
                    break;
                case PEND_WRITE:
                    s->flags |= SLOT_WANT_WRITE;
                    SetPending(s, PEND_NOTHING);
                    break;
                case PEND_READ:
                    SetPending(s, PEND_NOTHING);
                    break;
                default:
                    Touch(s, now);
                    EndSlot(idx, HTTP_TCP_EV_CLOSED);
                    break;
                }
            }
            idx = next;
        }
    }
}

static void BuildSets(PLOV_FdSet *r, PLOV_FdSet *w, PLOV_FdSet *e)
{
    PLOV_FD_ZERO(r);
    PLOV_FD_ZERO(w);
    PLOV_FD_ZERO(e);
    PLOV_FD_SET(s_ctx.ctrlSock, r);
    for (u32 idx = s_ctx.lists[LIST_CONNECTED].head; idx < s_ctx.slotCount; idx = s_ctx.slots[idx].next) {
        HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
        s->flags &= (u16)~SLOT_FRESH_WRITE;
        PLOV_FD_SET(s->sock, r);
        PLOV_FD_SET(s->sock, e);
        if ((s->flags & SLOT_WANT_WRITE) != 0) {
            PLOV_FD_SET(s->sock, w);
        }
    }
    for (u32 idx = s_ctx.lists[LIST_CONNECTING].head; idx < s_ctx.slotCount; idx = s_ctx.slots[idx].next) {
        int sock = s_ctx.slots[idx].sock;
        PLOV_FD_SET(sock, r);
        PLOV_FD_SET(sock, w);
        PLOV_FD_SET(sock, e);
    }
}

static void SelectError(void)
{
    for (u16 list = LIST_CONNECTING; list <= LIST_CONNECTED; list++) {
        u32 idx = s_ctx.lists[list].head;
        while (idx < s_ctx.slotCount) {
            u32 next = s_ctx.slots[idx].next;
            RaiseEvent(idx, HTTP_TCP_EV_SELECT_ERR);
            idx = next;
        }
    }
}

static void ServeConnected(const PLOV_FdSet *r, const PLOV_FdSet *w, const PLOV_FdSet *e)
{
    u32 idx = s_ctx.lists[LIST_CONNECTED].head;
    while (idx < s_ctx.slotCount) {
        HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
        u32 next = s->next;
        u32 flags = SessionFlags(s);
        int serve = (flags & HTTP_FLAG_TLS) == 0 || (flags & (HTTP_FLAG_SHAKE_DONE | HTTP_FLAG_TUNNEL_REQ)) != 0;
        int sock = s->sock;
        /* A write whose wish came after the sets were built is done already
         * (the bytes were taken); its event goes out before the reply's. */
        int fresh = (s->flags & SLOT_FRESH_WRITE) != 0 && PLOV_FD_ISSET(sock, r);
        if (serve && (s->flags & SLOT_WANT_WRITE) != 0 && (fresh || PLOV_FD_ISSET(sock, w))) {
            s->flags &= (u16)~(SLOT_WANT_WRITE | SLOT_FRESH_WRITE);
            Touch(s, NowSec());
            RaiseEvent(idx, HTTP_TCP_EV_WRITTEN);
        }
        if (serve && s->list == LIST_CONNECTED && s->sock == sock && PLOV_FD_ISSET(sock, r)) {
            Touch(s, NowSec());
            RaiseEvent(idx, HTTP_TCP_EV_READABLE);
        }
        if (serve && s->list == LIST_CONNECTED && s->sock == sock && PLOV_FD_ISSET(sock, e)) {
            ReleaseSlot(idx);
        }
        idx = next;
    }
}

static void ServeConnecting(const PLOV_FdSet *r, const PLOV_FdSet *w, const PLOV_FdSet *e)
{
    u32 idx = s_ctx.lists[LIST_CONNECTING].head;
    while (idx < s_ctx.slotCount) {
        HTTP_TCPCLT_SLOT *s = &s_ctx.slots[idx];
        u32 next = s->next;
        int sock = s->sock;
        if (PLOV_FD_ISSET(sock, r) || PLOV_FD_ISSET(sock, w)) {
            int err = 0;
            socklen_t len = sizeof(err);
            Touch(s, NowSec());
            if (PLOV_GetSockOpt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                EndSlot(idx, HTTP_TCP_EV_FAILED);
            } else {
                int one = 1;
                (void)HTTPS_SetSockOpt(sock, SOL_SOCKET, HTTPS_SO_CONNECTED, &one, (int)sizeof(one));
                ListAppend(idx, LIST_CONNECTED);
                RaiseEvent(idx, HTTP_TCP_EV_CONNECTED);
            }
        } else if (PLOV_FD_ISSET(sock, e)) {
            Touch(s, NowSec());
            EndSlot(idx, HTTP_TCP_EV_FAILED);
        }
        idx = next;
    }
}

static void *TcpThreadProc(void *arg)
{
    (void)arg;
    /* Wait until initialise has published the thread handle and the running flag. */
    (void)OsMutexLock(&s_ctx.startLock);
    (void)OsMutexUnLock(&s_ctx.startLock);
    (void)OsPthreadSetName("TCPThreadProc");
    /* Every TLS write and handshake runs here: a peer that went away must make
     * them fail with EPIPE, not end the process with SIGPIPE. */
    sigset_t pipeSet;
    (void)sigemptyset(&pipeSet);
    (void)sigaddset(&pipeSet, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &pipeSet, NULL);
    int buffered = 0;
    PLOV_FdSet *sets = OsMemMalloc(3 * sizeof(PLOV_FdSet));
    if (sets == NULL) {
        return NULL;
    }
    PLOV_FdSet *r = &sets[0];
    PLOV_FdSet *w = &sets[1];
    PLOV_FdSet *e = &sets[2];
    for (;;) {
        BuildSets(r, w, e);
        struct timeval tv = { 0, 0 };
        if (buffered) {
            tv.tv_usec = 1000;
        } else {
            tv.tv_sec = 1;
        }
        int n = HTTPS_Select(SELECT_WIDTH, r, w, e, &tv);
        if (n < 0) {
            SelectError();
            PollTls();
            PLOV_FD_ZERO(r);
            PLOV_FD_ZERO(w);
            PLOV_FD_ZERO(e);
        } else if (n == 0 && !buffered) {
            PollTls();
            IdleCheck();
            buffered = TlsBuffered();
            continue;
        } else {
            PollTls();
        }
        if (s_ctx.ctrlSock >= 0 && PLOV_FD_ISSET(s_ctx.ctrlSock, r)) {
            if (ReadControl() != 0) {
                break;
            }
        }
        ServeConnected(r, w, e);
        ServeConnecting(r, w, e);
        buffered = TlsBuffered();
    }
    OsMemFree(sets);
    return NULL;
}

/* ---- interfaces ---- */

static void CleanupParts(u32 semMade)
{
    CtrlSocketClose();
    if (s_ctx.slots != NULL) {
        OsMemFree(s_ctx.slots);
        s_ctx.slots = NULL;
    }
    s_ctx.slotCount = 0;
    if (semMade) {
        (void)OsSemDestroy(&s_ctx.openSem);
    }
}

u32 HTTP_TcpCltInitialize(const HTTP_TCPCLT_CALLBACKS *callbacks)
{
    if (callbacks == NULL || callbacks->event == NULL || callbacks->lock == NULL || callbacks->unlock == NULL ||
        callbacks->ref == NULL || callbacks->unref == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    if (s_ctx.running) {
        return 0;
    }
    if (OsSemInit(&s_ctx.openSem, 0, 0) != 0) {
        return JQW_HTTP_ERR_SEM;
    }
    s_ctx.slots = OsMemMallocSetNull(HTTP_TCPCLT_SLOTS * sizeof(HTTP_TCPCLT_SLOT));
    if (s_ctx.slots == NULL) {
        CleanupParts(1);
        return JQW_HTTP_ERR_NOMEM;
    }
    s_ctx.slotCount = HTTP_TCPCLT_SLOTS;
    for (u32 l = 0; l < LIST_COUNT; l++) {
        s_ctx.lists[l].head = HTTP_TCPCLT_NONE;
        s_ctx.lists[l].tail = HTTP_TCPCLT_NONE;
    }
    for (u32 i = 0; i < HTTP_TCPCLT_SLOTS; i++) {
        HTTP_TCPCLT_SLOT *s = &s_ctx.slots[i];
        s->prev = HTTP_TCPCLT_NONE;
        s->next = HTTP_TCPCLT_NONE;
        s->sock = -1;
        s->list = LIST_NONE;
        SetPending(s, PEND_NOTHING);
        ListAppend(i, LIST_FREE);
    }
    int none = -1;
    u32 ret = CtrlSocketCreate(&none);
    if (ret != 0) {
        CleanupParts(1);
        return ret;
    }
    s_ctx.cb = *callbacks;
    (void)OsMutexLock(&s_ctx.startLock);
    if (OsPthreadCreate(&s_ctx.thread, NULL, TcpThreadProc, NULL) != 0) {
        (void)OsMutexUnLock(&s_ctx.startLock);
        (void)memset_s(&s_ctx.cb, sizeof(s_ctx.cb), 0, sizeof(s_ctx.cb));
        CleanupParts(1);
        return JQW_HTTP_ERR_THREAD;
    }
    s_ctx.running = 1;
    (void)OsMutexUnLock(&s_ctx.startLock);
    return 0;
}

void HTTP_TcpCltCleanup(void)
{
    if (!s_ctx.running) {
        return;
    }
    /* The stop command may be lost on a full socket buffer: repeat it until
     * the thread has gone. */
    for (;;) {
        (void)SendCommand((u32)-1, CMD_STOP, NULL);
        struct timespec until;
        (void)clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        if (pthread_timedjoin_np(s_ctx.thread, NULL, &until) == 0) {
            break;
        }
    }
    s_ctx.running = 0;
    for (u32 i = 0; i < s_ctx.slotCount; i++) {
        if (s_ctx.slots[i].list != LIST_FREE) {
            ReleaseSlot(i);
        }
    }
    (void)memset_s(&s_ctx.cb, sizeof(s_ctx.cb), 0, sizeof(s_ctx.cb));
    CleanupParts(1);
}

static HTTP_TCPCLT_SLOT *SlotOf(u32 connection)
{
    if (connection >= CONN_ID_LIMIT || s_ctx.slots == NULL || connection >= s_ctx.slotCount) {
        return NULL;
    }
    return &s_ctx.slots[connection];
}

u32 HTTP_TcpCltOpen(u32 *connection, JQW_HTTP_S_SESSION *session)
{
    if (connection == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    *connection = (u32)-1;
    if (!s_ctx.running) {
        return JQW_HTTP_ERR_CMD;
    }
    if (OsPthreadIsSelf(s_ctx.thread)) {
        /* Called from an event: the thread cannot answer its own command,
         * so the open runs here. */
        CmdOpen(session);
        (void)OsSemWait(&s_ctx.openSem);
        if (s_ctx.openResult < 0) {
            return JQW_HTTP_ERR_CMD;
        }
        *connection = (u32)s_ctx.openResult;
        return 0;
    }
    (void)OsMutexLock(&s_ctx.openLock);
    u32 ret = SendCommand((u32)-1, CMD_OPEN, session);
    if (ret == 0) {
        if (OsSemWaitTimeOut(&s_ctx.openSem, OPEN_WAIT_MS) != 0) {
            ret = JQW_HTTP_ERR_CMD;
        } else if (s_ctx.openResult >= 0 && (u32)s_ctx.openResult < HTTP_TCPCLT_SLOTS) {
            *connection = (u32)s_ctx.openResult;
        } else {
            ret = JQW_HTTP_ERR_CMD;
        }
    }
    (void)OsMutexUnLock(&s_ctx.openLock);
    return ret;
}

u32 HTTP_TcpCltConnect(u32 connection, const JQW_HTTP_S_ADDR *target, u16 port, JQW_HTTP_S_ADDR *local, u32 dscp,
                       const char *serverName)
{
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL || target == NULL || local == NULL || s->sock < 0) {
        return JQW_HTTP_ERR_PARA;
    }
    struct sockaddr_storage ss;
    socklen_t len;
    (void)memset_s(&ss, sizeof(ss), 0, sizeof(ss));
    int v6 = target->family == 1;
    if (v6) {
        struct sockaddr_in6 *a6 = (struct sockaddr_in6 *)&ss;
        a6->sin6_family = (sa_family_t)FQZ_Socket_Get_AF_INET6();
        a6->sin6_port = htons(port);
        (void)memcpy_s(&a6->sin6_addr, sizeof(a6->sin6_addr), target->addr, sizeof(target->addr));
        len = sizeof(*a6);
    } else {
        struct sockaddr_in *a4 = (struct sockaddr_in *)&ss;
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        (void)memcpy_s(&a4->sin_addr, sizeof(a4->sin_addr), target->addr, 4);
        len = sizeof(*a4);
    }
    int sock = s->sock;
    if (dscp != 0) {
        int tos = (int)((dscp & 0x3fu) << 2);
        if (v6) {
            (void)PLOV_SetSockOpt(sock, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos));
        } else {
            (void)PLOV_SetSockOpt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
        }
    }
    static const u8 zero[16];
    int bound = 0;
    if ((local->family == 0 && memcmp(local->addr, zero, 4) != 0) || local->family == 1) {
        struct sockaddr_storage lb;
        (void)memset_s(&lb, sizeof(lb), 0, sizeof(lb));
        if (v6) {
            struct sockaddr_in6 *a6 = (struct sockaddr_in6 *)&lb;
            a6->sin6_family = (sa_family_t)FQZ_Socket_Get_AF_INET6();
            (void)memcpy_s(&a6->sin6_addr, sizeof(a6->sin6_addr), local->addr, sizeof(local->addr));
        } else {
            struct sockaddr_in *a4 = (struct sockaddr_in *)&lb;
            a4->sin_family = AF_INET;
            (void)memcpy_s(&a4->sin_addr, sizeof(a4->sin_addr), local->addr, 4);
        }
        if (PLOV_Bind(sock, (const struct sockaddr *)&lb, len) != 0) {
            Ask(s, PEND_CLOSE);
            (void)SendCommand(connection, CMD_CLOSE, s->session);
            return JQW_HTTP_ERR_BIND;
        }
        bound = 1;
    }
    int err = 0;
    int rc = HTTPS_ConnectWithErr(sock, (const struct sockaddr *)&ss, len, &err, serverName);
    if ((u32)rc == JQW_HTTPS_ERR_NOT_FINAL || (rc != 0 && err != EINPROGRESS)) {
        Ask(s, PEND_CLOSE);
        u32 c = SendCommand(connection, CMD_CLOSE, s->session);
        return c != 0 ? c : JQW_HTTP_ERR_CONNECT;
    }
    /* The local address is read before the thread hears of the connect:
     * from then on it may fail and close the socket. */
    if (!bound) {
        struct sockaddr_storage me;
        socklen_t meLen = sizeof(me);
        if (PLOV_GetSockName(sock, (struct sockaddr *)&me, &meLen) != 0) {
            Ask(s, PEND_CLOSE);
            (void)SendCommand(connection, CMD_CLOSE, s->session);
            return JQW_HTTP_ERR_FORMAT;
        }
        (void)memset_s(local->addr, sizeof(local->addr), 0, sizeof(local->addr));
        if (me.ss_family == AF_INET6) {
            local->family = 1;
            (void)memcpy_s(local->addr, sizeof(local->addr), &((struct sockaddr_in6 *)&me)->sin6_addr, 16);
        } else {
            local->family = 0;
            (void)memcpy_s(local->addr, sizeof(local->addr), &((struct sockaddr_in *)&me)->sin_addr, 4);
        }
    }
    Ask(s, PEND_CONNECT);
    u32 c = SendCommand(connection, CMD_CONNECT, s->session);
    if (c != 0) {
        SetPending(s, PEND_NOTHING);
        return c;
    }
    return 0;
}

u32 HTTP_TcpCltSend(u32 connection, JQW_HTTP_S_SENDBUF *buf, u32 *written)
{
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL || buf == NULL || written == NULL || buf->data == NULL || buf->written > buf->used) {
        return JQW_HTTP_ERR_PARA;
    }
    int n = HTTPS_Write(s->sock, buf->data + buf->written, (int)(buf->used - buf->written), MSG_NOSIGNAL);
    if (n < 0) {
        return JQW_HTTP_ERR_WRITE;
    }
    *written = (u32)n;
    Ask(s, PEND_WRITE);
    return SendCommand(connection, CMD_WRITE, s->session);
}

u32 HTTP_TcpCltReceive(u32 connection, JQW_HTTP_S_BUF *buf, u32 *closed, u32 delayMs)
{
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL || buf == NULL || closed == NULL || buf->data == NULL || buf->used >= buf->size) {
        return JQW_HTTP_ERR_PARA;
    }
    int tlsErr = 0;
    int n = HTTPS_Read(s->sock, buf->data + buf->used, (int)(buf->size - buf->used), 0, &tlsErr);
    int wouldBlock = tlsErr == SSL_ERROR_WANT_READ || tlsErr == SSL_ERROR_WANT_WRITE;
    if (n < 0 && !IsTlsSession(s) && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        wouldBlock = 1;
    }
    if (n > 0) {
        buf->used += (u32)n;
    }
    if (delayMs != 0) {
        (void)OsSleepMs(delayMs);
    }
    u32 cmd = CMD_READ;
    if (n > 0 || wouldBlock) {
        Ask(s, PEND_READ);
    } else {
        *closed = 1;
        Ask(s, PEND_CLOSE);
        cmd = CMD_CLOSE;
    }
    return SendCommand(connection, cmd, s->session);
}

u32 HTTP_TcpCltClose(u32 connection)
{
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    Ask(s, PEND_CLOSE);
    return SendCommand(connection, CMD_CLOSE, s->session);
}

u32 HTTP_TcpSesClose(u32 connection)
{
    assert(ThreadOwnsSlots());
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    if (s->list != LIST_FREE) {
        ReleaseSlot(connection);
    }
    return 0;
}

HTTP_TCPCLT_SLOT *HTTP_TcpCltGetArg(u32 connection)
{
    return SlotOf(connection);
}

u32 HTTP_TCPGetSocket(u32 connection, u32 *sock)
{
    HTTP_TCPCLT_SLOT *s = SlotOf(connection);
    if (s == NULL || sock == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    *sock = (u32)s->sock;
    return 0;
}
