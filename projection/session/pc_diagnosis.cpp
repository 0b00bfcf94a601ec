// The multicast diagnosis item of the projection client.
//
// The inspection service runs "dp_client_multicast_detect_ft" on the
// inspection client's task: without a connected endpoint, or with an
// endpoint that offers no image control or no multicast detection, the
// handler answers at once. Otherwise it answers "running" and posts API
// message 33 to "process", which sends control message 20017; the
// endpoint's 21017 answer either settles the verdict or hands a probe thread
// its own copy of group, port and local address. The later verdict goes to
// the inspection service with NuviOmInspectSendResult.
//
// Verdicts are three texts (detect, multicast, network) in one styled JSON
// object, which fits the 128-byte data field of the result record.
#include "pc_diagnosis.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "nuvi_socket.h"
#include "om_inspect_client.h"
#include "pc_devices.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"

namespace {

// One verdict for each stage of the check. Callers fill it by position, so the member order
// matters: {SUPPORTED, SUPPORTED, NETWORK_ERR} puts the error in network.
struct Triple {
    DetectResult detect;
    DetectResult multicast;
    DetectResult network;
};

// Takes a plain u32, so a value outside the enum still gets a text. DETECT_RESULT_OTHER has no
// case of its own and reads "other" through the default.
const char *DetectText(u32 verdict)
{
    switch (verdict) {
        case DETECT_RESULT_SUPPORTED: return "supported";
        case DETECT_RESULT_NOT_CONNECTED: return "not_connected";
        case DETECT_RESULT_MIRROR_CONTROL_ERR: return "mirror_control_err";
        case DETECT_RESULT_MULTICAST_DETECT_ERR: return "multicast_detect_err";
        case DETECT_RESULT_UNICAST_ERR: return "unicast_err";
        case DETECT_RESULT_PROJ_NETWORK_ERR: return "proj_network_err";
        case DETECT_RESULT_NETWORK_ERR: return "network_err";
        case DETECT_RESULT_NO_ABNORMAL: return "no_abnormal";
        default: return "other";
    }
}

// Turns the endpoint's errCode into the multicast verdict. Code 2 gives proj_network_err; code 1
// and an unlisted code such as 7 both give unicast_err.
DetectResult TerminalErrVerdict(u32 code)
{
    switch (code) {
        case TERMINAL_MULTICAST_ABI_OK: return DETECT_RESULT_SUPPORTED;
        case TERMINAL_MULTICAST_ABI_NETWORK_ERR: return DETECT_RESULT_PROJ_NETWORK_ERR;
        default: return DETECT_RESULT_UNICAST_ERR;
    }
}

// For runs that end before the endpoint is asked: the one reason found stands in all three places.
Triple Same(DetectResult verdict)
{
    return Triple{verdict, verdict, verdict};
}

// The probe could not run: the endpoint offers multicast, the rest is unknown.
const Triple kProbeFailed = {DETECT_RESULT_SUPPORTED, DETECT_RESULT_SUPPORTED, DETECT_RESULT_OTHER};

// kProbeFailed, for example, becomes "supported", "supported", "other". The styled form adds line
// breaks and indentation, which also count towards the size of the record's text field.
std::string TripleJson(const Triple &t)
{
    Json::Value root(Json::objectValue);
    root["detectAbi"] = DetectText(t.detect);
    root["multicastAbi"] = DetectText(t.multicast);
    root["networkAbi"] = DetectText(t.network);
    return root.toStyledString();
}

// The JSON getters take the key's length beside the key. The terminator is not counted: "multiIp"
// gives 7.
u32 KeyLen(const char *key)
{
    return static_cast<u32>(std::strlen(key));
}

// The state and the verdict's text into result; false, logged, when they do not fit.
bool FillResult(tagNuviOmInspectionResult *result, const char *state, const std::string &json)
{
    // strcpy_s refuses a text that does not fit instead of cutting it, so a verdict is never
    // stored as half a JSON object. The terminator needs room too.
    errno_t ret = strcpy_s(result->state, sizeof(result->state), state);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set inspect result fail ret(%d)", static_cast<int>(ret));
        return false;
    }
    ret = strcpy_s(result->text, sizeof(result->text), json.c_str());
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set inspect data fail ret(%d)", static_cast<int>(ret));
        return false;
    }
    return true;
}

// The handler's own answer, returned to the inspection service at once.
void AnswerNow(tagNuviOmInspectionResult *result, const Triple &t)
{
    const std::string json = TripleJson(t);
    // The state is success even when the verdict names a problem such as not_connected. The fail
    // state is kept for runs whose probe could not be carried out.
    if (FillResult(result, INSPECT_STATE_TEXT_SUCCESS, json)) {
        PC_LOG(PC_LOG_INFO, "set multicast detect result %s", json.c_str());
    }
}

// The verdict of a run that answered "running".
void ReportLater(const char *state, const Triple &t)
{
    tagNuviOmInspectionResult result;
    // Only name, state and text are filled below; without the clearing, the rest of the record
    // would carry stray stack bytes to the service.
    std::memset(&result, 0, sizeof(result));
    const std::string json = TripleJson(t);
    // The same name the item is registered under in RegisterDiagnosisItem; the two must stay
    // equal.
    errno_t ret = strcpy_s(result.name, sizeof(result.name), PC_DIAG_MULTICAST_ITEM);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set inspect name fail ret(%d)", static_cast<int>(ret));
        return;
    }
    if (!FillResult(&result, state, json)) {
        return;
    }
    // A failed send is logged and not repeated. The verdict itself is logged below in either case.
    u32 sent = NuviOmInspectSendResult(&result);
    if (sent != 0) {
        PC_LOG(PC_LOG_ERR, "NuviOmInspectSendResult failed, ret[%u]", sent);
    }
    PC_LOG(PC_LOG_INFO, "set multicast detect result %s", json.c_str());
}

// ---- the probe ----

struct ProbeTarget {
    // Owned strings, because the probe outlives the answer handler, whose group buffer is on its
    // stack.
    std::string group;
    u32 port;
    std::string local;  // the session's local IPv4 address when the answer came
};

// Takes over the socket: the caller must return at once and not use it again. Failures before a
// socket exists report directly instead.
void FailProbe(int sock)
{
    (void)PLOV_CloseSocket(sock);
    ReportLater(INSPECT_STATE_TEXT_FAIL, kProbeFailed);
}

// Binds the group and port, joins the group on the local address and waits
// for one datagram. Bound to the group, not to the local address: Linux hands
// a socket bound to a unicast address no datagram sent to a group.
void MulticastProbe(const ProbeTarget target)
{
    // Each path out of this function must close the socket, if there is one, and send exactly one
    // report, since no other code waits for this thread. SOCK_CLOEXEC keeps the descriptor out of
    // programs the process may start.
    int sock = PLOV_Socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        PC_LOG(PC_LOG_ERR, "Create socket failed.");
        ReportLater(INSPECT_STATE_TEXT_FAIL, kProbeFailed);
        return;
    }
    int reuse = 1;
    // Lets the probe share the port with another socket that also set the option. Failure is only
    // a warning, because the bind can still succeed while the port is free.
    if (PLOV_SetSockOpt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
        PC_LOG(PC_LOG_WARN, "PLOV_SetSockOpt(SO_REUSEADDR) failed");
    }
    struct in_addr local {};
    // The address is empty when SessionLocalAddr found none. The test is against 1 because
    // inet_pton returns 0, not a negative value, for malformed text.
    if (target.local.empty() || PLOV_Inet_Pton(AF_INET, target.local.c_str(), &local) != 1) {
        PC_LOG(PC_LOG_ERR, "Failed to get local addr");
        FailProbe(sock);
        return;
    }
    struct in_addr group {};
    if (PLOV_Inet_Pton(AF_INET, target.group.c_str(), &group) != 1) {
        PC_LOG(PC_LOG_ERR, "invalid multicast addr");
        FailProbe(sock);
        return;
    }
    struct sockaddr_in bindAddr {};
    bindAddr.sin_family = AF_INET;
    // The answer handler has already refused ports above 65535, so the cast loses nothing. Port
    // 5004 (0x138C) is stored as the bytes 13 8C.
    bindAddr.sin_port = htons(static_cast<u16>(target.port));
    bindAddr.sin_addr = group;
    if (PLOV_Bind(sock, reinterpret_cast<const struct sockaddr *>(&bindAddr), sizeof(bindAddr)) != 0) {
        PC_LOG(PC_LOG_ERR, "Bind socket failed.");
        FailProbe(sock);
        return;
    }
    struct ip_mreq membership {};
    membership.imr_multiaddr = group;
    // Picks the interface the session uses. Left at zero, the system would choose one itself, and
    // on a computer with several networks the probe could listen on the wrong one.
    membership.imr_interface = local;
    if (PLOV_SetSockOpt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_SetSockOpt(IP_ADD_MEMBERSHIP) failed");
        FailProbe(sock);
        return;
    }
    struct timeval wait {};
    // Without a limit, a silent network would block the receive for good and no verdict would be
    // sent. Keep this wait below PC_DIAG_MULTICAST_TIMEOUT_MS: 5 s against 6000 ms now.
    wait.tv_sec = PC_DIAG_PROBE_WAIT_S;
    if (PLOV_SetSockOpt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) != 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_SetSockOpt(PLOV_SO_RCVTIMEO) failed");
        FailProbe(sock);
        return;
    }
    char buffer[PC_DIAG_PROBE_BUF_LEN + 1];
    // Only the arrival counts; the content is not looked at, and a datagram longer than 1023 bytes
    // is simply cut. Closing the socket next also leaves the group.
    i32 got = PLOV_Recv(sock, buffer, static_cast<i32>(PC_DIAG_PROBE_BUF_LEN), 0);
    (void)PLOV_CloseSocket(sock);
    // Zero is not a failure: an empty datagram also proves that the stream's path works. The run
    // itself succeeded, so the state is success and only the network verdict carries the error.
    if (got < 0) {
        PC_LOG(PC_LOG_WARN, "cannot recv data from multiport in 5s.");
        ReportLater(INSPECT_STATE_TEXT_SUCCESS, {DETECT_RESULT_SUPPORTED, DETECT_RESULT_SUPPORTED,
                                                 DETECT_RESULT_NETWORK_ERR});
        return;
    }
    PC_LOG(PC_LOG_INFO, "recv data from multiport succeed.");
    ReportLater(INSPECT_STATE_TEXT_SUCCESS, {DETECT_RESULT_SUPPORTED, DETECT_RESULT_SUPPORTED,
                                             DETECT_RESULT_NO_ABNORMAL});
}

bool IsIpv4Group(const char *text)
{
    struct in_addr addr {};
    return PLOV_Inet_Pton(AF_INET, text, &addr) == 1 && IN_MULTICAST(ntohl(addr.s_addr));
}

std::string SessionLocalAddr()
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        return std::string();
    }
    // strnlen stops at the field's size, so a field filled without a terminator is not read past
    // its end.
    return std::string(http->localAddr, strnlen(http->localAddr, sizeof(http->localAddr)));
}

void StartProbe(const char *group, u32 port)
{
    // The local address is read here, on the caller's thread, so the probe keeps this value even
    // if the session changes while it waits.
    ProbeTarget target{group, port, SessionLocalAddr()};
    try {
        // The thread gets its own target by move. It must be detached, since destroying a joinable
        // std::thread ends the process.
        std::thread(MulticastProbe, std::move(target)).detach();
    } catch (const std::system_error &e) {
        PC_LOG(PC_LOG_ERR, "start multicast probe failed: %s", e.what());
        // std::thread throws when the system cannot start one. Caught here, the run still gets a
        // verdict and the exception does not reach the receive thread.
        ReportLater(INSPECT_STATE_TEXT_FAIL, kProbeFailed);
    }
}

}  // namespace

// ---- the item ----

u32 ProjectionClientMulticastDetect(const char *input, u32 length, tagNuviOmInspectionResult *result)
{
    (void)input;
    (void)length;
    PC_LOG(PC_LOG_INFO, "Multicast detect begin");
    if (result == nullptr) {
        PC_LOG(PC_LOG_ERR, "Inspect param is null");
        return 1;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "StartMirrorControl pointer is null");
        return 1;
    }
    u32 status = GetZirStatus();
    // Relies on the numeric order of the status values: everything from PC_STATUS_VERIFY to
    // PC_STATUS_MIRRORING, both included, counts as connected.
    if (status < PC_STATUS_VERIFY || status > PC_STATUS_MIRRORING) {
        PC_LOG(PC_LOG_INFO, "Multicast detect end, not connected.");
        AnswerNow(result, Same(DETECT_RESULT_NOT_CONNECTED));
        return 0;
    }
    PontivarRemoteDeviceCapabilitys devCap;
    ProjectionClientGetRemoteDevCap(&devCap);
    // The order decides the verdict: an endpoint that lacks both abilities is reported as
    // mirror_control_err.
    if (devCap.isSupportMirrorControl == 0) {
        AnswerNow(result, Same(DETECT_RESULT_MIRROR_CONTROL_ERR));
        return 0;
    }
    if (devCap.isSupportMultiDetection == 0) {
        AnswerNow(result, Same(DETECT_RESULT_MULTICAST_DETECT_ERR));
        return 0;
    }
    // Done before the post, so a run that could not be marked as running sends no request to the
    // endpoint.
    if (strcpy_s(result->state, sizeof(result->state), INSPECT_STATE_TEXT_RUNNING) != 0) {
        PC_LOG(PC_LOG_ERR, "cp inspect result error");
        return 1;
    }
    u32 ret = ProjectionClientPostApi(PC_API_MULTICAST_INSPECT, nullptr, 0, 1);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "post multicast detect request failed, ret[%u]", ret);
    }
    return 0;
}

void ProjectionClientMulticastInspectResult(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    u32 supported = 0;
    // A missing or unreadable value counts as "not supported", so such an answer settles the
    // verdict below without a probe.
    if (JsonGetUint32(root, "isSupportMulticast", KeyLen("isSupportMulticast"), &supported) != 0) {
        PC_LOG(PC_LOG_ERR, "fail to get isSupportMulticast json");
        supported = 0;
    }
    if (supported == 0) {
        u32 code = TERMINAL_MULTICAST_ABI_OK;
        if (JsonGetUint32(root, "errCode", KeyLen("errCode"), &code) != 0) {
            // Set again so that the outcome does not depend on what the failed getter left in
            // code. With errCode 2 the report reads supported, proj_network_err, unicast_err.
            code = TERMINAL_MULTICAST_ABI_OK;
        }
        ReportLater(INSPECT_STATE_TEXT_SUCCESS,
                    {DETECT_RESULT_SUPPORTED, TerminalErrVerdict(code), DETECT_RESULT_UNICAST_ERR});
        return;
    }
    char group[PC_DIAG_MULTI_IP_MAX + 1] = {};
    if (JsonGetStr(root, "multiIp", KeyLen("multiIp"), group, sizeof(group)) != 0) {
        PC_LOG(PC_LOG_ERR, "fail to get multiIp json");
        group[0] = '\0';
    }
    u32 port = 0;
    if (JsonGetUint32(root, "multiPort", KeyLen("multiPort"), &port) != 0) {
        PC_LOG(PC_LOG_ERR, "fail to get multiPort json");
        port = 0;
    }
    // An empty group marks a failed read above. The port limit must hold before the probe narrows
    // it to 16 bits, where 65536 would turn into 0.
    if (group[0] == '\0' || port > PC_DIAG_PORT_MAX) {
        PC_LOG(PC_LOG_ERR, "invalid multicast addr");
        ReportLater(INSPECT_STATE_TEXT_FAIL, kProbeFailed);
        return;
    }
    // Refuses a unicast address here, before a thread and a socket are spent on it; the probe
    // itself only checks that the text parses.
    if (!IsIpv4Group(group)) {
        PC_LOG(PC_LOG_ERR, "invalid multicast addr: not an IPv4 multicast group");
        ReportLater(INSPECT_STATE_TEXT_FAIL, kProbeFailed);
        return;
    }
    StartProbe(group, port);
}

// ---- registration ----

DiagnosisManager *DiagnosisManager::GetInstance()
{
    // Built on the first call; the language makes this initialisation thread-safe. Callers must
    // not delete the pointer.
    static DiagnosisManager instance;
    return &instance;
}

u32 DiagnosisManager::RegisterDiagnosisItem()
{
    // Held until return, so two callers cannot both find registered_ false and register twice.
    PcLockGuard<std::mutex> hold(lock_, PC_LOCK_DIAGNOSIS);
    if (registered_) {
        PC_LOG(PC_LOG_ERR, "Diagnosis manager has been initialized.");
        return 1;
    }
    u32 ret = NuviOmInspectClientInit(DIAGNOSIS_NAME);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviOmInspectClientInit failed, ret[%u]", ret);
        return ret;
    }
    NuviOmInspectItem item;
    std::memset(&item, 0, sizeof(item));
    (void)strcpy_s(item.name, sizeof(item.name), PC_DIAG_MULTICAST_ITEM);
    item.handler = ProjectionClientMulticastDetect;
    item.timeout = PC_DIAG_MULTICAST_TIMEOUT_MS;
    ret = NuviOmInspectRegHandler(&item, 1);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviOmInspectRegHandler failed, ret[%u]", ret);
        return ret;
    }
    // Set only after both calls succeeded; UnregisterDiagnosisItem goes by this flag alone.
    registered_ = true;
    PC_LOG(PC_LOG_INFO, "Diagnosis manager initialize succeed.");
    return 0;
}

u32 DiagnosisManager::UnregisterDiagnosisItem()
{
    PcLockGuard<std::mutex> hold(lock_, PC_LOCK_DIAGNOSIS);
    if (!registered_) {
        PC_LOG(PC_LOG_ERR, "Diagnosis manager has not been initialized.");
        return 1;
    }
    u32 ret = NuviOmInspectClientUnInit();
    // On an error registered_ stays true, so the call can be made again.
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviOmInspectClientUnInit failed, ret[%u]", ret);
        return ret;
    }
    registered_ = false;
    PC_LOG(PC_LOG_INFO, "Diagnosis manager uninitialize succeed.");
    return 0;
}

u32 ProjectionClientRegisterDiagnosisItems(void)
{
    return DiagnosisManager::GetInstance()->RegisterDiagnosisItem();
}
