/*
 * Virtual devices of the bring-your-own-meeting (DOVI) session: the
 * media-control server's virtual camera output and virtual audio devices,
 * found by type and name, switched, activated and muted through device
 * control texts; the event handler that turns local software opening or
 * closing them into requests to the endpoint; and the small device-control
 * operations the capture side and the ultrasonic scan use on any device.
 *
 * The device operations and the event handler take no lock of their own;
 * the manager's Init, Uninit and Update hold the manager's mutex.
 */
#ifndef PC_MEDIA_VDEV_H
#define PC_MEDIA_VDEV_H

#include "nuvi_base.h"
#include "pc_media_face.h"

#ifdef __cplusplus
#include <json/value.h>

#include <mutex>
#endif

NUVI_EXTERN_C_BEGIN

/* Media-control device types of the virtual devices. */
#define PC_VDEV_TYPE_MIC 0x10E0000u            /* DEVICE_MIC */
#define PC_VDEV_TYPE_SPEAKER 0x10F0000u        /* DEVICE_SPEAKER */
#define PC_VDEV_TYPE_CAMERA_OUT 0x11A0000u     /* DEVICE_VIRTUAL_CAMERA_OUT */
#define PC_VDEV_NAME_DOVI "NuviDovi"           /* name part of the DOVI audio devices */
#define PC_VDEV_NAME_ULTRASOUND "NuviUltra"    /* name part of the ultrasonic scan microphone */
#define PC_VDEV_INFO_LEN 2048u                 /* device information text buffer */
#define PC_VDEV_NONE 0xFFFFFFFFu               /* no device */

/* ProjectionVDeviceStatus */
#define PC_VDEV_STATUS_OFF 0u
#define PC_VDEV_STATUS_ACTIVE 1u     /* switched on and active */
#define PC_VDEV_STATUS_OPENING 2u    /* opened by local software, requested from the endpoint */
#define PC_VDEV_STATUS_REMOTE_CAM 4u /* endpoint camera requested */

/* Device control: the server's status (0 success). */
NUVI_API u32 SwitchVirtualDevice(u32 deviceId, bool on);
NUVI_API u32 ActivateVirtualDevice(u32 deviceId, bool on);
NUVI_API u32 MuteVirtualDevice(u32 deviceId, bool mute);
/* Activate on, then mute on (off: mute off, then activate off); 0, or 1
 * when a step failed (the later step is then not sent). */
NUVI_API u32 EnableVirtualDevice(u32 deviceId);
NUVI_API u32 DisableVirtualDevice(u32 deviceId);
/* Activate on or off; 0, or 1. */
NUVI_API u32 EnableUltrasoundScan(u32 deviceId);
NUVI_API u32 DisableUltrasoundScan(u32 deviceId);
/* Activates ("NuviUltra" microphone) for non-zero enable, else deactivates; 1 when not found. */
NUVI_API u32 SwitchUltrasoundScan(u32 enable);

/* Id of the first device of the type, or PC_VDEV_NONE. */
NUVI_API u32 GetSupportVideoVirtualDevice(u32 deviceType);
/* Id of the first device of the type whose "deviceName" contains name, or PC_VDEV_NONE. */
NUVI_API u32 GetSupportAudioVirtualDevice(u32 deviceType, const char *name);
/* 0 with the device's "deviceName" in name (cut to size - 1); 1 with an empty text. */
NUVI_API u32 GetDeviceNameByDeviceId(u32 deviceId, char *name, u32 size);
/* True when the device's "plugStatus" is non-zero; deviceType is not used. */
NUVI_API bool isDeviceConnect(u32 deviceType, u32 deviceId);
/* Stores the function that shows a picture on the virtual camera. */
NUVI_API void SetSwitchPicFunc(u32 (*switchPic)(void));

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* Id of the first element of list (a "deviceInfo" array) whose device's
 * "deviceName" contains name, or PC_VDEV_NONE. */
NUVI_API u32 GetDeviceIdByName(const Json::Value &list, const char *name);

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

/* The audio speaker state the device notifications set and the capture
 * side's audio-device switch reads. */
class NUVI_API ProjectionAudioDeviceStateManager {
public:
    static ProjectionAudioDeviceStateManager *GetInst();
    void SetAudioSpeakerState(bool on) { __atomic_store_n(&speakerOn_, on, __ATOMIC_RELEASE); }
    bool IsAudioSpeakerOn() const { return __atomic_load_n(&speakerOn_, __ATOMIC_ACQUIRE); }

private:
    ProjectionAudioDeviceStateManager() = default;
    bool speakerOn_ = false; /* atomic accesses */
};
#endif

#endif /* PC_MEDIA_VDEV_H */
