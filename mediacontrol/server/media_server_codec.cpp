/*
 * Codec functions of the server: the codec types of the client interface,
 * the capability answers of "VIDEO_CODEC_INFO" and "AUDIO_CODEC_INFO", the
 * video, audio and cursor parameter setters and getters that the stream
 * parameter functions call, and the observer on the video encoder manager.
 *
 * Parameter texts go unchanged to the codec control's own record, which
 * parses them; the server only splits a "capArray" into its elements and
 * keeps a video record's origin bit rate in step with its bit rate.
 * Everything here runs on the server task, except the observer, which runs
 * on whatever thread the encoder manager reports on.
 */
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"
#include "media_utils.h"
#include "os_log.h"

static const char kSrvSource[] = "media_server_impl_codec";
static const char kMsgSource[] = "media_server_msg_codec";

/* Logs of the handlers carry their own source name. */
#define MEDIA_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

namespace {

/* The media type of an unknown codec type: no module registers it. */
const int kNoCodecMedia = 0x2060001;
const char kCapArray[] = "capArray";
const char kCapabilityInfo[] = "capabilityInfo";

/* Built when the library loads; joins the encoder manager at bring-up. */
VideoCodecNotifyImpl g_videoCodecObserver;

/* The video capability information of one codec type. */
uint32_t MediaVideoCodecInfo(NuvzOrizaCodecType codecType, MediaJson& info)
{
    ZOriza* media = ZOriza::GetMedia(MediaGetCodecType(codecType));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get codec failed!");
        return MEDIA_SRV_FAIL;
    }
    auto* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(media);
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get codec interface failed");
        return MEDIA_SRV_FAIL;
    }
    std::vector<VideoCodec> list;
    unsigned maxChannel = 0;
    if (manager->GetCapabilty(list, maxChannel) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get capability failed.");
        return MEDIA_SRV_FAIL;
    }
    for (VideoCodec& record : list) {
        MediaJson item;
        if (GetJsonValue(record.ToJson(), item) != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue err.");
            return MEDIA_SRV_FAIL;
        }
        info[kCapabilityInfo].Append(item);
    }
    info["codecType"] = MediaJson(static_cast<int>(codecType));
    info["maxChannel"] = MediaJson(maxChannel);
    return MEDIA_SRV_OK;
}

typedef uint32_t (*CodecInfoBuilder)(NuvzOrizaCodecType codecType, MediaJson& info);

/* Appends the information of each codec type whose information can be built. */
void AppendCodecInfos(CodecInfoBuilder build, NuvzOrizaCodecType first, NuvzOrizaCodecType second,
                      MediaJson& answer)
{
    for (NuvzOrizaCodecType codecType : {first, second}) {
        MediaJson info;
        if (build(codecType, info) == MEDIA_SRV_OK) {
            answer.Append(info);
        }
    }
}

/* Bit-rate rule: a set bit rate also becomes the origin bit rate. The
 * member flag of the origin bit rate is left as the text set it. */
void ApplyBitRateRule(VideoCodec& record)
{
    if (record.bitRate != 0) {
        record.originBitRate = record.bitRate;
    }
}

/* One video parameter object applied to the codec; the codec's result. */
uint32_t UpdateVideoRecord(VideoCodecInterface& codec, const std::string& text)
{
    std::unique_ptr<VideoCodec> record = codec.NewParameters();
    if (record == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "new video codec parameters failed!");
        return MEDIA_SRV_FAIL;
    }
    (void)record->InitMembers(text);
    ApplyBitRateRule(*record);
    return codec.UpdateToVideoCodec(*record);
}

/* A video decoding stream follows its RTP channel's payload type. Nothing
 * here changes the result of the set. */
void UpdateDecoderParam(ZOrizaStream& stream)
{
    if (static_cast<unsigned>(stream.StreamType()) != MEDIA_STREAM_VIDEO_DEC) {
        return;
    }
    ZOrizaControl* channel = stream.GetController(MEDIA_RTP_CHANNEL);
    if (channel == nullptr) {
        return;
    }
    auto* rtp = MediaInterface::InterfaceCast<RtpInterface>(channel);
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpInterface failed!");
        return;
    }
    ZOrizaControl* decoder = stream.GetController(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get decoder from stream failed, streamId %#x.", stream.StreamId());
        return;
    }
    auto* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(decoder);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get videoInterface failed!");
        return;
    }
    std::unique_ptr<RtpParameters> parameters = rtp->NewParameters();
    if (parameters == nullptr || rtp->UpdateFromRtpChannel(*parameters) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpParam failed!");
        return;
    }
    (void)codec->SwitchParamByPayload(parameters->payload);
}

/* Copies text with its NUL into the caller's buffer; a text that does not
 * fit fails and leaves the buffer untouched. */
uint32_t CopyToBuffer(const std::string& text, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0 || text.size() >= static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json text len[%zu] does not fit buffer len[%d]!", text.size(), length);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

/* One audio parameter object applied to the codec; the codec's result. */
uint32_t UpdateAudioRecord(AudioCodecInterface& codec, const std::string& text)
{
    std::unique_ptr<AudioCodec> record = codec.NewParameters();
    if (record == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "new audio codec parameters failed!");
        return MEDIA_SRV_FAIL;
    }
    (void)record->InitMembers(text);
    return codec.UpdateToAudioCodec(*record);
}

/* Whether text is JSON; the codec's record parses it again itself. */
bool IsJson(const char* text, MediaJson& json) { return text != nullptr && GetJsonValue(text, json) == 0; }

/* Answers a synchronous request with text and its NUL. */
uint32_t RespText(TagMsgBlock* msg, const std::string& text)
{
    uint32_t ret = OsMsgSynSendResp(msg, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    if (ret != OS_MSG_OK) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "OsMsgSynSendResp err[%#x]", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* The capability answer as styled text; not an array (no codec could be
 * described): the empty text, and a failure. */
uint32_t MediaSrvCodecInfoResp(TagMsgBlock* msg, const MediaJson& answer)
{
    if (!answer.IsArray()) {
        (void)RespText(msg, std::string());
        return MEDIA_SRV_FAIL;
    }
    return RespText(msg, answer.ToStyledString());
}

/* The payload of a codec information request is any text. */
bool CodecInfoPayloadValid(TagMsgBlock* msg)
{
    return MediaCheckValidString(static_cast<const char*>(msg->data), msg->dataLen);
}

} // namespace

VideoCodecNotifyImpl* MediaSrvVideoCodecObserver() { return &g_videoCodecObserver; }

void VideoCodecNotifyImpl::OnCodecResrcInsufficientNotify(std::string text)
{
    MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_VIDEO_NOTIFY, text.c_str(), static_cast<unsigned>(text.size() + 1));
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify video capbility:%s.", text.c_str());
}

void VideoCodecNotifyImpl::OnEncoderStatusNotify(std::string text)
{
    MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_ENCODER_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
    // An encoder that stays overloaded reports at every check.
    OS_LOG_EVERY(MEDIA_SRV_LOG, OS_LOG_STEADY_PERIOD_MS, LEVEL_INFO, "Notify encoder status:%s.", text.c_str());
}

int MediaGetCodecType(NuvzOrizaCodecType codecType)
{
    switch (codecType) {
    case NUVZ_CODEC_VIDEO_ENC:
    case NUVZ_CODEC_VIDEO_DEC:
    case NUVZ_CODEC_AUDIO_DEC:
    case NUVZ_CODEC_AUDIO_ENC:
    case NUVZ_CODEC_MOUSE_ENC:
    case NUVZ_CODEC_CURSOR:
        return static_cast<int>(codecType); /* the media type has the same value */
    default:
        MEDIA_SRV_LOG(LEVEL_ERROR, "get codec type failed, dev:%#x!", static_cast<unsigned>(codecType));
        return kNoCodecMedia;
    }
}

uint32_t MediaAudioCodecInfo(NuvzOrizaCodecType codecType, MediaJson& info)
{
    ZOriza* media = ZOriza::GetMedia(MediaGetCodecType(codecType));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get codec failed!");
        return MEDIA_SRV_FAIL;
    }
    auto* manager = MediaInterface::InterfaceCast<AudioCodecManagerInterface>(media);
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get codec interface failed");
        return MEDIA_SRV_FAIL;
    }
    std::vector<std::unique_ptr<AudioCodec>> list;
    unsigned maxChannel = 0;
    if (manager->GetCapabilty(list, maxChannel) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get capability failed.");
        return MEDIA_SRV_FAIL;
    }
    MediaJson capabilities;
    for (std::unique_ptr<AudioCodec>& record : list) {
        MediaJson item;
        if (record == nullptr || GetJsonValue(record->ToJson(), item) != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue err.");
            return MEDIA_SRV_FAIL;
        }
        capabilities.Append(item);
    }
    info["codecType"] = MediaJson(static_cast<int>(codecType));
    info["maxChannel"] = MediaJson(maxChannel);
    info[kCapabilityInfo] = MediaJson("");
    if (capabilities.Size() > 0) {
        info[kCapabilityInfo] = capabilities;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaCodecGetVideoCapabilities(MediaJson& answer)
{
    AppendCodecInfos(MediaVideoCodecInfo, NUVZ_CODEC_VIDEO_ENC, NUVZ_CODEC_VIDEO_DEC, answer);
    return MEDIA_SRV_OK;
}

uint32_t MediaCodecGetAudioCapabilities(MediaJson& answer)
{
    AppendCodecInfos(MediaAudioCodecInfo, NUVZ_CODEC_AUDIO_DEC, NUVZ_CODEC_AUDIO_ENC, answer);
    return MEDIA_SRV_OK;
}

uint32_t MediaCodecSetVideoParam(ZOrizaStream& stream, int codecType, const char* text)
{
    ZOrizaControl* control = stream.GetController(codecType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get controller from stream failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(codecType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    auto* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get videoInterface failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!IsJson(text, json)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return MEDIA_SRV_FAIL;
    }
    if (json.IsMember(kCapArray)) {
        if (MediaIsMultiProcess()) {
            codec->ClearCapList();
        }
        const MediaJson& elements = json[kCapArray];
        for (uint32_t i = 0; i < elements.Size(); i++) {
            if (UpdateVideoRecord(*codec, elements[static_cast<int32_t>(i)].ToStyledString()) != 0) {
                MEDIA_SRV_LOG(LEVEL_ERROR, "upd video codec:%d failed!", codecType);
                return MEDIA_SRV_FAIL;
            }
        }
    } else if (UpdateVideoRecord(*codec, text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Set video param failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(codecType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    UpdateDecoderParam(stream);
    return MEDIA_SRV_OK;
}

uint32_t MediaCodecGetVideoParam(const ZOrizaStream& stream, int codecType, char* buffer, int length)
{
    ZOrizaControl* control = stream.GetController(codecType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get controller from stream failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(codecType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    auto* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get videoInterface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<VideoCodec> record = codec->NewParameters();
    if (record == nullptr || codec->UpdateRealFromVideoCodec(*record) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get video param failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(codecType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    return CopyToBuffer(record->ToJson(), buffer, length);
}

uint32_t MediaCodecSetAudioParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, codecType:%#x", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    auto* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get audio codec interface failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!IsJson(text, json)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return MEDIA_SRV_FAIL;
    }
    if (json.IsMember(kCapArray)) {
        const MediaJson& elements = json[kCapArray];
        for (uint32_t i = 0; i < elements.Size(); i++) {
            if (UpdateAudioRecord(*codec, elements[static_cast<int32_t>(i)].ToStyledString()) != 0) {
                MEDIA_SRV_LOG(LEVEL_ERROR, "upd audio codec:%#x failed!", static_cast<unsigned>(mediaType));
                return MEDIA_SRV_FAIL;
            }
        }
    } else if (UpdateAudioRecord(*codec, text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "upd audio codec:%#x failed!", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaCodecGetAudioParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, codecType:%#x", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    auto* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get audio codec interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<AudioCodec> record = codec->NewParameters();
    if (record == nullptr || codec->UpdateRealFromAudioCodec(*record) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get audio param failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(mediaType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    return CopyToBuffer(record->ToJson(), buffer, length);
}

uint32_t MediaCodecSetMouseParam(ZOrizaStream& stream, int mediaType, const char* text)
{
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, codecType:%#x", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    auto* codec = MediaInterface::InterfaceCast<MouseCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mouse codec interface failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!IsJson(text, json)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<MouseCodec> record = codec->NewParameters();
    if (record != nullptr) {
        (void)record->InitMembers(text);
    }
    if (record == nullptr || codec->UpdateToMouseCodec(*record) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Set mouse param failed, codecType %#x, streamId %#x.",
                      static_cast<unsigned>(mediaType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

namespace {

/* The observer joins the video encoder manager only; the decoder manager
 * gets none. */
void MediaListenVideoCodec()
{
    ZOriza* manager = ZOriza::GetMedia(MEDIA_VIDEO_ENCODER);
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "media is null, mediaType:%#x", static_cast<unsigned>(MEDIA_VIDEO_ENCODER));
        return;
    }
    g_videoCodecObserver.Listen(*manager, MediaObserverInfo::ObserverInfo());
}

} // namespace

void MediaStreamListenCodec() { MediaListenVideoCodec(); }

uint32_t MediaSrvVideoCodecInfoHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_VIDEO_CODEC_INFO)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "video codec info msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    if (!CodecInfoPayloadValid(msg)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "msg json data error.");
        (void)RespText(msg, std::string());
        return MEDIA_SRV_OK;
    }
    MediaJson answer;
    (void)MediaCodecGetVideoCapabilities(answer);
    uint32_t ret = MediaSrvCodecInfoResp(msg, answer);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "video codec info resp failed:%#x!", ret);
    }
    return ret;
}

uint32_t MediaSrvAudioCodecInfoHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_AUDIO_CODEC_INFO)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "audio codec info msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    if (!CodecInfoPayloadValid(msg)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "msg json data error.");
        (void)RespText(msg, std::string());
        return MEDIA_SRV_OK;
    }
    MediaJson answer;
    (void)MediaCodecGetAudioCapabilities(answer);
    uint32_t ret = MediaSrvCodecInfoResp(msg, answer);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "audio codec info resp failed:%#x!", ret);
    }
    return ret;
}
