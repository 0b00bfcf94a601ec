// Trust and cast authorisation with the endpoint.
//
// Cast authorisation: the endpoint's authorisation bits and control types
// arrive with its media capabilities (31005) and with the indication 36104;
// they decide whether the client may project and mirror, and whether the
// endpoint keeps a list of clients waiting for authorisation (30010/31010,
// collected in pc_castlist.cpp). The application answers with 30009.
//
// Trust: before the endpoint lends its devices (DOVI) or its screen (mirror
// cast) the client asks for trust (60000) with the token stored for the
// endpoint's serial number; the endpoint answers with 61000, which the client
// acknowledges (60001). A pending request blocks the next for at most
// 35000 ms (the trust timer).
//
// Threads: the handlers run on the receive thread, the API handlers on task
// "process", the trust timer on the OS timer thread; trust words of the
// control-connection record go through PcWordGet/PcWordSet. The token store
// has no lock of its own: every use of it here goes under g_tokenLock.
#include "pc_trust.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <json/json.h>

#include "os_timer.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share.h"
#include "pc_token.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_caps.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kAuthMirrorBit = 0x1u;
constexpr u32 kAuthProjectionBit = 0x2u;
constexpr u32 kAuthListBit = 0x4u;
constexpr u32 kAuthDefaultBits = kAuthMirrorBit | kAuthProjectionBit;

constexpr u32 kMirrorTypeDefault = 1;
constexpr u32 kMirrorTypeOwnTrust = 2; // mirror control decided by the endpoint's own trust
constexpr u32 kMirrorTypeThree = 3;
constexpr u32 kProjectionTypeDefault = 0;

constexpr u32 kStopMirrorReasonAuth = 14;
constexpr u32 kResultDoviBusyMirrorAsked = 426;
constexpr u32 kResultMirrorBusyDoviAsked = 427;

constexpr u32 kVerifyTrusted = 0;
constexpr u32 kVerifyRefused = 1;
constexpr u32 kVerifyMissing = 5;
constexpr u32 kBusyReasonMirrorRestart = 10;
constexpr u32 kMirrorReasonRefusedDefault = 100;
constexpr u32 kMirrorReasonVerify3 = 101;
constexpr u32 kMirrorReasonVerify4 = 6;
constexpr u32 kDoviDecoderKind = 4;

constexpr size_t kSerialLen = sizeof(((PontivarRemoteDeviceCapabilitys *)nullptr)->serialNumber);

// The 61000 answer as parsed.
struct TrustResultRecord {
    char rootType[128];
    u32 cmdID;
    u32 verifyResult;
    u32 verifyBusyReason;
    char token[PC_TRUST_TOKEN_MAX + 1];
};
static_assert(sizeof(TrustResultRecord) == 208, "trust result record is 208 bytes");

std::mutex g_requestLock; // serialises ProjectionRequestTrust
std::mutex g_tokenLock;   // the token store
PcTrustMirrorHooks g_mirror = {nullptr, nullptr, nullptr};  // set when the library loads

u32 MirrorCastRequestOf(u32 cmdId)
{
    if (g_mirror.castRequest == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: cast request");
        return 1;
    }
    return g_mirror.castRequest(cmdId);
}

void MirrorStartRefused(u32 result)
{
    if (g_mirror.startRefused == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: refused cast");
        return;
    }
    (void)g_mirror.startRefused(result);
}

void MirrorSessionDelete()
{
    if (g_mirror.deleteSession == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: session end");
        return;
    }
    (void)g_mirror.deleteSession();
}

tagProjectionCConnectCGlbMngrT *Conn()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

bool MirrorControlEnabled()
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    return cfg != nullptr && PcWordGet(cfg->trustSwitch) != 0;
}

// An integer member that fits u32 (negative or other types: absent).
bool ReadUint(const Json::Value &root, const char *key, u32 *out)
{
    const Json::Value *m = root.find(key, key + std::strlen(key));
    if (m == nullptr || (m->type() != Json::intValue && m->type() != Json::uintValue) || !m->isUInt()) {
        return false;
    }
    *out = m->asUInt();
    return true;
}

// A string member of at most size - 1 bytes, copied with its NUL.
bool ReadText(const Json::Value &root, const char *key, char *buffer, size_t size)
{
    const Json::Value *m = root.find(key, key + std::strlen(key));
    const char *begin = nullptr;
    const char *end = nullptr;
    if (m == nullptr || !m->isString() || !m->getString(&begin, &end)) {
        return false;
    }
    size_t n = static_cast<size_t>(end - begin);
    if (n >= size || std::memchr(begin, '\0', n) != nullptr) {
        return false;
    }
    std::memcpy(buffer, begin, n);
    buffer[n] = '\0';
    return true;
}

// The endpoint's serial number (empty when none has arrived).
std::string SerialNumber(tagProjectionCConnectCGlbMngrT *)
{
    char snr[kSerialLen + 1] = {};
    u32 len = ProjectionClientGetRemoteSerialNumber(snr, sizeof(snr));
    return std::string(snr, len);
}

// Reads the stored token of the endpoint into token (size bytes, NUL
// terminated); its length, 0 when none is stored.
u32 StoredToken(tagProjectionCConnectCGlbMngrT *conn, char *token, u32 size)
{
    std::string serial = SerialNumber(conn);
    if (serial.empty() || size == 0) {
        return 0;
    }
    u32 len = size - 1;
    bool found;
    {
        PcLockGuard<std::mutex> guard(g_tokenLock, PC_LOCK_TRUST_TOKEN);
        found = CTokenAdapter::GetInst().Get(serial, reinterpret_cast<u8 *>(token), &len);
    }
    if (!found || len >= size) {
        (void)memset_s(token, size, 0, size);
        return 0;
    }
    token[len] = '\0';
    return static_cast<u32>(strnlen(token, len));
}

bool StoreToken(tagProjectionCConnectCGlbMngrT *conn, const char *token, u32 length)
{
    if (token == nullptr) {
        return false; // the answer's token was unusable: the stored one stays
    }
    std::string serial = SerialNumber(conn);
    PcLockGuard<std::mutex> guard(g_tokenLock, PC_LOCK_TRUST_TOKEN);
    return CTokenAdapter::GetInst().Set(serial, reinterpret_cast<const u8 *>(token), length);
}

// The compact trust text {"cmdID":n,"rootType":"Authorization","verifyToken":"..."}
// (members in the compact writer's order) into buffer; its length, or 0 when
// it does not fit below PC_TRUST_JSON_MAX.
u32 MakeTrustText(u32 cmdID, const char *token, char *buffer, u32 size)
{
    std::string quoted = Json::valueToQuotedString(token);
    std::string head = "{\"cmdID\":" + std::to_string(cmdID) + ",\"rootType\":\"Authorization\",\"verifyToken\":";
    size_t total = head.size() + quoted.size() + 1;
    u32 ret = 0;
    if (total < PC_TRUST_JSON_MAX && total < size) {
        std::memcpy(buffer, head.data(), head.size());
        std::memcpy(buffer + head.size(), quoted.data(), quoted.size());
        buffer[total - 1] = '}';
        buffer[total] = '\0';
        ret = static_cast<u32>(total);
    } else {
        PC_LOG(PC_LOG_ERR, "[Auth] jsonString maxLength is not enough");
    }
    (void)memset_s(&quoted[0], quoted.size(), 0, quoted.size());
    return ret;
}

u32 Send60000AuthTcpMsg(tagProjectionCConnectCGlbMngrT *conn, u32 cmdID)
{
    char token[PC_TOKEN_BUF_LEN + 1] = {};
    if (cmdID == PC_TRUST_CMD_DOVI || (cmdID == PC_TRUST_CMD_MIRROR && !MirrorControlEnabled())) {
        u32 len = StoredToken(conn, token, sizeof(token));
        PC_LOG(PC_LOG_INFO, "[DOVI][60000] Token exist [%d] ?", len != 0 ? 1 : 0);
    }
    char text[PC_TRUST_JSON_MAX] = {};
    u32 len = MakeTrustText(cmdID, token, text, sizeof(text));
    u32 ret = 1;
    if (len != 0) {
        ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, 0, len + 1, text);
    }
    (void)memset_s(token, sizeof(token), 0, sizeof(token));
    (void)memset_s(text, sizeof(text), 0, sizeof(text));
    PC_LOG(PC_LOG_INFO, "Send60000AuthTcpMsg finished, ret = %d", static_cast<int>(ret));
    return ret == 0 ? 0 : 1;
}

void FreeTrustTimer(tagProjectionCConnectCGlbMngrT *conn)
{
    void *timer = PcWordSwap(conn->trustTimer, static_cast<void *>(nullptr));
    if (timer != nullptr) {
        (void)OsFreeRelTimer(timer);
    }
}

// Starts the trust timer unless one runs already.
void StartTrustTimer(tagProjectionCConnectCGlbMngrT *conn)
{
    if (PcWordGet(conn->trustTimer) != nullptr) {
        return;
    }
    void *timer = OsCreateRelTimerM(ProjectionTrustTimeout, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "create trust timer failed");
        return;
    }
    void *expected = nullptr;
    if (!__atomic_compare_exchange_n(&conn->trustTimer, &expected, timer, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        (void)OsFreeRelTimer(timer);
        return;
    }
    if (OsStartRelTimer(timer, PC_TRUST_TIMEOUT_MS, nullptr) != 0) {
        PC_LOG(PC_LOG_ERR, "start trust timer failed");
        FreeTrustTimer(conn);
    }
}

void SuccessSteps(tagProjectionCConnectCGlbMngrT *conn, const TrustResultRecord &r, const char *token, u32 tokenLen)
{
    if (SerialNumber(conn).empty()) {
        PC_LOG(PC_LOG_ERR, "remoteDeviceCapbility.snr) <= 0");
        return;
    }
    (void)ProjectionStreamingMediaAckTrust(r.cmdID);
    if (r.cmdID == PC_TRUST_CMD_MIRROR) {
        if (r.verifyBusyReason == kBusyReasonMirrorRestart) {
            ProjectionSetTrustStatus(PC_TRUST_CMD_MIRROR, ZIR_CLIENT_TRUST_NONE);
        } else if (!MirrorControlEnabled()) {
            (void)StoreToken(conn, token, tokenLen);
        }
        u32 ret = MirrorCastRequestOf(1);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "mirror cast request failed %u", ret);
        }
        return;
    }
    if (r.cmdID == PC_TRUST_CMD_DOVI) {
        (void)StoreToken(conn, token, tokenLen);
    }
    ProjectionVDevManager::GetInst()->Update();
}

void RefusalSteps(tagProjectionCConnectCGlbMngrT *conn, const TrustResultRecord &r, const char *token, u32 tokenLen)
{
    if (r.cmdID == PC_TRUST_CMD_MIRROR) {
        MirrorStartRefused(r.verifyBusyReason != 0 ? r.verifyBusyReason : kMirrorReasonRefusedDefault);
        if (MirrorControlEnabled()) {
            ProjectionSetTrustStatus(PC_TRUST_CMD_MIRROR, ZIR_CLIENT_TRUST_NONE);
            return;
        }
    } else if (r.cmdID != PC_TRUST_CMD_DOVI) {
        return;
    }
    (void)StoreToken(conn, token, tokenLen);
    (void)SwitchVirtualCamToPic();
    (void)CloseMediaDecoder(kDoviDecoderKind);
    (void)ProjectionClientDoviCallStatusCb(0);
    ProjectionVDevManager *devices = ProjectionVDevManager::GetInst();
    (void)devices->GetCamera()->Disable();
    (void)devices->GetMic()->Disable();
}

void OtherSteps(const TrustResultRecord &r)
{
    switch (r.verifyResult) {
        case 2: MirrorStartRefused(r.verifyBusyReason); break;
        case 3: MirrorStartRefused(kMirrorReasonVerify3); break;
        case 4: MirrorStartRefused(kMirrorReasonVerify4); break;
        default: break;
    }
}

u32 Bit(u32 bits, u32 mask)
{
    return (bits & mask) != 0 ? 1u : 0u;
}

}  // namespace

void PcTrustSetMirrorHooks(const PcTrustMirrorHooks *hooks)
{
    g_mirror = *hooks;
}

void ProjectionSetTrustStatus(u32 cmdID, u32 status)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return;
    }
    switch (cmdID) {
        case PC_TRUST_CMD_PROJECTION: PcWordSet(conn->projectionTrustStatus, status); break;
        case PC_TRUST_CMD_DOVI: PcWordSet(conn->deviceTrustStatus, status); break;
        case PC_TRUST_CMD_MIRROR:
            if (MirrorControlEnabled()) {
                PcWordSet(conn->mirrorTrustStatus, status);
            } else {
                PcWordSet(conn->deviceTrustStatus, status);
            }
            break;
        default:
            PC_LOG(PC_LOG_ERR, "invalid type %d", static_cast<int>(cmdID));
            PcWordSet(conn->deviceTrustStatus, status);
            break;
    }
}

void ProjectionClientClearTrustState(void)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return;
    }
    FreeTrustTimer(conn);
    PcWordSet(conn->projectionTrustStatus, ZIR_CLIENT_TRUST_NONE);
    PcWordSet(conn->mirrorTrustStatus, ZIR_CLIENT_TRUST_NONE);
    PcWordSet(conn->deviceTrustStatus, ZIR_CLIENT_TRUST_NONE);
    PcWordSet(conn->trustBusyKind, ZIR_TRUST_BUSY_NONE);
}

void ProjectionTrustTimeout(void *)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return;
    }
    u32 expected = ZIR_CLIENT_TRUST_BUSY;
    if (__atomic_compare_exchange_n(&conn->deviceTrustStatus, &expected, ZIR_CLIENT_TRUST_NONE, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        PC_LOG(PC_LOG_INFO, "doviTrustStatus is ZIR_CLIENT_TRUST_BUSY");
    }
    FreeTrustTimer(conn);
}

void ProjectionClientCastAuthFromMediaCaps(const JsonPontivarMediaCapabilitys *record)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (record == nullptr || conn == nullptr || cfg == nullptr) {
        return;
    }
    u32 bits = kAuthDefaultBits;
    if (record->castAuthValue.present != 0) {
        bits = record->castAuthValue.value;
        if ((bits & kAuthListBit) != 0) {
            (void)RequestConnectingClientList();
            PcWordSet(conn->connectingListMode, 1);
        }
        PcWordSet(conn->mirrorAuthorised, Bit(bits, kAuthMirrorBit));
        PcWordSet(conn->projectionAuthorised, Bit(bits, kAuthProjectionBit));
    }
    if (record->projectionControlType.present != 0) {
        PcWordSet(cfg->featureSwitch, 1);
        PcWordSet(conn->projectionCtrlType, record->projectionControlType.value);
        PC_LOG(PC_LOG_INFO, "update projection type %d", static_cast<int>(record->projectionControlType.value));
    } else {
        PcWordSet(cfg->featureSwitch, 0);
        PcWordSet(conn->projectionCtrlType, kProjectionTypeDefault);
    }
    if (record->mirrorControlType.present != 0) {
        PcWordSet(cfg->trustSwitch, 1);
        PcWordSet(conn->mirrorCtrlType, record->mirrorControlType.value);
        PC_LOG(PC_LOG_INFO, "update mirror type %d", static_cast<int>(record->mirrorControlType.value));
    } else {
        PcWordSet(cfg->trustSwitch, 0);
        PcWordSet(conn->mirrorCtrlType, kMirrorTypeDefault);
    }
    PontivarCastAuthInfo info = {PcWordGet(conn->mirrorCtrlType), PcWordGet(conn->projectionCtrlType), bits, bits};
    (void)NotifyProjectionClientAuthIndication(&info);
}

namespace {

// The end of an authorisation indication: the record reported, then the
// mirror stop rule.
void AuthIndicationReport(const PontivarCastAuthInfo &info, u32 prevMirrorAuth, u32 prevMirrorType)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return;
    }
    (void)NotifyProjectionClientAuthIndication(&info);
    const u32 mirrorAuth = PcWordGet(conn->mirrorAuthorised);
    const u32 mirrorType = PcWordGet(conn->mirrorCtrlType);
    PC_LOG(PC_LOG_INFO, "curMirrorAuth %d, isMirrorAuthed %d, type %d", static_cast<int>(prevMirrorAuth),
           static_cast<int>(mirrorAuth), static_cast<int>(mirrorType));

    if (PcWordGet(conn->connectingListMode) != 0 || GetZirStatus() != PC_STATUS_MIRRORING) {
        return;
    }
    const bool authLost = prevMirrorAuth == 1 && mirrorAuth == 0 && mirrorType != kMirrorTypeOwnTrust;
    const bool ownTrustLeft = !authLost && prevMirrorType == kMirrorTypeOwnTrust &&
                              (mirrorType == kMirrorTypeDefault || mirrorType == kMirrorTypeThree);
    if (authLost || ownTrustLeft) {
        MirrorSessionDelete();
        (void)NotifyStopMirrorControl(kStopMirrorReasonAuth, 0);
    }
}

}  // namespace

void ProjectionClientAuthIndication(const u8 *body, u32 length, u32, u32)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    const char *text = reinterpret_cast<const char *>(body);
    if (conn == nullptr || !CheckValidString(text, length)) {
        PC_LOG(PC_LOG_ERR, "check pData failed");
        return;
    }
    const u32 prevMirrorAuth = PcWordGet(conn->mirrorAuthorised);
    const u32 prevMirrorType = PcWordGet(conn->mirrorCtrlType);
    PontivarCastAuthInfo info = {0, 0, 0, 0};

    Json::Value root;
    u32 bits = 0;
    if (!JsonParseStrict(text, strnlen(text, length), &root) || !root.isObject()) {
        PC_LOG(PC_LOG_ERR, "json parse failed");
    } else if (!ReadUint(root, "castAuthValue", &bits)) {
        PC_LOG(PC_LOG_ERR, "get castAuthValue err");
    } else {
        const u32 listMode = Bit(bits, kAuthListBit);
        if (PcWordSwap(conn->connectingListMode, listMode) == 1 && listMode == 0) {
            (void)ProjectionClientReportEmptyClientList();
        }
        u32 type = 0;
        if (ReadUint(root, "mirrorControlType", &type)) {
            PcWordSet(conn->mirrorCtrlType, type);
        }
        if (ReadUint(root, "projectionControlType", &type)) {
            PcWordSet(conn->projectionCtrlType, type);
        }
        const u32 mirror = Bit(bits, kAuthMirrorBit);
        const u32 projection = Bit(bits, kAuthProjectionBit);
        PcWordSet(conn->mirrorTrustStatus, mirror != 0 ? ZIR_CLIENT_TRUST_OK : ZIR_CLIENT_TRUST_NONE);
        PcWordSet(conn->mirrorAuthorised, mirror);
        PcWordSet(conn->projectionTrustStatus, projection != 0 ? ZIR_CLIENT_TRUST_OK : ZIR_CLIENT_TRUST_NONE);
        PcWordSet(conn->projectionAuthorised, projection);
        info = {PcWordGet(conn->mirrorCtrlType), PcWordGet(conn->projectionCtrlType), bits, bits};
        PC_LOG(PC_LOG_INFO, "parse mirror Type %u, Value %u; proj Type %u, Value %u", info.mirrorCtrlType, mirror,
               info.projCtrlType, projection);
    }

    // The stop closes the share's media: it and what follows it in the
    // indication's handling run on the media worker, in this order.
    if (PcWordGet(conn->projectionAuthorised) == 0 && GetZirStatus() == PC_STATUS_SEND) {
        (void)ProjectionMediaWorker::Post([info, prevMirrorAuth, prevMirrorType] {
            (void)ProjectionClientStopPlay(PC_API_STOP, nullptr, 0);
            AuthIndicationReport(info, prevMirrorAuth, prevMirrorType);
        });
        return;
    }
    AuthIndicationReport(info, prevMirrorAuth, prevMirrorType);
}

void ProjectionClientConnectingClientList(const u8 *body, u32 length, u32, u32)
{
    const char *text = reinterpret_cast<const char *>(body);
    if (text == nullptr || length == 0) {
        PC_LOG(PC_LOG_ERR, "data is null.");
        return;
    }
    if (!CheckValidString(text, length)) {
        PC_LOG(PC_LOG_ERR, "check pData failed");
        return;
    }
    (void)NotifyProjectionConnectingClientList(text, length);
}

u32 RequestConnectingClientList(void)
{
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "sned [%d] failed, ret %u",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ), ret);
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "send 30010 succeed");
    return 0;
}

u32 ProjectionClientSetAuth(u32, const void *info, u32 size)
{
    if (info == nullptr) {
        PC_LOG(PC_LOG_ERR, "arucBody is nullptr");
        return 1;
    }
    if (size != PC_TRUST_SET_AUTH_LEN) {
        PC_LOG(PC_LOG_ERR, "ulBodySize is invalid %u %u", size, PC_TRUST_SET_AUTH_LEN);
        return 1;
    }
    u32 values[3];
    std::memcpy(values, info, sizeof(values));
    Json::Value root(Json::objectValue);
    root["clientID"] = values[0];
    root["actionType"] = static_cast<i32>(values[1]);
    root["castAuthValue"] = static_cast<i32>(values[2]);
    std::string text = JsonStyledText(root);
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH, 0,
                                                 static_cast<u32>(text.size() + 1), text.c_str());
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] notify fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH));
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "send 30009 ret %u, %s", ret, text.c_str());
    return 0;
}

u32 SetToken(u32, const void *token, u32 size)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    const char *text = static_cast<const char *>(token);
    if (conn == nullptr || text == nullptr || size == 0 || std::memchr(text, '\0', size) == nullptr) {
        PC_LOG(PC_LOG_ERR, "Set token ret %d ret", 0);
        return 1;
    }
    bool stored = StoreToken(conn, text, static_cast<u32>(strnlen(text, size)));
    PC_LOG(PC_LOG_INFO, "Set token ret %d ret", stored ? 1 : 0);
    return stored ? 0 : 1;
}

u32 ProjectionRequestTrust(u32 cmdID)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return 1;
    }
    PcLockGuard<std::mutex> guard(g_requestLock, PC_LOCK_TRUST_REQUEST);
    const u32 client = PcWordGet(conn->deviceTrustStatus);
    const u32 mirror = PcWordGet(conn->mirrorTrustStatus);
    const u32 busy = PcWordGet(conn->trustBusyKind);
    PC_LOG(PC_LOG_INFO, "ProjectionRequestTrust [In] cmdID=%d", static_cast<int>(cmdID));
    PC_LOG(PC_LOG_INFO, "deviceTrustStatus [%u][%u] trustBusyStatus [%u] cmdID [%u] ", client, mirror, busy, cmdID);
    if (client == ZIR_CLIENT_TRUST_BUSY) {
        if (busy == ZIR_DOVI_TRUST_BUSY && cmdID == PC_TRUST_CMD_MIRROR) {
            (void)ProjectionClientNotifySearchCodeRst(kResultDoviBusyMirrorAsked, nullptr, 0);
            PC_LOG(PC_LOG_INFO, "Notify error code reason: result [%u]", kResultDoviBusyMirrorAsked);
        }
        return 1;
    }
    if (mirror == ZIR_CLIENT_TRUST_BUSY) {
        if (busy == ZIR_MIRROR_TRUST_BUSY && cmdID == PC_TRUST_CMD_DOVI) {
            (void)ProjectionClientNotifySearchCodeRst(kResultMirrorBusyDoviAsked, nullptr, 0);
            PC_LOG(PC_LOG_INFO, "Notify error code reason: result [%u]", kResultMirrorBusyDoviAsked);
        }
        return 1;
    }
    switch (cmdID) {
        case PC_TRUST_CMD_PROJECTION:
            if (ProjectionClientSendSubmitData() != 0) {
                PC_LOG(PC_LOG_ERR, "ProjectionClientSendSubmitData falied");
                return 1;
            }
            return 0;
        case PC_TRUST_CMD_DOVI:
        case PC_TRUST_CMD_MIRROR:
            break;
        default:
            // Nothing is sent for an unknown command: not reported as sent.
            PC_LOG(PC_LOG_ERR, "invalid type %d", static_cast<int>(cmdID));
            return 1;
    }
    if (Send60000AuthTcpMsg(conn, cmdID) != 0) {
        PC_LOG(PC_LOG_ERR, "Send60000AuthTcpMsg falied");
        return 1;
    }
    ProjectionSetTrustStatus(cmdID, ZIR_CLIENT_TRUST_BUSY);
    if (cmdID == PC_TRUST_CMD_DOVI) {
        StartTrustTimer(conn);
        PcWordSet(conn->trustBusyKind, ZIR_DOVI_TRUST_BUSY);
        PC_LOG(PC_LOG_INFO, "trustBusyStatus = ZIR_DOVI_TRUST_BUSY");
    } else {
        if (!MirrorControlEnabled()) {
            StartTrustTimer(conn);
        }
        PcWordSet(conn->trustBusyKind, ZIR_MIRROR_TRUST_BUSY);
        PC_LOG(PC_LOG_INFO, "trustBusyStatus = ZIR_MIRROR_TRUST_BUSY");
    }
    return 0;
}

u32 ProjectionStreamingMediaAckTrust(u32 cmdID)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return 1;
    }
    char token[PC_TOKEN_BUF_LEN + 1] = {};
    u32 tokenLen = StoredToken(conn, token, sizeof(token));
    PC_LOG(PC_LOG_INFO, "[DOVI][60001] Trust token exist [%d] ? cmdID[%d]", tokenLen != 0 ? 1 : 0,
           static_cast<int>(cmdID));
    char text[PC_TRUST_JSON_MAX] = {};
    u32 len = MakeTrustText(cmdID, token, text, sizeof(text));
    u32 ret = 1;
    if (len != 0) {
        ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK, 0, len, text);
    }
    (void)memset_s(token, sizeof(token), 0, sizeof(token));
    (void)memset_s(text, sizeof(text), 0, sizeof(text));
    PC_LOG(PC_LOG_INFO, "[DOVI][60001] Ack Trust [%u]", ret);
    return ret == 0 ? 0 : 1;
}

void ProjectionTrustResult(const u8 *body, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "[Auth] ProjectionTrustResult [In]");
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        return;
    }
    FreeTrustTimer(conn);
    const char *text = reinterpret_cast<const char *>(body);
    if (text == nullptr || length == 0 || text[0] == '\0') {
        PC_LOG(PC_LOG_ERR, "json string is null");
        return;
    }
    if (!CheckValidString(text, length)) {
        PC_LOG(PC_LOG_ERR, "check pData failed");
        return;
    }
    Json::Value root;
    if (!JsonParseStrict(text, strnlen(text, length), &root) || !root.isObject()) {
        PC_LOG(PC_LOG_ERR, "json parse failed");
        return;
    }
    TrustResultRecord r;
    (void)memset_s(&r, sizeof(r), 0, sizeof(r));
    r.verifyResult = kVerifyMissing;
    (void)ReadText(root, "rootType", r.rootType, sizeof(r.rootType));
    (void)ReadUint(root, "cmdID", &r.cmdID);
    (void)ReadUint(root, "verifyResult", &r.verifyResult);
    (void)ReadUint(root, "verifyBusyReason", &r.verifyBusyReason);
    bool tokenUsable = true;
    if (!ReadText(root, "verifyToken", r.token, sizeof(r.token)) && root.isMember("verifyToken")) {
        PC_LOG(PC_LOG_ERR, "verifyToken invalid or longer than %u", PC_TRUST_TOKEN_MAX);
        tokenUsable = false;
    }
    const u32 tokenLen = static_cast<u32>(strnlen(r.token, sizeof(r.token)));
    const char *token = tokenUsable ? r.token : nullptr;
    PC_LOG(PC_LOG_INFO, "[Auth][61000] Trust: [%d], cmd: %u, token: %d, reason: %d",
           static_cast<int>(r.verifyResult), r.cmdID, static_cast<int>(tokenLen),
           static_cast<int>(r.verifyBusyReason));
    if (r.verifyResult == kVerifyTrusted) {
        ProjectionSetTrustStatus(r.cmdID, ZIR_CLIENT_TRUST_OK);
        SuccessSteps(conn, r, token, tokenLen);
    } else if (r.verifyResult == kVerifyRefused) {
        ProjectionSetTrustStatus(r.cmdID, ZIR_CLIENT_TRUST_REJECT);
        RefusalSteps(conn, r, token, tokenLen);
    } else {
        ProjectionSetTrustStatus(r.cmdID, ZIR_CLIENT_TRUST_NONE);
        OtherSteps(r);
    }
    (void)memset_s(&r, sizeof(r), 0, sizeof(r));
    PC_LOG(PC_LOG_INFO, "[Auth] ProjectionTrustResult [Out]");
}
