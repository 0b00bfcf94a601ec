/*
 * Plain text handling of the HTTP client: URL splitting, host names and
 * their resolution, the response head parser over a receive window, the
 * line and number helpers of the chunk decoder, and the MIME type table.
 * Nothing here keeps state between calls. Texts handed out come from the
 * monitored allocator (OsMemMalloc) and are freed by the caller with
 * OsMemFree.
 */
#ifndef JQW_HTTP_MSG_H
#define JQW_HTTP_MSG_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define JQW_HTTP_ADDR_FAMILY_IPV4 0u
#define JQW_HTTP_ADDR_FAMILY_IPV6 1u

/* A resolved address: an IPv4 address sits in the first four bytes, in
 * network order. */
typedef struct {
    u32 family; /* 0 IPv4, 1 IPv6 */
    u32 reserved;
    u8 addr[16];
} JQW_HTTP_S_ADDR;
NUVI_STATIC_ASSERT(sizeof(JQW_HTTP_S_ADDR) == 24, "JQW_HTTP_S_ADDR is 24 bytes");

/* Name resolvers: 0 with the address stored, anything else a failure. */
typedef int (*JQW_HTTP_PFN_GETHOSTBYNAME)(const char *host, JQW_HTTP_S_ADDR *out);
typedef int (*JQW_HTTP_PFN_SESSION_DNS)(const char *host, JQW_HTTP_S_ADDR *out, JQW_HTTP_PFN_GETHOSTBYNAME global);

/* One header field of a parsed head; positions are offsets from the head
 * base, texts are not terminated in place. */
typedef struct JQW_HTTP_S_FIELD {
    u32 namePos;
    u32 nameLen;
    u32 valuePos;
    u32 valueLen;
    struct JQW_HTTP_S_FIELD *next; /* the next field of the head, null after the last */
} JQW_HTTP_S_FIELD;

/* A parsed message head. Every position is an offset from headBase, the
 * head's first byte in the receive window; the texts stay in the window. */
typedef struct {
    u32 firstPos;      /* first word of the first line: the method of a request */
    u32 firstLen;
    u32 secondPos;     /* second word: the target of a request */
    u32 secondLen;
    i32 status;        /* status code of a response, -1 for a request */
    u32 reasonPos;     /* third word of a status line */
    u32 reasonLen;
    u32 versionPos;    /* text after the last "/" of the version word ("1.1") */
    u32 versionLen;
    char *body;        /* start of a Content-Length body in the window, else null */
    u32 contentLength; /* Content-Length value, 0 when there is none */
    char *headBase;
    u32 chunked;       /* 1 when the body is chunked */
    u32 bodyReceived;  /* body bytes counted so far */
    u32 headLength;    /* bytes from headBase to the body, the empty line included */
    JQW_HTTP_S_FIELD *fields; /* in the order of the head */
    u32 fieldCount;
} JQW_HTTP_S_PACKET;

/* Results of HTTP_ReadHeader. */
#define HTTP_HEAD_INCOMPLETE 0u
#define HTTP_HEAD_BODY_DUE 1u
#define HTTP_HEAD_COMPLETE 2u
#define HTTP_HEAD_INVALID 3u

/* A head that has not ended after this many bytes is refused. */
#define HTTP_HEAD_MAX 4096u

#define HTTP_DEFAULT_PORT 80u
#define HTTP_TLS_DEFAULT_PORT 443u

/* host and path receive new texts (path may be null: then no path is
 * returned); the host is stored without brackets. ipv6 is optional.
 * 0, 0x12000002 for a bad URL, 0x12000003 out of memory. */
NUVI_API u32 HTTP_ParseUri(const char *url, char **host, u16 *port, char **path, u32 *ipv6);
/* 0 for a numeric IPv4 or IPv6 address, 1 for a name. */
NUVI_API u32 HTTP_IsHostName(const char *text);
/* Resolves host into out; numeric receives 1 for a numeric host, 0 for a
 * name. A name goes to the session resolver when given, else to the global
 * resolver of the client library when set, else to the system resolver.
 * 0, 0x12000002 (null host or out), 0x12000010 (resolution failed). */
NUVI_API u32 NetUtil_GetIPByChar(JQW_HTTP_PFN_SESSION_DNS sessionResolver, const char *host, u32 ipv6,
                                 JQW_HTTP_S_ADDR *out, u32 *numeric);

/*
 * Looks for a complete head in window[*start, *fill) (the window holds size
 * bytes). The previous *packet is freed and replaced. Results: 0 head not
 * complete yet; 1 head parsed and body bytes still due (*start past the
 * head); 2 message complete (*start past the head and a Content-Length
 * body); 3 invalid head (*fill set back to *start, *packet null).
 * method is the request's method ("HEAD" answers have no body).
 */
NUVI_API u32 HTTP_ReadHeader(char *window, u32 size, u32 *start, u32 *fill, JQW_HTTP_S_PACKET **packet,
                             const char *method);
/* Frees the fields and the packet; null is ignored. */
NUVI_API void LibStrHTTP_DestructPacket(JQW_HTTP_S_PACKET *packet);

/* Characters before the first NUL, CR or LF; 0 for null. */
NUVI_API u32 HTTP_GetLineLength(const char *text);
/* Characters from *cursor before the first NUL, CR, LF or blank; 0 for null. */
NUVI_API u32 HTTP_GetStrLength(char **cursor);
/* Moves *cursor to the start of the next line and returns it: past the
 * first CR (and one LF after it) or LF (and one CR after it); at a NUL the
 * cursor stays. Null for a null cursor. */
NUVI_API char *HTTP_GetNextLine(char **cursor);
/* Value of the hexadecimal token at text (it ends at a NUL, CR, LF or
 * blank); only the first maxDigits digits are read and later ones count as
 * zeros. -1 for a null or empty token or a non-digit among those read; 0
 * when maxDigits is below 1. */
NUVI_API i32 HTTP_HexStrToInteger(const char *text, i32 maxDigits);
/* Two lower-case hex digits per input byte; out[terminatorAt] = 0. out must
 * hold 2 * inLen characters and the terminator. */
NUVI_API void httpCvtHex(const u8 *in, char *out, u32 inLen, u32 terminatorAt);

/* A user name and a password. */
typedef struct {
    char *user;
    char *password;
} JQW_HTTP_S_AUTH_PAIR;
#define HTTP_AUTH_TEXT_MAX 256u
/* Stores new copies of both texts in out (its previous texts are not
 * touched); 0, 0x12000002 when a text is missing or longer than 256
 * characters, 0x12000003 out of memory. */
NUVI_API u32 HTTP_AuthCopy(JQW_HTTP_S_AUTH_PAIR *out, const JQW_HTTP_S_AUTH_PAIR *in);

/* OpenSSL's name of a cipher suite id (0x03000000 plus the suite number)
 * known to the TLS layer, or null. */
NUVI_API const char *HTTP_GetCipherTextById(u32 id);
/* Statistics hook; does nothing. */
NUVI_API void HTTP_STAT(u32 id);

/* MIME type of a file extension (with or without its "."), compared in any
 * case; "application/octet-stream" when unknown. */
NUVI_API const char *FileExtensionToMimeType(const char *ext);
/* Extension (with its ".") of a MIME type, compared in any case; ".bin"
 * when unknown. */
NUVI_API const char *MimeTypeToFileExtension(const char *mime);
/* Text after the last "."; null for an empty name, no "." or a name whose
 * last "." is its first character. */
NUVI_API char *GetFileExtensionFromFileName(const char *name);
/* Text after the last "/", or the whole path when it is empty, has no "/"
 * or its only "/" is its first character. With copy nonzero the answer is
 * a new text (null out of memory). */
NUVI_API char *GetFileNameFromFullPath(const char *path, u32 copy);

NUVI_EXTERN_C_END

#endif /* JQW_HTTP_MSG_H */
