/*
 * The receive side of an HTTP client session: what happens to the bytes the
 * TCP client thread has read into the session's window. It parses the
 * response head, lets the authentication code answer challenges, follows
 * redirects, delivers Content-Length, chunked and registered-buffer bodies,
 * finishes the proxy tunnel and decides whether a request goes out again.
 * Runs on the TCP client thread, inside the session's events: with the
 * session lock held. Every event goes out through the one function the
 * session code handed over at start-up.
 */
#include <assert.h>
#include <string.h>

#include "http_client_internal.h"
#include "https_internal.h"
#include "jqw_http_auth.h"
#include "nuvi_common.h"
#include "nuvi_hex.h"
#include "os_mem.h"
#include "secbnd.h"

#define STATUS_PARTIAL 206
#define STATUS_UNAUTHORIZED 401
#define STATUS_PROXY_AUTH 407
#define STATUS_USE_PROXY 305
#define HEADER_VALUE_MAX 256u
#define CHUNK_TOKEN_MAX 8u
#define CHUNK_SIZE_MAX 0x7fffffffu
/* A chunk size line with its extensions, or a trailer line. */
#define CHUNK_LINE_MAX 1024u

/* Set before the TCP client thread starts, read on it. */
static HTTP_PFN_RESPONSE_EVENT s_report = NULL;

u32 CLIENT_ResponseInitialize(HTTP_PFN_RESPONSE_EVENT report)
{
    if (report == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    __atomic_store_n(&s_report, report, __ATOMIC_RELEASE);
    return 0;
}

static void Report(JQW_HTTP_S_SESSION *s, u32 event)
{
    HTTP_PFN_RESPONSE_EVENT report = __atomic_load_n(&s_report, __ATOMIC_ACQUIRE);
    assert(report != NULL);
    report(s, event);
}

static int IsMethod(const JQW_HTTP_S_SESSION *s, const char *m)
{
    return s->request->method != NULL && PLOV_StriCmp(s->request->method, m) == 0;
}

static int Status(const JQW_HTTP_S_SESSION *s)
{
    return s->packet != NULL ? s->packet->status : 0;
}

static int TunnelPending(const JQW_HTTP_S_SESSION *s)
{
    return (s->flags & HTTP_FLAG_TUNNEL_REQ) != 0 && (s->flags & HTTP_FLAG_TUNNEL_UP) == 0;
}

/* Copies the first field whose name begins with name into out (cut to the
 * field's value); 0 when found. */
static int FindHeader(const JQW_HTTP_S_PACKET *p, const char *name, char *out, u32 size)
{
    u32 nameLen = PLOV_StrLen(name);
    out[0] = '\0';
    for (const JQW_HTTP_S_FIELD *f = p->fields; f != NULL; f = f->next) {
        if (f->nameLen >= nameLen && PLOV_StriNCmp(p->headBase + f->namePos, name, nameLen) == 0) {
            u32 n = f->valueLen < size - 1 ? f->valueLen : size - 1;
            (void)memcpy_s(out, size, p->headBase + f->valuePos, n);
            out[n] = '\0';
            return 0;
        }
    }
    return -1;
}

static void ResetWindow(JQW_HTTP_S_SESSION *s)
{
    s->parseState = HTTP_PARSE_HEAD;
    s->rcvStart = 0;
    s->rcvFill = 0;
    s->bodyCopyLen = 0;
}

/* ---- resend decision ---- */

static void ResendDecision(JQW_HTTP_S_SESSION *s)
{
    char conn[HEADER_VALUE_MAX];
    char proxyConn[HEADER_VALUE_MAX];
    (void)FindHeader(s->packet, "Connection", conn, sizeof(conn));
    (void)FindHeader(s->packet, "Proxy-Connection", proxyConn, sizeof(proxyConn));
    int status = Status(s);
    int again = (status == STATUS_UNAUTHORIZED && PLOV_StriNCmp(conn, "close", 5) != 0) ||
                (status == STATUS_PROXY_AUTH && (PLOV_StriNCmp(proxyConn, "Keep-Alive", 10) == 0 ||
                                                 PLOV_StriNCmp(conn, "Keep-Alive", 10) == 0));
    if (!again) {
        return; /* the peer closes; the close event reconnects */
    }
    u32 ret = TunnelPending(s) ? CLIENT_SendTunnel(s) : JQW_HTTP_ClientSendHead(s->handle);
    if (ret != 0) {
        Report(s, JQW_HTTP_CLT_CONNECT_INTERRUPT);
    }
}

/* ---- body delivery ---- */

/* Copies into the caller's buffer, raising BUFFER_FULL each time it fills.
 * A callback that makes no room ends the delivery. */
static u32 ToRegBuf(JQW_HTTP_S_SESSION *s, const u8 *data, u32 len)
{
    JQW_HTTP_S_BUF *b = s->regBuf;
    if (Status(s) == STATUS_UNAUTHORIZED) {
        return 0;
    }
    while (len != 0) {
        if (b->size == 0 || b->used > b->size || b->data == NULL) {
            Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
            return JQW_HTTP_ERR_PARA;
        }
        u32 room = b->size - b->used;
        if (room >= len) {
            (void)memcpy_s(b->data + b->used, room, data, len);
            b->used += len;
            return 0;
        }
        if (room != 0) {
            (void)memcpy_s(b->data + b->used, room, data, room);
        }
        b->used = b->size;
        data += room;
        len -= room;
        Report(s, JQW_HTTP_CLT_BUFFER_FULL);
        if (s->magic != HTTP_SESSION_MAGIC || s->regBuf != b || b->used >= b->size) {
            Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
            return JQW_HTTP_ERR_BUF_SMALL;
        }
    }
    return 0;
}

static u32 Deliver(JQW_HTTP_S_SESSION *s, const u8 *data, u32 len)
{
    if (len == 0) {
        return 0;
    }
    if (s->regBuf != NULL) {
        return ToRegBuf(s, data, len);
    }
    if (len > HTTP_BODY_BUF_SIZE || s->bodyBuf == NULL) {
        return JQW_HTTP_ERR_PARA;
    }
    if (len > HTTP_BODY_BUF_SIZE - s->bodyLen) {
        /* The caller has one more chance to fetch; bytes it has not fetched
         * are never dropped: without room the body fails. */
        Report(s, JQW_HTTP_CLT_BODY_PART);
        if (s->magic != HTTP_SESSION_MAGIC || s->bodyBuf == NULL || len > HTTP_BODY_BUF_SIZE - s->bodyLen) {
            return JQW_HTTP_ERR_BUF_SMALL;
        }
    }
    (void)memcpy_s(s->bodyBuf + s->bodyLen, HTTP_BODY_BUF_SIZE - s->bodyLen, data, len);
    s->bodyLen += len;
    return 0;
}

/* ---- Content-Length bodies ---- */

static void CompleteOrdinary(JQW_HTTP_S_SESSION *s)
{
    s->redirectCount = 0;
    Report(s, JQW_HTTP_CLT_RECV_SUCCESS);
    s->auth401 = 0;
    s->auth407 = 0;
}

static void LengthBody(JQW_HTTP_S_SESSION *s)
{
    JQW_HTTP_S_PACKET *p = s->packet;
    u32 arrived = s->rcvFill - s->rcvStart;
    if (IsMethod(s, "HEAD") && s->resend == HTTP_RESEND_BODY) {
        s->resend = HTTP_RESEND_NONE;
        s->responsesDone++;
        CompleteOrdinary(s);
        ResetWindow(s);
        return;
    }
    if ((u64)p->bodyReceived + arrived < p->contentLength) {
        if (IsMethod(s, "HEAD") && s->resend == HTTP_RESEND_AGAIN) {
            ResendDecision(s);
            ResetWindow(s);
            return;
        }
        p->bodyReceived += arrived;
        s->rcvStart = s->rcvFill;
        return;
    }
    p->bodyReceived = p->contentLength;
    s->responsesDone++;
    if (s->resend != HTTP_RESEND_BODY && !s->redirected) {
        if (s->resend == HTTP_RESEND_AGAIN) {
            ResendDecision(s);
        }
    } else if (s->resend != HTTP_RESEND_BODY) {
        Report(s, JQW_HTTP_CLT_RECV_SUCCESS);
        s->auth401 = 0;
        s->auth407 = 0;
        if (s->magic == HTTP_SESSION_MAGIC && s->connection >= 0) {
            (void)HTTP_TcpCltClose((u32)s->connection);
        }
    } else {
        s->resend = HTTP_RESEND_NONE;
        if (TunnelPending(s)) {
            s->flags |= HTTP_FLAG_TUNNEL_UP;
            u32 sock = 0;
            int one = 1;
            if (s->connection >= 0 && HTTP_TCPGetSocket((u32)s->connection, &sock) == 0) {
                (void)HTTPS_SetSockOpt((int)sock, SOL_SOCKET, HTTPS_SO_PROXY_DONE, &one, (int)sizeof(one));
            }
            return;
        }
        CompleteOrdinary(s);
    }
    if (s->magic == HTTP_SESSION_MAGIC) {
        ResetWindow(s);
    }
}

/* ---- chunked bodies ---- */

/* The unread bytes of one read, [pos, end) of the receive window. */
typedef struct {
    const u8 *buf;
    u32 pos;
    u32 end;
} ChunkReader;

#define LINE_BAD (-1)
#define LINE_MORE 0
#define LINE_OK 1

/* The end of the line that starts at from: *next is the offset after its
 * LF (CR LF or a bare LF). A CR not followed by LF, a NUL or a line longer
 * than CHUNK_LINE_MAX is bad; a line that goes on past the data needs more. */
static int LineEnd(const ChunkReader *r, u32 from, u32 *next)
{
    for (u32 i = from; i < r->end; i++) {
        if (i - from >= CHUNK_LINE_MAX) {
            return LINE_BAD;
        }
        u8 c = r->buf[i];
        if (c == '\n') {
            *next = i + 1;
            return LINE_OK;
        }
        if (c == '\r') {
            if (i + 1 == r->end) {
                return LINE_MORE;
            }
            if (r->buf[i + 1] != '\n') {
                return LINE_BAD;
            }
            *next = i + 2;
            return LINE_OK;
        }
        if (c == '\0') {
            return LINE_BAD;
        }
    }
    return r->end - from >= CHUNK_LINE_MAX ? LINE_BAD : LINE_MORE;
}

/* A chunk size line: 1 to 8 hexadecimal digits of a value below 2^31, then
 * blanks or extensions (";...") up to the line end. Bad bytes are refused
 * as soon as they arrive, not when the line is complete. */
static int ReadSizeLine(ChunkReader *r, u32 *size)
{
    u32 i = r->pos;
    u32 digits = 0;
    u32 value = 0;
    for (; i < r->end && NuviHexDigit((char)r->buf[i]) >= 0; i++) {
        if (++digits > CHUNK_TOKEN_MAX) {
            return LINE_BAD;
        }
        value = value * 16u + (u32)NuviHexDigit((char)r->buf[i]);
        if (value > CHUNK_SIZE_MAX) {
            return LINE_BAD;
        }
    }
    if (i == r->end) {
        return LINE_MORE;
    }
    u8 c = r->buf[i];
    if (digits == 0 || (c != ' ' && c != '\t' && c != ';' && c != '\r' && c != '\n')) {
        return LINE_BAD;
    }
    u32 next = 0;
    int ret = LineEnd(r, i, &next);
    if (ret == LINE_OK) {
        r->pos = next;
        *size = value;
    }
    return ret;
}

/* The trailer lines after the last chunk, up to the empty line that ends
 * the message. */
static int ReadTrailers(ChunkReader *r)
{
    for (;;) {
        u32 next = 0;
        int ret = LineEnd(r, r->pos, &next);
        if (ret != LINE_OK) {
            return ret;
        }
        int empty = r->buf[r->pos] == '\r' || r->buf[r->pos] == '\n';
        r->pos = next;
        if (empty) {
            return LINE_OK;
        }
    }
}

static void LastChunk(JQW_HTTP_S_SESSION *s, u32 h)
{
    s->rcvFill = h;
    s->responsesDone++;
    u32 resend = s->resend;
    if (resend != HTTP_RESEND_AGAIN) {
        s->redirectCount = 0;
        Report(s, JQW_HTTP_CLT_RECV_SUCCESS);
        if (s->magic != HTTP_SESSION_MAGIC) {
            return;
        }
    }
    (void)memset_s(s->rcvBuf + h, s->rcvSize + 1 - h, 0, s->rcvSize + 1 - h);
    s->auth401 = 0;
    s->auth407 = 0;
    ResetWindow(s);
    if (resend == HTTP_RESEND_BODY) {
        s->resend = HTTP_RESEND_NONE;
    } else if (resend == HTTP_RESEND_AGAIN) {
        ResendDecision(s);
    }
}

/* The body cannot be followed any further: the request ends with the
 * failure event, and further data on the connection disconnects. */
static void ChunkFail(JQW_HTTP_S_SESSION *s, u32 h)
{
    s->rcvFill = h;
    s->chunkRemain = 0;
    Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
    if (s->magic == HTTP_SESSION_MAGIC) {
        s->parseState = HTTP_PARSE_DONE;
    }
}

/* The end of a read inside the body: the bytes from keep on (a line not yet
 * complete) wait at the body offset for the next read, and the body bytes
 * this read completed are announced. */
static void ChunkWait(JQW_HTTP_S_SESSION *s, u32 h, const ChunkReader *r, u32 keep, u32 got)
{
    assert(keep >= h && keep <= r->end);
    u32 n = r->end - keep;
    if (n != 0 && (u64)h + n >= s->rcvSize) {
        ChunkFail(s, h); /* a line that the window cannot hold */
        return;
    }
    if (n != 0 && keep != h) {
        (void)memmove_s(s->rcvBuf + h, s->rcvSize - h, s->rcvBuf + keep, n);
    }
    s->rcvFill = h + n;
    s->rcvBuf[s->rcvFill] = 0;
    /* More body is due, whatever the head parser guessed from a last chunk
     * it saw (chunk data may hold one too). */
    s->parseState = HTTP_PARSE_BODY;
    if (got != 0) {
        Report(s, JQW_HTTP_CLT_BODY_PART);
    }
}

/* Decodes what this read brought of a chunked body. The chunk remainder
 * counts the current chunk's data bytes still due plus its closing CR LF;
 * an incomplete size or trailer line waits at the body offset. */
static void ChunkedBody(JQW_HTTP_S_SESSION *s)
{
    if (s->regBuf == NULL && s->bodyBuf == NULL) {
        s->bodyBuf = OsMemMalloc(HTTP_BODY_BUF_SIZE);
        if (s->bodyBuf == NULL) {
            Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
            return;
        }
        s->bodyLen = 0;
    }
    u32 h = CLIENT_BodyOffset(s);
    if (h > s->rcvFill) {
        ChunkFail(s, s->rcvFill);
        return;
    }
    ChunkReader r = { s->rcvBuf, h, s->rcvFill };
    u32 got = 0;
    for (;;) {
        assert(r.pos <= r.end);
        u32 rem = s->chunkRemain;
        if (rem != 0) {
            u32 due = rem > 2 ? rem - 2 : 0;
            u32 avail = r.end - r.pos;
            u32 take = avail < due ? avail : due;
            if (take != 0) {
                if (Deliver(s, r.buf + r.pos, take) != 0) {
                    if (s->magic == HTTP_SESSION_MAGIC && s->regBuf == NULL) {
                        ChunkFail(s, h);
                    } else if (s->magic == HTTP_SESSION_MAGIC) {
                        s->rcvFill = h; /* the registered buffer reported it */
                        s->chunkRemain = 0;
                        s->parseState = HTTP_PARSE_DONE;
                    }
                    return;
                }
                if (s->magic != HTTP_SESSION_MAGIC) {
                    return;
                }
                got += take;
                r.pos += take;
                rem -= take;
            }
            for (; rem != 0 && rem <= 2 && r.pos < r.end; rem--, r.pos++) {
                if (r.buf[r.pos] != (rem == 2 ? '\r' : '\n')) {
                    ChunkFail(s, h);
                    return;
                }
            }
            s->chunkRemain = rem;
            if (rem != 0) {
                ChunkWait(s, h, &r, r.end, got);
                return;
            }
        }
        if (r.pos == r.end) {
            ChunkWait(s, h, &r, r.end, got);
            return;
        }
        u32 line = r.pos;
        u32 size = 0;
        int ret = ReadSizeLine(&r, &size);
        if (ret == LINE_OK && size == 0) {
            ret = ReadTrailers(&r);
            if (ret == LINE_OK) {
                LastChunk(s, h);
                return;
            }
        }
        if (ret == LINE_BAD) {
            ChunkFail(s, h);
            return;
        }
        if (ret == LINE_MORE) {
            ChunkWait(s, h, &r, line, got);
            return;
        }
        s->chunkRemain = size + 2;
    }
}

static void BodyProcess(JQW_HTTP_S_SESSION *s)
{
    if (s->packet == NULL) {
        return;
    }
    if (s->chunked) {
        ChunkedBody(s);
    } else {
        LengthBody(s);
    }
}

/* ---- redirects ---- */

static void DropServerCredentials(JQW_HTTP_S_SESSION *s)
{
    if (s->authText != NULL) {
        CLIENT_WipeFree(s->authText, PLOV_StrLen(s->authText) + 1);
        s->authText = NULL;
    }
    if (s->givenAuthText != NULL) {
        CLIENT_WipeFree(s->givenAuthText, PLOV_StrLen(s->givenAuthText) + 1);
        s->givenAuthText = NULL;
    }
    s->credMode = JQW_HTTP_CRED_MODE_PASSWORD;
    if (s->serverCred != NULL) {
        OsMemFree(s->serverCred->user);
        CLIENT_WipeFree(s->serverCred->password.cipher, s->serverCred->cipherSize);
        (void)memset_s(s->serverCred, sizeof(*s->serverCred), 0, sizeof(*s->serverCred));
        OsMemFree(s->serverCred);
        s->serverCred = NULL;
    }
}

static u32 FollowRedirect(JQW_HTTP_S_SESSION *s)
{
    s->redirectCount++;
    s->auth401 = 0;
    s->auth407 = 0;
    if (s->redirectCount > s->maxRedirects) {
        return JQW_HTTP_ERR_LIMIT;
    }
    char location[HTTP_RECV_WINDOW + 1];
    if (FindHeader(s->packet, "Location", location, sizeof(location)) != 0) {
        return JQW_HTTP_ERR_NODATA;
    }
    if (Status(s) == STATUS_USE_PROXY) {
        /* A server does not get to choose the proxy of the session. */
        return JQW_HTTP_ERR_PARA;
    }
    int toTls = PLOV_StriNCmp(location, "https", 5) == 0;
    if ((s->flags & HTTP_FLAG_TLS) != 0 && !toTls && PLOV_StrStr(location, "://") != NULL) {
        return JQW_HTTP_ERR_PARA; /* never from https down to http */
    }
    char *host = NULL;
    char *path = NULL;
    u16 port = 0;
    u32 ipv6 = 0;
    if (HTTP_ParseUri(location, &host, &port, &path, &ipv6) != 0 || host == NULL) {
        OsMemFree(host);
        OsMemFree(path);
        return JQW_HTTP_ERR_PARA;
    }
    if (path == NULL) {
        path = OsMemMalloc(2);
        if (path == NULL) {
            OsMemFree(host);
            return JQW_HTTP_ERR_PARA;
        }
        path[0] = '/';
        path[1] = '\0';
    }
    JQW_HTTP_S_ADDR target;
    u32 numeric = 1;
    if (NetUtil_GetIPByChar(s->resolver, host, ipv6, &target, &numeric) != 0) {
        OsMemFree(host);
        OsMemFree(path);
        return JQW_HTTP_ERR_PARA;
    }
    int sameHost = s->host != NULL && PLOV_StriCmp(s->host, host) == 0 && s->serverPort == port &&
                   (toTls || (s->flags & HTTP_FLAG_TLS) == 0);
    if (!sameHost) {
        DropServerCredentials(s); /* credentials stay with the host they were given for */
    }
    if (toTls) {
        s->flags |= HTTP_FLAG_TLS;
    }
    OsMemFree(s->host);
    OsMemFree(s->path);
    s->host = host;
    s->path = path;
    s->serverPort = port;
    s->ipv6 = ipv6;
    s->numericHost = numeric;
    if (s->proxyHost == NULL) {
        s->target = target;
    }
    s->redirected = 1;
    s->resend = HTTP_RESEND_AGAIN;
    return HTTP_AUTH_RESEND;
}

/* ---- head analysis ---- */

static u32 Decide(JQW_HTTP_S_SESSION *s)
{
    const char *method = s->request->method != NULL ? s->request->method : "";
    u32 tlsFlag = (s->flags & HTTP_FLAG_TLS) != 0 ? HTTPAUTHOR_FLAG_TLS : 0u;
    u32 ret;
    if (Status(s) == STATUS_PROXY_AUTH && s->proxyCred != NULL) {
        char *pw = NULL;
        u32 pwSize = 0;
        if (CLIENT_DecryptPassword(s->proxyCred, &pw, &pwSize) != 0) {
            return JQW_HTTP_ERR_PARA;
        }
        if (s->proxyAuthText != NULL) {
            CLIENT_WipeFree(s->proxyAuthText, PLOV_StrLen(s->proxyAuthText) + 1);
            s->proxyAuthText = NULL;
        }
        ret = HTTPAuthor_ClientAuthor(s->packet, s->auth407, s->proxyCred->user, pw, s->path, &s->proxyAuthText,
                                      (s->flags & HTTP_FLAG_TUNNEL_REQ) != 0 ? "CONNECT" : method, s->bodyCopy,
                                      s->credMode, s->givenAuthText);
        CLIENT_WipeFree(pw, pwSize);
    } else if (s->serverCred != NULL) {
        char *pw = NULL;
        u32 pwSize = 0;
        if (CLIENT_DecryptPassword(s->serverCred, &pw, &pwSize) != 0) {
            return JQW_HTTP_ERR_PARA;
        }
        ret = HTTPAuthor_ClientAuthor(s->packet, s->auth401, s->serverCred->user, pw, s->path, &s->authText,
                                      method, s->bodyCopy, s->credMode | tlsFlag, s->givenAuthText);
        CLIENT_WipeFree(pw, pwSize);
    } else {
        ret = HTTPAuthor_ClientAuthor(s->packet, s->auth401, NULL, NULL, s->path, &s->authText, method,
                                      s->bodyCopy, s->credMode | tlsFlag, s->givenAuthText);
    }
    (void)memset_s(s->bodyCopy, HTTP_BODY_COPY_SIZE, 0, HTTP_BODY_COPY_SIZE);
    return ret;
}

static u32 Analyse(JQW_HTTP_S_SESSION *s)
{
    if (s->parseState == HTTP_PARSE_BODY || s->parseState == HTTP_PARSE_DONE) {
        BodyProcess(s);
        return HTTP_AUTH_NOTHING;
    }
    u32 r = HTTP_ReadHeader((char *)s->rcvBuf, s->rcvSize, &s->rcvStart, &s->rcvFill, &s->packet,
                            s->request->method != NULL ? s->request->method : "");
    s->parseState = r;
    if (r == HTTP_PARSE_HEAD) {
        return HTTP_AUTH_NOTHING;
    }
    if (r != HTTP_PARSE_BODY && r != HTTP_PARSE_DONE) {
        Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
        LibStrHTTP_DestructPacket(s->packet);
        s->packet = NULL;
        s->auth401 = 0;
        s->auth407 = 0;
        s->resend = HTTP_RESEND_NONE;
        ResetWindow(s);
        return HTTP_AUTH_NOTHING;
    }
    JQW_HTTP_S_PACKET *p = s->packet;
    if (p->status == STATUS_UNAUTHORIZED) {
        Report(s, JQW_HTTP_CLT_AUTH_REQUIRED);
    } else if (p->status == STATUS_PARTIAL) {
        char v[2];
        if (FindHeader(p, "WWW-Authenticate", v, sizeof(v)) == 0) {
            Report(s, JQW_HTTP_CLT_AUTH_REQUIRED);
        }
    } else if (p->status == STATUS_PROXY_AUTH) {
        /* Counted once here: the window start moves past what was counted. */
        p->bodyReceived += s->rcvFill - s->rcvStart;
        s->rcvStart = s->rcvFill;
        Report(s, JQW_HTTP_CLT_PROXY_AUTH_REQUIRED);
    }
    if (s->magic != HTTP_SESSION_MAGIC) {
        return HTTP_AUTH_NOTHING;
    }
    u32 d = Decide(s);
    if (p->chunked) {
        s->chunked = 1;
    }
    switch (d) {
    case HTTP_AUTH_RESEND:
        s->resend = HTTP_RESEND_AGAIN;
        return d;
    case HTTP_AUTH_PROCEED:
        if (s->regBuf != NULL && !s->chunked) {
            u32 h = CLIENT_BodyOffset(s);
            if (s->rcvFill < h) {
                return JQW_HTTP_ERR_BUF_SMALL;
            }
            if (ToRegBuf(s, s->rcvBuf + h, s->rcvFill - h) != 0) {
                return JQW_HTTP_ERR_BUF_SMALL;
            }
            if (s->regBuf->used >= s->regBuf->size) {
                Report(s, JQW_HTTP_CLT_BUFFER_FULL);
            }
        } else if (!s->chunked && !IsMethod(s, "HEAD") &&
                   (u64)CLIENT_BodyOffset(s) + p->contentLength > s->rcvSize) {
            /* The window cannot hold this body whole and nothing else would
             * receive it: refused rather than handed out overwritten. The
             * body is still counted off the stream without an event. */
            Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
            if (s->magic == HTTP_SESSION_MAGIC) {
                s->resend = HTTP_RESEND_NONE;
                BodyProcess(s);
            }
            return HTTP_AUTH_NOTHING;
        }
        return d;
    case HTTP_AUTH_REDIRECT:
        return FollowRedirect(s);
    default:
        return d;
    }
}

void CLIENT_ProcessResponse(JQW_HTTP_S_SESSION *s)
{
    assert(CLIENT_SessionHeld(s));
    if (s->resend == HTTP_RESEND_BODY) {
        BodyProcess(s);
        return;
    }
    u32 d = Analyse(s);
    if (s->magic != HTTP_SESSION_MAGIC) {
        return;
    }
    switch (d) {
    case HTTP_AUTH_PROCEED:
        s->resend = HTTP_RESEND_BODY;
        BodyProcess(s);
        break;
    case HTTP_AUTH_RESEND: {
        int status = Status(s);
        if (status == STATUS_UNAUTHORIZED) {
            s->auth401++;
        } else if (status == STATUS_PROXY_AUTH || status == STATUS_PARTIAL) {
            s->auth407++;
        }
        if ((s->parseState == HTTP_PARSE_BODY && IsMethod(s, "HEAD")) || s->chunked ||
            s->parseState == HTTP_PARSE_DONE) {
            BodyProcess(s);
        }
        break;
    }
    case HTTP_AUTH_REFUSED:
        s->responsesDone++;
        s->resend = HTTP_RESEND_NONE;
        Report(s, Status(s) == STATUS_PROXY_AUTH ? JQW_HTTP_CLT_PROXY_AUTH_FAIL : JQW_HTTP_CLT_AUTH_FAIL);
        break;
    case HTTP_AUTH_NOTHING:
        break;
    default:
        s->responsesDone++;
        s->redirectCount = 0;
        Report(s, JQW_HTTP_CLT_PROCESS_FAIL);
        break;
    }
}
