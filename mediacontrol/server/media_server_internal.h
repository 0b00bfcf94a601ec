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
/* Handler of the rows whose family is not in this server yet: logs
 * "msg:%#x not supported!" and answers a synchronous request empty. */
uint32_t MediaSrvNotBuiltHandler(TagMsgBlock* msg);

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
/* Enters a sent event into the notification history. */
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
uint32_t MediaSrvStreamSetParametersHandler(TagMsgBlock* msg);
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

/* ---- media_server_device_caps.cpp: device capabilities and speaker modes ---- */

/* ---- media_server_device_ctrl.cpp: device control commands ---- */

/* ---- media_server_device_callback.cpp: device callbacks, image verification, slave synchronisation ---- */

/* ---- media_server_device_notify.cpp: device listening and the device, audio, RTP and codec observers ---- */

/* ---- media_server_layout_iface.cpp: the layout module interface ---- */

#endif /* MEDIA_SERVER_INTERNAL_H */
