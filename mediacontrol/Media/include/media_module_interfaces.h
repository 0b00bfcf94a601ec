/*
 * Extension interfaces of media-control modules that the framework's own
 * code (the init module, the wired source manager) calls. Each holds the
 * operations those callers use; the modules that implement an interface
 * add theirs. A caller finds the object by its media id and reaches the
 * interface with MediaInterface::InterfaceCast.
 */
#ifndef MEDIA_MODULE_INTERFACES_H
#define MEDIA_MODULE_INTERFACES_H

#include <stdint.h>

#include <list>
#include <string>

#include "media.h"
#include "port_info.h"
#include "nuvi_base.h"

/* Device, codec and stream types the framework addresses. */
enum MediaDeviceType : uint32_t {
    DEVICE_CAMERA = 0x1010000u,
    DEVICE_HDMI_IN = 0x1030000u,
    DEVICE_HDMI_OUT = 0x1040000u,
    DEVICE_SCREEN = 0x1050000u,
    DEVICE_DISPLAY = 0x1060000u,
    DEVICE_TYPE_C = 0x1090000u,
    DEVICE_OPS_IN = 0x10a0000u,
    DEVICE_VIDEO_SOURCE = 0x10b0000u,
    DEVICE_PRESENTATION_SOURCE = 0x10c0000u,
    DEVICE_3RD_IN = 0x10d0000u,
    DEVICE_MIC = 0x10e0000u,
    DEVICE_SPEAKER = 0x10f0000u,
    DEVICE_WALLPAPER = 0x1100000u,
    DEVICE_WIRLESS_IN = 0x1120000u,
    DEVICE_UVC_OUT = 0x1150000u,
    DEVICE_MUTEXC = 0x1160000u,
    DEVICE_SCREEN_IN = 0x1170000u,
    DEVICE_USB_IN = 0x1180000u,
    DEVICE_EXTERNAL_CAPTURE = 0x1190000u,
    DEVICE_VIRTUAL_CAMERA_OUT = 0x11a0000u,
    DEVICE_WIRED_SOURCE = 0x1830000u,
    DEVICE_CAST_IN = 0x1870000u,
    DEVICE_NONE = 0x1870001u, /* no device: a lookup fails */
};

#define MEDIA_AUDIO_ENCODER 0x2000000
#define MEDIA_VIDEO_ENCODER 0x2020000
#define MEDIA_VIDEO_DECODER 0x2030000
#define MEDIA_STREAM_AUX_ANNO_ENCODE 0x4050000
#define MEDIA_STREAM_AUX_ANNO_DECODE 0x4060000

/* Managers of the video encoder (0x2020000) and decoder (0x2030000). */
class NUVI_API VideoCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned frameRate) = 0;
    virtual void RecvDecoderRecreateReq(unsigned decoderId) = 0;
    virtual void RecvDecoderIframeReq(unsigned decoderStream) = 0;
    virtual void RecvEncoderStatus(const void* data) = 0;
    virtual void CodecResrcInsufficientNotify(const void* data) = 0;
};

/* A video encoder or decoder control. */
class NUVI_API VideoCodecInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvAuxAnnoCapReady() = 0;
};

/* Manager of the audio encoders (0x2000000). */
class NUVI_API AudioCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void BandwidthNotify(unsigned channel, unsigned bandwidth) = 0;
};

/* Microphone manager (0x10e0000). */
class NUVI_API MicManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void NotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvAudPortState(unsigned kind, void* data) = 0;
    virtual void OnAudioServerStart() = 0;
    virtual void RecvMuteDetection(unsigned event, void* data) = 0;
    virtual void AcousticBaffleNotify(unsigned event, void* data) = 0;
    virtual void BusinessNotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvHowling(unsigned event, void* data) = 0;
    virtual void AudioProjectionFindNotify(unsigned event, void* data) = 0;
};

/* Speaker manager (0x10f0000). */
class NUVI_API SpeakerManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void NotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvAudPortState(unsigned kind, void* data) = 0;
    virtual void OnAudioServerStart() = 0;
    virtual void OnAudioEngineConnect(void* data) = 0;
};

/* Screen-in manager (0x1170000). */
class NUVI_API ScreenInManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvSourceState(unsigned kind, unsigned value) = 0;
};

/* Mutual-exclusion device (0x1160000): the ports of one group. */
class NUVI_API MutexInterface : public MediaInterface::AsInterface {
public:
    virtual void Reserved() {}
    virtual std::list<PortInfo*> GetMutexPorts(unsigned groupId) = 0;
};

/* The record the display device's layout gets for a display's first frame. */
struct DisplayWinInfo {
    bool isDecoder = false;
    uint32_t portId = 0;
    uint32_t surfaceId = 0;
    std::string portName;
};

/* Layout module on the display device (0x1060000); not part of this system. */
class NUVI_API LayoutInterface : public MediaInterface::AsInterface {
public:
    enum Event : int32_t {};
    virtual void DisplayDestroyLink(unsigned surfaceId, unsigned portId) = 0;
    virtual void DisplayFirstFrame(const DisplayWinInfo& info) = 0;
};

/* Modules that are not part of this system; only the operations used here. */
class NUVI_API UvcOutInterface : public MediaInterface::AsInterface {
public:
    virtual void OnConnect(void* data, unsigned length) = 0;
    virtual void OnDisconnect(void* data, unsigned length) = 0;
    virtual void OnSetup(void* data, unsigned length) = 0;
    virtual void OnStreamOn(void* data, unsigned length) = 0;
    virtual void OnStreamOff(void* data, unsigned length) = 0;
    virtual void OnData(void* data, unsigned length) = 0;
};

class NUVI_API WallpaperInterface : public MediaInterface::AsInterface {
public:
    virtual void Reserved() {}
    virtual void OnDecodeOk(unsigned value) = 0;
};

class NUVI_API AppManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void OnPixelChange(unsigned portId) = 0;
    virtual void OnFreshFrameRequest(unsigned value) = 0;
};

#endif /* MEDIA_MODULE_INTERFACES_H */
