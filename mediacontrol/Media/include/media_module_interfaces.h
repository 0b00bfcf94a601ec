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
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_codec_parameters.h"
#include "media_rtp_parameters.h"
#include "media_stream.h"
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
    virtual void RecvDecoderIframeReq(unsigned decoderStream) = 0;
    virtual void RecvDecoderRecreateReq(unsigned decoderId) = 0;
    /* The capability records and the maximum channel count. */
    virtual unsigned GetCapabilty(std::vector<VideoCodec>& list, unsigned& maxChannel);
    /* Fills the records, keyed by stream id, with the running values. */
    virtual unsigned UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& records);
    virtual void CodecResrcInsufficientNotify(const void* data) = 0;
    virtual void RecvEncoderStatus(const void* data) = 0;
};

/* Kind of memory a snapshot is written to; the engine takes the value as
 * it is (a sized snapshot uses 2). */
enum MediaMemoryType : int32_t { MEDIA_MEMORY_TYPE_SIZED_SNAPSHOT = 2 };

/* A video encoder or decoder control. */
class NUVI_API VideoCodecInterface : public MediaInterface::AsInterface {
public:
    /* Applies parameters (same as the control's SetParam). */
    virtual unsigned UpdateToVideoCodec(VideoCodec& parameters);
    /* Fills the record with the parameters in effect. */
    virtual unsigned UpdateFromVideoCodec(VideoCodec& parameters);
    /* Fills the record with the decoded resolution. */
    virtual unsigned GetResolution(MediaResolution& resolution);
    /* Fills the record with measured values from the engine's status. */
    virtual unsigned UpdateRealFromVideoCodec(VideoCodec& parameters);
    /* Switches to another source control. */
    virtual unsigned ReconnectVideoCodec(ZOrizaControl& source);
    virtual unsigned GetInEngNo();
    virtual bool GetLoopStatus();
    virtual unsigned FocreKeyFrame();
    /* The id of a queue holding a snapshot, or 0. */
    virtual unsigned Snapshot(unsigned queueId, MediaMemoryType type);
    /* Connects to a source control. */
    virtual unsigned ConnectCodec(ZOrizaControl& source);
    /* A fresh record of the control's kind, or none. */
    virtual std::unique_ptr<VideoCodec> NewParameters();
    virtual unsigned SetMediaPictureMode(bool moving) const;
    /* Far-end loss report. */
    virtual unsigned SetRemotePktLost(VideoCodec::PktLostInfo& info);
    /* Loops an encoder to a decoder. */
    virtual unsigned SetVideoLoop(unsigned decoder, bool enable);
    /* Forgets all parameter sets. */
    virtual void ClearCapList();
    virtual void RecvAuxAnnoCapReady() = 0;
    virtual unsigned SetAnnotStatus(int direction, bool enable);
    virtual void SetVirtualCodec();
    /* Switches to the parameter set of a payload type. */
    virtual unsigned SwitchParamByPayload(unsigned payload);
};

/* Decoder input (0x1860000): freezes the picture of a decoder's input. */
class NUVI_API VideoDecInInterface : public MediaInterface::AsInterface {
public:
    /* The device id of a decoder stream's input, 0xFFFFFFFF when unknown. */
    virtual unsigned GetDeviceId(unsigned inEngNo);
    virtual unsigned FreezeDecoder(unsigned engineNo, bool freeze, bool iframeDefreeze);
};

/* Manager of the audio encoders (0x2000000) and decoders (0x2010000). */
class NUVI_API AudioCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void BandwidthNotify(unsigned channel, unsigned bandwidth) = 0;
    /* Records of the module's own kind, so that each renders its own JSON. */
    virtual unsigned GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel);
    /* The media-control delay that the decoders' playback delay adds to the
     * audio/video synchronisation setting. */
    virtual void SetMemcDelay(unsigned delayMs) { (void)delayMs; }
};

/* An audio encoder or decoder control. */
class NUVI_API AudioCodecInterface : public MediaInterface::AsInterface {
public:
    virtual std::unique_ptr<AudioCodec> NewParameters();
    virtual unsigned UpdateToAudioCodec(AudioCodec& parameters);
    virtual unsigned UpdateRealFromAudioCodec(AudioCodec& parameters);
    /* Sends the digits in order as DTMF with payload type pt; dialType 1 is
     * RFC 2833 events, 0 in-band tones. */
    virtual unsigned SendDtmf(const std::vector<char>& digits, unsigned pt, unsigned dialType)
    {
        (void)digits;
        (void)pt;
        (void)dialType;
        return 0xFFFFFFFFu;
    }
    /* Fills the record with the parameters in effect. */
    virtual unsigned UpdateFromAudioCodec(AudioCodec& parameters) { (void)parameters; return 0xFFFFFFFFu; }
    /* The audio server's channel handle of the control. */
    virtual unsigned GetChannelId() { return 0xFFFFFFFFu; }
    /* Connects an audio port to the channel, or disconnects it. */
    virtual unsigned AddSource(int port) { (void)port; return 0xFFFFFFFFu; }
    virtual unsigned DelSource(int port) { (void)port; return 0xFFFFFFFFu; }
    /* Disconnects or connects again every source port; the list stays. */
    virtual void DisconnectAllSource() {}
    virtual void ConnectAllSource() {}
    /* Far-end loss report. */
    virtual unsigned SetRemotePktLost(AudioCodec::RealInfo& info) { (void)info; return 0xFFFFFFFFu; }
};

/* Observer of an audio encoder control: the encode stream hears the send
 * bandwidth that the audio server reported for the encoder's channel. */
class NUVI_API AudioEncoderNotify : public ControlNotify {
public:
    AudioEncoderNotify() = default;
    ~AudioEncoderNotify() override = default;
    virtual void RecvBandwidthNotify(ZOrizaControl& control, int bandwidth)
    {
        (void)control;
        (void)bandwidth;
    }
};

/* A cursor encoder or decoder control. */
class NUVI_API MouseCodecInterface : public MediaInterface::AsInterface {
public:
    /* The engine's cursor stream number. */
    virtual unsigned GetInEngNo() { return 0xFFFFFFFFu; }
    /* Draws the cursor over the picture of a video decoder control. */
    virtual unsigned ConnectCodec(ZOrizaControl& codec) { (void)codec; return 0xFFFFFFFFu; }
    virtual std::unique_ptr<MouseCodec> NewParameters();
    virtual MediaRect GetCaptureArea() { return MediaRect(); }
    virtual unsigned UpdateToMouseCodec(MouseCodec& parameters);
    virtual unsigned ShowMouse(bool enable) { (void)enable; return 0xFFFFFFFFu; }
};

/* Manager of the cursor decoders (0x2040000): the locally drawn cursor. */
class NUVI_API MouseCodecManagerInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned EnableLocalMouse() { return 0xFFFFFFFFu; }
    virtual unsigned DisableLocalMouse() { return 0xFFFFFFFFu; }
    virtual unsigned CloseLocalMouse() { return 0xFFFFFFFFu; }
    virtual unsigned StartLocalMouse() { return 0xFFFFFFFFu; }
    virtual unsigned StopLocalMouse() { return 0xFFFFFFFFu; }
};

/* A stream's RTP channel control. */
class NUVI_API RtpInterface : public MediaInterface::AsInterface {
public:
    /* The stream sets both right after opening the channel. */
    virtual void SetDirection(RtpParameters::Dir direction);
    virtual void SetChannType(RtpParameters::ChannelType type);
    /* Asks the far end for a key frame; 0 when the request was sent. */
    virtual int RequestIframe();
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
    /* Refreshes the video payload of this payload type; 0 on success. */
    virtual unsigned UpdateVideoPro(unsigned char payloadType);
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
    /* (Re)connects the manager to the media-process server; 0 on success. */
    virtual unsigned InitializeMediaProcess() { return 0xFFFFFFFFu; }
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
    /* Reconnects to a restarted data-conference service; 0 on success. */
    virtual unsigned Restart() { return 0xFFFFFFFFu; }
};

/* Capture controls: one video input of the video engine (camera, HDMI in,
 * Type-C, USB in, screen and cast inputs, placeholder pictures). The capture
 * library's VideoCapture implements every operation; the defaults here
 * refuse (0xFFFFFFFF) or do nothing. */
class NUVI_API VideoCaptureInterface : public MediaInterface::AsInterface {
public:
    struct SnapshotParam {
        SnapshotParam() : width(0), height(0), format(1) {}
        uint32_t width;
        uint32_t height;
        int32_t format;
    };

    virtual unsigned GetCaptureId();
    virtual unsigned GetCapturePort();
    virtual unsigned Snapshot(unsigned queueId, MediaMemoryType memory);
    virtual unsigned Snapshot(unsigned queueId, SnapshotParam& param);
    virtual unsigned FullSnapshot(unsigned queueId, MediaMemoryType memory);
    virtual unsigned GetViWidth();
    virtual unsigned GetViHeight();
    virtual void OnUpdateSource();
    virtual void SetColorSpace(DisplayViewParam::ColorSpace colorSpace);
    virtual DisplayViewParam::ColorSpace GetColorSpace();
    virtual unsigned SelectViPort();
    /* The result of the queue-handle call. */
    virtual unsigned CreateOverlayQueue(unsigned& queue, unsigned& channel, unsigned type);
    virtual unsigned SetOverlayVirtualBackgroundParam(unsigned channel, const char* path);
    virtual unsigned SetOverlayWatermarkParam(unsigned channel, const char* text);
    virtual unsigned SetOverlaySiteNameParam(unsigned channel, const char* text, bool display);
    /* The engine's result. */
    virtual unsigned DestoryOverlayQueue(unsigned channel);
    virtual unsigned EnableOverlayQueue(unsigned channel, bool enable);
    virtual void FreezeOverlayQueue(bool freeze);
    virtual void UpdateParamWithConfig();
    virtual unsigned SetCameraQueueid(unsigned queueId);
    virtual unsigned SetAnnotStatus(int direction, bool enable);
    virtual unsigned SetAdaptMode(unsigned mode);
    virtual unsigned SetCaptureResolution(unsigned width, unsigned height);
};

/* The video-source device media (0x10b0000). */
class NUVI_API VideoSouceManagerInterface : public MediaInterface::AsInterface {
public:
    /* The port of the current video source, or null when there is none. */
    virtual PortInfo* GetCurSourceInfo() { return nullptr; }
    virtual unsigned OnLogicLinkStateChange(int state) { (void)state; return 0xFFFFFFFFu; }
    /* Makes the device the current video source. */
    virtual unsigned VideoSourceUpdate(unsigned deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
};

/* A DEVICE_VIDEO_SOURCE control: the control of the selected source. */
class NUVI_API VideoSourceInterface : public MediaInterface::AsInterface {
public:
    virtual ZOrizaControl* GetSource();
};

/* A DEVICE_PRESENTATION_SOURCE control: the control of the selected source;
 * the presentation-source device is not part of this system. */
class NUVI_API PresentationSourceInterface : public MediaInterface::AsInterface {
public:
    virtual ZOrizaControl* GetSource() { return nullptr; }
};

/* The virtual camera output control (0x11a0000). */
class NUVI_API VirtualCameraOutInterface : public MediaInterface::AsInterface {
public:
    /* Stores the format of the next start. */
    virtual void UpdateFormat(std::pair<MediaResolution, unsigned int> format) { (void)format; }
    virtual unsigned SetCamOutDefaultImage(std::string filePath);
};

/* The virtual camera output manager (0x11a0000). */
class NUVI_API VirtualCameraOutManagerInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned EnableDevice(unsigned int deviceId, bool enable)
    {
        (void)deviceId;
        (void)enable;
        return 0xFFFFFFFFu;
    }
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
    /* The capture control that shows the picture, or null. */
    virtual ZOrizaControl* GetSource();
};

/* What a placeholder image must meet: the video client's 28-byte record,
 * passed through unread. */
struct MediaImageRequirement {
    uint8_t bytes[28];
};
static_assert(sizeof(MediaImageRequirement) == 28, "MediaImageRequirement is 28 bytes");

/* The virtual image manager (0x1130000). */
class NUVI_API VirtualImageManagerInterface : public MediaInterface::AsInterface {
public:
    /* The verification result of the picture at path. */
    virtual unsigned GetVerifyImageResult(char const* path, MediaImageRequirement requirement)
    {
        (void)path;
        (void)requirement;
        return 0xFFFFFFFFu;
    }
    /* The image type held for the device; 0xFFFFFFFF for none. */
    virtual unsigned GetImageType(unsigned deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
    /* The control that shows the picture of that image type, or null. */
    virtual ZOrizaControl* GetVirtualControl(unsigned imageType) const { (void)imageType; return nullptr; }
    /* Shows the picture on a virtual image control; 0 on success. */
    virtual unsigned SetVirtualImage(ZOrizaControl& control, MediaVirtualImage::ImageInfo info)
    {
        (void)control;
        (void)info;
        return 0xFFFFFFFFu;
    }
};

/* A screen-in source control: the control that captures for it. */
class NUVI_API ScreenInSourceInterface : public MediaInterface::AsInterface {
public:
    virtual ZOrizaControl* GetSource();
    /* Wraps another capture control in place of the current one; 0. */
    virtual unsigned ReplaceSource(ZOrizaControl& source) { (void)source; return 0xFFFFFFFFu; }
};

/* An audio data callback's registration: the microphone's device id, then
 * 12 bytes that the microphone hands to the audio client unread. */
struct MediaAudioCallbackParam {
    uint32_t deviceId;
    uint8_t reserved[12];
};
static_assert(sizeof(MediaAudioCallbackParam) == 16, "MediaAudioCallbackParam is 16 bytes");
typedef void (*MediaAudioCallback)(void* data);
/* Audio capabilities of the microphone manager, by number. */
enum AudioCapabilityType : int32_t {};

/* Audio device type numbers of the audio server's input devices. */
enum MediaAudInputDev : uint32_t {};

/* One input device of the microphone manager, copied by value. */
struct MicInfo {
    uint32_t audioDevType = 0;
    uint32_t portId = 0;
    uint32_t spare = 0;
    uint32_t plugStatus = 0;
    uint32_t enablePlug = 0;
    uint32_t gainCtrl = 0;
    uint8_t volume = 0;
    uint32_t enableCtrl = 0;
    uint32_t volDisplay = 0;
    uint32_t isMicInput = 0;
    bool isPhysicDevice = false;
    bool isDefault = false;
    bool isMute = false;
    std::string deviceName;
    std::vector<std::pair<uint32_t, std::string>> subDevices; /* id, name */
    uint32_t projPlugState = 0;
    uint8_t abnormalReported = 0;
    bool isProjectionDevice = false;
};

/* Microphone manager (0x10e0000). */
class NUVI_API MicManagerInterface : public MediaInterface::AsInterface {
public:
    /* 0 with a copy of the entry, -1 for an unknown id. */
    virtual unsigned GetMicrophoneInfo(unsigned int deviceId, MicInfo& info)
    {
        (void)deviceId;
        (void)info;
        return 0xFFFFFFFFu;
    }
    /* The port of the first microphone of that name, 0xFFFFFFFF for none. */
    virtual unsigned GetPortId(const std::string& name) { (void)name; return 0xFFFFFFFFu; }
    virtual unsigned LocalLoop(unsigned int type) { (void)type; return 0xFFFFFFFFu; }
    virtual unsigned GetAvailableVirtualMicPortId(unsigned int deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
    virtual unsigned SwitchLumoAudio(int type, unsigned int deviceId, bool state)
    {
        (void)type;
        (void)deviceId;
        (void)state;
        return 0xFFFFFFFFu;
    }
    virtual unsigned ActivateDevice(const std::string& name, bool activate)
    {
        (void)name;
        (void)activate;
        return 0xFFFFFFFFu;
    }
    /* Copies of the entries of that audio device type, in table order. */
    virtual std::vector<MicInfo> GetMicInfo(MediaAudInputDev type) { (void)type; return {}; }
    virtual unsigned GetDeviceIds(std::vector<unsigned int>& ids) { (void)ids; return 0xFFFFFFFFu; }
    /* JSON text of one microphone, empty for an unknown id. */
    virtual std::string SerializeInfo(unsigned int deviceId) { (void)deviceId; return std::string(); }
    /* True when the business capability is supported. */
    virtual bool GetAudioBusinessCap(unsigned int cap) { (void)cap; return false; }
    virtual unsigned GetSelectedMic() { return 0xFFFFFFFFu; }
    virtual unsigned SetMicMute(unsigned int deviceId, bool mute)
    {
        (void)deviceId;
        (void)mute;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SetVolume(unsigned int volume) { (void)volume; return 0xFFFFFFFFu; }
    virtual unsigned EnableDevice(unsigned int deviceId, bool enable)
    {
        (void)deviceId;
        (void)enable;
        return 0xFFFFFFFFu;
    }
    virtual unsigned ActivateDevice(unsigned int deviceId, bool activate)
    {
        (void)deviceId;
        (void)activate;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SelectMic(unsigned int deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
    /* 0 "NOT_IN_CONF", 1 "IN_CONF", 2 "THIRD_CONF". */
    virtual void SetCallStatus(unsigned status) { (void)status; }
    virtual unsigned EnableAudioCap(AudioCapabilityType cap, bool enable)
    {
        (void)cap;
        (void)enable;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SetProjectionCode(std::string code) { (void)code; return 0xFFFFFFFFu; }
    /* 0, or -1 for a null callback or an unknown device id. */
    virtual unsigned SetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback)
    {
        (void)param;
        (void)callback;
        return 0xFFFFFFFFu;
    }
    virtual void NotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvAudPortState(unsigned kind, void* data) = 0;
    virtual void OnAudioServerStart() = 0;
    virtual void RecvMuteDetection(unsigned event, void* data) = 0;
    virtual void AcousticBaffleNotify(unsigned event, void* data) = 0;
    virtual void BusinessNotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvHowling(unsigned event, void* data) = 0;
    virtual void AudioProjectionFindNotify(unsigned event, void* data) = 0;
};

/* Observer of the microphone manager (observer type 2): the manager calls
 * these only on observers of that type. Every operation does nothing here. */
class NUVI_API MicrophoneNotify : public MediaNotify {
public:
    MicrophoneNotify() { observerType_ = 2; }
    ~MicrophoneNotify() override {}
    virtual void OnRealVolumeNotify(const std::vector<int>& levels) { (void)levels; }
    virtual void OnMicPlugStateNotify(unsigned int value, std::string text) { (void)value; (void)text; }
    virtual void OnAvailability(unsigned int deviceId, PortInfo::Availability state) { (void)deviceId; (void)state; }
    virtual void OnMicStateNotify(unsigned int value, unsigned int state) { (void)value; (void)state; }
    virtual void OnAudioBusinessNotify(std::string text) { (void)text; }
    virtual void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse, std::string& name)
    {
        (void)deviceId;
        (void)plug;
        (void)inUse;
        (void)name;
    }
    virtual void OnDefaultDevChange(unsigned int type, unsigned int deviceId) { (void)type; (void)deviceId; }
};

/* A speaker of the speaker manager's device map, copied from the audio
 * server's output capability record; the server reads the plug status and
 * the audio device type. */
struct SpkInfo {
    uint32_t portId = 0;
    uint32_t spare = 0;
    bool isPhysicDevice = false;
    uint32_t plugStatus = 0;
    uint32_t enablePlug = 0;
    bool isMute = false;
    std::string deviceName;
    bool isDefault = false;
    uint8_t volume = 0;
    std::vector<std::pair<uint32_t, std::string>> subDevices;
    uint32_t audioDevType = 0;
};

/* A speaker output mode: the first 12 bytes come from the audio server's
 * output-mode record, the last three words from the output device (one word
 * of its capability record and the two values of its gain range). */
struct SpkModeInfo {
    uint32_t outputMode = 0;
    uint32_t outputPort = 0;
    uint8_t modeFlag = 0;
    uint16_t modeAttr = 0;
    uint8_t modeExtra = 0;
    std::string name;
    uint32_t devCap = 0;
    uint32_t gainFirst = 0;
    uint32_t gainSecond = 0;
};

namespace SpeakerOpt {
/* How often a compound sound plays: 0 to 3. */
enum CycleType : int32_t {};
enum MuteType : int32_t {};
/* What the speaker plays: 0 the speaker test sound, 1 another diagnose sound. */
enum PlayType : int32_t {};
} // namespace SpeakerOpt

/* Speaker manager (0x10f0000). */
class NUVI_API SpeakerManagerInterface : public MediaInterface::AsInterface {
public:
    /* Device id to speaker record. */
    virtual std::map<unsigned int, SpkInfo> GetSpeakerInfo() { return {}; }
    virtual unsigned GetDeviceIds(std::vector<unsigned int>& ids) { (void)ids; return 0xFFFFFFFFu; }
    virtual std::string SerializeInfo(unsigned int deviceId) { (void)deviceId; return std::string(); }
    virtual unsigned GetSelectedSpeaker() { return 0xFFFFFFFFu; }
    /* 0, or 0xFFFFFFFF for an unknown device id. */
    virtual unsigned GetSpeakerInfo(unsigned int deviceId, SpkInfo& info)
    {
        (void)deviceId;
        (void)info;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SetAudioAuxEnable(MediaDeviceType type, int value, bool enable)
    {
        (void)type;
        (void)value;
        (void)enable;
        return 0xFFFFFFFFu;
    }
    /* True while the speaker test tone plays. */
    virtual bool GetDiagStatus() { return false; }
    /* The audio port of the named speaker, 0xFFFFFFFF for none. */
    virtual unsigned GetPortId(std::string name) { (void)name; return 0xFFFFFFFFu; }
    /* The same for a set of ports. */
    virtual void SubmixControl(std::set<unsigned int>& ports, bool add) { (void)ports; (void)add; }
    virtual unsigned PlayCompound(int file, SpeakerOpt::CycleType cycle, std::string path)
    {
        (void)file;
        (void)cycle;
        (void)path;
        return 0xFFFFFFFFu;
    }
    virtual unsigned StopCompound() { return 0xFFFFFFFFu; }
    virtual unsigned SetSpeakerMute(bool mute, SpeakerOpt::MuteType type)
    {
        (void)mute;
        (void)type;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SetVolume(unsigned int volume, unsigned int deviceId)
    {
        (void)volume;
        (void)deviceId;
        return 0xFFFFFFFFu;
    }
    virtual unsigned EnableDevice(unsigned int deviceId, bool enable)
    {
        (void)deviceId;
        (void)enable;
        return 0xFFFFFFFFu;
    }
    virtual unsigned ActivateDevice(unsigned int deviceId, bool activate)
    {
        (void)deviceId;
        (void)activate;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SelectSpeaker(unsigned int deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
    /* Adds a port to the speaker's submix, or removes it. */
    virtual void SubmixControl(unsigned int port, bool add)
    {
        (void)port;
        (void)add;
    }
    virtual unsigned GetSpeakerModeInfoList(std::vector<SpkModeInfo>& modes) { (void)modes; return 0xFFFFFFFFu; }
    virtual unsigned SetSpeakeOutputMode(unsigned int first, unsigned int mode)
    {
        (void)first;
        (void)mode;
        return 0xFFFFFFFFu;
    }
    virtual void NotifyEvent(unsigned event, void* data) = 0;
    virtual void RecvAudPortState(unsigned kind, void* data) = 0;
    virtual void OnAudioServerStart() = 0;
    virtual void OnAudioEngineConnect(void* data) = 0;
    /* Reloads the audio of a restarted audio server. */
    virtual void LoadAudio() {}
};

/* Observer of the speaker manager (observer type 1): the manager calls these
 * only on observers of that type. Every operation does nothing here. */
class NUVI_API SpeakerNotify : public MediaNotify {
public:
    SpeakerNotify() { observerType_ = 1; }
    ~SpeakerNotify() override {}
    virtual void OnRealVolumeNotify(const std::vector<int>& levels) { (void)levels; }
    virtual void OnDiagnoseStatusChange(SpeakerOpt::PlayType type, bool status) { (void)type; (void)status; }
    virtual void OnAudioBusinessNotify(std::string text) { (void)text; }
    virtual void OnSpeakerStateNotify(unsigned int value, unsigned int state) { (void)value; (void)state; }
    virtual void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                             const std::string& name)
    {
        (void)deviceId;
        (void)plug;
        (void)inUse;
        (void)name;
    }
    virtual void OnDefaultDevChange(unsigned int type, unsigned int deviceId) { (void)type; (void)deviceId; }
    virtual void OnSpeakerModeChange(SpkModeInfo info) { (void)info; }
    virtual void OnSpeakerVolumeChange(std::string text) { (void)text; }
    virtual void OnAudioServerStartNotify() {}
};

/* Screen-in manager (0x1170000). */
class NUVI_API ScreenInManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void RecvSourceState(unsigned kind, unsigned value) = 0;
    virtual unsigned UpdateSource(unsigned screenId);
    /* The device id of the cast-in port that shows the screen, or 0xFFFFFFFF. */
    virtual unsigned GetScreenInDeviceId(unsigned screenId) { (void)screenId; return 0xFFFFFFFFu; }
    /* Adds or removes num windows at windows from the capture filter. */
    virtual unsigned SetFilterWindow(unsigned num, unsigned long* windows, bool add);
};

/* Mutual-exclusion device (0x1160000): the ports of one group. */
class NUVI_API MutexInterface : public MediaInterface::AsInterface {
public:
    virtual void Reserved() {}
    virtual std::list<PortInfo*> GetMutexPorts(unsigned groupId) = 0;
    /* The port shown in the group, or null. */
    virtual PortInfo* GetShowingDevice(unsigned groupId) { (void)groupId; return nullptr; }
};

/* The record the display device's layout gets for a display's first frame. */
struct DisplayWinInfo {
    bool isDecoder = false;
    uint32_t portId = 0;
    uint32_t surfaceId = 0;
    std::string portName;
};

/* A content timer that ran out: the layout module's 16-byte record. */
struct LayoutContentTimer {
    uint32_t type = 0;
    uint32_t contentId = 0;
    uint32_t viewId = 0;
    int32_t value = 0;
};
static_assert(sizeof(LayoutContentTimer) == 16, "LayoutContentTimer is 16 bytes");

/* Layout module on the display device (0x1060000); not part of this system. */
class NUVI_API LayoutInterface : public MediaInterface::AsInterface {
public:
    enum Event : int32_t {};
    virtual void DisplayDestroyLink(unsigned surfaceId, unsigned portId) = 0;
    virtual void DisplayFirstFrame(const DisplayWinInfo& info) = 0;
    /* The server's calls; the bodies refuse so that a module implements those it has. */
    virtual unsigned RequestLayout(const std::string& layout, unsigned& layoutId)
    {
        (void)layout;
        (void)layoutId;
        return 0xFFFFFFFFu;
    }
    virtual void CancelLayout(unsigned layoutId) { (void)layoutId; }
    virtual void UpdateLayout(unsigned viewId, const std::string& layout, int mode)
    {
        (void)viewId;
        (void)layout;
        (void)mode;
    }
    virtual bool CanSwitchScreen() { return false; }
    virtual void SwitchScreen() {}
    virtual void ClonePrimaryScreen(bool clone) { (void)clone; }
    virtual unsigned HideView(unsigned viewId, bool hidden)
    {
        (void)viewId;
        (void)hidden;
        return 0xFFFFFFFFu;
    }
    virtual void UpdateView(unsigned viewId, const std::string& json) { (void)viewId; (void)json; }
    virtual unsigned ReturnHomeView() { return 0xFFFFFFFFu; }
    virtual unsigned ReturnApplicationView(const std::string& packageName, const std::string& className, int taskId)
    {
        (void)packageName;
        (void)className;
        (void)taskId;
        return 0xFFFFFFFFu;
    }
    virtual unsigned AttachContent2Layout(unsigned streamId, unsigned viewType, unsigned scaleMode,
                                          bool isSelectScreen, unsigned screenId)
    {
        (void)streamId;
        (void)viewType;
        (void)scaleMode;
        (void)isSelectScreen;
        (void)screenId;
        return 0xFFFFFFFFu;
    }
    virtual void ReplaceStream(unsigned streamId, unsigned replacedStreamId) { (void)streamId; (void)replacedStreamId; }
    virtual void ClearAttribute(unsigned streamId, unsigned viewType) { (void)streamId; (void)viewType; }
    virtual std::string GetScreenInfo() { return std::string(); }
    virtual unsigned MaximizeView(unsigned viewId) { (void)viewId; return 0xFFFFFFFFu; }
    virtual void SwitchPipView(unsigned viewId) { (void)viewId; }
    virtual unsigned SetSurfaceViewInfo(const std::string& text) { (void)text; return 0xFFFFFFFFu; }
    virtual unsigned ActivityStatus(const std::string& text) { (void)text; return 0xFFFFFFFFu; }
    virtual std::string GetAvailableInfo() { return std::string(); }
    /* 0 "NOT_IN_CONF", 1 "IN_CONF", 2 "THIRD_CONF". */
    virtual void SetCallStatus(unsigned status) { (void)status; }
    virtual void SetLayoutPolicy(unsigned policy) { (void)policy; }
    virtual void ContentTimerTimeout(const LayoutContentTimer& timer) { (void)timer; }
    /* True when granted. */
    virtual bool RequestPermission(unsigned value) { (void)value; return false; }
    virtual bool NeedsPermission(unsigned viewId, const std::string& layout)
    {
        (void)viewId;
        (void)layout;
        return false;
    }
    virtual std::string DumpLayout() { return std::string(); }
    virtual unsigned FreezeShareApp(const std::string& packageName, const std::string& className, bool freeze)
    {
        (void)packageName;
        (void)className;
        (void)freeze;
        return 0xFFFFFFFFu;
    }
    /* True when the module refused to open the application. */
    virtual bool OpenApplication(const std::string& packageName, const std::string& className)
    {
        (void)packageName;
        (void)className;
        return true;
    }
    virtual void LowPwrSleep() {}
    /* Gives the display back after a video engine restart, and lets it go
     * when the engine is lost. */
    virtual void RestoreDisplay() {}
    virtual void ReleaseDisplay() {}
};

/* A display control: one video output and the views shown on it (the
 * screen device's ports, control 0 of the display device 0x1060000). */
class NUVI_API DisplayInterface : public MediaInterface::AsInterface {
public:
    typedef std::pair<MediaResolution, unsigned int> Format;

    /* A new view with default values; its id. */
    virtual unsigned RequestParamId() { return 0xFFFFFFFFu; }
    virtual bool IsParamIdValid(unsigned id) { (void)id; return false; }
    virtual unsigned SetParam(unsigned id, const DisplayViewParam& view)
    {
        (void)id;
        (void)view;
        return 0xFFFFFFFFu;
    }
    /* A copy of the view, a default one for an unknown id. */
    virtual DisplayViewParam GetParam(unsigned id) { (void)id; return DisplayViewParam(); }
    virtual void FreeParamId(unsigned id) { (void)id; }
    /* Applies every view the streams set; 0 on success. */
    virtual unsigned SubmitDisplay() { return 0xFFFFFFFFu; }
    virtual void FreezeDisplay(bool freeze) { (void)freeze; }
    virtual unsigned ClearDisplay() { return 0xFFFFFFFFu; }
    /* Removes the picture of the capture source of that media type. */
    virtual unsigned ClearDisplay(unsigned sourceType) { (void)sourceType; return 0xFFFFFFFFu; }
    virtual void SetFormat(Format& format) { (void)format; }
    virtual void SetScaleMode(int mode) { (void)mode; }
    virtual unsigned GetCurrentFormat(Format& format) { (void)format; return 0xFFFFFFFFu; }
    virtual unsigned GetEngine() { return 0xFFFFFFFFu; }
    virtual unsigned GetPhyPort() { return 0xFFFFFFFFu; }
    virtual unsigned GetVirtualFormat() { return 0; }
    virtual void SetIsSupportMemc(bool support) { (void)support; }
    virtual bool IsSupportMemc() { return false; }
    virtual unsigned EnableHalfScreen(bool enable) { (void)enable; return 0xFFFFFFFFu; }
    virtual unsigned EnableDoviSr(bool enable) { (void)enable; return 0xFFFFFFFFu; }
};

/* Modules that are not part of this system; only the operations used here. */
struct UvcOutSlaveInfo;
class NUVI_API UvcOutInterface : public MediaInterface::AsInterface {
public:
    virtual void OnConnect(void* data, unsigned length) = 0;
    virtual void OnDisconnect(void* data, unsigned length) = 0;
    virtual void OnSetup(void* data, unsigned length) = 0;
    virtual void OnStreamOn(void* data, unsigned length) = 0;
    virtual void OnStreamOff(void* data, unsigned length) = 0;
    virtual void OnData(void* data, unsigned length) = 0;
    virtual unsigned EnableDovi(unsigned deviceId, int ctrlParam, unsigned type)
    {
        (void)deviceId;
        (void)ctrlParam;
        (void)type;
        return 0xFFFFFFFFu;
    }
    /* True when this chip is the slave. */
    virtual bool IsSlaveChip() { return false; }
    virtual void SetSlaveUvcInfo(const char* info, unsigned length) { (void)info; (void)length; }
    virtual void SetMasterUvcInfo(const char* info, unsigned length) { (void)info; (void)length; }
    /* 0 "NOT_IN_CONF", 1 "IN_CONF", 2 "THIRD_CONF". */
    virtual void SetCallStatus(unsigned status) { (void)status; }
    /* Supervision: the slave's record, the master test, the audio-restart
     * notice and the status reset. */
    virtual UvcOutSlaveInfo GetSlaveInfo();
    virtual bool IsMaster() { return true; }
    virtual void AudioRestartNotify() {}
    virtual void ResetStatus(bool value) { (void)value; }
};

/* What the UVC-out manager reports of its slave; its fields are the module's. */
struct UvcOutSlaveInfo {
    uint32_t value = 0;
};
inline UvcOutSlaveInfo UvcOutInterface::GetSlaveInfo() { return UvcOutSlaveInfo(); }

/* Observer of the UVC-out manager (observer type 3). Every operation does
 * nothing here. */
class NUVI_API UvcNotify : public MediaNotify {
public:
    UvcNotify() { observerType_ = 3; }
    ~UvcNotify() override {}
    virtual void UvcCameraStatusNotify(bool on) { (void)on; }
    virtual void UvcSlaveInfoNotify(UvcOutSlaveInfo info) { (void)info; }
    virtual void UvcSessionNotify(void* session, int value) { (void)session; (void)value; }
    virtual void UvacDoviEventNotify(unsigned int deviceId, unsigned int type, bool data)
    {
        (void)deviceId;
        (void)type;
        (void)data;
    }
    virtual void UvacSourceChangeNotify(MediaDeviceType source, MediaDeviceType target) { (void)source; (void)target; }
};

class NUVI_API WallpaperInterface : public MediaInterface::AsInterface {
public:
    virtual void Reserved() {}
    virtual void OnDecodeOk(unsigned value) = 0;
    virtual unsigned SetWallpaperInfo(std::string left, std::string right)
    {
        (void)left;
        (void)right;
        return 0xFFFFFFFFu;
    }
};

class NUVI_API AppManagerInterface : public MediaInterface::AsInterface {
public:
    virtual void OnPixelChange(unsigned portId) = 0;
    virtual void OnFreshFrameRequest(unsigned value) = 0;
};

/* A frame callback of a screen or an external capture; devices call it on
 * their own threads. */
typedef void (*MediaVideoCallback)(uint32_t kind, unsigned int value, void* data);

/* Screen manager (0x1050000). */
class NUVI_API ScreenManagerInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback)
    {
        (void)deviceId;
        (void)callback;
        return 0xFFFFFFFFu;
    }
    virtual void NotifyWindowDestroy(unsigned long windowId) { (void)windowId; }
};

/* External capture manager (0x1190000). */
class NUVI_API ExternalCaptureInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback)
    {
        (void)deviceId;
        (void)callback;
        return 0xFFFFFFFFu;
    }
};

/* Presentation source manager (0x10c0000); not part of this system. */
class NUVI_API PresentationSouceManagerInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned PresentationSourceUpdate(unsigned deviceId) { (void)deviceId; return 0xFFFFFFFFu; }
    /* 0 "NOT_IN_CONF", 1 "IN_CONF", 2 "THIRD_CONF". */
    virtual void SetCallStatus(unsigned status) { (void)status; }
    /* The auxiliary source changes from one source to another after a delay. */
    virtual unsigned AuxSourceDelayNotify(unsigned from, unsigned to)
    {
        (void)from;
        (void)to;
        return 0xFFFFFFFFu;
    }
    /* The ports of the presentation sources. */
    virtual std::list<PortInfo*> GetPresentationSourcePorts() { return {}; }
};

/* Camera control (0x1850000); not part of this system. */
class NUVI_API CameraCtrlInterface : public MediaInterface::AsInterface {
public:
    /* A fresh camera parameter record, or none. */
    virtual std::unique_ptr<Parameters> NewParameters() { return nullptr; }
    virtual unsigned UpdateCameraParam(unsigned deviceId, Parameters& parameters)
    {
        (void)deviceId;
        (void)parameters;
        return 0xFFFFFFFFu;
    }
    virtual unsigned SetCameraMirror(unsigned deviceType, unsigned deviceId, bool mirror)
    {
        (void)deviceType;
        (void)deviceId;
        (void)mirror;
        return 0xFFFFFFFFu;
    }
};

/* MSC-in device (0x1840000); not part of this system. */
class NUVI_API MscInInterface : public MediaInterface::AsInterface {
public:
    virtual unsigned VideoSourceChange(unsigned source) { (void)source; return 0xFFFFFFFFu; }
};

#endif /* MEDIA_MODULE_INTERFACES_H */
