/*
 * Stream parameters and control: a client's parameter text for one media
 * type of a stream goes through the setter table (media type -> setter) to
 * the codec, channel and device functions of the server or to the stream as
 * a raw record; a command text goes through the command table (name ->
 * command function) to the interfaces of the stream's controls. Also the
 * stream's crypto parameters, its source switch and the handlers of these
 * requests.
 *
 * Both tables are built at library load and only read afterwards.
 * Everything runs on the server task; streams are resolved by id with
 * ZOrizaStream::QueryStreamById.
 */
#include <string.h>

#include <string>
#include <unordered_map>

#include "media.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "media_utils.h"

static const char kSrvSource[] = "media_server_impl_stream";

namespace {

const uint32_t kWord = sizeof(uint32_t);
const uint32_t kSetParamHead = 12;   /* stream id, media type, text length */
const uint32_t kControlHead = 8;     /* stream id, text length */
const uint32_t kParametersHead = 4;  /* stream id */
const uint32_t kCryptoPayloadLen = kWord + sizeof(NuvzOrizaServerCryptoParam);
const uint32_t kUpdateSourceLen = 8; /* stream id, device or stream id */

#define MEDIA_SETTER_NOTE() InvokeNote note(kSrvSource, __func__, __LINE__)

uint32_t ReadWord(const TagMsgBlock* msg, uint32_t index)
{
    uint32_t value = 0;
    memcpy(&value, static_cast<const char*>(msg->data) + index * kWord, kWord);
    return value;
}

/* The stream's SetParameters with a record that carries only the text. */
uint32_t SetRawParameters(ZOrizaStream& stream, const char* text)
{
    Parameters raw{std::string(text)};
    return static_cast<uint32_t>(stream.SetParameters(raw));
}

/* ---- the setters ---- */

typedef uint32_t (*StreamSetter)(ZOrizaStream& stream, int mediaType, const char* text);

uint32_t MediaStreamSetVideoCodecParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaCodecSetVideoParam(stream, mediaType, text);
}

uint32_t MediaStreamSetAudioCodecParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    uint32_t ret = MediaCodecSetAudioParam(stream, MediaGetCodecType(static_cast<NuvzOrizaCodecType>(mediaType)), text);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream audio set param failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamSetMouseCodecParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    uint32_t ret = MediaCodecSetMouseParam(stream, MediaGetCodecType(static_cast<NuvzOrizaCodecType>(mediaType)), text);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream mouse set param failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamSetMouseBackground(ZOrizaStream& stream, int, const char* text)
{
    MEDIA_SETTER_NOTE();
    return SetRawParameters(stream, text);
}

uint32_t MediaStreamSetWhiteBoardParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSetWhiteBoardParam(stream, mediaType, text);
}

uint32_t MediaStreamSet3rdParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSet3rdParam(stream, mediaType, text);
}

uint32_t MediaStreamSetVirtualInParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSetVirtualInParam(stream, mediaType, text);
}

uint32_t MediaStreamSetAiOutParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSetAiOutParam(stream, mediaType, text);
}

uint32_t MediaStreamSetEptzParam(ZOrizaStream& stream, int, const char* text)
{
    MEDIA_SETTER_NOTE();
    return SetRawParameters(stream, text);
}

uint32_t MediaStreamSetTransferParam(ZOrizaStream& stream, int, const char* text)
{
    MEDIA_SETTER_NOTE();
    return SetRawParameters(stream, text);
}

uint32_t MediaStreamSetScreenInParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSetScreenInParam(stream, mediaType, text);
}

uint32_t MediaStreamSetCameraParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaDeviceSetCameraParam(stream, mediaType, text);
}

uint32_t MediaStreamSetPresentParam(ZOrizaStream& stream, int, const char* text)
{
    MEDIA_SETTER_NOTE();
    return SetRawParameters(stream, text);
}

/* Looked up by the exact media type. Never destroyed: the server task may still use it at exit. */
const std::unordered_map<int, StreamSetter>& g_setParamTable = *new std::unordered_map<int, StreamSetter>{
    {MEDIA_VIDEO_ENCODER, MediaStreamSetVideoCodecParam},
    {MEDIA_VIDEO_DECODER, MediaStreamSetVideoCodecParam},
    {MEDIA_AUDIO_ENCODER, MediaStreamSetAudioCodecParam},
    {MEDIA_AUDIO_DECODER, MediaStreamSetAudioCodecParam},
    {MEDIA_AUDIO_CODEC_OTHER, MediaStreamSetAudioCodecParam},
    {MEDIA_MOUSE_ENCODER, MediaStreamSetMouseCodecParam},
    {MEDIA_MOUSE_DECODER, MediaStreamSetMouseBackground},
    {MEDIA_RTP_CHANNEL, MediaStreamSetRtpParam},
    {DEVICE_WB, MediaStreamSetWhiteBoardParam},
    {DEVICE_3RD_IN, MediaStreamSet3rdParam},
    {DEVICE_VIRTUAL_IN, MediaStreamSetVirtualInParam},
    {DEVICE_AI_OUT, MediaStreamSetAiOutParam},
    {DEVICE_ETPZ, MediaStreamSetEptzParam},
    {DEVICE_TRANSFER, MediaStreamSetTransferParam},
    {DEVICE_SCREEN_IN, MediaStreamSetScreenInParam},
    {DEVICE_CAMERA, MediaStreamSetCameraParam},
    {DEVICE_PRESENTATION_SOURCE, MediaStreamSetPresentParam},
};

/* ---- the command functions ---- */

typedef uint32_t (*StreamCommand)(ZOrizaStream& stream, const char* text);

bool ParseCommand(const char* text, MediaJson& json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return false;
    }
    return true;
}

/* The video codec interface of the stream's encoder or decoder control. */
VideoCodecInterface* StreamVideoCodec(ZOrizaStream& stream, int codecType, const char* missing)
{
    ZOrizaControl* control = stream.GetController(codecType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", missing);
        return nullptr;
    }
    VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller by codectype[%u] failed, ctrl is null!",
                      static_cast<unsigned>(codecType));
    }
    return codec;
}

uint32_t MediaCmdStreamForceIframe(ZOrizaStream& stream, const char*)
{
    ZOrizaStream::State state = stream.RunStatus();
    if (state != ZOrizaStream::RUNNING && state != ZOrizaStream::SUSPEND) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream is not running or suspend");
        return MEDIA_SRV_FAIL;
    }
    VideoCodecInterface* codec = StreamVideoCodec(stream, MEDIA_VIDEO_ENCODER, "get video encoder control failed!");
    if (codec == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    /* The request is made; whether the encoder could serve it is its own affair. */
    (void)codec->FocreKeyFrame();
    return MEDIA_SRV_OK;
}

uint32_t MediaCmdStreamMediaPictureMode(ZOrizaStream& stream, const char* text)
{
    if (stream.RunStatus() != ZOrizaStream::RUNNING) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream is not running");
        return MEDIA_SRV_FAIL;
    }
    VideoCodecInterface* codec = StreamVideoCodec(stream, MEDIA_VIDEO_DECODER, "get video decoder control failed!");
    if (codec == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("state")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No state param!");
        return MEDIA_SRV_FAIL;
    }
    int state = json["state"].AsInt();
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, kSrvSource, __LINE__, "SetMediaPictureMode[%d]", state);
    return codec->SetMediaPictureMode(state == 1);
}

uint32_t MediaCmdStreamFlowControlReq(ZOrizaStream& stream, const char* text)
{
    ZOrizaControl* control = stream.GetController(MEDIA_RTP_CHANNEL);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpChannel failed!");
        return MEDIA_SRV_FAIL;
    }
    RtpInterface* rtp = MediaInterface::InterfaceCast<RtpInterface>(control);
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller by codectype[%u] failed, ctrl is null!",
                      static_cast<unsigned>(MEDIA_RTP_CHANNEL));
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param") || !json["param"].IsMember("bitrate")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No bitrate param!");
        return MEDIA_SRV_FAIL;
    }
    return rtp->RequestFlowControl(json["param"]["bitrate"].AsUInt());
}

/* The stream module reads the command itself. */
uint32_t MediaCmdStreamPassThrough(ZOrizaStream& stream, const char* text) { return SetRawParameters(stream, text); }

uint32_t MediaCmdStreamMultiFlowControlReq(ZOrizaStream&, const char* text)
{
    RtpManagerInterface* manager =
        MediaInterface::InterfaceCast<RtpManagerInterface>(ZOriza::GetMedia(MEDIA_RTP_CHANNEL));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get rtpInterface failed.");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No bitrate param!");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& list = json["param"];
    std::unordered_map<unsigned, unsigned> bitrates;
    for (uint32_t i = 0; i < list.Size(); i++) {
        /* A later entry for the same stream wins. */
        const MediaJson& entry = list[static_cast<int32_t>(i)];
        bitrates[entry["streamId"].AsUInt()] = entry["bitrate"].AsUInt();
    }
    return manager->RequestMultiFlowControl(bitrates);
}

uint32_t MediaCmdStreamFreezeVideoDecoder(ZOrizaStream& stream, const char* text)
{
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No param!");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& param = json["param"];
    if (!param.IsMember("isFreeze")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No freeze!");
        return MEDIA_SRV_FAIL;
    }
    if (!param.IsMember("isIFrameDefreeze")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No frame defreeze!");
        return MEDIA_SRV_FAIL;
    }
    bool freeze = param["isFreeze"].AsBool();
    bool iframeDefreeze = param["isIFrameDefreeze"].AsBool();
    ZOrizaControl* control = stream.GetController(MEDIA_VIDEO_DECODER);
    VideoCodecInterface* decoder = MediaInterface::InterfaceCast<VideoCodecInterface>(control);
    if (decoder == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No stream decoder!");
        return MEDIA_SRV_FAIL;
    }
    unsigned engineNo = decoder->GetInEngNo();
    VideoDecInInterface* decIn =
        MediaInterface::InterfaceCast<VideoDecInInterface>(ZOriza::GetMedia(MEDIA_VIDEO_DEC_IN));
    if (decIn == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No decode in!");
        return MEDIA_SRV_FAIL;
    }
    return decIn->FreezeDecoder(engineNo, freeze, iframeDefreeze);
}

bool StreamTypeIs(ZOrizaStream& stream, int type)
{
    int actual = stream.StreamType();
    if (actual != type) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream type[%#x] invalid", static_cast<unsigned>(actual));
        return false;
    }
    return true;
}

uint32_t MediaCmdStreamEnableAudioAux(ZOrizaStream& stream, const char* text)
{
    if (!StreamTypeIs(stream, NUVZ_STREAM_PRESENTATION_ENC)) {
        return MEDIA_SRV_FAIL;
    }
    return MediaCmdStreamPassThrough(stream, text);
}

uint32_t MediaCmdStreamShowEncMouse(ZOrizaStream& stream, const char* text)
{
    if (!StreamTypeIs(stream, NUVZ_STREAM_MOUSE_ENC)) {
        return MEDIA_SRV_FAIL;
    }
    return MediaCmdStreamPassThrough(stream, text);
}

/* The capture behind the stream's source: the source itself when it is a
 * capture device, or the selection of a video source unless that is a
 * virtual input. The media type is checked before every interface cast. */
VideoCaptureInterface* GetVideoCaptureInterface(ZOrizaStream& stream)
{
    ZOrizaControl* source = stream.SourceControl();
    if (source == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get source failed!");
        return nullptr;
    }
    unsigned type = static_cast<unsigned>(source->MediaType());
    if (type == DEVICE_VIDEO_SOURCE) {
        VideoSourceInterface* videoSource = MediaInterface::InterfaceCast<VideoSourceInterface>(source);
        if (videoSource == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "videoSource is nullptr!");
            return nullptr;
        }
        ZOrizaControl* selected = videoSource->GetSource();
        if (selected == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "GetSource failed!");
            return nullptr;
        }
        if (static_cast<unsigned>(selected->MediaType()) == DEVICE_VIRTUAL_IN) {
            MEDIA_SRV_LOG(LEVEL_INFO, "source is virtual!");
            return nullptr;
        }
        return MediaInterface::InterfaceCast<VideoCaptureInterface>(selected);
    }
    if (type == DEVICE_CAMERA || type == DEVICE_HDMI_IN || type == DEVICE_TYPE_C || type == DEVICE_USB_IN) {
        return MediaInterface::InterfaceCast<VideoCaptureInterface>(source);
    }
    return nullptr;
}

uint32_t MediaCmdStreamSetCaptureResolution(ZOrizaStream& stream, const char* text)
{
    if (!StreamTypeIs(stream, NUVZ_STREAM_VIDEO_ENC)) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No param!");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& param = json["param"];
    if (!param.IsMember("width") || !param.IsMember("height")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json err");
        return MEDIA_SRV_FAIL;
    }
    VideoCaptureInterface* capture = GetVideoCaptureInterface(stream);
    if (capture == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get capture failed!");
        return MEDIA_SRV_FAIL;
    }
    return capture->SetCaptureResolution(param["width"].AsUInt(), param["height"].AsUInt());
}

uint32_t MediaCmdStreamSetDefaultImage(ZOrizaStream& stream, const char* text)
{
    MediaJson json;
    if (!ParseCommand(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No param!");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& param = json["param"];
    if (!param.IsMember("filePath") || !param["filePath"].IsString()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No filePath!");
        return MEDIA_SRV_FAIL;
    }
    VirtualCameraOutInterface* camOut =
        MediaInterface::InterfaceCast<VirtualCameraOutInterface>(stream.GetController(DEVICE_VIRTUAL_CAMERA_OUT));
    if (camOut == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No stream cam out!");
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = camOut->SetCamOutDefaultImage(param["filePath"].AsString());
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set cam out failed!");
    }
    return ret;
}

struct StreamCommandEntry {
    const char* name;
    StreamCommand command;
};

/* Searched in this order, names compared case-sensitively. */
const StreamCommandEntry g_streamCommandTable[] = {
    {"forceIframe", MediaCmdStreamForceIframe},
    {"setMediaPictureMode", MediaCmdStreamMediaPictureMode},
    {"flowControlReq", MediaCmdStreamFlowControlReq},
    {"cameraPreview", MediaCmdStreamPassThrough},
    {"multiFlowControlReq", MediaCmdStreamMultiFlowControlReq},
    {"setVideoLoopStream", MediaCmdStreamPassThrough},
    {"snapshot", MediaCmdStreamPassThrough},
    {"freezeVideoIn", MediaCmdStreamFreezeVideoDecoder},
    {"enableAudioAux", MediaCmdStreamEnableAudioAux},
    {"showEncMouse", MediaCmdStreamShowEncMouse},
    {"setCaptureResolution", MediaCmdStreamSetCaptureResolution},
    {"SetDefaultImage", MediaCmdStreamSetDefaultImage},
};

StreamCommand FindCommand(const std::string& name)
{
    for (const StreamCommandEntry& entry : g_streamCommandTable) {
        if (name == entry.name) {
            return entry.command;
        }
    }
    return nullptr;
}

/* Answers the word to a synchronous request; a refusal returns failure. */
uint32_t AnswerWord(TagMsgBlock* msg, uint32_t value, bool refused)
{
    uint32_t sent = MediaSrvRespWord(msg, value);
    return refused ? MEDIA_SRV_FAIL : sent;
}

uint32_t UpdateSourceHandler(TagMsgBlock* msg, MediaMsgFuncType id, bool byStream)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data check failed!");
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    if (msg->data == nullptr || msg->dataLen != kUpdateSourceLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msd data is nullptr or dataLen[%u] error", msg->dataLen);
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    uint32_t streamId = ReadWord(msg, 0);
    uint32_t target = ReadWord(msg, 1);
    uint32_t ret =
        byStream ? MediaStreamUpdateSourceByStreamId(streamId, target) : MediaStreamUpdateSource(streamId, target);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    return AnswerWord(msg, MEDIA_SRV_OK, false);
}

} // namespace

/* ---- parameters ---- */

uint32_t MediaStreamSetRtpParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    MEDIA_SETTER_NOTE();
    return MediaChannelSetRtpParam(stream, mediaType, text);
}

uint32_t MediaStreamSetParam(unsigned streamId, int mediaType, const char* text)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause paramData is null!");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! inst is null, streamId %#x devType %#x", streamId,
                      static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    auto it = g_setParamTable.find(mediaType);
    if (it == g_setParamTable.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "cannot find devType:%#x!", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = it->second(*stream, mediaType, text);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set param func run failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamSetParameters(unsigned streamId, const char* text)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "set param for streamId[%#x]", streamId);
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause paramData is null!");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! inst is null");
        return MEDIA_SRV_FAIL;
    }
    return SetRawParameters(*stream, text);
}

uint32_t MediaStreamSetCryptoParam(unsigned streamId, NuvzOrizaServerCryptoParam& param)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! inst is null");
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaChannelSetCryptoParam(*stream, MEDIA_RTP_CHANNEL, param);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set crypto param func run failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamUpdateSource(unsigned streamId, unsigned deviceId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "update streamId:%#x source:%#x", streamId, deviceId);
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return MEDIA_SRV_FAIL;
    }
    if (stream->UpdateSource(deviceId) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "update source failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamUpdateSourceByStreamId(unsigned streamId, unsigned sourceStreamId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "stream:%#x update source to stream:%#x", streamId, sourceStreamId);
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return MEDIA_SRV_FAIL;
    }
    if (stream->UpdateSourceByStreamId(sourceStreamId) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "update source by streamId failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* ---- commands ---- */

uint32_t MediaStreamControl(unsigned streamId, const char* text, int)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check data failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed");
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("cmd")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No cmd!");
        return MEDIA_SRV_FAIL;
    }
    StreamCommand command = FindCommand(json["cmd"].AsString());
    if (command == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get stream error streamId[%#x]", streamId);
        return MEDIA_SRV_FAIL;
    }
    return command(*stream, text);
}

/* ---- command history ---- */

bool MediaStreamIsRecordSetParam(int mediaType) { return mediaType != MEDIA_MOUSE_DECODER; }

bool MediaCmdIsRecordStreamSetParam(const TagMsgBlock& msg)
{
    if (msg.data == nullptr || msg.dataLen < 2 * kWord) {
        return true;
    }
    return MediaStreamIsRecordSetParam(static_cast<int>(ReadWord(&msg, 1)));
}

/* ---- handlers ---- */

uint32_t MediaSrvStreamSetParamHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STREAM_SET_PARAM)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    if (msg->data == nullptr || msg->dataLen < kSetParamHead) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return MEDIA_SRV_FAIL;
    }
    uint32_t n = ReadWord(msg, 2);
    /* Compared without adding, so that no length word can wrap. */
    if (msg->dataLen - kSetParamHead != n) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg dataLen[%u] error! realLen[%u]", msg->dataLen, n);
        return MEDIA_SRV_FAIL;
    }
    const char* text = static_cast<const char*>(msg->data) + kSetParamHead;
    /* Asynchronous: a refused text has no answer; the client refuses over-long ones before sending. */
    if (!MediaCheckValidString(text, n)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "payload paramData error, dataLen[%u] error", n);
        return MEDIA_SRV_FAIL;
    }
    return MediaStreamSetParam(ReadWord(msg, 0), static_cast<int>(ReadWord(msg, 1)), text);
}

uint32_t MediaSrvSetStreamParametersHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STREAM_SET_PARAMETERS)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    if (msg->data == nullptr || msg->dataLen <= kParametersHead) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr");
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    /* The client sends the stream id, the text with its NUL and padding
     * after it: the text must end inside the payload and keep the limit. */
    const char* text = static_cast<const char*>(msg->data) + kParametersHead;
    uint32_t room = msg->dataLen - kParametersHead;
    const void* end = memchr(text, '\0', room);
    uint32_t n = end == nullptr ? room : static_cast<uint32_t>(static_cast<const char*>(end) - text) + 1;
    if (!MediaCheckValidString(text, n)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "payload paramData error, dataLen[%u] error", msg->dataLen);
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    uint32_t ret = MediaStreamSetParameters(ReadWord(msg, 0), text);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    return AnswerWord(msg, MEDIA_SRV_OK, false);
}

uint32_t MediaSrvStreamCtrlHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STREAM_CONTROL)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data check failed!");
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    if (msg->data == nullptr || msg->dataLen < kControlHead) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    uint32_t n = ReadWord(msg, 1);
    if (msg->dataLen - kControlHead != n) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg dataLen[%u] error! realLen[%d]", msg->dataLen, static_cast<int>(n));
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    const char* text = static_cast<const char*>(msg->data) + kControlHead;
    if (!MediaCheckValidString(text, n)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "payload ctrData error, dataLen[%d]!", static_cast<int>(n));
        return AnswerWord(msg, MEDIA_SRV_FAIL, true);
    }
    uint32_t ret = MediaStreamControl(ReadWord(msg, 0), text, static_cast<int>(n));
    return AnswerWord(msg, ret, false);
}

uint32_t MediaSrvSetCryptoParamHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_CRYPTO_SET_PARAM)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    if (msg->data == nullptr || msg->dataLen != kCryptoPayloadLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "cryptoInfo is nullptr or dataLen[%u] error", msg->dataLen);
        if (msg->data != nullptr) {
            explicit_bzero(msg->data, msg->dataLen); /* may still carry keys */
        }
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = ReadWord(msg, 0);
    NuvzOrizaServerCryptoParam param;
    memcpy(&param, static_cast<const char*>(msg->data) + kWord, sizeof(param));
    /* The keys live on only in the copy, which is wiped after use. */
    explicit_bzero(msg->data, msg->dataLen);
    uint32_t ret = MediaStreamSetCryptoParam(streamId, param);
    explicit_bzero(&param, sizeof(param));
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvStreamUpdateSourceHandler(TagMsgBlock* msg)
{
    return UpdateSourceHandler(msg, MEDIA_MSG_UPDATE_SOURCE, false);
}

uint32_t MediaSrvStreamUpdateSourceByStreamIdHandler(TagMsgBlock* msg)
{
    return UpdateSourceHandler(msg, MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, true);
}
