// The PontivarKey functions: the application's interface when a USB
// projection key drives the client. Each one reaches the one projection
// object (created on first use under the creation mutex) through its virtual
// operation; most remote and mirror operations become command messages to
// the key (message 2509), a few are answered here.
#include <json/reader.h>
#include <json/value.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pc_cfg.h"
#include "pc_keyapp.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pontivar_client.h"
#include "secbnd.h"
#include "media_client_device.h"
#include "pc_mirror.h"
#include "pc_media_face.h"

namespace {

// Passed unchanged to NuvzOrizaGetDevicesInfo to select which devices it lists for the mute query.
constexpr u32 kSpeakerDeviceKind = 0x10F0000;
// Size of the reply buffer for both the device list and a single device's details. The mute query
// holds one of each on the stack while it loops, 4096 bytes together.
constexpr u32 kDeviceInfoLen = 2048;
// Number of records offered to the screen query, and so the length of the list after a successful
// GetScreenCaptureInfo.
constexpr u32 kMaxScreens = 8;
// Searched for as a substring of the reported device name, so text before or after it in the name
// still matches.
constexpr const char *kKeySpeakerName = "NuviSpeakerphone(Key)";

// Covers creating and deleting the object, not its use: GetInstance hands out the pointer and
// drops the lock, so no operation may still be running when ReleaseInstance deletes it.
std::mutex g_instanceLock;
// Null before the first use and again after a release; in both cases the next GetInstance(0)
// builds a new object.
Projection *g_instance = nullptr;  // guarded by g_instanceLock

// Shorthand for the exported functions. Null here means the allocation failed, as kind 0 is the
// one kind GetInstance accepts.
Projection *Instance()
{
    return Projection::GetInstance(0);
}

// The I-frame request of the mirror cast, passed on to the key.
void NotifyMirrorRequest(u32 kind)
{
    // The kind itself becomes the sub-command of message 2509, narrowed to its 16-bit field; value
    // 1 stays 0 and there is no body.
    KeyAppProjection::SendCommand(static_cast<i16>(kind), 0);
}

// A render binding: the whole index to the API task, its low word to the key.
void SendRenderCommand(u32 api, i16 subCmd, u64 render)
{
    (void)ProjectionClientPostApi(api, &render, sizeof(render), 1);
    // Value 1 of a key message has 32 bits, so the upper half of the index is dropped here. For
    // render 0x100000005 the API task gets all 8 bytes while the key gets 5.
    KeyAppProjection::SendCommand(subCmd, static_cast<u32>(render & 0xFFFFFFFFu));
}

// Parses at most size bytes of text and returns false for malformed input. The parser's error text
// is discarded, so callers log their own message. A true result says nothing about the root's
// type, which callers check before looking up members.
bool ParseJson(const char *text, u32 size, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    Json::Value settings;
    // Strict mode refuses comments, duplicate keys and trailing text after the document, so a
    // reply that is not plain JSON fails as a whole rather than being read in part.
    Json::CharReaderBuilder::strictMode(&settings);
    builder.settings_ = settings;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The end of the text is the first NUL or the end of the buffer, whichever comes first, so an
    // unterminated buffer is not read past its size.
    size_t len = strnlen(text, size);
    std::string errors;
    return reader->parse(text, text + len, root, &errors);
}

}  // namespace

// The instance lives until ReleaseInstance; the functions use it on
// application threads, as the interface's callers serialise them.
Projection *Projection::GetInstance(u32 type)
{
    // Other kinds are turned away before the lock is taken and leave an existing instance
    // untouched.
    if (type != 0) {
        return nullptr;
    }
    PcLockGuard<std::mutex> guard(g_instanceLock, PC_LOCK_KEYAPP_INSTANCE);
    if (g_instance == nullptr) {
        // With nothrow a failed allocation leaves the pointer null instead of throwing through the
        // exported functions. Those then return 1, and the next call tries again.
        g_instance = new (std::nothrow) KeyAppProjection();
    }
    return g_instance;
}

// May be called without an instance, since deleting null does nothing. Clearing the pointer under
// the same lock keeps GetInstance from returning the deleted object. The projection's static
// members are not reset by this.
void Projection::ReleaseInstance()
{
    PcLockGuard<std::mutex> guard(g_instanceLock, PC_LOCK_KEYAPP_INSTANCE);
    delete g_instance;
    g_instance = nullptr;
}

// ---- operations that do not talk to the key ----

u32 KeyAppProjection::SetLog(const NuviLogInfo &info)
{
    u32 ret = ProjectionClientSetLogParam(&info);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set log error [0x%x]", ret);
    }
    return ret;
}

u32 KeyAppProjection::GetShareStatus(PontivarServStatus &status)
{
    return GetServStatus(&status);
}

u32 KeyAppProjection::SetPolicy(const PontivarPolicy &policy)
{
    PC_LOG(PC_LOG_INFO, "SetPolicy: Auido enable %d, Zir Status : %d", static_cast<int>(policy.shareAudio),
           static_cast<int>(GetZirStatus()));
    return PontivarKeySetPolicyCfg(&policy);
}

u32 KeyAppProjection::SetDisplayScreen(PontivarScreenType screen)
{
    u32 ret = ProjectionClientSetDisplayScreenCfg(screen);
    PC_LOG(PC_LOG_INFO, "ProjectionClientShareSetDisplayScreen:%d", static_cast<int>(ret));
    return ret;
}

u32 KeyAppProjection::SetMouseShape(u32 shape)
{
    PC_LOG(PC_LOG_INFO, "mouse shape: %u", shape);
    return ProjectionClientSetMouseShape(shape);
}

u32 KeyAppProjection::GetKeyLog()
{
    // The array is longer than the text, so the rest is zero-filled: "keylog" takes 6 bytes and 4
    // zeros follow. All 10 bytes are sent.
    char body[PC_KEY_LOG_BODY_LEN] = PC_KEY_LOG_BODY;
    SendMsg(PC_HID_OUT_KEY_LOG, body, sizeof(body));
    return 0;
}

u32 KeyAppProjection::GetIsSupportHardEncoder()
{
    return CheckIsSupportH264Hw() ? 1 : 0;
}

u32 KeyAppProjection::GetIsSupportMouseShape()
{
    return ProjectionClientCfgGetIsSupportMouseShape();
}

u32 KeyAppProjection::GetScreenCaptureInfo(std::vector<PontivarScreenCaptureInfo> &list)
{
    // The query writes into caller-provided records, so the vector is sized first and each record
    // starts zeroed. On success the list keeps all 8 entries, whatever number of screens is
    // attached.
    list.assign(kMaxScreens, PontivarScreenCaptureInfo{});
    u32 ret = ProjectionClientCapGetScreenInfo(list.data(), static_cast<u32>(list.size()));
    if (ret != 0) {
        // A failed query leaves an empty list, which makes the exported function report a count of
        // 0 along with the error.
        list.clear();
    }
    return ret;
}

u32 KeyAppProjection::SnapshotScreen(PontivarScreenType screen, PontivarVideoRawFormat format, u32 width, u32 height)
{
    return ProjectionClientCapSnapshotScreen(static_cast<i32>(screen), format, static_cast<i32>(width), height);
}

u32 KeyAppProjection::PontivarKeyGetDoviStatus(u32 *status)
{
    if (status == nullptr) {
        return 1;
    }
    *status = 0;
    PC_LOG(PC_LOG_INFO, "Get DOVI Status %d", 0);
    return 0;
}

// Copies the whole record under the lock, so the caller cannot see a mixture of old and new fields
// while the key-app task is updating it.
u32 KeyAppProjection::PontivarKeyGetRemoteDeviceCapabilities(PontivarRemoteDeviceCapabilitys *out)
{
    if (out == nullptr) {
        return 1;
    }
    PcLockGuard<std::mutex> guard(m_remoteDeviceCapLock, PC_LOCK_KEYAPP_DEVICE_CAP);
    *out = m_remoteDeviceCap;
    // Terminates the caller's copy, not the shared record, so the serial number can be read as a C
    // string even if the key filled the entire field.
    out->serialNumber[sizeof(out->serialNumber) - 1] = '\0';
    return 0;
}

// ---- commands to the key ----

#define PC_KEY_COMMAND(op, sub)                   \
    u32 KeyAppProjection::op()                    \
    {                                             \
        PC_LOG(PC_LOG_INFO, #op ".");             \
        SendCommand((sub), 0);                    \
        return 0;                                 \
    }
// As above, with the argument sent as value 1. The value is not range-checked here. SendCommand
// returns nothing, so the 0 means the command was handed over, not that the key carried it out.
#define PC_KEY_COMMAND_ARG(op, sub)               \
    u32 KeyAppProjection::op(u32 value)           \
    {                                             \
        PC_LOG(PC_LOG_INFO, #op ".");             \
        SendCommand((sub), value);                \
        return 0;                                 \
    }

// Each row defines one method and pairs it with its sub-command. A row must use the form that
// matches the method's declaration in the class: PC_KEY_COMMAND for no argument,
// PC_KEY_COMMAND_ARG for a single u32.
PC_KEY_COMMAND(PontivarKeyPlay, PC_KEY_CMD_PLAY)
PC_KEY_COMMAND(PontivarKeyStopPlay, PC_KEY_CMD_STOP_PLAY)
PC_KEY_COMMAND(PontivarKeyGetRemoteServiceStatus, PC_KEY_CMD_REMOTE_SERVICE_STATUS)
PC_KEY_COMMAND_ARG(PontivarKeySetRemoteMicMute, PC_KEY_CMD_REMOTE_MIC_MUTE)
PC_KEY_COMMAND_ARG(PontivarKeySetRemoteSpeakerVolume, PC_KEY_CMD_REMOTE_SPEAKER_VOLUME)
PC_KEY_COMMAND_ARG(PontivarKeySetRemoteSpeakerMute, PC_KEY_CMD_REMOTE_SPEAKER_MUTE)
PC_KEY_COMMAND_ARG(PontivarKeySetRemoteCameraMute, PC_KEY_CMD_REMOTE_CAMERA_MUTE)
PC_KEY_COMMAND(PontivarKeyLeaveConference, PC_KEY_CMD_LEAVE_CONFERENCE)
PC_KEY_COMMAND(PontivarKeyEndConference, PC_KEY_CMD_END_CONFERENCE)
PC_KEY_COMMAND_ARG(PontivarKeyMirrorSwitchScreen, PC_KEY_CMD_MIRROR_SWITCH_SCREEN)
PC_KEY_COMMAND_ARG(PontivarKeySetRemoteBrightness, PC_KEY_CMD_SET_REMOTE_BRIGHTNESS)
PC_KEY_COMMAND(PontivarKeyMirrorAnnotation, PC_KEY_CMD_MIRROR_ANNOTATION)
PC_KEY_COMMAND(PontivarKeyMirrorRollback, PC_KEY_CMD_MIRROR_ROLLBACK)
PC_KEY_COMMAND(PontivarKeyMirrorBackHomePage, PC_KEY_CMD_MIRROR_BACK_HOME_PAGE)

u32 KeyAppProjection::PontivarKeyStartReverseShareing()
{
    PC_LOG(PC_LOG_INFO, "PontivarStartReverseShareing.");
    (void)RegisterRequestIframeCallBack(NotifyMirrorRequest);
    // Sent after the callback is registered, so an I-frame request raised as soon as the key
    // starts already has a route to it.
    SendCommand(PC_KEY_CMD_START_REVERSE_SHARING, 0);
    return 0;
}

u32 KeyAppProjection::PontivarKeyStopReverseShareing()
{
    PC_LOG(PC_LOG_INFO, "PontivarStopReverseShareing.");
    (void)RegisterRequestIframeCallBack(nullptr);
    // The callback is cleared and the local mirror session closed before the key is told to stop,
    // so the local side is already down when the command leaves.
    CloseMirrorSession();
    SendCommand(PC_KEY_CMD_STOP_REVERSE_SHARING, 0);
    return 0;
}

u32 KeyAppProjection::PontivarKeyBindRender(u64 render)
{
    PC_LOG(PC_LOG_INFO, "PontivarKeyBindRender.");
    // Both halves of a binding go out from here: the API task is posted first, then the key is
    // told. Unbinding follows the same order.
    SendRenderCommand(PC_API_BIND_RENDER, PC_KEY_CMD_BIND_RENDER, render);
    return 0;
}

u32 KeyAppProjection::PontivarKeyUnBindRender(u64 render)
{
    PC_LOG(PC_LOG_INFO, "PontivarKeyUnBindRender.");
    SendRenderCommand(PC_API_UNBIND_RENDER, PC_KEY_CMD_UNBIND_RENDER, render);
    return 0;
}

u32 KeyAppProjection::PontivarKeyMirrorControl(const PontivarTouchEvent *event)
{
    PC_LOG(PC_LOG_INFO, "PontivarKeyMirrorControl.");
    if (event == nullptr) {
        return 1;
    }
    // The touch record, zero-padded to the command's body.
    u8 body[PC_KEY_TOUCH_BODY_LEN] = {0};
    // Guards the copy below: a touch record that grew beyond 48 bytes would stop the build instead
    // of overrunning the body.
    NUVI_STATIC_ASSERT(sizeof(PontivarTouchEvent) <= PC_KEY_TOUCH_BODY_LEN, "touch record fits the body");
    std::memcpy(body, event, sizeof(*event));
    // The full 48 bytes are sent whatever the size of the touch record, so the command's body
    // length is constant.
    SendCommand(PC_KEY_CMD_MIRROR_CONTROL, 0, body, sizeof(body));
    return 0;
}

u32 KeyAppProjection::PontivarKeyGetSdkLastestVersion()
{
    // A request without a body. The version is not part of the return value; 0 means the request
    // was passed to SendMsg.
    SendMsg(PC_HID_OUT_SDK_VERSION, nullptr, 0);
    return 0;
}

u32 KeyAppProjection::PontivarKeySetCastAuth(u32 first, i32 second, i32 third)
{
    // Three 32-bit words in host byte order, 12 bytes in all. The casts keep the bit pattern of
    // negative arguments, so -1 travels as 0xFFFFFFFF.
    u32 body[3] = {first, static_cast<u32>(second), static_cast<u32>(third)};
    SendMsg(PC_HID_OUT_CAST_AUTH, body, sizeof(body));
    return 0;
}

u32 KeyAppProjection::PontivarKeyGetCastClientAuthList()
{
    SendMsg(PC_HID_OUT_CAST_LIST, nullptr, 0);
    return 0;
}

// ---- the exported functions ----

#define PC_KEY_ENTRY_NAME() PC_LOG(PC_LOG_INFO, "interface called %s", __func__)
// PC_KEY_FORWARD takes either entry macro by its bare name and adds the parentheses itself. It is
// therefore expanded inside the exported function, where __func__ gives that function's name.
#define PC_KEY_ENTRY() PC_LOG(PC_LOG_INFO, "interface called")

// Runs call on the instance; 1 without one.
#define PC_KEY_CALL(call)                 \
    do {                                  \
        Projection *p = Instance();       \
        return p != nullptr ? p->call : 1; \
    } while (0)

// An exported function that logs its entry (entry: PC_KEY_ENTRY or
// PC_KEY_ENTRY_NAME) and passes straight on to call on the instance.
#define PC_KEY_FORWARD(signature, entry, call) \
    u32 signature                              \
    {                                          \
        entry();                               \
        PC_KEY_CALL(call);                     \
    }

u32 PontivarKeyInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback)
{
    // The log has to be running before the entry can be logged, which is why a failure here is
    // printed to standard output and ends the call before any instance exists.
    u32 ret = ProjectionClientLogInit();
    if (ret != 0) {
        std::printf("InitLogPrint failed [0x%x]\n", ret);
        return ret;
    }
    PC_KEY_ENTRY_NAME();
    if (appInfo == nullptr) {
        return 1;
    }
    // PC_KEY_CALL returns on both of its paths, so it has to be the last statement of a function.
    // The callback is passed on without a null check.
    PC_KEY_CALL(Initialize(*appInfo, callback));
}

u32 PontivarKeyUnInitialize(void)
{
    PC_KEY_ENTRY_NAME();
    // Creates an instance if there is none, so a call without an earlier initialization still runs
    // the whole sequence on a fresh object.
    Projection *p = Instance();
    if (p == nullptr) {
        return 1;
    }
    (void)p->UnInitialize();
    // Comes after UnInitialize, which needs the object. From here on the next exported call that
    // asks for the instance gets a new one, not yet initialized.
    Projection::ReleaseInstance();
    return 0;
}

u32 PontivarKeyGetShareStatus(i32 *status)
{
    PC_KEY_ENTRY_NAME();
    if (status == nullptr) {
        return 1;
    }
    PC_KEY_CALL(GetShareStatus(*status));
}

u32 PontivarKeySetLog(const NuviLogInfo *logInfo)
{
    PC_KEY_ENTRY_NAME();
    // This function and PontivarKeySetPolicy report a null argument with the parameter error code,
    // where other functions here return 1. Callers that compare exact codes depend on the
    // difference.
    if (logInfo == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    PC_KEY_CALL(SetLog(*logInfo));
}

u32 PontivarKeySetPolicy(const PontivarPolicy *policy)
{
    PC_KEY_ENTRY_NAME();
    if (policy == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    PC_KEY_CALL(SetPolicy(*policy));
}

// Inside these bodies the call goes through the instance pointer, so it selects the virtual method
// even where the exported function has the same name, and does not recurse.
PC_KEY_FORWARD(PontivarKeySetDisplayScreen(u32 screen), PC_KEY_ENTRY_NAME, SetDisplayScreen(screen))
PC_KEY_FORWARD(PontivarKeySetMouseShape(u32 shape), PC_KEY_ENTRY_NAME, SetMouseShape(shape))
PC_KEY_FORWARD(PontivarKeyGetKeyLog(void), PC_KEY_ENTRY_NAME, GetKeyLog())
PC_KEY_FORWARD(PontivarKeyGetIsSupportHardEncoder(void), PC_KEY_ENTRY_NAME, GetIsSupportHardEncoder())
PC_KEY_FORWARD(PontivarKeySetHardEncoder(u32 mode), PC_KEY_ENTRY_NAME, SetHardEncoder(mode))

u32 PontivarKeyRegisterHidEvent(void)
{
    // Answered without asking for the instance, so this call neither creates one nor writes a log
    // entry.
    return 0;
}

// The key app does not override PauseSharing or ResumeSharing, so the base class answers both with
// 0 and nothing is sent to the key.
PC_KEY_FORWARD(PontivarKeyPauseSharing(void), PC_KEY_ENTRY_NAME, PauseSharing())
PC_KEY_FORWARD(PontivarKeyResumeSharing(void), PC_KEY_ENTRY_NAME, ResumeSharing())
PC_KEY_FORWARD(PontivarKeyPlay(void), PC_KEY_ENTRY, PontivarKeyPlay())
PC_KEY_FORWARD(PontivarKeyStopPlay(void), PC_KEY_ENTRY_NAME, PontivarKeyStopPlay())
PC_KEY_FORWARD(PontivarKeyGetIsSupportMouseShape(void), PC_KEY_ENTRY_NAME, GetIsSupportMouseShape())

u32 PontivarKeyGetScreenCaptureInfo(PontivarScreenCaptureInfo *list, u32 *count)
{
    PC_KEY_ENTRY_NAME();
    if (list == nullptr || count == nullptr) {
        return 1;
    }
    // Written out instead of using PC_KEY_CALL because the result still has to be copied to the
    // caller after the method returns.
    Projection *p = Instance();
    if (p == nullptr) {
        return 1;
    }
    std::vector<PontivarScreenCaptureInfo> screens;
    u32 ret = p->GetScreenCaptureInfo(screens);
    // On entry the count is the capacity of the caller's array, on return the number of records
    // written. With 8 records and a count of 2, two are copied; with a count of 16, eight. After a
    // failed query the list is empty, so the count becomes 0.
    u32 n = static_cast<u32>(screens.size()) < *count ? static_cast<u32>(screens.size()) : *count;
    for (u32 i = 0; i < n; ++i) {
        list[i] = screens[i];
    }
    *count = n;
    return ret;
}

PC_KEY_FORWARD(PontivarKeySnapshotScreen(u32 screenType, i32 format, u32 width, u32 height), PC_KEY_ENTRY_NAME,
               SnapshotScreen(screenType, format, width, height))
PC_KEY_FORWARD(PontivarKeyGetSdkLastestVersion(void), PC_KEY_ENTRY, PontivarKeyGetSdkLastestVersion())
PC_KEY_FORWARD(PontivarKeyStartReverseShareing(void), PC_KEY_ENTRY, PontivarKeyStartReverseShareing())
PC_KEY_FORWARD(PontivarKeyStopReverseShareing(void), PC_KEY_ENTRY, PontivarKeyStopReverseShareing())

u32 PontivarKeyBindRender(u64 renderIndex)
{
    PC_LOG(PC_LOG_INFO, "interface called, renderIndex:%lx", static_cast<unsigned long>(renderIndex));
    PC_KEY_CALL(PontivarKeyBindRender(renderIndex));
}

u32 PontivarKeyUnBindRender(u64 renderIndex)
{
    PC_LOG(PC_LOG_INFO, "interface called, renderIndex:%lx", static_cast<unsigned long>(renderIndex));
    PC_KEY_CALL(PontivarKeyUnBindRender(renderIndex));
}

// Pointers are forwarded unchecked in this group: the touch, DOVI status and device capability
// methods test for null themselves and return 1.
PC_KEY_FORWARD(PontivarKeyMirrorControl(const PontivarTouchEvent *event), PC_KEY_ENTRY,
               PontivarKeyMirrorControl(event))
PC_KEY_FORWARD(PontivarKeyMirrorSwitchScreen(u32 screen), PC_KEY_ENTRY, PontivarKeyMirrorSwitchScreen(screen))
PC_KEY_FORWARD(PontivarKeyMirrorRollback(void), PC_KEY_ENTRY, PontivarKeyMirrorRollback())
PC_KEY_FORWARD(PontivarKeyMirrorBackHomePage(void), PC_KEY_ENTRY, PontivarKeyMirrorBackHomePage())
PC_KEY_FORWARD(PontivarKeySetRemoteBrightness(u32 brightness), PC_KEY_ENTRY,
               PontivarKeySetRemoteBrightness(brightness))
PC_KEY_FORWARD(PontivarKeyMirrorAnnotation(void), PC_KEY_ENTRY, PontivarKeyMirrorAnnotation())
PC_KEY_FORWARD(PontivarKeyGetDoviStatus(u32 *status), PC_KEY_ENTRY, PontivarKeyGetDoviStatus(status))
PC_KEY_FORWARD(PontivarKeySetRemoteMicMute(u32 mute), PC_KEY_ENTRY, PontivarKeySetRemoteMicMute(mute))
PC_KEY_FORWARD(PontivarKeySetRemoteSpeakerVolume(u32 volume), PC_KEY_ENTRY,
               PontivarKeySetRemoteSpeakerVolume(volume))
PC_KEY_FORWARD(PontivarKeyGetRemoteServiceStatus(void), PC_KEY_ENTRY, PontivarKeyGetRemoteServiceStatus())
PC_KEY_FORWARD(PontivarKeySetRemoteSpeakerMute(u32 mute), PC_KEY_ENTRY, PontivarKeySetRemoteSpeakerMute(mute))
PC_KEY_FORWARD(PontivarKeySetRemoteCameraMute(u32 mute), PC_KEY_ENTRY, PontivarKeySetRemoteCameraMute(mute))
PC_KEY_FORWARD(PontivarKeyLeaveConference(void), PC_KEY_ENTRY, PontivarKeyLeaveConference())
PC_KEY_FORWARD(PontivarKeyEndConference(void), PC_KEY_ENTRY, PontivarKeyEndConference())
PC_KEY_FORWARD(PontivarKeySetCastAuth(u32 first, i32 second, i32 third), PC_KEY_ENTRY_NAME,
               PontivarKeySetCastAuth(first, second, third))
PC_KEY_FORWARD(PontivarKeyGetCastClientAuthList(void), PC_KEY_ENTRY_NAME, PontivarKeyGetCastClientAuthList())
PC_KEY_FORWARD(PontivarKeyGetRemoteDeviceCapabilities(PontivarRemoteDeviceCapabilitys *capabilities), PC_KEY_ENTRY,
               PontivarKeyGetRemoteDeviceCapabilities(capabilities))

u32 PontivarKeySendMoveState2Hid(u32 state)
{
    // The state is logged and goes no further; neither the instance nor the key is involved.
    PC_LOG(PC_LOG_INFO, "[MoveState][%u]", state);
    return 0;
}

// Asks the media client for its speaker list, then queries each listed device by id, and returns
// true at the first muted one whose name contains the key's speaker name. A failed query or
// unreadable reply ends in false, so false means "not found muted" rather than "known to be
// unmuted". It does not need the projection instance.
bool PontivarKeyGetIsSpeakerMuted(void)
{
    char buffer[kDeviceInfoLen] = {0};
    // One byte less than the buffer is offered, so the last zero byte survives and the reply stays
    // terminated even when it fills the space.
    u32 ret = NuvzOrizaGetDevicesInfo(kSpeakerDeviceKind, buffer, sizeof(buffer) - 1);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuvzOrizaGetDevicesInfo failed! type=0x%x, ret=%d!", kSpeakerDeviceKind,
               static_cast<int>(ret));
        return false;
    }
    Json::Value list;
    // The root must be an object before members are looked up by name, as jsoncpp raises an error
    // for such a lookup on an array or a plain value.
    if (!ParseJson(buffer, sizeof(buffer), &list) || !list.isObject()) {
        PC_LOG(PC_LOG_ERR, "parse json failed");
        return false;
    }
    // A missing member reads as null and fails isUInt, as does a negative number, so asUInt runs
    // on a value it can convert.
    if (!list["deviceNum"].isUInt() || list["deviceNum"].asUInt() == 0) {
        PC_LOG(PC_LOG_ERR, "no deviceNum");
        return false;
    }
    // Refers into list rather than copying, so list has to outlive the loop below.
    const Json::Value &devices = list["deviceInfo"];
    if (!devices.isArray() || devices.empty()) {
        PC_LOG(PC_LOG_ERR, "get deviceInfo failed");
        return false;
    }
    for (const Json::Value &device : devices) {
        // An entry without a usable id is skipped, and the remaining devices are still examined.
        if (!device.isObject() || !device["deviceId"].isUInt()) {
            continue;
        }
        u32 id = device["deviceId"].asUInt();
        char info[kDeviceInfoLen] = {0};
        // The list supplies the ids; name and mute state are read from this second, per-device
        // reply. A failure here affects this device alone.
        ret = NuvzOrizaGetDeviceInfoById(id, info, sizeof(info) - 1);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "NuvzOrizaGetDeviceInfoById deviceId %#x, failed:%d", id, static_cast<int>(ret));
            continue;
        }
        Json::Value one;
        if (!ParseJson(info, sizeof(info), &one) || !one.isObject()) {
            PC_LOG(PC_LOG_ERR, "parse json failed");
            continue;
        }
        const Json::Value &name = one["deviceName"];
        const Json::Value &mute = one["isMute"];
        // Each type test stands before its conversion and short-circuits it, so a missing name or
        // a mute field that is not a boolean counts as no match instead of raising an error.
        if (name.isString() && name.asString().find(kKeySpeakerName) != std::string::npos && mute.isBool() &&
            mute.asBool()) {
            PC_LOG(PC_LOG_INFO, "NuviSpeakerphone(Key) is mute");
            return true;
        }
        PC_LOG(PC_LOG_INFO, "NuviSpeakerphone(Key) is not mute");
    }
    // Reached when no listed device was both the key's speaker and muted, including when the key's
    // speaker is not in the list at all.
    return false;
}
