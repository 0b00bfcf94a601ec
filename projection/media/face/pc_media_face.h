/*
 * The media side as the rest of the library sees it: everything that code
 * outside media/ calls, by area, and the record through which the session
 * and the mirror hand the media side the calls it makes up into them. The
 * areas' own headers hold what only the media side uses.
 */
#ifndef PC_MEDIA_FACE_H
#define PC_MEDIA_FACE_H

#include "nuvi_base.h"
#include "pc_media.h"
#include "pontivar_types.h"

#ifdef __cplusplus
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#endif

NUVI_EXTERN_C_BEGIN

/* ---- stream capabilities (pc_media_caps) ---- */

/* Local capabilities through pUserSetCapsCallBack, stored and converted; 0 or 1. */
NUVI_API u32 ProjectionClientSetLocalVideoCaps(void);
/* Copies the transport capabilities; 1 for a null out or without block. */
NUVI_API u32 ProjectionClientGetLocalCapsForTrans(ZirInLocalVideoCapS *out);
/* Copies the 676-byte local record; the cursor capability is cleared when the
 * selected monitor cannot capture the cursor shape. 1 for null or without block. */
NUVI_API u32 GetLocalVideoCaps(void *out);
NUVI_API void UpdateCustomFormat(void);
/* info: a 92-byte ZirInCodecInfoS (any alignment). */
NUVI_API u32 ProjectionClientMediaSetCommonCaps(u32 client, const void *info, u32 *changed, u32 inConf);
NUVI_API bool IsFlowCtrl(const void *info);
/* 0 and *out = the cursor present flag; 1 for null info or while the endpoint controls the flow. */
NUVI_API u32 IsMouseIndependent(const void *info, u32 *out);

/* ---- the share's channel and its streams (pc_media_channel) ---- */

/* Stream id of a kind's record; -1 for an unknown kind or a missing block. */
NUVI_API i32 GetStreamId(u32 kind);
NUVI_API u32 CreateAndStartStream(u32 kind, MediaChanParams *record);
NUVI_API u32 StartMediaStream(u32 kind);
NUVI_API u32 StopMediaStream(u32 kind);
/* Stop, free, then clear the record's ids; the free's result. */
NUVI_API u32 StopAndFreeStream(u32 kind, MediaChanParams *record);
/* The share's channel; first is not read. 0 or 1. */
NUVI_API u32 ProjectionClientOpenMediaChannel(u32 first, u32 adjust);
/* Frees the real-time frame timer, then closes the channel. */
NUVI_API u32 ProjectionClientCloseMediaChannel(void);
NUVI_API u32 ProjectionClientUpdateMediaChannel(u32 sessionId, u32 adjust);
NUVI_API u32 ProjectionClientResetDisplayMode(u32 mode);
NUVI_API u32 ProjectionClientResetRemotePort(u32 port);
NUVI_API u32 ProjectionClientCapUpdateVidCodecParam(void);

/* ---- codec parameters (pc_media_codec) ---- */

#define PC_VIDEO_FORMAT_H264 1u
/* Decoder description of received video, kept in the stream record from its
 * payload field on (DOVI video and mirror video). */
typedef struct {
    u32 format; /* 1 H.264, 2 H.265 */
    u32 bitRate;
    u32 frameRate;
    u32 payloadType;
    u32 width;
    u32 height;
    u32 profile;
    u32 level;
    u32 packetization;
} CastVideoCodecParam;
NUVI_STATIC_ASSERT(offsetof(MediaChanParams, payloadType) + sizeof(CastVideoCodecParam) <= sizeof(MediaChanParams),
                   "the decoder description fits the stream record");
/* Cursor shape mode 0, 252, 253 or 255; others are ignored. 0, or 1 when a
 * changed mode cannot be applied. */
NUVI_API u32 ProjectionClientSetMouseShape(u32 mode);
NUVI_API void ProjectionSetMouseHiddenState(u32 state);
NUVI_API bool CheckIsSupportH264Hw(void);
NUVI_API u32 ProjectionClientSupportHwH264(u32 *out);

/* ---- DOVI media (pc_media_dovi) ---- */

/* The endpoint's camera (1) or microphone (2) capabilities into the DOVI
 * block; other types change nothing. 0, or 1 without DOVI block or record. */
NUVI_API u32 WriteDoviCapsParam(u32 type, const ProjectionDoviReqInfo *record);
/* The session's common video capabilities into the DOVI video; 0 or 1. */
NUVI_API u32 ProjectionClientSetDoviCommonCaps(void);
/* Creates and starts the DOVI stream of kind 3 or 4; 0, 1, or 8 without DOVI block. */
NUVI_API u32 ProjectionClientOpenDoviChannel(u32 kind);
/* Stops and frees it; 0, or 8 without DOVI block. */
NUVI_API u32 ProjectionClientCloseDoviChannel(u32 kind);
/* Does nothing; 0. */
NUVI_API u32 ProjectionClientCreateDoviSession(void);
/* The virtual stream forked from the DOVI video and started; 0 or 1. */
NUVI_API u32 CreatAndStartVirtualDisplayStream(void);
/* Stops and frees the virtual stream; 0 when none, else the free's result. */
NUVI_API u32 StopAndFreeVirtualDisplayStream(void);
/* The virtual stream showing the default picture, started; 0 or 1. */
NUVI_API u32 CreateAndStartVirtualPicStream(void);
/* Tells the virtual stream to show the default picture; the control's result. */
NUVI_API u32 SetVirtualCamDefaultImage(void);

/* ---- events, monitors and snapshots (pc_media_events) ---- */

/* Snapshot of screen 0 (primary) or 1 (secondary): 0 when requested (the
 * result follows as a notification); 1 when the queue cannot be activated
 * (nothing is reported) or the stream refused (a failed result is reported). */
NUVI_API u32 ProjectionClientCapSnapshotScreen(i32 screenType, i32 format, i32 width, u32 height);
/* Fills list with one entry per monitor, at most capacity (the rest zeroed);
 * 0, or 1 for a null list or when no monitor is known. */
NUVI_API u32 ProjectionClientCapGetScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity);
/* Records that the session runs over the projection key; switches the
 * key's microphone on and disables it when set. */
NUVI_API void ProjectionSetIsSupportHid(u32 flag);
/* Switches the "Pontivar" virtual microphone; 0, or 1 when there is no need. */
NUVI_API u32 ProjectionClientCapSwitchAudioDev(u32 on);

/* ---- capability and encode policy (pc_media_policy) ---- */

#define PC_LOCAL_IP_LEN 128u
/* IPv4 addresses of the interfaces, "127..." skipped; the number written. */
NUVI_API u32 GetLocalIpList(char (*items)[PC_LOCAL_IP_LEN], u32 count);

/* ---- rate, frame-rate and screen-size control (pc_media_rate) ---- */

/* Encode parameters; the report to the endpoint is this record with every
 * word big-endian. */
typedef struct {
    u32 format;
    u32 encFrameRate;
    u32 encWidth;
    u32 encHeight;
    u32 type; /* PC_ENC_TYPE_REALTIME or PC_ENC_TYPE_POLICY */
    u32 dataFrameRate;
    u32 dataWidth;
    u32 dataHeight;
    u32 screenWidth;
    u32 screenHeight;
} ProjectionClientEncParam;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientEncParam) == 40, "encode parameter record is 10 words");
#define PC_ENC_PARAM_LEN 40u
/* The screen the encoder works on. */
typedef struct {
    u32 currentWidth;
    u32 currentHeight;
    u32 reserved0;
    u32 screenId; /* current screen id */
    u32 mainWidth;
    u32 mainHeight;
    u32 reserved1;
} ProjectionClientEncScreenInfo;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientEncScreenInfo) == 28, "screen record is 7 words");
/* Real-time frame timer (500 ms, created once); 0 or 1. */
NUVI_API u32 ProjectionClientStartRealtimeFrameTimer(void);
/* Frees the real-time frame timer. */
NUVI_API void ProjectionClientFreeFrameRateTimer(void);
/* Statistics readers. text holds at most length bytes (it may end earlier
 * at a zero byte). The out value is left as it was unless the member is
 * present, not null and of its type; 0 when it was read, else 1. */
NUVI_API u32 ParseNetLossJson(const char *text, u32 length, i32 *out);
NUVI_API u32 ParseRTCPRecvJson(const char *text, u32 length, i32 *out);
NUVI_API u32 ParseFramerateJson(const char *text, u32 length, u32 *out);
/* Asks the video encoder for an I-frame, at most once a second; 0, or the
 * media-control client's code. first is not read. */
NUVI_API u32 ProjectionClientForceSendIFrame(u32 first);
/* A new data rate (kbit/s) for the video stream; 0 when unchanged, else the
 * channel parameter send's result. first is not read. */
NUVI_API u32 ProjectionClientFlowControl(u32 first, u32 rate, u32 adjust);
/* A new frame rate for the video encoder; 0 (1 without the block). */
NUVI_API u32 ProjectionClientFrameControl(u32 first, u32 rate, u32 adjust);
/* Nothing to do in this system; 0. */
NUVI_API u32 ProjectionClientMtuControl(void);
/* Screen-size check timer (300 ms, created once); 0 or 1. */
NUVI_API u32 ProjectionClientStartScreenSizeTimer(void);
NUVI_API void StopScreenSizeCheckTimer(void);
/* The record (policy or real-time, with the encoder's own size and frame
 * rate) and its big-endian report; 0, or 1 without the block or an out record. */
NUVI_API u32 GetActualEncodeParams(u32 policy, ProjectionClientEncParam *record, ProjectionClientEncParam *report,
                                   ProjectionClientEncScreenInfo *screen);

/* ---- RTP and crypto (pc_media_rtp) ---- */

/* Stores the block's crypto mode; 1 without block. */
NUVI_API u32 SetCryptoMode(u32 mode);
/* 1 stores 1, anything else 0; SetCryptoMode's result. */
NUVI_API u32 ProjectionClientSetUINTEncyptMode(u32 mode);
/* Re-sends the local address to the video, audio and cursor streams while sharing. */
NUVI_API void ProjectionUpdateLocalRTPAddress(void);
/* Fills the stream's crypto record from the media keys and sends it; 0 or 1
 * (1 also when no key source exists: nothing is sent then). */
NUVI_API u32 SetMediaStreamCrypto(u32 kind, const MediaChanParams *record);

/* ---- the endpoint's terminal and the local monitors (pc_media_terminal) ---- */

#define PC_MONITOR_MAX 64u              /* most monitors a screen source may report */
/* Sets the capability copy from the terminal type and reports it (event 24);
 * 0, or 1 without the control connection's record. */
NUVI_API u32 DealCapabilityByTerminalType(u32 terminalType);
/* Reports the 92-byte record as event 24: the notify send's status. */
NUVI_API u32 DealCapabilityByTcpMsg(const PontivarRemoteDeviceCapabilitys *record);
/* True when the session's terminal type is an OPS type. */
NUVI_API bool IsOPS(void);
/* 0 with the session's terminal version in version, else 1. */
NUVI_API u32 GetTerminalVer(char *version, u32 size);

/* ---- virtual devices (pc_media_vdev) ---- */

#define PC_VDEV_NONE 0xFFFFFFFFu               /* no device */
/* ProjectionVDeviceStatus */
#define PC_VDEV_STATUS_OFF 0u
#define PC_VDEV_STATUS_ACTIVE 1u     /* switched on and active */
#define PC_VDEV_STATUS_OPENING 2u    /* opened by local software, requested from the endpoint */
#define PC_VDEV_STATUS_REMOTE_CAM 4u /* endpoint camera requested */

/* Stores the function that shows a picture on the virtual camera. */
NUVI_API void SetSwitchPicFunc(u32 (*switchPic)(void));
/* Activates ("NuviUltra" microphone) for non-zero enable, else deactivates; 1 when not found. */
NUVI_API u32 SwitchUltrasoundScan(u32 enable);

/* ---- configuration the media side acts on ---- */

/* The key app's policy into the configuration; the share's sound capture
 * stops when it is switched off and starts, while sending, when it is on. */
NUVI_API u32 PontivarKeySetPolicyCfg(const PontivarPolicy *policy);
/* Cursor-shape capture of the main screen (0 or 1). */
NUVI_API u32 ProjectionClientCfgGetIsSupportMouseShape(void);
/* The encoder's largest picture and frame rate into the configuration;
 * kept while valid unless force. */
NUVI_API void UpdateVideoEncCap(bool force);
NUVI_API u32 UpdateDisplayScreen(void);

/* ---- encode parameters to the endpoint (pc_media_terminal) ---- */

/* Sends the encode parameters (PC_ENC_TYPE_REALTIME or PC_ENC_TYPE_POLICY)
 * as 20007; a failed send is logged. */
NUVI_API void ProjectionClientSendEncParamsToTerminal(u32 kind);
NUVI_API void NotifyTerminalScreenChange(void);
NUVI_API void NotifyTerminalRealTimeEncodeParam(void);
/* 1 when the encoder reaches the hardware encoder's picture size
 * (PC_CFG_ENC_HW_WIDTH x PC_CFG_ENC_HW_HEIGHT), also kept in the
 * control-connection record. */
NUVI_API u32 GetIsSupport4K(void);

/* ---- the RTP port hold (pc_media_rtp) ---- */

/* Holds a local RTP port with a stream of its own until ReleaseRtpPort; 0 or 1. */
NUVI_API u32 OccupationRtpPort(void);
NUVI_API u32 ReleaseRtpPort(void);

/* ---- what the media side calls above it ---- */

typedef void (*ProjectionMediaDevCapEdit)(PontivarRemoteDeviceCapabilitys *cap, void *arg);

/* The session's and the mirror's functions the media side calls, registered
 * once when the library is loaded. An entry that is missing is logged at
 * each call, which then gives its error result. */
typedef struct {
    bool (*isSupportDovi)(void);                                              /* false */
    u32 (*setMoveState)(u32 state);                                           /* 1 */
    void (*getRemoteDevCap)(PontivarRemoteDeviceCapabilitys *out);            /* record zeroed */
    void (*editRemoteDevCap)(ProjectionMediaDevCapEdit edit, void *arg);      /* nothing edited */
    u32 (*getRemoteSerialNumber)(char *buffer, u32 size);                     /* 0, buffer emptied */
    u32 (*doviOpenDevice)(u32 device, u32 width, u32 height);                 /* 1 */
    u32 (*doviCloseDevice)(u32 device);                                       /* 1 */
    void (*initMirrorBlock)(void);                                            /* no mirror block */
    void (*mirrorRequest)(u32 code);                                          /* request dropped */
} ProjectionMediaHost;

/* Keeps host (a record that lives as long as the library; null forgets it). */
void ProjectionClientSetMediaHost(const ProjectionMediaHost *host);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* The media worker (pc_media_worker): one thread, "MEDIA_WORKER", that runs
 * the media side's work one job at a time: the share's open, close and
 * parameter changes in the order they were posted, and between them the
 * media queries that the timers start (a waiting job of kAny goes before
 * the periodic ones). The control channel's receive thread and the OS timer
 * thread post and go on, so they never wait on the media-control service. */
class NUVI_API ProjectionMediaWorker {
public:
    /* A job of a kind other than kAny is queued at most once: while one of
     * its kind waits, another post of that kind is dropped. */
    enum Kind : u32 { kAny = 0, kScreenCheck, kRealtimeReport, kRtcpWatch, kMirrorCheck, kCameraCheck, kKinds };

    /* Starts this process's worker (the client's start-up); true when it runs. */
    static bool Start();
    /* Queues job; false when it was dropped (its kind waits already). When
     * no worker was started in this process, the job runs on the caller. */
    static bool Post(std::function<void()> job, Kind kind = kAny);
    /* Runs job on the worker, behind what waits there, and returns once it
     * ran; on the worker itself it runs at once. */
    static void Run(const std::function<void()> &job);
    static bool OnWorker();
    /* Waits until every job queued before the call has run; true at once
     * on the worker or without one; false when boundMs passed first. */
    static bool Drain(u32 boundMs);
};

/* One local monitor as the screen source reports it. */
struct MonitorInfo {
    u32 deviceId;
    i32 linkState; /* 1 linked */
    u32 x;
    u32 y;
    i32 width;
    i32 height;
    i32 fps;
    bool primary;  /* "screenId" 0 */
    bool cursorCaptureSupported;
    u32 videoCapability; /* sixth word of the media-control video capability */
};

/* The monitor list. The list has a lock of its own, so a rebuild on the
 * notification task never runs under a reader; readers get copies. */
class NUVI_API ProjectionClientMonitor {
public:
    static ProjectionClientMonitor *GetInstance();
    ProjectionClientMonitor(const ProjectionClientMonitor &) = delete;
    ProjectionClientMonitor &operator=(const ProjectionClientMonitor &) = delete;

    void UpdateMonitorInfo();
    std::vector<MonitorInfo> GetAllMonitors();
    std::vector<MonitorInfo> GetLinkedMonitors();
    /* The primary monitor for screen type 0, else the first other one; zeroed when none. */
    MonitorInfo GetMntInfo(u32 screenType);

    /* Reads a screen-source information text into *out (videoCapability in
     * every entry); false (logged, *out untouched) when the text is not JSON
     * or its "deviceNum" or "deviceInfo" is missing, wrong or out of range. */
    static bool ParseMonitorInfo(const std::string &text, u32 videoCapability, std::vector<MonitorInfo> *out);

private:
    ProjectionClientMonitor();

    std::mutex lock_;
    std::vector<MonitorInfo> monitors_; /* guarded by lock_ */
};

/* One virtual device. status and deviceId are read and written by several
 * threads: every access is atomic. */
class NUVI_API IProjectionVDevice {
public:
    IProjectionVDevice() = default;
    virtual ~IProjectionVDevice() = default;
    IProjectionVDevice(const IProjectionVDevice &) = delete;
    IProjectionVDevice &operator=(const IProjectionVDevice &) = delete;

    virtual u32 Load() = 0;
    virtual u32 Unload() = 0;
    virtual u32 Enable() = 0;
    virtual u32 Disable() = 0;
    virtual u32 Update() { return 0; }
    virtual u32 GetStatus() const;
    virtual void SetStatus(u32 status);
    virtual u32 GetDeviceId() const;
    virtual void SetDeviceId(u32 id);

protected:
    bool loaded_ = false;           /* audio devices: set by Load; atomic accesses */
    u32 deviceId_ = PC_VDEV_NONE;   /* atomic accesses */
    u32 status_ = PC_VDEV_STATUS_OFF; /* ProjectionVDeviceStatus; atomic accesses */
};

class NUVI_API ProjectionVCameraDevice : public IProjectionVDevice {
public:
    u32 Load() override;
    u32 Unload() override;
    u32 Enable() override;
    u32 Disable() override;
};

class NUVI_API ProjectionAudioShareDevice : public IProjectionVDevice {
public:
    u32 Load() override;
    u32 Unload() override;
    u32 Enable() override;
    u32 Disable() override;
    u32 Active();
    u32 Deactive();
};

class NUVI_API ProjectionVMicrophoneDevice : public IProjectionVDevice {
public:
    u32 Load() override;
    u32 Unload() override;
    u32 Enable() override;
    u32 Disable() override;
    u32 Active();
};

/* Local software opening and closing the virtual devices. */
class NUVI_API ProjectionVDevicesEvent {
public:
    ProjectionVDevicesEvent() = default;
    virtual ~ProjectionVDevicesEvent() = default;
    ProjectionVDevicesEvent(const ProjectionVDevicesEvent &) = delete;
    ProjectionVDevicesEvent &operator=(const ProjectionVDevicesEvent &) = delete;

    virtual void OnCameraOpened(i64 width, i64 height, u32 fps);
    virtual void OnCameraOpened();
    virtual void OnCameraClosed();
    virtual void OnMicrophoneOpened();
    virtual void OnMicrophoneClosed();
    virtual void OnSpeakerOpened();
    virtual void OnSpeakerClosed();

    bool CameraOpened() const { return __atomic_load_n(&cameraOpened_, __ATOMIC_ACQUIRE); }
    bool MicrophoneOpened() const { return __atomic_load_n(&micOpened_, __ATOMIC_ACQUIRE); }
    bool SpeakerOpened() const { return __atomic_load_n(&speakerOpened_, __ATOMIC_ACQUIRE); }

private:
    void RequestCamera();

    bool cameraOpened_ = false; /* atomic accesses */
    i64 width_ = 0;             /* the format last requested */
    i64 height_ = 0;
    u32 fps_ = 0;
    bool micOpened_ = false;     /* atomic accesses */
    bool speakerOpened_ = false; /* atomic accesses */
};

class NUVI_API ProjectionVDevManager {
public:
    static ProjectionVDevManager *GetInst();
    ProjectionVDevManager(const ProjectionVDevManager &) = delete;
    ProjectionVDevManager &operator=(const ProjectionVDevManager &) = delete;

    u32 Init();
    u32 Uninit();
    u32 Enable();
    u32 Disable();
    u32 Update();
    u32 ActiveSpeaker();
    u32 DeactiveSpeaker();
    u32 ActiveMic();

    ProjectionVCameraDevice *GetCamera() { return &camera_; }
    ProjectionVMicrophoneDevice *GetMic() { return &mic_; }
    ProjectionAudioShareDevice *GetAudioShareDevice() { return &audioShare_; }
    ProjectionVDevicesEvent *GetDevicesEventHander() { return &events_; }

private:
    ProjectionVDevManager() = default;

    ProjectionVCameraDevice camera_;
    ProjectionAudioShareDevice audioShare_;
    ProjectionVMicrophoneDevice mic_;
    ProjectionVDevicesEvent events_;
    std::mutex lock_; /* held by Init, Uninit and Update */
};
#endif

#endif /* PC_MEDIA_FACE_H */
