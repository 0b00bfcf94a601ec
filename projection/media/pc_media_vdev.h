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
#endif

NUVI_EXTERN_C_BEGIN

/* Media-control device types of the virtual devices. */
#define PC_VDEV_TYPE_MIC 0x10E0000u            /* DEVICE_MIC */
#define PC_VDEV_TYPE_SPEAKER 0x10F0000u        /* DEVICE_SPEAKER */
#define PC_VDEV_TYPE_CAMERA_OUT 0x11A0000u     /* DEVICE_VIRTUAL_CAMERA_OUT */
#define PC_VDEV_NAME_DOVI "NuviDovi"           /* name part of the DOVI audio devices */
#define PC_VDEV_NAME_ULTRASOUND "NuviUltra"    /* name part of the ultrasonic scan microphone */
#define PC_VDEV_INFO_LEN 2048u                 /* device information text buffer */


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

/* Id of the first device of the type, or PC_VDEV_NONE. */
NUVI_API u32 GetSupportVideoVirtualDevice(u32 deviceType);
/* Id of the first device of the type whose "deviceName" contains name, or PC_VDEV_NONE. */
NUVI_API u32 GetSupportAudioVirtualDevice(u32 deviceType, const char *name);
/* 0 with the device's "deviceName" in name (cut to size - 1); 1 with an empty text. */
NUVI_API u32 GetDeviceNameByDeviceId(u32 deviceId, char *name, u32 size);
/* True when the device's "plugStatus" is non-zero; deviceType is not used. */
NUVI_API bool isDeviceConnect(u32 deviceType, u32 deviceId);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* Id of the first element of list (a "deviceInfo" array) whose device's
 * "deviceName" contains name, or PC_VDEV_NONE. */
NUVI_API u32 GetDeviceIdByName(const Json::Value &list, const char *name);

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
