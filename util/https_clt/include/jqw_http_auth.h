/*
 * HTTP authentication of the client: given a response head and the
 * session's credentials, decides what the session does next and builds the
 * Authorization or Proxy-Authorization line (Basic, or Digest with MD5 and
 * MD5-sess) that goes with the next request.
 */
#ifndef JQW_HTTP_AUTH_H
#define JQW_HTTP_AUTH_H

#include "nuvi_base.h"
#include "jqw_http_msg.h"

NUVI_EXTERN_C_BEGIN

/* Decision results. */
#define HTTPAUTHOR_NONE 0u          /* no head, or no Digest line could be built */
#define HTTPAUTHOR_PROCEED 902u     /* an ordinary response */
#define HTTPAUTHOR_REFUSED 903u     /* authentication refused or impossible */
#define HTTPAUTHOR_MALFORMED 908u   /* challenge malformed or not supported */
#define HTTPAUTHOR_NOMEM 909u
#define HTTPAUTHOR_RESEND 912u      /* an authorization line is ready; send the request again */
#define HTTPAUTHOR_BAD_USER 915u    /* the user name contains ":" */
#define HTTPAUTHOR_REDIRECT 916u    /* status 301, 302, 303 or 307 */

/*
 * credentialMode: the low byte is the session's credential mode, the flags
 * above it describe the request.
 */
#define HTTPAUTHOR_MODE_MASK 0xFFu
#define HTTPAUTHOR_MODE_PASSWORD 0u  /* user name and password */
#define HTTPAUTHOR_MODE_GIVEN 1u     /* givenText is the complete line to send */
/* The line travels inside TLS to the server that asked (an https request).
 * Never set it for a proxy line: the proxy is reached in clear. */
#define HTTPAUTHOR_FLAG_TLS 0x100u
/* The caller allows Basic credentials to go out without TLS. */
#define HTTPAUTHOR_FLAG_BASIC_CLEAR 0x200u

/* A field of a challenge or of a Digest response: name, size of the name
 * with its terminator, value (a new text, or null when absent). A table
 * ends with an entry whose name is null. */
typedef struct {
    const char *name;
    u32 nameSize;
    char *value;
} HTTPAUTHOR_FIELD;

/*
 * Decides on a response head (status 401, 407 or 206 ask for credentials;
 * 301, 302, 303 and 307 are redirects). attempts: authentication attempts
 * already made for this request. uri: the request path. method: the
 * request's method. body: the body sent (for qop auth-int), may be null.
 * On 912 *line holds a new line (with its CR LF) that the caller owns; the
 * old *line is wiped and freed when a new challenge is answered.
 */
NUVI_API u32 HTTPAuthor_ClientAuthor(const JQW_HTTP_S_PACKET *packet, u32 attempts, const char *user,
                                     const char *password, const char *uri, char **line, const char *method,
                                     const char *body, u32 credentialMode, const char *givenText);
/* Fills the values of table from the name=value pairs of text (values in
 * double quotes may hold "\" escapes). 0, or 1 for a null text, a name
 * longer than 63 characters or a value longer than 255; on 1 every value of
 * the table is freed and cleared. Values are freed with OsMemFree. */
NUVI_API u32 HTTPAuthor_ParseField(const char *text, HTTPAUTHOR_FIELD *table);
/* The Digest response value of the table's realm, nonce, qop, uri, cnonce,
 * nc and algorithm, in lower-case hex (32 characters for MD5, 64 for
 * SHA-256); a new text, or null when user or password is null, the digest
 * is not available or memory runs out. */
NUVI_API char *HTTPAuthor_Calculate(const HTTPAUTHOR_FIELD *responseTable, const char *user, const char *password,
                                    const char *method, const char *body);

NUVI_EXTERN_C_END

#endif /* JQW_HTTP_AUTH_H */
