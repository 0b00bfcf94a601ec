/*
 * HTTP client sessions: the handle table, the session record and the
 * JQW_HTTP_Client functions. These only prepare data and hand work to the
 * TCP client thread (http_tcp_thread.c); events come back through
 * CLIENT_TpfnTCPEvent on that thread (http_client_event.c), and the bytes
 * read are handled by the response code (http_response.c).
 *
 * Locks, in the order they are taken: the client count's lock s_initLock
 * (held while the TCP client thread stops and its slots go), a session's
 * lock (recursive), the handle table's lock s_instLock. Every field of a session record is read and written under
 * its session lock: by the JQW_HTTP_Client functions for their whole run,
 * and by the TCP client thread around each event, so the caller's event
 * callback runs with it held. A function that waits for the TCP client
 * thread lets the session lock go while it waits. A record is freed by
 * whoever drops its last reference, never while somebody works on it.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "http_client_internal.h"
#include "https_internal.h"
#include "nuvi_common.h"
#include "nuvi_encrypt.h"
#include "nuvi_socket.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

#define CLIENT_VERSION "Pontivar HTTP client 1.0"
#define DISCONNECT_WAIT_MS 300u
#define PROXY_V6_WAIT_US 600u

JQW_HTTP_PFN_GETHOSTBYNAME g_pfnHTTPGetHostByName = NULL;

static OsMutex s_initLock = OS_MUTEX_INITIALIZER;
static u32 s_initCount = 0;

/* ---- handle table ---- */

typedef struct {
    void *object;   /* s_instLock */
    u16 generation; /* s_instLock */
    u32 useCount;   /* s_instLock */
    pthread_t thread; /* s_instLock */
    u32 hasThread;  /* s_instLock */
    u32 type;       /* s_instLock */
} HTTPINST_ENTRY;

static HTTPINST_ENTRY s_inst[HTTPINST_MAX];
/* Guards the table and the reference counts of the sessions. */
static OsMutex s_instLock = OS_MUTEX_INITIALIZER;

NUVI_API u32 HTTPINST_CreateHandle(void *object, u32 type)
{
    if (object == NULL || type >= HTTPINST_TYPE_FREE) {
        return (u32)-1;
    }
    u32 handle = (u32)-1;
    (void)OsMutexLock(&s_instLock);
    for (u32 i = 0; i < HTTPINST_MAX; i++) {
        HTTPINST_ENTRY *e = &s_inst[i];
        if (e->object == NULL) {
            e->useCount++;
            e->generation = (u16)e->useCount;
            e->object = object;
            e->type = type;
            e->hasThread = 0;
            handle = (i << 16) | e->generation;
            break;
        }
    }
    (void)OsMutexUnLock(&s_instLock);
    return handle;
}

static HTTPINST_ENTRY *EntryOf(u32 handle)
{
    if (handle > HTTPINST_HANDLE_MAX || (handle >> 16) >= HTTPINST_MAX) {
        return NULL;
    }
    return &s_inst[handle >> 16];
}

NUVI_API void HTTPINST_DestroyHandle(u32 handle)
{
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL) {
        return;
    }
    (void)OsMutexLock(&s_instLock);
    if (e->object != NULL && e->generation == (u16)handle) {
        e->object = NULL;
        e->type = HTTPINST_TYPE_FREE;
        e->hasThread = 0;
    }
    (void)OsMutexUnLock(&s_instLock);
}

NUVI_API u32 HTTPINST_CheckHandle(u32 handle)
{
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL) {
        return 0;
    }
    (void)OsMutexLock(&s_instLock);
    u32 ok = e->object != NULL && e->generation == (u16)handle;
    (void)OsMutexUnLock(&s_instLock);
    return ok;
}

NUVI_API void *HTTPINST_GetArg(u32 handle)
{
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL) {
        return NULL;
    }
    (void)OsMutexLock(&s_instLock);
    void *obj = e->object;
    (void)OsMutexUnLock(&s_instLock);
    return obj;
}

NUVI_API u32 HTTPINST_ThreadStart(u32 handle, void *(*routine)(void *))
{
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL || routine == NULL || !HTTPINST_CheckHandle(handle)) {
        return JQW_HTTP_ERR_HANDLE;
    }
    pthread_t t;
    if (OsPthreadCreate(&t, NULL, routine, e->object) != 0) {
        return JQW_HTTP_ERR_THREAD;
    }
    (void)OsMutexLock(&s_instLock);
    e->thread = t;
    e->hasThread = 1;
    (void)OsMutexUnLock(&s_instLock);
    return 0;
}

NUVI_API u32 HTTPINST_WaitThreadStop(u32 handle)
{
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL) {
        return JQW_HTTP_ERR_HANDLE;
    }
    (void)OsMutexLock(&s_instLock);
    u32 has = e->hasThread;
    pthread_t t = e->thread;
    e->hasThread = 0;
    (void)OsMutexUnLock(&s_instLock);
    if (has) {
        (void)OsPthreadJoin(t, NULL);
    }
    return 0;
}

/* ---- small helpers ---- */

void CLIENT_WipeFree(void *p, u32 size)
{
    if (p == NULL) {
        return;
    }
    if (size != 0) {
        (void)memset_s(p, size, 0, size);
    }
    OsMemFree(p);
}

static void WipeFreeText(char *text)
{
    if (text != NULL) {
        CLIENT_WipeFree(text, PLOV_StrLen(text) + 1);
    }
}

static char *StrDup(const char *s)
{
    u32 len = PLOV_StrLen(s);
    char *copy = OsMemMalloc(len + 1);
    if (copy != NULL && memcpy_s(copy, len + 1, s, len + 1) != 0) {
        OsMemFree(copy);
        copy = NULL;
    }
    return copy;
}

/* CR, LF would split a header line; texts are refused when they hold one. */
static int HasLineBreak(const char *s)
{
    for (; *s != '\0'; s++) {
        if (*s == '\r' || *s == '\n') {
            return 1;
        }
    }
    return 0;
}

/* ---- session lifetime ---- */

static u64 SelfId(void)
{
    return (u64)pthread_self();
}

void CLIENT_SessionLock(JQW_HTTP_S_SESSION *s)
{
    (void)OsMutexLock(&s->lock);
    __atomic_store_n(&s->lockOwner, SelfId(), __ATOMIC_RELAXED);
    s->lockDepth++;
}

void CLIENT_SessionUnlock(JQW_HTTP_S_SESSION *s)
{
    assert(CLIENT_SessionHeld(s) && s->lockDepth > 0);
    if (--s->lockDepth == 0) {
        __atomic_store_n(&s->lockOwner, 0, __ATOMIC_RELAXED);
    }
    (void)OsMutexUnLock(&s->lock);
}

int CLIENT_SessionHeld(const JQW_HTTP_S_SESSION *s)
{
    return __atomic_load_n(&s->lockOwner, __ATOMIC_RELAXED) == SelfId();
}

void CLIENT_SessionRef(JQW_HTTP_S_SESSION *s)
{
    (void)OsMutexLock(&s_instLock);
    assert(s->refs > 0);
    s->refs++;
    (void)OsMutexUnLock(&s_instLock);
}

static void FreeSession(JQW_HTTP_S_SESSION *session);

void CLIENT_SessionUnref(JQW_HTTP_S_SESSION *s)
{
    (void)OsMutexLock(&s_instLock);
    assert(s->refs > 0);
    u32 left = --s->refs;
    (void)OsMutexUnLock(&s_instLock);
    if (left == 0) {
        FreeSession(s);
    }
}

/* The session of a valid handle with a reference taken and its lock held;
 * SessionLeave gives both back. */
static u32 SessionEnter(u32 handle, JQW_HTTP_S_SESSION **out, int checkMagic)
{
    *out = NULL;
    HTTPINST_ENTRY *e = EntryOf(handle);
    if (e == NULL) {
        return JQW_HTTP_ERR_HANDLE;
    }
    (void)OsMutexLock(&s_instLock);
    JQW_HTTP_S_SESSION *s = e->object;
    if (s == NULL || e->generation != (u16)handle) {
        (void)OsMutexUnLock(&s_instLock);
        return JQW_HTTP_ERR_HANDLE;
    }
    if (e->type != HTTPINST_TYPE_SESSION) {
        (void)OsMutexUnLock(&s_instLock);
        return JQW_HTTP_ERR_NOSESSION;
    }
    s->refs++;
    (void)OsMutexUnLock(&s_instLock);
    CLIENT_SessionLock(s);
    if (checkMagic && s->magic != HTTP_SESSION_MAGIC) {
        CLIENT_SessionUnlock(s);
        CLIENT_SessionUnref(s);
        return JQW_HTTP_ERR_MAGIC;
    }
    *out = s;
    return 0;
}

static void SessionLeave(JQW_HTTP_S_SESSION **s)
{
    if (*s != NULL) {
        CLIENT_SessionUnlock(*s);
        CLIENT_SessionUnref(*s);
        *s = NULL;
    }
}

/* Declares s as the session of handle, entered until the end of the scope;
 * returns the validation's code from the function when it fails. */
#define VALIDATE(handle, s)                                                 \
    JQW_HTTP_S_SESSION *s __attribute__((cleanup(SessionLeave))) = NULL;  \
    do {                                                                    \
        u32 rc_ = SessionEnter((handle), &s, 1);                            \
        if (rc_ != 0) {                                                     \
            return rc_;                                                     \
        }                                                                   \
    } while (0)

void CLIENT_Event(JQW_HTTP_S_SESSION *session, u32 event)
{
    assert(session == NULL || CLIENT_SessionHeld(session));
    if (session != NULL && session->callback != NULL) {
        session->callback(session->handle, session->userValue, event);
    }
}

static int LibraryReady(void)
{
    (void)OsMutexLock(&s_initLock);
    int ready = s_initCount != 0;
    (void)OsMutexUnLock(&s_initLock);
    return ready;
}

/* ---- library ---- */

NUVI_API u32 JQW_HTTP_ClientInit(JQW_HTTP_PFN_GETHOSTBYNAME resolver)
{
    if (g_ulHttpsInitTimes == 0) {
        return JQW_HTTP_ERR_SSL_UNINIT;
    }
    u32 ret = 0;
    (void)OsMutexLock(&s_initLock);
    if (s_initCount == 0) {
        static const HTTP_TCPCLT_CALLBACKS callbacks = { CLIENT_TpfnTCPEvent, CLIENT_SessionLock,
                                                         CLIENT_SessionUnlock, CLIENT_SessionRef,
                                                         CLIENT_SessionUnref };
        g_pfnHTTPGetHostByName = resolver;
        (void)PLOV_InitSocket();
        ret = CLIENT_ResponseInitialize(CLIENT_Event);
        if (ret == 0) {
            ret = HTTP_TcpCltInitialize(&callbacks);
        }
        if (ret != 0) {
            g_pfnHTTPGetHostByName = NULL;
        } else {
            s_initCount = 1;
        }
    } else {
        s_initCount++;
    }
    (void)OsMutexUnLock(&s_initLock);
    return ret;
}

NUVI_API void JQW_HTTP_ClientUnInit(void)
{
    (void)OsMutexLock(&s_initLock);
    if (s_initCount != 0 && --s_initCount == 0) {
        g_pfnHTTPGetHostByName = NULL;
        HTTP_TcpCltCleanup();
        PLOV_DInitSocket();
    }
    (void)OsMutexUnLock(&s_initLock);
}

NUVI_API u32 HTTP_ClientUnInit(void)
{
    return LibraryReady() ? 0u : 1u;
}

NUVI_API u32 JQW_HTTP_ClientGetVersion(char *buf, u32 size)
{
    if (buf == NULL || size <= sizeof(CLIENT_VERSION) - 1) {
        return JQW_HTTP_ERR_PARA;
    }
    return strcpy_s(buf, size, CLIENT_VERSION) == 0 ? 0u : JQW_HTTP_ERR_PARA;
}

/* ---- session life ---- */

NUVI_API void CLIENT_DestroyRequest(JQW_HTTP_S_REQUEST *request)
{
    if (request == NULL) {
        return;
    }
    JQW_HTTP_S_HEADER *h = request->headers;
    while (h != NULL) {
        JQW_HTTP_S_HEADER *next = h->next;
        OsMemFree(h->name);
        WipeFreeText(h->value);
        OsMemFree(h);
        h = next;
    }
    request->headers = NULL;
    OsMemFree(request->method);
    OsMemFree(request->url);
    OsMemFree(request->version);
    OsMemFree(request);
}

static void FreeCred(HTTP_S_STORED_CRED *cred)
{
    if (cred == NULL) {
        return;
    }
    OsMemFree(cred->user);
    CLIENT_WipeFree(cred->password.cipher, cred->cipherSize);
    (void)memset_s(cred, sizeof(*cred), 0, sizeof(*cred));
    OsMemFree(cred);
}

/* Runs when the last reference goes: nobody can reach the record any more. */
static void FreeSession(JQW_HTTP_S_SESSION *session)
{
    assert(session->magic != HTTP_SESSION_MAGIC && session->lockDepth == 0);
    WipeFreeText(session->authText);
    WipeFreeText(session->proxyAuthText);
    WipeFreeText(session->givenAuthText);
    CLIENT_WipeFree(session->rcvBuf, HTTP_RECV_WINDOW + 1);
    CLIENT_WipeFree(session->bodyCopy, HTTP_BODY_COPY_SIZE);
    CLIENT_WipeFree(session->sendBuf.data, session->sendBuf.size + 1);
    OsMemFree(session->proxyHost);
    OsMemFree(session->host);
    OsMemFree(session->path);
    OsMemFree(session->bodyBuf);
    LibStrHTTP_DestructPacket(session->packet);
    CLIENT_DestroyRequest(session->request);
    FreeCred(session->serverCred);
    FreeCred(session->proxyCred);
    (void)OsMutexDestroy(&session->lock);
    OsMemFree(session);
}

/* Ends the session: its handle goes at once, the record when the last
 * reference does; the caller holds the lock and a reference of its own. */
NUVI_API void clientDestroySession(JQW_HTTP_S_SESSION *session)
{
    if (session == NULL || session->magic != HTTP_SESSION_MAGIC) {
        return;
    }
    assert(CLIENT_SessionHeld(session));
    session->magic = 0;
    HTTPINST_DestroyHandle(session->handle);
    (void)OsMutexLock(&s_instLock);
    assert(session->refs > 1);
    session->refs--; /* the handle's */
    (void)OsMutexUnLock(&s_instLock);
}

NUVI_API u32 JQW_HTTP_ClientCreat(u32 *handle, JQW_HTTP_PFN_CLIENT_EVENT callback, u64 userValue)
{
    if (handle == NULL || callback == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    JQW_HTTP_S_SESSION *s = OsMemMallocSetNull(sizeof(*s));
    if (s == NULL) {
        return JQW_HTTP_ERR_NOMEM;
    }
    s->rcvBuf = OsMemMallocSetNull(HTTP_RECV_WINDOW + 1);
    s->bodyCopy = OsMemMallocSetNull(HTTP_BODY_COPY_SIZE);
    s->request = OsMemMallocSetNull(sizeof(*s->request));
    s->sendBuf.data = OsMemMallocSetNull(HTTP_SEND_BUF_SIZE + 1);
    if (s->rcvBuf == NULL || s->bodyCopy == NULL || s->request == NULL || s->sendBuf.data == NULL) {
        OsMemFree(s->rcvBuf);
        OsMemFree(s->bodyCopy);
        OsMemFree(s->request);
        OsMemFree(s->sendBuf.data);
        OsMemFree(s);
        return JQW_HTTP_ERR_NOMEM;
    }
    s->rcvSize = HTTP_RECV_WINDOW;
    s->sendBuf.size = HTTP_SEND_BUF_SIZE;
    s->connection = -1;
    s->maxRedirects = HTTP_DEFAULT_REDIRECTS;
    s->callback = callback;
    s->userValue = userValue;
    s->refs = 1; /* the handle's */
    int locked = OsMutexInitRecursive(&s->lock) == 0;
    if (locked) {
        CLIENT_SessionLock(s); /* the handle is visible before the record is complete */
    }
    u32 h = locked ? HTTPINST_CreateHandle(s, HTTPINST_TYPE_SESSION) : (u32)-1;
    if (h == (u32)-1) {
        if (locked) {
            CLIENT_SessionUnlock(s);
            (void)OsMutexDestroy(&s->lock);
        }
        OsMemFree(s->rcvBuf);
        OsMemFree(s->bodyCopy);
        OsMemFree(s->request);
        OsMemFree(s->sendBuf.data);
        OsMemFree(s);
        return JQW_HTTP_ERR_NOHANDLE;
    }
    s->handle = h;
    s->magic = HTTP_SESSION_MAGIC;
    CLIENT_SessionUnlock(s);
    *handle = h;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientStop(u32 handle)
{
    VALIDATE(handle, s);
    s->stopReq = 1;
    if (s->connection >= 0) {
        u32 ret = HTTP_TcpCltClose((u32)s->connection);
        if (ret == 0) {
            return 0;
        }
        clientDestroySession(s);
        return ret;
    }
    clientDestroySession(s);
    return 1;
}

/* ---- request ---- */

static int VersionOk(const char *v)
{
    return PLOV_StrCmp(v, "HTTP/0.9") == 0 || PLOV_StrCmp(v, "HTTP/1.0") == 0 || PLOV_StrCmp(v, "HTTP/1.1") == 0;
}

static int MethodOk(const char *m)
{
    static const char *const methods[] = { "GET", "HEAD", "POST", "CONNECT", "DELETE", "PUT", "GETS" };
    for (u32 i = 0; i < sizeof(methods) / sizeof(methods[0]); i++) {
        if (PLOV_StrCmp(m, methods[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

static void DropRequestLine(JQW_HTTP_S_REQUEST *r)
{
    OsMemFree(r->method);
    OsMemFree(r->version);
    OsMemFree(r->url);
    r->method = NULL;
    r->version = NULL;
    r->url = NULL;
}

NUVI_API u32 JQW_HTTP_ClientSetRequestLine(u32 handle, const char *method, const char *url, const char *version)
{
    if (!HTTPINST_CheckHandle(handle) || method == NULL || url == NULL || url[0] == '\0' || version == NULL ||
        !VersionOk(version)) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    JQW_HTTP_S_REQUEST *r = s->request;
    OsMemFree(r->method);
    r->method = NULL;
    if (!MethodOk(method) || HasLineBreak(url)) {
        return JQW_HTTP_ERR_PARA;
    }
    DropRequestLine(r);
    r->method = StrDup(method);
    r->version = StrDup(version);
    r->url = StrDup(url);
    if (r->method == NULL || r->version == NULL || r->url == NULL) {
        DropRequestLine(r);
        return JQW_HTTP_ERR_NOMEM;
    }
    OsMemFree(s->host);
    OsMemFree(s->path);
    s->host = NULL;
    s->path = NULL;
    s->flags = PLOV_StriNCmp(url, "https", 5) == 0 ? HTTP_FLAG_TLS : 0u;
    s->redirectCount = 0;
    u32 ipv6 = 0;
    u32 ret = HTTP_ParseUri(url, &s->host, &s->serverPort, &s->path, &ipv6);
    if (ret != 0) {
        OsMemFree(s->host);
        s->host = NULL;
        DropRequestLine(r);
        return ret;
    }
    s->ipv6 = ipv6;
    if (s->path == NULL) {
        s->path = StrDup("/");
        if (s->path == NULL) {
            DropRequestLine(r);
            return JQW_HTTP_ERR_NOMEM;
        }
    }
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientSetHeader(u32 handle, const char *name, const char *value)
{
    if (name == NULL || value == NULL || name[0] == '\0' || HasLineBreak(name) || HasLineBreak(value)) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    JQW_HTTP_S_HEADER *h = OsMemMallocSetNull(sizeof(*h));
    if (h == NULL) {
        return JQW_HTTP_ERR_NOMEM;
    }
    h->name = StrDup(name);
    h->value = StrDup(value);
    if (h->name == NULL || h->value == NULL) {
        OsMemFree(h->name);
        WipeFreeText(h->value);
        OsMemFree(h);
        return JQW_HTTP_ERR_NOMEM;
    }
    JQW_HTTP_S_HEADER **tail = &s->request->headers;
    while (*tail != NULL) {
        tail = &(*tail)->next;
    }
    *tail = h;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientModiyHeader(u32 handle, const char *name, const char *value)
{
    if (name == NULL || value == NULL || HasLineBreak(value)) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    for (JQW_HTTP_S_HEADER *h = s->request->headers; h != NULL; h = h->next) {
        if (PLOV_StrCmp(h->name, name) == 0) {
            char *copy = StrDup(value);
            if (copy == NULL) {
                return JQW_HTTP_ERR_NOMEM;
            }
            WipeFreeText(h->value);
            h->value = copy;
            return 0;
        }
    }
    return JQW_HTTP_ERR_NODATA;
}

NUVI_API void JQW_HTTP_ClientDelAllHeader(u32 handle)
{
    JQW_HTTP_S_SESSION *s __attribute__((cleanup(SessionLeave))) = NULL;
    if (SessionEnter(handle, &s, 1) != 0) {
        return;
    }
    JQW_HTTP_S_HEADER *h = s->request->headers;
    while (h != NULL) {
        JQW_HTTP_S_HEADER *next = h->next;
        OsMemFree(h->name);
        WipeFreeText(h->value);
        OsMemFree(h);
        h = next;
    }
    s->request->headers = NULL;
}

u32 CLIENT_SetProxyHost(JQW_HTTP_S_SESSION *s, const char *host, u16 port, u32 ipv6)
{
    char *copy = StrDup(host);
    if (copy == NULL) {
        return JQW_HTTP_ERR_NOMEM;
    }
    OsMemFree(s->proxyHost);
    s->proxyHost = copy;
    s->proxyPort = port;
    s->ipv6 = ipv6;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientSetProxy(u32 handle, const JQW_HTTP_S_PROXY *proxy, u16 port)
{
    if (proxy == NULL || proxy->kind < JQW_HTTP_PROXY_KIND_MIN || proxy->kind > JQW_HTTP_PROXY_KIND_IPV6 ||
        proxy->addr == NULL || proxy->addr[0] == '\0' || PLOV_StrLen(proxy->addr) > JQW_HTTP_PROXY_ADDR_MAX) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    return CLIENT_SetProxyHost(s, proxy->addr, port, proxy->kind == JQW_HTTP_PROXY_KIND_IPV6);
}

/* ---- credentials ---- */

u32 CLIENT_DecryptPassword(const HTTP_S_STORED_CRED *cred, char **out, u32 *size)
{
    *out = NULL;
    *size = 0;
    u32 room = cred->cipherSize + 1;
    char *plain = OsMemMallocSetNull(room);
    if (plain == NULL) {
        return JQW_HTTP_ERR_NOMEM;
    }
    u32 len = 0;
    u32 ret = NUVI_CommonDecryptEx(&cred->password, plain, &len, room - 1);
    if (ret != 0 || len >= room) {
        CLIENT_WipeFree(plain, room);
        return ret != 0 ? ret : JQW_HTTP_ERR_PARA;
    }
    plain[len] = '\0';
    *out = plain;
    *size = room;
    return 0;
}

static u32 StoreCred(JQW_HTTP_S_SESSION *s, HTTP_S_STORED_CRED **slot, const char *user, const char *password)
{
    HTTP_S_STORED_CRED *cred = *slot;
    int changed = 0;
    if (cred == NULL) {
        cred = OsMemMallocSetNull(sizeof(*cred));
        if (cred == NULL) {
            return JQW_HTTP_ERR_NOMEM;
        }
        *slot = cred;
        changed = 1;
    }
    if (cred->password.cipher != NULL) {
        char *old = NULL;
        u32 oldSize = 0;
        u32 ret = CLIENT_DecryptPassword(cred, &old, &oldSize);
        if (ret != 0) {
            return ret;
        }
        changed |= PLOV_StrCmp(old, password) != 0;
        CLIENT_WipeFree(old, oldSize);
    }
    changed |= cred->user == NULL || PLOV_StrCmp(cred->user, user) != 0;
    u32 plen = PLOV_StrLen(password);
    u32 room = (plen / 16u + 1u) * 16u + 16u;
    u8 *cipher = OsMemMallocSetNull(room);
    char *userCopy = StrDup(user);
    if (cipher == NULL || userCopy == NULL) {
        OsMemFree(cipher);
        OsMemFree(userCopy);
        return JQW_HTTP_ERR_NOMEM;
    }
    NuviCommonCipher rec;
    (void)memset_s(&rec, sizeof(rec), 0, sizeof(rec));
    rec.cipher = cipher;
    rec.len = room;
    u32 ret = NUVI_CommonEncryptEx(password, plen, &rec, room);
    if (ret != 0) {
        CLIENT_WipeFree(cipher, room);
        OsMemFree(userCopy);
        (void)memset_s(&rec, sizeof(rec), 0, sizeof(rec));
        return ret;
    }
    CLIENT_WipeFree(cred->password.cipher, cred->cipherSize);
    OsMemFree(cred->user);
    cred->password = rec;
    cred->cipherSize = room;
    cred->user = userCopy;
    (void)memset_s(&rec, sizeof(rec), 0, sizeof(rec));
    if (changed) {
        s->auth401 = 0;
        s->auth407 = 0;
    }
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientSetCredentialEx(u32 handle, const JQW_HTTP_S_CREDENTIAL *cred)
{
    if (cred == NULL || handle == 0) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    if (cred->mode == JQW_HTTP_CRED_MODE_AUTHTEXT) {
        if (cred->authText == NULL) {
            return JQW_HTTP_ERR_PARA;
        }
        s->credMode = JQW_HTTP_CRED_MODE_AUTHTEXT;
        if (s->givenAuthText != NULL && PLOV_StrCmp(s->givenAuthText, cred->authText) == 0) {
            return 0;
        }
        char *copy = StrDup(cred->authText);
        if (copy == NULL) {
            return JQW_HTTP_ERR_NOMEM;
        }
        WipeFreeText(s->givenAuthText);
        s->givenAuthText = copy;
        s->auth401 = 0;
        s->auth407 = 0;
        return 0;
    }
    if (cred->mode != JQW_HTTP_CRED_MODE_PASSWORD || cred->user == NULL || cred->password == NULL ||
        cred->target > JQW_HTTP_CRED_TARGET_PROXY) {
        return JQW_HTTP_ERR_PARA;
    }
    s->credMode = JQW_HTTP_CRED_MODE_PASSWORD;
    HTTP_S_STORED_CRED **slot = cred->target == JQW_HTTP_CRED_TARGET_SERVER ? &s->serverCred : &s->proxyCred;
    return StoreCred(s, slot, cred->user, cred->password);
}

NUVI_API u32 JQW_HTTP_ClientSetCredential(u32 handle, const char *user, const char *password, u32 target)
{
    if (user == NULL || password == NULL || PLOV_StrLen(user) > JQW_HTTP_CRED_TEXT_MAX ||
        PLOV_StrLen(password) > JQW_HTTP_CRED_TEXT_MAX || target > JQW_HTTP_CRED_TARGET_PROXY) {
        return JQW_HTTP_ERR_PARA;
    }
    JQW_HTTP_S_CREDENTIAL c = { user, password, target, JQW_HTTP_CRED_MODE_PASSWORD, NULL };
    return JQW_HTTP_ClientSetCredentialEx(handle, &c);
}

/* ---- settings ---- */

/* A u32 setting of the session at offset: stored from value or, with out,
 * read into *out. The timeout is checked with the magic, the others after
 * the handle check alone. */
static u32 AccessSetting(u32 handle, int checkMagic, size_t offset, u32 value, u32 *out)
{
    JQW_HTTP_S_SESSION *s __attribute__((cleanup(SessionLeave))) = NULL;
    u32 ret = SessionEnter(handle, &s, checkMagic);
    if (ret != 0) {
        return ret;
    }
    u32 *field = (u32 *)(void *)((char *)s + offset);
    if (out != NULL) {
        *out = *field;
    } else {
        *field = value;
    }
    return 0;
}

#define SETTING(field) offsetof(JQW_HTTP_S_SESSION, field)

NUVI_API u32 JQW_HTTP_ClientSetTimeout(u32 handle, u32 seconds)
{
    return AccessSetting(handle, 1, SETTING(responseTimeout), seconds, NULL);
}

NUVI_API u32 JQW_HTTP_ClientGetTimeout(u32 handle, u32 *seconds)
{
    if (seconds == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    return AccessSetting(handle, 1, SETTING(responseTimeout), 0, seconds);
}

NUVI_API u32 JQW_HTTP_ClientSetConnectTimeout(u32 handle, u32 seconds)
{
    return AccessSetting(handle, 0, SETTING(connectTimeout), seconds, NULL);
}

NUVI_API u32 JQW_HTTP_ClientGetConnectTimeout(u32 handle, u32 *seconds)
{
    if (seconds == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    return AccessSetting(handle, 0, SETTING(connectTimeout), 0, seconds);
}

NUVI_API u32 JQW_HTTP_ClientSetTcpRcvBuf(u32 handle, u32 bytes)
{
    return AccessSetting(handle, 0, SETTING(tcpRcvBuf), bytes, NULL);
}

NUVI_API u32 JQW_HTTP_ClientSetDownloadDelay(u32 handle, u32 milliseconds)
{
    return AccessSetting(handle, 0, SETTING(downloadDelay), milliseconds, NULL);
}

NUVI_API u32 JQW_HTTP_ClientSetRedirectTimes(u32 handle, u32 count)
{
    return AccessSetting(handle, 0, SETTING(maxRedirects), count, NULL);
}

NUVI_API u32 JQW_HTTP_ClientSetReconect(u32 handle, u32 off)
{
    return AccessSetting(handle, 0, SETTING(noReconnect), off, NULL);
}

NUVI_API u32 JQW_HTTP_ClientSetDSCP(u32 handle, u32 dscp)
{
    if (dscp > 63) {
        return JQW_HTTP_ERR_PARA;
    }
    return AccessSetting(handle, 0, SETTING(dscp), dscp, NULL);
}

NUVI_API u32 JQW_HTTP_ClientSetLocalAddr(u32 handle, const JQW_HTTP_S_ADDR *addr)
{
    if (addr == NULL || addr->family > JQW_HTTP_ADDR_FAMILY_IPV6) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    s->local = *addr;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientGetLocalAddr(u32 handle, JQW_HTTP_S_ADDR *addr)
{
    if (addr == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    *addr = s->local;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientSetSslCtrlHandle(u32 handle, JQW_HTTPS_CtlPara *para)
{
    if (para == NULL) {
        return JQW_HTTP_ERR_HANDLE;
    }
    VALIDATE(handle, s);
    s->sslPara = para;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientSetDnsFunc(u32 handle, JQW_HTTP_PFN_SESSION_DNS resolver)
{
    VALIDATE(handle, s);
    s->resolver = resolver;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientRegBuf(u32 handle, JQW_HTTP_S_BUF *buf)
{
    if (buf == NULL || buf->size == 0 || buf->data == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    s->regBuf = buf;
    return 0;
}

/* ---- request head ---- */

/* Appends to the send buffer; -1 when the text does not fit. */
static int Append(JQW_HTTP_S_SENDBUF *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static int Append(JQW_HTTP_S_SENDBUF *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s((char *)b->data + b->used, b->size + 1 - b->used, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return -1;
    }
    b->used += (u32)n;
    return 0;
}

static u32 WriteHead(JQW_HTTP_S_SESSION *s)
{
    JQW_HTTP_S_SENDBUF *b = &s->sendBuf;
    if (s->connection < 0) {
        return JQW_HTTP_ERR_PARA;
    }
    if (s->packet != NULL) {
        s->packet->status = 0;
    }
    b->written = 0;
    u32 written = 0;
    u32 ret = HTTP_TcpCltSend((u32)s->connection, b, &written);
    if (ret != 0) {
        return ret;
    }
    b->written += written;
    return 0;
}

NUVI_API u32 CLIENT_SendHeader(JQW_HTTP_S_SESSION *s)
{
    JQW_HTTP_S_REQUEST *r = s != NULL ? s->request : NULL;
    if (r == NULL || s->sendBuf.data == NULL || r->method == NULL || s->path == NULL || r->version == NULL ||
        r->url == NULL || s->host == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    JQW_HTTP_S_SENDBUF *b = &s->sendBuf;
    b->used = 0;
    int bad;
    if (s->proxyHost != NULL) {
        const char *scheme = (s->flags & HTTP_FLAG_TLS) != 0 ? "https://" : "http://";
        bad = s->ipv6 ? Append(b, "%s %s[%s]:%u%s %s\r\n", r->method, scheme, s->host, s->serverPort, s->path,
                               r->version)
                      : Append(b, "%s %s%s:%u%s %s\r\n", r->method, scheme, s->host, s->serverPort, s->path,
                               r->version);
    } else {
        bad = Append(b, "%s %s %s\r\n", r->method, s->path, r->version);
    }
    bad = bad || (s->ipv6 ? Append(b, "Host:[%s]\r\n", s->host) : Append(b, "Host:%s\r\n", s->host));
    for (const JQW_HTTP_S_HEADER *h = r->headers; h != NULL && !bad; h = h->next) {
        bad = Append(b, "%s:%s\r\n", h->name, h->value);
    }
    /* Inside a tunnel the head reaches the server, not the proxy: the proxy's
     * credentials stay out of it. */
    if (!bad && s->proxyAuthText != NULL && (s->flags & HTTP_FLAG_TUNNEL_UP) == 0) {
        bad = Append(b, "%s", s->proxyAuthText);
    }
    if (!bad && s->authText != NULL) {
        bad = Append(b, "%s", s->authText);
    }
    bad = bad || Append(b, "\r\n");
    if (bad) {
        b->used = 0;
        return JQW_HTTP_ERR_HEAD_LONG;
    }
    return WriteHead(s);
}

u32 CLIENT_SendTunnel(JQW_HTTP_S_SESSION *s)
{
    JQW_HTTP_S_SENDBUF *b = &s->sendBuf;
    if (s->host == NULL || b->data == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    b->used = 0;
    const char *fmt = s->ipv6 ? "CONNECT [%s]:%u HTTP/1.0\r\n" : "CONNECT %s:%u HTTP/1.0\r\n";
    int bad = Append(b, fmt, s->host, s->serverPort);
    bad = bad || Append(b,
                        "Host: %s\r\nContent-Length: 0\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n",
                        s->host);
    /* The server's credentials are not shown to the proxy. */
    if (!bad && s->proxyAuthText != NULL) {
        bad = Append(b, "%s", s->proxyAuthText);
    }
    bad = bad || Append(b, "\r\n");
    if (bad) {
        b->used = 0;
        return JQW_HTTP_ERR_HEAD_LONG;
    }
    u32 ret = WriteHead(s);
    if (ret == 0) {
        s->requestsSent++;
    }
    return ret;
}

NUVI_API void CLIENT_SetDefaultFlag(JQW_HTTP_S_SESSION *s)
{
    /* The redirect count runs over the whole chain of a request: it restarts
     * with a new request line or a completed response, not at each resend. */
    s->redirected = 0;
    s->chunked = 0;
    s->bodyLen = 0;
    s->chunkRemain = 0;
    s->resend = HTTP_RESEND_NONE;
    s->parseState = HTTP_PARSE_HEAD;
    s->rcvStart = 0;
    s->rcvFill = 0;
}

/* ---- connection and transfer ---- */

static u32 SetOpt(int sock, u32 option, const void *value, int len)
{
    return HTTPS_SetSockOpt(sock, SOL_SOCKET, option, value, len) == 0 ? 0u : 1u;
}

/* The TLS layer checks the certificate against the host of this URL: it is
 * made from the host the session connects to now, which after a redirect
 * is no longer the host of the request's URL. */
static u32 SetTlsUrl(const JQW_HTTP_S_SESSION *s, int sock)
{
    u32 size = PLOV_StrLen(s->host) + 32;
    char *url = OsMemMalloc(size);
    if (url == NULL) {
        return JQW_HTTP_ERR_NOMEM;
    }
    int n = s->ipv6 ? snprintf_s(url, size, size - 1, "https://[%s]:%u/", s->host, s->serverPort)
                    : snprintf_s(url, size, size - 1, "https://%s:%u/", s->host, s->serverPort);
    u32 ret = n > 0 ? SetOpt(sock, HTTPS_SO_URL, url, n + 1) : JQW_HTTP_ERR_FORMAT;
    OsMemFree(url);
    return ret;
}

/* A slot taken for a connect that then failed goes back without an event:
 * once it is no longer the session's connection, its close is not reported. */
static void DropSlot(JQW_HTTP_S_SESSION *s, u32 conn)
{
    if (s->connection == (i32)conn) {
        s->connection = -1;
    }
    (void)HTTP_TcpCltClose(conn);
}

NUVI_API u32 JQW_HTTP_ClientConnectTo(u32 handle)
{
    int ready = LibraryReady(); /* s_initLock comes before the session lock */
    VALIDATE(handle, s);
    if (!ready) {
        return JQW_HTTP_ERR_UNINIT;
    }
    const char *name = s->proxyHost != NULL ? s->proxyHost : s->host;
    if (name == NULL || s->request->url == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    u32 numeric = 1;
    if (NetUtil_GetIPByChar(s->resolver, name, s->ipv6, &s->target, &numeric) != 0) {
        return JQW_HTTP_ERR_DNS;
    }
    s->numericHost = numeric;
    u32 conn = (u32)-1;
    /* The TCP client thread answers the open and may need this session's
     * lock meanwhile; on that thread the open runs at once. */
    int away = !HTTP_TcpCltOnThread();
    assert(!away || s->lockDepth == 1);
    if (away) {
        CLIENT_SessionUnlock(s);
    }
    u32 ret = HTTP_TcpCltOpen(&conn, s);
    if (away) {
        CLIENT_SessionLock(s);
    }
    if (ret != 0) {
        return ret;
    }
    if (s->magic != HTTP_SESSION_MAGIC) {
        (void)HTTP_TcpCltClose(conn); /* stopped meanwhile */
        return JQW_HTTP_ERR_MAGIC;
    }
    s->connection = (i32)conn;
    u32 sockU = 0;
    (void)HTTP_TCPGetSocket(conn, &sockU);
    int sock = (int)sockU;
    if ((s->flags & HTTP_FLAG_TLS) != 0) {
        u64 *user = &s->userValue;
        if (SSLSOC_AddSocket(sock) != 0) {
            ret = JQW_HTTP_ERR_SSL_ADDSOCK;
        } else if (s->sslPara != NULL && SSLSOC_SetHnd(sock, s->sslPara) != 0) {
            ret = JQW_HTTP_ERR_SSL_HND;
        } else if (SetTlsUrl(s, sock) != 0) {
            ret = JQW_HTTP_ERR_SSL_URL;
        } else if (SetOpt(sock, HTTPS_SO_USERDATA, user, (int)sizeof(*user)) != 0) {
            ret = JQW_HTTP_ERR_SSL_USERDATA;
        } else if (s->proxyHost != NULL) {
            int one = 1;
            if (SetOpt(sock, HTTPS_SO_PROXY, &one, (int)sizeof(one)) != 0) {
                ret = JQW_HTTP_ERR_SSL_TUNNEL;
            } else {
                s->flags |= HTTP_FLAG_TUNNEL_REQ;
            }
        }
        if (ret != 0) {
            DropSlot(s, conn);
            return ret;
        }
    }
    u16 port = s->proxyHost != NULL ? s->proxyPort : s->serverPort;
    const char *sni = (s->proxyHost == NULL && s->numericHost == 0) ? s->host : NULL;
    return HTTP_TcpCltConnect(conn, &s->target, port, &s->local, s->dscp, sni);
}

u32 CLIENT_CloseConnection(JQW_HTTP_S_SESSION *s)
{
    s->disconnectReq = 1;
    if (s->connection < 0) {
        return JQW_HTTP_ERR_PARA;
    }
    return HTTP_TcpCltClose((u32)s->connection);
}

static u32 AskDisconnect(u32 handle, int *asked)
{
    int ready = LibraryReady(); /* s_initLock comes before the session lock */
    VALIDATE(handle, s);
    if (!ready) {
        return JQW_HTTP_ERR_UNINIT;
    }
    *asked = 1;
    return CLIENT_CloseConnection(s);
}

NUVI_API u32 JQW_HTTP_ClientDisconnect(u32 handle)
{
    int asked = 0;
    u32 ret = AskDisconnect(handle, &asked);
    if (asked) {
        (void)OsSleepMs(DISCONNECT_WAIT_MS); /* without the session lock */
    }
    return ret;
}

NUVI_API u32 JQW_HTTP_ClientSendHead(u32 handle)
{
    VALIDATE(handle, s);
    CLIENT_SetDefaultFlag(s);
    u32 ret = CLIENT_SendHeader(s);
    if (ret == 0) {
        s->requestsSent++;
        if (s->proxyHost != NULL && s->ipv6) {
            (void)OsUSleep(PROXY_V6_WAIT_US);
        }
    }
    return ret;
}

NUVI_API u32 JQW_HTTP_ClientSendBody(u32 handle, const void *data, u32 len, u32 *written)
{
    VALIDATE(handle, s);
    if (data == NULL || len == 0) {
        if (!s->bodyCopySet) {
            s->bodyCopy[0] = '\0';
            s->bodyCopyLen = 0;
        }
        return 0;
    }
    if (written == NULL || s->connection < 0) {
        return JQW_HTTP_ERR_PARA;
    }
    u32 keep = len < HTTP_BODY_COPY_SIZE - 1 ? len : HTTP_BODY_COPY_SIZE - 1;
    (void)memcpy_s(s->bodyCopy, HTTP_BODY_COPY_SIZE, data, keep);
    s->bodyCopy[keep] = '\0';
    s->bodyCopyLen = len;
    s->bodyCopySet = 1;
    JQW_HTTP_S_SENDBUF piece = { (u8 *)(uintptr_t)data, len, len, 0 };
    u32 n = 0;
    if (HTTP_TcpCltSend((u32)s->connection, &piece, &n) != 0) {
        return JQW_HTTP_ERR_WRITE;
    }
    *written = n;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientGetStatusLine(u32 handle, char *version, u32 versionSize, u32 *status, char *reason,
                                          u32 reasonSize)
{
    VALIDATE(handle, s);
    const JQW_HTTP_S_PACKET *p = s->packet;
    if (p == NULL || p->headBase == NULL) {
        return JQW_HTTP_ERR_NODATA;
    }
    if (version != NULL) {
        if (p->versionLen >= versionSize) {
            return JQW_HTTP_ERR_BUF_SMALL;
        }
        (void)memcpy_s(version, versionSize, p->headBase + p->versionPos, p->versionLen);
        version[p->versionLen] = '\0';
    }
    if (status != NULL) {
        *status = (u32)p->status;
    }
    if (reason != NULL) {
        if (p->reasonLen >= reasonSize) {
            return JQW_HTTP_ERR_BUF_SMALL;
        }
        (void)memcpy_s(reason, reasonSize, p->headBase + p->reasonPos, p->reasonLen);
        reason[p->reasonLen] = '\0';
    }
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientGetHeader(u32 handle, const char *name, u32 index, char *value, u32 size)
{
    if (!HTTPINST_CheckHandle(handle) || name == NULL || value == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    const JQW_HTTP_S_PACKET *p = s->packet;
    if (p == NULL || p->headBase == NULL) {
        return JQW_HTTP_ERR_NODATA;
    }
    u32 nameLen = PLOV_StrLen(name);
    u32 seen = 0;
    for (const JQW_HTTP_S_FIELD *f = p->fields; f != NULL; f = f->next) {
        if (f->nameLen < nameLen || PLOV_StriNCmp(p->headBase + f->namePos, name, nameLen) != 0) {
            continue;
        }
        if (seen++ != index) {
            continue;
        }
        if (f->valueLen == 0) {
            return JQW_HTTP_ERR_NODATA;
        }
        if (f->valueLen >= size) {
            return JQW_HTTP_ERR_BUF_SMALL;
        }
        (void)memcpy_s(value, size, p->headBase + f->valuePos, f->valueLen);
        value[f->valueLen] = '\0';
        return 0;
    }
    return JQW_HTTP_ERR_NODATA;
}

NUVI_API u32 JQW_HTTP_ClientGetBodyLength(u32 handle, u32 *len)
{
    if (len == NULL) {
        return JQW_HTTP_ERR_HANDLE;
    }
    VALIDATE(handle, s);
    if (s->chunked) {
        *len = s->bodyLen;
        return 0;
    }
    if (s->packet == NULL) {
        return JQW_HTTP_ERR_NODATA;
    }
    *len = s->packet->contentLength;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientGetBody(u32 handle, void *buf, i32 size, u32 *len)
{
    if (!HTTPINST_CheckHandle(handle) || buf == NULL || len == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    VALIDATE(handle, s);
    if (size < 0) {
        return JQW_HTTP_ERR_BUF_SMALL;
    }
    if (s->chunked) {
        if ((u32)size < s->bodyLen) {
            return JQW_HTTP_ERR_BUF_SMALL;
        }
        if (s->bodyLen != 0) {
            (void)memcpy_s(buf, (u32)size, s->bodyBuf, s->bodyLen);
        }
        *len = s->bodyLen;
        s->bodyLen = 0;
        return 0;
    }
    if (s->packet == NULL) {
        return JQW_HTTP_ERR_NODATA;
    }
    u32 head = CLIENT_BodyOffset(s);
    /* Reads into a registered buffer move fill past the window: only what
     * the window holds is handed out here. */
    u32 fill = s->rcvFill < s->rcvSize ? s->rcvFill : s->rcvSize;
    u32 avail = fill > head ? fill - head : 0;
    if ((u32)size < avail) {
        return JQW_HTTP_ERR_BUF_SMALL;
    }
    if (avail != 0) {
        (void)memcpy_s(buf, (u32)size, s->rcvBuf + head, avail);
    }
    *len = avail;
    s->rcvStart = 0;
    s->rcvFill = 0;
    return 0;
}

NUVI_API u32 JQW_HTTP_ClientGetPacketInfo(u32 handle, u32 *sent, u32 *completed)
{
    VALIDATE(handle, s);
    if (sent != NULL) {
        *sent = s->requestsSent;
    }
    if (completed != NULL) {
        *completed = s->responsesDone;
    }
    return 0;
}
