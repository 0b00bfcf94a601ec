/*
 * Socket layer under the HTTP client: socket calls that act as the plain
 * calls for ordinary sockets and run TLS for sockets registered in the TLS
 * socket table. Handshakes run inside HTTPS_Select, which also corrects the
 * readiness of TLS sockets to what their connections can really do. Beside
 * the socket table stand the per-host table of parameter sets and a cache of
 * TLS sessions by host.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "https_internal.h"
#include "jqw_http_msg.h"
#include "nuvi_socket.h"
#include "os_lock.h"
#include "os_mem.h"
#include "secbnd.h"

/* Options at this level go to SetPseudo or GetPseudo first. An option those do not know still
   reaches the plain socket call at the same level. */
#define HTTPS_PSEUDO_LEVEL 1
#define HTTPS_OPT_LEN_MIN 2
#define HTTPS_OPT_LEN_MAX 1024
#define HTTPS_PEEK_SIZE 1024
/* Step length and steps per second belong together: 20 steps of 50 ms make one second. Change one
   and the other must follow, or the handshake limit in ShakeHand no longer counts in seconds. */
#define HTTPS_SHAKE_STEP_MS 50
#define HTTPS_SHAKE_STEPS_PER_SEC 20u
#define HTTPS_LAST_READY_PAUSE_US 10000

/* One registered TLS socket. The entry owns ssl and host, which ClearEntry releases; it borrows
   the parameter set and the descriptor. */
typedef struct {
    int socket;
    SSL *ssl;
    /* Opaque to this layer; AcceptPeer hands it to the certificate callback as its second
       argument. */
    u64 userValue;
    char *host;
    u16 port;
    /* Bit set of SSLSOC_FLAG_ values. Zero marks a free entry, so SSLSOC_FLAG_USED has to stay set
       for as long as the entry is registered. */
    u16 state;
    /* Borrowed pointer, not freed with the entry. While it is NULL, SetOfEntry looks the set up by
       host instead. */
    JQW_HTTPS_CtlPara *set;
} SSLSOC_ENTRY;

/* Binds a parameter set to a host. Entry 0 of the table is reserved for the default set and has no
   host; the set itself is borrowed, the host string is owned. */
typedef struct {
    JQW_HTTPS_CtlPara *set;
    char *host;
    u16 port;
    u16 used;
} URLCTL_ENTRY;

/* One cached session; the entry holds its own reference on the session and owns the host string. */
typedef struct {
    SSL_SESSION *session;
    char *host;
    u16 port;
    u16 used;
} SSLSES_ENTRY;

static SSLSOC_ENTRY *g_pstSockInfoList = NULL;
/* Has no static initialiser because it must be recursive: the certificate callback runs with it
   held and may call SSLSOC functions from the same thread. It exists only between SSLSOC_init and
   SSLSOC_destroy, which is why the functions test the list for NULL before they lock. */
static OsMutex g_stSockInfoMutex;
static URLCTL_ENTRY *g_pstUrlCtlList = NULL;
/* May be taken while the socket table lock is held, as SetOfEntry does. Code holding this lock or
   the session lock must not take the socket table lock, or two threads could block each other. */
static OsMutex g_stUrlCtlMutex = OS_MUTEX_INITIALIZER;
static SSLSES_ENTRY *g_pstSessInfoList = NULL;
static OsMutex g_stSessInfoMutex = OS_MUTEX_INITIALIZER;

/* ---- helpers ---- */

static void FreeHost(char **host)
{
    /* Resetting the pointer lets callers run this on each exit path: after the string has been
       handed over and the variable set to NULL, the call does nothing. */
    if (*host != NULL) {
        OsMemFree(*host);
        *host = NULL;
    }
}

/* Host and port of url; the host is a new monitored copy. */
static u32 SplitUrl(const char *url, char **host, u16 *port)
{
    *host = NULL;
    *port = 0;
    /* A failed parse and a result without a host share the same error code. On failure *host is
       NULL again, so callers have nothing to release. */
    if (HTTP_ParseUri(url, host, port, NULL, NULL) != 0 || *host == NULL) {
        FreeHost(host);
        return JQW_HTTPS_ERR_NOMEM;
    }
    return JQW_HTTPS_OK;
}

static int SameHost(const char *a, const char *b)
{
    /* Exact byte comparison. Two NULL hosts do not match, so an entry without a host is not found
       by accident. */
    return a != NULL && b != NULL && strcmp(a, b) == 0;
}

static int IsTunnelPending(u16 state)
{
    /* True while the proxy flag is set and the done flag is not. In that phase bytes must travel
       unencrypted to the proxy, so reads and writes use the plain calls and no handshake starts.
       With neither flag, or with both, the socket counts as a TLS socket. */
    return (state & (SSLSOC_FLAG_PROXY | SSLSOC_FLAG_PROXY_DONE)) == SSLSOC_FLAG_PROXY;
}

/* The entry of socket s; call with the socket table lock held. */
static SSLSOC_ENTRY *FindEntry(int s)
{
    if (g_pstSockInfoList == NULL) {
        return NULL;
    }
    for (u32 i = 0; i < SSLSOC_MAX; i++) {
        /* The state test is needed because a cleared entry has socket 0, which is also a valid
           descriptor number. */
        if (g_pstSockInfoList[i].state != 0 && g_pstSockInfoList[i].socket == s) {
            return &g_pstSockInfoList[i];
        }
    }
    return NULL;
}

static void ClearEntry(SSLSOC_ENTRY *entry)
{
    /* SSL_set_fd attaches the descriptor without handing over its ownership, so freeing the
       connection leaves the socket open; HTTPS_Close closes it separately. */
    if (entry->ssl != NULL) {
        SSL_free(entry->ssl);
    }
    FreeHost(&entry->host);
    (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
}

static void LockSockets(void)
{
    (void)OsMutexLock(&g_stSockInfoMutex);
}

static void UnlockSockets(void)
{
    (void)OsMutexUnLock(&g_stSockInfoMutex);
}

/* ---- TLS socket table ---- */

NUVI_API u32 SSLSOC_init(void)
{
    /* A repeated call succeeds without touching the table. No lock can guard this test, since the
       mutex is created below, so initialisation has to be done before threads share the table. */
    if (g_pstSockInfoList != NULL) {
        return JQW_HTTPS_OK;
    }
    if (OsMutexInitRecursive(&g_stSockInfoMutex) != 0) {
        return JQW_HTTPS_ERR_MUTEX;
    }
    SSLSOC_ENTRY *list = OsMemMallocSetNull(SSLSOC_MAX * (u32)sizeof(SSLSOC_ENTRY));
    if (list == NULL) {
        (void)OsMutexDestroy(&g_stSockInfoMutex);
        return JQW_HTTPS_ERR_NOMEM;
    }
    /* Set last, because a non-NULL list tells the other functions that the mutex is ready too. */
    g_pstSockInfoList = list;
    return JQW_HTTPS_OK;
}

NUVI_API void SSLSOC_destroy(void)
{
    if (g_pstSockInfoList == NULL) {
        return;
    }
    LockSockets();
    /* Frees connections and hosts but does not close the sockets, which stay with their users. */
    for (u32 i = 0; i < SSLSOC_MAX; i++) {
        ClearEntry(&g_pstSockInfoList[i]);
    }
    OsMemFree(g_pstSockInfoList);
    g_pstSockInfoList = NULL;
    UnlockSockets();
    (void)OsMutexDestroy(&g_stSockInfoMutex);
}

NUVI_API u32 SSLSOC_AddSocket(int s)
{
    if (g_pstSockInfoList == NULL) {
        return JQW_HTTPS_ERR_NOT_INIT;
    }
    if (s < 0) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = JQW_HTTPS_ERR_SOCK_FULL;
    LockSockets();
    /* A descriptor may be registered once. A second entry for it would stay hidden behind the
       first, as FindEntry returns the first match. */
    if (FindEntry(s) != NULL) {
        ret = JQW_HTTPS_ERR_EXIST;
    } else {
        for (u32 i = 0; i < SSLSOC_MAX; i++) {
            if (g_pstSockInfoList[i].state == 0) {
                /* The other fields are already zero, either from the allocation or from
                   ClearEntry, so only these two need setting. */
                g_pstSockInfoList[i].socket = s;
                g_pstSockInfoList[i].state = SSLSOC_FLAG_USED;
                ret = JQW_HTTPS_OK;
                break;
            }
        }
    }
    UnlockSockets();
    return ret;
}

/* Operation on one entry, run by OnEntry under the lock. Its return value becomes the result of
   the public call, and arg carries the input or the place for the output. */
typedef u32 (*SSLSOC_ENTRY_OP)(SSLSOC_ENTRY *entry, void *arg);

/* Runs op on the entry of s with the socket table locked; not initialised
 * before SSLSOC_init, a parameter error for a NULL arg or an unknown s. */
static u32 OnEntry(int s, SSLSOC_ENTRY_OP op, void *arg)
{
    if (g_pstSockInfoList == NULL) {
        return JQW_HTTPS_ERR_NOT_INIT;
    }
    if (arg == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    LockSockets();
    SSLSOC_ENTRY *entry = FindEntry(s);
    /* The operation runs before the unlock, so the entry cannot be removed by another thread while
       it is being used. */
    u32 ret = entry != NULL ? op(entry, arg) : JQW_HTTPS_ERR_PARA;
    UnlockSockets();
    return ret;
}

static u32 DropEntry(SSLSOC_ENTRY *entry, void *unused)
{
    (void)unused;
    ClearEntry(entry);
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_DelSocket(int s)
{
    /* DropEntry ignores its argument; &s is passed because OnEntry refuses a NULL one. */
    return OnEntry(s, DropEntry, &s);
}

/* Carries a split url into PutUrl, which takes the host out of it. */
typedef struct {
    char *host;
    u16 port;
} SSLSOC_URL;

static u32 PutUrl(SSLSOC_ENTRY *entry, void *arg)
{
    SSLSOC_URL *url = arg;
    FreeHost(&entry->host);
    entry->host = url->host;
    entry->port = url->port;
    /* Ownership moves to the entry. SSLSOC_SetUrl frees split.host afterwards in any case, and
       this NULL keeps it from freeing the string the entry now holds. */
    url->host = NULL;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_SetUrl(int s, const char *url)
{
    if (g_pstSockInfoList == NULL) {
        return JQW_HTTPS_ERR_NOT_INIT;
    }
    if (url == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    /* The url is parsed before the lock is taken, so the table is locked only for the exchange of
       the pointers. */
    SSLSOC_URL split;
    if (SplitUrl(url, &split.host, &split.port) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    u32 ret = OnEntry(s, PutUrl, &split);
    /* Frees the copy when s was not registered and PutUrl did not run. */
    FreeHost(&split.host);
    return ret;
}

typedef struct {
    char *host;
    u32 size;
    u16 *port;
} SSLSOC_URL_OUT;

static u32 CopyUrl(SSLSOC_ENTRY *entry, void *arg)
{
    SSLSOC_URL_OUT *out = arg;
    /* The buffer must also hold the terminator: a host of 9 characters needs a size of at least
       10. A host that does not fit, or none being set, gives a parameter error. */
    if (entry->host == NULL || strcpy_s(out->host, out->size, entry->host) != 0) {
        return JQW_HTTPS_ERR_PARA;
    }
    if (out->port != NULL) {
        *out->port = entry->port;
    }
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_GetUrl(int s, char *host, u32 size, u16 *port)
{
    SSLSOC_URL_OUT out = { host, size, port };
    /* A missing or empty buffer is turned into a NULL argument, which OnEntry reports as a
       parameter error. A NULL port is allowed and skipped in CopyUrl. */
    return OnEntry(s, CopyUrl, (host != NULL && size != 0) ? &out : NULL);
}

static u32 PutUserData(SSLSOC_ENTRY *entry, void *arg)
{
    entry->userValue = *(const u64 *)arg;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_SetUserData(int s, u64 value)
{
    return OnEntry(s, PutUserData, &value);
}

static u32 TakeUserData(SSLSOC_ENTRY *entry, void *arg)
{
    *(u64 *)arg = entry->userValue;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_GetUserData(int s, u64 *value)
{
    return OnEntry(s, TakeUserData, value);
}

static u32 PutSsl(SSLSOC_ENTRY *entry, void *arg)
{
    SSL *ssl = *(SSL **)arg;
    /* The entry takes ownership of the new connection and frees the one it replaces. Setting the
       same pointer again must not free it, and setting NULL drops the current connection. If s is
       unknown this does not run and the caller still owns ssl. */
    if (entry->ssl != NULL && entry->ssl != ssl) {
        SSL_free(entry->ssl);
    }
    entry->ssl = ssl;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_SetSsl(int s, SSL *ssl)
{
    return OnEntry(s, PutSsl, &ssl);
}

static u32 TakeSsl(SSLSOC_ENTRY *entry, void *arg)
{
    *(SSL **)arg = entry->ssl;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_GetSsl(int s, SSL **ssl)
{
    /* Hands out the entry's own pointer without a further reference; it is valid only until the
       entry is cleared or its connection replaced. */
    return OnEntry(s, TakeSsl, ssl);
}

static u32 AddFlag(SSLSOC_ENTRY *entry, void *arg)
{
    /* Adds bits to those already set; clearing goes through SSLSOC_DelFlag. */
    entry->state |= *(const u16 *)arg;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_SetFlag(int s, u16 flag)
{
    return OnEntry(s, AddFlag, &flag);
}

static u32 RemoveFlag(SSLSOC_ENTRY *entry, void *arg)
{
    /* The in-use bit stays: an entry is removed only through SSLSOC_DelSocket. */
    entry->state &= (u16)~(*(const u16 *)arg & ~SSLSOC_FLAG_USED);
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_DelFlag(int s, u16 flag)
{
    return OnEntry(s, RemoveFlag, &flag);
}

static u32 TakeFlag(SSLSOC_ENTRY *entry, void *arg)
{
    *(u16 *)arg = entry->state;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_GetFlag(int s, u16 *flag)
{
    return OnEntry(s, TakeFlag, flag);
}

static u32 AttachHnd(SSLSOC_ENTRY *entry, void *arg)
{
    /* The first set attached stays until the entry is cleared; a further call reports that one
       exists, even for the same pointer. */
    if (entry->set != NULL) {
        return JQW_HTTPS_ERR_EXIST;
    }
    entry->set = arg;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_SetHnd(int s, JQW_HTTPS_CtlPara *set)
{
    return OnEntry(s, AttachHnd, set);
}

static u32 TakeHnd(SSLSOC_ENTRY *entry, void *arg)
{
    /* Reports only a set attached directly to the socket. A set that would be found through the
       host table gives a parameter error here. */
    if (entry->set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    *(JQW_HTTPS_CtlPara **)arg = entry->set;
    return JQW_HTTPS_OK;
}

NUVI_API u32 SSLSOC_GetHnd(int s, JQW_HTTPS_CtlPara **set)
{
    return OnEntry(s, TakeHnd, set);
}

NUVI_API int SSLSOC_IsSslSocket(int s)
{
    if (g_pstSockInfoList == NULL) {
        return 0;
    }
    LockSockets();
    int found = FindEntry(s) != NULL;
    UnlockSockets();
    return found;
}

/* ---- per-host table ---- */

NUVI_API u32 URLCTL_init(void)
{
    (void)OsMutexLock(&g_stUrlCtlMutex);
    /* Unlike the socket table mutex, this one is statically initialised, so first and repeated
       calls can be decided under the lock. */
    if (g_pstUrlCtlList == NULL) {
        g_pstUrlCtlList = OsMemMallocSetNull(URLCTL_MAX * (u32)sizeof(URLCTL_ENTRY));
    }
    u32 ret = g_pstUrlCtlList != NULL ? JQW_HTTPS_OK : JQW_HTTPS_ERR_NOMEM;
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    return ret;
}

NUVI_API void URLCTL_destroy(void)
{
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        for (u32 i = 0; i < URLCTL_MAX; i++) {
            /* The sets are borrowed, so only the host copies are freed along with the table. */
            FreeHost(&g_pstUrlCtlList[i].host);
        }
        OsMemFree(g_pstUrlCtlList);
        g_pstUrlCtlList = NULL;
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
}

NUVI_API u32 URLCTL_SetDefaultHnd(JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        /* The default is not overwritten: it must be taken out with URLCTL_RemoveHnd before
           another can be set. */
        ret = g_pstUrlCtlList[0].used ? JQW_HTTPS_ERR_EXIST : JQW_HTTPS_OK;
        if (ret == JQW_HTTPS_OK) {
            g_pstUrlCtlList[0].set = set;
            g_pstUrlCtlList[0].used = 1;
        }
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    return ret;
}

NUVI_API u32 URLCTL_GetDefaultHnd(JQW_HTTPS_CtlPara **set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        ret = g_pstUrlCtlList[0].used ? JQW_HTTPS_OK : JQW_HTTPS_ERR_NOT_FOUND;
        if (ret == JQW_HTTPS_OK) {
            *set = g_pstUrlCtlList[0].set;
        }
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    return ret;
}

NUVI_API u32 URLCTL_SetUrlHnd(const char *url, JQW_HTTPS_CtlPara *set)
{
    if (url == NULL || set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    char *host;
    u16 port;
    if (SplitUrl(url, &host, &port) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        /* The whole table is searched even after a free entry turns up, because removals leave
           gaps and the same host may stand further on. The search starts at 1, as entry 0 is kept
           for the default. */
        URLCTL_ENTRY *free = NULL;
        ret = JQW_HTTPS_OK;
        for (u32 i = 1; i < URLCTL_MAX; i++) {
            URLCTL_ENTRY *e = &g_pstUrlCtlList[i];
            if (e->used && SameHost(e->host, host)) {
                ret = JQW_HTTPS_ERR_EXIST;
                break;
            }
            if (!e->used && free == NULL) {
                free = e;
            }
        }
        if (ret == JQW_HTTPS_OK && free == NULL) {
            ret = JQW_HTTPS_ERR_URL_FULL;
        }
        if (ret == JQW_HTTPS_OK) {
            free->set = set;
            free->host = host;
            free->port = port;
            free->used = 1;
            /* The table owns the string now, so the FreeHost below must find NULL. On the error
               paths it still frees the copy. */
            host = NULL;
        }
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    FreeHost(&host);
    return ret;
}

/* The set for host: bound to it, else the default; *bound tells that the
 * per-host table gave it. */
static u32 HndByHost(const char *host, JQW_HTTPS_CtlPara **set, int *bound)
{
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    *bound = 0;
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        ret = JQW_HTTPS_ERR_NOT_FOUND;
        /* Only the host decides; the stored port takes no part in the match. A NULL host skips the
           loop and can get nothing but the default. */
        for (u32 i = 1; i < URLCTL_MAX && host != NULL; i++) {
            if (g_pstUrlCtlList[i].used && SameHost(g_pstUrlCtlList[i].host, host)) {
                *set = g_pstUrlCtlList[i].set;
                *bound = 1;
                ret = JQW_HTTPS_OK;
                break;
            }
        }
        /* The default also counts as bound, so *bound stays 0 after success only for a set
           attached directly to the socket, which SetOfEntry returns without coming here. If
           nothing is found, *set is left as it was. */
        if (ret != JQW_HTTPS_OK && g_pstUrlCtlList[0].used) {
            *set = g_pstUrlCtlList[0].set;
            *bound = 1;
            ret = JQW_HTTPS_OK;
        }
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    return ret;
}

NUVI_API u32 URLCTL_GetHndByUrl(const char *url, JQW_HTTPS_CtlPara **set)
{
    if (url == NULL || set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    char *host;
    u16 port;
    if (SplitUrl(url, &host, &port) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    int bound;
    u32 ret = HndByHost(host, set, &bound);
    FreeHost(&host);
    return ret;
}

NUVI_API u32 URLCTL_RemoveHnd(JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != NULL) {
        /* Starts at 0, so the default goes as well, and runs to the end because one set may serve
           several hosts. Finding no entry is still a success. Sets attached to sockets are outside
           this table and stay attached. */
        for (u32 i = 0; i < URLCTL_MAX; i++) {
            URLCTL_ENTRY *e = &g_pstUrlCtlList[i];
            if (e->used && e->set == set) {
                FreeHost(&e->host);
                (void)memset_s(e, sizeof(*e), 0, sizeof(*e));
            }
        }
        ret = JQW_HTTPS_OK;
    }
    (void)OsMutexUnLock(&g_stUrlCtlMutex);
    return ret;
}

/* ---- session cache ---- */

NUVI_API u32 SSLSES_init(void)
{
    (void)OsMutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList == NULL) {
        g_pstSessInfoList = OsMemMallocSetNull(SSLSES_MAX * (u32)sizeof(SSLSES_ENTRY));
    }
    u32 ret = g_pstSessInfoList != NULL ? JQW_HTTPS_OK : JQW_HTTPS_ERR_NOMEM;
    (void)OsMutexUnLock(&g_stSessInfoMutex);
    return ret;
}

static void ClearSession(SSLSES_ENTRY *e)
{
    /* Gives back the cache's own reference; a caller that got the session from SSLSES_GetSession
       keeps its separate one. */
    if (e->session != NULL) {
        SSL_SESSION_free(e->session);
    }
    FreeHost(&e->host);
    (void)memset_s(e, sizeof(*e), 0, sizeof(*e));
}

NUVI_API void SSLSES_destroy(void)
{
    (void)OsMutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != NULL) {
        for (u32 i = 0; i < SSLSES_MAX; i++) {
            ClearSession(&g_pstSessInfoList[i]);
        }
        OsMemFree(g_pstSessInfoList);
        g_pstSessInfoList = NULL;
    }
    (void)OsMutexUnLock(&g_stSessInfoMutex);
}

/* Takes over host (freed on failure) and a reference on session. */
static u32 StoreSession(char *host, u16 port, SSL_SESSION *session)
{
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stSessInfoMutex);
    /* The reference is taken before an entry is chosen, so a failure here leaves the cached
       sessions as they were. */
    if (g_pstSessInfoList != NULL && SSL_SESSION_up_ref(session) == 1) {
        /* Preset to entry 0, which is the one replaced when the loop finds no free entry. A host
           stored twice takes two entries while there is room. */
        SSLSES_ENTRY *slot = &g_pstSessInfoList[0];
        for (u32 i = 0; i < SSLSES_MAX; i++) {
            if (!g_pstSessInfoList[i].used) {
                slot = &g_pstSessInfoList[i];
                break;
            }
        }
        /* All in use: entry 0 is cleared and reused. */
        ClearSession(slot);
        slot->session = session;
        slot->host = host;
        slot->port = port;
        slot->used = 1;
        /* Marks the host as handed over; on failure it is still set and gets freed below. */
        host = NULL;
        ret = JQW_HTTPS_OK;
    }
    (void)OsMutexUnLock(&g_stSessInfoMutex);
    FreeHost(&host);
    return ret;
}

NUVI_API u32 SSLSES_SetSession(const char *url, SSL_SESSION *session)
{
    if (url == NULL || session == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    char *host;
    u16 port;
    if (SplitUrl(url, &host, &port) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    /* The caller keeps its own reference on session, since StoreSession adds one for the cache.
       The host copy belongs to StoreSession from here on, whatever the result. */
    return StoreSession(host, port, session);
}

NUVI_API u32 SSLSES_GetSession(const char *url, SSL_SESSION **session)
{
    if (url == NULL || session == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    char *host;
    u16 port;
    if (SplitUrl(url, &host, &port) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    u32 ret = JQW_HTTPS_ERR_NOT_INIT;
    (void)OsMutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != NULL) {
        ret = JQW_HTTPS_ERR_NOT_FOUND;
        for (u32 i = 0; i < SSLSES_MAX; i++) {
            SSLSES_ENTRY *e = &g_pstSessInfoList[i];
            /* The added reference belongs to the caller, who must release it with
               SSL_SESSION_free. Taking it under the lock keeps the session alive even if its entry
               is reused right afterwards. The first match by index wins. */
            if (e->used && SameHost(e->host, host) && SSL_SESSION_up_ref(e->session) == 1) {
                *session = e->session;
                ret = JQW_HTTPS_OK;
                break;
            }
        }
    }
    (void)OsMutexUnLock(&g_stSessInfoMutex);
    FreeHost(&host);
    return ret;
}

NUVI_API unsigned long id_handler(void)
{
    /* On Linux pthread_t is an integer type, so the cast works; the number identifies a thread
       only while that thread lives. */
    return (unsigned long)pthread_self();
}

/* ---- socket calls ---- */

NUVI_API int HTTPS_Socket(int family, int type, int protocol)
{
    /* The result is a plain socket. It is treated as TLS only after SSLSOC_AddSocket has
       registered it. */
    return PLOV_Socket(family, type, protocol);
}

/* The set of an entry: attached, else the one bound to its host. */
static JQW_HTTPS_CtlPara *SetOfEntry(const SSLSOC_ENTRY *entry, int *bound)
{
    *bound = 0;
    /* An attached set wins over the tables. The caller holds the socket table lock, and HndByHost
       takes the host table lock inside it. */
    if (entry->set != NULL) {
        return entry->set;
    }
    JQW_HTTPS_CtlPara *set = NULL;
    return HndByHost(entry->host, &set, bound) == JQW_HTTPS_OK ? set : NULL;
}

static int IsIpLiteral(const char *host)
{
    /* The buffer of 16 bytes fits both results: an IPv4 address takes 4 bytes and an IPv6 address
       takes 16. */
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

/* A TLS connection for the entry on the set's context; the host is checked
 * whenever the context verifies the peer. */
static SSL *NewConnection(const SSLSOC_ENTRY *entry, const JQW_HTTPS_CtlPara *set, const char *serverName)
{
    SSL *ssl = SSL_new(set->ctx);
    if (ssl == NULL) {
        return NULL;
    }
    /* Results are gathered in ok, so that each failure ends at the one SSL_free below. */
    int ok = SSL_set_fd(ssl, entry->socket) == 1;
    /* The connection acts as the client. The modes set next suit nonblocking use: SSL_write may
       report part of the data as written, and a repeated write may pass the same data from another
       address. */
    SSL_set_connect_state(ssl);
    (void)SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (ok && serverName != NULL && serverName[0] != '\0') {
        ok = SSL_set_tlsext_host_name(ssl, serverName) == 1;
    }
    /* Chain verification alone would accept a valid certificate issued for some other host, so the
       name is set as well. The entry's host comes before the server name, and without either of
       them the connection is refused. */
    if (ok && (SSL_CTX_get_verify_mode(set->ctx) & SSL_VERIFY_PEER) != 0) {
        const char *host = entry->host != NULL ? entry->host : serverName;
        if (host == NULL || host[0] == '\0') {
            ok = 0;
        } else if (IsIpLiteral(host)) {
            /* Addresses are matched against the IP entries of a certificate, not its DNS names,
               and so need their own setter. */
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
        } else {
            /* A wildcard must fill a whole label: a pattern such as f*.site does not match
               foo.site. */
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ok = SSL_set1_host(ssl, host) == 1;
        }
    }
    if (!ok) {
        SSL_free(ssl);
        return NULL;
    }
    return ssl;
}

/* Prepares the TLS connection of a registered socket: 0, 1 when s is no TLS
 * socket, or 0x12010005. */
static u32 PrepareTls(int s, const char *serverName, int *isTls)
{
    *isTls = 0;
    if (g_pstSockInfoList == NULL) {
        return JQW_HTTPS_OK;
    }
    u32 ret = JQW_HTTPS_OK;
    LockSockets();
    SSLSOC_ENTRY *entry = FindEntry(s);
    if (entry != NULL) {
        *isTls = 1;
        int bound;
        JQW_HTTPS_CtlPara *set = SetOfEntry(entry, &bound);
        /* A set without a context is treated like no set at all: the call fails rather than going
           on without TLS. */
        SSL *ssl = (set != NULL && set->ctx != NULL) ? NewConnection(entry, set, serverName) : NULL;
        if (ssl == NULL) {
            ret = JQW_HTTPS_ERR_NOT_FINAL;
        } else {
            /* A repeated connect on the same descriptor replaces the connection, and the old one
               is dropped only once the new one is complete. */
            if (entry->ssl != NULL) {
                SSL_free(entry->ssl);
            }
            entry->ssl = ssl;
        }
    }
    UnlockSockets();
    return ret;
}

NUVI_API int HTTPS_ConnectWithErr(int s, const struct sockaddr *addr, socklen_t len, int *error,
                                  const char *serverName)
{
    int isTls;
    /* Runs before the plain connect, so a socket whose TLS setup fails does not reach the network.
       No handshake happens here; HTTPS_Select runs it once the connected flag has been set through
       HTTPS_SetSockOpt or SSLSOC_SetFlag. */
    if (PrepareTls(s, serverName, &isTls) != JQW_HTTPS_OK) {
        ERR_clear_error();
        return (int)JQW_HTTPS_ERR_NOT_FINAL;
    }
    int ret = PLOV_Connect(s, addr, len);
    /* The error number has to be read right after the failed call, before another library call can
       change it. */
    if (ret != 0 && error != NULL) {
        *error = errno;
    }
    return ret;
}

NUVI_API int HTTPS_Connect(int s, const struct sockaddr *addr, socklen_t len)
{
    return HTTPS_ConnectWithErr(s, addr, len, NULL, NULL);
}

/* Waits up to one handshake step for the direction the handshake wants. */
static void WaitShakeStep(int s, int sslError)
{
    /* The result of poll does not matter: after a timeout or an error the next SSL_connect finds
       out the state itself. */
    struct pollfd pfd = { .fd = s, .events = sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, .revents = 0 };
    (void)poll(&pfd, 1, HTTPS_SHAKE_STEP_MS);
}

/* Runs the handshake of one entry to its end or to the retry limit. */
static int ShakeHand(SSLSOC_ENTRY *entry, u32 *retries)
{
    /* With a timeout value of 5 the limit is 5 * 20 = 100 tries, at most about 5 seconds. Tries
       are counted, not time: a poll that returns early uses up a step too. */
    u32 limit = g_ulSSL_ShakeHand_Timeout * HTTPS_SHAKE_STEPS_PER_SEC;
    for (;;) {
        /* SSL_get_error also looks at the thread's error queue, so an old entry left there could
           make a mere wait look like a failure. */
        ERR_clear_error();
        int ret = SSL_connect(entry->ssl);
        if (ret == 1) {
            return 1;
        }
        int err = SSL_get_error(entry->ssl, ret);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return 0;
        }
        /* The counter belongs to the caller and runs on over all sockets of one pass, so a slow
           handshake shortens the time left for the sockets after it. The socket table lock is held
           throughout, and other threads wait for it. */
        if (++(*retries) >= limit) {
            return 0;
        }
        WaitShakeStep(entry->socket, err);
    }
}

/* Checks a finished handshake; 1 when the socket may carry data. */
static int AcceptPeer(SSLSOC_ENTRY *entry)
{
    int bound;
    JQW_HTTPS_CtlPara *set = SetOfEntry(entry, &bound);
    if (set == NULL) {
        return 0;
    }
    /* The callback adds to the checks OpenSSL made during the handshake. It runs only when the set
       asks for peer verification, and then a missing certificate is a refusal. A nonzero return
       rejects the peer. */
    if (set->verifyMode == JQW_HTTPS_VERIFY_PEER && set->certCheck != NULL) {
        X509 *peer = SSL_get1_peer_certificate(entry->ssl);
        if (peer == NULL) {
            return 0;
        }
        int reject = set->certCheck(peer, entry->userValue);
        /* SSL_get1_peer_certificate returned a reference of its own, which must be released
           whether the peer is accepted or not. */
        X509_free(peer);
        if (reject != 0) {
            return 0;
        }
    }
    /* Sessions are cached only if the set came from the host table or its default. Caching is
       optional: if the copy or the store fails, the socket is still accepted. */
    if (bound && entry->host != NULL) {
        SSL_SESSION *session = SSL_get_session(entry->ssl);
        char *host = NULL;
        size_t len = strlen(entry->host);
        /* StoreSession takes over the string it gets, so it needs a copy; the entry keeps its own
           host. The length plus 1 carries the terminator along. */
        if (session != NULL && (host = OsMemMalloc((u32)len + 1)) != NULL &&
            memcpy_s(host, len + 1, entry->host, len + 1) == 0) {
            (void)StoreSession(host, entry->port, session);
        } else if (host != NULL) {
            OsMemFree(host);
        }
    }
    return 1;
}

/* Handshakes of all connected TLS sockets. 1 when one has just finished
 * (the plain select is then skipped); *ready counts buffered sockets. */
static int RunHandshakes(int *ready)
{
    u32 retries = 0;
    for (u32 i = 0; i < SSLSOC_MAX; i++) {
        SSLSOC_ENTRY *entry = &g_pstSockInfoList[i];
        /* Skips sockets that are not connected yet, still talk to a proxy, have no connection
           object or have failed before. The failure flag keeps a broken handshake from being
           repeated on each select. */
        if (entry->state == 0 || (entry->state & SSLSOC_FLAG_CONNECTED) == 0 || IsTunnelPending(entry->state) ||
            entry->ssl == NULL || (entry->state & SSLSOC_FLAG_SHAKEHAND_FAIL) != 0) {
            continue;
        }
        /* A failure is recorded and the pass goes on with the next socket. The user can see it
           through the HTTPS_SO_SHAKEFAIL option. */
        if (!SSL_is_init_finished(entry->ssl) && !ShakeHand(entry, &retries)) {
            entry->state |= SSLSOC_FLAG_SHAKEHAND_FAIL;
            continue;
        }
        /* The handshake was settled in an earlier pass; what counts now is data that HTTPS_Read
           noted as still waiting. */
        if ((entry->state & SSLSOC_FLAG_SHAKEHAND_OK) != 0) {
            if ((entry->state & SSLSOC_FLAG_PENDING) != 0) {
                (*ready)++;
            }
            continue;
        }
        /* Reached once per connection, right after the handshake ends. A peer refused by
           AcceptPeer also returns 1, so the caller gets control back and can read the outcome from
           the flags. */
        entry->state |= AcceptPeer(entry) ? SSLSOC_FLAG_SHAKEHAND_OK : SSLSOC_FLAG_SHAKEHAND_FAIL;
        return 1;
    }
    return 0;
}

/* Moves s between sets, keeping the count of ready descriptors. */
static void TakeOut(int s, PLOV_FdSet *set, int *count)
{
    /* The caller must have checked that s is in the set, because the count drops in any case. */
    PLOV_FD_CLR(s, set);
    (*count)--;
}

static void PutIn(int s, PLOV_FdSet *set, int *count)
{
    /* A descriptor already in the set is not counted again, and a set the caller did not pass is
       skipped. */
    if (set != NULL && !PLOV_FD_ISSET(s, set)) {
        PLOV_FD_SET(s, set);
        (*count)++;
    }
}

/* Corrects the readiness of TLS sockets after the plain select. */
static void httpsSocketAdjustWrite(PLOV_FdSet *readSet, PLOV_FdSet *writeSet, PLOV_FdSet *exceptSet, int *count)
{
    for (u32 i = 0; i < SSLSOC_MAX; i++) {
        SSLSOC_ENTRY *e = &g_pstSockInfoList[i];
        /* Only sockets that finished the handshake are corrected; for the rest the answer of the
           plain select stands. */
        if (e->state == 0 || e->ssl == NULL || IsTunnelPending(e->state) ||
            (e->state & SSLSOC_FLAG_SHAKEHAND_OK) == 0) {
            continue;
        }
        int s = e->socket;
        /* Decrypted bytes inside the TLS connection do not show on the descriptor, so the socket
           is marked readable here even if the plain select saw nothing. */
        if ((e->state & SSLSOC_FLAG_PENDING) != 0) {
            PutIn(s, readSet, count);
        }
        if (writeSet != NULL && PLOV_FD_ISSET(s, writeSet)) {
            /* The last write waits for bytes from the peer, so a writable descriptor does not help
               it yet. The flag is cleared with this one correction, and a further attempt sets it
               again if needed. */
            if (e->state & SSLSOC_FLAG_WRITE_WANT_READ) {
                TakeOut(s, writeSet, count);
                e->state &= (u16)~SSLSOC_FLAG_WRITE_WANT_READ;
            } else if (e->state & SSLSOC_FLAG_READ_WANT_READ) {
                TakeOut(s, writeSet, count);
                e->state &= (u16)~SSLSOC_FLAG_READ_WANT_READ;
            } else if (e->state & SSLSOC_FLAG_READ_WANT_WRITE) {
                /* The pending read was waiting for room to send. That room is there now, so the
                   event is passed on as readable, the direction the user is waiting for. */
                e->state &= (u16)~SSLSOC_FLAG_READ_WANT_WRITE;
                TakeOut(s, writeSet, count);
                PutIn(s, readSet, count);
            }
            /* A socket that was reported writable is finished here; the read side below handles
               those that were not. */
            continue;
        }
        if (readSet == NULL || !PLOV_FD_ISSET(s, readSet)) {
            continue;
        }
        /* The read needs to send first and the descriptor is not writable, so reading now would
           get no further. */
        if (e->state & SSLSOC_FLAG_READ_WANT_WRITE) {
            TakeOut(s, readSet, count);
            e->state &= (u16)~SSLSOC_FLAG_READ_WANT_WRITE;
        } else if (e->state & SSLSOC_FLAG_WRITE_WANT_WRITE) {
            TakeOut(s, readSet, count);
            e->state &= (u16)~SSLSOC_FLAG_WRITE_WANT_WRITE;
        } else if ((e->state & SSLSOC_FLAG_WRITE_WANT_READ) == 0) {
            /* Readable bytes may be part of a record or a protocol message without user data. The
               peek processes them and leaves any user data in place for the next HTTPS_Read. */
            char peek[HTTPS_PEEK_SIZE];
            ERR_clear_error();
            int got = SSL_peek(e->ssl, peek, (int)sizeof(peek));
            if (got > 0) {
                continue;
            }
            int err = SSL_get_error(e->ssl, got);
            if (err == SSL_ERROR_WANT_WRITE) {
                TakeOut(s, readSet, count);
                e->state |= SSLSOC_FLAG_READ_WANT_WRITE;
            } else if (err == SSL_ERROR_WANT_READ) {
                TakeOut(s, readSet, count);
                e->state |= SSLSOC_FLAG_READ_WANT_READ;
                /* If this was the last ready descriptor, select is about to report 0 at once. The
                   pause of 10 ms keeps a caller that loops on select from spinning while the rest
                   of a record arrives. */
                if (*count == 0) {
                    (void)usleep(HTTPS_LAST_READY_PAUSE_US);
                }
            } else if (err != SSL_ERROR_ZERO_RETURN) {
                /* A real error leaves the socket readable and marks it exceptional too, so the
                   user's next read meets the failure. An orderly close by the peer stays plain
                   readable and is read as 0. */
                PutIn(s, exceptSet, count);
            }
            ERR_clear_error();
        } else {
            /* The pending write was waiting for incoming bytes. They are here, so the event is
               passed on as writable and the user repeats the write. */
            e->state &= (u16)~SSLSOC_FLAG_WRITE_WANT_READ;
            TakeOut(s, readSet, count);
            PutIn(s, writeSet, count);
        }
    }
}

NUVI_API int HTTPS_Select(int width, struct PLOV_FdSet *readSet, struct PLOV_FdSet *writeSet,
                          struct PLOV_FdSet *exceptSet, struct timeval *timeout)
{
    int ready = 0;
    if (g_pstSockInfoList != NULL) {
        LockSockets();
        int shaken = RunHandshakes(&ready);
        UnlockSockets();
        /* Looks like a timeout to the caller, but the descriptor sets are still as passed in, so
           their bits mean nothing on a return of 0. The next call goes on to the plain select
           unless another handshake ends. */
        if (shaken) {
            return 0;
        }
    }
    /* The lock is released during the wait, so other threads can register, read or close sockets
       meanwhile. */
    int ret = PLOV_Select(width, readSet, writeSet, exceptSet, timeout);
    if (ret < 0) {
        return ret;
    }
    ret += ready;
    if (g_pstSockInfoList != NULL) {
        LockSockets();
        httpsSocketAdjustWrite(readSet, writeSet, exceptSet, &ret);
        UnlockSockets();
    }
    /* After a successful select the result is kept from going negative, since that would read as
       an error. */
    return ret < 0 ? 0 : ret;
}

NUVI_API int HTTPS_Read(int s, void *buffer, int length, int flags, int *tlsError)
{
    if (g_pstSockInfoList != NULL) {
        LockSockets();
        SSLSOC_ENTRY *e = FindEntry(s);
        /* During the proxy phase a registered socket falls through to the plain receive at the
           end. */
        if (e != NULL && !IsTunnelPending(e->state)) {
            /* Without a connection object the read fails; it does not fall back to the plain
               socket. The flags argument has no effect on the TLS path. */
            int ret = -1;
            if (e->ssl != NULL && buffer != NULL && length >= 0) {
                ERR_clear_error();
                ret = SSL_read(e->ssl, buffer, length);
                /* Taken before the peek below, whose own outcome would otherwise replace the
                   result of this read. */
                int err = SSL_get_error(e->ssl, ret);
                if (tlsError != NULL) {
                    *tlsError = err;
                }
                if (ret > 0) {
                    char peek[HTTPS_PEEK_SIZE];
                    /* Asking for 1024 bytes of a 4096 byte record leaves 3072 inside the
                       connection, where select cannot see them. The pending flag carries that to
                       HTTPS_Select. SSL_peek runs only when nothing is buffered and picks up a
                       record that has already arrived on the socket. */
                    int more = SSL_pending(e->ssl) > 0 || SSL_peek(e->ssl, peek, (int)sizeof(peek)) > 0;
                    if (more) {
                        e->state |= SSLSOC_FLAG_PENDING;
                    } else {
                        e->state &= (u16)~SSLSOC_FLAG_PENDING;
                    }
                } else if (err == SSL_ERROR_ZERO_RETURN) {
                    /* The peer closed the TLS connection in order; 0 means end of stream, as with
                       the plain receive. A read that must merely wait returns a negative value,
                       and *tlsError tells the two apart. */
                    ret = 0;
                } else if (ERR_peek_error() != 0) {
                    ret = -1;
                }
                ERR_clear_error();
            }
            UnlockSockets();
            return ret;
        }
        UnlockSockets();
    }
    return PLOV_Recv(s, buffer, length, flags);
}

NUVI_API int HTTPS_Write(int s, const void *data, int length, int flags)
{
    if (g_pstSockInfoList != NULL) {
        LockSockets();
        SSLSOC_ENTRY *e = FindEntry(s);
        if (e != NULL && !IsTunnelPending(e->state)) {
            int ret = -1;
            /* A TLS socket never carries plain bytes past its tunnel. */
            if (e->ssl != NULL && data != NULL && length >= 0) {
                ERR_clear_error();
                /* May write less than length because partial writes are enabled; the caller sends
                   the rest. */
                ret = SSL_write(e->ssl, data, length);
                if (ret <= 0) {
                    int err = SSL_get_error(e->ssl, ret);
                    if (err == SSL_ERROR_WANT_READ) {
                        /* Nothing was accepted, so the caller gets 0 and must repeat the same data
                           later. The flag tells HTTPS_Select which direction the write really
                           waits for. */
                        e->state |= SSLSOC_FLAG_WRITE_WANT_READ;
                        ret = 0;
                    } else if (err == SSL_ERROR_WANT_WRITE) {
                        e->state |= SSLSOC_FLAG_WRITE_WANT_WRITE;
                        ret = 0;
                    } else {
                        ret = -1;
                    }
                }
                ERR_clear_error();
            }
            UnlockSockets();
            return ret;
        }
        UnlockSockets();
    }
    return PLOV_Send(s, data, length, flags);
}

NUVI_API int HTTPS_Close(int s)
{
    if (g_pstSockInfoList != NULL) {
        LockSockets();
        SSLSOC_ENTRY *e = FindEntry(s);
        if (e != NULL) {
            /* SSL_shutdown is an error while a handshake is still running. Here it sends the
               closing message once and does not wait for the peer's answer. */
            if (e->ssl != NULL && SSL_is_init_finished(e->ssl)) {
                ERR_clear_error();
                (void)SSL_shutdown(e->ssl);
                ERR_clear_error();
            }
            /* Must come before the close: once closed, the number can be given to a new socket,
               which would then be taken for this TLS entry. */
            ClearEntry(e);
        }
        UnlockSockets();
    }
    return PLOV_CloseSocket(s);
}

static int ReadFlagValue(const void *value, int length, int *flag)
{
    if ((size_t)length < sizeof(int)) {
        return -1;
    }
    /* Copied instead of read through a cast, as the caller's buffer need not be aligned for an
       int. */
    if (memcpy_s(flag, sizeof(*flag), value, sizeof(*flag)) != 0) {
        return -1;
    }
    return 0;
}

static int SetPseudo(int s, u32 option, const void *value, int length)
{
    if (option == HTTPS_SO_URL) {
        /* SSLSOC_SetUrl reads up to the terminator, so one must lie within the given length. */
        if (memchr(value, '\0', (size_t)length) == NULL) {
            return -1;
        }
        return SSLSOC_SetUrl(s, (const char *)value) == JQW_HTTPS_OK ? 0 : -1;
    }
    if (option == HTTPS_SO_USERDATA) {
        u64 user;
        if ((size_t)length < sizeof(user) || memcpy_s(&user, sizeof(user), value, sizeof(user)) != 0) {
            return -1;
        }
        return SSLSOC_SetUserData(s, user) == JQW_HTTPS_OK ? 0 : -1;
    }
    static const struct {
        u32 option;
        u16 bit;
    } kFlags[] = {
        { HTTPS_SO_CONNECTED, SSLSOC_FLAG_CONNECTED },     { HTTPS_SO_PROXY, SSLSOC_FLAG_PROXY },
        { HTTPS_SO_PROXY_DONE, SSLSOC_FLAG_PROXY_DONE },   { HTTPS_SO_SHAKEHAND_OK, SSLSOC_FLAG_SHAKEHAND_OK },
        { HTTPS_SO_SHAKEFAIL, SSLSOC_FLAG_SHAKEHAND_FAIL },
    };
    for (size_t i = 0; i < sizeof(kFlags) / sizeof(kFlags[0]); i++) {
        if (kFlags[i].option != option) {
            continue;
        }
        int flag;
        if (ReadFlagValue(value, length, &flag) != 0) {
            return -1;
        }
        /* Only the value 1 sets a flag. Another value changes nothing and succeeds if the socket
           is registered; clearing goes through SSLSOC_DelFlag. */
        if (flag != 1) {
            return SSLSOC_IsSslSocket(s) ? 0 : -1;
        }
        return SSLSOC_SetFlag(s, kFlags[i].bit) == JQW_HTTPS_OK ? 0 : -1;
    }
    return 1; /* not a pseudo option */
}

NUVI_API int HTTPS_SetSockOpt(int s, int level, u32 option, const void *value, int length)
{
    /* Keeps the length positive, which the casts to size_t in the helpers depend on. */
    if (value == NULL || length < HTTPS_OPT_LEN_MIN || length > HTTPS_OPT_LEN_MAX) {
        return -1;
    }
    if (level == HTTPS_PSEUDO_LEVEL) {
        int ret = SetPseudo(s, option, value, length);
        /* 0 and -1 are final answers; 1 means the option is unknown here and goes on to the plain
           call. */
        if (ret <= 0) {
            return ret;
        }
    }
    return PLOV_SetSockOpt(s, level, (int)option, value, (socklen_t)length);
}

static int WriteInt(void *value, int *length, int v)
{
    /* On input *length is the room in the buffer, on success it becomes the number of bytes
       written. */
    if (*length < (int)sizeof(int) || memcpy_s(value, (size_t)*length, &v, sizeof(v)) != 0) {
        return -1;
    }
    *length = (int)sizeof(int);
    return 0;
}

static int GetPseudo(int s, u32 option, void *value, int *length)
{
    u16 state = 0;
    if (option == HTTPS_SO_URL) {
        if (*length <= 0) {
            return -1;
        }
        /* *length is the buffer size going in and the host length without the terminator coming
           out. Only the host is returned, not the url that was set. */
        if (SSLSOC_GetUrl(s, value, (u32)*length, NULL) != JQW_HTTPS_OK) {
            return -1;
        }
        *length = (int)strlen((const char *)value);
        return 0;
    }
    if (option == HTTPS_SO_USERDATA) {
        u64 user;
        if (*length < (int)sizeof(user) || SSLSOC_GetUserData(s, &user) != JQW_HTTPS_OK ||
            memcpy_s(value, (size_t)*length, &user, sizeof(user)) != 0) {
            return -1;
        }
        *length = (int)sizeof(user);
        return 0;
    }
    static const struct {
        u32 option;
        u16 bit;
    } kFlags[] = {
        { HTTPS_SO_PROXY, SSLSOC_FLAG_PROXY },
        { HTTPS_SO_PROXY_DONE, SSLSOC_FLAG_PROXY_DONE },
        { HTTPS_SO_SHAKEHAND_OK, SSLSOC_FLAG_SHAKEHAND_OK },
        { HTTPS_SO_SHAKEFAIL, SSLSOC_FLAG_SHAKEHAND_FAIL },
    };
    for (size_t i = 0; i < sizeof(kFlags) / sizeof(kFlags[0]); i++) {
        if (kFlags[i].option == option) {
            if (SSLSOC_GetFlag(s, &state) != JQW_HTTPS_OK) {
                return -1;
            }
            return WriteInt(value, length, (state & kFlags[i].bit) != 0 ? 1 : 0);
        }
    }
    return 1;
}

NUVI_API int HTTPS_GetSockOpt(int s, int level, u32 option, void *value, int *length)
{
    if (value == NULL || length == NULL) {
        return -1;
    }
    if (level == HTTPS_PSEUDO_LEVEL) {
        int ret = GetPseudo(s, option, value, length);
        if (ret <= 0) {
            return ret;
        }
    }
    /* socklen_t is unsigned, so a negative length would turn into a huge buffer size. */
    if (*length < 0) {
        return -1;
    }
    socklen_t len = (socklen_t)*length;
    int ret = PLOV_GetSockOpt(s, level, (int)option, value, &len);
    if (ret == 0) {
        *length = (int)len;
    }
    return ret;
}
