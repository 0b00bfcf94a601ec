/*
 * Projection-code lookup: asks the projection-code server over HTTPS which
 * endpoint address and temporary key belong to a code, and stores the
 * answer in the code-match manager, which this file owns.
 *
 * One lookup is one connect, one GET, one answer and one disconnect on the
 * manager's HTTPS client. The asking thread (the message task for a
 * discover, the caller's thread for a resolve) holds the manager's lock for
 * the whole lookup and polls the client's completion flag; the receive
 * handler runs on the HTTPS library's callback thread, fills the manager's
 * result and then sets the flag.
 *
 * Nothing here logs the server answer, the request URL (it carries the local
 * address) or the Authorization header (it carries the code).
 */
#include "pc_code.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "nuvi_encrypt.h"
#include "os_thread.h"
#include "pc_cfg.h"
#include "pc_https.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kUrlLen = 384;
constexpr u32 kLocalIpLen = 16;
constexpr u32 kReceiveLen = PC_HTTPS_RECV_MAX;
constexpr u32 kPollMs = 5;
constexpr u32 kWaitMs = 6000;
constexpr u32 kHttpOk = 200;
constexpr u32 kHttpUnauthorized = 401;
constexpr u32 kHttpLocked = 423;
constexpr u32 kAddrValueMax = PONTIVAR_ADDR_LEN - 1;
constexpr u32 kKeyValueMax = PONTIVAR_DISCOVER_PWD_LEN - 1;
constexpr u32 kReceiveFailState = 11;  // the library's receive-failure state

const char kLookupPath[] = "/zwu/wireless-projection-code/getterminalinfo";
const char kKeyAddress[] = "IPAddress=";
const char kKeyTmpKey[] = "tmpKey=";
const char kKeyResult[] = "resultCode=";

ProjectionClientCodeMatchMngr *g_pstZwuClientGlbMngr = nullptr;  // guarded by g_codeMatchLock
std::recursive_mutex g_codeMatchLock;


ProjectionClientHttpsClient *LookupClient()
{
    return g_pstZwuClientGlbMngr != nullptr ? g_pstZwuClientGlbMngr->httpsClient : nullptr;
}

// The value of "key" in an answer that is NUL-terminated: the characters up
// to the next '&' or the end. Null when the key is missing.
const char *FindValue(const char *text, const char *key, size_t *valueLen)
{
    const char *p = std::strstr(text, key);
    if (p == nullptr) {
        return nullptr;
    }
    p += std::strlen(key);
    const char *end = std::strchr(p, '&');
    *valueLen = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    return p;
}

void TakeAddress(const char *text, PontivarDiscoverResult *result)
{
    size_t len = 0;
    const char *value = FindValue(text, kKeyAddress, &len);
    if (value == nullptr) {
        PC_LOG(PC_LOG_ERR, "IPAddress null");
        return;
    }
    if (len == 0 || len > kAddrValueMax ||
        memcpy_s(result->addrs[0], sizeof(result->addrs[0]), value, len) != 0) {
        PC_LOG(PC_LOG_ERR, "data assign fail!");
        return;
    }
    result->addrs[0][len] = '\0';
}

void TakeTmpKey(const char *text, PontivarDiscoverResult *result)
{
    size_t len = 0;
    const char *value = FindValue(text, kKeyTmpKey, &len);
    if (value == nullptr) {
        PC_LOG(PC_LOG_ERR, "tmpKey null");
        return;
    }
    char copy[kKeyValueMax + 1] = {0};
    if (len > kKeyValueMax || memcpy_s(copy, sizeof(copy), value, len) != 0) {
        PC_LOG(PC_LOG_ERR, "sscanf_s pcTemp fail!");
        return;
    }
    if (len == 0) {
        PC_LOG(PC_LOG_ERR, "acTemp null");
        return;
    }
    char *decoded = nullptr;
    i32 n = NUVI_BASE64Decode(copy, static_cast<u32>(len), &decoded);
    if (n > 0 && decoded != nullptr) {
        size_t take = static_cast<size_t>(n) < kKeyValueMax ? static_cast<size_t>(n) : kKeyValueMax;
        (void)memcpy_s(result->password, sizeof(result->password), decoded, take);
        result->password[take] = '\0';
    } else {
        PC_LOG(PC_LOG_ERR, "tmpKey decode fail");
    }
    if (decoded != nullptr) {
        PcWipe(decoded, n > 0 ? static_cast<size_t>(n) : 0);
        NUVI_BASE64Free(&decoded);
    }
    PcWipe(copy, sizeof(copy));
}

void TakeResultCode(const char *text, PontivarDiscoverResult *result)
{
    size_t len = 0;
    const char *value = FindValue(text, kKeyResult, &len);
    if (value == nullptr) {
        PC_LOG(PC_LOG_ERR, "resultCode null");
        return;
    }
    u64 code = 0;
    size_t i = 0;
    for (; i < len && value[i] >= '0' && value[i] <= '9'; ++i) {
        code = code * 10 + static_cast<u64>(value[i] - '0');
        if (code > 0xFFFFFFFFull) {
            break;
        }
    }
    if (i == 0 || code > 0xFFFFFFFFull) {
        PC_LOG(PC_LOG_ERR, "resultCode invalid");
        return;
    }
    result->status = static_cast<u32>(code);
    PC_LOG(PC_LOG_INFO, "uiResultCode:[%u]", result->status);
}

// Receive handler of the lookup client, on the HTTPS library's callback thread.
int ZwuReceiveHandler(unsigned handle, void *user, int state)
{
    auto *client = static_cast<ProjectionClientHttpsClient *>(user);
    PC_LOG(PC_LOG_INFO, "Https receive enter, handle : %u client state:%d", handle, state);
    if (client == nullptr) {
        return 0;
    }
    if (state == static_cast<int>(kReceiveFailState)) {
        PC_LOG(PC_LOG_ERR, "Receive the wrong response!");
        client->SetEndFlag(1);
        return 0;
    }
    // One byte more than the body can hold, so that the text always ends in a NUL.
    char *buffer = new (std::nothrow) char[kReceiveLen + 1];
    if (buffer == nullptr) {
        PC_LOG(PC_LOG_ERR, "pReceiveBuffer malloc failed");
        client->SetEndFlag(1);
        return 0;
    }
    PcWipe(buffer, kReceiveLen + 1);
    i32 got = client->Recv(buffer, kReceiveLen);
    if (got <= 0) {
        PC_LOG(PC_LOG_ERR, "Receive the wrong response");
        client->SetEndFlag(1);
        delete[] buffer;
        return 0;
    }
    u32 ret = ParseSearchProjectionCodeResult(buffer, kReceiveLen + 1);
    PcWipe(buffer, kReceiveLen + 1);
    delete[] buffer;
    if (ret != 0) {
        // Treated as no answer: the waiting lookup ends with its time-out.
        PC_LOG(PC_LOG_ERR, "parse search projection code result fail: %u", ret);
        return 0;
    }
    client->SetEndFlag(1);
    return 0;
}

// Verification is off only when the configuration says so explicitly.
u32 VerifyOf(const ProjectionClientGlbCfg *cfg)
{
    return cfg->tlsVerifyMode != 0 ? 1u : 0u;
}

}  // namespace

void ProjectionClientCodeMatchLock(void)
{
    PcLockTake(PC_LOCK_CODE_MATCH, &g_codeMatchLock, true);
    g_codeMatchLock.lock();
}

void ProjectionClientCodeMatchUnlock(void)
{
    g_codeMatchLock.unlock();
    PcLockGive(PC_LOCK_CODE_MATCH, &g_codeMatchLock);
}

ProjectionClientCodeMatchMngr *ProjectionClientGetCodeMatchGlbMngr(void)
{
    return g_pstZwuClientGlbMngr;
}

u32 ProjectionClientInitHttpsToZwu(void)
{
    PcLockGuard<std::recursive_mutex> guard(g_codeMatchLock, PC_LOCK_CODE_MATCH);
    auto *mngr = new (std::nothrow) ProjectionClientCodeMatchMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "zwu malloc fail.");
        return PC_ZWU_NO_MEMORY;
    }
    g_pstZwuClientGlbMngr = mngr;
    mngr->httpsClient = new (std::nothrow) ProjectionClientHttpsClient();
    if (mngr->httpsClient == nullptr) {
        PC_LOG(PC_LOG_ERR, "ctrl httpclient new fail.");
        return PC_CODE_FAIL;
    }
    ProjectionClientHttpsClient::RegistVerifyCallBack(HttpVerifyIssuerInfo);
    if (mngr->httpsClient->SubscribeEvent(PC_HTTP_EVENT_RECEIVE, ZwuReceiveHandler, mngr->httpsClient) == 0) {
        PC_LOG(PC_LOG_ERR, "SubscribeEvent failed, ret");
    }
    return PC_CODE_OK;
}

void ProjectionClientUninitHttpsToZwu(void)
{
    PcLockGuard<std::recursive_mutex> guard(g_codeMatchLock, PC_LOCK_CODE_MATCH);
    ProjectionClientCodeMatchMngr *mngr = g_pstZwuClientGlbMngr;
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "zwu param is nullptr");
        return;
    }
    if (mngr->httpsClient != nullptr) {
        (void)mngr->httpsClient->UnInit();
        delete mngr->httpsClient;
        mngr->httpsClient = nullptr;
    }
    g_pstZwuClientGlbMngr = nullptr;
    PcWipe(&mngr->result, sizeof(mngr->result));
    delete mngr;
}

u32 ProjectionClientNormalHttpConnect(const char *serverAddr, u32 port)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is nullptr");
        return PC_ZWU_NO_CONFIG;
    }
    ProjectionClientHttpsClient *client = LookupClient();
    if (client == nullptr || serverAddr == nullptr) {
        PC_LOG(PC_LOG_ERR, "zwu param is nullptr");
        return PC_CODE_FAIL;
    }
    char url[kUrlLen] = {0};
    int n = std::snprintf(url, sizeof(url), "https://%s:%u", serverAddr, port);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", n);
        return PC_CODE_FAIL;
    }
    u32 verify = VerifyOf(cfg);
    const char *caFolder = nullptr;
    if (verify != 0) {
        PC_LOG(PC_LOG_INFO, "verify server");
        size_t caLen = strnlen(cfg->tlsCaPath, sizeof(cfg->tlsCaPath));
        if (caLen > 0 && caLen < sizeof(cfg->tlsCaPath)) {
            caFolder = cfg->tlsCaPath;
        }
    } else {
        PC_LOG(PC_LOG_WARN, "do not verify server");
    }
    u32 ret = client->CreatClientSession(verify, caFolder);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Create Client Session fail: %u", ret);
        (void)client->CloseClientSession();
        return PC_ZWU_SESSION_FAIL;
    }
    ret = client->Connect(url, static_cast<u32>(n), cfg->connectWait);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Http connect fail: %u", ret);
        (void)client->CloseClientSession();
        return PC_CODE_FAIL;
    }
    return PC_CODE_OK;
}

u32 ProjectionClientNormalHttpDisconnect(void)
{
    ProjectionClientHttpsClient *client = LookupClient();
    if (client == nullptr) {
        return PC_ZWU_DISCONNECT_FAIL;
    }
    u32 ret = client->DisConnect();
    // Closing the session also releases its TLS parameter set, which the
    // next lookup builds again.
    u32 closeRet = client->CloseClientSession();
    if (ret != 0 || closeRet != 0) {
        PC_LOG(PC_LOG_ERR, "zwu disconnect fail: %u, %u", ret, closeRet);
        return PC_ZWU_DISCONNECT_FAIL;
    }
    return PC_CODE_OK;
}

u32 ApHash(const char *text, u32 length)
{
    u32 h = 0;
    if (text == nullptr) {
        return 0;
    }
    for (u32 i = 0; i < length; ++i) {
        u32 c = static_cast<unsigned char>(text[i]);
        if ((i & 1) == 0) {
            h = h ^ c ^ (h << 7) ^ (h >> 3);
        } else {
            h = h ^ ~(c ^ (h << 11) ^ (h >> 5));
        }
    }
    return h & 0x7FFFFFFFu;
}

void GetLocalIp(char *buffer, u32 size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[0] = '\0';
    char locals[PONTIVAR_ADDR_MAX][PC_LOCAL_IP_LEN] = {};
    if (GetLocalIpList(locals, PONTIVAR_ADDR_MAX) == 0) {
        return;
    }
    if (strcpy_s(buffer, size, locals[0]) != 0) {
        buffer[0] = '\0';
    }
}

u32 SendProjectionCodeBody(const PontivarDiscoverInfo *request)
{
    ProjectionClientHttpsClient *client = LookupClient();
    if (request == nullptr || client == nullptr) {
        return PC_CODE_FAIL;
    }
    char localIp[kLocalIpLen] = {0};
    GetLocalIp(localIp, sizeof(localIp));
    u32 hash = ApHash(localIp, static_cast<u32>(std::strlen(localIp)));

    char url[kUrlLen] = {0};
    int n = std::snprintf(url, sizeof(url), "https://%s:%u%s?UniCode=%u&IPAddress=%s", request->addr, request->port,
                          kLookupPath, hash, localIp);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", n);
        return PC_ZWU_SESSION_FAIL;
    }
    u32 ret = client->SetRequestLine("GET", 3, url, static_cast<u32>(n), "HTTP/1.1", 8);
    PcWipe(url, sizeof(url));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call SetRequestLine return failed. ulRet: 0x%x", ret);
        return PC_ZWU_SESSION_FAIL;
    }

    char *encoded = nullptr;
    size_t codeLen = strnlen(request->code, sizeof(request->code));
    i32 encLen = NUVI_BASE64Encode(request->code, static_cast<u32>(codeLen), &encoded);
    if (encLen <= 0 || encoded == nullptr) {
        PC_LOG(PC_LOG_ERR, "Call InitDefaultHeader return failed. ulRet:%u", PC_CODE_FAIL);
        return PC_ZWU_SESSION_FAIL;
    }
    char value[PONTIVAR_CODE_LEN * 2 + 16] = {0};
    int vn = std::snprintf(value, sizeof(value), " Basic %s", encoded);
    PcWipe(encoded, static_cast<size_t>(encLen));
    NUVI_BASE64Free(&encoded);
    if (vn <= 0 || static_cast<size_t>(vn) >= sizeof(value)) {
        PcWipe(value, sizeof(value));
        PC_LOG(PC_LOG_ERR, "Call InitDefaultHeader return failed. ulRet:%u", PC_CODE_FAIL);
        return PC_ZWU_SESSION_FAIL;
    }
    ret = client->SetHeader("Authorization", value);
    PcWipe(value, sizeof(value));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call InitDefaultHeader return failed. ulRet:%u", ret);
        return PC_ZWU_SESSION_FAIL;
    }

    client->InitReturnCode();
    client->SetEndFlag(0);
    static const char kEmpty[1] = {0};
    ret = client->Send(kEmpty, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "http send failed: 0x%x", ret);
        return PC_CODE_FAIL;
    }
    return PC_CODE_OK;
}

u32 SearchProjectionCode(const PontivarDiscoverInfo *request)
{
    ProjectionClientHttpsClient *client = LookupClient();
    if (client == nullptr) {
        PC_LOG(PC_LOG_ERR, "zwu param is nullptr");
        return PC_CODE_FAIL;
    }
    u32 ret = SendProjectionCodeBody(request);
    if (ret != 0) {
        return ret;
    }
    PC_LOG(PC_LOG_INFO, "Begin wait http receive");
    for (u32 elapsed = 0;; elapsed += kPollMs) {
        if (elapsed >= kWaitMs) {
            PC_LOG(PC_LOG_ERR, "search projection code timeout !");
            return PC_ZWU_TIMEOUT;
        }
        if (client->GetEndFlag() != 0) {
            break;
        }
        (void)OsSleepMs(kPollMs);
    }
    u32 status = client->GetReturnCode();
    switch (status) {
        case kHttpOk:
            return PC_CODE_OK;
        case kHttpUnauthorized:
            return PC_ZWU_HTTP_UNAUTHORIZED;
        case kHttpLocked:
            return PC_ZWU_HTTP_LOCKED;
        case 0:
            // The answer ended without a status line: a failure, never a success.
            return PC_CODE_FAIL;
        default:
            return status;
    }
}

u32 ParseSearchProjectionCodeResult(const char *response, u32 bufferSize)
{
    if (response == nullptr) {
        PC_LOG(PC_LOG_ERR, "invalid input");
        return PC_CODE_FAIL;
    }
    if (bufferSize > PC_ZWU_RESPONSE_MAX || !CheckValidString(response, bufferSize)) {
        PC_LOG(PC_LOG_ERR, "pcResponseBuf check failed");
        return PC_CODE_FAIL;
    }
    ProjectionClientCodeMatchMngr *mngr = g_pstZwuClientGlbMngr;
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "zwu param is nullptr");
        return PC_CODE_FAIL;
    }
    PontivarDiscoverResult *result = &mngr->result;
    PcWipe(result, sizeof(*result));
    TakeAddress(response, result);
    TakeTmpKey(response, result);
    TakeResultCode(response, result);
    result->addrNum = 1;
    return PC_CODE_OK;
}

void ParseZwuProjectionCode(const PontivarDiscoverInfo *request)
{
    PcLockGuard<std::recursive_mutex> guard(g_codeMatchLock, PC_LOCK_CODE_MATCH);
    if (request == nullptr) {
        PC_LOG(PC_LOG_ERR, "invalid input");
        (void)ProjectionClientNotifySearchCodeRst(0, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
        return;
    }
    u32 ret = ProjectionClientNormalHttpConnect(request->addr, request->port);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "http connect fail: %u", ret);
        (void)ProjectionClientNotifySearchCodeRst(0, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
        return;
    }
    ret = SearchProjectionCode(request);
    ProjectionClientCodeMatchMngr *mngr = g_pstZwuClientGlbMngr;
    const PontivarDiscoverResult *result = &mngr->result;
    u32 status = result->status;
    if (ret == PC_CODE_OK && status != PC_ZWU_RESULT_UNAUTHORIZED && status != PC_ZWU_RESULT_LOCKED) {
        (void)ProjectionClientNotifySearchCodeRst(0, result, PONTIVAR_ON_DISCOVER_RESULT);
    } else if (ret == PC_ZWU_HTTP_UNAUTHORIZED || (ret == PC_CODE_OK && status == PC_ZWU_RESULT_UNAUTHORIZED)) {
        (void)ProjectionClientNotifySearchCodeRst(PC_ZWU_STATUS_UNAUTHORIZED, result, PONTIVAR_ON_ERROR_NOTIFY);
    } else if (ret == PC_ZWU_HTTP_LOCKED || (ret == PC_CODE_OK && status == PC_ZWU_RESULT_LOCKED)) {
        (void)ProjectionClientNotifySearchCodeRst(PC_ZWU_STATUS_NOT_FOUND, result, PONTIVAR_ON_ERROR_NOTIFY);
    } else {
        (void)ProjectionClientNotifySearchCodeRst(0, result, PONTIVAR_ON_ERROR_NOTIFY);
    }
    PC_LOG(PC_LOG_INFO, "SearchProjectionCode ret:%u, status:%u", ret, status);
    (void)ProjectionClientNormalHttpDisconnect();
}

u32 ParseZwuProjectionCodeIP(const PontivarDiscoverInfo *request, PontivarDiscoverResult *result)
{
    PcLockGuard<std::recursive_mutex> guard(g_codeMatchLock, PC_LOCK_CODE_MATCH);
    if (request == nullptr || result == nullptr) {
        PC_LOG(PC_LOG_ERR, "invalid input");
        (void)ProjectionClientNotifySearchCodeRst(PC_CODE_FAIL, result, PONTIVAR_ON_RESOLVE_IP_RESULT);
        return PC_CODE_FAIL;
    }
    u32 ret = ProjectionClientNormalHttpConnect(request->addr, request->port);
    result->status = ret;
    if (ret != 0) {
        // The failure is the answer: reported as such, never as a success.
        PC_LOG(PC_LOG_ERR, "http connect fail: %u", ret);
        (void)ProjectionClientNotifySearchCodeRst(ret, result, PONTIVAR_ON_RESOLVE_IP_RESULT);
        return ret;
    }
    u32 search = SearchProjectionCode(request);
    ProjectionClientCodeMatchMngr *mngr = g_pstZwuClientGlbMngr;
    u32 answer = mngr->result.status;
    u32 status = 0;
    u32 res = 0;
    if (search == PC_CODE_OK) {
        if (answer == PC_ZWU_RESULT_UNAUTHORIZED) {
            status = res = PC_ZWU_STATUS_UNAUTHORIZED;
        } else if (answer == PC_ZWU_RESULT_LOCKED) {
            status = res = PC_ZWU_STATUS_NOT_FOUND;
        }
    } else if (search == PC_ZWU_HTTP_UNAUTHORIZED) {
        status = res = PC_ZWU_STATUS_UNAUTHORIZED;
    } else if (search == PC_ZWU_HTTP_LOCKED) {
        status = res = PC_ZWU_STATUS_NOT_FOUND;
    } else {
        res = PC_CODE_FAIL;
    }
    (void)memcpy_s(result->password, sizeof(result->password), mngr->result.password, sizeof(mngr->result.password));
    result->addrNum = mngr->result.addrNum;
    (void)memcpy_s(result->addrs, sizeof(result->addrs), mngr->result.addrs, sizeof(mngr->result.addrs));
    result->status = res;
    PC_LOG(PC_LOG_INFO, "SearchProjectionCode ret:%u, status:%u", search, status);
    (void)ProjectionClientNotifySearchCodeRst(status, result, PONTIVAR_ON_RESOLVE_IP_RESULT);
    (void)ProjectionClientNormalHttpDisconnect();
    return res;
}
