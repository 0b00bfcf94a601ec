/*
 * Text handling of the HTTP client: URL splitting, numeric-host tests and
 * name resolution for the session code and the TLS layer, the response head
 * parser over the session's receive window, the line and hex helpers of the
 * chunk decoder, and the MIME type table. Everything here works on lengths:
 * the receive window is not terminated, so no scan leaves [start, fill).
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "jqw_http_msg.h"

#include "http_client_internal.h"
#include "https_internal.h"
#include "nuvi_common.h"
#include "nuvi_hex.h"
#include "nuvi_socket.h"
#include "os_mem.h"
#include "secbnd.h"

#define HTTP_ERR_PARA 0x12000002u
#define HTTP_ERR_NOMEM 0x12000003u
#define HTTP_ERR_DNS 0x12000010u

#define HTTP_PORT_MAX 65535u
#define HTTP_INADDR_NONE 0xFFFFFFFFu
/* A numeric IPv4 text in any inet_addr form is shorter than this. */
#define HTTP_IPV4_TEXT_MAX 17u
#define HTTP_MIME_EXT_BUF 30u

static int isBlank(char c)
{
    return c == ' ' || c == '\t';
}

static int isLineEnd(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

static char *dupRange(const char *text, u32 len)
{
    char *copy = (char *)OsMemMalloc(len + 1);
    if (copy == NULL) {
        return NULL;
    }
    if (len > 0 && memcpy_s(copy, len + 1, text, len) != 0) {
        OsMemFree(copy);
        return NULL;
    }
    copy[len] = '\0';
    return copy;
}

/* ---- URLs ---- */

/* Control characters never belong in a URL; a CR or LF would end up in a
 * request head. */
static int hasControlChar(const char *text)
{
    for (; *text != '\0'; text++) {
        unsigned char c = (unsigned char)*text;
        if (c < 0x20 || c == 0x7f) {
            return 1;
        }
    }
    return 0;
}

/* Decimal port in [text, end): an empty text keeps the default. */
static int parsePort(const char *text, const char *end, u16 *port)
{
    u32 value = 0;
    if (text == end) {
        return 0;
    }
    for (; text < end; text++) {
        if (*text < '0' || *text > '9') {
            return -1;
        }
        value = value * 10u + (u32)(*text - '0');
        if (value > HTTP_PORT_MAX) {
            return -1;
        }
    }
    *port = (u16)value;
    return 0;
}

u32 HTTP_ParseUri(const char *url, char **host, u16 *port, char **path, u32 *ipv6)
{
    const char *rest = url;
    const char *authEnd;
    const char *hostStart;
    const char *hostEnd;
    const char *after;
    const char *colon;
    u16 portValue;
    u32 v6 = 0;
    char *hostCopy;

    if (url == NULL || host == NULL || port == NULL || hasControlChar(url)) {
        return HTTP_ERR_PARA;
    }
    if (PLOV_StriNCmp(url, "https://", 8) == 0) {
        rest = url + 8;
        portValue = HTTP_TLS_DEFAULT_PORT;
    } else {
        if (PLOV_StrStr(url, "://") != NULL) {
            if (PLOV_StriNCmp(url, "http://", 7) != 0) {
                return HTTP_ERR_PARA;
            }
            rest = url + 7;
        }
        portValue = HTTP_DEFAULT_PORT;
    }

    /* The host and port end at the first "/"; a ":" in the path is no port. */
    authEnd = PLOV_StrChr(rest, '/');
    if (authEnd == NULL) {
        authEnd = rest + strlen(rest);
    }
    if (rest[0] == '[') {
        hostStart = rest + 1;
        hostEnd = (const char *)memchr(hostStart, ']', (size_t)(authEnd - hostStart));
        if (hostEnd == NULL) {
            return HTTP_ERR_PARA;
        }
        after = hostEnd + 1;
        if (after != authEnd && *after != ':') {
            return HTTP_ERR_PARA;
        }
        v6 = 1;
    } else {
        hostStart = rest;
        after = rest;
        hostEnd = NULL;
    }
    colon = (const char *)memchr(after, ':', (size_t)(authEnd - after));
    if (hostEnd == NULL) {
        hostEnd = (colon != NULL) ? colon : authEnd;
    }
    if (hostEnd == hostStart) {
        return HTTP_ERR_PARA;
    }
    if (colon != NULL && parsePort(colon + 1, authEnd, &portValue) != 0) {
        return HTTP_ERR_PARA;
    }

    hostCopy = dupRange(hostStart, (u32)(hostEnd - hostStart));
    if (hostCopy == NULL) {
        return HTTP_ERR_NOMEM;
    }
    if (path != NULL) {
        *path = NULL;
        if (*authEnd == '/') {
            *path = dupRange(authEnd, (u32)strlen(authEnd));
            if (*path == NULL) {
                OsMemFree(hostCopy);
                return HTTP_ERR_NOMEM;
            }
        }
    }
    *host = hostCopy;
    *port = portValue;
    if (ipv6 != NULL) {
        *ipv6 = v6;
    }
    return 0;
}

/* ---- host names ---- */

u32 HTTP_IsHostName(const char *text)
{
    struct in6_addr a6;
    struct in_addr a4;

    if (text == NULL) {
        return 1;
    }
    if (PLOV_Inet_Pton(AF_INET6, text, &a6) == 1 || PLOV_Inet_Pton(AF_INET, text, &a4) == 1) {
        return 0;
    }
    if (strlen(text) < HTTP_IPV4_TEXT_MAX && PLOV_InetAddr(text) != HTTP_INADDR_NONE) {
        return 0;
    }
    return 1;
}

static u32 resolveBySystem(const char *host, JQW_HTTP_S_ADDR *out)
{
    struct addrinfo hints;
    PLOV_AddrInfo *list = NULL;
    u32 ret = HTTP_ERR_DNS;

    (void)memset_s(&hints, sizeof(hints), 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (PLOV_GetAddrInfo(host, "0", &hints, &list) != 0 || list == NULL || list->ai_addr == NULL) {
        PLOV_FreeAddrInfo(list);
        return HTTP_ERR_DNS;
    }
    if (list->ai_family == AF_INET && list->ai_addrlen >= sizeof(struct sockaddr_in)) {
        const struct sockaddr_in *sin = (const struct sockaddr_in *)(const void *)list->ai_addr;
        out->family = JQW_HTTP_ADDR_FAMILY_IPV4;
        if (memcpy_s(out->addr, sizeof(out->addr), &sin->sin_addr, sizeof(sin->sin_addr)) == 0) {
            ret = 0;
        }
    } else if (list->ai_family == FQZ_Socket_Get_AF_INET6() && list->ai_addrlen >= sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6 *sin6 = (const struct sockaddr_in6 *)(const void *)list->ai_addr;
        out->family = JQW_HTTP_ADDR_FAMILY_IPV6;
        if (memcpy_s(out->addr, sizeof(out->addr), &sin6->sin6_addr, sizeof(sin6->sin6_addr)) == 0) {
            ret = 0;
        }
    }
    PLOV_FreeAddrInfo(list);
    return ret;
}

u32 NetUtil_GetIPByChar(JQW_HTTP_PFN_SESSION_DNS sessionResolver, const char *host, u32 ipv6,
                        JQW_HTTP_S_ADDR *out, u32 *numeric)
{
    if (host == NULL || out == NULL) {
        return HTTP_ERR_PARA;
    }
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    if (numeric != NULL) {
        *numeric = 1;
    }

    if (HTTP_IsHostName(host) != 0) {
        JQW_HTTP_PFN_GETHOSTBYNAME global = g_pfnHTTPGetHostByName;
        u32 ret;
        if (sessionResolver != NULL) {
            ret = (sessionResolver(host, out, global) == 0) ? 0 : HTTP_ERR_DNS;
        } else if (global != NULL) {
            ret = (global(host, out) == 0) ? 0 : HTTP_ERR_DNS;
        } else {
            ret = resolveBySystem(host, out);
        }
        if (ret != 0) {
            return ret;
        }
        if (numeric != NULL) {
            *numeric = 0;
        }
        return 0;
    }

    if (ipv6 == 1) {
        if (PLOV_Inet_Pton(AF_INET6, host, out->addr) != 1) {
            return HTTP_ERR_DNS;
        }
        out->family = JQW_HTTP_ADDR_FAMILY_IPV6;
        return 0;
    }
    {
        struct in_addr a4;
        u32 a;
        if (PLOV_Inet_Pton(AF_INET, host, &a4) == 1) {
            a = a4.s_addr;
        } else {
            /* inet_addr forms ("127.1", "0x7f000001"); an IPv6 text without
             * the IPv6 flag has no IPv4 value and fails here. */
            a = PLOV_InetAddr(host);
            if (a == HTTP_INADDR_NONE) {
                return HTTP_ERR_DNS;
            }
        }
        out->family = JQW_HTTP_ADDR_FAMILY_IPV4;
        (void)memcpy_s(out->addr, sizeof(out->addr), &a, sizeof(a));
    }
    return 0;
}

/* ---- message heads ---- */

void LibStrHTTP_DestructPacket(JQW_HTTP_S_PACKET *packet)
{
    JQW_HTTP_S_FIELD *field;

    if (packet == NULL) {
        return;
    }
    field = packet->fields;
    while (field != NULL) {
        JQW_HTTP_S_FIELD *next = field->next;
        OsMemFree(field);
        field = next;
    }
    OsMemFree(packet);
}

/* Offset of the first "\r\n\r\n" in text[0, len), or len when there is none. */
static u32 findHeadEnd(const char *text, u32 len)
{
    u32 i;
    for (i = 0; i + 4 <= len; i++) {
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n') {
            return i;
        }
    }
    return len;
}

static int containsLastChunk(const char *text, u32 len)
{
    static const char mark[] = "\r\n0\r\n";
    const u32 markLen = sizeof(mark) - 1;
    u32 i;
    for (i = 0; i + markLen <= len; i++) {
        if (memcmp(text + i, mark, markLen) == 0) {
            return 1;
        }
    }
    return 0;
}

/* Words of the first line, split at blanks. */
typedef struct {
    u32 pos[3];
    u32 len[3];
    u32 lastPos;
    u32 lastLen;
    u32 count;
} HeadWords;

static void splitWords(const char *base, u32 lineLen, HeadWords *words)
{
    u32 i = 0;
    (void)memset_s(words, sizeof(*words), 0, sizeof(*words));
    while (i < lineLen) {
        u32 begin;
        while (i < lineLen && isBlank(base[i])) {
            i++;
        }
        if (i == lineLen) {
            break;
        }
        begin = i;
        while (i < lineLen && !isBlank(base[i])) {
            i++;
        }
        if (words->count < 3) {
            words->pos[words->count] = begin;
            words->len[words->count] = i - begin;
        }
        words->lastPos = begin;
        words->lastLen = i - begin;
        words->count++;
    }
}

/* The part of a version word after its last "/" (the whole word without one). */
static void setVersion(JQW_HTTP_S_PACKET *packet, const char *base, u32 pos, u32 len)
{
    u32 i;
    for (i = len; i > 0; i--) {
        if (base[pos + i - 1] == '/') {
            break;
        }
    }
    packet->versionPos = pos + i;
    packet->versionLen = len - i;
}

static int parseStatusCode(const char *text, u32 len, i32 *status)
{
    i32 value = 0;
    u32 i;
    if (len == 0 || len > 3) {
        return -1;
    }
    for (i = 0; i < len; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    *status = value;
    return 0;
}

static int parseFirstLine(JQW_HTTP_S_PACKET *packet, const char *base, u32 lineLen)
{
    HeadWords words;

    splitWords(base, lineLen, &words);
    if (words.count >= 1 && words.len[0] >= 5 && memcmp(base + words.pos[0], "HTTP/", 5) == 0) {
        if (words.count < 3 || parseStatusCode(base + words.pos[1], words.len[1], &packet->status) != 0) {
            return -1;
        }
        setVersion(packet, base, words.pos[0], words.len[0]);
        packet->reasonPos = words.pos[2];
        packet->reasonLen = words.len[2];
    } else {
        if (words.count < 2) {
            return -1;
        }
        packet->status = -1;
        setVersion(packet, base, words.lastPos, words.lastLen);
    }
    packet->firstPos = words.pos[0];
    packet->firstLen = words.len[0];
    packet->secondPos = words.pos[1];
    packet->secondLen = words.len[1];
    return 0;
}

/* Field lines of base[from, end), each ending in CR LF. */
static int parseFields(JQW_HTTP_S_PACKET *packet, const char *base, u32 from, u32 end)
{
    JQW_HTTP_S_FIELD **tail = &packet->fields;
    u32 pos = from;

    while (pos < end) {
        u32 lineEnd = pos;
        u32 colon;
        u32 vBegin;
        u32 vEnd;
        JQW_HTTP_S_FIELD *field;

        while (lineEnd + 1 < end && !(base[lineEnd] == '\r' && base[lineEnd + 1] == '\n')) {
            lineEnd++;
        }
        if (lineEnd + 1 >= end) {
            lineEnd = end; /* the last line: end is its CR */
        }
        colon = pos;
        while (colon < lineEnd && base[colon] != ':') {
            colon++;
        }
        if (colon == lineEnd || colon == pos) {
            return -1;
        }
        vBegin = colon + 1;
        vEnd = lineEnd;
        while (vBegin < vEnd && isBlank(base[vBegin])) {
            vBegin++;
        }
        while (vEnd > vBegin && isBlank(base[vEnd - 1])) {
            vEnd--;
        }
        field = (JQW_HTTP_S_FIELD *)OsMemMallocSetNull(sizeof(*field));
        if (field == NULL) {
            return -1;
        }
        field->namePos = pos;
        field->nameLen = colon - pos;
        field->valuePos = vBegin;
        field->valueLen = vEnd - vBegin;
        *tail = field;
        tail = &field->next;
        packet->fieldCount++;
        pos = lineEnd + 2;
    }
    return 0;
}

static int parseContentLength(const char *text, u32 len, u32 *value)
{
    u64 v = 0;
    u32 i;
    if (len == 0) {
        return -1;
    }
    for (i = 0; i < len; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        v = v * 10u + (u64)(text[i] - '0');
        if (v > 0xFFFFFFFFu) {
            return -1;
        }
    }
    *value = (u32)v;
    return 0;
}

static u32 headInvalid(JQW_HTTP_S_PACKET *packet, u32 *start, u32 *fill)
{
    LibStrHTTP_DestructPacket(packet);
    *fill = *start;
    return HTTP_HEAD_INVALID;
}

u32 HTTP_ReadHeader(char *window, u32 size, u32 *start, u32 *fill, JQW_HTTP_S_PACKET **packet,
                    const char *method)
{
    JQW_HTTP_S_PACKET *pkt;
    const JQW_HTTP_S_FIELD *field;
    char *base;
    u32 avail;
    u32 end;
    u32 firstLineEnd;

    if (window == NULL || start == NULL || fill == NULL || packet == NULL || *fill > size || *start > *fill) {
        return HTTP_HEAD_INVALID;
    }
    base = window + *start;
    avail = *fill - *start;
    end = findHeadEnd(base, avail);
    if (end == avail) {
        if (avail > HTTP_HEAD_MAX) {
            LibStrHTTP_DestructPacket(*packet);
            *packet = NULL;
            *fill = *start;
            return HTTP_HEAD_INVALID;
        }
        return HTTP_HEAD_INCOMPLETE;
    }

    LibStrHTTP_DestructPacket(*packet);
    *packet = NULL;
    pkt = (JQW_HTTP_S_PACKET *)OsMemMallocSetNull(sizeof(*pkt));
    if (pkt == NULL) {
        *fill = *start;
        return HTTP_HEAD_INVALID;
    }
    pkt->headBase = base;
    pkt->headLength = end + 4;

    firstLineEnd = 0;
    while (firstLineEnd < end && !(base[firstLineEnd] == '\r' && base[firstLineEnd + 1] == '\n')) {
        firstLineEnd++;
    }
    if (parseFirstLine(pkt, base, firstLineEnd) != 0 ||
        (firstLineEnd < end && parseFields(pkt, base, firstLineEnd + 2, end) != 0)) {
        return headInvalid(pkt, start, fill);
    }

    for (field = pkt->fields; field != NULL; field = field->next) {
        const char *name = base + field->namePos;
        const char *value = base + field->valuePos;
        if (method != NULL && PLOV_StriCmp(method, "HEAD") == 0) {
            *start += pkt->headLength;
            *packet = pkt;
            return HTTP_HEAD_COMPLETE;
        }
        if (field->nameLen == 14 && PLOV_StriNCmp(name, "content-length", 14) == 0) {
            u32 bodyAvail = avail - pkt->headLength;
            if (parseContentLength(value, field->valueLen, &pkt->contentLength) != 0) {
                return headInvalid(pkt, start, fill);
            }
            pkt->body = base + pkt->headLength;
            *packet = pkt;
            if (bodyAvail < pkt->contentLength) {
                *start += pkt->headLength;
                return HTTP_HEAD_BODY_DUE;
            }
            *start += pkt->headLength + pkt->contentLength;
            pkt->bodyReceived = pkt->contentLength;
            return HTTP_HEAD_COMPLETE;
        }
        if (field->nameLen >= 17 && PLOV_StriNCmp(name, "Transfer-Encoding", 17) == 0 && field->valueLen >= 7 &&
            PLOV_StriNCmp(value, "chunked", 7) == 0) {
            pkt->chunked = 1;
            *start += pkt->headLength;
            *packet = pkt;
            return containsLastChunk(base + pkt->headLength, avail - pkt->headLength) ? HTTP_HEAD_COMPLETE
                                                                                       : HTTP_HEAD_BODY_DUE;
        }
    }
    *packet = pkt;
    return HTTP_HEAD_COMPLETE;
}

/* ---- lines and numbers ---- */

u32 HTTP_GetLineLength(const char *text)
{
    u32 n = 0;
    if (text == NULL) {
        return 0;
    }
    while (!isLineEnd(text[n])) {
        n++;
    }
    return n;
}

u32 HTTP_GetStrLength(char **cursor)
{
    const char *text;
    u32 n = 0;
    if (cursor == NULL || *cursor == NULL) {
        return 0;
    }
    text = *cursor;
    while (!isLineEnd(text[n]) && !isBlank(text[n])) {
        n++;
    }
    return n;
}

char *HTTP_GetNextLine(char **cursor)
{
    char *p;
    if (cursor == NULL || *cursor == NULL) {
        return NULL;
    }
    p = *cursor;
    while (*p != '\0') {
        if (*p == '\r') {
            p++;
            if (*p == '\n') {
                p++;
            }
            break;
        }
        if (*p == '\n') {
            p++;
            if (*p == '\r') {
                p++;
            }
            break;
        }
        p++;
    }
    *cursor = p;
    return p;
}

i32 HTTP_HexStrToInteger(const char *text, i32 maxDigits)
{
    u32 value = 0;
    u32 width;
    u32 i;

    if (text == NULL) {
        return -1;
    }
    if (maxDigits < 1) {
        return 0;
    }
    width = HTTP_GetStrLength((char **)&text);
    if (width == 0) {
        return -1;
    }
    for (i = 0; i < width; i++) {
        u32 digit = 0;
        if (i < (u32)maxDigits) {
            int d = NuviHexDigit(text[i]);
            if (d < 0) {
                return -1;
            }
            digit = (u32)d;
        }
        value = value * 16u + digit; /* wraps like the 32-bit value it is */
    }
    return (i32)value;
}

void httpCvtHex(const u8 *in, char *out, u32 inLen, u32 terminatorAt)
{
    static const char digits[] = "0123456789abcdef";
    u32 i;
    if (in == NULL || out == NULL) {
        return;
    }
    for (i = 0; i < inLen; i++) {
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 0x0f];
    }
    out[terminatorAt] = '\0';
}

/* ---- credentials, cipher names, statistics ---- */

static int authTextOk(const char *text)
{
    return text != NULL && strlen(text) <= HTTP_AUTH_TEXT_MAX;
}

u32 HTTP_AuthCopy(JQW_HTTP_S_AUTH_PAIR *out, const JQW_HTTP_S_AUTH_PAIR *in)
{
    char *user;
    char *password;
    u32 pwLen;

    if (out == NULL || in == NULL || !authTextOk(in->user) || !authTextOk(in->password)) {
        return HTTP_ERR_PARA;
    }
    user = dupRange(in->user, (u32)strlen(in->user));
    pwLen = (u32)strlen(in->password);
    password = dupRange(in->password, pwLen);
    if (user == NULL || password == NULL) {
        if (password != NULL) {
            (void)memset_s(password, pwLen + 1, 0, pwLen + 1);
            OsMemFree(password);
        }
        if (user != NULL) {
            OsMemFree(user);
        }
        return HTTP_ERR_NOMEM;
    }
    out->user = user;
    out->password = password;
    return 0;
}

const char *HTTP_GetCipherTextById(u32 id)
{
    u32 i;
    for (i = 0; i < HTTPS_CIPHER_COUNT; i++) {
        if (gstHttpsCiphers[i].id == id) {
            return gstHttpsCiphers[i].name;
        }
    }
    return NULL;
}

void HTTP_STAT(u32 id)
{
    (void)id;
}

/* ---- MIME types ---- */

typedef struct {
    const char *mime;
    const char *ext;
} MimeTypeExtension;

static const MimeTypeExtension g_stMineTypeExtension[] = {
    {"audio/mpeg", ".mp3"},      {"audio/x-ms-wma", ".wma"},  {"audio/wav", ".wav"},
    {"audio/lpcm", ".lpcm"},     {"audio/x-ogg", ".ogg"},     {"audio/x-ms-asx", ".asx"},
    {"video/x-ms-asf", ".asf"},  {"video/x-ms-wmv", ".wmv"},  {"video/mpeg2", ".mpeg2"},
    {"video/quicktime", ".mov"}, {"image/jpg", ".jpg"},       {"image/png", ".png"},
    {"image/gif", ".gif"},       {"image/tif", ".tif"},       {"image/jpeg", ".jpeg"},
    {"image/bmp", ".bmp"},       {"audio/x-mpegurl", ".m3u"}, {"text/plain", ".txt"},
};
#define MIME_TABLE_SIZE (sizeof(g_stMineTypeExtension) / sizeof(g_stMineTypeExtension[0]))
NUVI_STATIC_ASSERT(MIME_TABLE_SIZE == 18, "18 MIME pairs");

const char *FileExtensionToMimeType(const char *ext)
{
    char dotted[HTTP_MIME_EXT_BUF + 1];
    const char *key = ".";
    size_t i;

    if (ext != NULL) {
        if (ext[0] == '.') {
            key = ext;
        } else {
            dotted[0] = '.';
            if (strcpy_s(dotted + 1, HTTP_MIME_EXT_BUF, ext) != 0) {
                return "application/octet-stream"; /* longer than any known extension */
            }
            key = dotted;
        }
    }
    for (i = 0; i < MIME_TABLE_SIZE; i++) {
        if (PLOV_StriCmp(key, g_stMineTypeExtension[i].ext) == 0) {
            return g_stMineTypeExtension[i].mime;
        }
    }
    return "application/octet-stream";
}

const char *MimeTypeToFileExtension(const char *mime)
{
    size_t i;
    if (mime != NULL) {
        for (i = 0; i < MIME_TABLE_SIZE; i++) {
            if (PLOV_StriCmp(mime, g_stMineTypeExtension[i].mime) == 0) {
                return g_stMineTypeExtension[i].ext;
            }
        }
    }
    return ".bin";
}

char *GetFileExtensionFromFileName(const char *name)
{
    const char *dot;
    if (name == NULL || name[0] == '\0') {
        return NULL;
    }
    dot = PLOV_StrrChr(name, '.');
    if (dot == NULL || dot == name) {
        return NULL;
    }
    return (char *)dot + 1;
}

char *GetFileNameFromFullPath(const char *path, u32 copy)
{
    const char *slash;
    const char *name;
    if (path == NULL) {
        return NULL;
    }
    slash = PLOV_StrrChr(path, '/');
    name = (slash == NULL || slash == path) ? path : slash + 1;
    if (copy != 0) {
        return dupRange(name, (u32)strlen(name));
    }
    return (char *)name;
}
