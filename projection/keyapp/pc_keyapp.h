/*
 * The key app: the client driven by a USB projection key instead of the
 * graphical program. The key's 1024-byte messages (USB_MSG) arrive on task
 * "keyApp" (thread "KEY_APP_NOTIFY"), are checked and mapped to a key-app
 * task (pc_keyapp_msg.cpp); the tasks keep the session in step with the key
 * and run the encoder and heartbeat state machines (pc_keyapp.cpp); the
 * exported PontivarKey functions turn the application's requests into
 * commands to the key (pc_keyapp_api.cpp). Messages towards the key leave
 * through the media-control client's NuvzOrizaMsgDispatch.
 */
#ifndef PC_KEYAPP_H
#define PC_KEYAPP_H

#include <stddef.h>

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

/* ---- the message record exchanged with the key ---- */

#define PC_USB_MSG_LEN 1024u
#define PC_USB_MSG_BODY_MAX 1000u

/* USB_MSG, host byte order; unused bytes are 0. */
typedef struct {
    i16 msgId;
    i16 subCmd;        /* sub-command or result value */
    u32 reserved0;
    u32 value1;
    u32 value2;
    i16 bodyLen;       /* 0..1000 */
    u8 reserved1[6];
    u8 body[PC_USB_MSG_BODY_MAX];
} USB_MSG;
NUVI_STATIC_ASSERT(sizeof(USB_MSG) == PC_USB_MSG_LEN, "USB_MSG is 1024 bytes");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, value1) == 8, "value1 at 8");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, bodyLen) == 16, "bodyLen at 16");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, body) == 24, "body at 24");

/* Client message id that carries a key message to task "keyApp". */
#define PC_KEYAPP_HID_MSG 0x1000111u

/* Ids from the key. */
#define PC_HID_IN_OPEN_SUCCESS 1
#define PC_HID_IN_DIAGNOSE_FINISH 1004
#define PC_HID_IN_UPLOAD_LOG_SUPPORT 1604
#define PC_HID_IN_GET_ENCODE_CAP 2600
#define PC_HID_IN_NEGOTIATE 2601
#define PC_HID_IN_MEETING_STATUS 2602
#define PC_HID_IN_FORCE_IFRAME 2603
#define PC_HID_IN_STOP_PLAY 2604
#define PC_HID_IN_KEY_STATUS 2605
#define PC_HID_IN_DOVI_STATUS 2606
#define PC_HID_IN_TERMINAL_STATUS 2607
#define PC_HID_IN_REVERSE_CTRL 2608
#define PC_HID_IN_SERVER_FEATURE 2609
#define PC_HID_IN_HEARTBEAT 2610
#define PC_HID_IN_MIRROR_RESULT 2611
#define PC_HID_IN_MIRROR_40004 2613
#define PC_HID_IN_MIRROR_31005 2614
#define PC_HID_IN_MIRROR_OPEN 2615
#define PC_HID_IN_MIRROR_CLOSE 2616
#define PC_HID_IN_MIRROR_DELETE 2617
#define PC_HID_IN_DOVI_SYNC 2618
#define PC_HID_IN_TERMINAL_SYNC 2619
#define PC_HID_IN_LAST_VERSION 2621
#define PC_HID_IN_AUTH 2622
#define PC_HID_IN_CLIENT_LIST 2623
#define PC_HID_IN_TERMINAL_CAP 2624
#define PC_HID_IN_MAX 2624

/* Ids towards the key. */
#define PC_HID_OUT_INIT 1
#define PC_HID_OUT_KEY_LOG 1517
#define PC_HID_OUT_ENCODE_CAP 2502
#define PC_HID_OUT_SHARE_STOPPED 2503
#define PC_HID_OUT_PPT_STATUS 2504
#define PC_HID_OUT_ENCODE_PARAM 2506
#define PC_HID_OUT_QUIT 2507
#define PC_HID_OUT_HEARTBEAT_ACK 2508
#define PC_HID_OUT_COMMAND 2509
#define PC_HID_OUT_SDK_VERSION 2510
#define PC_HID_OUT_CAST_AUTH 2511
#define PC_HID_OUT_CAST_LIST 2512

/* Accepted ranges of the two send forms. */
#define PC_HID_SEND_RECORD_MIN 1
#define PC_HID_SEND_ID_MIN 1004
#define PC_HID_SEND_MAX 2600

/* Sub-commands of message 2509. */
#define PC_KEY_CMD_PLAY 4
#define PC_KEY_CMD_STOP_PLAY 5
#define PC_KEY_CMD_REMOTE_SERVICE_STATUS 6
#define PC_KEY_CMD_REMOTE_MIC_MUTE 7
#define PC_KEY_CMD_REMOTE_SPEAKER_VOLUME 8
#define PC_KEY_CMD_REMOTE_SPEAKER_MUTE 9
#define PC_KEY_CMD_REMOTE_CAMERA_MUTE 10
#define PC_KEY_CMD_LEAVE_CONFERENCE 11
#define PC_KEY_CMD_END_CONFERENCE 12
#define PC_KEY_CMD_START_REVERSE_SHARING 200
#define PC_KEY_CMD_STOP_REVERSE_SHARING 201
#define PC_KEY_CMD_MIRROR_CONTROL 202
#define PC_KEY_CMD_MIRROR_SWITCH_SCREEN 205
#define PC_KEY_CMD_SET_REMOTE_BRIGHTNESS 206
#define PC_KEY_CMD_MIRROR_ANNOTATION 207
#define PC_KEY_CMD_BIND_RENDER 251
#define PC_KEY_CMD_UNBIND_RENDER 252
#define PC_KEY_CMD_MIRROR_ROLLBACK 253
#define PC_KEY_CMD_MIRROR_BACK_HOME_PAGE 254

/* Body length of the touch-event command (the touch record, zero-padded). */
#define PC_KEY_TOUCH_BODY_LEN 48u
/* Body of the key-log request. */
#define PC_KEY_LOG_BODY "keylog"
#define PC_KEY_LOG_BODY_LEN 10u

/* ---- key-app tasks ---- */

#define PC_KEY_TASK_MAX 129u
#define PC_KEY_TASK_STATUS_BASE 100u  /* 2605: task 100 + value 1 */
#define PC_KEY_STATUS_COUNT 10u

/* Error statuses of the key app (notify 0). */
#define PC_KEY_ERR_CONNECT_FAILED 1u
#define PC_KEY_ERR_ENCODER_CLOSE 4u
#define PC_KEY_ERR_UPDATING 20u
#define PC_KEY_ERR_NOT_PAIRED 300u
#define PC_KEY_ERR_ENCODE 301u
#define PC_KEY_ERR_CONNECT_TIMEOUT 302u

/* Heartbeat supervision. */
#define PC_KEY_HEARTBEAT_MS 5000u
#define PC_KEY_HEARTBEAT_MISS_LIMIT 4u
#define PC_KEY_HID_PRODUCT_ID 0xF001u
/* Folder of the kernel's HID devices ("BBBB:VVVV:PPPP.NNNN" entries). */
#define PC_KEY_HID_DEVICE_FOLDER "/sys/bus/hid/devices"

#define PC_KEY_CODEC_INFO_LEN 92u
#define PC_KEY_REVERSE_EVENT_LEN 204u
#define PC_KEY_LOCAL_VIDEO_CAP_LEN 676u
#define PC_KEY_TERMINAL_CAP_BODY_LEN 1000u

/*
 * Checks one message from the key (null, length other than 1024, id above
 * 2624 or not in the table, body length outside 0..1000 are dropped) and
 * hands it to its key-app task. Runs on "KEY_APP_NOTIFY".
 */
void ProcessHidMsgCallback(const void *data, u32 length);

/*
 * The projection key's USB vendor id (matched with product id 0xF001 when the
 * heartbeat is lost) and the folder listing the HID devices (null: the
 * kernel's). Vendor id 0, the default, matches no device.
 */
NUVI_API void ProjectionKeyAppSetHidDevice(u32 vendorId, const char *deviceFolder);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>
#include <mutex>
#include <vector>

namespace PontivarKeyApp {

using TaskID = u32;

struct TaskDealInfo {
    u64 threadHandle = 0;
    std::atomic<bool> running{false};  // stored with release order
};

enum EncoderState : u32 { ENCODER_IDLE = 0, ENCODER_ENCODING = 1 };

class EncoderStateMachine {
public:
    u32 GetState() const { return state_.load(std::memory_order_acquire); }
    void SetState(u32 state);

private:
    std::atomic<u32> state_{ENCODER_IDLE};
};

}  // namespace PontivarKeyApp

using PontivarServStatus = i32;
using PontivarScreenType = u32;
using PontivarVideoRawFormat = i32;

/* The interface of every projection kind; one process-wide instance. */
class Projection {
public:
    Projection() = default;
    virtual ~Projection() = default;
    Projection(const Projection &) = delete;
    Projection &operator=(const Projection &) = delete;

    /* Creates the instance of the kind on first use (only kind 0, the key app). */
    static Projection *GetInstance(u32 type);
    static void ReleaseInstance();

    virtual u32 Initialize(const NuviAppInfo &appInfo, PontivarNotifyCallback callback) = 0;
    virtual u32 UnInitialize() = 0;
    virtual u32 SetLog(const NuviLogInfo &) { return 0; }
    virtual u32 GetShareStatus(PontivarServStatus &) { return 0; }
    virtual u32 StartShare() { return 0; }
    virtual u32 StopShare() { return 0; }
    virtual u32 SetPolicy(const PontivarPolicy &) { return 0; }
    virtual u32 SetDisplayScreen(PontivarScreenType) { return 0; }
    virtual u32 SetMouseShape(u32) { return 0; }
    virtual u32 GetKeyLog() { return 0; }
    virtual u32 SetHardEncoder(u32) { return 0; }
    virtual u32 GetIsSupportHardEncoder() { return 0; }
    virtual u32 RegisterHidEventCallBack() { return 0; }
    virtual u32 PauseSharing() { return 0; }
    virtual u32 ResumeSharing() { return 0; }
    virtual u32 SetStopPlay() { return 0; }
    virtual u32 GetIsSupportMouseShape() { return 0; }
    virtual u32 GetScreenCaptureInfo(std::vector<PontivarScreenCaptureInfo> &) { return 0; }
    virtual u32 SnapshotScreen(PontivarScreenType, PontivarVideoRawFormat, u32, u32) { return 0; }
    virtual u32 PontivarKeyPlay() { return 0; }
    virtual u32 PontivarKeyStopPlay() { return 0; }
    virtual u32 PontivarKeyStartReverseShareing() { return 0; }
    virtual u32 PontivarKeyStopReverseShareing() { return 0; }
    virtual u32 PontivarKeyBindRender(u64) { return 0; }
    virtual u32 PontivarKeyUnBindRender(u64) { return 0; }
    virtual u32 PontivarKeyMirrorControl(const PontivarTouchEvent *) { return 0; }
    virtual u32 PontivarKeyMirrorSwitchScreen(u32) { return 0; }
    virtual u32 PontivarKeyMirrorRollback() { return 0; }
    virtual u32 PontivarKeyMirrorBackHomePage() { return 0; }
    virtual u32 PontivarKeySetRemoteBrightness(u32) { return 0; }
    virtual u32 PontivarKeyMirrorAnnotation() { return 0; }
    virtual u32 PontivarKeyGetDoviStatus(u32 *) { return 0; }
    virtual u32 PontivarKeyGetRemoteServiceStatus() { return 0; }
    virtual u32 PontivarKeySetRemoteMicMute(u32) { return 0; }
    virtual u32 PontivarKeySetRemoteSpeakerVolume(u32) { return 0; }
    virtual u32 PontivarKeySetRemoteSpeakerMute(u32) { return 0; }
    virtual u32 PontivarKeySetRemoteCameraMute(u32) { return 0; }
    virtual u32 PontivarKeyLeaveConference() { return 0; }
    virtual u32 PontivarKeyEndConference() { return 0; }
    virtual u32 PontivarKeyGetSdkLastestVersion() { return 0; }
    virtual u32 PontivarKeySetCastAuth(u32, i32, i32) { return 0; }
    virtual u32 PontivarKeyGetCastClientAuthList() { return 0; }
    virtual u32 PontivarKeyGetRemoteDeviceCapabilities(PontivarRemoteDeviceCapabilitys *) { return 0; }
};

/* The key app. Its state lives in static members and module variables. */
class KeyAppProjection : public Projection {
public:
    using TaskHandler = u32 (*)(const u8 *body, u32 length, u32 value1, u32 value2);
    struct TaskEntry {
        TaskHandler handler;
        const char *name;
    };

    u32 Initialize(const NuviAppInfo &appInfo, PontivarNotifyCallback callback) override;
    u32 UnInitialize() override;
    u32 SetLog(const NuviLogInfo &info) override;
    u32 GetShareStatus(PontivarServStatus &status) override;
    u32 SetPolicy(const PontivarPolicy &policy) override;
    u32 SetDisplayScreen(PontivarScreenType screen) override;
    u32 SetMouseShape(u32 shape) override;
    u32 GetKeyLog() override;
    u32 SetHardEncoder(u32 mode) override;
    u32 GetIsSupportHardEncoder() override;
    u32 GetIsSupportMouseShape() override;
    u32 GetScreenCaptureInfo(std::vector<PontivarScreenCaptureInfo> &list) override;
    u32 SnapshotScreen(PontivarScreenType screen, PontivarVideoRawFormat format, u32 width, u32 height) override;
    u32 PontivarKeyPlay() override;
    u32 PontivarKeyStopPlay() override;
    u32 PontivarKeyStartReverseShareing() override;
    u32 PontivarKeyStopReverseShareing() override;
    u32 PontivarKeyBindRender(u64 render) override;
    u32 PontivarKeyUnBindRender(u64 render) override;
    u32 PontivarKeyMirrorControl(const PontivarTouchEvent *event) override;
    u32 PontivarKeyMirrorSwitchScreen(u32 screen) override;
    u32 PontivarKeyMirrorRollback() override;
    u32 PontivarKeyMirrorBackHomePage() override;
    u32 PontivarKeySetRemoteBrightness(u32 brightness) override;
    u32 PontivarKeyMirrorAnnotation() override;
    u32 PontivarKeyGetDoviStatus(u32 *status) override;
    u32 PontivarKeyGetRemoteServiceStatus() override;
    u32 PontivarKeySetRemoteMicMute(u32 mute) override;
    u32 PontivarKeySetRemoteSpeakerVolume(u32 volume) override;
    u32 PontivarKeySetRemoteSpeakerMute(u32 mute) override;
    u32 PontivarKeySetRemoteCameraMute(u32 mute) override;
    u32 PontivarKeyLeaveConference() override;
    u32 PontivarKeyEndConference() override;
    u32 PontivarKeyGetSdkLastestVersion() override;
    u32 PontivarKeySetCastAuth(u32 first, i32 second, i32 third) override;
    u32 PontivarKeyGetCastClientAuthList() override;
    u32 PontivarKeyGetRemoteDeviceCapabilities(PontivarRemoteDeviceCapabilitys *out) override;

    /* Task dispatcher: 0, or 1 for an id above 129, a missing task or a failed handler. */
    static u32 DealNotifyMsg(PontivarKeyApp::TaskID task, const u8 *body, u32 length, u32 value1, u32 value2);
    /* Record form (ids 1..2600) and id form (ids 1004..2600, body at most 1000 bytes). */
    static void SendMsg(const USB_MSG &msg);
    static void SendMsg(i32 msgId, const void *body, u32 length);
    /* False for 2501, 2504 and 2506, whose sends are not logged. */
    static bool FilterLogPrint(i32 msgId);
    /* Sends 2509 with the sub-command and value 1. */
    static void SendCommand(i16 subCmd, u32 value1, const void *body = nullptr, u32 length = 0);
    /* Kind 1 after a screen-size change or a negotiation, 0 for the periodic report. */
    static void NotifyActualEncodeParam(u32 kind);
    static void UnregisterTaskDeal() {}
    static bool GetTaskState() { return m_taskDealInfo.running.load(std::memory_order_acquire); }

    static PontivarKeyApp::TaskDealInfo m_taskDealInfo;
    static PontivarKeyApp::EncoderStateMachine m_encoderState;
    /* Written by the key-app task (task 129), read by application threads: under m_remoteDeviceCapLock. */
    static PontivarRemoteDeviceCapabilitys m_remoteDeviceCap;
    static std::mutex m_remoteDeviceCapLock;
};
#endif

#endif /* PC_KEYAPP_H */
