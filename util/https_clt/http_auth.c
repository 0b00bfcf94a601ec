/*
 * Authentication decisions of the HTTP client. The response code calls
 * HTTPAuthor_ClientAuthor once per response head; for 401, 407 and 206 it
 * picks the challenge (Digest wins over Basic) and builds the complete
 * Authorization or Proxy-Authorization line that the session puts into its
 * next request head. Digest values are computed with OpenSSL's digests.
 * Basic credentials only go out over TLS unless the caller allows more.
 * Every buffer that held a password, a line or an HA1 is wiped before it is
 * freed.
 */
#include <string.h>

#include <openssl/evp.h>

#include "jqw_http_auth.h"

#include "nuvi_common.h"
#include "nuvi_encrypt.h"
#include "os_mem.h"
#include "secbnd.h"

#define AUTH_NAME_MAX 63u
#define AUTH_VALUE_MAX 255u
#define AUTH_CNONCE_LEN 32u
#define AUTH_CNONCE_RANDOM 33u
#define AUTH_NC_FIRST "00000001"

enum { SCHEME_NONE, SCHEME_BASIC, SCHEME_DIGEST };

static int isBlank(char c)
{
    return c == ' ' || c == '\t';
}

static const char *skipBlank(const char *p)
{
    while (isBlank(*p)) {
        p++;
    }
    return p;
}

static char *dupRange(const char *text, u32 len)
{
    char *copy = (char *)OsMemMallocSetNull(len + 1);
    if (copy == NULL) {
        return NULL;
    }
    if (len > 0 && memcpy_s(copy, len + 1, text, len) != 0) {
        OsMemFree(copy);
        return NULL;
    }
    return copy;
}

static void wipeFree(char *text)
{
    if (text != NULL) {
        size_t n = strlen(text) + 1;
        (void)memset_s(text, n, 0, n);
        OsMemFree(text);
    }
}

static int hasLineBreak(const char *text)
{
    for (; text != NULL && *text != '\0'; text++) {
        if ((unsigned char)*text < 0x20 && *text != '\t') {
            return 1;
        }
    }
    return 0;
}

/* ---- field tables ---- */

static HTTPAUTHOR_FIELD *findField(HTTPAUTHOR_FIELD *table, const char *name, u32 nameLen)
{
    for (; table->name != NULL; table++) {
        if (table->nameSize == nameLen + 1 && memcmp(table->name, name, nameLen) == 0) {
            return table;
        }
    }
    return NULL;
}

static const char *fieldValue(const HTTPAUTHOR_FIELD *table, const char *name)
{
    for (; table->name != NULL; table++) {
        if (strcmp(table->name, name) == 0) {
            return table->value;
        }
    }
    return NULL;
}

static void clearTable(HTTPAUTHOR_FIELD *table)
{
    for (; table->name != NULL; table++) {
        wipeFree(table->value);
        table->value = NULL;
    }
}

u32 HTTPAuthor_ParseField(const char *text, HTTPAUTHOR_FIELD *table)
{
    const char *p = text;

    if (text == NULL || table == NULL) {
        return 1;
    }
    while (*p != '\0') {
        const char *name;
        u32 nameLen;
        char value[AUTH_VALUE_MAX + 1];
        u32 valueLen = 0;
        HTTPAUTHOR_FIELD *field;

        p = skipBlank(p);
        name = p;
        while (*p != '\0' && !isBlank(*p) && *p != '=' && *p != ',') {
            p++;
        }
        nameLen = (u32)(p - name);
        if (nameLen > AUTH_NAME_MAX) {
            clearTable(table);
            return 1;
        }
        p = skipBlank(p);
        if (*p == '=') {
            p++;
            p = skipBlank(p);
            if (*p == '"') {
                p++;
                while (*p != '\0' && *p != '"') {
                    if (*p == '\\' && p[1] != '\0') {
                        p++;
                    }
                    if (valueLen == AUTH_VALUE_MAX) {
                        clearTable(table);
                        return 1;
                    }
                    value[valueLen++] = *p++;
                }
                if (*p == '"') {
                    p++;
                }
            } else {
                while (*p != '\0' && *p != ',' && !isBlank(*p)) {
                    if (valueLen == AUTH_VALUE_MAX) {
                        clearTable(table);
                        return 1;
                    }
                    value[valueLen++] = *p++;
                }
            }
        }
        while (*p != '\0' && *p != ',') {
            p++;
        }
        if (*p == ',') {
            p++;
        }
        field = (nameLen > 0) ? findField(table, name, nameLen) : NULL;
        if (field != NULL) {
            char *copy = dupRange(value, valueLen);
            if (copy == NULL) {
                clearTable(table);
                return 1;
            }
            wipeFree(field->value);
            field->value = copy;
        }
    }
    return 0;
}

/* ---- digests ---- */

typedef struct {
    const EVP_MD *md;
    EVP_MD_CTX *ctx;
    u32 hexLen;
} Digest;

/* hex receives hexLen characters and a terminator. */
static int digestParts(Digest *d, const char *const *parts, u32 count, char *hex)
{
    u8 md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    u32 i;
    int ok = EVP_DigestInit_ex(d->ctx, d->md, NULL) == 1;

    for (i = 0; ok && i < count; i++) {
        if (i > 0) {
            ok = EVP_DigestUpdate(d->ctx, ":", 1) == 1;
        }
        if (ok && parts[i][0] != '\0') {
            ok = EVP_DigestUpdate(d->ctx, parts[i], strlen(parts[i])) == 1;
        }
    }
    ok = ok && EVP_DigestFinal_ex(d->ctx, md, &mdLen) == 1 && mdLen * 2 == d->hexLen;
    if (ok) {
        static const char digits[] = "0123456789abcdef";
        for (i = 0; i < mdLen; i++) {
            hex[2 * i] = digits[md[i] >> 4];
            hex[2 * i + 1] = digits[md[i] & 0x0f];
        }
        hex[d->hexLen] = '\0';
    }
    (void)memset_s(md, sizeof(md), 0, sizeof(md));
    return ok ? 0 : -1;
}

static const char *orEmpty(const char *text)
{
    return text != NULL ? text : "";
}

char *HTTPAuthor_Calculate(const HTTPAUTHOR_FIELD *responseTable, const char *user, const char *password,
                           const char *method, const char *body)
{
    char ha1[2 * EVP_MAX_MD_SIZE + 1];
    char ha2[2 * EVP_MAX_MD_SIZE + 1];
    char bodyHash[2 * EVP_MAX_MD_SIZE + 1];
    const char *realm, *nonce, *qop, *uri, *cnonce, *nc, *algorithm;
    Digest d;
    char *response = NULL;
    int ok;

    if (responseTable == NULL || user == NULL || password == NULL) {
        return NULL;
    }
    realm = orEmpty(fieldValue(responseTable, "realm"));
    nonce = orEmpty(fieldValue(responseTable, "nonce"));
    qop = fieldValue(responseTable, "qop");
    uri = orEmpty(fieldValue(responseTable, "uri"));
    cnonce = orEmpty(fieldValue(responseTable, "cnonce"));
    nc = orEmpty(fieldValue(responseTable, "nc"));
    algorithm = orEmpty(fieldValue(responseTable, "algorithm"));
    method = orEmpty(method);

    d.md = (strcmp(algorithm, "SHA-256") == 0 || strcmp(algorithm, "SHA-256-sess") == 0) ? EVP_sha256() : EVP_md5();
    d.ctx = EVP_MD_CTX_new();
    if (d.md == NULL || d.ctx == NULL) {
        EVP_MD_CTX_free(d.ctx);
        return NULL;
    }
    d.hexLen = (u32)EVP_MD_get_size(d.md) * 2;

    {
        const char *a1[] = {user, realm, password};
        ok = digestParts(&d, a1, 3, ha1) == 0;
    }
    if (ok && (strcmp(algorithm, "MD5-sess") == 0 || strcmp(algorithm, "SHA-256-sess") == 0)) {
        char inner[2 * EVP_MAX_MD_SIZE + 1];
        const char *a1s[] = {inner, nonce, cnonce};
        (void)memcpy_s(inner, sizeof(inner), ha1, sizeof(ha1));
        ok = digestParts(&d, a1s, 3, ha1) == 0;
        (void)memset_s(inner, sizeof(inner), 0, sizeof(inner));
    }
    if (ok && qop != NULL && strcmp(qop, "auth-int") == 0) {
        const char *b[] = {orEmpty(body)};
        const char *a2[] = {method, uri, bodyHash};
        ok = digestParts(&d, b, 1, bodyHash) == 0 && digestParts(&d, a2, 3, ha2) == 0;
    } else if (ok) {
        const char *a2[] = {method, uri};
        ok = digestParts(&d, a2, 2, ha2) == 0;
    }
    if (ok) {
        response = (char *)OsMemMallocSetNull(d.hexLen + 1);
        if (response != NULL) {
            const char *withQop[] = {ha1, nonce, nc, cnonce, qop, ha2};
            const char *plain[] = {ha1, nonce, ha2};
            int rc = (qop != NULL) ? digestParts(&d, withQop, 6, response) : digestParts(&d, plain, 3, response);
            if (rc != 0) {
                OsMemFree(response);
                response = NULL;
            }
        }
    }
    EVP_MD_CTX_free(d.ctx);
    (void)memset_s(ha1, sizeof(ha1), 0, sizeof(ha1));
    return response;
}

/* ---- line building ---- */

/* A growing-free text buffer sized in advance; any overflow marks it failed. */
typedef struct {
    char *buf;
    u32 len;
    u32 cap;
    int failed;
} LineBuf;

static void lineAppend(LineBuf *b, const char *text)
{
    size_t n = strlen(text);
    if (b->failed || n >= b->cap - b->len) {
        b->failed = 1;
        return;
    }
    (void)memcpy_s(b->buf + b->len, b->cap - b->len, text, n);
    b->len += (u32)n;
    b->buf[b->len] = '\0';
}

/* A quoted-string: double quotes and backslashes are escaped. */
static void lineAppendQuoted(LineBuf *b, const char *text)
{
    char one[3] = {0};
    lineAppend(b, "\"");
    for (; *text != '\0' && !b->failed; text++) {
        if (*text == '"' || *text == '\\') {
            one[0] = '\\';
            one[1] = *text;
        } else {
            one[0] = *text;
            one[1] = '\0';
        }
        lineAppend(b, one);
    }
    lineAppend(b, "\"");
}

static void lineParam(LineBuf *b, const char *name, const char *value, int quoted)
{
    lineAppend(b, ", ");
    lineAppend(b, name);
    lineAppend(b, "=");
    if (quoted) {
        lineAppendQuoted(b, value);
    } else {
        lineAppend(b, value);
    }
}

static int lineOpen(LineBuf *b, u32 textLen)
{
    b->len = 0;
    b->failed = 0;
    b->cap = textLen * 2 + 256; /* every character escaped, plus the fixed parts */
    b->buf = (char *)OsMemMallocSetNull(b->cap);
    return b->buf != NULL ? 0 : -1;
}

/* ---- Basic ---- */

static const char *findNoCase(const char *text, const char *word)
{
    u32 n = (u32)strlen(word);
    for (; *text != '\0'; text++) {
        if (PLOV_StriNCmp(text, word, n) == 0) {
            return text;
        }
    }
    return NULL;
}

static int basicChallengeOk(const char *challenge)
{
    const char *p = skipBlank(challenge);
    p = findNoCase(p, "realm");
    if (p == NULL) {
        return 0;
    }
    p += 5;
    p = skipBlank(p);
    if (*p == '=') {
        p++;
        p = skipBlank(p);
        if (*p != '"' || PLOV_StrChr(p + 1, '"') == NULL) {
            return 0;
        }
    }
    return 1;
}

static u32 buildBasic(const char *challenge, const char *header, const char *user, const char *password, char **line)
{
    char *pair;
    char *encoded = NULL;
    u32 pairLen;
    i32 encLen;
    LineBuf b;
    u32 ret = HTTPAUTHOR_NOMEM;

    if (!basicChallengeOk(challenge)) {
        return HTTPAUTHOR_MALFORMED;
    }
    if (PLOV_StrChr(user, ':') != NULL) {
        return HTTPAUTHOR_BAD_USER;
    }
    pairLen = (u32)(strlen(user) + 1 + strlen(password));
    pair = (char *)OsMemMallocSetNull(pairLen + 1);
    if (pair == NULL) {
        return HTTPAUTHOR_NOMEM;
    }
    if (sprintf_s(pair, pairLen + 1, "%s:%s", user, password) != (int)pairLen) {
        wipeFree(pair);
        return HTTPAUTHOR_NOMEM;
    }
    encLen = NUVI_BASE64Encode(pair, pairLen, &encoded);
    wipeFree(pair);
    if (encLen <= 0 || encoded == NULL) {
        return HTTPAUTHOR_NOMEM;
    }
    if (lineOpen(&b, (u32)encLen) == 0) {
        lineAppend(&b, header);
        lineAppend(&b, ": Basic ");
        lineAppend(&b, encoded);
        lineAppend(&b, "\r\n");
        if (b.failed) {
            wipeFree(b.buf);
        } else {
            *line = b.buf;
            ret = HTTPAUTHOR_RESEND;
        }
    }
    (void)memset_s(encoded, (size_t)encLen, 0, (size_t)encLen);
    NUVI_BASE64Free(&encoded);
    return ret;
}

/* ---- Digest ---- */

/* The qop value this client answers with: "auth" when offered, else
 * "auth-int"; null when the offer holds neither. */
static const char *chooseQop(const char *offer)
{
    const char *p = offer;
    int hasAuthInt = 0;
    while (*p != '\0') {
        const char *tok;
        u32 n;
        while (*p == ',' || isBlank(*p)) {
            p++;
        }
        tok = p;
        while (*p != '\0' && *p != ',' && !isBlank(*p)) {
            p++;
        }
        n = (u32)(p - tok);
        if (n == 4 && PLOV_StriNCmp(tok, "auth", 4) == 0) {
            return "auth";
        }
        if (n == 8 && PLOV_StriNCmp(tok, "auth-int", 8) == 0) {
            hasAuthInt = 1;
        }
    }
    return hasAuthInt ? "auth-int" : NULL;
}

static char *makeCnonce(void)
{
    u8 random[AUTH_CNONCE_RANDOM];
    char *cnonce;
    u32 i;

    if (NUVI_CPYPT_RealRandom(random, sizeof(random)) != 0) {
        return NULL;
    }
    cnonce = (char *)OsMemMallocSetNull(AUTH_CNONCE_LEN + 1);
    if (cnonce != NULL) {
        for (i = 0; i < AUTH_CNONCE_LEN; i++) {
            u32 v = (u32)random[i] * 36u / 256u;
            cnonce[i] = (char)(v < 10 ? '0' + v : 'a' + (v - 10));
        }
    }
    (void)memset_s(random, sizeof(random), 0, sizeof(random));
    return cnonce;
}

enum { RSP_REALM, RSP_NONCE, RSP_QOP, RSP_USERNAME, RSP_URI, RSP_CNONCE, RSP_NC, RSP_RESPONSE, RSP_ALGORITHM,
       RSP_OPAQUE, RSP_COUNT };

#define AUTH_FIELD(n) {n, sizeof(n), NULL}

static u32 buildDigest(const char *challengeText, const char *header, const char *user, const char *password,
                       const char *uri, const char *method, const char *body, char **line)
{
    HTTPAUTHOR_FIELD challenge[] = {AUTH_FIELD("realm"),  AUTH_FIELD("nonce"),  AUTH_FIELD("qop"),
                                    AUTH_FIELD("algorithm"), AUTH_FIELD("domain"), AUTH_FIELD("opaque"),
                                    AUTH_FIELD("stale"),  {NULL, 0, NULL}};
    HTTPAUTHOR_FIELD rsp[] = {AUTH_FIELD("realm"),  AUTH_FIELD("nonce"),    AUTH_FIELD("qop"),
                              AUTH_FIELD("username"), AUTH_FIELD("uri"),  AUTH_FIELD("cnonce"),
                              AUTH_FIELD("nc"),     AUTH_FIELD("response"), AUTH_FIELD("algorithm"),
                              AUTH_FIELD("opaque"), {NULL, 0, NULL}};
    const char *realm, *nonce, *qopOffer, *algorithm, *opaque, *qop = NULL;
    char *cnonce = NULL;
    char *response = NULL;
    u32 ret = HTTPAUTHOR_NONE;

    if (HTTPAuthor_ParseField(challengeText, challenge) != 0) {
        return HTTPAUTHOR_MALFORMED;
    }
    realm = challenge[0].value;
    nonce = challenge[1].value;
    qopOffer = challenge[2].value;
    algorithm = challenge[3].value;
    opaque = challenge[5].value;
    if (realm == NULL || nonce == NULL || hasLineBreak(realm) || hasLineBreak(nonce) || hasLineBreak(opaque) ||
        hasLineBreak(user) || hasLineBreak(uri) ||
        (algorithm != NULL && strcmp(algorithm, "MD5-sess") != 0 && strcmp(algorithm, "MD5") != 0)) {
        ret = HTTPAUTHOR_MALFORMED;
        goto out;
    }
    if (qopOffer != NULL) {
        qop = chooseQop(qopOffer);
        if (qop == NULL) {
            ret = HTTPAUTHOR_MALFORMED;
            goto out;
        }
        cnonce = makeCnonce();
        if (cnonce == NULL) {
            ret = HTTPAUTHOR_MALFORMED;
            goto out;
        }
    }

    /* The response table points into the challenge and the session; only
     * cnonce and response are its own. */
    rsp[RSP_REALM].value = (char *)realm;
    rsp[RSP_NONCE].value = (char *)nonce;
    rsp[RSP_QOP].value = (char *)qop;
    rsp[RSP_USERNAME].value = (char *)user;
    rsp[RSP_URI].value = (char *)uri;
    rsp[RSP_CNONCE].value = cnonce;
    rsp[RSP_NC].value = (qop != NULL) ? (char *)AUTH_NC_FIRST : NULL;
    rsp[RSP_ALGORITHM].value = (char *)algorithm;
    rsp[RSP_OPAQUE].value = (char *)opaque;
    response = HTTPAuthor_Calculate(rsp, user, password, method, body);

    if (user != NULL && uri != NULL && response != NULL) {
        LineBuf b;
        u32 textLen = (u32)(strlen(user) + strlen(realm) + strlen(nonce) + strlen(uri) + strlen(response) +
                            (opaque != NULL ? strlen(opaque) : 0) + (cnonce != NULL ? strlen(cnonce) : 0));
        if (lineOpen(&b, textLen) != 0) {
            ret = HTTPAUTHOR_NOMEM;
            goto out;
        }
        lineAppend(&b, header);
        lineAppend(&b, ": Digest username=");
        lineAppendQuoted(&b, user);
        lineParam(&b, "realm", realm, 1);
        if (qop != NULL) {
            lineParam(&b, "qop", qop, strcmp(qop, "auth-int") != 0);
        }
        if (algorithm != NULL) {
            lineParam(&b, "algorithm", algorithm, 1);
        }
        lineParam(&b, "uri", uri, 1);
        lineParam(&b, "nonce", nonce, 1);
        if (opaque != NULL) {
            lineParam(&b, "opaque", opaque, 1);
        }
        if (qop != NULL) {
            lineParam(&b, "nc", AUTH_NC_FIRST, 0);
            lineParam(&b, "cnonce", cnonce, 1);
        }
        lineParam(&b, "response", response, 1);
        lineAppend(&b, "\r\n");
        if (b.failed) {
            wipeFree(b.buf);
            ret = HTTPAUTHOR_NOMEM;
        } else {
            *line = b.buf;
            ret = HTTPAUTHOR_RESEND;
        }
    }

out:
    wipeFree(cnonce);
    wipeFree(response);
    clearTable(challenge);
    return ret;
}

/* ---- decision ---- */

/* The last Basic or Digest challenge among the fields named fieldName;
 * Digest wins over Basic. *text receives a copy of what follows the scheme. */
static u32 pickChallenge(const JQW_HTTP_S_PACKET *packet, const char *fieldName, int *scheme, char **text)
{
    const JQW_HTTP_S_FIELD *field;
    u32 nameLen = (u32)strlen(fieldName);

    *scheme = SCHEME_NONE;
    *text = NULL;
    for (field = packet->fields; field != NULL; field = field->next) {
        const char *name = packet->headBase + field->namePos;
        const char *value = packet->headBase + field->valuePos;
        const char *blank;
        u32 schemeLen;
        int kind;

        if (field->nameLen < nameLen || PLOV_StriNCmp(name, fieldName, nameLen) != 0) {
            continue;
        }
        blank = (const char *)memchr(value, ' ', field->valueLen);
        if (blank == NULL) {
            continue;
        }
        schemeLen = (u32)(blank - value);
        if (schemeLen == 5 && PLOV_StriNCmp(value, "Basic", 5) == 0 && *scheme != SCHEME_DIGEST) {
            kind = SCHEME_BASIC;
        } else if (schemeLen == 6 && PLOV_StriNCmp(value, "Digest", 6) == 0) {
            kind = SCHEME_DIGEST;
        } else {
            continue;
        }
        OsMemFree(*text);
        *text = dupRange(blank + 1, field->valueLen - schemeLen - 1);
        if (*text == NULL) {
            *scheme = SCHEME_NONE;
            return HTTPAUTHOR_NOMEM;
        }
        *scheme = kind;
    }
    return 0;
}

static u32 answerChallenge(const JQW_HTTP_S_PACKET *packet, const char *fieldName, const char *header,
                           u32 noChallenge, const char *user, const char *password, const char *uri,
                           char **line, const char *method, const char *body, u32 flags)
{
    int scheme;
    char *challenge;
    u32 ret;

    if (pickChallenge(packet, fieldName, &scheme, &challenge) != 0) {
        return HTTPAUTHOR_NOMEM;
    }
    if (scheme == SCHEME_NONE) {
        return noChallenge;
    }
    wipeFree(*line);
    *line = NULL;
    if (scheme == SCHEME_BASIC) {
        if (user == NULL || password == NULL) {
            ret = HTTPAUTHOR_REFUSED;
        } else if ((flags & (HTTPAUTHOR_FLAG_TLS | HTTPAUTHOR_FLAG_BASIC_CLEAR)) == 0) {
            ret = HTTPAUTHOR_REFUSED; /* Basic would show the password on the wire */
        } else {
            ret = buildBasic(challenge, header, user, password, line);
        }
    } else {
        ret = buildDigest(challenge, header, user, password, uri, method, body, line);
    }
    OsMemFree(challenge);
    return ret;
}

u32 HTTPAuthor_ClientAuthor(const JQW_HTTP_S_PACKET *packet, u32 attempts, const char *user, const char *password,
                            const char *uri, char **line, const char *method, const char *body, u32 credentialMode,
                            const char *givenText)
{
    u32 mode = credentialMode & HTTPAUTHOR_MODE_MASK;

    if (packet == NULL) {
        return HTTPAUTHOR_NONE;
    }
    if (line == NULL) {
        return HTTPAUTHOR_REFUSED;
    }
    switch (packet->status) {
    case 401:
    case 206:
        if (attempts > 0) {
            if (packet->status == 401) {
                return HTTPAUTHOR_REFUSED;
            }
            if (attempts >= 2) {
                return HTTPAUTHOR_PROCEED;
            }
        }
        if (mode == HTTPAUTHOR_MODE_GIVEN) {
            char *copy;
            if (givenText == NULL) {
                return HTTPAUTHOR_REFUSED;
            }
            copy = dupRange(givenText, (u32)strlen(givenText));
            if (copy == NULL) {
                return HTTPAUTHOR_NOMEM;
            }
            wipeFree(*line);
            *line = copy;
            return HTTPAUTHOR_RESEND;
        }
        return answerChallenge(packet, "WWW-Authenticate", "Authorization",
                               packet->status == 401 ? HTTPAUTHOR_REFUSED : HTTPAUTHOR_PROCEED, user, password, uri,
                               line, method, body, credentialMode);
    case 407:
        if (attempts >= 2 || user == NULL || password == NULL) {
            return HTTPAUTHOR_REFUSED;
        }
        /* The proxy is reached in clear whatever the request's scheme. */
        return answerChallenge(packet, "PROXY-Authenticate", "Proxy-Authorization", HTTPAUTHOR_PROCEED, user,
                               password, uri, line, method, body, credentialMode & ~HTTPAUTHOR_FLAG_TLS);
    case 301:
    case 302:
    case 303:
    case 307:
        return HTTPAUTHOR_REDIRECT;
    default:
        return HTTPAUTHOR_PROCEED;
    }
}
