// The mirror session: the endpoint's screen shown on the computer. This file
// negotiates the mirror capability (from 31005 or the key app), asks the
// endpoint to start or stop mirroring (50003), takes the endpoint's result
// (51003: keys, multiplex ids, multicast group), opens and closes the mirror
// decode stream (stream kind 6 of pc_media_channel.cpp) and reports the
// start and error reasons to the application. pc_mirror_render.cpp watches
// the running stream and binds it to the render window.
//
// Threads: the control-channel handlers run on the receive thread, the
// public-API requests on the client task "process", the key-app requests on
// the key-app task. Locks (their order: pc_lock_order.h): the close lock and
// the mirror lock; the mirror lock guards the opened flag and the mirror-control status record
// (written by the board notices of pc_mirror_control.cpp), each together
// with the device-status report. The supervision tick takes neither.
#include "pc_mirror.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "nuvi_encrypt.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_mirror_internal.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "pc_util.h"
#include "secbnd.h"

namespace {

// These two values travel as cmdID in the 50003 request and come back in the 51003 result, where 0
// selects the stop branch of MirrorCastResultNotify.
constexpr u32 kCmdStop = 0;
constexpr u32 kCmdStart = 1;
constexpr u32 kSubId = 0;

// Defaults of the local mirror decode capability.
constexpr MirrorCastCaps kDefaultCaps = {1, 100, 301, 1920, 1080, 30, 4096, 2};
constexpr u32 kDefaultWidth = 1920;
constexpr u32 kDefaultHeight = 1080;
constexpr u32 kSessionAvgRate = 1920;
constexpr u32 kSessionFrameRate = 30;
constexpr u32 kCommonPayloadType = 1;

// Endpoint results used here, and the error reasons of this session.
constexpr u32 kResultCasting = 2;
constexpr u32 kResultSwitchOff = 6;
constexpr u32 kResultTrustRejected = 105;
constexpr u32 kResultTrustPending = 107;
constexpr u32 kReasonNetworkClosed = 106;
// Unlike the endpoint results above, this is already an application status and is passed on as it
// stands. A result goes through the table in ProjectionStartMirrorCastErrorReason first, where for
// example 2 becomes 405.
constexpr u32 kStatusDoviTrustPending = 426;
// A start the client itself cannot complete ("Mirror Failed").
constexpr u32 kStatusMirrorFailed = 417;

// Authorisation modes (MirrorAuthMode).
constexpr u32 kAuthByFlag = 0;
constexpr u32 kAuthByTrust = 1;
constexpr u32 kAuthNone = 2;
constexpr u32 kAuthByFlagToo = 3;

// With the terminating NUL that MirrorCastRequest adds to the sent length, the message body is at
// most 1024 bytes.
constexpr size_t kRequestMax = 1023;  // characters of the 50003 text
constexpr u32 kTextSize = 128;        // key, IV, aad and castIp: at most 127 characters
constexpr u32 kKeyLen = 32;
constexpr u32 kIvLen = 16;
constexpr u32 kAadLen = 16;
// A multiplex id is cut to 16 bits because the stream record's flag fields are u16. The serial is
// bits 3 to 9 of the same number and is used here for the log line alone.
constexpr u32 kMuxFlagMask = 0xFFFFu;
constexpr u32 kMuxSerialShift = 3;
constexpr u32 kMuxSerialMask = 0x7Fu;
constexpr u32 kTransNetworkMask = 0xFFFFu;
constexpr u32 kPortMax = 0xFFFFu;
// The multicast groups a mirror stream may use (224.0.0.x is link-local).
constexpr u32 kMulticastFirst = 0xE0000100u;  // 224.0.1.0
constexpr u32 kMulticastLast = 0xEFFFFFFFu;   // 239.255.255.255
// The value of mediaWord1 at which multicast is offered in the 50003 request and accepted from the
// 51003 result. Both places must test the same value, or the client would announce something it
// then refuses.
constexpr i32 kSessionIdReceived = 1;

// Serialises the session closes.
std::mutex g_closeLock;
// Guards the block's opened flag and its mirror-control status record,
// each together with the device-status report.
std::mutex g_mirrorLock;

// Mirror-capability-present: a capability record was taken (31005 or key app).
std::atomic<u32> g_capsPresent{0};

// The multicast members of the last 51003 result (receive thread only).
char g_castIp[kTextSize] = {0};
// Kept from one 51003 result to the next, like g_castIp: a result without a usable castPort falls
// back on the last port stored here.
u32 g_castPort = 0;

// Fetches the mirror block and logs when it is missing, so callers here just return on null.
// Functions that tolerate a missing block, or log it in their own words, call PcMirrorBlock
// directly.
ProjectionClientMediaBasic *Block()
{
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] mirrorBasic null");
    }
    return block;
}

// ---- JSON readers (strict: a member counts only when present, not null
// and of the expected type) ----

bool ReadUnsigned(const Json::Value &object, const char *key, u32 *out)
{
    // The type test comes before isUInt because jsoncpp's isUInt also accepts a real number
    // without a fraction: 5.0 would pass it, but is refused here. Negative numbers and numbers
    // above 32 bits fail isUInt. On false, *out keeps its old value, and callers rely on that for
    // their defaults.
    const Json::Value *m = JsonPresentMember(object, key);
    if (m == nullptr || (m->type() != Json::intValue && m->type() != Json::uintValue) || !m->isUInt()) {
        return false;
    }
    *out = m->asUInt();
    return true;
}

// An unsigned member that also fits a signed 32-bit word; def otherwise.
i32 ReadSignedWord(const Json::Value &object, const char *key, i32 def)
{
    // Negative numbers never get through ReadUnsigned, so def also stands for them: a "result" of
    // -3 read with def -1 gives -1, and so does 2147483648, which is one above INT32_MAX.
    u32 value = 0;
    if (!ReadUnsigned(object, key, &value) || value > static_cast<u32>(INT32_MAX)) {
        return def;
    }
    return static_cast<i32>(value);
}

// A text member of at most kTextSize - 1 characters into buffer.
bool ReadText(const Json::Value &object, const char *key, char *buffer)
{
    const Json::Value *m = JsonPresentMember(object, key);
    const char *begin = nullptr;
    const char *end = nullptr;
    if (m == nullptr || !m->isString() || !m->getString(&begin, &end) || begin == nullptr) {
        return false;
    }
    // The length comes from the value's own begin and end pointers, not from strlen, so a NUL
    // inside the text is noticed and the text refused instead of being silently cut short. 127
    // characters fit with their terminator, 128 do not. On false the buffer is untouched, so
    // callers pass it in zeroed.
    size_t len = static_cast<size_t>(end - begin);
    if (len >= kTextSize || std::memchr(begin, '\0', len) != nullptr) {
        return false;
    }
    std::memcpy(buffer, begin, len);
    buffer[len] = '\0';
    return true;
}

// Zeroes the characters of a text member in place before the value frees them.
void WipeTextMember(const Json::Value &root, const char *key)
{
    // getString hands out pointers into the value's own storage, which is why writing through the
    // const_cast clears the real characters and not a copy. It has to run while root is still
    // alive and after the last reader of the member, since the text is all zeros afterwards.
    const Json::Value *m = JsonPresentMember(root, key);
    const char *begin = nullptr;
    const char *end = nullptr;
    if (m != nullptr && m->isString() && m->getString(&begin, &end) && end > begin) {
        explicit_bzero(const_cast<char *>(begin), static_cast<size_t>(end - begin));
    }
}

// The configuration holds the capability in a type of its own, so it is copied as raw words. The
// two structures must keep the same field order as well as the same size; the assertion catches a
// difference in size alone.
MirrorCastCaps LocalCaps(const ProjectionClientGlbCfg &cfg)
{
    MirrorCastCaps caps;
    static_assert(sizeof(caps) == sizeof(cfg.mirrorCaps), "both are eight words");
    std::memcpy(&caps, &cfg.mirrorCaps, sizeof(caps));
    return caps;
}

// Counterpart of LocalCaps. Callers that change single fields read the whole record, edit their
// copy and store it back here.
void StoreLocalCaps(ProjectionClientGlbCfg *cfg, const MirrorCastCaps &caps)
{
    std::memcpy(&cfg->mirrorCaps, &caps, sizeof(caps));
}

// Widened before multiplying, because a product in 32 bits could wrap: 65536 by 65536 would become
// 0, and an area of 0 means "no entry" in MirrorCastCapabilities.
u64 Area(const JsonPontivarVideoCap &cap)
{
    return static_cast<u64>(cap.width) * cap.height;
}

void LogCaps(const char *what, const MirrorCastCaps &c)
{
    PC_LOG(PC_LOG_INFO, "[Mirror] %s: codec %u, profile %u, level %u, w*h: %u*%u, fs: %u, bw: %u, fec: %u", what,
           c.codecType, c.profile, c.level, c.width, c.height, c.frameRate, c.bandWidth, c.fecs);
}

// ---- Start (request 19) ----

u32 SendStartRequest()
{
    // A return of 0 means the request went out, not that mirroring runs. The endpoint's answer
    // arrives later in MirrorCastResultNotify, which opens the stream.
    u32 ret = MirrorCastRequest(kCmdStart);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "MirrorCastRequest failed: [%u]", ret);
    }
    return ret;
}

// Asks for trust and ends the current start attempt. A request that cannot be sent is logged and
// not reported to the caller.
void RequestMirrorTrust()
{
    if (ProjectionRequestTrust(PC_TRUST_CMD_MIRROR) != 0) {
        PC_LOG(PC_LOG_WARN, "[Mirror] trust request for mirror cast not sent");
    }
}

// Tells whether mirroring has an authorisation of its own, apart from the trust in the device.
// AuthByTrust picks the status word to read by it. A missing configuration counts as no separate
// authorisation.
bool SeparateMirrorAuth()
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    return cfg != nullptr && PcWordGet(cfg->trustSwitch) != 0;
}

// Modes 0 and 3: the mirror-authorised flag decides.
void AuthByFlag(tagProjectionCConnectCGlbMngrT *conn)
{
    if (PcWordGet(conn->mirrorAuthorised) == 1) {
        (void)SendStartRequest();
    } else {
        RequestMirrorTrust();
    }
}

// Mode 1: the trust status decides.
void AuthByTrust(tagProjectionCConnectCGlbMngrT *conn)
{
    // With separate authorisation, a mirror flag already granted starts at once, before any status
    // is looked at. Otherwise the status comes from the mirror's own word or, without separate
    // authorisation, from the device's: OK sends the request, REJECT reports result 105, which
    // reaches the application as status 422, and other values ask for trust again.
    const bool separate = SeparateMirrorAuth();
    if (separate && PcWordGet(conn->mirrorAuthorised) == 1) {
        (void)SendStartRequest();
        return;
    }
    u32 status = separate ? PcWordGet(conn->mirrorTrustStatus) : PcWordGet(conn->deviceTrustStatus);
    switch (status) {
        case ZIR_CLIENT_TRUST_OK:
            (void)SendStartRequest();
            break;
        case ZIR_CLIENT_TRUST_REJECT:
            (void)ProjectionStartMirrorCastErrorReason(kResultTrustRejected);
            break;
        default:
            if (separate) {
                (void)ProjectionStartMirrorCastErrorReason(kResultTrustPending);
            }
            RequestMirrorTrust();
            break;
    }
}

void AuthImmediate(tagProjectionCConnectCGlbMngrT *)
{
    (void)SendStartRequest();
}

// Built once at load: MirrorAuthMode to its action.
const std::map<u32, void (*)(tagProjectionCConnectCGlbMngrT *)> &g_authModes =
    *new std::map<u32, void (*)(tagProjectionCConnectCGlbMngrT *)>{
        {kAuthByFlag, AuthByFlag},
        {kAuthByTrust, AuthByTrust},
        {kAuthNone, AuthImmediate},
        {kAuthByFlagToo, AuthByFlag},
    };

// ---- The result (51003) ----

// Step K from the result's texts; false when the session cannot go on
// because the key material is unusable.
bool InstallResultKeys(const Json::Value &root)
{
    // The three texts are copied to the stack, decoded from there and wiped before returning, on
    // the failing path too. The copies inside root are wiped separately by MirrorCastResultNotify.
    char key[kTextSize] = {0};
    char iv[kTextSize] = {0};
    char aad[kTextSize] = {0};
    // One bit per unreadable text, so a single log line shows which are at fault: key 1, IV 2, aad
    // 4. A result with a good IV but no key and no aad logs rc 5.
    int rc = 0;
    rc |= ReadText(root, "key", key) ? 0 : 1;
    rc |= ReadText(root, "IV", iv) ? 0 : 2;
    rc |= ReadText(root, "aad", aad) ? 0 : 4;
    bool usable = true;
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "[Mirror][51003] Multicast info invalid, rc: %d", rc);
    } else {
        usable = MirrorCastInstallKeyTexts(key, iv, aad) == 0;
    }
    explicit_bzero(key, sizeof(key));
    explicit_bzero(iv, sizeof(iv));
    explicit_bzero(aad, sizeof(aad));
    return usable;
}

void ReadMultiplexIds(const Json::Value &root, MediaChanParams *record)
{
    // An absent id stays 0. For an id of 1234 the record gets 1234, and the logged serial is 1234
    // >> 3 = 154, masked with 0x7F to 26.
    u32 rtp = 0;
    u32 rtcp = 0;
    (void)ReadUnsigned(root, "rtpMirrorEncMultiplexId", &rtp);
    (void)ReadUnsigned(root, "rtcpMirrorEncMultiplexId", &rtcp);
    record->rtpMultiplexFlag = static_cast<u16>(rtp & kMuxFlagMask);
    record->rtcpMultiplexFlag = static_cast<u16>(rtcp & kMuxFlagMask);
    PC_LOG(PC_LOG_INFO, "[Mirror][51003] Multiplex: Id [%u/%u], Serial [%u/%u]", rtp & kMuxFlagMask,
           rtcp & kMuxFlagMask, (rtp >> kMuxSerialShift) & kMuxSerialMask, (rtcp >> kMuxSerialShift) & kMuxSerialMask);
}

// A dotted IPv4 text (strictly four decimal parts) inside the groups a
// mirror stream may use.
bool IsMirrorMulticastGroup(const char *address)
{
    in_addr parsed;
    if (address == nullptr || inet_pton(AF_INET, address, &parsed) != 1) {
        return false;
    }
    u32 host = ntohl(parsed.s_addr);
    return host >= kMulticastFirst && host <= kMulticastLast;
}

// Step P3; false when the group address cannot be stored.
bool ApplyMulticast(const Json::Value &root, ProjectionClientHttpClientGlbMngrT *http)
{
    // The text is read into a zeroed local first, so a missing or oversized castIp leaves the
    // previous group in g_castIp. Copying the full buffer also removes the tail of a longer
    // earlier address.
    char castIp[kTextSize] = {0};
    if (ReadText(root, "castIp", castIp)) {
        std::memcpy(g_castIp, castIp, sizeof(g_castIp));
    } else {
        PC_LOG(PC_LOG_ERR, "[Mirror][51003] Multicast info invalid, rc: %d", 1);
    }
    u32 port = 0;
    if (ReadUnsigned(root, "castPort", &port)) {
        if (port <= kPortMax) {
            g_castPort = port;
        } else {
            PC_LOG(PC_LOG_ERR, "[Mirror][51003] castPort %u out of range", port);
        }
    }
    const bool isGroup = IsMirrorMulticastGroup(g_castIp);
    u32 transNetwork = 0;
    // Only an explicit transNetwork whose low 16 bits are 0 turns multicast off; 0x10000 therefore
    // counts as off too. When the member is absent, the remote side is taken to support multicast
    // and the decision falls to the tests below.
    if (ReadUnsigned(root, "transNetwork", &transNetwork) && (transNetwork & kTransNetworkMask) == 0) {
        PC_LOG(PC_LOG_INFO, "[Mirror][51003] Multicast Supported: Remote [%s], Is Multicast Addr [%d]", "False",
               isGroup ? 1 : 0);
        // Port 0 is how the rest of the mirror recognises unicast: the supervision tick skips its
        // multicast notice when it finds 0 here. It must be cleared on the unicast paths, or a
        // port from an earlier multicast session would linger.
        PcWordSet(http->multicastPort, 0);
        return true;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror][51003] Multicast Supported: Remote [%s], Is Multicast Addr [%d]", "True",
           isGroup ? 1 : 0);
    // Multicast needs both the client's own readiness, as announced in the 50003 request, and an
    // address inside the permitted range. If either is missing the session goes on in unicast,
    // which is not an error.
    if (PcWordGet(http->mediaWord1) == kSessionIdReceived && isGroup) {
        if (strcpy_s(http->multicastAddr, sizeof(http->multicastAddr), g_castIp) != 0) {
            PC_LOG(PC_LOG_ERR, "strcpy_s error.");
            return false;
        }
        PcWordSet(http->multicastPort, g_castPort);
    } else {
        PcWordSet(http->multicastPort, 0);
    }
    return true;
}

// The start the client could not complete: reported, nothing left open.
void FailStart(const char *why)
{
    PC_LOG(PC_LOG_ERR, "[Mirror][51003] %s", why);
    (void)NotifyMirrorCastStatusChanged(kStatusMirrorFailed, 0);
}

// Steps P1 to P5.
void MirrorCastMultiplexStart(const Json::Value &root)
{
    ProjectionClientMediaBasic *block = Block();
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (block == nullptr) {
        return;
    }
    if (http == nullptr) {
        PC_LOG(PC_LOG_ERR, "[Mirror] httpClientGlbMngr is null");
        return;
    }
    // The status is set before the stream is opened. If opening fails, CloseMirrorSession finds
    // MIRRORING and puts the status back to CONNECT.
    SetZirStatus(PC_STATUS_MIRRORING);
    PcWordSet(block->mirrorStoppedByUser, 0);
    ProjectionClientCloseAllDeviceForMirror();

    // The multiplex ids and the multicast address and port must be in place before
    // OpenMirrorChannel, because the stream is created from this record.
    ReadMultiplexIds(root, &block->vidChannelParams);
    if (!ApplyMulticast(root, http)) {
        return;
    }

    (void)OpenMirrorChannel();
    bool opened;
    {
        // The opened flag decides here, not the return value of OpenMirrorChannel. That function
        // also returns nonzero when the stream is open but the supervision timer did not start,
        // and in that case the session carries on.
        PcLockGuard<std::mutex> hold(g_mirrorLock, PC_LOCK_MIRROR);
        opened = PcWordGet(block->mirrorOpened) != 0;
    }
    if (!opened) {
        // Nothing to receive with: the endpoint is not asked to send and the
        // application is not told that mirroring started.
        (void)CloseMirrorSession();
        FailStart("mirror channel not opened");
        return;
    }
    // Sent after the local stream is open, so that the receiver exists before the endpoint is
    // asked for pictures. A failed send is logged and the session stays open.
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_STREAM_REQ, kSubId, 0, nullptr);
    if (ret != PC_TCP_OK) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] dev mirror stream req fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_STREAM_REQ));
    }
    // The status is read again because a close, for instance from StopMirrorControl on the client
    // task, may have set it back to CONNECT in the meantime. The application is then not told that
    // mirroring started.
    if (GetZirStatus() == PC_STATUS_MIRRORING) {
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        // The picture size given to the application is the negotiated local capability, or 1920 by
        // 1080 when there is no configuration.
        u32 size[2] = {kDefaultWidth, kDefaultHeight};
        if (cfg != nullptr) {
            size[0] = cfg->mirrorCaps.width;
            size[1] = cfg->mirrorCaps.height;
        }
        (void)ProjectionClientNotifyStartMirrorControl(size, static_cast<u32>(sizeof(size)), 0);
    }
}

// Step O4: 0, or 8 without block or when the stream cannot be made.
u32 OpenChannel()
{
    ProjectionClientMediaBasic *block = Block();
    if (block == nullptr) {
        return 8;
    }
    {
        // An open channel counts as success, so a repeated start creates no second stream and its
        // caller simply goes on to the timer, whose start also accepts being repeated.
        PcLockGuard<std::mutex> hold(g_mirrorLock, PC_LOCK_MIRROR);
        if (PcWordGet(block->mirrorOpened) != 0) {
            PC_LOG(PC_LOG_INFO, "[MIRROR] zir enc had opened");
            return 0;
        }
    }
    MediaChanParams *record = &block->vidChannelParams;
    u32 ret = CreateAndStartStream(WIRELESS_MEDIA_MIRROR_VIDEO, record);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] ProjectionClientOpenMirrorChannel failed[%u]!", ret);
        (void)StopAndFreeStream(WIRELESS_MEDIA_MIRROR_VIDEO, record);
        return 8;
    }
    // The endpoint's sound beside its screen: a receive stream played on the
    // computer's speaker. Without it the pictures go on, silent.
    if (ProjectionClientOpenDoviChannel(WIRELESS_MEDIA_DOVI_AUDIO) != 0) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] the endpoint's sound is not received");
    }
    // The status record is copied, reported and the flag set in one hold of the lock, so a board
    // notice cannot change the record between the copy and its report. The mutex is not recursive:
    // the notification called here must not take PcMirrorLock itself.
    PcLockGuard<std::mutex> hold(g_mirrorLock, PC_LOCK_MIRROR);
    MirrorControlStatus status = block->mirrorCtrlStatus;
    (void)ProjectionClientNotifyMirrorDeviceStatus(&status, static_cast<u32>(sizeof(status)));
    PcWordSet(block->mirrorOpened, 1);
    return 0;
}

// Step X6: 0, 1 when the stream could not be freed, 8 without block.
u32 CloseChannel()
{
    ProjectionClientMediaBasic *block = Block();
    if (block == nullptr) {
        return 8;
    }
    {
        // Closing a closed channel succeeds without touching the streams. CloseMirrorSession can
        // therefore be called from several places, such as a stop by the user followed by the
        // endpoint's own stop result.
        PcLockGuard<std::mutex> hold(g_mirrorLock, PC_LOCK_MIRROR);
        if (PcWordGet(block->mirrorOpened) == 0) {
            PC_LOG(PC_LOG_INFO, "[MIRROR] zir dec had closed");
            return 0;
        }
    }
    // The sound is optional at opening, so it is closed only when its stream exists; -1 is the
    // value for no stream.
    if (GetStreamId(WIRELESS_MEDIA_DOVI_AUDIO) != -1) {
        (void)ProjectionClientCloseDoviChannel(WIRELESS_MEDIA_DOVI_AUDIO);
    }
    u32 ret = StopAndFreeStream(WIRELESS_MEDIA_MIRROR_VIDEO, &block->vidChannelParams);
    // The opened flag stays set when the stream could not be freed, so the next close tries again
    // instead of taking the channel for closed.
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] MEDIA_CloseChannel failed[%d]!", static_cast<int>(ret));
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_mirrorLock, PC_LOCK_MIRROR);
    PcWordSet(block->mirrorOpened, 0);
    return 0;
}

void CallStatusCallback(tagProjectionCConnectCGlbMngrT *conn, u32 status)
{
    // The pointer is read once into a local, so the pointer that was tested is the one that gets
    // called, even if another registration replaces it in between.
    void (*callback)(u32) = PcWordGet(conn->mirrorStatusCallback);
    if (callback != nullptr) {
        callback(status);
    }
}

// Step C7.
u32 PrepareMirrorSession()
{
    ProjectionClientMediaBasic *block = Block();
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (block == nullptr || conn == nullptr) {
        return 1;
    }
    // An existing media session keeps its stream parameters. Without one, the record gets H.264 at
    // 1920 by 1080 and 30 frames as a starting point, which SetMirrorCastCommonCaps overwrites
    // with the local capability when a request is sent.
    if (block->uzOrizaSessId != 0) {
        PC_LOG(PC_LOG_INFO, "[MIRROR] mirror session %u exists", block->uzOrizaSessId);
        return 0;
    }
    MediaChanParams &record = block->vidChannelParams;
    record.channelMode = 1;
    record.uiAvgDataRate = kSessionAvgRate;
    // The description is read, edited and written back as a whole, so the fields not named here
    // keep their values.
    CastVideoCodecParam desc = PcMirrorReadDesc(record);
    desc.format = PC_VIDEO_FORMAT_H264;
    desc.frameRate = kSessionFrameRate;
    desc.width = kDefaultWidth;
    desc.height = kDefaultHeight;
    PcMirrorWriteDesc(record, desc);
    PcWordSet(conn->mirrorSessionId, block->uzOrizaSessId);
    return 0;
}

}  // namespace

std::mutex &PcMirrorLock()
{
    return g_mirrorLock;
}

// ---- Capabilities ----

void ParseMediaCapabilitiesMirrorCastInfo(const Json::Value &root, JsonPontivarMediaCapabilitys *record)
{
    if (record == nullptr) {
        return;
    }
    const Json::Value *mirror = JsonPresentMember(root, "mirrorProjection");
    if (mirror == nullptr) {
        return;
    }
    // Set as soon as the endpoint sends a mirrorProjection member, even if the list below is
    // missing or not an array. SyncMirrorCaps31005 then reports the local capability instead of an
    // empty one.
    g_capsPresent.store(1);
    const Json::Value *list = JsonPresentMember(*mirror, "videoEncodeCaps");
    if (list == nullptr || !list->isArray()) {
        return;
    }
    // Bounded by both the record and the received list: surplus entries are ignored, and slots
    // without an entry keep what the caller put there. The same goes for members missing inside an
    // entry, since ReadUnsigned writes nothing when it fails.
    for (Json::ArrayIndex i = 0; i < PC_CAPS_VIDEO_ENTRIES && i < list->size(); ++i) {
        const Json::Value &entry = (*list)[i];
        JsonPontivarVideoCap *cap = &record->mirror[i];
        (void)ReadUnsigned(entry, "codecType", &cap->codecType);
        (void)ReadUnsigned(entry, "profile", &cap->profile);
        (void)ReadUnsigned(entry, "level", &cap->level);
        if (const Json::Value *res = JsonPresentMember(entry, "maxResolution")) {
            (void)ReadUnsigned(*res, "width", &cap->width);
            (void)ReadUnsigned(*res, "height", &cap->height);
        }
        (void)ReadUnsigned(entry, "frameRate", &cap->frameRate);
        (void)ReadUnsigned(entry, "bandWidth", &cap->bandWidth);
        (void)ReadUnsigned(entry, "fecs", &cap->fecs);
        PC_LOG(PC_LOG_INFO, "Video cap: [%u] profile: %u, level: %u, w*h: %u*%u, fs: %u, mbps: %u, fec: %u",
               cap->codecType, cap->profile, cap->level, cap->width, cap->height, cap->frameRate, cap->bandWidth,
               cap->fecs);
    }
}

// Run before MirrorCastCapabilities for each parsed 31005 answer. The merge only ever lowers the
// size, so without this reset a small endpoint would hold down the capability for a larger one
// that connects later.
void InitMirrorCastCapabilities(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "proClientCfg is null");
        return;
    }
    StoreLocalCaps(cfg, kDefaultCaps);
}

void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *record)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr) {
        PC_LOG(PC_LOG_ERR, "proClientCfg or capability record is null");
        return;
    }
    const JsonPontivarVideoCap *caps = record->mirror;
    u32 best = 0;
    u32 index = 0;
    // The loop compares neighbours, so it stops one short of the end to keep caps[i + 1] inside
    // the array. With a single filled entry no pair qualifies, and best keeps its initial 0, which
    // is that entry.
    for (u32 i = 0; i + 1 < PC_CAPS_VIDEO_ENTRIES; ++i) {
        if (caps[i].level != 0 && Area(caps[i]) != 0 && Area(caps[i + 1]) != 0) {
            index = i;
            best = Area(caps[i]) < Area(caps[i + 1]) ? i + 1 : i;
        }
    }
    MirrorCastCaps local = LocalCaps(*cfg);
    const u64 localArea = static_cast<u64>(local.width) * local.height;
    PC_LOG(PC_LOG_INFO, "[Mirror] Caps: Index In Array [%u] %llu %llu", best, static_cast<unsigned long long>(localArea),
           static_cast<unsigned long long>(Area(caps[best])));
    if (Area(caps[best]) == 0) {
        // No usable endpoint entry: copying it would zero the local capability.
        LogCaps("no endpoint capability, local kept", local);
        return;
    }
    const JsonPontivarVideoCap &chosen = caps[best];
    // The endpoint's values are taken only when its picture is strictly smaller. Against the
    // default 1920 by 1080 (2073600 pixels), an endpoint with 1280 by 720 (921600) replaces the
    // local size, while one with 3840 by 2160 leaves it alone. The frame rate stays local in
    // either case.
    if (localArea > Area(chosen)) {
        local.codecType = chosen.codecType;
        local.profile = chosen.profile;
        local.width = chosen.width;
        local.height = chosen.height;
        local.bandWidth = chosen.bandWidth;
        local.fecs = chosen.fecs;
    }
    if (caps[index].level < local.level) {
        local.level = chosen.level;
    }
    StoreLocalCaps(cfg, local);
    LogCaps("Caps result", local);
}

void SyncMirrorCaps31005(void)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "proClientCfg is null");
        return;
    }
    // Nothing is reported until mirroring is marked available in the configuration. After that the
    // application gets the eight-word record, or a null body of length 0 if no capability was
    // taken yet.
    if (PcWordGet(cfg->mirrorProjection) == 0) {
        PC_LOG(PC_LOG_ERR, "getMediaCapabilityCallBack is null!");
        return;
    }
    if (g_capsPresent.load() != 0) {
        MirrorCastCaps caps = LocalCaps(*cfg);
        (void)NotifyMirrorCaps31005(&caps, static_cast<u32>(sizeof(caps)));
    } else {
        (void)NotifyMirrorCaps31005(nullptr, 0);
    }
}

// Copies the local capability into the stream record. MirrorCastRequest calls it before building
// its text, so the stream opened on the endpoint's answer is described by the same numbers the
// endpoint was sent. The bandwidth goes to two places, the record's average rate and the
// description's bit rate.
u32 SetMirrorCastCommonCaps(void)
{
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (block == nullptr || cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "mirrorcastBasic or proClientCfg is null");
        return 1;
    }
    const MirrorCastCaps caps = LocalCaps(*cfg);
    MediaChanParams &record = block->vidChannelParams;
    record.uiAvgDataRate = caps.bandWidth;
    CastVideoCodecParam desc = PcMirrorReadDesc(record);
    desc.format = PC_VIDEO_FORMAT_H264;
    desc.bitRate = caps.bandWidth;
    desc.frameRate = caps.frameRate;
    desc.width = caps.width;
    desc.height = caps.height;
    desc.profile = caps.profile;
    desc.level = caps.level;
    desc.payloadType = kCommonPayloadType;
    PcMirrorWriteDesc(record, desc);
    return 0;
}

void SyncMirrorCaps40004(void)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return;
    }
    u8 buffer[sizeof(conn->mirrorCapsBuffer)];
    std::memcpy(buffer, conn->mirrorCapsBuffer, sizeof(buffer));
    (void)NotifyMirrorCaps40004(PcWordGet(conn->mirrorSessionId), buffer, static_cast<u32>(sizeof(buffer)));
}

u32 ProjectionMirrorCreateSession(void)
{
    // A session is prepared only from the connected state, so neither a running mirror nor a
    // running cast has its parameters reset. The 40004 data is reported even when the preparation
    // fails.
    u32 status = GetZirStatus();
    PC_LOG(PC_LOG_INFO, "[MIRROR] ZirStatus %d", static_cast<int>(status));
    if (status != PC_STATUS_CONNECT) {
        return 1;
    }
    u32 ret = PrepareMirrorSession();
    SyncMirrorCaps40004();
    return ret;
}

// ---- Request, start and stop ----

u32 MirrorCastRequest(u32 cmdId)
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        PC_LOG(PC_LOG_ERR, "[Mirror][50003] httpClientGlbMngr is null");
        return 1;
    }
    // The conference status and the capability are reported first, then the stream record is
    // filled, and only then is the text built. Stop requests take the same path, so they too fail
    // when mirrorProjection is 0 and then send nothing.
    SyncConferenceStatus();
    SyncMirrorCaps31005();
    u32 ret = SetMirrorCastCommonCaps();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[Mirror][50003] ProjectionClientSetMirrorCastCommonCaps failed, ret = %u", ret);
        return ret;
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || PcWordGet(cfg->mirrorProjection) == 0) {
        PC_LOG(PC_LOG_ERR, "[IMAGE_CTL_BOARD][50003] Open failed, Reason: No media capability [31005] !");
        return 1;
    }
    // The text is built from one copy of the capability. With the defaults it asks for codecType 1
    // at 1920 by 1080, bandWidth 4096 and framerate 30, with profile 100 and level 301 beside the
    // videoEncode object.
    const MirrorCastCaps caps = LocalCaps(*cfg);
    Json::Value root(Json::objectValue);
    root["cmdID"] = Json::Value(static_cast<Json::Int>(cmdId));
    Json::Value &mirror = root["mirrorProjectionCaps"];
    Json::Value &video = mirror["videoEncode"];
    video["codecType"] = Json::Value(caps.codecType);
    video["resolution"]["width"] = Json::Value(caps.width);
    video["resolution"]["height"] = Json::Value(caps.height);
    video["bandWidth"] = Json::Value(caps.bandWidth);
    video["framerate"] = Json::Value(caps.frameRate);
    mirror["profile"] = Json::Value(caps.profile);
    mirror["level"] = Json::Value(caps.level);
    const i32 multicast = PcWordGet(http->mediaWord1) == kSessionIdReceived ? 1 : 0;
    root["multicastCaps"]["support"] = Json::Value(multicast);
    const std::string text = JsonCompactText(root);
    if (text.size() > kRequestMax) {
        PC_LOG(PC_LOG_ERR, "[Mirror][50003] Json string too long: %zu", text.size());
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror][50003] Json: %s", text.c_str());
    // The length includes the terminating NUL, so a text of 200 characters is sent as 201 bytes.
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ, kSubId,
                                             static_cast<u32>(text.size() + 1), text.c_str());
    if (ret != PC_TCP_OK) {
        PC_LOG(PC_LOG_ERR, "[Mirror][50003] ProjectionClientSentTlsCtrlMessage fail, ret = %u", ret);
        return 1;
    }
    return 0;
}

u32 StartMirrorControl(u32 msgId, const void *body, u32 bodyLen)
{
    (void)body;
    (void)bodyLen;
    PC_LOG(PC_LOG_INFO, "StartMirrorControl msgId %u", msgId);
    // The checks run in a fixed order, from reconnecting, casting and the endpoint's switch to a
    // pending trust question, before the authorisation mode is applied. A refused start returns 0
    // because the request was handled; the reason travels by notification. Only a missing session
    // manager returns 1.
    if (IsReconnecting() != 0) {
        (void)NotifyStartMirrorWhenReconnect();
        return 0;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "StartMirrorControl pointer is null");
        return 1;
    }
    if (GetZirStatus() == PC_STATUS_SEND) {
        PC_LOG(PC_LOG_ERR, "[Mirror] Mirroring screen is prohibited during screen casting.");
        (void)ProjectionStartMirrorCastErrorReason(kResultCasting);
        return 0;
    }
    PontivarRemoteDeviceCapabilitys devCap;
    ProjectionClientGetRemoteDevCap(&devCap);
    // The switch counts only for an endpoint that declares support for mirror control. For one
    // that does not, the status word is ignored and the start goes on.
    if (devCap.isSupportMirrorControl == 1 && devCap.mirrorControlStatus == 0) {
        PC_LOG(PC_LOG_ERR, "[Mirror] Open failed, Reason: MIRROR CAST SWITCH OFF !");
        (void)ProjectionStartMirrorCastErrorReason(kResultSwitchOff);
        return 0;
    }
    // While a trust question is open no second one is raised. The application hears about it only
    // if the open question belongs to casting; otherwise the start ends silently.
    if (PcWordGet(conn->deviceTrustStatus) == ZIR_CLIENT_TRUST_BUSY) {
        if (PcWordGet(conn->trustBusyKind) == ZIR_DOVI_TRUST_BUSY) {
            (void)ProjectionClientNotifySearchCodeRst(kStatusDoviTrustPending, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
        }
        return 0;
    }
    const u32 mode = PcWordGet(conn->mirrorCtrlType);
    // find keeps an unknown mode from being taken for a known one: mode 4, for example, is logged
    // and nothing is sent.
    auto action = g_authModes.find(mode);
    if (action == g_authModes.end()) {
        PC_LOG(PC_LOG_ERR, "invalid auth mode %d", static_cast<int>(mode));
        return 0;
    }
    action->second(conn);
    return 0;
}

u32 StopMirrorControl(u32 msgId, const void *body, u32 bodyLen)
{
    (void)body;
    (void)bodyLen;
    PC_LOG(PC_LOG_INFO, "StopMirrorControl msgId %u", msgId);
    // The request goes out first, but its failure does not hold up the local close, so the user's
    // stop takes effect even when the endpoint cannot be reached.
    if (MirrorCastRequest(kCmdStop) != 0) {
        PC_LOG(PC_LOG_ERR, "MirrorCastRequest failed: [%u]", 1u);
    }
    (void)CloseMirrorSession();
    (void)NotifyStopMirrorControl(0, 0);
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block != nullptr) {
        // Set after the close. The next start clears it, and so does MirrorCastMultiplexStop when
        // the endpoint's stop result arrives.
        PcWordSet(block->mirrorStoppedByUser, 1);
    }
    return 0;
}

// ---- Keys ----

u32 MirrorCastInstallKeyTexts(const char *key, const char *iv, const char *aad)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr || key == nullptr || iv == nullptr || aad == nullptr) {
        PC_LOG(PC_LOG_ERR, "[Mirror] key texts or projectionGlbMngr is null");
        return 1;
    }
    // One row per text: the needed byte count, the decoder's buffer and the length it returned.
    // The rows share one check and one clean-up, and their order key, IV, aad is what the copies
    // below index by.
    struct Slot {
        const char *text;
        u32 need;
        char *decoded;
        i32 length;
    } slots[] = {{key, kKeyLen, nullptr, 0}, {iv, kIvLen, nullptr, 0}, {aad, kAadLen, nullptr, 0}};
    bool usable = true;
    for (Slot &slot : slots) {
        // strnlen bounds the search for the end of the text to 128 characters. The length must
        // match exactly: a full key is 44 Base64 characters for 32 bytes, while an IV or aad is 24
        // characters for 16. The loop goes on after a bad text, so the clean-up below sees the
        // outcome of all three.
        slot.length = NUVI_BASE64Decode(slot.text, static_cast<u32>(strnlen(slot.text, kTextSize)), &slot.decoded);
        if (slot.decoded == nullptr || slot.length != static_cast<i32>(slot.need)) {
            // A key of another size would key the stream wrongly: none is taken.
            PC_LOG(PC_LOG_ERR, "decode Key failed !");
            usable = false;
        }
    }
    // The stored set changes only when all three texts decoded to the right size, so a new key is
    // never combined with an old IV. After a refusal the previous set remains as it was.
    if (usable) {
        ProjectionClientKeySet &set = conn->updateKey;
        std::memcpy(set.key0, slots[0].decoded, kKeyLen);
        // The arrays need room for one byte more than the material. Since the material is binary
        // and may itself contain zeros, this terminator does not mark its length.
        set.key0[kKeyLen] = '\0';
        std::memcpy(set.iv, slots[1].decoded, kIvLen);
        set.iv[kIvLen] = '\0';
        std::memcpy(set.aad, slots[2].decoded, kAadLen);
        set.aad[kAadLen] = '\0';
        set.index = 0;
    }
    for (Slot &slot : slots) {
        if (slot.decoded != nullptr) {
            // Decoded key bytes are cleared before the buffer goes back, whether they were used or
            // refused. A length of 0 or below clears nothing, which keeps a negative value from
            // turning into a huge size.
            explicit_bzero(slot.decoded, slot.length > 0 ? static_cast<size_t>(slot.length) : 0);
            NUVI_BASE64Free(&slot.decoded);
        }
    }
    return usable ? 0 : 1;
}

// ---- Control-channel handlers ----

void MirrorCastResultNotify(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    // Absent members read as -1. A result without "result" therefore takes the error branch, where
    // -1 turns into 4294967295, has no entry in the table, and is logged without a notification.
    const i32 cmdId = ReadSignedWord(root, "cmdID", -1);
    const i32 result = ReadSignedWord(root, "result", -1);
    PC_LOG(PC_LOG_INFO, "[Mirror][51003] cmdID [%d], result [%d]", static_cast<int>(cmdId), static_cast<int>(result));
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr || PcWordGet(conn->mirrorStatusCallback) == nullptr) {
        PC_LOG(PC_LOG_ERR, "[Mirror] zir client has not been initialised");
        // This early return needs its own wipes, because root already holds the key texts as soon
        // as the message is parsed.
        WipeTextMember(root, "key");
        WipeTextMember(root, "IV");
        WipeTextMember(root, "aad");
        return;
    }
    // Any cmdID other than 0 is handled as the answer to a start. For a stop the session is closed
    // first and the application told afterwards; result 106 goes out as status 428 in place of the
    // ordinary stop notice.
    if (cmdId == static_cast<i32>(kCmdStop)) {
        (void)MirrorCastMultiplexStop();
        if (result == static_cast<i32>(kReasonNetworkClosed)) {
            PC_LOG(PC_LOG_INFO, "Notify close mirror by network");
            (void)ProjectionNotifyMirrorCastErrorReason(kReasonNetworkClosed);
        } else {
            (void)NotifyStopMirrorControl(0, 0);
        }
    } else if (result != 0) {
        (void)ProjectionStartMirrorCastErrorReason(static_cast<u32>(result));
    } else if (!InstallResultKeys(root)) {
        FailStart("key material refused, mirror not started");
    } else {
        // The keys are installed before this call, so they are in the session's key set by the
        // time the stream is created.
        MirrorCastMultiplexStart(root);
    }
    WipeTextMember(root, "key");
    WipeTextMember(root, "IV");
    WipeTextMember(root, "aad");
}

void MirrorCastReleaseNotify(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    char rootType[kTextSize] = {0};
    (void)ReadText(root, "rootType", rootType);
    const i32 reason = ReadSignedWord(root, "reason", -1);
    // A release without a usable reason is dropped and the session stays open. A valid number that
    // the reason table does not know still closes the session; just the notification is missing.
    if (reason < 0) {
        PC_LOG(PC_LOG_ERR, "json content error");
        return;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror][52001] %s reason [%d]", rootType, static_cast<int>(reason));
    (void)ProjectionNotifyMirrorCastErrorReason(static_cast<u32>(reason));
    (void)CloseMirrorSession();
}

void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    const i32 result = ReadSignedWord(root, "cmdID", 0);
    PC_LOG(PC_LOG_INFO, "[IMAGE_CTL_BOARD][62000] Result: [%d]", static_cast<int>(result));
    // Only the value 1 closes the session, but the application is told the value either way. A
    // missing cmdID is passed on as 0.
    if (result == 1) {
        (void)CloseMirrorSession();
    }
    (void)ProjectionClientNotifyAuthorizeMirrorControl(static_cast<u32>(result), 0);
}

// ---- Channel open and close ----

u32 OpenMirrorChannel(void)
{
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (http == nullptr || conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr or projectionGlbMngr is null");
        return 1;
    }
    // The callback is skipped when the receive status is already 1, so opening an open channel
    // does not announce a second start.
    if (PcWordGet(conn->mirrorRecvStatus) != 1) {
        CallStatusCallback(conn, 1);
    }
    (void)NotifyMirrorChannelOpened();
    u32 ret = OpenChannel();
    if (ret != 0) {
        return ret;
    }
    // Runs after OpenChannel, so the first-frame count starts once there is a stream to watch. A
    // timer that is already running is accepted and its counts go on.
    if (StartTimerforRealTimeDecFrame() != 0) {
        return 1;
    }
    return 0;
}

u32 CloseMirrorSession(void)
{
    // Held for the whole close, so a stop by the user and a release from the endpoint run one
    // after the other, and the second finds the channel closed. The mutex is not recursive: the
    // status callback and the notifications called below must not enter CloseMirrorSession again.
    PcLockGuard<std::mutex> closing(g_closeLock, PC_LOCK_MIRROR_CLOSE);
    (void)NotifyMirrorChannelClosed();
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (http == nullptr || conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr or projectionGlbMngr is null");
        return 1;
    }
    if (PcWordGet(conn->mirrorRecvStatus) == 1) {
        CallStatusCallback(conn, 0);
    }
    // The timer's free does not wait for a running tick; the tick takes
    // neither of this file's locks.
    StopTimerforRealTimeDecFrame();
    (void)UnBindRender(PC_API_UNBIND_RENDER, nullptr, 0);
    // The stream is freed last, after the timer was stopped and UnBindRender has stopped the
    // preview and the stream. In another order, ticks or the preview could still be using a stream
    // that is being freed.
    u32 ret = CloseChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientCloseMirrorChannel fail: 0x%x", ret);
        return 1;
    }
    // Only a mirroring status goes back to connected. Any other status, such as that of a running
    // cast, belongs to another activity and must survive a mirror close.
    if (GetZirStatus() == PC_STATUS_MIRRORING) {
        SetZirStatus(PC_STATUS_CONNECT);
    }
    return 0;
}

u32 DeleteMirrorSession(void)
{
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr is null");
        return 1;
    }
    (void)NotifyMirrorChannelDeleted();
    // The close comes first and its result is returned at the end, but a failed close does not
    // stop the session id from being cleared.
    u32 ret = CloseMirrorSession();
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        return 1;
    }
    const ProjectionClientMediaBasic *block = PcMirrorBlock();
    const u32 sessionId = PcWordGet(conn->mirrorSessionId);
    const u32 mediaSession = block != nullptr ? block->uzOrizaSessId : 0;
    PC_LOG(PC_LOG_INFO, "[MIRROR] delete mirror session %u%s", sessionId,
           sessionId == mediaSession ? "" : " (not the media session)");
    PcWordSet(conn->mirrorSessionId, 0);
    // CloseMirrorSession normally brings the receive status down through the callback. This
    // catches the case where it is still 1 afterwards: the callback gets its 0 once more, and the
    // word is then cleared directly.
    if (PcWordGet(conn->mirrorStatusCallback) != nullptr && PcWordGet(conn->mirrorRecvStatus) == 1) {
        CallStatusCallback(conn, 0);
        PcWordSet(conn->mirrorRecvStatus, 0);
    }
    return ret;
}

u32 MirrorCastMultiplexStop(void)
{
    u32 ret = CloseMirrorSession();
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block != nullptr) {
        PcWordSet(block->mirrorStoppedByUser, 0);
    }
    PC_LOG(PC_LOG_INFO, "[Mirror] Notify result >>> Stop!");
    return ret;
}

bool IsSupportMirror(void)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        return false;
    }
    PontivarRemoteDeviceCapabilitys devCap;
    ProjectionClientGetRemoteDevCap(&devCap);
    // Stricter than the test in StartMirrorControl: here the endpoint must both support mirror
    // control and have it switched on, while a start is refused only when support is declared and
    // the switch is off.
    return devCap.isSupportMirrorControl == 1 && devCap.mirrorControlStatus == 1;
}

// ---- Error reasons ----

u32 ProjectionNotifyMirrorCastErrorReason(u32 reason)
{
    // Reasons that end or disturb a mirror session, mapped to application statuses. The
    // supervision tick uses 102, 108 and 109, which become 418, 417 and 438. A code outside the
    // table returns 1 and the application hears nothing, so a new reason needs an entry here.
    static const std::map<u32, u32> kReasons = {{3, 406},   {7, 412},   {8, 421},   {14, 432},  {102, 418},
                                                {103, 419}, {104, 420}, {106, 428}, {108, 417}, {109, 438}};
    auto it = kReasons.find(reason);
    if (it == kReasons.end()) {
        PC_LOG(PC_LOG_ERR, "Notify error reason code is invalid.");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror] Notify error reason [%u], status [%u]", reason, it->second);
    (void)NotifyMirrorCastStatusChanged(it->second, 0);
    return 0;
}

u32 ProjectionStartMirrorCastErrorReason(u32 result)
{
    // Results of a start attempt. They are kept apart from the reasons above because the same
    // numbers need not be valid in both tables, and because they go out through a different
    // notification. Several results may share a status: 14 and 15 both give 432.
    static const std::map<u32, u32> kResults = {
        {1, 404},  {2, 405},  {3, 406},  {4, 407},  {5, 408},   {6, 409},   {9, 424},   {10, 423},  {12, 430},
        {13, 434}, {14, 432}, {15, 432}, {16, 431}, {100, 410}, {101, 411}, {105, 422}, {107, 41}};
    auto it = kResults.find(result);
    if (it == kResults.end()) {
        PC_LOG(PC_LOG_ERR, "Notify error reason code is invalid.");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror] Start error result [%u], status [%u]", result, it->second);
    (void)ProjectionClientNotifySearchCodeRst(it->second, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
    return 0;
}

// ---- Key-app requests ----

void MirrorCaps31005(const u8 *body, u32 length, u32 value1, u32 value2)
{
    (void)value1;
    (void)value2;
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "proClientCfg is null");
        return;
    }
    PcWordSet(cfg->mirrorProjection, 1);
    if (length > sizeof(MirrorCastCaps) || (length != 0 && body == nullptr)) {
        PC_LOG(PC_LOG_ERR, "param copy failed.");
        return;
    }
    // A body shorter than the record replaces only its front: 8 bytes change the first two words
    // and leave the other six as they were. An empty body changes no value but still marks the
    // capability as present.
    if (length != 0) {
        MirrorCastCaps caps = LocalCaps(*cfg);
        std::memcpy(&caps, body, length);
        StoreLocalCaps(cfg, caps);
    }
    g_capsPresent.store(1);
    (void)SetMirrorCastCommonCaps();
}

void MirrorCaps40004(const u8 *body, u32 length, u32 value1, u32 value2)
{
    (void)value1;
    (void)value2;
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return;
    }
    if (length > sizeof(conn->mirrorCapsBuffer) || (length != 0 && body == nullptr)) {
        PC_LOG(PC_LOG_ERR, "param copy failed.");
        return;
    }
    // Also a partial update: bytes beyond the received length keep their earlier content.
    // SyncMirrorCaps40004 always hands out the buffer at its full size.
    if (length != 0) {
        std::memcpy(conn->mirrorCapsBuffer, body, length);
    }
    (void)PrepareMirrorSession();
}

void MirrorStartChannel(void)
{
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr is null");
        return;
    }
    // Opens the stream directly, without the status callback and the channel notification that
    // OpenMirrorChannel sends first.
    u32 ret = OpenChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] mirror channel not opened: %u", ret);
        return;
    }
    ret = StartTimerforRealTimeDecFrame();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartTimerforRealTimeDecFrame fail: %u", ret);
        return;
    }
    // Here the status changes only after both the stream and the timer are running, so a failure
    // above needs no step back to the connected state.
    SetZirStatus(PC_STATUS_MIRRORING);
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block != nullptr) {
        PcWordSet(block->mirrorStoppedByUser, 0);
    }
}
