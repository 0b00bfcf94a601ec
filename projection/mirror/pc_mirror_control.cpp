// Mirror control and board notices: while the endpoint's screen is mirrored,
// the commands the user gives the endpoint from the mirror window (control
// message 45000), the endpoint's board status (42001) and single notices
// (42000) kept in the mirror block's status record and reported to the
// application, the image-control section of the endpoint's capabilities
// (inside 40004), the mirror key update (43000, answered with 44000) and the
// conference status sync of a mirror-cast request.
//
// The commands run on the client task "process", the notices and the key
// update on the control channel's receive thread. The status record is
// written here under the mirror lock (PcMirrorLock), which the channel open
// of pc_mirror_session.cpp holds while it reports the record; each event
// carries a copy of it.
#include <json/json.h>

#include <cstring>
#include <mutex>
#include <string>

#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_util.h"

namespace {

// "cmdID" of 45000.
constexpr i32 kCmdTouch = 0;
constexpr i32 kCmdHomePage = 1;
constexpr i32 kCmdRollback = 2;
constexpr i32 kCmdBrightness = 3;
constexpr i32 kCmdSwitchScreen = 4;
constexpr i32 kCmdAnnotation = 5;

// "cmdID" of 42000.
constexpr u32 kNoticeHomePage = 1;
constexpr u32 kNoticeRollback = 2;
constexpr u32 kNoticeBrightness = 3;
constexpr u32 kNoticeScreenIndex = 4;
constexpr u32 kNoticeAnnotation = 5;
constexpr u32 kNoticeScreenshot = 6;

constexpr u32 kWordLen = 4;
constexpr u32 kTouchLen = sizeof(MirrorTouchEvent);
// Key, IV and aad texts: at most 127 characters.
constexpr u32 kKeyTextSize = 128;
// The 44000 text must stay below this many characters.
constexpr size_t kKeyRspMaxLen = 1024;
constexpr u32 kSubId = 0;
constexpr u32 kNo = 0;
constexpr u32 kYes = 1;

u32 KeyLen(const char *key)
{
    return static_cast<u32>(std::strlen(key));
}

u32 GetU32(const Json::Value &object, const char *key, u32 *out)
{
    return JsonGetUint32(object, key, KeyLen(key), out);
}

// Sends one command as 45000 (the text without a zero byte); 0 or 1.
u32 SendCommand(const Json::Value &root)
{
    std::string text = JsonCompactText(root);
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ, kSubId,
                                                 static_cast<u32>(text.size()), text.data());
    if (ret != PC_TCP_OK) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%u] fail, ret = %u",
               PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ, ret);
        return 1;
    }
    return 0;
}

u32 SendPlainCommand(i32 cmdId)
{
    Json::Value root(Json::objectValue);
    root["cmdID"] = Json::Value(cmdId);
    return SendCommand(root);
}

u32 ReadWord(const void *body)
{
    u32 value;
    std::memcpy(&value, body, sizeof(value));
    return value;
}

// One "screen" array element into entry; absent members keep what the
// previous entry held (index and property carry it).
void ParseScreenEntry(const Json::Value &element, u32 *index, u32 *property, MirrorScreenEntry *entry)
{
    (void)GetU32(element, "index", index);
    (void)GetU32(element, "property", property);
    entry->index = *index;
    entry->property = *property;
    PC_LOG(PC_LOG_INFO, "ParseScreenInfofromJsonValue [%u,%u]", *index, *property);
}

void ParseScreenInfo(const Json::Value &info, MirrorControlStatus *status)
{
    (void)GetU32(info, "screenNum", &status->screenNum);
    (void)GetU32(info, "mirrorProjectScreen", &status->screenIndex);
    const Json::Value *screens = JsonPresentMember(info, "screen");
    if (screens == nullptr || !screens->isArray()) {
        return;
    }
    u32 index = 0;
    u32 property = 0;
    // Only PC_MIRROR_SCREEN_MAX entries fit; screenNum stays as received.
    for (u32 i = 0; i < status->screenNum && i < PC_MIRROR_SCREEN_MAX; ++i) {
        // An element beyond the array reads as null: its members are absent.
        ParseScreenEntry((*screens)[static_cast<Json::ArrayIndex>(i)], &index, &property, &status->screens[i]);
    }
}

// A state that counts only as 1 or 0; def when the member is not taken.
u32 FlagOf(const Json::Value &root, const char *key, u32 def)
{
    u32 value = 0;
    if (GetU32(root, key, &value) != 0) {
        return def;
    }
    return value == 1 ? kYes : kNo;
}

void LogStatus(const MirrorControlStatus &s)
{
    PC_LOG(PC_LOG_INFO,
           "MirrorControlStatus: camera %u, mic %u, volume %u, brightness %u, screenNum %u, screenIndex %u, "
           "annotation %u, screenshot %u, homePage %u, rollback %u",
           s.camera, s.mic, s.volume, s.brightness, s.screenNum, s.screenIndex, s.annotationState, s.screenshotState,
           s.homePageState, s.rollbackState);
}

// Event 209 with {"toolBarStatus": {button: {"isValid": value}}}, styled.
void NotifyToolBar(const char *button, u32 value)
{
    Json::Value root(Json::objectValue);
    root["toolBarStatus"][button]["isValid"] = Json::Value(value);
    std::string text = JsonStyledText(root);
    (void)ProjectionClientNotifyMirrorToolBarState(text.c_str(), static_cast<u32>(text.size() + 1));
}

// Zeroes the characters of a text member of root in place, before the
// parsed value frees them.
void WipeTextMember(Json::Value &root, const char *key)
{
    if (!root.isObject() || !root.isMember(key)) {
        return;
    }
    const Json::Value &member = root[key];
    const char *begin = nullptr;
    const char *end = nullptr;
    if (member.isString() && member.getString(&begin, &end) && end > begin) {
        // The parsed value owns this heap copy.
        explicit_bzero(const_cast<char *>(begin), static_cast<size_t>(end - begin));
    }
}

}  // namespace

// ---- Commands (45000) ----

u32 MirrorControl(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    if (body == nullptr) {
        PC_LOG(PC_LOG_ERR, "arucBody is null");
        return 1;
    }
    if (bodyLen != kTouchLen) {
        PC_LOG(PC_LOG_ERR, "touch event length %u, need %u", bodyLen, kTouchLen);
        return 1;
    }
    MirrorTouchEvent event;
    std::memcpy(&event, body, sizeof(event));

    Json::Value root(Json::objectValue);
    root["viewSize"]["width"] = Json::Value(event.width);
    root["viewSize"]["height"] = Json::Value(event.height);
    root["position"]["x"] = Json::Value(static_cast<double>(event.x));
    root["position"]["y"] = Json::Value(static_cast<double>(event.y));
    root["cmdID"] = Json::Value(kCmdTouch);
    root["action"] = Json::Value(event.action);
    root["eventTime"] = Json::Value(static_cast<u32>(event.eventTime));
    root["downTime"] = Json::Value(static_cast<u32>(event.downTime));
    return SendCommand(root);
}

u32 MirrorSwitchScreen(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    if (body == nullptr) {
        PC_LOG(PC_LOG_ERR, "screenIndex is null");
        return 1;
    }
    if (bodyLen != kWordLen) {
        PC_LOG(PC_LOG_ERR, "screenIndex length %u, need %u", bodyLen, kWordLen);
        return 1;
    }
    Json::Value root(Json::objectValue);
    root["cmdID"] = Json::Value(kCmdSwitchScreen);
    root["screenIndex"] = Json::Value(ReadWord(body));
    return SendCommand(root);
}

u32 MirrorRollback(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    return SendPlainCommand(kCmdRollback);
}

u32 MirrorBackHomePage(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    return SendPlainCommand(kCmdHomePage);
}

u32 SetRemoteBrightness(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    if (body == nullptr || bodyLen != kWordLen) {
        PC_LOG(PC_LOG_ERR, "brightnessValue is null or typeSize is incorrect");
        return 1;
    }
    Json::Value root(Json::objectValue);
    root["cmdID"] = Json::Value(kCmdBrightness);
    root["brightness"] = Json::Value(ReadWord(body));
    return SendCommand(root);
}

u32 MirrorAnnotation(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    return SendPlainCommand(kCmdAnnotation);
}

u32 BeginSyncDoviStatus(u32 msgId, const void *body, u32 bodyLen)
{
    PC_LOG(PC_LOG_INFO, "Value :%d %d %d", static_cast<int>(msgId), body != nullptr ? 1 : 0,
           static_cast<int>(bodyLen));
    return 0;
}

// ---- Board notices ----

void BoardNoticeDevicesStatus(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "json string is null");
        return;
    }
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    // The record is read, changed and reported in one piece under the mirror
    // lock, so that no other report of it comes between.
    PcLockGuard<std::mutex> hold(PcMirrorLock(), PC_LOCK_MIRROR);
    MirrorControlStatus status = block->mirrorCtrlStatus;
    (void)GetU32(root, "camera", &status.camera);
    (void)GetU32(root, "mic", &status.mic);
    (void)GetU32(root, "volume", &status.volume);
    (void)GetU32(root, "brightness", &status.brightness);
    status.screenNum = 0;
    if (const Json::Value *info = JsonPresentMember(root, "screenInfo")) {
        ParseScreenInfo(*info, &status);
    }
    status.homePageState = FlagOf(root, "homePageState", kYes);
    status.rollbackState = FlagOf(root, "rollbackState", kYes);
    status.annotationState = FlagOf(root, "annotationState", kNo);
    status.screenshotState = FlagOf(root, "screenshotState", kNo);
    block->mirrorCtrlStatus = status;
    LogStatus(status);
    (void)ProjectionClientNotifyMirrorDeviceStatus(&status, sizeof(status));
}

void RemoteDeviceStatusNotice(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    u32 cmdId = 0;
    if (GetU32(root, "cmdID", &cmdId) != 0) {
        return;
    }
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    // One field of the status record, under the mirror lock, when a block exists.
    auto store = [block](u32 MirrorControlStatus::*field, u32 fieldValue) {
        if (block != nullptr) {
            PcLockGuard<std::mutex> hold(PcMirrorLock(), PC_LOCK_MIRROR);
            block->mirrorCtrlStatus.*field = fieldValue;
        }
    };
    u32 value = 0;
    bool taken = false;
    auto read = [&root, &value, &taken](const char *key) {
        taken = GetU32(root, key, &value) == 0;
        if (!taken) {
            value = 0;
        }
    };
    switch (cmdId) {
        case kNoticeHomePage:
            read("homePageState");
            store(&MirrorControlStatus::homePageState, value);
            NotifyToolBar("homeButton", value);
            break;
        case kNoticeRollback:
            read("rollbackState");
            store(&MirrorControlStatus::rollbackState, value);
            NotifyToolBar("backButton", value);
            break;
        case kNoticeBrightness:
            read("brightness");
            if (taken) {
                store(&MirrorControlStatus::brightness, value);
            }
            (void)ProjectionClientNotifyMirrorBrightness(value);
            break;
        case kNoticeScreenIndex:
            read("screenIndex");
            if (taken) {
                store(&MirrorControlStatus::screenIndex, value);
            }
            (void)ProjectionClientNotifyMirrorScreenSwitched(value);
            break;
        case kNoticeAnnotation:
            read("annotationState");
            if (taken) {
                store(&MirrorControlStatus::annotationState, value);
            }
            (void)ProjectionClientNotifyMirrorAnnotationState(value);
            break;
        case kNoticeScreenshot:
            read("screenshotState");
            if (taken) {
                store(&MirrorControlStatus::screenshotState, value);
            }
            (void)ProjectionClientNotifyMirrorScreenshotState(value);
            break;
        default:
            break;
    }
}

void ProjectionClientAnnotationStates(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    (void)param1;
    (void)param2;
}

// ---- Image-control capability (40004) ----

u32 ParseDeviceInfoImageControl(const Json::Value &controlCap, PontivarRemoteDevCapParse *record)
{
    if (record == nullptr) {
        return 1;
    }
    const Json::Value *mirror = JsonPresentMember(controlCap, "mirrorProjection");
    if (mirror == nullptr || !mirror->isObject()) {
        return 1;
    }
    PontivarRemoteDeviceCapabilitys *cap = &record->cap;
    PC_LOG(PC_LOG_INFO, "mirrorProjection size[%u]", mirror->size());
    u32 status = 0;
    (void)GetU32(*mirror, "status", &status);
    cap->mirrorControlStatus = status != 0 ? kYes : kNo;
    (void)GetU32(*mirror, "isSupport", &cap->isSupportMirrorControl);
    cap->mirrorSupportAnnotate = FlagOf(*mirror, "isSupportAnnotate", kNo);
    cap->isSupportMultiDetection = FlagOf(*mirror, "supportMultiDetection", kNo);
    PC_LOG(PC_LOG_INFO, "image control: isSupport %u, status %u, annotate %u, multiDetection %u",
           cap->isSupportMirrorControl, cap->mirrorControlStatus, cap->mirrorSupportAnnotate,
           cap->isSupportMultiDetection);
    return 0;
}

// ---- Mirror key update (43000, 44000) ----

void MirrorCastKeyUpdateNotify(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    Json::Value root;
    if (!JsonParseReceivedObject(body, length, &root)) {
        return;
    }
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "[43000] TcpClientGlbMngr is null");
        return;
    }
    char rootType[kKeyTextSize] = {};
    if (JsonPresentMember(root, "rootType") != nullptr) {
        (void)JsonGetStr(root, "rootType", KeyLen("rootType"), rootType, sizeof(rootType));
    }
    PC_LOG(PC_LOG_INFO, "[43000] MirrorCastKeyUpdateNotify");

    char key[kKeyTextSize] = {};
    char iv[kKeyTextSize] = {};
    char aad[kKeyTextSize] = {};
    u32 rc = JsonGetStr(root, "key", KeyLen("key"), key, sizeof(key));
    rc |= JsonGetStr(root, "IV", KeyLen("IV"), iv, sizeof(iv));
    rc |= JsonGetStr(root, "aad", KeyLen("aad"), aad, sizeof(aad));
    i32 result;
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "[43000] Update info invalid, rc: %d", static_cast<int>(rc));
        result = 1;
    } else {
        // A key set that could not be installed is not reported as updated:
        // the stream would go on with the old keys.
        result = MirrorCastInstallKeyTexts(key, iv, aad) == 0 ? 0 : 1;
    }

    const ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] mirrorBasic null");
    } else {
        (void)SetMediaStreamCrypto(WIRELESS_MEDIA_MIRROR_VIDEO, &block->vidChannelParams);
    }
    (void)MirrorKeyUpdateRsp(result, key, static_cast<u32>(strnlen(key, sizeof(key))));

    explicit_bzero(key, sizeof(key));
    explicit_bzero(iv, sizeof(iv));
    explicit_bzero(aad, sizeof(aad));
    WipeTextMember(root, "key");
    WipeTextMember(root, "IV");
    WipeTextMember(root, "aad");
}

u32 MirrorKeyUpdateRsp(i32 result, const char *key, u32 keyLength)
{
    // The endpoint needs only the result; its key never goes back on the wire.
    (void)key;
    (void)keyLength;
    Json::Value root(Json::objectValue);
    root["rootType"] = Json::Value("mirrorKeyUpdateRsp");
    root["result"] = Json::Value(result);
    root["token"] = Json::Value("");
    std::string text = JsonCompactText(root);
    if (text.size() >= kKeyRspMaxLen) {
        PC_LOG(PC_LOG_ERR, "jsonString maxLength is not enough");
        PC_LOG(PC_LOG_ERR, "[44000] Make json string failed, return = %u", 1u);
        return 1;
    }
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_KEY_UPDATE_RSP, kSubId,
                                                 static_cast<u32>(text.size()), text.data());
    if (ret != PC_TCP_OK) {
        PC_LOG(PC_LOG_ERR, "[44000] Send Ctrl Message To Dev failed [ACK] !");
    }
    PC_LOG(PC_LOG_INFO, "[44000] Mirror Key Update Rsp, result [%u]", ret);
    return ret == PC_TCP_OK ? 0 : 1;
}

// ---- Status syncs ----

void SyncConferenceStatus(void)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "Get tcp param fail");
        return;
    }
    u32 confState = PcWordGet(conn->confState);
    u32 auxState = PcWordGet(conn->auxState);
    (void)ProjectionClientNotifySyncConferenceStatus(confState, auxState);
    PC_LOG(PC_LOG_INFO, "confState(%d), auxState(%d)", static_cast<int>(confState), static_cast<int>(auxState));
}

void AppSyncDoviStatus(u32 status)
{
    (void)status;
}

void PenTypeCheckTimerProc(void) {}

void ProjectionClientAnnotationChangeStatus(u32 flag)
{
    (void)flag;
}
