/*
 * Codec parameter requests: each call turns a caller's record into JSON text
 * and hands it to one codec control of the stream through the stream's
 * set-parameter request (media_client_stream.cpp). The key names and value
 * kinds are what the codec modules read; the numbers are the caller's,
 * passed through.
 */
#include "media_client_codec.h"

#include <string.h>

#include <string>

#include "media_client_internal.h"
#include "media_client_stream.h"
#include "media_client_tables.h"
#include "media_json.h"
#include "media_utils.h"

#define MEDIA_CLI_SOURCE "media_client_msg_codec"

namespace {

const int kVideoCodecTypeDefault = 8;
const int kVideoCodecTypeH263 = 0;

struct ProfileCodecType {
    i32 profile;
    int codecType;
};
/* H.264 profile → codec type; other profiles keep the default. */
const ProfileCodecType kH264CodecTypes[] = { { 66, 1 }, { 77, 2 }, { 100, 3 } };
/* H.265 profile → codec type. */
const ProfileCodecType kH265CodecTypes[] = { { 1, 4 }, { 2, 5 }, { 3, 6 } };

void SerializeH263(const NuvzOrizaVideoCodecParam &param, MediaJson &element)
{
    element["multiGobMode"] = MediaJson(param.fmt.h263.multiGobMode != 0);
    element["auxFmt"] = MediaJson(static_cast<int>(param.fmt.h263.auxFmt));
    element["codecType"] = MediaJson(kVideoCodecTypeH263);
}

/* The level and profile of H.264 and H.265, and the codec type of a known profile. */
template <size_t N>
void SerializeH26x(const NuvzOrizaVideoCodecParam &param, const ProfileCodecType (&codecTypes)[N], MediaJson &element)
{
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "level %d, profile %d", static_cast<int>(param.fmt.h26x.maxLevel),
                  static_cast<int>(param.fmt.h26x.profile));
    element["maxLevel"] = MediaJson(static_cast<int>(param.fmt.h26x.maxLevel));
    element["profile"] = MediaJson(static_cast<int>(param.fmt.h26x.profile));
    for (const ProfileCodecType &row : codecTypes) {
        if (row.profile == param.fmt.h26x.profile) {
            element["codecType"] = MediaJson(row.codecType);
        }
    }
}

void SerializeH264(const NuvzOrizaVideoCodecParam &param, MediaJson &element)
{
    SerializeH26x(param, kH264CodecTypes, element);
    element["packetMode"] = MediaJson(static_cast<int>(param.fmt.h26x.packetMode));
}

void SerializeH265(const NuvzOrizaVideoCodecParam &param, MediaJson &element)
{
    SerializeH26x(param, kH265CodecTypes, element);
}

void SerializeQuality(const NuvzOrizaVideoCodecParam &param, MediaJson &element)
{
    element["compQuality"] = MediaJson(param.fmt.compQuality);
}

/* Format-specific members, indexed by NuvzOrizaVideoFormat. */
void (*const kVideoFormatSerializers[])(const NuvzOrizaVideoCodecParam &, MediaJson &) = {
    SerializeH263,
    SerializeH264,
    SerializeH265,
    SerializeQuality,
};
const u32 kVideoFormatCount = sizeof(kVideoFormatSerializers) / sizeof(kVideoFormatSerializers[0]);

void SerializeVideoElement(const NuvzOrizaVideoCodecParam &param, MediaJson &element)
{
    element["codecType"] = MediaJson(kVideoCodecTypeDefault);
    element["bitRate"] = MediaJson(static_cast<int>(param.bitRate));
    element["frameRate"] = MediaJson(static_cast<int>(param.frameRate));
    element["payload"] = MediaJson(static_cast<int>(param.payload));
    element["effectPriority"] = MediaJson(static_cast<int>(param.effectPriority));
    element["dtFmtCap"] = MediaJson(static_cast<unsigned long>(param.dtFmtCap));
    element["resolution"]["width"] = MediaJson(static_cast<int>(param.width));
    element["resolution"]["height"] = MediaJson(static_cast<int>(param.height));
    element["isSvc"] = MediaJson(param.isSvc != 0);
    element["codecDeviceType"] = MediaJson(static_cast<int>(param.codecDeviceType));
    if (param.format < kVideoFormatCount) {
        kVideoFormatSerializers[param.format](param, element);
    }
}

void SerializeAudioElement(const NuvzOrizaAudioCodecParam &param, MediaJson &element)
{
    MediaJson &info = element["codecInfo"];
    info["codecType"] = MediaJson(static_cast<int>(param.format));
    info["bitrate"] = MediaJson(static_cast<int>(param.bitrate));
    info["sample"] = MediaJson(static_cast<int>(MediaCliSampleRateIndex(static_cast<u32>(param.sampleRate))));
    info["payload"] = MediaJson(static_cast<int>(param.payload));
    info["channels"] = MediaJson(static_cast<int>(param.channels));
    info["volumeEnable"] = MediaJson(param.volumeEnable != 0);
    info["zovEveEnable"] = MediaJson(param.zovEveEnable != 0);
    info["doaFlag"] = MediaJson(param.doaFlag != 0);
    switch (param.format) {
        case NUVZ_AUDIO_FORMAT_AACLD: {
            MediaJson &aacld = element["aacld"];
            aacld["subFrameNum"] = MediaJson(param.fmt.aacld.subFrameNum);
            aacld["packetMode"] = MediaJson(static_cast<int>(param.fmt.aacld.packetMode));
            aacld["latmBandMode"] = MediaJson(static_cast<int>(param.fmt.aacld.latmBandMode));
            aacld["brMode"] = MediaJson(static_cast<int>(param.fmt.aacld.brMode));
            aacld["windowType"] = MediaJson(static_cast<int>(param.fmt.aacld.windowType));
            break;
        }
        case NUVZ_AUDIO_FORMAT_OPUS:
            element["opus"]["version"] = MediaJson(static_cast<int>(param.fmt.opus.version));
            element["opus"]["minRate"] = MediaJson(static_cast<int>(param.fmt.opus.minRate));
            break;
        case NUVZ_AUDIO_FORMAT_G7221C:
            element["g7221c"]["seqence"] = MediaJson(static_cast<int>(param.fmt.g7221c.sequence));
            break;
        default:
            break;
    }
}

/* {"capArray": [one element per record]} to the control mediaType of the
 * stream; too many records are refused with NUVI_MEDIA_ERR_PARAM.
 * serializerName names the record kind in the log. */
template <typename Record>
u32 SetCodecParams(u32 streamId, u32 mediaType, const Record *params, u32 count,
                   void (*serializeElement)(const Record &, MediaJson &), const char *serializerName)
{
    if (count > NUVZ_CODEC_PARAM_MAX_COUNT) {
        MEDIA_CLI_ERR("Input size:%u is error!", count);
        MEDIA_CLI_ERR("%s [%#x] failed.", serializerName, mediaType);
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    MediaJson &list = json["capArray"];
    for (u32 i = 0; i < count; ++i) {
        serializeElement(params[i], list[static_cast<int32_t>(i)]);
    }
    return MediaCliStreamSetJson(streamId, mediaType, json);
}

u32 SetVideoCodecParams(u32 streamId, u32 mediaType, const NuvzOrizaVideoCodecParam *params, u32 count)
{
    return SetCodecParams(streamId, mediaType, params, count, SerializeVideoElement, "SerializeVideoCodecParam");
}

u32 SetAudioCodecParams(u32 streamId, u32 mediaType, const NuvzOrizaAudioCodecParam *params, u32 count)
{
    return SetCodecParams(streamId, mediaType, params, count, SerializeAudioElement, "SerializeAudioCodecParam");
}

/* The codec media type of the stream's type, or false when it has none. */
bool CodecTypeOfStream(u32 streamId, u32 &codecType)
{
    const u32 streamType = streamId & NUVZ_STREAM_TYPE_MASK;
    auto it = MediaCliCodecTypeByStreamType.find(streamType);
    if (it == MediaCliCodecTypeByStreamType.end()) {
        MEDIA_CLI_ERR("invalid streamType %#x", streamType);
        return false;
    }
    codecType = it->second;
    return true;
}

/* The FEC kind index whose bit is fecBit; false when none is. */
bool FecIndexOfBit(u32 fecBit, u32 &index)
{
    for (u32 i = 0; i < MediaCliVideoFecBits.size(); ++i) {
        auto it = MediaCliVideoFecBits.find(i);
        if (it != MediaCliVideoFecBits.end() && it->second == fecBit) {
            index = i;
            return true;
        }
    }
    return false;
}

void SerializeVideoFeature(const NuvzOrizaVideoFeature &feature, MediaJson &json)
{
    const u32 *words = feature.value.words;
    switch (feature.kind) {
        case NUVZ_VIDEO_FEATURE_FEC: {
            u32 index = 0;
            if (FecIndexOfBit(words[0], index)) {
                json["fec"] = MediaJson(static_cast<int>(index));
            }
            break;
        }
        case NUVZ_VIDEO_FEATURE_SLICE_MODE:
            json["sliceMode"] = MediaJson(static_cast<int>(static_cast<i32>(words[0])));
            break;
        case NUVZ_VIDEO_FEATURE_EFFECT_PRIORITY:
            json["effectPriority"] = MediaJson(static_cast<int>(static_cast<i32>(words[0])));
            break;
        case NUVZ_VIDEO_FEATURE_MAX_FRAME_RATE:
            json["maxFrameRate"] = MediaJson(words[0]);
            break;
        case NUVZ_VIDEO_FEATURE_MOUSE:
            json["frameRate"] = MediaJson(words[0]);
            json["mouseShape"] = MediaJson(words[1]);
            json["outputEngNo"] = MediaJson(words[2]);
            break;
        case NUVZ_VIDEO_FEATURE_MOUSE_INDEPENDENT:
            json["isMouseIndependent"] = MediaJson(feature.value.flag != 0);
            break;
        default:
            break;
    }
}

void SerializeAudioFeature(const NuvzOrizaAudioFeature &feature, MediaJson &json)
{
    switch (feature.kind) {
        case NUVZ_AUDIO_FEATURE_FEC: {
            MediaJson &fec = json["fec"];
            fec["enable"] = MediaJson(feature.value.fec.enable != 0);
            fec["version"] = MediaJson(static_cast<int>(feature.value.fec.version));
            fec["payload"] = MediaJson(static_cast<int>(feature.value.fec.payload));
            break;
        }
        case NUVZ_AUDIO_FEATURE_JITTER:
            json["jitNum"] = MediaJson(feature.value.jitNum);
            break;
        case NUVZ_AUDIO_FEATURE_DELAY:
            json["delayEnable"] = MediaJson(feature.value.delayEnable != 0);
            break;
        case NUVZ_AUDIO_FEATURE_GAIN:
            json["gain"] = MediaJson(static_cast<int>(feature.value.gain));
            break;
        case NUVZ_AUDIO_FEATURE_WATER_MARK: {
            json["waterMark"] = MediaJson(MediaCliFieldText(feature.value.waterMark, sizeof(feature.value.waterMark)));
            break;
        }
        default:
            break;
    }
}

}  // namespace

u32 NuvzOrizaSetVideoEncoderParam(u32 streamId, const NuvzOrizaVideoCodecParam *param)
{
    MEDIA_CLI_NOTE();
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "size of NuvzOrizaVideoCodecParam is %u",
                  static_cast<u32>(sizeof(NuvzOrizaVideoCodecParam)));
    if (param == nullptr) {
        MEDIA_CLI_ERR("param is null ptr.");
        return NUVI_MEDIA_ERR_PARAM;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "format %u, bitrate %d, fmrate %d, payload %d, imageQuality %d, dtFmtCap %llu",
                  param->format, static_cast<int>(param->bitRate), static_cast<int>(param->frameRate),
                  static_cast<int>(param->payload), static_cast<int>(param->effectPriority),
                  static_cast<unsigned long long>(param->dtFmtCap));
    if (streamId == NUVZ_STREAM_ID_INVALID) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    return SetVideoCodecParams(streamId, NUVZ_CODEC_VIDEO_ENC, param, 1);
}

u32 NuvzOrizaSetVideoDecoderParam(u32 streamId, const NuvzOrizaVideoCodecParam *params, u32 count)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(params, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    return SetVideoCodecParams(streamId, NUVZ_CODEC_VIDEO_DEC, params, count);
}

u32 NuvzOrizaSetVideoEncoderParamEx(u32 streamId, const NuvzOrizaVideoEncoderParamEx *param)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(param, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    json["lineBdw"] = MediaJson(param->lineBandwidth);
    json["flowCtrlMode"] = MediaJson(static_cast<int>(param->flowCtrlMode));
    json["rcMode"] = MediaJson(static_cast<int>(param->rcMode));
    /* Numbers, not booleans: the encoder reads them as such. */
    json["skipFrame"] = MediaJson(static_cast<unsigned int>(param->skipFrame));
    json["surperFr"] = MediaJson(static_cast<unsigned int>(param->superFrame));
    json["auxDelay"] = MediaJson(static_cast<unsigned int>(param->auxDelay));
    json["scaleMode"] = MediaJson(param->scaleMode);
    return MediaCliStreamSetJson(streamId, NUVZ_CODEC_VIDEO_ENC, json);
}

u32 NuvzOrizaSetVideoDecoderParamEx(u32 streamId, const u64 *winHandle)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(winHandle, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    json["winHandle"] = MediaJson(static_cast<unsigned long>(*winHandle));
    return MediaCliStreamSetJson(streamId, NUVZ_CODEC_VIDEO_DEC, json);
}

u32 NuvzOrizaSetAudioEncoderParam(u32 streamId, const NuvzOrizaAudioCodecParam *param)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(param, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    return SetAudioCodecParams(streamId, NUVZ_CODEC_AUDIO_ENC, param, 1);
}

u32 NuvzOrizaSetAudioDecoderParam(u32 streamId, const NuvzOrizaAudioCodecParam *params, u32 count)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(params, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    return SetAudioCodecParams(streamId, NUVZ_CODEC_AUDIO_DEC, params, count);
}

u32 NuvzOrizaSetVideoFeature(u32 streamId, const NuvzOrizaVideoFeature *feature)
{
    MEDIA_CLI_NOTE();
    if (feature == nullptr) {
        MEDIA_CLI_ERR("features is null ptr.");
        return NUVI_MEDIA_ERR_PARAM;
    }
    u32 codecType = 0;
    if (!CodecTypeOfStream(streamId, codecType)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    SerializeVideoFeature(*feature, json);
    return MediaCliStreamSetJson(streamId, codecType, json);
}

u32 NuvzOrizaSetAudioFeature(u32 streamId, const NuvzOrizaAudioFeature *feature)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(feature, "codecFeature is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    u32 codecType = 0;
    if (!CodecTypeOfStream(streamId, codecType)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    SerializeAudioFeature(*feature, json);
    return MediaCliStreamSetJson(streamId, codecType, json);
}

u32 NuvzOrizaSetCaptureRegion(u32 streamId, const NuvzOrizaCaptureRegion *region)
{
    MEDIA_CLI_NOTE();
    if (region == nullptr) {
        MEDIA_CLI_ERR("param is null ptr.");
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    json["paramName"] = MediaJson("CaptureRegion");
    json["x"] = MediaJson(static_cast<int>(region->x));
    json["y"] = MediaJson(static_cast<int>(region->y));
    json["width"] = MediaJson(static_cast<int>(region->width));
    json["height"] = MediaJson(static_cast<int>(region->height));
    /* The cursor codec's answer is not awaited; a failed set is only logged. */
    (void)MediaCliStreamSetJson(streamId, NUVZ_CODEC_CURSOR, json);
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaGetVideoCodecRealParam(void)
{
    MEDIA_CLI_NOTE();
    return NUVI_MEDIA_FAIL;
}

u32 NuvzOrizaGetAudioCodecRealParam(void)
{
    MEDIA_CLI_NOTE();
    return NUVI_MEDIA_FAIL;
}
