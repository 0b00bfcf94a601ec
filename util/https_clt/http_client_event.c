/*
 * The session side of the TCP client thread's events: connected, written,
 * readable, failed, closed and released. Runs on that thread with the
 * session lock held (CLIENT_TpfnTCPEvent takes it). What is read goes to
 * the response code (http_response.c); a close while a request is to go out
 * again reconnects on a thread of its own. The lock order is the one
 * http_client.c gives.
 */
#include <pthread.h>

#include "http_client_internal.h"
#include "nuvi_common.h"
#include "os_mem.h"
#include "os_thread.h"

#define STALE_READ_SIZE 4096u

typedef struct {
    u32 handle;
    JQW_HTTP_PFN_CLIENT_EVENT callback;
    u64 userValue;
} ReconnectArgs;

static void *ClientReconnect(void *arg)
{
    ReconnectArgs *a = arg;
    (void)OsPthreadSetName("clientReconnect");
    if (OsPthreadDetach(pthread_self()) != 0) {
        a->callback(a->handle, a->userValue, JQW_HTTP_CLT_PROCESS_FAIL);
    }
    u32 ret = JQW_HTTP_ClientConnectTo(a->handle);
    /* A session stopped meanwhile has had its last event. */
    if (ret != 0 && ret != JQW_HTTP_ERR_HANDLE && ret != JQW_HTTP_ERR_NOSESSION && ret != JQW_HTTP_ERR_MAGIC) {
        a->callback(a->handle, a->userValue, JQW_HTTP_CLT_CONNECT_FAIL);
    }
    OsMemFree(a);
    return NULL;
}

static void StartReconnect(JQW_HTTP_S_SESSION *s)
{
    ReconnectArgs *a = OsMemMalloc(sizeof(*a));
    if (a == NULL) {
        CLIENT_Event(s, JQW_HTTP_CLT_PROCESS_FAIL);
        return;
    }
    a->handle = s->handle;
    a->callback = s->callback;
    a->userValue = s->userValue;
    pthread_t t;
    if (OsPthreadCreate(&t, NULL, ClientReconnect, a) != 0) {
        CLIENT_Event(s, JQW_HTTP_CLT_PROCESS_FAIL);
        OsMemFree(a);
    }
}

/* Data on a connection that the session has left behind is drained and the
 * slot released. */
static void DrainStale(u32 connection)
{
    u32 sock = 0;
    if (HTTP_TCPGetSocket(connection, &sock) == 0) {
        u8 scratch[STALE_READ_SIZE];
        int tlsErr = 0;
        int n = HTTPS_Read((int)sock, scratch, (int)sizeof(scratch), 0, &tlsErr);
        (void)PLOV_Printf("recv data %d\n", n);
    }
    (void)HTTP_TcpSesClose(connection);
}

static void OnReadable(JQW_HTTP_S_SESSION *s)
{
    if (s->parseState >= HTTP_PARSE_DONE) {
        (void)CLIENT_CloseConnection(s);
        return;
    }
    u32 closed = 0;
    u32 ret;
    if (s->parseState == HTTP_PARSE_HEAD && s->regBuf == NULL) {
        CLIENT_Event(s, JQW_HTTP_CLT_RECV_START);
        if (s->magic != HTTP_SESSION_MAGIC || s->connection < 0) {
            return;
        }
    }
    if (s->parseState == HTTP_PARSE_BODY && !s->chunked && s->regBuf != NULL && s->resend == HTTP_RESEND_BODY) {
        JQW_HTTP_S_BUF *rb = s->regBuf;
        if (rb->used >= rb->size) {
            CLIENT_Event(s, JQW_HTTP_CLT_BUFFER_FULL);
            if (rb->used >= rb->size) {
                return;
            }
        }
        u32 before = rb->used;
        ret = HTTP_TcpCltReceive((u32)s->connection, rb, &closed, s->downloadDelay);
        if (ret != 0) {
            CLIENT_Event(s, JQW_HTTP_CLT_RECV_FAIL);
            return;
        }
        u32 got = rb->used - before;
        /* Only the count moves the window: the bytes are in the caller's buffer. */
        s->rcvFill += got;
        if (got != 0) {
            CLIENT_ProcessResponse(s);
        }
        return;
    }
    if (s->rcvFill >= s->rcvSize && s->packet != NULL) {
        s->rcvStart = CLIENT_BodyOffset(s);
        s->rcvFill = s->rcvStart;
    }
    if (s->rcvFill >= s->rcvSize) {
        /* A head that does not end inside the window cannot be received. */
        CLIENT_Event(s, JQW_HTTP_CLT_RECV_FAIL);
        s->rcvStart = 0;
        s->rcvFill = 0;
        return;
    }
    JQW_HTTP_S_BUF win = { s->rcvBuf, s->rcvSize, s->rcvFill };
    ret = HTTP_TcpCltReceive((u32)s->connection, &win, &closed, s->downloadDelay);
    if (ret != 0) {
        CLIENT_Event(s, JQW_HTTP_CLT_RECV_FAIL);
        return;
    }
    if (closed) {
        s->flags &= ~HTTP_FLAG_TUNNEL_REQ;
    }
    if (win.used == s->rcvFill) {
        return;
    }
    s->rcvFill = win.used;
    s->rcvBuf[s->rcvFill] = 0;
    CLIENT_ProcessResponse(s);
}

static void OnConnected(JQW_HTTP_S_SESSION *s)
{
    if ((s->flags & HTTP_FLAG_TUNNEL_REQ) != 0 && (s->flags & HTTP_FLAG_TUNNEL_UP) == 0) {
        if (CLIENT_SendTunnel(s) != 0) {
            CLIENT_Event(s, JQW_HTTP_CLT_CONNECT_INTERRUPT);
        }
        return;
    }
    if ((s->flags & HTTP_FLAG_TLS) != 0 && (s->flags & HTTP_FLAG_SHAKE_DONE) == 0) {
        return;
    }
    if (s->resend == HTTP_RESEND_AGAIN) {
        if (JQW_HTTP_ClientSendHead(s->handle) != 0) {
            CLIENT_Event(s, JQW_HTTP_CLT_CONNECT_INTERRUPT);
        }
        return;
    }
    CLIENT_Event(s, JQW_HTTP_CLT_CONNECT_SUCCESS);
}

/* The slot of the session's connection is being released. */
static void OnReleased(JQW_HTTP_S_SESSION *s)
{
    s->connection = -1;
    s->flags &= ~(HTTP_FLAG_TUNNEL_UP | HTTP_FLAG_SHAKE_DONE | HTTP_FLAG_SHAKE_FAIL);
    if (s->stopReq) {
        /* Released without a close event (time-out of a lost close, an
         * exception, the library stopping): the stop still completes. */
        CLIENT_Event(s, JQW_HTTP_CLT_CLOSE);
        clientDestroySession(s);
    }
}

static void OnClosed(JQW_HTTP_S_SESSION *s, u32 connection)
{
    if (s->resend == HTTP_RESEND_AGAIN && !s->noReconnect && !s->stopReq && !s->disconnectReq) {
        s->resend = HTTP_RESEND_NONE;
        if (s->connection == (i32)connection) {
            s->connection = -1;
            s->flags &= ~(HTTP_FLAG_TUNNEL_UP | HTTP_FLAG_SHAKE_DONE | HTTP_FLAG_SHAKE_FAIL);
        }
        StartReconnect(s);
    } else if (s->stopReq) {
        CLIENT_Event(s, JQW_HTTP_CLT_CLOSE);
        clientDestroySession(s);
    } else if (s->disconnectReq) {
        s->disconnectReq = 0;
        CLIENT_Event(s, JQW_HTTP_CLT_DISCONNECT);
    } else {
        CLIENT_Event(s, JQW_HTTP_CLT_CONNECT_INTERRUPT);
    }
}

static void SessionEvent(u32 connection, u32 event, JQW_HTTP_S_SESSION *s)
{
    if (s == NULL || s->magic != HTTP_SESSION_MAGIC || s->connection != (i32)connection) {
        if (event == HTTP_TCP_EV_READABLE) {
            DrainStale(connection);
        }
        return;
    }
    if (event == HTTP_TCP_EV_RELEASED) {
        OnReleased(s);
        return;
    }
    HTTP_STAT(event);
    switch (event) {
    case HTTP_TCP_EV_CONNECTED:
        OnConnected(s);
        break;
    case HTTP_TCP_EV_WRITTEN:
        if (s->packet != NULL && (s->packet->status == 401 || s->packet->status == 407)) {
            break;
        }
        if ((s->flags & HTTP_FLAG_TUNNEL_REQ) != 0 && (s->flags & HTTP_FLAG_TUNNEL_UP) == 0) {
            break;
        }
        CLIENT_Event(s, JQW_HTTP_CLT_SEND_SUCCESS);
        break;
    case HTTP_TCP_EV_READABLE:
        OnReadable(s);
        break;
    case HTTP_TCP_EV_FAILED:
        CLIENT_Event(s, JQW_HTTP_CLT_CONNECT_FAIL);
        break;
    case HTTP_TCP_EV_CLOSED:
        OnClosed(s, connection);
        break;
    default:
        CLIENT_Event(s, JQW_HTTP_CLT_PROCESS_FAIL);
        if (s->magic == HTTP_SESSION_MAGIC) {
            (void)CLIENT_CloseConnection(s);
        }
        break;
    }
}

NUVI_API void CLIENT_TpfnTCPEvent(u32 connection, u32 event, JQW_HTTP_S_SESSION *s)
{
    if (s == NULL) {
        SessionEvent(connection, event, s);
        return;
    }
    CLIENT_SessionLock(s);
    SessionEvent(connection, event, s);
    CLIENT_SessionUnlock(s);
}
