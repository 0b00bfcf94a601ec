/*
 * Codec capability queries of the media-control client. VIDEO_CODEC_INFO and
 * AUDIO_CODEC_INFO carry an empty text and are answered with NUL-terminated
 * JSON text: an array with one element per codec control, each with its
 * "codecType" and a "capabilityInfo" array of supported formats. The reply
 * text is checked to end inside the reply before it is parsed; the records
 * are the callers' and are written in place while parsing.
 */
#include <string.h>

#include <string>

#include "media_client_caps.h"
#include "media_client_internal.h"
#include "media_json.h"
#include "media_utils.h"

#define MEDIA_CLI_SOURCE "media_client_msg_codec"

namespace {

/* Both requests carry an empty text with its NUL. */
const char kEmptyText[] = "";

const u32 kProtocol0 = 0;
const u32 kProtocol1 = 1;
const u32 kProtocol2 = 2;
const u32 kFrameBlockPixels = 256;

/* The reply's JSON text, or false when the reply has no text that ends
 * inside it or the text does not parse. */
bool ParseReply(const TagMsgBlock *reply, MediaJson &json)
{
    if (reply == nullptr || reply->data == nullptr || reply->dataLen == 0) {
        MEDIA_CLI_ERR("GetJsonValue failed");
        return false;
    }
    const char *text = static_cast<const char *>(reply->data);
    const void *end = memchr(text, '\0', reply->dataLen);
    if (end == nullptr) {
        MEDIA_CLI_ERR("reply text is not terminated, len:%u", reply->dataLen);
        MEDIA_CLI_ERR("GetJsonValue failed");
        return false;
    }
    std::string body(text, static_cast<size_t>(static_cast<const char *>(end) - text));
    if (GetJsonValue(body, json) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed");
        return false;
    }
    return true;
}

/* Sends a codec information request. */
u32 SendCodecInfo(u32 msgId, MediaCliReply &reply)
{
    return MediaCliSendSync(msgId, kEmptyText, sizeof(kEmptyText), reply.Out());
}

u32 CountCodecs(u32 msgId, bool logCode)
{
    MediaCliReply reply;
    u32 ret = SendCodecInfo(msgId, reply);
    if (ret != NUVI_MEDIA_OK) {
        if (logCode) {
            MEDIA_CLI_ERR("send msg err, ret %#x.", ret);
            MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        } else {
            MEDIA_CLI_ERR("send msg failed!");
        }
        return 0;
    }
    MediaJson json;
    if (!ParseReply(reply.Block(), json)) {
        return 0;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_ERR("capInfoJson is not an array.");
        return 0;
    }
    return json.Size();
}

void FillProtocolMembers(u32 protocol, const MediaJson &element, NuvzOrizaVideoProtocolCapability &entry)
{
    switch (protocol) {
    case kProtocol0:
        entry.multiGobMode = element.IsMember("multiGobMode") ? static_cast<u8>(element["multiGobMode"].AsBool()) : 0;
        entry.auxFmt = element.IsMember("auxFmt") ? element["auxFmt"].AsInt() : NUVZ_VIDEO_P0_AUX_FMT_DEFAULT;
        break;
    case kProtocol1:
        entry.profile = element.IsMember("profile") ? element["profile"].AsInt() : NUVZ_VIDEO_P1_PROFILE_DEFAULT;
        entry.maxLevel = element.IsMember("maxLevel") ? element["maxLevel"].AsInt() : NUVZ_VIDEO_P1_MAX_LEVEL_DEFAULT;
        break;
    case kProtocol2:
        entry.profile = element.IsMember("profile") ? element["profile"].AsInt() : NUVZ_VIDEO_P2_PROFILE_DEFAULT;
        entry.maxLevel = element.IsMember("maxLevel") ? element["maxLevel"].AsInt() : NUVZ_VIDEO_P2_MAX_LEVEL_DEFAULT;
        break;
    default:
        MEDIA_CLI_ERR("invalid codecType %#x", protocol);
        break;
    }
}

void FillFec(const MediaJson &element, NuvzOrizaVideoProtocolCapability &entry)
{
    if (!element.IsMember("fecs")) {
        MEDIA_CLI_ERR("no member named \"fecs\"");
        return;
    }
    entry.fecPresent = 1;
    const MediaJson &fecs = element["fecs"];
    if (!fecs.IsArray()) {
        return;
    }
    u32 bits = 0;
    for (u32 i = 0; i < fecs.Size(); ++i) {
        auto it = MediaCliVideoFecBits.find(fecs[static_cast<int32_t>(i)].AsUInt());
        if (it != MediaCliVideoFecBits.end()) {
            bits |= it->second;
        }
    }
    entry.fecBits = bits;
}

/* Fills the four protocol entries of one record from "capabilityInfo". */
bool DeserializeVideoCapabilityInfo(const MediaJson &capability, NuvzOrizaVideoCodecCapability &record)
{
    if (!capability.IsArray()) {
        MEDIA_CLI_ERR("capaJson is not an array");
        return false;
    }
    for (NuvzOrizaVideoProtocolCapability &entry : record.protocols) {
        entry.present = 0;
    }
    for (u32 i = 0; i < capability.Size(); ++i) {
        const MediaJson &element = capability[static_cast<int32_t>(i)];
        const u32 protocol = element["protocol"].AsUInt();
        /* The record has four entries: an element of any other protocol has no place. */
        if (protocol >= NUVZ_VIDEO_PROTOCOL_COUNT) {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_WARN, "protocol %u has no entry, skipped", protocol);
            continue;
        }
        NuvzOrizaVideoProtocolCapability &entry = record.protocols[protocol];
        entry.present = 1;
        entry.blocksPerSecond = element["blocksPs"].AsUInt();
        entry.blocksPerFrame = element["blockspf"].AsUInt();
        entry.maxWidth = element["resolution"]["width"].AsUInt();
        entry.maxHeight = element["resolution"]["height"].AsUInt();
        entry.bandwidth = element["bandWidth"].AsUInt();
        entry.codecDeviceType |= element["codecDeviceType"].AsUInt();
        entry.isTile = static_cast<u8>(element["isTile"].AsBool());
        FillProtocolMembers(protocol, element, entry);
        FillFec(element, entry);
    }
    return true;
}

/* Fills the ten format entries of one record from "capabilityInfo". */
bool DeserializeAudioCapabilityInfo(const MediaJson &capability, NuvzOrizaAudioCodecCapability &record)
{
    /* The server writes "" for a codec that reports no format. */
    const bool none = capability.IsString() && capability.AsString().empty();
    if (!none && !capability.IsArray()) {
        MEDIA_CLI_ERR("capaJson is not an array");
        return false;
    }
    for (NuvzOrizaAudioFormatCapability &entry : record.formats) {
        entry.present = 0;
        entry.sampleRateCount = 0;
    }
    for (u32 i = 0; i < capability.Size(); ++i) {
        const MediaJson &element = capability[static_cast<int32_t>(i)];
        auto format = MediaCliAudioFormatNames.find(element["codecType"].AsString());
        if (format == MediaCliAudioFormatNames.end() || format->second >= NUVZ_AUDIO_FORMAT_ENTRY_COUNT) {
            continue;
        }
        NuvzOrizaAudioFormatCapability &entry = record.formats[format->second];
        entry.present = 1;
        entry.channels = element["audioChannels"].AsUInt();
        const MediaJson &rates = element["sampleRates"];
        if (rates.IsArray()) {
            const u32 listed = rates.Size() < NUVZ_AUDIO_SAMPLE_RATE_MAX ? rates.Size() : NUVZ_AUDIO_SAMPLE_RATE_MAX;
            u32 count = 0;
            for (u32 j = 0; j < listed; ++j) {
                /* An index without a rate is skipped. */
                auto rate = MediaCliSampleRates.find(rates[static_cast<int32_t>(j)].AsUInt());
                if (rate != MediaCliSampleRates.end()) {
                    entry.sampleRates[count++] = rate->second;
                }
            }
            entry.sampleRateCount = count;
        } else {
            MEDIA_CLI_ERR("SampleRates is not an array.");
        }
        entry.networkAdaptation = static_cast<u8>(element["zoveveEnable"].AsBool());
        entry.reservedZero = 0;
        entry.fecVersion = element["fec"]["version"].AsUInt();
    }
    return true;
}

/* The first "capabilityInfo" entry of codec media type mediaType that
 * describes videoCodecType; NUVI_MEDIA_ERR_PARAM when there is none. */
u32 FillSoftHardInfo(const MediaJson &json, u32 mediaType, u32 videoCodecType, NuvzOrizaVideoCodecInfo &info)
{
    if (!json.IsArray()) {
        MEDIA_CLI_ERR("codecInfo is not an array.");
        return NUVI_MEDIA_ERR_PARAM;
    }
    const MediaJson *codec = nullptr;
    for (u32 i = 0; i < json.Size() && codec == nullptr; ++i) {
        const MediaJson &element = json[static_cast<int32_t>(i)];
        if (element["codecType"].AsUInt() == mediaType) {
            codec = &element;
        }
    }
    if (codec == nullptr) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    const MediaJson &capability = (*codec)["capabilityInfo"];
    const MediaJson *found = nullptr;
    if (!capability.IsArray()) {
        MEDIA_CLI_ERR("capaJson is not an array");
    } else {
        for (u32 i = 0; i < capability.Size() && found == nullptr; ++i) {
            const MediaJson &element = capability[static_cast<int32_t>(i)];
            if (element["videoCodecType"].AsUInt() == videoCodecType) {
                found = &element;
            }
        }
    }
    if (found == nullptr) {
        MEDIA_CLI_ERR("DeserializeVideoCapabilityInfo failed.");
        return NUVI_MEDIA_ERR_PARAM;
    }
    const u32 width = (*found)["resolution"]["width"].AsUInt();
    const u32 height = (*found)["resolution"]["height"].AsUInt();
    u32 frameRate = 0;
    if (width != 0 && height != 0) {
        const u32 pixels = width * height;
        frameRate = pixels == 0 ? 0 : ((*found)["blocksPs"].AsUInt() * kFrameBlockPixels) / pixels;
    }
    info.maxWidth = width;
    info.maxHeight = height;
    info.maxFrameRate = frameRate;
    info.present = 1;
    return NUVI_MEDIA_OK;
}

/* How the reply of one kind of codec fills its records, and its log texts. */
template <typename Record>
struct InfoRespKind {
    bool (*fill)(const MediaJson &capability, Record &record);
    const char *noRecordsText;
    const char *notArrayText;
    const char *fillFailedText;
};

const InfoRespKind<NuvzOrizaVideoCodecCapability> kVideoInfo = {
    DeserializeVideoCapabilityInfo, "capabilities is nullptr", "codecInfo is not an array.",
    "DeserializeVideoCapabilityInfo failed."
};
const InfoRespKind<NuvzOrizaAudioCodecCapability> kAudioInfo = {
    DeserializeAudioCapabilityInfo, "capabilities is nullptr.", "get key codecInfo failed.",
    "DeserializeAudioCapabilityInfo failed."
};

/* Fills at most maxCount records, one per element of the reply's array:
 * the number filled, 0 on any failure. */
template <typename Record>
u32 DeserializeInfoResp(const TagMsgBlock *reply, Record *caps, u32 maxCount, const InfoRespKind<Record> &kind)
{
    if (caps == nullptr) {
        MEDIA_CLI_ERR("%s", kind.noRecordsText);
        return 0;
    }
    MediaJson json;
    if (!ParseReply(reply, json)) {
        return 0;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_ERR("%s", kind.notArrayText);
        return 0;
    }
    const u32 count = maxCount < json.Size() ? maxCount : json.Size();
    for (u32 i = 0; i < count; ++i) {
        const MediaJson &element = json[static_cast<int32_t>(i)];
        caps[i].codecType = element["codecType"].AsInt();
        if (!kind.fill(element["capabilityInfo"], caps[i])) {
            MEDIA_CLI_ERR("%s", kind.fillFailedText);
            return 0;
        }
    }
    return count;
}

/* Sends msgId and fills caps through deserialize: the number of records filled. */
template <typename Record>
u32 FetchCapabilities(u32 msgId, Record *caps, u32 maxCount, const char *noRecordsText,
                      u32 (*deserialize)(const TagMsgBlock *, Record *, u32))
{
    if (caps == nullptr) {
        MEDIA_CLI_ERR("%s", noRecordsText);
        return 0;
    }
    MediaCliReply reply;
    if (SendCodecInfo(msgId, reply) != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed!");
        return 0;
    }
    return deserialize(reply.Block(), caps, maxCount);
}

}  // namespace

u32 NuvzOrizaGetVideoCodecCapabilityNumber(void)
{
    MEDIA_CLI_NOTE();
    return CountCodecs(MEDIA_MSG_VIDEO_CODEC_INFO, true);
}

u32 NuvzOrizaGetAudioCodecCapabilityNumber(void)
{
    MEDIA_CLI_NOTE();
    return CountCodecs(MEDIA_MSG_AUDIO_CODEC_INFO, false);
}

u32 MediaCliDeserializeVideoInfoResp(const TagMsgBlock *reply, NuvzOrizaVideoCodecCapability *caps, u32 maxCount)
{
    return DeserializeInfoResp(reply, caps, maxCount, kVideoInfo);
}

u32 MediaCliDeserializeAudioInfoResp(const TagMsgBlock *reply, NuvzOrizaAudioCodecCapability *caps, u32 maxCount)
{
    return DeserializeInfoResp(reply, caps, maxCount, kAudioInfo);
}

u32 NuvzOrizaGetVideoCodecCapabilities(NuvzOrizaVideoCodecCapability *caps, u32 maxCount)
{
    MEDIA_CLI_NOTE();
    return FetchCapabilities(MEDIA_MSG_VIDEO_CODEC_INFO, caps, maxCount, "capabilities is null ptr.",
                             MediaCliDeserializeVideoInfoResp);
}

u32 NuvzOrizaGetAudioCodecCapabilities(NuvzOrizaAudioCodecCapability *caps, u32 maxCount)
{
    MEDIA_CLI_NOTE();
    return FetchCapabilities(MEDIA_MSG_AUDIO_CODEC_INFO, caps, maxCount, "param is null ptr.",
                             MediaCliDeserializeAudioInfoResp);
}

u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32 videoCodecType, NuvzOrizaVideoCodecInfo *info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("codecInfo is null ptr.");
        return NUVI_MEDIA_OK;
    }
    MediaCliReply reply;
    if (SendCodecInfo(MEDIA_MSG_VIDEO_CODEC_INFO, reply) != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed!");
        return NUVI_MEDIA_OK;
    }
    auto codec = MediaCliCodecTypeByVideoCodec.find(videoCodecType);
    if (codec == MediaCliCodecTypeByVideoCodec.end()) {
        MEDIA_CLI_ERR("codecType %u is invalid", videoCodecType);
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    if (!ParseReply(reply.Block(), json)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    return FillSoftHardInfo(json, codec->second, videoCodecType, *info);
}

u32 NuvzOrizaGetVideoCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length)
{
    MEDIA_CLI_NOTE();
    (void)type;
    (void)buffer;
    (void)length;
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaGetAudioCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length)
{
    MEDIA_CLI_NOTE();
    (void)type;
    (void)buffer;
    (void)length;
    return NUVI_MEDIA_OK;
}
