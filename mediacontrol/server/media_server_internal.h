/*
 * What the files of the media-control server share and nobody else may use.
 *
 * The server task (media_server_msg.cpp) checks and dispatches every message
 * through the message table (media_server_table.cpp); bring-up and the
 * process bookkeeping live in media_server_init.cpp; the call transports of
 * SyncCallback in media_server_transport.cpp; the event broadcast in
 * media_server_notify.cpp. Everything here runs on the server task unless a
 * comment says otherwise.
 */
#ifndef MEDIA_SERVER_INTERNAL_H
#define MEDIA_SERVER_INTERNAL_H

#include <pthread.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_logger.h"
#include "media_server.h"
#include "media_stream.h"
#include "os_msg.h"

class SyncCallback;

/* Logs with the calling function and the file's source name. Each file
 * defines its own `static const char kSrvSource[]`. */
#define MEDIA_SRV_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kSrvSource, __LINE__, fmt, ##__VA_ARGS__)

#define MEDIA_SRV_OK 0u
#define MEDIA_SRV_FAIL 0xFFFFFFFFu
#define MEDIA_SRV_HEART_TASK_NAME "MediaCtlHeart"
#define MEDIA_SRV_TASK_DEPTH 1024u
#define MEDIA_SRV_MAX_STRING_LEN 10240u /* longest request text, NUL included */

/* One row of the message table. */
typedef std::function<uint32_t(TagMsgBlock*)> MediaMsgHandler;
typedef std::function<std::string(const TagMsgBlock*)> MediaMsgPrinter;
struct MediaMsgEntry {
    MediaMsgHandler handler;
    bool record;            /* changes server state: enters the message history */
    const char* name;
    MediaMsgPrinter printer; /* empty: none */
};

/* ---- media_server_table.cpp ---- */
/* The table, built once at library load and never changed. */
const std::unordered_map<MediaMsgFuncType, MediaMsgEntry>& MediaSrvMsgTable();

/* ---- media_server_msg.cpp ---- */
uint32_t MediaSrvMsgHandler(TagMsgBlock* msg);
bool MediaSrvCheckBinder(const TagMsgBlock* msg, MediaMsgFuncType id);
bool MediaSrvCheckTask(const TagMsgBlock* msg, MediaMsgFuncType id);
void MediaSrvMsgRsp(TagMsgBlock* msg);
/* Answers a synchronous request with one 32-bit word. */
uint32_t MediaSrvRespWord(TagMsgBlock* msg, uint32_t value);
uint32_t MediaSetMaxPriority(pthread_attr_t* attr);
/* Dispatch counters: written only on the server task, read without a lock. */
uint32_t MediaSrvMsgCount();
uint32_t MediaSrvLastMsgId();

/* ---- media_server_transport.cpp ---- */
int32_t MediaSrvSyncCall(const SyncCallback& callback);
void MediaSrvAsyncCall(uint32_t id, void* data, uint32_t length);
void MediaAsyncMasterToSlave(uint32_t id, void* data, uint32_t length, bool reliable);
void MediaAsyncSlaveToMaster(uint32_t id, void* data, uint32_t length, bool reliable);
uint32_t MediaSendCrossCpuMsg(uint32_t id, void* data, uint32_t length, uint32_t cpu);
void SendAfterMscReady(uint32_t id, void* buffer, uint32_t length, uint32_t cpu);
uint32_t MediaSrvCallBackHandler(TagMsgBlock* msg);

/* ---- media_server_init.cpp ---- */
/* Sends the 22 call-state and service subscriptions of the server task;
 * called by the task thread before its message loop. */
uint32_t MediaRegCallStatusSubscribeEvent();
/* Handler of "INITIALIZE". */
uint32_t MediaSrvMediaInitializeHandler(TagMsgBlock* msg);
uint32_t ParseLibraryXml(std::vector<std::string>* names);
void MediaLoadLibrary();

/* ---- media_server_notify.cpp ---- */
/* Fills the len + 8 bytes at info; 0, or -1 when a copy fails. */
int SetNotifyDataInfo(NotifyDataInfo* info, NuvzOrizaEvent event, const void* data, unsigned int len);
/* Enters a sent event into the notification history
 * (media_server_history.cpp); any thread. */
void RecordNotifyEvent(NuvzOrizaEvent event, const void* data, unsigned int len);

/* ---- media_server_stream_notify.cpp ---- */
/* Turns a stream's reports into events with a JSON payload; holds no state.
 * A report of state DESTORY is sent, then the observer leaves the stream. */
class StreamNotifyImpl : public StreamCallback {
public:
    void RunStatus(ZOrizaStream& stream, ZOrizaStream::State state) override;
    void SourceUpdate(ZOrizaStream& stream, unsigned source, unsigned target) override;
    void DecoderIframeRequest(ZOrizaStream& stream) override;
    void FrashFrameRequest(ZOrizaStream& stream) override;
    /* Empty flow lists send nothing. */
    void FlowIndication(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows) override;
    void RateAdjustRequest(ZOrizaStream& stream, unsigned rate) override;
    void FlowRequest(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows) override;
    /* Only the local display and local loop streams. */
    void PreviewStatus(ZOrizaStream& stream, bool on) override;
    /* Only the mouse decode stream. */
    void CaptureArea(ZOrizaStream& stream, MediaRect rect) override;
};
/* The one observer attached to every stream. */
StreamNotifyImpl* MediaSrvStreamObserver();

/* ---- media_server_stream.cpp ---- */
#include "media_client_device.h"
#include "media_client_stream.h"

class ZOrizaStream;
/* Attaches the stream observer (media_server_stream_notify.cpp) to a stream. */
void MediaSrvStreamListen(ZOrizaStream& stream);
/* Stream types are stream-group ids 0x04TT0000 (MediaStreamType, media_stream.h). */
std::string PrintfStreamType(int type);
/* The class bits 24..27 of a media id: 0x1000000 device ... 0x4000000 stream. */
unsigned MediaClass(unsigned id);
uint32_t MediaCreateStream(int streamType, unsigned& streamId);
uint32_t MediaCreateStream(int streamType, int arg, unsigned& streamId);
uint32_t MediaCreateStreamFromDeviceId(unsigned deviceId, int streamType, unsigned& streamId);
uint32_t MediaCreateStreamFromSource(NuvzOrizaDeviceType sourceType, int streamType, unsigned& streamId);
uint32_t MediaCreateForkStream(int forkType, int streamType, unsigned& streamId);
uint32_t MediaCreateForkStreamFromStreamId(unsigned sourceStreamId, int streamType, unsigned& streamId);
uint32_t MediaStreamStart(unsigned streamId);
void MediaStreamStop(unsigned streamId);
void MediaSuspendStream(unsigned streamId);
/* Stops a running stream first; the creator record stays. */
uint32_t MediaFreeStream(unsigned streamId);
uint32_t MediaGetStreamState(unsigned streamId, NuvzOrizaStreamState& state);
uint32_t MediaGetStreamType(unsigned streamId, NuvzOrizaStreamType& type);
/* The device type of the stream's source control, or 0. */
NuvzOrizaDeviceType MediaGetStreamSourceDeviceType(unsigned streamId);
/* The creator list: at most 33 records, oldest first. */
void MediaSaveStreamCreator(unsigned streamId, const std::string& creator);
void MediaFreeStreamCreator(unsigned streamId);
/* The creator text of the oldest record of the id, else "no one". */
std::string MediaGetStreamCreator(unsigned streamId);
/* Frees the conference streams that creator made; only "NuviUIConf" frees. */
void MediaFreeSpecificTypeStream(const std::string& creator);
uint32_t MediaSrvCreateStreamHandler(TagMsgBlock* msg);
uint32_t MediaSrvCreateStreamFromDeviceIdHandler(TagMsgBlock* msg);
uint32_t MediaSrvCreateForkStreamHandler(TagMsgBlock* msg);
uint32_t MediaSrvCreateStreamFromSrcHandler(TagMsgBlock* msg);
uint32_t MediaSrvCreateForkStreamFromStreamIdHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamStartHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamStopHandler(TagMsgBlock* msg);
uint32_t MediaSuspendStreamHandler(TagMsgBlock* msg);
uint32_t MediaSrvFreeStreamHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamGetStateResp(TagMsgBlock* msg, uint32_t state);
uint32_t MediaSrvStreamGetStateHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamGetTypeResp(TagMsgBlock* msg, uint32_t type);
uint32_t MediaSrvStreamGetTypeHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetStreamDevTypeHandler(TagMsgBlock* msg);

/* ---- media_server_channel.cpp: RTP channel functions ---- */
#include "media_module_interfaces.h"

#include "media_client_tables.h"
#include "media_client_trans.h"

/* The transmission record (NuvzOrizaTransmissionParam, 1664 bytes) and the
 * key record (NuvzOrizaServerCryptoParam, 2152 bytes) are the client's; the
 * server reads and fills their fields at fixed offsets. */
/* Loss, jitter and delay thresholds of a media-process line. */
struct MediaLogPrintTh {
    uint32_t loss;
    uint32_t jitter;
    uint32_t delay;
};
/* Passes the manager's HID events to the subscribers (event 31). */
class RtpManagerNotifyImpl : public RtpManagerNotify {
public:
    void OnHidNotify(const char* data, unsigned int length) override;
};
RtpManagerNotifyImpl* MediaSrvRtpObserver();
uint32_t MediaChannelSetRtpParam(ZOrizaStream& stream, int channelType, const char* text);
uint32_t MediaChannelGetRtpParam(const ZOrizaStream& stream, int channelType, char* buffer, int length);
uint32_t MediaChannelSetCryptoParam(ZOrizaStream& stream, int channelType, NuvzOrizaServerCryptoParam& crypto);
uint32_t MediaChannelGetTransmissionParam(unsigned streamId, NuvzOrizaTransmissionParam* record);
uint32_t MediaChannelSetLineParam(unsigned userId, unsigned unused, bool detection, bool autoBandwidth);
uint32_t MediaChannelSetLogPrintThreshold(unsigned lineId, const MediaLogPrintTh& thresholds);
uint32_t MediaDispatchMsg(const char* data, unsigned length);
uint32_t MediaChannelGetT120Param(const ZOrizaStream& stream, char* buffer, int length);
void MediaStreamListenChannel();
uint32_t MediaSrvSetLineParamHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetLogPrintThHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetTransimissionParamHandler(TagMsgBlock* msg);
uint32_t MediaDispatchMsgHandler(TagMsgBlock* msg);

/* ---- media_server_codec.cpp: codec functions ---- */
class MediaJson;
/* Passes the encoder manager's texts to the subscribers (events 36, 37). */
class VideoCodecNotifyImpl : public VideoCodecNotify {
public:
    void OnCodecResrcInsufficientNotify(std::string text) override;
    void OnEncoderStatusNotify(std::string text) override;
};
VideoCodecNotifyImpl* MediaSrvVideoCodecObserver();
int MediaGetCodecType(NuvzOrizaCodecType codecType);
uint32_t MediaCodecGetVideoCapabilities(MediaJson& answer);
uint32_t MediaCodecGetAudioCapabilities(MediaJson& answer);
uint32_t MediaAudioCodecInfo(NuvzOrizaCodecType codecType, MediaJson& info);
uint32_t MediaCodecSetVideoParam(ZOrizaStream& stream, int codecType, const char* text);
uint32_t MediaCodecGetVideoParam(const ZOrizaStream& stream, int codecType, char* buffer, int length);
uint32_t MediaCodecSetAudioParam(ZOrizaStream& stream, int mediaType, const char* text);
uint32_t MediaCodecGetAudioParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length);
uint32_t MediaCodecSetMouseParam(ZOrizaStream& stream, int mediaType, const char* text);
void MediaStreamListenCodec();
uint32_t MediaSrvVideoCodecInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvAudioCodecInfoHandler(TagMsgBlock* msg);

/* ---- media_server_device_param.cpp: device parameter setters ---- */
uint32_t MediaDeviceSetScreenInParam(ZOrizaStream& stream, int mediaType, std::string text);
uint32_t MediaDeviceSetCameraParam(ZOrizaStream& stream, int mediaType, std::string text);
uint32_t MediaDeviceSetVirtualInParam(ZOrizaStream& stream, int mediaType, std::string text);
uint32_t MediaDeviceSetWhiteBoardParam(ZOrizaStream& stream, int mediaType, std::string text);
uint32_t MediaDeviceSet3rdParam(ZOrizaStream& stream, int mediaType, std::string text);
uint32_t MediaDeviceSetAiOutParam(ZOrizaStream& stream, int mediaType, std::string text);
/* The capture adapt mode part of the screen-in setter; exported. */
NUVI_API uint32_t MediaDeviceSetAdaptMode(ZOrizaStream& stream, MediaJson& parsed);
uint32_t MediaGetEptzParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length);
/* Name of a device type for log texts. */
std::string PrintfDeviceType(int mediaType);

/* ---- media_server_stream_param.cpp: stream parameters and control ---- */
uint32_t MediaStreamSetParam(unsigned streamId, int mediaType, const char* text);
uint32_t MediaStreamSetParameters(unsigned streamId, const char* text);
/* The RTP row of the setter table; exported. */
NUVI_API uint32_t MediaStreamSetRtpParam(ZOrizaStream& stream, int mediaType, const char* text);
uint32_t MediaStreamSetCryptoParam(unsigned streamId, NuvzOrizaServerCryptoParam& param);
uint32_t MediaStreamUpdateSource(unsigned streamId, unsigned deviceId);
uint32_t MediaStreamUpdateSourceByStreamId(unsigned streamId, unsigned sourceStreamId);
uint32_t MediaStreamControl(unsigned streamId, const char* text, int length);
bool MediaStreamIsRecordSetParam(int mediaType);
bool MediaCmdIsRecordStreamSetParam(const TagMsgBlock& msg);
uint32_t MediaSrvStreamSetParamHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetStreamParametersHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamCtrlHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetCryptoParamHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamUpdateSourceHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamUpdateSourceByStreamIdHandler(TagMsgBlock* msg);

/* ---- media_server_stream_query.cpp: stream parameter queries ---- */
#define MEDIA_STREAM_PARAM_ENTRIES 100u
uint32_t MediaStreamGetParam(unsigned streamId, int mediaType, char* buffer, int length);
uint32_t MediaStreamGetParamByStreamIdAndType(unsigned streamId, int mediaType, char* buffer, int length);
uint32_t MediaStreamGetParameters(NuvzOrizaStreamParamType* entries, unsigned count, char* buffer, int length);
/* Answers {0, length, the whole buffer}; on a failure an empty answer. */
uint32_t MediaSrvStreamGetParamResp(TagMsgBlock* msg, const char* buffer, uint32_t length);
uint32_t MediaSrvStreamGetParamHandler(TagMsgBlock* msg);
uint32_t MediaSrvStreamGetParametersHandler(TagMsgBlock* msg);

/* ---- media_server_device.cpp: device queries and the device table ---- */
/* Texts of a device type, of one device id and of several types (a JSON
 * array): NUL-terminated into buffer when they fit; 0 or 0xFFFFFFFF. */
uint32_t MediaDevicesInfo(NuvzOrizaDeviceType type, char* buffer, int length);
uint32_t MediaDevicesInfoById(unsigned int deviceId, char* buffer, int length);
uint32_t MediaDevicesInfoByType(unsigned int count, NuvzOrizaDeviceType const* types, char* buffer, int length);
/* Registered types of the available-device list (at most 9), in its order. */
uint32_t MediaGetAvailableDeviceNum();
uint32_t MediaGetAvailableDeviceType(NuvzOrizaDeviceType* out, unsigned int maximum);
/* The type of a device id when a manager of it is registered, else 0. */
NuvzOrizaDeviceType MediaGetDevTypeById(unsigned int id);
/* One block per registered device manager; exported. */
NUVI_API std::string MediaPrintDevicesInfo();
uint32_t MediaSrvDevInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevInfoByIdHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevInfoByTypeHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevAvailableNumHandler(TagMsgBlock* msg);
uint32_t MediaSrvtAvailableDevTypeHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevTypeByIdHandler(TagMsgBlock* msg);
std::string MediaCmdDeviceInfoParams(const TagMsgBlock* msg);
std::string MediaCmdDeviceInfoByIdParams(const TagMsgBlock* msg);
std::string MediaCmdDevAvailableNumParams(const TagMsgBlock* msg);

/* ---- media_server_device_caps.cpp: device capabilities and speaker modes ---- */
#include "media_client_layout.h"
/* Audio business types: 0 acoustic baffle, 1 mute detection, 2 watermark,
 * 3 submix, 6 AI denoise. */
typedef uint32_t NuvzOrizaAudType;
/* Business capability of the microphone and speaker managers; 0 for an
 * unknown type or a missing manager. */
uint32_t MediaGetAudioBusinessCap(NuvzOrizaAudType type);
uint32_t MediaGetDoviCap();
/* One byte per output policy: 1 when its capability is set. */
void MediaGetOutputCapabilities(NuvzOrizaOutputCapabilities& out);
uint32_t MediaDeviceGetSpeakerModeParam(NuvzOrizaSpeakerModeInfoList* list);
uint32_t MediaDeviceSetSpeakerMode(unsigned int first, unsigned int mode);
uint32_t MediaGetAudioBusinessCapHandler(TagMsgBlock* msg);
uint32_t MediaGetDoviCapHandler(TagMsgBlock* msg);
uint32_t MediaGetVideoCapabilityHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetSpeakerModeList(TagMsgBlock* msg);
uint32_t MediaSrvSetSpeakerMode(TagMsgBlock* msg);

/* ---- media_server_device_ctrl.cpp: device control commands ---- */
/* True, with the real path, when path resolves inside an allowed folder
 * (MediaResolveAllowedPath); an error line when it does not. */
bool MediaCheckAllowedPath(const std::string& path, std::string& resolvedPath);
/* 0, a command's own result, 16010004 or 16010006 (text not JSON). */
uint32_t MediaStreamDeviceControl(unsigned int id, char const* text, int length);
uint32_t MediaDeviceControlByType(NuvzOrizaDeviceType type, char const* text);
bool MediaDeviceIsRecordDeviceControl(char const* text);
bool MediaCmdIsRecordDeviceControl(TagMsgBlock const& msg);
std::string MediaCmdDeviceControlParams(unsigned char* payload);
uint32_t SelectMic(unsigned deviceId);
uint32_t SelectSpeaker(unsigned deviceId);
uint32_t ActivateAudioVirtualIn(unsigned deviceId, bool enable);
uint32_t ActivateAudioVirtualOut(unsigned deviceId, bool enable);
uint32_t EnableAudioVirtualIn(unsigned deviceId, bool enable);
uint32_t EnableAudioVirtualOut(unsigned deviceId, bool enable);
uint32_t EnableVideoVirtualOut(unsigned deviceId, bool enable);
uint32_t MediaLowPwrSleep();
uint32_t MediaSrvDevCtrlHandler(TagMsgBlock* msg);
uint32_t MediaSrvDeviceControlByTypeHandler(TagMsgBlock* msg);


/* ---- media_server_device_callback.cpp: device callbacks, image verification, slave synchronisation ---- */
uint32_t MediaSetVideoCallback(unsigned int deviceId, MediaVideoCallback callback);
uint32_t MediaSetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback);
uint32_t MediaGetVerifyImageResult(char const* path, MediaImageRequirement requirement);
uint32_t MediaAuxSourceDelayNotify(unsigned int from, unsigned int to);
/* role: the sender's CPU, 1 master or 2 slave; others do nothing. */
void MediaDeviceSetUvcInfo(int role, char const* info, unsigned int length);
void MediaDeviceSyncVideoSourceToSlave(int role, char const* info);
uint32_t MediaSrvSetVideoCallbackHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetAudioCallbackHandler(TagMsgBlock* msg);
uint32_t MediaSrvVerifyImageResp(TagMsgBlock* msg, uint32_t result);
uint32_t MediaVerifyImage(TagMsgBlock* msg);
uint32_t MediaSrvAuxSourceDelayNotifyHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevUvcInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvDevVideoSourceInfoHandler(TagMsgBlock* msg);


/* ---- media_server_device_notify.cpp: device listening and the device, audio, RTP and codec observers ---- */
#include <stddef.h>

#include "media_device_notify.h"

/* Event 17's payload: diagnose type, status 1 running / 0 stopped. */
typedef uint32_t NuvzOrizaDiagnoseType;
struct DiagnoseNotifyInfo {
    uint32_t type;
    uint8_t status;
    uint8_t padding[3];
};
static_assert(sizeof(DiagnoseNotifyInfo) == 8, "DiagnoseNotifyInfo is 8 bytes");

/* Event 35's payload: a flat copy of SpkModeInfo, zero-filled first. */
#define MEDIA_SPK_MODE_NAME_LEN 512u
struct __attribute__((packed)) SpkModeNotifyInfo {
    uint32_t outputMode;
    uint32_t outputPort;
    uint8_t modeFlag;
    uint16_t modeAttr;
    uint8_t modeExtra;
    char name[MEDIA_SPK_MODE_NAME_LEN];
    uint32_t devCap;
    uint32_t gainFirst;
    uint32_t gainSecond;
};
static_assert(sizeof(SpkModeNotifyInfo) == 536, "SpkModeNotifyInfo is 536 bytes");
static_assert(offsetof(SpkModeNotifyInfo, modeAttr) == 9, "mode value at 9");
static_assert(offsetof(SpkModeNotifyInfo, name) == 12, "mode name at 12");
static_assert(offsetof(SpkModeNotifyInfo, devCap) == 524, "capability word at 524");

/* Turns the device managers' and the layout module's reports into events;
 * holds no state but the layout event map. Runs on the reporter's thread. */
class MediaDeviceNotifyImpl : public MediaDeviceNotify {
public:
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override;
    void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override;
    void OnSourceChange(ZOriza& media, unsigned deviceId, unsigned value) override;
    void OnLayoutEvent(LayoutInterface::Event event, const std::string& json) override;
    void OnAvailability(ZOriza& media, unsigned deviceId, PortInfo::Availability availability) override;
    void OnMute(ZOriza& media, unsigned deviceId, bool mute) override;
    void OnLayoutStreamOperation(const std::string& json) override;
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override;
    void OnRecvPortEvent(const std::string& json) override;
    void OnVideoCapbilityUpdateEvent() override;
    void OnInnerCameratEvent(const std::string& json) override;
};
/* Forwards the UVC-out manager's DOVI requests (event 25). */
class UvacManagerNotifyImpl : public UvcNotify {
public:
    void UvacDoviEventNotify(unsigned int deviceId, unsigned int type, bool data) override;
};
class SpeakerNotifyImpl : public SpeakerNotify {
public:
    void OnRealVolumeNotify(const std::vector<int>& levels) override;
    void OnDiagnoseStatusChange(SpeakerOpt::PlayType type, bool status) override;
    void OnAudioBusinessNotify(std::string text) override;
    void OnSpeakerStateNotify(unsigned int value, unsigned int state) override;
    void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                     const std::string& name) override;
    void OnDefaultDevChange(unsigned int type, unsigned int deviceId) override;
    void OnSpeakerModeChange(SpkModeInfo info) override;
    void OnSpeakerVolumeChange(std::string text) override;
    void OnAudioServerStartNotify() override;
};
class MicrophoneNotifyImpl : public MicrophoneNotify {
public:
    void OnRealVolumeNotify(const std::vector<int>& levels) override;
    void OnMicPlugStateNotify(unsigned int value, std::string text) override;
    void OnAvailability(unsigned int deviceId, PortInfo::Availability state) override;
    void OnMicStateNotify(unsigned int value, unsigned int state) override;
    void OnAudioBusinessNotify(std::string text) override;
    void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse, std::string& name) override;
    void OnDefaultDevChange(unsigned int type, unsigned int deviceId) override;
};
/* The observer singletons, alive as long as the library. */
MediaDeviceNotifyImpl* MediaSrvDeviceObserver();
UvacManagerNotifyImpl* MediaSrvUvacObserver();
SpeakerNotifyImpl* MediaSrvSpeakerObserver();
MicrophoneNotifyImpl* MediaSrvMicrophoneObserver();
/* Attaches the observers to the device managers present now; bring-up calls
 * it once, before channel and codec listening. */
void MediaStreamListenDevice();
/* OnDeviceInitialized of the type's media; "no such media %#x" without one. */
void NotifyDeviceInitialized(int deviceType);
/* False only for a left-right layout (mode 768) with a 3840-wide cell. */
bool CheckLRModeWidthIsVaild(const std::string& text);
/* The device id of the current video source's port; 0xFFFFFFFF for none. */
unsigned GetMainSourceId();
/* The device id of the video-source media's first open control; 0xFFFFFFFF for none. */
unsigned GetVideoSourceDeviceId();

/* ---- media_server_layout_iface.cpp: the layout module interface ---- */
/* The layout module's interface on the display media (0x1060000), or null
 * when no module provides it; callers log and take their failure path. */
LayoutInterface* MediaSrvLayoutInterface();

/* ---- media_server_history.cpp: message and notification history, inspection texts, event printing ---- */
/* The message history: filled by the dispatcher after a handler of a
 * recorded row succeeded (multi-process mode only). */
void MediaSrvRecordMsg(const TagMsgBlock* msg);
/* Inspection texts of the message history; exported for a debugging shell. */
NUVI_API std::string MediaSrvPrintMsg(int count);
NUVI_API std::string MediaSrvPrintDetailMsg(int index);
NUVI_API std::string MediaSrvPrintAllDetailMsg();
/* The payload as a NUL-terminated text. */
NUVI_API std::string MediaCmdPrintfMsgData(unsigned char* data);
/* Inspection texts of the notification history (RecordNotifyEvent fills it;
 * any thread). */
NUVI_API std::string MediaSrvPrintNotifyEvent(int count);
NUVI_API std::string MediaSrvPrintAllEventDetail();
NUVI_API std::string MediaSrvPrintEventDetail(int slot);
/* Event payload printers: data is read as a NUL-terminated text. */
std::string PrintEventData(const char* data, unsigned int len);
std::string PrintRateLimitParams(const char* data, unsigned int len);
std::string PrintRunStatusParams(const char* data, unsigned int len);
std::string PrintPortParams(const char* data, unsigned int len);
std::string PrintDoviRequestParams(const char* data, unsigned int len);
std::string PrintCreateAndHoldStreamParams(const char* data, unsigned int len);
std::string PrintLayoutChangeParams(const char* data, unsigned int len);
std::string PrintContentUpdateParams(const char* data, unsigned int len);

/* ---- media_server_stream_report.cpp: stream reports and request printers ---- */
/* The stream-type name table of media_server_stream.cpp, in its order. */
const std::vector<std::pair<MediaStreamType, std::string>>& MediaStreamTypeNames();
/* Diagnostic texts of the streams ("\r\n" line ends). */
std::string MediaPrintStreamInfo();
std::string MediaPrintAllStreamStatusInfo();
/* Empty when the id resolves to no stream. */
std::string MediaPrintStreamStatusInfo(unsigned streamId);
/* Logs the application behind a 3rd-party input stream. */
void MediaPrintAppStreamInfo(unsigned streamId);
/* History printers of the stream rows of the message table. */
std::string MediaCmdStopStreamParams(const TagMsgBlock* msg);
std::string MediaCmdGetSuspendStreamParams(const TagMsgBlock* msg);
std::string MediaCmdFreeStreamParams(const TagMsgBlock* msg);
std::string MediaCmdCreateStreamParams(const TagMsgBlock* msg);
std::string MediaCmdCreateStreamFromDevicesId(const TagMsgBlock* msg);
std::string MediaCmdGetStreamParams(const TagMsgBlock* msg);
std::string MediaCmdGetInputParams(const TagMsgBlock* msg);
std::string MediaCmdForkStreamParams(const TagMsgBlock* msg);
std::string MediaCmdCreateStreamForSourceParams(const TagMsgBlock* msg);
std::string MediaCmdForkStreamFromStreamIdParams(const TagMsgBlock* msg);
std::string MediaCmdStreamUpdateSourceParams(const TagMsgBlock* msg);
std::string MediaCmdStopStreamPreviewParams(const TagMsgBlock* msg);
std::string MediaCmdGetStreamStateParams(const TagMsgBlock* msg);
std::string MediaCmdGetStreamTypeParams(const TagMsgBlock* msg);
std::string MediaCmdGetStreamDevType(const TagMsgBlock* msg);
/* Payload printers of the message history's detail table. */
std::string MediaCmdSetStreamParams(unsigned char* data);
std::string MediaCmdStreamControlParams(unsigned char* data);
std::string MediaCmdStartStreamPreviewParams(unsigned char* data);

/* ---- media_server_preview.cpp: stream preview and display ---- */
/* Answers a synchronous request with the bytes (none for length 0); an
 * asynchronous request gets nothing. 0, or 0xFFFFFFFF when the send fails. */
uint32_t MediaSrvAnswer(TagMsgBlock* msg, const void* data, uint32_t length);
/* The first display control of the screen's output port 0, or null (logged). */
DisplayInterface* MediaSrvDisplayInterface();
/* Geometry is checked only in multi-process mode. */
uint32_t MediaSrvCheckPreviewParam(NuvzOrizaStreamPreviewParam& param);
/* pixel is not written. */
uint32_t MediaStartStreamPreview(unsigned streamId, const NuvzOrizaStreamPreviewParam& param, NuvzOrizaPixel& pixel);
void MediaStopStreamPreview(unsigned streamId);
/* The stream of each record is its first word. */
uint32_t MediaStartStreamsDisplay(unsigned count, const NuvzOrizaStreamPreviewParam* records);
void MediaStopStreamsDisplay(unsigned count, const NuvzOrizaStreamStopDisplayParam* records);
/* Refreshes the VIDEO_DEC streams of the views of type 0x101; always 0. */
uint32_t MediaNotifyViewChange(unsigned count, const NuvzOrizaLayoutViewType* views);
uint32_t MediaSrvStartStreamPreviewHandler(TagMsgBlock* msg);
uint32_t MediaSrvStopStreamPreviewHandler(TagMsgBlock* msg);
uint32_t MediaSrvStartStreamsDisplayHandler(TagMsgBlock* msg);
uint32_t MediaSrvStopStreamsDisplayHandler(TagMsgBlock* msg);
uint32_t MediaSrvNotifyViewChangeHandler(TagMsgBlock* msg);

/* ---- media_server_layout.cpp: layout functions ---- */
/* Call states: 0 "NOT_IN_CONF", 1 "IN_CONF", 2 "THIRD_CONF". */
typedef uint32_t MediaConfState;
typedef uint32_t NuvzOrizaViewTypeValue;
#define MEDIA_DOUBLE_SCREEN_POLICY_KEY "MEDIACTRL.VO.DOUBLESCREENPOLICY"
#define MEDIA_OPEN_APPLICATION_REFUSED 16010042u
uint32_t MediaRequestLayout(std::string layout, unsigned int& layoutId);
void MediaCancelLayout(unsigned layoutId);
void MediaUpdateLayout(unsigned viewId, std::string layout, int mode);
bool MediaCanSwitchScreen();
void MediaSwitchScreen();
void MediaClonePrimaryScreen(bool clone);
uint32_t MediaHideView(unsigned viewId, bool hidden);
void MediaUpdateView(unsigned viewId, std::string text);
uint32_t MediaReturnHomeView();
uint32_t MediaReturnApplicationView(const std::string& packageName, const std::string& className, int taskId);
uint32_t MediaAttachContent2Layout(unsigned streamId, NuvzOrizaViewFeatures& features);
void MediaReplaceStream(unsigned streamId, unsigned replacedStreamId);
void MediaClearAttribute(unsigned streamId, NuvzOrizaViewTypeValue viewType);
std::string MediaGetScreenInfo();
uint32_t MediaMaximizeView(unsigned viewId);
void MediaSwitchPipView(unsigned viewId);
std::string MediaGetAvailableInfo();
void MediaSetLayoutPolicy(NuvzOrizaLayoutPolicy policy);
void MediaContentTimerTimeout(unsigned type, unsigned contentId, unsigned viewId, int value);
uint32_t MediaFreezeShareAppLayout(std::string& packageName, std::string& className, bool freeze);
/* 0, 16010042 when the module refused, 0xFFFFFFFF without the module. */
uint32_t MediaOpenApplication(const std::string& packageName, const std::string& className);
void MediaSetCallStatus(MediaConfState status);
NuvzOrizaOutputPolicy MediaGetOutputPolicy();
/* Any thread: the dump runs on the server task. */
std::string MediaPrintLayoutDebugInfo();
uint32_t MediaGetOutputCapabilitiesHandler(TagMsgBlock* msg);
uint32_t MediaGetOutputPolicyHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutGetScreenInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutSetViewAttributeHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutHideViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutReturnApplicationViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutReturnHomeViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvLayoutMaximizeViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvRequestLayoutHandler(TagMsgBlock* msg);
uint32_t MediaSrvCancelLayoutHandler(TagMsgBlock* msg);
uint32_t MediaSrvClearAttrHandler(TagMsgBlock* msg);
uint32_t MediaSrvReplaceStrmHandler(TagMsgBlock* msg);
uint32_t MediaSrvUpdateLayoutHandler(TagMsgBlock* msg);
uint32_t MediaSrvSwitchPipViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvUpdateViewHandler(TagMsgBlock* msg);
uint32_t MediaSrvCanSwitchScreenHandler(TagMsgBlock* msg);
uint32_t MediaSrvSwitchScreenHandler(TagMsgBlock* msg);
uint32_t MediaSrvCloneHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetAvailableInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetLayoutPolicyHandler(TagMsgBlock* msg);
uint32_t MediaSrvOpenApplicationHandler(TagMsgBlock* msg);
uint32_t MediaSrvContentTimerTimeoutHandler(TagMsgBlock* msg);
uint32_t MediaSrvCallStartHandler(TagMsgBlock* msg);
uint32_t MediaSrvCallEndHandler(TagMsgBlock* msg);
std::string MediaCmdLayoutHideViewParams(const TagMsgBlock* msg);
std::string MediaCmdLayoutSetViewAttributeParams(const TagMsgBlock* msg);
std::string MediaCmdLayoutMaximizeViewParams(const TagMsgBlock* msg);
std::string MediaCmdCancelLayoutParams(const TagMsgBlock* msg);
std::string MediaCmdClearAttrParams(const TagMsgBlock* msg);

/* ---- media_server_app.cpp: application-platform functions ---- */
uint32_t MediaSetSurfaceViewInfo(const std::string& text);
uint32_t MediaActivityStatus(const std::string& text);
uint32_t MediaFreezeShareApplication(std::string& packageName, std::string& className, bool freeze);
uint32_t MediaGetBufferQueueFromDevice(unsigned streamId, int deviceId, unsigned int& queueId);
uint32_t MediaSrvGetBufferQueueFromDevice(TagMsgBlock* msg);
uint32_t MediaSrvFreezeShareAppHandler(TagMsgBlock* msg);
/* Mobile-host handles, to the video engine and then the audio client. */
uint32_t MediaSetAndroidContextHandler(TagMsgBlock* msg);
uint32_t MediaSetAndroidProjectionHandler(TagMsgBlock* msg);
uint32_t MediaSrvSetSurfaceViewInfoHandler(TagMsgBlock* msg);
uint32_t MediaSrvActivityStatusHandler(TagMsgBlock* msg);
std::string MediaCmdGetBufferQueueParams(const TagMsgBlock* msg);
std::string MediaCmdSetStreamParametersParams(const TagMsgBlock* msg);

/* ---- media_server_service.cpp: service, version and keep-alive handlers ---- */
#define MEDIA_SRV_VERSION "4.1.0.1"
#define MEDIA_SRV_PLATFORM_VERSION_LEN 64u
uint32_t MediaSrvAppStartHandler(TagMsgBlock* msg);
uint32_t MediaSrvAppQuitHandler(TagMsgBlock* msg);
uint32_t MediaSrvKeepAliveHandler(TagMsgBlock* msg);
uint32_t MediaSrvServiceStateSyncHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetServerVersionHandler(TagMsgBlock* msg);
uint32_t MediaSrvGetPlatformVersionHandler(TagMsgBlock* msg);

/* ---- media_server_supervision.cpp: service supervision, keep-alive and resource accounting ---- */
#include <map>
#include <mutex>

/* Which client process owns which streams. Its operations may run on the
 * server task and on watcher threads; the recursive mutex guards all. */
class MediaResourceManager {
public:
    struct MediaResource {
        uint32_t pid;
        std::string name;
        std::vector<uint32_t> streams; /* registration order, duplicates kept */
    };
    static MediaResourceManager& GetInstance();
    void RegProcess(std::string name, uint32_t pid);
    void RegisterStream(uint32_t pid, uint32_t streamId);
    void DeregisterStream(uint32_t pid, uint32_t streamId);
    /* Stops, then frees the stream, each on the server task. */
    void ReleaseStream(uint32_t streamId);
    void DeregProcess(std::string name);
    void DeregProcess(uint32_t pid);
    /* A copy of the entries, for inspection and tests. */
    std::vector<MediaResource> Snapshot();

private:
    MediaResource* GetProcResource(uint32_t pid);
    MediaResource* GetProcResource(const std::string& name);
    std::recursive_mutex mutex_;
    std::vector<MediaResource> processes_; /* guarded by mutex_ */
};

/* Heartbeat countdowns of client processes (multi-process mode). */
class KeepAliveManager {
public:
    struct ProcessInfo {
        uint32_t pid;
        std::string name;
    };
    struct TickInfo {
        uint32_t countdown;
        uint32_t heartCnt;
    };
    static KeepAliveManager& GetInstance();
    void RegisterProcess(ProcessInfo& info);
    void DeregisterProcess(ProcessInfo& info);
    void Tick(ProcessInfo& info);
    std::string Print();
    /* The entry of pid; false when there is none. */
    bool GetTick(uint32_t pid, TickInfo& out);
    static void* ThreadHeartbeat(void* arg);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, uint32_t> names_; /* guarded by mutex_ */
    static std::unordered_map<uint32_t, TickInfo> m_tick; /* guarded by mutex_ */
};

/* The dispatch of service start, exit and master/slave events. */
class ResourceImpl {
public:
    typedef uint32_t EventType;
    static uint32_t OnProcStartEvent(TagMsgBlock& msg);
    static uint32_t OnProcExitEvent(TagMsgBlock& msg);
    static uint32_t OnProcSyncEvent(TagMsgBlock& msg);
    static void Tick(uint32_t pid, std::string name);
    static std::string PrintHeartbeat();
    static void RegSubsFunc(void (*callback)(EventType));
    static void RegInitInspectFunc(void (*callback)());
    static void RegUnInitInspectFunc(void (*callback)());
    static void RegOsMonitor();
    static void OnVideoProxyExit();
};

/* Process bookkeeping that bring-up calls (media_server_init.cpp). */
void KeepAliveRegisterProcess(const std::string& name, uint32_t pid);
void KeepAliveDeregisterProcess(const std::string& name, uint32_t pid);
void ResourceRegProcess(const std::string& name, uint32_t pid);
void ResourceDeregProcess(uint32_t pid);
void ResourceRegisterStream(uint32_t pid, uint32_t streamId);
void ResourceDeregisterStream(uint32_t pid, uint32_t streamId);
/* Stream ids whose destruction is scheduled after a service exit. */
size_t MediaSrvPendingDestroyCount();

#endif /* MEDIA_SERVER_INTERNAL_H */
