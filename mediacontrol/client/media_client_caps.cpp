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
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "GetJsonValue failed");
        return false;
    }
    const char *text = static_cast<const char *>(reply->data);
    const void *end = memchr(text, '\0', reply->dataLen);
    if (end == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "reply text is not terminated, len:%u", reply->dataLen);
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "GetJsonValue failed");
        return false;
    }
    std::string body(text, static_cast<size_t>(static_cast<const char *>(end) - text));
    if (GetJsonValue(body, json) != 0) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "GetJsonValue failed");
        return false;
    }
    return true;
}

/* Sends a codec information request; on 0, *reply is released by the caller. */
u32 SendCodecInfo(u32 msgId, TagMsgBlock **reply)
{
    return MediaCliSendSync(msgId, kEmptyText, sizeof(kEmptyText), reply);
}

u32 CountCodecs(u32 msgId, bool logCode)
{
    TagMsgBlock *reply = nullptr;
    u32 ret = SendCodecInfo(msgId, &reply);
    if (ret != NUVI_MEDIA_OK) {
        if (logCode) {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg err, ret %#x.", ret);
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg failed! ret:%#x!", ret);
        } else {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg failed!");
        }
        return 0;
    }
    MediaJson json;
    bool parsed = ParseReply(reply, json);
    (void)OsMsgSynRespFree(reply);
    if (!parsed) {
        return 0;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capInfoJson is not an array.");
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
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "invalid codecType %#x", protocol);
        break;
    }
}

void FillFec(const MediaJson &element, NuvzOrizaVideoProtocolCapability &entry)
{
    if (!element.IsMember("fecs")) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "no member named \"fecs\"");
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
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capaJson is not an array");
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
    if (!capability.IsArray()) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capaJson is not an array");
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
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "SampleRates is not an array.");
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
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "codecInfo is not an array.");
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
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capaJson is not an array");
    } else {
        for (u32 i = 0; i < capability.Size() && found == nullptr; ++i) {
            const MediaJson &element = capability[static_cast<int32_t>(i)];
            if (element["videoCodecType"].AsUInt() == videoCodecType) {
                found = &element;
            }
        }
    }
    if (found == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "DeserializeVideoCapabilityInfo failed.");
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

}  // namespace

u32 NuvzOrizaGetVideoCodecCapabilityNumber(void)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    return CountCodecs(MEDIA_MSG_VIDEO_CODEC_INFO, true);
}

u32 NuvzOrizaGetAudioCodecCapabilityNumber(void)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    return CountCodecs(MEDIA_MSG_AUDIO_CODEC_INFO, false);
}

u32 MediaCliDeserializeVideoInfoResp(const TagMsgBlock *reply, NuvzOrizaVideoCodecCapability *caps, u32 maxCount)
{
    if (caps == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capabilities is nullptr");
        return 0;
    }
    MediaJson json;
    if (!ParseReply(reply, json)) {
        return 0;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "codecInfo is not an array.");
        return 0;
    }
    const u32 count = maxCount < json.Size() ? maxCount : json.Size();
    for (u32 i = 0; i < count; ++i) {
        const MediaJson &element = json[static_cast<int32_t>(i)];
        caps[i].codecType = element["codecType"].AsInt();
        if (!DeserializeVideoCapabilityInfo(element["capabilityInfo"], caps[i])) {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "DeserializeVideoCapabilityInfo failed.");
            return 0;
        }
    }
    return count;
}

u32 MediaCliDeserializeAudioInfoResp(const TagMsgBlock *reply, NuvzOrizaAudioCodecCapability *caps, u32 maxCount)
{
    if (caps == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capabilities is nullptr.");
        return 0;
    }
    MediaJson json;
    if (!ParseReply(reply, json)) {
        return 0;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "get key codecInfo failed.");
        return 0;
    }
    const u32 count = maxCount < json.Size() ? maxCount : json.Size();
    for (u32 i = 0; i < count; ++i) {
        const MediaJson &element = json[static_cast<int32_t>(i)];
        caps[i].codecType = element["codecType"].AsInt();
        if (!DeserializeAudioCapabilityInfo(element["capabilityInfo"], caps[i])) {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "DeserializeAudioCapabilityInfo failed.");
            return 0;
        }
    }
    return count;
}

u32 NuvzOrizaGetVideoCodecCapabilities(NuvzOrizaVideoCodecCapability *caps, u32 maxCount)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    if (caps == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "capabilities is null ptr.");
        return 0;
    }
    TagMsgBlock *reply = nullptr;
    if (SendCodecInfo(MEDIA_MSG_VIDEO_CODEC_INFO, &reply) != NUVI_MEDIA_OK) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg failed!");
        return 0;
    }
    u32 filled = MediaCliDeserializeVideoInfoResp(reply, caps, maxCount);
    (void)OsMsgSynRespFree(reply);
    return filled;
}

u32 NuvzOrizaGetAudioCodecCapabilities(NuvzOrizaAudioCodecCapability *caps, u32 maxCount)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    if (caps == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "param is null ptr.");
        return 0;
    }
    TagMsgBlock *reply = nullptr;
    if (SendCodecInfo(MEDIA_MSG_AUDIO_CODEC_INFO, &reply) != NUVI_MEDIA_OK) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg failed!");
        return 0;
    }
    u32 filled = MediaCliDeserializeAudioInfoResp(reply, caps, maxCount);
    (void)OsMsgSynRespFree(reply);
    return filled;
}

u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32 videoCodecType, NuvzOrizaVideoCodecInfo *info)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    if (info == nullptr) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "codecInfo is null ptr.");
        return NUVI_MEDIA_OK;
    }
    TagMsgBlock *reply = nullptr;
    if (SendCodecInfo(MEDIA_MSG_VIDEO_CODEC_INFO, &reply) != NUVI_MEDIA_OK) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "send msg failed!");
        return NUVI_MEDIA_OK;
    }
    u32 result = NUVI_MEDIA_ERR_PARAM;
    auto codec = MediaCliCodecTypeByVideoCodec.find(videoCodecType);
    MediaJson json;
    if (codec == MediaCliCodecTypeByVideoCodec.end()) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, "codecType %u is invalid", videoCodecType);
    } else if (ParseReply(reply, json)) {
        result = FillSoftHardInfo(json, codec->second, videoCodecType, *info);
    }
    (void)OsMsgSynRespFree(reply);
    return result;
}

u32 NuvzOrizaGetVideoCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    (void)type;
    (void)buffer;
    (void)length;
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaGetAudioCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length)
{
    InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS);
    (void)type;
    (void)buffer;
    (void)length;
    return NUVI_MEDIA_OK;
}
