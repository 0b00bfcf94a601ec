// The endpoint's devices as the session sees them: its device capability
// record (40004) merged into the control-connection record and reported to
// the application through the media side, the conference control messages
// in both directions, the conference state (21014), the reverse-control
// input (36102), and the small requests sent while connected (presentation
// mode 30003, window move state 30004, annotation information 30006,
// multicast detection 20017).
//
// Message handlers run on the control channel's receive thread; the requests
// run on "process" (API 6 to 13 and 33) or on the media side's thread (move
// state). The device record is used under g_devCapLock alone.
#include "pc_devices.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "nuvi_bytes.h"
#include "pc_caps.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_reverse_ctrl.h"
#include "pc_media_face.h"

namespace {

PcImageControlReader g_imageControlReader = nullptr;  // set when the library loads

constexpr u32 kU32Len = 4;
constexpr u32 kPptModeMask = 0xFFFFu;
constexpr u32 kSubIdMask = 0xFFFFu;

// Guards the device record, the control-connection record's remoteDevCap:
// merged here on the receive thread, cleared on "process", read by
// "process" (tokens, trust requests), the media side and the mirror.
std::mutex g_devCapLock;

// DOVI usable by this client: never on this platform.
u32 IsCanUsedDovi()
{
    return 0;
}

// Requests to the endpoint are sent only while verified, connected or sending.
bool SessionMaySend(u32 status)
{
    return status == PC_STATUS_VERIFY || status == PC_STATUS_CONNECT || status == PC_STATUS_SEND;
}

bool ParseStrict(const char *text, u32 length, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The text's own NUL is not part of the JSON.
    size_t len = strnlen(text, length);
    return reader->parse(text, text + len, root, &errors);
}

// An object member that is there and not null; null otherwise.
const Json::Value *Present(const Json::Value &object, const char *key)
{
    if (!object.isObject()) {
        return nullptr;
    }
    const Json::Value *member = object.find(key, key + std::strlen(key));
    if (member == nullptr || member->isNull()) {
        return nullptr;
    }
    return member;
}

u32 KeyLen(const char *key)
{
    return static_cast<u32>(std::strlen(key));
}

void ParseDeviceCapArray(const Json::Value &list, PontivarRemoteDevCapParse *record)
{
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value &item = list[i];
        char name[PC_DEV_CAP_NAME_MAX + 1] = {};
        if (!item.isObject() || JsonGetStr(item, "capbilityName", KeyLen("capbilityName"), name, sizeof(name)) != 0) {
            PC_LOG(PC_LOG_ERR, "deviceCap item %u without capbilityName", i);
            continue;
        }
        (void)ParseDeviceInfo(item, name, static_cast<u32>(strnlen(name, sizeof(name))), record);
    }
}

void ParseDeviceCapObject(const Json::Value &object, PontivarRemoteDeviceCapabilitys *cap)
{
    (void)JsonGetUint32(object, "hasCamera", KeyLen("hasCamera"), &cap->hasCam);
    (void)JsonGetUint32(object, "hasMic", KeyLen("hasMic"), &cap->hasMic);
    (void)JsonGetUint32(object, "MaxVolume", KeyLen("MaxVolume"), &cap->maxVolume);
    (void)JsonGetUint32(object, "maxBrightness", KeyLen("maxBrightness"), &cap->maxBrightness);
    (void)JsonGetUint32(object, "supportRTPPriority", KeyLen("supportRTPPriority"), &cap->supportRTPPriority);
}

void ParseControlCap(const Json::Value &controlCap, PontivarRemoteDevCapParse *record)
{
    PontivarRemoteDeviceCapabilitys *cap = &record->cap;
    if (const Json::Value *dovi = Present(controlCap, "DOVI")) {
        (void)JsonGetUint32(*dovi, "isSupport", KeyLen("isSupport"), &cap->isSupportDOVI);
        u32 status = 0;
        cap->DOVISwitchStatus =
            (JsonGetUint32(*dovi, "status", KeyLen("status"), &status) == 0 && status != 0) ? 1u : 0u;
    }
    if (const Json::Value *transCode = Present(controlCap, "transCode")) {
        (void)JsonGetUint32(*transCode, "isSupport", KeyLen("isSupport"), &cap->isSupportTranscode);
        u32 status = 0;
        if (JsonGetUint32(*transCode, "status", KeyLen("status"), &status) != 0 || status == 0) {
            cap->isSupportTranscode = 0;
        }
    }
    if (g_imageControlReader == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: image control");
        return;
    }
    (void)g_imageControlReader(controlCap, record);
}

// The record as a 40004 starts from: what the last one left, DOVI usable
// set, the RTP-priority flag and the driver error word cleared.
void PrepareRecord(const PontivarRemoteDeviceCapabilitys &held, PontivarRemoteDeviceCapabilitys *cap)
{
    (void)memset_s(cap, sizeof(*cap), 0, sizeof(*cap));
    cap->hasCam = held.hasCam;
    cap->hasMic = held.hasMic;
    cap->isSupportDOVI = held.isSupportDOVI;
    cap->maxVolume = held.maxVolume;
    cap->isSupportTranscode = held.isSupportTranscode;
    cap->DOVISwitchStatus = held.DOVISwitchStatus;
    std::memcpy(cap->serialNumber, held.serialNumber, sizeof(cap->serialNumber));
    cap->serialNumber[sizeof(cap->serialNumber) - 1] = '\0';
    cap->isSupportMirrorControl = held.isSupportMirrorControl;
    cap->isSupportMultiDetection = held.isSupportMultiDetection;
    cap->mirrorControlStatus = held.mirrorControlStatus;
    cap->maxBrightness = held.maxBrightness;
    cap->mirrorSupportAnnotate = held.mirrorSupportAnnotate;
    cap->DOVIDriverStatus = IsCanUsedDovi();
    cap->isDOVIDriverError = 0;
}

struct ConfCtrlEntry {
    u32 request;
    u32 type;
};

const ConfCtrlEntry kConfCtrl[] = {
    {PC_API_REMOTE_MIC_MUTE, PC_CONF_CTRL_MIC_MUTE},
    {PC_API_REMOTE_CAMERA_MUTE, PC_CONF_CTRL_CAMERA_MUTE},
    {PC_API_REMOTE_SPEAKER_VOLUME, PC_CONF_CTRL_SPEAKER_VOLUME},
    {PC_API_LEAVE_CONFERENCE, PC_CONF_CTRL_LEAVE},
    {PC_API_REMOTE_SPEAKER_MUTE, PC_CONF_CTRL_SPEAKER_MUTE},
    {PC_API_END_CONFERENCE, PC_CONF_CTRL_END},
};

// The value the endpoint is sent for the application's value: mute
// requests of microphone and speaker are inverted ("on" is 1).
u32 ConfCtrlValue(u32 type, u32 value)
{
    switch (type) {
        case PC_CONF_CTRL_MIC_MUTE:
        case PC_CONF_CTRL_SPEAKER_MUTE: return value == 0 ? 1u : 0u;
        case PC_CONF_CTRL_CAMERA_MUTE: return value != 0 ? 1u : 0u;
        default: return value;
    }
}

}  // namespace

void PcDevicesSetImageControlReader(PcImageControlReader reader)
{
    g_imageControlReader = reader;
}

u32 ParseDeviceInfo(const Json::Value &item, const char *name, u32 length, PontivarRemoteDevCapParse *record)
{
    struct BoolItem {
        const char *name;
        u32 PontivarRemoteDeviceCapabilitys::*field;
    };
    static const BoolItem kBoolItems[] = {
        {"Camera", &PontivarRemoteDeviceCapabilitys::hasCam},
        {"Mic", &PontivarRemoteDeviceCapabilitys::hasMic},
        {"DOVI", &PontivarRemoteDeviceCapabilitys::isSupportDOVI},
        {"isSupportTranscode", &PontivarRemoteDeviceCapabilitys::isSupportTranscode},
    };
    static const char kVolume[] = "volume";
    if (name == nullptr || record == nullptr) {
        return 1;
    }
    for (const BoolItem &b : kBoolItems) {
        if (length == std::strlen(b.name) && std::memcmp(name, b.name, length) == 0) {
            (void)JsonGetBool(item, "isExists", KeyLen("isExists"), &(record->cap.*b.field));
            return 0;
        }
    }
    if (length == sizeof(kVolume) - 1 && std::memcmp(name, kVolume, length) == 0) {
        (void)JsonGetUint32(item, "maxValue", KeyLen("maxValue"), &record->cap.maxVolume);
        return 0;
    }
    PC_LOG(PC_LOG_ERR, "input error deviceName:%.*s", static_cast<int>(strnlen(name, length)), name);
    return 1;
}

u32 ParseRemoteDevCapabilitysJsonString(const char *text, u32 length, PontivarRemoteDevCapParse *record)
{
    if (text == nullptr || length == 0 || record == nullptr) {
        PC_LOG(PC_LOG_ERR, "json input error len:%u", length);
        return 1;
    }
    Json::Value root;
    if (!ParseStrict(text, length, &root) || !root.isObject()) {
        PC_LOG(PC_LOG_ERR, "data is not json");
        return 1;
    }
    char rootType[PC_DEV_CAP_ROOT_TYPE_LEN] = {};
    if (JsonGetStr(root, "rootType", KeyLen("rootType"), rootType, sizeof(rootType)) == 0) {
        std::memcpy(record->rootType, rootType, sizeof(rootType));
    }
    if (const Json::Value *deviceCap = Present(root, "deviceCap")) {
        PC_LOG(PC_LOG_INFO, "root size[%u]", deviceCap->size());
        if (deviceCap->isArray()) {
            ParseDeviceCapArray(*deviceCap, record);
        } else if (deviceCap->isObject()) {
            ParseDeviceCapObject(*deviceCap, &record->cap);
        } else {
            PC_LOG(PC_LOG_ERR, "root is not string and Array");
        }
    }
    if (const Json::Value *controlCap = Present(root, "controlCap")) {
        PC_LOG(PC_LOG_INFO, "controlCap size[%u]", controlCap->size());
        if (controlCap->isObject()) {
            ParseControlCap(*controlCap, record);
        }
    }
    const Json::Value *sysInfo = Present(root, "deviceSysInfo");
    if (sysInfo == nullptr || !sysInfo->isObject()) {
        PC_LOG(PC_LOG_ERR, "json parse deviceSysInfo is null");
    } else {
        // A serial number that does not fit is refused whole: it keys the
        // trust token, so a cut one would name another endpoint.
        char snr[PC_DEV_CAP_SNR_MAX + 1] = {};
        if (JsonGetStr(*sysInfo, "SNR", KeyLen("SNR"), snr, sizeof(snr)) == 0) {
            std::memcpy(record->cap.serialNumber, snr, sizeof(snr));
        }
    }
    return 0;
}

u32 ProjectionClientGetRemoteSerialNumber(char *buffer, u32 size)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    if (conn == nullptr) {
        return 0;
    }
    PcLockGuard<std::mutex> guard(g_devCapLock, PC_LOCK_DEVICE_CAP);
    const char *snr = conn->remoteDevCap.serialNumber;
    size_t len = strnlen(snr, sizeof(conn->remoteDevCap.serialNumber));
    if (len >= size) {
        len = size - 1;
    }
    std::memcpy(buffer, snr, len);
    buffer[len] = '\0';
    return static_cast<u32>(len);
}

void ProjectionClientGetRemoteDevCap(PontivarRemoteDeviceCapabilitys *out)
{
    if (out == nullptr) {
        return;
    }
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        return;
    }
    PcLockGuard<std::mutex> guard(g_devCapLock, PC_LOCK_DEVICE_CAP);
    std::memcpy(out, &conn->remoteDevCap, sizeof(*out));
}

void ProjectionClientEditRemoteDevCap(ProjectionClientDevCapEdit edit, void *arg)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (edit == nullptr || conn == nullptr) {
        return;
    }
    PcLockGuard<std::mutex> guard(g_devCapLock, PC_LOCK_DEVICE_CAP);
    edit(&conn->remoteDevCap, arg);
}

void ProjectionClientTcpRemoteDevCapbility(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    PC_LOG(PC_LOG_INFO, "[SIG IN] rcv[%u]", PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP);
    const char *text = reinterpret_cast<const char *>(body);
    if (body == nullptr || length == 0 || !CheckValidString(text, length)) {
        PC_LOG(PC_LOG_ERR, "remote device capabilitys len:%u", length);
        return;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "Get tcp param fail");
        return;
    }
    PontivarRemoteDevCapParse parse;
    (void)memset_s(&parse, sizeof(parse), 0, sizeof(parse));
    u32 parsed = 0;
    {
        // One step from the record held to the merged one: a clearing on
        // "process" comes before or after it, never inside.
        PcLockGuard<std::mutex> guard(g_devCapLock, PC_LOCK_DEVICE_CAP);
        PrepareRecord(conn->remoteDevCap, &parse.cap);
        parsed = ParseRemoteDevCapabilitysJsonString(text, length, &parse);
        std::memcpy(&conn->remoteDevCap, &parse.cap, sizeof(parse.cap));
    }
    if (parsed != 0) {
        // The prepared record still goes out below.
        PC_LOG(PC_LOG_ERR, "parse remote device capabilitys fail");
    }
    const PontivarRemoteDeviceCapabilitys &cap = parse.cap;
    PC_LOG(PC_LOG_INFO,
           "Device capabilities: root [%s], Cam [%u], Mic [%u], DOVI [%u,%u,%u,%u], Vol[%u], Transcode[%u], "
           "imageCtol[%u,%u], maxBright[%u], mirrorSupportAnnotate[%u], supportMultiDetection[%u]",
           parse.rootType, cap.hasCam, cap.hasMic, cap.isSupportDOVI, cap.DOVISwitchStatus, cap.DOVIDriverStatus,
           cap.isDOVIDriverError, cap.maxVolume, cap.isSupportTranscode, cap.isSupportMirrorControl,
           cap.mirrorControlStatus, cap.maxBrightness, cap.mirrorSupportAnnotate, cap.isSupportMultiDetection);
    PcWordSet(conn->supportRTPPriority, cap.supportRTPPriority);
    // The HTTPS session of this platform carries no multicast address, so
    // the image-control support goes to the application as the endpoint gave it.
    PontivarRemoteDeviceCapabilitys report = cap;
    DealCapabilityByTcpMsg(&report);
    ProjectionFreshAudioCapability(false);
    PC_LOG(PC_LOG_INFO, "[SIG OUT] rcv[%u]", PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP);
}

void ProjectionClientTcpConferenceUpdate(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    (void)ProjectionClientNotifyConferenceUpdate(body, length);
}

void ProjectionClientTcpConferenceSetResult(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    (void)ProjectionClientNotifyConferenceSetResult(body, length);
}

void ProjectionClientTcpConferenceQueryResult(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    (void)ProjectionClientNotifyConferenceQueryResult(body, length);
}

void ProjectionClientTcpConferenceState(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    (void)ProjectionClientNotifyConferenceState(param1, param2);
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        return;
    }
    if (PcWordSwap(conn->conferenceState, param1) == param1 || param1 == 0) {
        return;
    }
    // The channel's update asks the media-control service: on the media worker.
    (void)ProjectionMediaWorker::Post([param1] {
        tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
        if (record == nullptr) {
            return;
        }
        u32 ret = ProjectionClientUpdateMediaChannel(PcWordGet(record->mediaSessionId), param1);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "update media channel with conference state %u failed, ret %u", param1, ret);
        }
    });
}

void ProjectionClientTcpReverseCtrlData(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    // The endpoint's input drives this computer's pointer and keyboard: only
    // during a share for which the endpoint was granted reverse control.
    if (ProjectionClientIsReverseCtrlAllowed() == 0) {
        PC_LOG(PC_LOG_WARN, "reverse ctrl data refused, status %u, len %u", GetZirStatus(), length);
        return;
    }
    if (body == nullptr || length == 0) {
        PC_LOG(PC_LOG_ERR, "reverse ctrl data empty");
        return;
    }
    ProjectionClientReverseCtrlNotify(body, length);
}

u32 ProjectionClientConferenceCtrlSet(u32 request, const void *data, u32 length)
{
    if (data == nullptr || length != kU32Len) {
        PC_LOG(PC_LOG_ERR, "need len %u, cur len %u", kU32Len, length);
        return 0;
    }
    const ConfCtrlEntry *entry = nullptr;
    for (const ConfCtrlEntry &e : kConfCtrl) {
        if (e.request == request) {
            entry = &e;
        }
    }
    if (entry == nullptr) {
        PC_LOG(PC_LOG_ERR, "conference ctrl request %u unknown", request);
        return 1;
    }
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        return 1;
    }
    u32 word = 0;
    (void)NuviByteReader(data, length).Le32At(0, word);  // length is 4
    u32 value = ConfCtrlValue(entry->type, word);
    PC_LOG(PC_LOG_INFO, "ProjectionClientConferenceCtrlSet:type(%d), data(%u)", static_cast<int>(entry->type), value);
    u8 body[PC_CONF_CTRL_SET_LEN] = {};
    NuviByteWriter writer(body, sizeof(body));
    (void)writer.PutLe32At(0, entry->type);
    (void)writer.PutLe32At(2 * kU32Len, value);
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, 0, sizeof(body), body);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] set conference ctrl fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ));
    }
    return ret;
}

u32 ProjectionClientConferenceQueryStatus(u32 request, const void *data, u32 length)
{
    (void)request;
    (void)data;
    (void)length;
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] query conference status fail, ret %u",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ), ret);
    }
    return ret;
}

u32 ProjectionClientSharePpt(u32 request, const void *data, u32 length)
{
    (void)request;
    if (data == nullptr || length != kU32Len) {
        PC_LOG(PC_LOG_ERR, "share ppt need len %u, cur len %u", kU32Len, length);
        return 1;
    }
    u32 status = GetZirStatus();
    if (!SessionMaySend(status)) {
        PC_LOG(PC_LOG_ERR, "forbiden send share ppt, status: %d", static_cast<int>(status));
        return 1;
    }
    u32 word = 0;
    (void)NuviByteReader(data, length).Le32At(0, word);  // length is 4
    u32 mode = word & kPptModeMask;
    return ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, mode != 0 ? 1u : 0u, 0, nullptr);
}

u32 ProjectionClientSetMoveState(u32 state)
{
    u32 status = GetZirStatus();
    if (!SessionMaySend(status)) {
        PC_LOG(PC_LOG_ERR, "forbiden set move state, status: %d", static_cast<int>(status));
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "send moveState switch %u", state);
    return ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE, state & kSubIdMask, 0,
                                              nullptr);
}

u32 ProjectionClientAnnotInfo(const char *text, u32 length)
{
    if (!SessionMaySend(GetZirStatus())) {
        return 1;
    }
    // The text goes out with its NUL, which must sit right at text[length].
    if (text == nullptr || length >= PC_TCP_TEXT_BODY_MAX || strnlen(text, length + 1) != length) {
        PC_LOG(PC_LOG_ERR, "annotation info refused, len %u", length);
        return 1;
    }
    return ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_ANNOT_INFO, 0, length + 1, text);
}

u32 ProjectionClientMulticastInspect(u32 request, const void *data, u32 length)
{
    (void)request;
    (void)data;
    (void)length;
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] send multicast detect failed, ret[%d]",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT), static_cast<int>(ret));
    }
    return ret;
}
