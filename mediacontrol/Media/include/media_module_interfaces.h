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
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_codec_parameters.h"
#include "media_rtp_parameters.h"
#include "port_info.h"
#include "nuvi_base.h"

/* Device, codec and stream types the framework addresses. */
enum MediaDeviceType : uint32_t {
    DEVICE_CAMERA = 0x1010000u,
    DEVICE_AI_OUT = 0x1020000u,
    DEVICE_HDMI_IN = 0x1030000u,
    DEVICE_HDMI_OUT = 0x1040000u,
    DEVICE_SCREEN = 0x1050000u,
    DEVICE_DISPLAY = 0x1060000u,
    DEVICE_TYPE_C = 0x1090000u,
    DEVICE_OPS_IN = 0x10a0000u,
    DEVICE_WB = 0x1070000u,
    DEVICE_VIDEO_SOURCE = 0x10b0000u,
    DEVICE_PRESENTATION_SOURCE = 0x10c0000u,
    DEVICE_3RD_IN = 0x10d0000u,
    DEVICE_MIC = 0x10e0000u,
    DEVICE_SPEAKER = 0x10f0000u,
    DEVICE_WALLPAPER = 0x1100000u,
    DEVICE_ETPZ = 0x1110000u,
    DEVICE_WIRLESS_IN = 0x1120000u,
    DEVICE_VIRTUAL_IN = 0x1130000u,
    DEVICE_TRANSFER = 0x1140000u,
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
#define MEDIA_AUDIO_DECODER 0x2010000
#define MEDIA_VIDEO_ENCODER 0x2020000
#define MEDIA_VIDEO_DECODER 0x2030000
#define MEDIA_MOUSE_DECODER 0x2040000
#define MEDIA_MOUSE_ENCODER 0x2050000
#define MEDIA_AUDIO_CODEC_OTHER 0x2060000
#define MEDIA_RTP_CHANNEL 0x3000000
#define MEDIA_T120_CHANNEL 0x3010000
#define MEDIA_VIDEO_DEC_IN 0x1860000
#define MEDIA_STREAM_AUX_ANNO_ENCODE 0x4050000
#define MEDIA_STREAM_AUX_ANNO_DECODE 0x4060000

/*
 * Operations added for the media-control server have bodies that refuse
 * (0xFFFFFFFF, -1 or none): a module implements those it supports.
 */

/* Managers of the video encoder (0x2020000) and decoder (0x2030000). */
class NUVI_API VideoCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned frameRate) = 0;
    virtual void RecvDecoderRecreateReq(unsigned decoderId) = 0;
    virtual void RecvDecoderIframeReq(unsigned decoderStream) = 0;
    virtual void RecvEncoderStatus(const void* data) = 0;
    virtual void CodecResrcInsufficientNotify(const void* data) = 0;
    /* The capability records and the maximum channel count. */
    virtual unsigned GetCapabilty(std::vector<VideoCodec>& list, unsigned& maxChannel);
    /* Fills the records, keyed by stream id, with the running values. */
    virtual unsigned UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& records);
};

/* A video encoder or decoder control. */
class NUVI_API VideoCodecInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvAuxAnnoCapReady() = 0;
    virtual unsigned UpdateToVideoCodec(VideoCodec& parameters);
    virtual unsigned UpdateFromVideoCodec(VideoCodec& parameters);
    virtual unsigned UpdateRealFromVideoCodec(VideoCodec& parameters);
    virtual unsigned GetInEngNo();
    virtual unsigned FocreKeyFrame();
    /* A fresh record of the control's kind, or none. */
    virtual std::unique_ptr<VideoCodec> NewParameters();
    virtual unsigned SetMediaPictureMode(bool moving) const;
    virtual void ClearCapList();
    virtual unsigned SwitchParamByPayload(unsigned payload);
};

/* Decoder input (0x1860000): freezes the picture of a decoder's input. */
class NUVI_API VideoDecInInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned FreezeDecoder(unsigned engineNo, bool freeze, bool iframeDefreeze);
};

/* Manager of the audio encoders (0x2000000) and decoders (0x2010000). */
class NUVI_API AudioCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void BandwidthNotify(unsigned channel, unsigned bandwidth) = 0;
    /* Records of the module's own kind, so that each renders its own JSON. */
    virtual unsigned GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel);
};

/* An audio encoder or decoder control. */
class NUVI_API AudioCodecInterface : public MediaInterface::AsInterface {
public:
    virtual std::unique_ptr<AudioCodec> NewParameters();
    virtual unsigned UpdateToAudioCodec(AudioCodec& parameters);
    virtual unsigned UpdateRealFromAudioCodec(AudioCodec& parameters);
};

/* A cursor encoder or decoder control. */
class NUVI_API MouseCodecInterface : public MediaInterface::AsInterface {
public:
    virtual std::unique_ptr<MouseCodec> NewParameters();
    virtual unsigned UpdateToMouseCodec(MouseCodec& parameters);
};

/* A stream's RTP channel control. */
class NUVI_API RtpInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned RequestFlowControl(unsigned bitrate);
    virtual unsigned GetBufferPool();
    virtual std::unique_ptr<RtpParameters> NewParameters();
    /* Applies the set members; 0 on success. */
    virtual unsigned UpdateToRtpChannel(RtpParameters& parameters);
    /* The configured values. */
    virtual unsigned UpdateFromRtpChannel(RtpParameters& parameters);
    /* The live values with the statistics. */
    virtual unsigned UpdateRealFromRtpChannel(RtpParameters& parameters);
    virtual unsigned UpdateCryptoInfoToRtpChannel(RtpParameters& parameters);
    virtual void SetUserParam(unsigned userId, bool detection, bool autoBandwidth);
};

/* The RTP channel manager (0x3000000). */
class NUVI_API RtpManagerInterface : public MediaInterface::AsInterface {
public:
    struct RtpLogPrintTh {
        uint32_t loss = 0;
        uint32_t jitter = 0;
        uint32_t delay = 0;
    };
    virtual unsigned RequestMultiFlowControl(std::unordered_map<unsigned, unsigned>& bitrates);
    virtual unsigned UpdateRtpStatisticInfo(std::unordered_map<unsigned, std::unique_ptr<RtpParameters>>& records);
    virtual int SetLogPrintTh(unsigned lineId, const RtpLogPrintTh& th);
    virtual unsigned DispatchMsg(const char* data, unsigned length);
};

/* Observer of the RTP channel manager (observer type 4). */
class NUVI_API RtpManagerNotify : public MediaNotify {
public:
    RtpManagerNotify();
    ~RtpManagerNotify() override;
    /* A media-process HID event; does nothing here. */
    virtual void OnHidNotify(const char* data, unsigned int length);
};

/* Observer of the video encoder manager (observer type 5). */
class NUVI_API VideoCodecNotify : public MediaNotify {
public:
    VideoCodecNotify();
    ~VideoCodecNotify() override;
    /* JSON texts; both do nothing here. */
    virtual void OnCodecResrcInsufficientNotify(std::string text);
    virtual void OnEncoderStatusNotify(std::string text);
};

/* A T.120 channel's parameter record; the T.120 module fills it. */
class NUVI_API T120Paramters : public Parameters {
public:
    ~T120Paramters() override;
};

/* The T.120 channel manager (0x3010000); not part of this system. */
class NUVI_API T120ManagerInterface : public MediaInterface::AsInterface {
public:
    virtual std::unique_ptr<T120Paramters> NewParameters();
    virtual unsigned FillParameters(T120Paramters& parameters);
};

/* Capture device controls (camera, HDMI in, Type-C, USB in). */
class NUVI_API VideoCaptureInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetCaptureResolution(unsigned width, unsigned height);
    virtual unsigned SetCameraQueueid(unsigned queueId);
    virtual unsigned SetAdaptMode(unsigned mode);
};

/* A DEVICE_VIDEO_SOURCE control: the control of the selected source. */
class NUVI_API VideoSourceInterface : public MediaInterface::AsInterface {
public:
    virtual ZOrizaControl* GetSource();
};

/* The virtual camera output control (0x11a0000). */
class NUVI_API VirtualCameraOutInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetCamOutDefaultImage(std::string filePath);
};

/* A DEVICE_TRANSFER control. */
class NUVI_API TransferInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned GetQueueId(unsigned& queueId);
};

/* A DEVICE_3RD_IN control. */
class NUVI_API AppControlInterface : public MediaInterface::AsInterface {
public:
    struct AppInf {
        std::string packageName;
        std::string className;
        int32_t taskId = 0;
    };
    virtual AppInf GetAppInf();
    virtual std::unique_ptr<Parameters> NewParameters();
    virtual unsigned UpdateParam(Parameters& parameters);
};

/* A whiteboard control (DEVICE_WB). */
class NUVI_API WhiteBoardInterface : public MediaInterface::AsInterface {
public:
    virtual std::unique_ptr<Parameters> NewParameters();
    virtual unsigned UpdateParam(Parameters& parameters);
};

/* An AI output control (DEVICE_AI_OUT). */
class NUVI_API AiOutInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetFrameQueue(unsigned queueId);
    virtual unsigned SetFrameRate(unsigned frameRate);
};

namespace MediaVirtualImage {
struct ImageInfo {
    uint32_t imageType = 0;
    std::string path;
};
} // namespace MediaVirtualImage

/* A virtual image control (DEVICE_VIRTUAL_IN). */
class NUVI_API VirtualImageInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetSourceDeviceId(unsigned deviceId);
    virtual unsigned SetVirtualImage(MediaVirtualImage::ImageInfo info);
};

/* A screen-in source control: the control that captures for it. */
class NUVI_API ScreenInSourceInterface : public MediaInterface::AsInterface {
public:
    virtual ZOrizaControl* GetSource();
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
    virtual unsigned UpdateSource(unsigned screenId);
    /* Adds or removes num windows at windows from the capture filter. */
    virtual unsigned SetFilterWindow(unsigned num, unsigned long* windows, bool add);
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
