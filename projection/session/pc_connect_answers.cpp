// The readers of the endpoint's HTTPS answers: the field readers and the
// session-id, certificate and authorisation answers. Each answer reader
// sets the HTTPS record's response status and response type, which the
// client task polls; they run on the HTTPS library's callback thread.
#include "pc_connect.h"

#include <cstring>
#include <string>

#include "nuvi_encrypt.h"
#include "pc_connect_internal.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"

using pc_connect::FreeTimer;
using pc_connect::IntField;
using pc_connect::Mngr;
using pc_connect::RequestClose;
using pc_connect::StrField;

namespace {

// The text reader works on NUL-terminated answers of at most 4096 bytes.
bool CheckAnswer(const char *text, u32 len)
{
    // The terminating NUL has to lie inside len, since the readers below use strstr and strchr,
    // which would otherwise run past the received bytes. len may count the NUL, so the largest
    // accepted answer is 4096 characters plus the NUL, len 4097.
    return text != nullptr && len != 0 && len <= PC_HTTPS_BODY_LEN && memchr(text, '\0', len) != nullptr &&
           strnlen(text, len) <= PC_HTTPS_BODY_MAX;
}

// Reads an unsigned decimal number at p; false when none or out of range.
bool ReadNumber(const char *p, u32 *out)
{
    // The 64-bit accumulator lets the range check run after each digit without wrapping: v is at
    // most 0xFFFFFFFF before it is multiplied by ten. "4294967295" is accepted, while "4294967296"
    // reaches 429496729 * 10 + 6 at its last digit and is refused.
    u64 v = 0;
    const char *q = p;
    while (*q >= '0' && *q <= '9') {
        v = v * 10 + static_cast<u64>(*q - '0');
        if (v > 0xFFFFFFFFull) {
            return false;
        }
        ++q;
    }
    // No digit was consumed. This also covers an empty string and a leading sign or space, none of
    // which is skipped. *out keeps its old value on both failure paths.
    if (q == p) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

// text starts with lit; advances past it.
bool Take(const char **p, const char *lit)
{
    // The cursor moves only on a full match, so a caller can try one literal and, after a
    // mismatch, go on from the same place.
    size_t n = std::strlen(lit);
    if (std::strncmp(*p, lit, n) != 0) {
        return false;
    }
    *p += n;
    return true;
}

// Cursor form of ReadNumber: on success *p ends up at the first character after the digits, ready
// for the next Take. On failure neither *p nor *out changes.
bool TakeNumber(const char **p, u32 *out)
{
    const char *q = *p;
    u32 v = 0;
    if (!ReadNumber(q, &v)) {
        return false;
    }
    while (*q >= '0' && *q <= '9') {
        ++q;
    }
    *p = q;
    *out = v;
    return true;
}

// ---- answers ----

// Reads the general answer of the certificate request; 0 when success is non-zero.
u32 ReadGeneralResponse(const char *text, u32 *errorId)
{
    // The answer is read by position, not by key search: it must begin exactly with {"success":
    // and a number, with no white space, and each further part must follow directly.
    const char *p = text;
    u32 success = 0;
    if (!Take(&p, "{\"success\":") || !TakeNumber(&p, &success)) {
        PC_LOG(PC_LOG_ERR, "get succ field fail!");
        return PROJECTION_E_ERROR;
    }
    if (success != 0) {
        u32 data = 0;
        if (Take(&p, ",\"data\":")) {
            (void)TakeNumber(&p, &data);
        }
        return PROJECTION_E_OK;
    }
    const char *obj = nullptr;
    // The search only decides which shape to expect; the Take below still demands that the object
    // comes right after the success number. For {"success":0,"error":{"id":3 the cursor stands at
    // the comma, the literal matches and *errorId becomes 3. If the shape differs, *errorId stays
    // as the caller set it.
    if (std::strstr(text, "\"error\"") != nullptr) {
        obj = ",\"error\":{\"id\":";
    } else if (std::strstr(text, "\"exception\"") != nullptr) {
        obj = ",\"exception\":{\"id\":";
    } else {
        PC_LOG(PC_LOG_ERR, "response fail, but not error or exception");
        return PROJECTION_E_ERROR;
    }
    u32 id = 0;
    if (Take(&p, obj) && TakeNumber(&p, &id)) {
        *errorId = id;
        u32 code = 0;
        if (Take(&p, ",\"code\":")) {
            (void)TakeNumber(&p, &code);
        }
    }
    return PROJECTION_E_ERROR;
}

// The first element of "params", a number in double quotes.
u32 ReadRetryCount(const char *text)
{
    // The count is the leading digits of the first array element: "params":["2","5"] gives 2. An
    // absent array or a non-numeric first element gives PC_HTTPS_RETRY_NONE, so the caller can
    // tell "not told" from a count.
    const char *p = std::strstr(text, "\"params\":[\"");
    u32 v = 0;
    if (p == nullptr || !ReadNumber(p + std::strlen("\"params\":[\""), &v)) {
        return PC_HTTPS_RETRY_NONE;
    }
    return v;
}

}  // namespace

namespace pc_connect {

// Builds the search text from the bare key. The quotes on both sides make the key match as a
// whole, so "auth" does not hit a longer key that merely contains it. *out is written only on
// success, which lets callers choose their own default.
u32 IntField(const char *text, const char *key, u32 *out)
{
    std::string pattern = std::string("\"") + key + "\":";
    return GetHeadIntValue(text, pattern.c_str(), out);
}

// The pattern includes the opening quote of the value, so a key whose value is a number or an
// object is reported as not found.
u32 StrField(const char *text, const char *key, char *out, u32 size)
{
    std::string pattern = std::string("\"") + key + "\":\"";
    return GetHeaderStrValue(text, pattern.c_str(), 1, out, size);
}

}  // namespace pc_connect

// ---- field readers ----

u32 GetHeaderStrValue(const char *text, const char *pattern, u32 quoted, char *out, u32 size)
{
    if (text == nullptr || pattern == nullptr || out == nullptr || size == 0) {
        return PROJECTION_E_ERROR;
    }
    const char *begin = std::strstr(text, pattern);
    if (begin == nullptr) {
        PC_LOG(PC_LOG_INFO, "find header failed");
        return PROJECTION_E_ERROR;
    }
    begin += std::strlen(pattern);
    // The first end character closes the value; escapes are not interpreted. With quoted set,
    // "sessionID":"abc" yields abc. With quoted 0 the value sits in JSON nested as text, where its
    // closing quote is preceded by a backslash, and that backslash ends it.
    const char *end = std::strchr(begin, quoted != 0 ? '"' : '\\');
    if (end == nullptr) {
        PC_LOG(PC_LOG_ERR, "find ValueEnd failed!");
        return PROJECTION_E_ERROR;
    }
    size_t len = static_cast<size_t>(end - begin);
    // An empty value counts as not found, so a caller that gets 0 back has at least one character.
    if (len == 0) {
        PC_LOG(PC_LOG_ERR, "ValueLen is 0");
        return PROJECTION_E_ERROR;
    }
    // One byte is kept for the terminator: a 3-character value needs size 4. A value that is too
    // long is refused rather than cut, and out is still untouched at this point, so the caller's
    // previous content survives every failure.
    if (len >= size) {
        PC_LOG(PC_LOG_ERR, "valueLen len less than ulValueLen");
        return PROJECTION_E_ERROR;
    }
    (void)memcpy_s(out, size, begin, len);
    out[len] = '\0';
    return PROJECTION_E_OK;
}

u32 GetHeadIntValue(const char *text, const char *pattern, u32 *out)
{
    if (text == nullptr || pattern == nullptr || out == nullptr) {
        return PROJECTION_E_ERROR;
    }
    const char *begin = std::strstr(text, pattern);
    if (begin == nullptr) {
        PC_LOG(PC_LOG_INFO, "find header failed");
        return PROJECTION_E_ERROR;
    }
    // The search for the colon starts at the match itself, so with a pattern such as "auth": it
    // finds the pattern's own colon and the value begins right after it. A space there makes the
    // read fail.
    const char *colon = std::strchr(begin, ':');
    if (colon == nullptr) {
        PC_LOG(PC_LOG_ERR, "find pValueBegin failed!");
        return PROJECTION_E_ERROR;
    }
    const char *p = colon + 1;
    // "AES-MODE" keeps its digits inside double quotes.
    if (*p == '"') {
        ++p;
    }
    u32 v = 0;
    if (!ReadNumber(p, &v)) {
        PC_LOG(PC_LOG_ERR, "int value get fail!");
        return PROJECTION_E_ERROR;
    }
    *out = v;
    return PROJECTION_E_OK;
}

// ---- answer readers ----

u32 ProjectionClientParseSessionIdRsp(const char *text, u32 len)
{
    // Without the record there is nowhere to store a result, so the function leaves before
    // touching any state.
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    // Starts as a failure and turns to success only at the very end of the block, so each break
    // below reports a refusal through the common tail.
    u32 refused = PROJECTION_E_ERROR;
    do {
        if (!CheckAnswer(text, len)) {
            PC_LOG(PC_LOG_ERR, "pReceiveBuffer check failed");
            break;
        }
        m->mediaWord1 = 1;
        const char *p = text;
        if (!Take(&p, "{\"success\":")) {
            PC_LOG(PC_LOG_ERR, "so not have succ!");
            break;
        }
        // Remembered so that the success number can be read again when the exception form below
        // does not apply.
        const char *afterSuccess = p;
        u32 exceptionId = 0;
        // The literal includes the 0 of success, so this matches only a failed answer.
        // {"success":0,"exception":{"id":4 ends with PC_HTTPS_ERR_BUSY. An exception id without a
        // mapping leaves errorId at PC_HTTPS_ERR_NONE and falls through to the general check,
        // which refuses it because success is 0.
        if (Take(&p, "0,\"exception\":{\"id\":") && TakeNumber(&p, &exceptionId)) {
            u32 errorId = PC_HTTPS_ERR_NONE;
            switch (exceptionId) {
                case 0:
                    PC_LOG(PC_LOG_ERR, "web deny");
                    errorId = PC_HTTPS_ERR_DENIED;
                    break;
                case 1:
                    PC_LOG(PC_LOG_ERR, "WEB_SEVER_EXCEPTION_UPGRADING");
                    errorId = PC_HTTPS_ERR_UPGRADING;
                    break;
                case 4:
                    PC_LOG(PC_LOG_ERR, "terminal is busy");
                    errorId = PC_HTTPS_ERR_BUSY;
                    break;
                case 14:
                    PC_LOG(PC_LOG_ERR, "client is locked");
                    errorId = PC_HTTPS_ERR_LOCKED;
                    break;
                default:
                    break;
            }
            if (errorId != PC_HTTPS_ERR_NONE) {
                m->errorId = errorId;
                break;
            }
        }
        p = afterSuccess;
        u32 success = 0;
        if (!TakeNumber(&p, &success)) {
            PC_LOG(PC_LOG_ERR, "so not have succ!");
            break;
        }
        u32 id = 0;
        // The endpoint's own error id is stored before success is judged, so it is already in the
        // record when the refusal is reported.
        if (Take(&p, ",\"error\":{\"id\":") && TakeNumber(&p, &id)) {
            m->errorId = id;
        }
        if (success == 0) {
            PC_LOG(PC_LOG_ERR, "nStatus(%d) value fail!", static_cast<int>(success));
            break;
        }
        // The old ids are cleared before the new answer is taken over; if a later step fails, no
        // id of an earlier session remains in the record.
        PcWipe(m->sessionId, sizeof(m->sessionId));
        PcWipe(m->controlId, sizeof(m->controlId));

        char version[PC_HTTPS_ID_LEN] = {0};
        char site[PC_HTTPS_SITE_NAME_LEN] = {0};
        // The presence of "version" selects how the site name is read: without it, from the
        // escaped text; with it, from the Base64 field, or from plain "sitename" when that field
        // is missing. The name is optional, and a failure here leaves it empty without refusing
        // the answer.
        if (StrField(text, "version", version, sizeof(version)) != 0) {
            PC_LOG(PC_LOG_INFO, "zir server is old version");
            (void)GetHeaderStrValue(text, "\\\"sitename\\\":\\\"", 0, site, sizeof(site));
        } else {
            PC_LOG(PC_LOG_INFO, "zir server is new version");
            // As large as a whole answer, so the encoded name cannot fail for lack of room; the
            // limit on the decoded length is checked below.
            char encoded[PC_HTTPS_BODY_LEN] = {0};
            if (StrField(text, "sitenameBase64", encoded, sizeof(encoded)) == 0) {
                char *decoded = nullptr;
                i32 n = NUVI_BASE64Decode(encoded, static_cast<u32>(std::strlen(encoded)), &decoded);
                if (n > 0 && decoded != nullptr && static_cast<u32>(n) < sizeof(site)) {
                    (void)memcpy_s(site, sizeof(site), decoded, static_cast<size_t>(n));
                    site[n] = '\0';
                } else {
                    PC_LOG(PC_LOG_ERR, "cp sitename fail");
                }
                // The decoder hands over a buffer, which is released whether or not the name was
                // copied.
                if (decoded != nullptr) {
                    NUVI_BASE64Free(&decoded);
                }
            } else {
                (void)StrField(text, "sitename", site, sizeof(site));
            }
        }
        (void)strncpy_s(m->siteName, sizeof(m->siteName), site, sizeof(m->siteName) - 1);

        tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
        u32 v = 0;
        if (ctrl != nullptr) {
            ctrl->useStandEncrypt = IntField(text, "useStandEncrypt", &v) == 0 ? v : 0;
            ctrl->serverFeature = IntField(text, "Server-Feature", &v) == 0 ? v : 0;
            PC_LOG(PC_LOG_INFO, "useStandEncrypt %u, Server-Feature %u", ctrl->useStandEncrypt, ctrl->serverFeature);
        }
        // Defaults differ when a field is absent: remote support counts as 1, the terminal type as
        // 0, and the AES mode below keeps the value already in the record.
        m->remoteSupport = IntField(text, "supportRemote", &v) == 0 ? v : 1;
        m->terminalType = IntField(text, "terminalType", &v) == 0 ? v : 0;
        PcWipe(m->terminalVer, sizeof(m->terminalVer));
        (void)StrField(text, "terminalVer", m->terminalVer, sizeof(m->terminalVer));
        if (IntField(text, "AES-MODE", &v) == 0) {
            m->aesMode = v;
        }
        PC_LOG(PC_LOG_INFO, "supportRemote %u, terminalType %u, terminalVer %s, AES-MODE %u", m->remoteSupport,
               m->terminalType, m->terminalVer, m->aesMode);
        // The session id is the one mandatory field of a successful answer. Being read last, its
        // absence refuses the answer although the fields above have already been stored.
        if (StrField(text, "sessionID", m->sessionId, sizeof(m->sessionId)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get Ssd fail");
            m->errorId = PC_HTTPS_ERR_FIELD_MISSING;
            break;
        }
        refused = PROJECTION_E_OK;
    } while (false);
    if (refused != 0) {
        PC_LOG(PC_LOG_ERR, "parse response ssd fail: %u", refused);
    }
    // The status is stored before the type is reset, so a poller that sees no response pending
    // finds the matching status in place.
    PcWordSet(m->responseStatus, refused != 0 ? 1u : 0u);
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
    return refused;
}

u32 ProjectionClientParseCertificateRsp(const char *text, u32 len)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    u32 ret = PROJECTION_E_ERROR;
    if (CheckAnswer(text, len)) {
        PC_LOG(PC_LOG_INFO, "The packet receive of ctrl certificate %d", static_cast<int>(len));
        u32 errorId = 0;
        ret = ReadGeneralResponse(text, &errorId);
        // An id of 0 means that none was read, so the record's error id is left alone. Only error
        // 3 has its retry count taken from "params".
        if (ret != 0 && errorId != 0) {
            m->errorId = errorId;
            if (errorId == 3) {
                m->retryCount = ReadRetryCount(text);
            }
        }
    } else {
        PC_LOG(PC_LOG_ERR, "pReceiveBuffer check failed");
    }
    PcWordSet(m->responseStatus, ret != 0 ? 1u : 0u);
    FreeTimer(&m->verifyTimer);
    if (ProjectionClientStartAuthTimer() != 0) {
        PC_LOG(PC_LOG_ERR, "Create authresult timer failed, close connect. ");
        RequestClose();
    } else {
        PC_LOG(PC_LOG_INFO, "finish start auth timer");
    }
    // Reset last: by then the status is stored and either the authorisation timer has been started
    // or the close has been requested.
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}

u32 ProjectionClientParseAuthResultRsp(const char *text, u32 len)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    // Unlike in the other two readers, an unusable answer returns without touching response status
    // or type, so it does not end the client task's wait.
    if (!CheckAnswer(text, len)) {
        PC_LOG(PC_LOG_ERR, "pReceiveBuffer check failed");
        return PROJECTION_E_ERROR;
    }
    u32 ret = PROJECTION_E_ERROR;
    do {
        // Once a grant has moved the status to PC_HTTPS_VERIFY, further answers to the periodic
        // queries are accepted without being read, so the connect completion is not run a second
        // time from here.
        if (PcWordGet(m->httpsStatus) == PC_HTTPS_VERIFY) {
            PC_LOG(PC_LOG_INFO, "current https status is verify. do not need to auth.");
            ret = PROJECTION_E_OK;
            break;
        }
        u32 auth = 0;
        if (IntField(text, "auth", &auth) != 0) {
            // Undecided: the waiting goes on.
            PC_LOG(PC_LOG_INFO, "response auth result no result");
            return PROJECTION_E_ERROR;
        }
        PC_LOG(PC_LOG_INFO, "auth result(%u)", auth);
        // With no authorisation timer in the record, the answer serves only to renew the session
        // id. If "newSessionID" is missing or too long the current id stays, and the answer is
        // still accepted.
        if (PcWordGet(m->authTimer) == nullptr) {
            if (StrField(text, "newSessionID", m->sessionId, sizeof(m->sessionId)) == 0) {
                PC_LOG(PC_LOG_INFO, "upd ssd!");
            } else {
                PC_LOG(PC_LOG_ERR, "upd ssd error!");
            }
            ret = PROJECTION_E_OK;
            break;
        }
        // A decision has arrived, so the periodic queries stop before the rest is evaluated,
        // whichever way it went.
        FreeTimer(&m->authTimer);
        u32 reason = 0;
        if (IntField(text, "reason", &reason) != 0) {
            PC_LOG(PC_LOG_ERR, "Get reason fail");
            m->errorId = PC_HTTPS_ERR_FIELD_MISSING;
            break;
        }
        u32 retry = 0;
        // Read before the verdict is tested, so that a refusal leaves its remaining count, or
        // PC_HTTPS_RETRY_NONE, in the record.
        m->retryCount = IntField(text, "retrycount", &retry) == 0 ? retry : PC_HTTPS_RETRY_NONE;
        FreeTimer(&m->verifyTimer);
        if (auth == 0) {
            PC_LOG(PC_LOG_ERR, "auth result fail");
            break;
        }
        // The status changes before the completion runs, which makes the check at the top hold for
        // any later answer. The completion's result becomes the result of this answer, so a
        // failing step there is reported as a refusal.
        SetHttpsStatus(PC_HTTPS_VERIFY);
        ret = ProResponseAuthSuccess(text);
    } while (false);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "parse response authresult fail: %u, len:%u", ret, len);
    }
    PcWordSet(m->responseStatus, ret != 0 ? 1u : 0u);
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
    return ret;
}
