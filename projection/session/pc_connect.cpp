/*
 * The connect sequence with an endpoint: address choice, the session-id,
 * certificate and authorisation requests on the endpoint's HTTPS port (the
 * readers of their answers are in pc_connect_answers.cpp), and the connect
 * completion once the endpoint grants the session (key material, control
 * channel, RTP port, capability exchange, connect notification).
 *
 * The client task issues each request and polls the record's response type
 * in 5 ms steps; the answers arrive on the HTTPS library's callback thread
 * (pc_https_serv.cpp hands them here), which also runs the completion. The
 * two timers run on the OS timer thread. One attempt has one outcome: the
 * first of "failed" (reported by the waiter or a timer) and "completing"
 * (claimed by the grant) wins, and the other side backs off.
 *
 * Nothing here logs the password, the key material or an unmasked address.
 */
#include "pc_connect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include <json/value.h>
#include <json/writer.h>

#include "nuvi_encrypt.h"
#include "os_thread.h"
#include "os_timer.h"
#include "pc_app_channel.h"
#include "pc_caps.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_connect_internal.h"
#include "pc_https.h"
#include "pc_keepalive.h"
#include "pc_devices.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_trust.h"
#include "pc_util.h"
#include "secbnd.h"
#include "media_client_stream.h"
#include "media_client_trans.h"
#include "pc_media_face.h"

namespace pc_connect {


ProjectionClientHttpClientGlbMngrT *Mngr()
{
    return ProjectionClientGetHttpsClientGlbMngr();
}

// Asks for the teardown instead of running it, because callers include the timer callbacks and the
// HTTPS callback thread, while the teardown itself frees those timers and closes the HTTPS client.
void RequestClose()
{
    ProjectionClientNotifyCloseConnection();
}

// The HTTPS callback thread and the timer thread may both let a timer go:
// whoever takes the handle out of the record frees it.
void FreeTimer(void **timer)
{
    // Of two threads arriving together one receives the handle and the other null, so a timer is
    // freed once. InstallTimer is the counterpart: it fills a slot only while the slot is null.
    void *handle = __atomic_exchange_n(timer, nullptr, __ATOMIC_ACQ_REL);
    if (handle != nullptr) {
        (void)OsFreeRelTimer(handle);
    }
}

}  // namespace pc_connect

using pc_connect::FreeTimer;
using pc_connect::IntField;
using pc_connect::Mngr;
using pc_connect::RequestClose;
using pc_connect::StrField;

namespace {

constexpr u32 kAfInet = AF_INET;
constexpr u32 kAfInet6 = AF_INET6;
// In milliseconds. The 5 s and 6 s limits add up to 11 s, which leaves 9 s of the 20 for the
// capability exchange that follows.
constexpr u32 kAuthQueryWaitAfterClaim = 20000;  // the completion opens the channel (5 s TCP, 6 s TLS)

// Each of these formats must take the host as %s and then the port as %u, because FormatUrl passes
// exactly those two arguments.
const char kUrlConnect[] = "https://%s:%u";
const char kUrlSessionId[] = "https://%s:%u/action.cgi?ActionID=WEB_RequestSessionID";
const char kUrlCertificate[] = "https://%s:%u/action.cgi?ActionID=WEB_RequestCertificate";
const char kUrlAuthResult[] = "https://%s:%u/action.cgi?ActionID=WEB_QueryAuthResult";

// Outcome of the current attempt: pending, then either failed, or
// completing (the grant opens the channel) and then connected or failed.
enum : u32 { kAttemptPending = 0, kAttemptCompleting = 1, kAttemptFailed = 2, kAttemptConnected = 3 };
// Failed and connected are final for an attempt: the claim functions below never leave them. Only
// ProjectionClientConnectServProcess stores pending again, once PreProc has accepted a new
// attempt.
std::atomic<u32> g_attempt{kAttemptPending};
std::atomic<u32> g_authCount{0};  // queries sent by the authorisation timer
// The IsOPS value seen by the last CheckOpsChange that got as far as comparing.
bool g_lastIsOps = false;         // client task only
bool g_sessionRefused = false;    // client task only: the endpoint refused the session id

ProjectionClientHttpsClient *Client()
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    return m != nullptr ? m->client : nullptr;
}

// True for the one caller that ends the attempt as failed; it reports it.
bool ClaimFailure()
{
    // Pending is tried before completing because the grant moves the attempt in that direction. If
    // it does so between the two tries, the second one still catches it; in the reverse order that
    // move could slip past both.
    u32 expected = kAttemptPending;
    if (g_attempt.compare_exchange_strong(expected, kAttemptFailed)) {
        return true;
    }
    // The failed exchange has overwritten expected with the value it found, so it must be set
    // again before the second try.
    expected = kAttemptCompleting;
    return g_attempt.compare_exchange_strong(expected, kAttemptFailed);
}

// Succeeds from pending only, so a grant that comes after the failure was reported, or a second
// grant for the same attempt, gets false and opens no channel.
bool ClaimCompletion()
{
    u32 expected = kAttemptPending;
    return g_attempt.compare_exchange_strong(expected, kAttemptCompleting);
}

// Fails when a waiter or timer claimed the failure while the channel was being opened. The caller
// must then not report success.
bool ClaimConnected()
{
    u32 expected = kAttemptCompleting;
    return g_attempt.compare_exchange_strong(expected, kAttemptConnected);
}

void NotifyFailure(u32 status)
{
    (void)ProjectionClientNotifyConnectResult(status, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
}

// Records the failure instead of sending it. ProjectionClientConnect turns the record into a
// notification, while ProjectionClientConnectServWithoutNotify looks only at the failed field and
// stays quiet.
void FailResult(ConnectResult *result, u32 status)
{
    result->notify = 1;
    result->failed = 1;
    result->status = status;
    result->event = PONTIVAR_ON_ERROR_NOTIFY;
}

void LogAddress(const char *format, u32 index, const char *addr)
{
    char masked[PC_HTTPS_ADDR_LEN] = {0};
    // If masking fails, the buffer is emptied, so no partly written address reaches the log. The
    // format must take an index as %u and then the address as %s.
    if (MarkIpString(addr, static_cast<u32>(strnlen(addr, PC_HTTPS_ADDR_LEN - 1)), masked, sizeof(masked)) != 0) {
        masked[0] = '\0';
    }
    PC_LOG(PC_LOG_INFO, format, index, masked);
}

// The record is used without a null test, so callers check it first; in SetRequest a non-null
// client already implies a record.
int FormatUrl(char *url, const char *format)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    int n = std::snprintf(url, PC_HTTPS_URL_LEN, format, m->addrInfo.urlHost, m->httpsPort);
    // snprintf returns the length the full text would need. A value of PC_HTTPS_URL_LEN or more
    // therefore means the URL was cut off, and it is refused rather than sent to a shortened
    // target.
    return (n > 0 && static_cast<u32>(n) < PC_HTTPS_URL_LEN) ? n : -1;
}

// Request line and default headers of a POST to the URL of format.
u32 SetRequest(const char *format)
{
    ProjectionClientHttpsClient *client = Client();
    if (client == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    char url[PC_HTTPS_URL_LEN] = {0};
    int n = FormatUrl(url, format);
    if (n < 0) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The 4 and the 8 are the lengths of POST and HTTP/1.1 and have to change along with those
    // strings.
    u32 ret = client->SetRequestLine("POST", 4, url, static_cast<u32>(n), "HTTP/1.1", 8);
    if (ret == 0) {
        ret = client->InitDefaultHeader();
    }
    return ret != 0 ? PC_CONNECT_E_REQUEST : PROJECTION_E_OK;
}

// Polls while the response type stays at type; true when it left it in time.
bool WaitResponseLeaves(u32 type, u32 waitMs, u32 *waited)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    u32 sum = 0;
    // Time is counted in sleep steps, not read from a clock. With 5 ms steps a limit of 12 sleeps
    // three times and ends at 15. The record must be non-null, which the request functions check
    // beforehand.
    while (PcWordGet(m->responseType) == type && sum < waitMs) {
        (void)OsSleepMs(PC_HTTPS_WAIT_STEP_MS);
        sum += PC_HTTPS_WAIT_STEP_MS;
    }
    if (waited != nullptr) {
        *waited = sum;
    }
    // The type is read once more after the loop, so an answer that arrives during the last sleep
    // still counts as in time.
    return PcWordGet(m->responseType) != type;
}

// ---- timers ----

// Puts a new timer into an empty slot; false (and the timer freed) when the
// slot was taken meanwhile.
bool InstallTimer(void **slot, void *timer)
{
    void *expected = nullptr;
    if (__atomic_compare_exchange_n(slot, &expected, timer, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return true;
    }
    (void)OsFreeRelTimer(timer);
    return false;
}

// Runs on the timer thread. The failure is reported only if this side wins the claim, so a waiter
// that gave up at the same moment does not cause a second notification.
void VerifyTimeout(void *)
{
    PC_LOG(PC_LOG_ERR, "verify overtime.");
    RequestClose();
    if (ClaimFailure()) {
        NotifyFailure(PC_CONNECT_STATUS_FAIL);
    }
}

}  // namespace

// Returns 0 when the timer runs and 1 otherwise. A timer already in the slot is kept and started
// again, so a repeated call creates no second one.
u32 ProjectionClientStartVerifyTimer(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return 1;
    }
    if (PcWordGet(m->verifyTimer) == nullptr) {
        void *timer = OsCreateRelTimerM(VerifyTimeout, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        if (timer == nullptr) {
            return 1;
        }
        (void)InstallTimer(&m->verifyTimer, timer);
    }
    // The slot is read again because InstallTimer may have lost to another caller and freed the
    // timer created here. Only the handle in the slot may be started.
    void *timer = PcWordGet(m->verifyTimer);
    return timer != nullptr && OsStartRelTimer(timer, PC_HTTPS_VERIFY_TIMER_MS, nullptr) == 0 ? 0 : 1;
}

namespace {

void AuthTimerExpiry(void *)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return;
    }
    // The first PC_HTTPS_AUTH_QUERY_MAX expiries each send one query, and the expiry after those
    // gives up.
    if (g_authCount.load() < PC_HTTPS_AUTH_QUERY_MAX) {
        // Counted before sending, so a query that could not be sent uses up a turn too and the
        // timer still comes to an end. The query is made with a wait of 0, as polling for the
        // answer would hold up the timer thread.
        g_authCount++;
        (void)ProjectionClientQueryAuthRst(0);
        return;
    }
    // The timer is periodic and would keep firing, so it is let go here before the outcome is
    // dealt with.
    FreeTimer(&m->authTimer);
    RequestClose();
    // In a reconnection without notification the test below stops before ClaimFailure, which
    // leaves the outcome for the client task to claim. The word is cleared at the end in both
    // cases, so it does not silence the next attempt.
    PC_LOG(PC_LOG_ERR, "auth timer out proc");
    // The code was taken; the endpoint never admitted the client.
    if (ProjectionClientGetNotifyWhenReconnectByCastCode() == 0 && ClaimFailure()) {
        NotifyFailure(PC_CONNECT_STATUS_DENIED);
    }
    ProjectionClientSetNotifyWhenReconnectByCastCode(0);
}

}  // namespace

u32 ProjectionClientStartAuthTimer(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return 1;
    }
    if (PcWordGet(m->authTimer) != nullptr) {
        return 0;  // already running
    }
    void *timer = OsCreateRelTimerM(AuthTimerExpiry, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        return 1;
    }
    // When this fails, InstallTimer has already freed the new timer, so the local handle must not
    // be used again. The caller that filled the slot also starts its timer, hence the return of 0.
    if (!InstallTimer(&m->authTimer, timer)) {
        return 0;  // started meanwhile
    }
    // Reset before the start, so the first expiry finds a full allowance of queries.
    g_authCount = 0;
    if (OsStartRelTimer(timer, PC_HTTPS_AUTH_TIMER_MS, nullptr) != 0) {
        // The slot is emptied again; a handle left there would make the next call believe the
        // timer is running.
        FreeTimer(&m->authTimer);
        return 1;
    }
    return 0;
}

namespace {

// ---- connect steps ----

u32 PreProc(const PontivarConnectDevInfo *devInfo, ConnectResult *result)
{
    // Lets an attempt in only from the free state. An attempt already connecting gets a status of
    // its own, and the other states, disconnecting included, are reported as busy.
    u32 status = GetHttpsStatus();
    if (status != PC_HTTPS_FREE) {
        PC_LOG(PC_LOG_ERR, "Aerolume is not free! ZirStatus: %d", static_cast<int>(status));
        FailResult(result, status == PC_HTTPS_CONNECTING ? PC_CONNECT_STATUS_CONNECTING
                                                         : PC_CONNECT_STATUS_BUSY_STATE);
        return PROJECTION_E_ERROR;
    }
    // The addresses are parsed and probed before the status moves to connecting, so a failure here
    // has no status change to undo.
    u32 ret = ProjectionClientParseConnectInfo(devInfo);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "parse connection info fail[0x%x]", ret);
        RequestClose();
        FailResult(result, PC_CONNECT_STATUS_FAIL);
        return ret;
    }
    SetHttpsStatus(PC_HTTPS_CONNECTING);
    // The address's own family, so an IPv6 endpoint gets an IPv6 record.
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    ret = m != nullptr ? NuviChannelUpdateServerAddr(m->addrInfo.addr, m->addrInfo.family) : 1u;
    if (ret != 0) {
        SetHttpsStatus(PC_HTTPS_FREE);  // no connect follows, so none may stay pending
    }
    return ret;
}

u32 CreateConnectResource()
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || m->client == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Refused without a configuration because the verify mode comes from it; there is no fallback
    // that would open the session with a guessed mode.
    if (cfg == nullptr) {
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    (void)m->client->CloseClientSession();
    // Verification is off only when the configuration says so; without a CA
    // folder the system store verifies.
    u32 verify = cfg->tlsVerifyMode != 0 ? 1u : 0u;
    const char *caFolder = nullptr;
    // A result equal to the field size means the path has no terminator. Such a path is ignored,
    // like an empty one, and caFolder stays null.
    size_t caLen = strnlen(cfg->tlsCaPath, sizeof(cfg->tlsCaPath));
    if (verify != 0 && caLen > 0 && caLen < sizeof(cfg->tlsCaPath)) {
        caFolder = cfg->tlsCaPath;
    }
    u32 ret = m->client->CreatClientSession(verify, caFolder);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Create Client Session fail: %u", ret);
        return PC_CONNECT_E_REQUEST;
    }
    // ProjectionClientHttpConnect refuses to run while this word is nonzero, and the previous
    // teardown left it at 1, so it has to be cleared here before the session-id request.
    PcWordSet(m->responseStatus, 0);
    return PROJECTION_E_OK;
}

// Maps the endpoint's error id to the status shown to the application. An id without a case, 0
// included, becomes the general failure.
u32 StatusOfErrorId(u32 errorId)
{
    switch (errorId) {
        case PC_HTTPS_ERR_LOCKED:
            return PC_CONNECT_STATUS_LOCKED;
        case PC_HTTPS_ERR_BUSY:
            return PC_CONNECT_STATUS_BUSY;
        case PC_HTTPS_ERR_UPGRADING:
            return PC_CONNECT_STATUS_UPGRADING;
        case PC_HTTPS_ERR_DENIED:
            return PC_CONNECT_STATUS_DENIED;
        default:
            return PC_CONNECT_STATUS_FAIL;
    }
}

// IsOPS decides the device name in ProjectionClientBuildUserAgent, so if its value changed, the
// session-id request just made may have gone out under the old name; a reconnection is then
// requested. With mouse shape support the name does not depend on it, and the check returns at
// once.
void CheckOpsChange()
{
    if (ProjectionClientCfgGetIsSupportMouseShape() != 0) {
        return;
    }
    bool ops = IsOPS();
    if (ops != g_lastIsOps) {
        PC_LOG(PC_LOG_INFO, "IsOPS and Not Support Mouse Independent, connect again.");
        ProjectionClientNotifyReConnection();
    }
    g_lastIsOps = ops;
}

// Completes the connect on the open control channel. Reserving the port and exchanging
// capabilities come before the claim, so success is announced only when nothing that can fail is
// left. The caller must have checked the record.
u32 ProcTcpConnectResult()
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    PontivarConnectInfo info;
    PcWipe(&info, sizeof(info));
    (void)strncpy_s(info.addr, sizeof(info.addr), m->addrInfo.addr, sizeof(info.addr) - 1);
    (void)strncpy_s(info.siteName, sizeof(info.siteName), m->siteName, sizeof(info.siteName) - 1);
    info.remoteSupport = m->remoteSupport;
    info.terminalType = m->terminalType;
    PC_LOG(PC_LOG_INFO, "notify tcp connnect success.");
    // A failed reservation does not end the connect: the record keeps its port, which
    // ProjectionClientParseConnectInfo set to PC_RTP_PORT.
    if (OccupationRtpPort() != 0) {
        PC_LOG(PC_LOG_WARN, "rtp port not reserved, keep port %u", m->localRtpPort);
    }
    (void)DealCapabilityByTerminalType(m->terminalType);
    // If this fails, the attempt is still in the completing state, so the waiting client task can
    // claim and report the failure.
    u32 ret = ProjectionClientNegotiateMediaCapability();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "tcp send negotiate media fail, ret = %u.", ret);
        return ret;
    }
    // The claim sits directly before the success notification. Once it is won, ClaimFailure can no
    // longer succeed, so the application does not get both results for one attempt.
    if (!ClaimConnected()) {
        // The waiter gave up on this attempt and has reported it.
        PC_LOG(PC_LOG_ERR, "connect completed after the attempt ended");
        return PROJECTION_E_ERROR;
    }
    // A reconnection without notification was not asked for by the application, so it appears as a
    // share status instead of a fresh connect result.
    if (ProjectionClientGetNotifyWhenReconnectByCastCode() == 0) {
        PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConnectResult.");
        (void)ProjectionClientNotifyConnectResult(0, &info, PONTIVAR_ON_CONNECT_RESULT);
    } else {
        (void)ProjectionClientNotifyShareStatus(PC_SHARE_STATUS_RECONNECTED, 0);
    }
    ProjectionClientSetNotifyWhenReconnectByCastCode(0);
    tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
    if (ctrl != nullptr) {
        // With the count at 0, a reconnect acknowledgement arriving later frees its timer but
        // reports no second reconnection.
        PcWordSet(ctrl->reconnectCount, 0);
    }
    DisconnectHttpConnection();
    return PROJECTION_E_OK;
}

}  // namespace

// ---- status words ----

u32 GetHttpsStatus(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    // Without a record the status reads as free, so the disconnect functions take their
    // not-connected path.
    return m != nullptr ? PcWordGet(m->httpsStatus) : static_cast<u32>(PC_HTTPS_FREE);
}

// The status value is the index, so the names must stay in the order of the PC_HTTPS values. There
// are nine; 9 and above give the question marks.
const char *GetHttpsStatusName(u32 status)
{
    static const char *const kNames[] = {"free",  "connecting", "verifying",     "verify", "connect",
                                         "send",  "canceling",  "disconnecting", "butt"};
    return status < sizeof(kNames) / sizeof(kNames[0]) ? kNames[status] : "???";
}

void SetHttpsStatus(u32 status)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return;
    }
    // Logged before the store, because the old status is read from the same word that is about to
    // be overwritten.
    PC_LOG(PC_LOG_INFO, "HttpsStatus [%s] -> [%s]", GetHttpsStatusName(PcWordGet(m->httpsStatus)), GetHttpsStatusName(status));
    PcWordSet(m->httpsStatus, status);
}

const char *ProjectionClientHttpGetStateStr(u32 type)
{
    // Indexed by response type, so the order must follow the enumeration. The table has 19 names,
    // and a type of 19 or more reads as unknown.
    static const char *const kNames[] = {
        "PROJECTION_HTTPS_RESPONSE_SESSIONID",       "PROJECTION_HTTPS_RESPONSE_CERTIFICATE",
        "PROJECTION_HTTPS_RESPONSE_NOPASSWORD",      "PROJECTION_HTTPS_RESPONSE_AUTHRESULT",
        "PROJECTION_HTTPS_RESPONSE_LOGOUT",          "PROJECTION_HTTPS_RESPONSE_SUBMIT",
        "PROJECTION_HTTPS_RESPONSE_MAILBOX",         "PROJECTION_HTTPS_RESPONSE_MICOPR",
        "PROJECTION_HTTPS_RESPONSE_SPEAKEROPR",      "PROJECTION_HTTPS_RESPONSE_REMOTEKEYOPR",
        "PROJECTION_HTTPS_RESPONSE_SETEDITBOXSTRING", "PROJECTION_HTTPS_RESPONSE_ENTERCAMCONTROL",
        "PROJECTION_HTTPS_RESPONSE_CALNUMBER",       "PROJECTION_HTTPS_RESPONSE_HANGUPCALL",
        "PROJECTION_HTTPS_RESPONSE_SPEAKERVOLUME",   "PROJECTION_HTTPS_RESPONSE_CAMCONTROL",
        "PROJECTION_HTTPS_RESPONSE_SECONDDAIL",      "PROJECTION_HTTPS_RESPONSE_CANCELCALL",
        "PROJECTION_HTTPS_RESPONSE_ENDCONF"};
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "Unknown state";
}

// Changing the type is what releases the client task from WaitResponseLeaves. The words it reads
// next, responseStatus and errorId, must therefore be stored before this is called.
u32 ProjectionClientSetHttpState(u32 type)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    PC_LOG(PC_LOG_INFO, "Projection client state changed: %s To %s",
           ProjectionClientHttpGetStateStr(PcWordGet(m->responseType)),
           ProjectionClientHttpGetStateStr(type));
    PcWordSet(m->responseType, type);
    return PROJECTION_E_OK;
}

// Each attempt starts with this value at 1. If it is something else when the session-id request
// fails, ProjectionClientConnectServProcess marks the attempt failed without a notification of its
// own.
void ProjectionClientSetGlbCfgVerifyResult(u32 value)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        cfg->verifyResult = value;
    }
}

u32 ProjectionClientGetGlbCfgVerifyResult(void)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    return cfg != nullptr ? cfg->verifyResult : 0;
}

namespace {

PcConnectFlagSource g_connectFlagSource = nullptr;  // set when the library loads

}  // namespace

void PcConnectSetFlagSource(PcConnectFlagSource source)
{
    g_connectFlagSource = source;
}

// Null both when no source is registered and when the source itself returns null, so callers need
// only one test.
u32 *PcConnectFlag(void)
{
    return g_connectFlagSource != nullptr ? g_connectFlagSource() : nullptr;
}

void ProjectionClientSetGlbMngrConnectFlag(u32 value)
{
    u32 *flag = PcConnectFlag();
    if (flag != nullptr) {
        *flag = value;
    }
}

// ---- request builders ----

u32 ProjectionClientBuildCertificateBody(const char *password, char *out, u32 size, u32 *outLen)
{
    if (password == nullptr || out == nullptr || outLen == nullptr || size == 0) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The writer quotes and escapes the value; no JSON document keeps a copy
    // of the password that could not be wiped.
    std::string quoted = Json::valueToQuotedString(password);
    // The quoted value brings its own quotation marks, so the format has none. The password a"b
    // becomes "a\"b" with 6 characters, and the body {"password":"a\"b"} has 19.
    int n = std::snprintf(out, size, "{\"password\":%s}", quoted.c_str());
    // Wiped before the result is examined, so the error path leaves no quoted password behind
    // either.
    if (!quoted.empty()) {
        PcWipe(&quoted[0], quoted.size());
    }
    // A length of size or more means the body was cut off. It may hold the start of the password,
    // so the whole buffer is wiped before the error is returned.
    if (n <= 0 || static_cast<u32>(n) >= size) {
        PcWipe(out, size);
        return PROJECTION_E_ERROR_NO_MEMORY;
    }
    *outLen = static_cast<u32>(n);
    return PROJECTION_E_OK;
}

u32 ProjectionClientBuildUserAgent(char *out, u32 size)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || out == nullptr || size == 0) {
        return PROJECTION_E_ERROR;
    }
    const char *device = cfg->deviceType;
    if (IsOPS() && ProjectionClientCfgGetIsSupportMouseShape() == 0) {
        device = "Linux";
    }
    // The limit is the smaller of the caller's buffer and PC_HTTPS_USER_AGENT_MAX. Text that does
    // not fit is an error, so a shortened agent is never used as a header.
    u32 limit = size < PC_HTTPS_USER_AGENT_MAX ? size : PC_HTTPS_USER_AGENT_MAX;
    int n = std::snprintf(out, limit, "%s/%s", device, cfg->zirCltVersion);
    return (n > 0 && static_cast<u32>(n) < limit) ? PROJECTION_E_OK : PROJECTION_E_ERROR;
}

// ---- requests ----

u32 ProjectionClientHttpConnect(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || m->client == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (cfg == nullptr) {
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    // A nonzero word means the client was stopped or its last connect failed. Only
    // CreateConnectResource opens the way again, by making a new session and clearing the word.
    if (PcWordGet(m->responseStatus) != 0) {
        PC_LOG(PC_LOG_ERR, "HttpsClient stopped");
        return PROJECTION_E_ERROR;
    }
    char url[PC_HTTPS_URL_LEN] = {0};
    int n = FormatUrl(url, kUrlConnect);
    if (n < 0) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    u32 ret = m->client->Connect(url, static_cast<u32>(n), cfg->connectWait);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Data Http connect again fail: %u", ret);
        (void)m->client->Stop();
        // Blocks further connects on this stopped client; the test at the top of this function
        // looks at the same word.
        PcWordSet(m->responseStatus, 1);
        return ret;
    }
    m->httpConnected = 1;
    return PROJECTION_E_OK;
}

// Connects, sends an empty POST with the client's headers and waits for the answer. Once past the
// null checks, each exit stores its result in sessionRequestResult, which is what the application
// is told when the endpoint refuses.
u32 ProjectionClientRequestSessionId(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || m->client == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (cfg == nullptr) {
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    g_sessionRefused = false;
    u32 ret = ProjectionClientHttpConnect();
    if (ret != 0) {
        m->sessionRequestResult = ret;
        return ret;
    }
    ret = SetRequest(kUrlSessionId);
    char agent[PC_HTTPS_USER_AGENT_MAX] = {0};
    if (ret == 0 && ProjectionClientBuildUserAgent(agent, sizeof(agent)) != 0) {
        ret = PC_CONNECT_E_REQUEST;
    }
    if (ret == 0) {
        // The results are joined with OR, so a failure of one header cannot be hidden by the
        // success of another. The joined value is no meaningful code, which is why
        // PC_CONNECT_E_REQUEST is returned in its place.
        ret = m->client->SetHeader("User-Agent", agent) | m->client->SetHeader("Client-Name", cfg->zirCltName) |
              m->client->SetHeader("Client-Feature", "1") |
              m->client->SetHeader("userAgentExt", cfg->deviceTypeExt);
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set request param return failed. ret: 0x%x", ret);
        m->sessionRequestResult = PC_CONNECT_E_REQUEST;
        return PC_CONNECT_E_REQUEST;
    }
    // Status is preset to failure and the type names the expected answer, both before Send: the
    // answer arrives on another thread and may be handled before Send returns. Setting them
    // afterwards could overwrite a result that is already there.
    PcWordSet(m->responseStatus, 1);
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_SESSIONID);
    static const char kEmpty[1] = {0};
    // The request has no body; the one-byte array only provides a non-null pointer for a length of
    // 0.
    ret = m->client->Send(kEmpty, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "http send failed: 0x%x", ret);
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        m->sessionRequestResult = ret;
        return ret;
    }
    if (!WaitResponseLeaves(PROJECTION_HTTPS_RESPONSE_SESSIONID, PC_HTTPS_WAIT_MS, nullptr)) {
        // No request may stay marked as outstanding after the wait has ended.
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        m->sessionRequestResult = PROJECTION_E_ERROR;
        PC_LOG(PC_LOG_ERR, "Request ssd failed: %u, [4:busy]", PROJECTION_E_ERROR);
        return PROJECTION_E_ERROR;
    }
    // Three outcomes: status 0 gives success, a nonzero status gives the endpoint's error id, and
    // a nonzero status without an error id gives the general error.
    ret = PcWordGet(m->responseStatus) != 0 ? (m->errorId != 0 ? m->errorId : PROJECTION_E_ERROR) : 0;
    m->sessionRequestResult = ret;
    // Set only here, after an answer came in. A failed connect, a failed send or a timeout leaves
    // it false, so those are not presented as a refusal by the endpoint.
    g_sessionRefused = ret != 0;
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Request ssd failed: %u, [4:busy]", ret);
    }
    return ret;
}

// Sends the password under the session id from the previous request, so it must follow a
// successful ProjectionClientRequestSessionId. A timeout and a refusal return different codes,
// though the connect process reports both as an authentication failure.
u32 ProjectionClientRequestCertificate(const char *password)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr || m->client == nullptr || password == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Failure is assumed until an answer clears the word, so an answer that never reports success
    // is not taken for one.
    PcWordSet(m->responseStatus, 1);
    SetHttpsStatus(PC_HTTPS_VERIFYING);
    u32 ret = SetRequest(kUrlCertificate);
    if (ret == 0) {
        ret = m->client->SetHeader("SessionID", m->sessionId);
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set request param return failed. ret: 0x%x", ret);
        return PC_CONNECT_E_REQUEST;
    }
    char body[PC_HTTPS_BODY_LEN] = {0};
    u32 bodyLen = 0;
    ret = ProjectionClientBuildCertificateBody(password, body, sizeof(body), &bodyLen);
    if (ret != 0) {
        PcWipe(body, sizeof(body));
        return PROJECTION_E_ERROR_NO_MEMORY;
    }
    // Sixteen bytes hold the longest u32, which has ten digits, with its terminator. A body of 19
    // bytes gives the header value 19.
    char length[16] = {0};
    (void)std::snprintf(length, sizeof(length), "%u", bodyLen);
    ret = m->client->SetHeader("Content-Length", length);
    m->retryCount = PC_HTTPS_RETRY_NONE;
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_CERTIFICATE);
    PC_LOG(PC_LOG_INFO, "[HTTP][CLIENT]--->[SRV]: Request authentication");
    if (ret == 0) {
        ret = m->client->Send(body, bodyLen);
    }
    // Wiped before the send result is looked at, so the password leaves the stack buffer on the
    // success path and on the error path alike.
    PcWipe(body, sizeof(body));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "send request Certificate body. nRtn: %u", ret);
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        return ret;
    }
    PC_LOG(PC_LOG_INFO, "Begin wait http receive, HttpResponseType : %d",
           static_cast<int>(PcWordGet(m->responseType)));
    u32 sum = 0;
    bool left = WaitResponseLeaves(PROJECTION_HTTPS_RESPONSE_CERTIFICATE, PC_HTTPS_WAIT_MS, &sum);
    PC_LOG(PC_LOG_INFO, "After wait http receive, HttpResponseType : %d, ulSumTime : %u",
           static_cast<int>(PcWordGet(m->responseType)), sum);
    if (!left) {
        PC_LOG(PC_LOG_ERR, "Verify timeout! ulSumTime:%u", sum);
        return PC_CONNECT_E_TIMEOUT;
    }
    if (PcWordGet(m->responseStatus) != 0) {
        PC_LOG(PC_LOG_ERR, "response fail, httpRspStatus:%d", static_cast<int>(PcWordGet(m->responseStatus)));
        return PROJECTION_E_ERROR;
    }
    return PROJECTION_E_OK;
}

// Used in two ways: the authorisation timer passes 0 and returns as soon as the query is sent,
// while the client task passes a limit and waits for the outcome. The session id must already be
// in the record.
u32 ProjectionClientQueryAuthRst(u32 waitMs)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr || m->client == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    PcWordSet(m->responseStatus, 1);
    u32 ret = SetRequest(kUrlAuthResult);
    if (ret == 0) {
        ret = m->client->SetHeader("SessionID", m->sessionId);
    }
    if (ret != 0) {
        return PC_CONNECT_E_REQUEST;
    }
    PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_AUTHRESULT);
    PC_LOG(PC_LOG_INFO, "[HTTP][CLIENT]--->[SRV]: querying the authentication result");
    static const char kEmpty[1] = {0};
    ret = m->client->Send(kEmpty, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "http send failed: 0x%x", ret);
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        return PROJECTION_E_ERROR;
    }
    if (waitMs == 0) {
        return PROJECTION_E_OK;
    }
    // The limit can run out while the callback thread is still opening the channel after a grant.
    // That case gets a second, longer wait instead of being called a timeout.
    if (!WaitResponseLeaves(PROJECTION_HTTPS_RESPONSE_AUTHRESULT, waitMs, nullptr)) {
        if (g_attempt.load() == kAttemptCompleting) {
            // The grant is being completed: its result decides.
            (void)WaitResponseLeaves(PROJECTION_HTTPS_RESPONSE_AUTHRESULT, kAuthQueryWaitAfterClaim, nullptr);
        }
        // The type is read afresh because the answer may have come in during the second wait. Only
        // a type that is still unchanged counts as a timeout.
        if (PcWordGet(m->responseType) == PROJECTION_HTTPS_RESPONSE_AUTHRESULT) {
            PC_LOG(PC_LOG_ERR, "AuthResult timeout !");
            return PC_CONNECT_E_TIMEOUT;
        }
    }
    if (PcWordGet(m->responseStatus) != 0) {
        PC_LOG(PC_LOG_ERR, "PQX_OK != g_stClientCtrlManage.nHttpsResponseStatus !");
        // Kept apart from the timeout code because the caller reports this as an authentication
        // failure and a timeout as denied.
        return PC_CONNECT_E_AUTH_REFUSED;
    }
    return PROJECTION_E_OK;
}

u32 ProjectionClientCloseHttpConnect(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    // The timers go first: an expiry of the authorisation timer would otherwise still send a query
    // through the client that is being closed.
    FreeTimer(&m->verifyTimer);
    FreeTimer(&m->authTimer);
    if (m->client != nullptr) {
        (void)m->client->CloseClientSession();
        // Keeps ProjectionClientHttpConnect from using the closed session until
        // CreateConnectResource makes a new one. The client object itself stays in the record.
        PcWordSet(m->responseStatus, 1);
        PC_LOG(PC_LOG_INFO, "Close http client success");
    }
    m->ctrlPort = 0;
    m->httpsPort = 0;
    m->remoteRtpPort = 0;
    m->localRtpPort = 0;
    PcWipe(&m->addrInfo, sizeof(m->addrInfo));
    // The session and control ids belong to the finished session and are overwritten, not merely
    // marked as empty.
    PcWipe(m->sessionId, sizeof(m->sessionId));
    PcWipe(m->controlId, sizeof(m->controlId));
    m->retryCount = 0;
    m->errorId = 0;
    m->httpConnected = 0;
    m->mediaWord0 = 0;
    m->mediaWord1 = -1;
    return PROJECTION_E_OK;
}

// ---- address choice ----

u32 ProjectionClientGetAddrByHostName(const char *text, u32 port, ProjectionCAddrInfo *out)
{
    if (text == nullptr || out == nullptr) {
        return PROJECTION_E_ERROR;
    }
    PcWipe(out, sizeof(*out));
    // A result equal to PC_HTTPS_ADDR_LEN means no terminator was found within the limit, so the
    // text is refused before any parser reads it.
    size_t len = strnlen(text, PC_HTTPS_ADDR_LEN);
    if (len == 0 || len >= PC_HTTPS_ADDR_LEN) {
        return PROJECTION_E_ERROR;
    }
    // Takes numeric addresses only; no name is looked up. IPv6 is tried first, and its URL form
    // gets square brackets because its own colons would otherwise run into the one before the
    // port.
    if (inet_pton(AF_INET6, text, &out->addr6.sin6_addr) == 1) {
        out->family = kAfInet6;
        out->addr6.sin6_family = AF_INET6;
        out->addr6.sin6_port = htons(static_cast<u16>(port));
        (void)std::snprintf(out->urlHost, sizeof(out->urlHost), "[%s]", text);
    } else if (inet_pton(AF_INET, text, &out->addr4.sin_addr) == 1) {
        out->family = kAfInet;
        out->addr4.sin_family = AF_INET;
        out->addr4.sin_port = htons(static_cast<u16>(port));
        (void)strncpy_s(out->urlHost, sizeof(out->urlHost), text, len);
    } else {
        // inet_aton also takes shorthand IPv4 forms that inet_pton rejects. The result only
        // decides whether a line is logged; such text is refused like any other.
        in_addr legacy{};
        if (inet_aton(text, &legacy) != 0) {
            PC_LOG(PC_LOG_ERR, "host name InetAddr fail, ret: 0x%x", PROJECTION_E_ERROR);
        }
        // Leaves family at 0, the mark by which the address choice and the probe recognise an
        // unusable entry.
        PcWipe(out, sizeof(*out));
        return PROJECTION_E_ERROR;
    }
    (void)strncpy_s(out->addr, sizeof(out->addr), text, len);
    return PROJECTION_E_OK;
}

// Starts a non-blocking connect to the usable addresses at the same time and polls once. Returns
// the index of an address that accepted, or -1. On success it also writes the local address of
// that connection if the caller supplied a buffer.
i32 ProjectionClientGetAvailableConnectAddr(const ProjectionCAddrInfo *addrs, u32 count, char *localAddr, u32 size)
{
    if (addrs == nullptr || count == 0 || count > PONTIVAR_ADDR_MAX) {
        return -1;
    }
    int fds[PONTIVAR_ADDR_MAX];
    struct pollfd pfds[PONTIVAR_ADDR_MAX];
    for (u32 i = 0; i < count; ++i) {
        fds[i] = -1;
        // poll ignores negative descriptors. A skipped address therefore keeps its place, and
        // index i means the same entry in addrs, fds and pfds.
        pfds[i].fd = -1;
        pfds[i].events = POLLOUT;
        pfds[i].revents = 0;
        if (addrs[i].family != kAfInet && addrs[i].family != kAfInet6) {
            continue;
        }
        int fd = socket(static_cast<int>(addrs[i].family), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            PC_LOG(PC_LOG_ERR, "ctrl tcp socket create fail: 0x%x", static_cast<u32>(errno));
            continue;
        }
        const sockaddr *sa = addrs[i].family == kAfInet ? reinterpret_cast<const sockaddr *>(&addrs[i].addr4)
                                                        : reinterpret_cast<const sockaddr *>(&addrs[i].addr6);
        socklen_t salen = addrs[i].family == kAfInet ? sizeof(addrs[i].addr4) : sizeof(addrs[i].addr6);
        // EINPROGRESS is the normal reply of a non-blocking connect. Any other error rules the
        // address out at once.
        if (connect(fd, sa, salen) != 0 && errno != EINPROGRESS) {
            (void)close(fd);
            continue;
        }
        fds[i] = fd;
        pfds[i].fd = fd;
    }
    // poll returns as soon as one socket has an event, so the choice is made among those ready at
    // that moment and slower addresses are not waited for.
    int n = poll(pfds, count, static_cast<int>(PC_PROBE_WAIT_MS));
    // Saved at once, because the logging calls that follow may change errno.
    int err = errno;
    i32 chosen = -1;
    if (n == 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_Select timeOut iRet:%d errorno:0x%x", n, static_cast<u32>(err));
    } else if (n < 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_Select failed iRet:%d errorno:0x%x", n, static_cast<u32>(err));
    } else {
        // The loop does not stop at the first hit: if sockets 0 and 2 are both open, chosen ends
        // as 2.
        for (u32 i = 0; i < count; ++i) {
            if (fds[i] < 0 || (pfds[i].revents & POLLOUT) == 0) {
                continue;
            }
            // A refused connect is writable too: only an open connection answers.
            int soErr = 0;
            socklen_t soLen = sizeof(soErr);
            if (getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &soErr, &soLen) != 0 || soErr != 0) {
                continue;
            }
            PC_LOG(PC_LOG_INFO, "socket socketList[%u]%d can write", i, fds[i]);
            chosen = static_cast<i32>(i);
        }
    }
    if (chosen >= 0) {
        PC_LOG(PC_LOG_INFO, "avaIndex[%d], addrNum[%u]", chosen, count);
        // The local address has to be read while the chosen socket is still open, so this comes
        // before the closing loop.
        sockaddr_storage local{};
        socklen_t localLen = sizeof(local);
        if (localAddr != nullptr && size != 0 &&
            getsockname(fds[chosen], reinterpret_cast<sockaddr *>(&local), &localLen) == 0) {
            const void *src = local.ss_family == AF_INET6
                                  ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&local)->sin6_addr)
                                  : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&local)->sin_addr);
            if (inet_ntop(local.ss_family, src, localAddr, size) == nullptr) {
                localAddr[0] = '\0';
            }
            char masked[PC_HTTPS_ADDR_LEN] = {0};
            if (MarkIpString(localAddr, static_cast<u32>(strnlen(localAddr, size)), masked, sizeof(masked)) == 0) {
                PC_LOG(PC_LOG_INFO, "localAddr: %s", masked);
            }
        }
    } else {
        PC_LOG(PC_LOG_ERR, "multi ip connect test fail");
    }
    // The probe sockets are closed, the chosen one included: they only show which address answers,
    // and the later steps open connections of their own.
    for (u32 i = 0; i < count; ++i) {
        if (fds[i] >= 0) {
            (void)close(fds[i]);
        }
    }
    return chosen;
}

// Fills the record with the default ports and the one address to use. The probe is the normal way
// to choose; a reconnection by cast code skips it when the last address is in the list again.
u32 ProjectionClientParseConnectInfo(const PontivarConnectDevInfo *devInfo)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr || devInfo == nullptr) {
        return PROJECTION_E_ERROR;
    }
    PcWipe(&m->addrInfo, sizeof(m->addrInfo));
    m->ctrlPort = PC_CTRL_PORT;
    m->httpsPort = PC_HTTPS_PORT;
    m->remoteRtpPort = PC_RTP_PORT;
    m->localRtpPort = PC_RTP_PORT;
    u32 count = devInfo->addrNum;
    if (count == 0 || count > PONTIVAR_ADDR_MAX) {
        return PROJECTION_E_ERROR;
    }
    // An address that does not parse is not fatal. Its entry stays wiped and keeps its position,
    // and the remaining ones can still be chosen.
    ProjectionCAddrInfo addrs[PONTIVAR_ADDR_MAX];
    for (u32 i = 0; i < count; ++i) {
        char text[PC_HTTPS_ADDR_LEN] = {0};
        (void)strncpy_s(text, sizeof(text), devInfo->addrs[i], strnlen(devInfo->addrs[i], sizeof(text) - 1));
        if (ProjectionClientGetAddrByHostName(text, PC_CTRL_PORT, &addrs[i]) != 0) {
            PC_LOG(PC_LOG_ERR, "parse addr [%u] fail", i);
            PcWipe(&addrs[i], sizeof(addrs[i]));
        }
    }
    tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
    i32 chosen = -1;
    if (ctrl != nullptr && PcWordGet(ctrl->reconnectType) == PC_RECONNECT_BY_CODE) {
        PC_LOG(PC_LOG_INFO, "App finds is reconnecting by cast code.");
        for (u32 i = 0; i < count && chosen < 0; ++i) {
            // Family 0 marks an entry that did not parse, so it is never compared with the last
            // address.
            if (addrs[i].family != 0 &&
                strncmp(addrs[i].addr, ctrl->lastAddr, sizeof(addrs[i].addr)) == 0) {
                LogAddress("[%u] %s is the same with last address", i, addrs[i].addr);
                chosen = static_cast<i32>(i);
            }
        }
    }
    if (chosen < 0) {
        chosen = ProjectionClientGetAvailableConnectAddr(addrs, count, m->localAddr, sizeof(m->localAddr));
    }
    if (chosen < 0) {
        return PROJECTION_E_ERROR;
    }
    m->addrInfo = addrs[chosen];
    return PROJECTION_E_OK;
}

// ---- the connect process ----

u32 ProjectionClientConnectServProcess(const PontivarConnectDevInfo *devInfo, ConnectResult *result)
{
    // Runs the requests in their fixed order: session id, certificate, authorisation result. Once
    // an attempt has started, failures are put into result and the function returns
    // PROJECTION_E_OK, so callers must read result to learn the outcome.
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (result == nullptr) {
        return PROJECTION_E_ERROR;
    }
    if (devInfo == nullptr || m == nullptr) {
        FailResult(result, PC_CONNECT_STATUS_FAIL);
        return PROJECTION_E_ERROR;
    }
    PC_LOG(PC_LOG_INFO, "client connect enter");
    ProjectionClientSetGlbCfgVerifyResult(1);
    u32 ret = PreProc(devInfo, result);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientConnectPreProc failed : %u", ret);
        ProjectionClientSetNotifyWhenReconnectByCastCode(0);
        return PROJECTION_E_OK;
    }
    // Set to pending only after PreProc has accepted the attempt. Doing it earlier would let a
    // refused second connect wipe out the outcome of the one in progress.
    g_attempt = kAttemptPending;
    ret = CreateConnectResource();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientCreateConnectResource failed : %u", ret);
        RequestClose();
        FailResult(result, PC_CONNECT_STATUS_FAIL);
        return PROJECTION_E_OK;
    }
    ret = ProjectionClientRequestSessionId();
    if (ret != 0) {
        // Only the endpoint's refusal goes to the application with 306.
        if (g_sessionRefused) {
            (void)ProjectionClientMsgSend(PONTIVAR_ON_CONNECT_UPDATE_REFUSED, 0, m->sessionRequestResult, 0, 0, nullptr,
                                          0, PC_TASK_NOTIFY, 0, PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
        }
        PC_LOG(PC_LOG_ERR, "open connect fail.");
        PC_LOG(PC_LOG_ERR, "open connect fail[%u]", ret);
        RequestClose();
        if (ProjectionClientGetGlbCfgVerifyResult() == 1) {
            FailResult(result, StatusOfErrorId(m->errorId));
        } else {
            result->failed = 1;
        }
        return PROJECTION_E_OK;
    }
    CheckOpsChange();
    ret = ProjectionClientRequestCertificate(devInfo->password);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "auth failed : %u", ret);
        RequestClose();
        // A lost claim means a timer has already reported this attempt. The result then stays
        // empty, and ProjectionClientConnect sends nothing more.
        if (ClaimFailure()) {
            FailResult(result, PC_CONNECT_STATUS_AUTH_FAIL);
        }
        return PROJECTION_E_OK;
    }
    ret = ProjectionClientQueryAuthRst(PC_HTTPS_WAIT_MS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "query auth rst failed : %u", ret);
        RequestClose();
        // Still undecided when the wait ended: as when the query timer gives up.
        if (ClaimFailure()) {
            FailResult(result, ret == PC_CONNECT_E_TIMEOUT ? PC_CONNECT_STATUS_DENIED : PC_CONNECT_STATUS_AUTH_FAIL);
        }
        return PROJECTION_E_OK;
    }
    ret = NuviChannelUpdateConnectStatus(1);
    // The flag is raised only when the answers have all been good; the teardown lowers it again.
    ProjectionClientSetGlbMngrConnectFlag(1);
    PC_LOG(PC_LOG_INFO, "client connect end: %u", ret);
    return ret;
}

// Used for a connect the application is not to see as a new one: the word set here makes the
// completion report a share status. The return value is the failed field, not the error code of
// the process.
u32 ProjectionClientConnectServWithoutNotify(const PontivarConnectDevInfo *devInfo)
{
    ProjectionClientSetNotifyWhenReconnectByCastCode(1);
    ConnectResult result;
    (void)memset_s(&result, sizeof(result), 0, sizeof(result));
    u32 ret = ProjectionClientConnectServProcess(devInfo, &result);
    if (ret == 0 && !IsSupportDovi()) {
        (void)ProjectionClientCapSwitchAudioDev(1);
    }
    return result.failed;
}

u32 ProjectionClientConnect(const PontivarConnectDevInfo *devInfo)
{
    tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
    if (ctrl != nullptr) {
        // Cleared again by a disconnect or the endpoint's quit.
        PcWordSet(ctrl->continueFlag, 1);
    }
    ProjectionClientSetNotifyWhenReconnectByCastCode(0);
    ProjectionClientResetReconnectType();
    if (devInfo == nullptr) {
        PC_LOG(PC_LOG_ERR, "connectDevInfo is null.");
        ProjectionClientSetNotifyWhenReconnectByCastCode(1);
        return PROJECTION_E_ERROR;
    }
    // Caps only the logging loop. An address count above PONTIVAR_ADDR_MAX is still passed on and
    // refused by ProjectionClientParseConnectInfo.
    u32 count = devInfo->addrNum <= PONTIVAR_ADDR_MAX ? devInfo->addrNum : PONTIVAR_ADDR_MAX;
    PC_LOG(PC_LOG_INFO, "connecting addrnum[%u]", devInfo->addrNum);
    for (u32 i = 0; i < count; ++i) {
        LogAddress("App connects %u address[%s]", i, devInfo->addrs[i]);
    }
    ConnectResult result{};
    u32 ret = ProjectionClientConnectServProcess(devInfo, &result);
    if (result.notify != 0) {
        NotifyFailure(result.status);
    }
    return ret;
}

// ---- grant and completion ----

namespace {

// Refused means the text did not decode to the wanted size; copy failed means it did but could not
// be stored. GetIVAndKeyAndAad stops at the first and carries on after the second.
enum class DecodeResult { kCopied, kRefused, kCopyFailed };

// Decodes base64 text that must give exactly want bytes into dest (which
// holds want bytes and a terminator); the decoded copy is wiped.
DecodeResult DecodeExact(const char *text, u32 length, char *dest, size_t want, const char *what)
{
    char *decoded = nullptr;
    i32 n = NUVI_BASE64Decode(text, length, &decoded);
    // The size must match exactly. A key of 32 bytes comes as 44 base64 characters, an IV of 16
    // bytes as 24; a shorter or longer result is refused.
    if (n != static_cast<i32>(want) || decoded == nullptr) {
        PC_LOG(PC_LOG_ERR, "base64 decode %s fail", what);
        if (decoded != nullptr) {
            // Material of the wrong length is wiped as well. The test for n above 0 matters
            // because a negative value cast to size_t would become a huge length.
            PcWipe(decoded, n > 0 ? static_cast<size_t>(n) : 0);
            NUVI_BASE64Free(&decoded);
        }
        return DecodeResult::kRefused;
    }
    DecodeResult result = DecodeResult::kCopied;
    if (memcpy_s(dest, want + 1, decoded, want) != 0) {
        PC_LOG(PC_LOG_ERR, "cpy mem fail");
        result = DecodeResult::kCopyFailed;
    }
    PcWipe(decoded, want);
    NUVI_BASE64Free(&decoded);
    return result;
}

}  // namespace

void GetIVAndKeyAndAad(const char *key, u32 keyLength, const char *iv, u32 ivLength, const char *aad, u32 aadLength)
{
    tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
    if (ctrl == nullptr || Mngr() == nullptr || key == nullptr || iv == nullptr) {
        PC_LOG(PC_LOG_ERR, "TcpClientGlbMngr or HttpGlbMngr is null");
        return;
    }
    ProjectionClientKeySet *set = &ctrl->mediaKey;
    // Stays at -1 until key material has been stored, so a refused key leaves no index of an
    // earlier session behind.
    set->index = -1;
    // With this word at 0 the text is not decoded: up to 32 bytes of key and 16 of IV are copied
    // as they are. Both fields are wiped first, so a shorter text is followed by zeros, not by
    // remains of the previous key.
    if (ctrl->useStandEncrypt == 0) {
        PcWipe(set->key0, sizeof(set->key0));
        PcWipe(set->iv, sizeof(set->iv));
        (void)memcpy_s(set->key0, sizeof(set->key0), key, keyLength < 32 ? keyLength : 32);
        set->index = 0;
        (void)memcpy_s(set->iv, sizeof(set->iv), iv, ivLength < 16 ? ivLength : 16);
        return;
    }
    // A key of any other length is refused, never padded.
    switch (DecodeExact(key, keyLength, set->key0, 32, "key")) {
    case DecodeResult::kCopied:
        set->index = 0;
        break;
    case DecodeResult::kRefused:
        return;
    case DecodeResult::kCopyFailed:
        break;
    }
    if (DecodeExact(iv, ivLength, set->iv, 16, "IV") == DecodeResult::kRefused) {
        return;
    }
    if (aad == nullptr || aadLength == 0) {
        return;
    }
    (void)DecodeExact(aad, aadLength, set->aad, 16, "aad");
}

// Handles the endpoint's grant: reads its fields into the two records, claims the completion,
// opens the control channel and finishes the connect. A missing field ends it before the claim, so
// the waiting client task can still report the failure.
u32 ProResponseAuthSuccess(const char *text)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || ctrl == nullptr || text == nullptr) {
        return PROJECTION_E_ERROR;
    }
    char key[PC_GRANT_KEY_LEN] = {0};
    char iv[PC_GRANT_IV_LEN] = {0};
    char aad[PC_GRANT_AAD_LEN] = {0};
    u32 ret = PROJECTION_E_ERROR;
    // Runs once. Each break leads to the same wipes below, so the key texts are cleared whether or
    // not all the fields were found.
    do {
        if (StrField(text, "transmitID", ctrl->transmitId, sizeof(ctrl->transmitId)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get transmitID fail");
            break;
        }
        if (StrField(text, "controlID", m->controlId, sizeof(m->controlId)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get controlID fail");
            break;
        }
        if (StrField(text, "key", key, sizeof(key)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get key fail");
            break;
        }
        if (StrField(text, "IV", iv, sizeof(iv)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get IV fail");
            break;
        }
        // The one optional field: without it the buffer normally stays empty, and
        // GetIVAndKeyAndAad skips it because of its length of 0.
        if (StrField(text, "aad", aad, sizeof(aad)) != 0) {
            PC_LOG(PC_LOG_WARN, "Get AAD fail");
        }
        GetIVAndKeyAndAad(key, static_cast<u32>(std::strlen(key)), iv, static_cast<u32>(std::strlen(iv)), aad,
                          static_cast<u32>(std::strlen(aad)));
        u32 serial = 0;
        if (IntField(text, "serial", &serial) != 0) {
            PC_LOG(PC_LOG_ERR, "Get Serial fail");
            break;
        }
        ctrl->sessionSerial = serial;
        // Replaces the id used for the requests so far. It is read last, so a grant lacking an
        // earlier required field leaves the old id in place.
        if (StrField(text, "newSessionID", m->sessionId, sizeof(m->sessionId)) != 0) {
            PC_LOG(PC_LOG_ERR, "Get newSsd fail");
            break;
        }
        ret = PROJECTION_E_OK;
    } while (false);
    PcWipe(key, sizeof(key));
    PcWipe(iv, sizeof(iv));
    PcWipe(aad, sizeof(aad));
    if (ret != 0) {
        m->errorId = PC_HTTPS_ERR_FIELD_MISSING;
        return ret;
    }
    // Trust and authorisation start from their defaults for the new session.
    ProjectionClientClearTrustState();
    PcWordSet(ctrl->mirrorAuthorised, 1);
    PcWordSet(ctrl->projectionAuthorised, 1);
    // The claim must come before TcpConnect. From here on a waiter whose time runs out sees the
    // completing state and allows the extra wait.
    if (!ClaimCompletion()) {
        // The attempt has already been reported as failed: open nothing.
        PC_LOG(PC_LOG_ERR, "grant after the attempt ended");
        return PROJECTION_E_ERROR;
    }
    ret = TcpConnect();
    // The attempt is left in the completing state, from which ClaimFailure still succeeds, so the
    // client task reports this failure.
    if (ret != 0) {
        RequestClose();
        PC_LOG(PC_LOG_ERR, "tcp connnect fail");
        return ret;
    }
    ret = ProcTcpConnectResult();
    if (ret != 0) {
        // No half-open session: the capability exchange could not start.
        RequestClose();
        return ret;
    }
    ProjectionClientNotify4KSupportSend();
    return PROJECTION_E_OK;
}

void ProjectionClientProcTcpConnectResult(void)
{
    // The inner function uses the record without a test, so it is checked here.
    if (Mngr() == nullptr) {
        return;
    }
    (void)ProcTcpConnectResult();
}

void DisconnectHttpConnection(void)
{
    ProjectionClientHttpsClient *client = Client();
    if (client == nullptr) {
        return;
    }
    (void)client->DisConnect();
    PC_LOG(PC_LOG_INFO, "Beacause not use http after connect, disconnect http client success.");
}

u32 ProjectionClientNotifyConnectResult(u32 status, const PontivarConnectInfo *info, u32 msgId)
{
    // Without info the length is 0, otherwise it is the size of the structure. The message id
    // passed by the caller tells success from error, and status carries the reason.
    return ProjectionClientMsgSend(msgId, 0, status, 0, 0, info, info != nullptr ? sizeof(*info) : 0, PC_TASK_NOTIFY,
                                   0, PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
}
