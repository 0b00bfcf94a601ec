// DOVI media: the DOVI block's records, its received video and audio
// streams, the virtual-camera stream, and the cast operations for DOVI codec,
// feature and device descriptions.
//
// The DOVI video record holds, from its payload field on, the decoder
// description (CastVideoCodecParam) that CastSetVideoDecParam reads. The
// record's own profile, level, size and frame-rate words share that storage,
// so the common capabilities go to the block's second capability area
// (doviVideoCaps) and only the words outside the description (protocol,
// average data rate, anti-loss type) are written into the record.
//
// Called from the session's DOVI code (virtual devices' threads, the timer
// thread of the no-media check); the block has no lock of its own.
#include "pc_media_dovi.h"

#include <limits.h>

#include <cstring>
#include <memory>
#include <string>

#include "media_client_stream.h"
#include "om_cust_util.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_util.h"
#include "pc_media_channel.h"
#include "pc_media_codec.h"
#include "secbnd.h"

// A macro, not a function, so that __LINE__ expands at the call site and each log entry carries
// the line that reported it.
#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

// The two formats for which WriteCameraCaps takes over the profile and level of the request.
constexpr u32 kFormatH264 = 1;
constexpr u32 kFormatH265 = 2;
constexpr u32 kDoviProtocol = 0;
constexpr u32 kFeatureFec = NUVZ_VIDEO_FEATURE_FEC;
// Selectors of CastCreatDOVIStream: 0 asks for both streams, 1 for video alone, 2 for audio alone.
constexpr u32 kCastTypeAll = 0;
constexpr u32 kCastTypeVideo = 1;
constexpr u32 kCastTypeAudio = 2;

// Logs the missing block itself, so callers only test for null and return their own error code.
// The pointer starts as null, so a getter that leaves it untouched also counts as "no block".
ProjectionClientMediaBasic *DoviBlock()
{
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetDoviBlock(&block);
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI] doviBasic null");
    }
    return block;
}

// Takes a copy of the bytes that start at payloadType and run on over the fields behind it.
// Changes to the copy reach the record only through WriteDesc.
CastVideoCodecParam ReadDesc(const MediaChanParams &record)
{
    CastVideoCodecParam desc;
    std::memcpy(&desc, &record.payloadType, sizeof(desc));
    return desc;
}

// Replaces the whole description at once. Start from ReadDesc when only some fields change,
// otherwise the remaining ones are overwritten with whatever the local copy holds.
void WriteDesc(MediaChanParams &record, const CastVideoCodecParam &desc)
{
    std::memcpy(&record.payloadType, &desc, sizeof(desc));
}

// Maps a stream kind to its record inside the block; the pointer stays owned by the block.
// Received audio lives in thirdChannelParams. Any other kind gives null, which callers must test.
MediaChanParams *DoviRecord(ProjectionClientMediaBasic &dovi, u32 kind)
{
    switch (kind) {
    case WIRELESS_MEDIA_DOVI_VIDEO:
        return &dovi.vidChannelParams;
    case WIRELESS_MEDIA_DOVI_AUDIO:
        return &dovi.thirdChannelParams;
    default:
        return nullptr;
    }
}

// The default picture below the install folder: the configuration root is
// "<install>/config/", and the picture lies in its "video/" folder.
bool DefaultPicPath(std::string *path)
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    // The scan is bounded by PATH_MAX, and a null root is turned into length 0, so the next test
    // rejects null and empty roots alike.
    size_t length = cfg != nullptr ? strnlen(cfg, PATH_MAX) : 0;
    // Leaves room for the added slash, the picture's relative name and the terminator, which
    // sizeof already counts. For example, with PATH_MAX 4096 and a 20-byte constant, the longest
    // accepted root is 4074 characters, giving a path of at most 4074 + 1 + 19 = 4094.
    if (length == 0 || length >= PATH_MAX - sizeof(PC_DOVI_DEFAULT_PIC_IN_CFG) - 1) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI] default picture path unknown");
        return false;
    }
    path->assign(cfg, length);
    // The root may come with or without its final slash; back() is valid here because length 0 was
    // rejected above.
    if (path->back() != '/') {
        path->push_back('/');
    }
    path->append(PC_DOVI_DEFAULT_PIC_IN_CFG);
    return true;
}

// Read, modify, write: the description is copied out, the requested fields are replaced, and the
// result is stored back, so description fields not named here keep their earlier values.
void WriteCameraCaps(ProjectionClientMediaBasic &dovi, const ProjectionDoviReqInfo &rec)
{
    MediaChanParams &video = dovi.vidChannelParams;
    CastVideoCodecParam desc = ReadDesc(video);
    desc.format = rec.codecType;
    // For any other format the profile and level of the request are ignored and the values already
    // in the description stay.
    if (rec.codecType == kFormatH264 || rec.codecType == kFormatH265) {
        desc.profile = rec.profile;
        desc.level = rec.level;
    }
    desc.width = rec.width;
    desc.height = rec.height;
    MEDIA_LOG(PC_LOG_INFO, "[DOVI_TEST] height= %u", desc.height);
    desc.bitRate = rec.bandWidth;
    desc.frameRate = rec.frameRate;
    desc.packetization = 1;
    WriteDesc(video, desc);
    // Written straight to the record because this word lies outside the description.
    // ProjectionClientSetDoviCommonCaps sets the same word, so the later of the two calls decides.
    video.antiLossType = rec.fecs;
}

// Format, rate, channels and the PCM flag come from the request, while bit rate and payload type
// are fixed constants that the request cannot change.
void WriteMicCaps(ProjectionClientMediaBasic &dovi, const ProjectionDoviReqInfo &rec)
{
    DoviAudioDesc &audio = dovi.doviAudioDesc;
    const ProjectionDoviAudioParam &mic = rec.audioEncode;
    audio.isPCM = mic.isPCMData;
    audio.zovEVE = mic.zovEVE;
    audio.format = mic.codecType;
    audio.bitRate = PC_DOVI_AUDIO_BITRATE;
    audio.sampleRate = mic.sampleRate;
    audio.payloadType = PC_DOVI_AUDIO_PAYLOAD;
    audio.channels = mic.channels;
    MEDIA_LOG(PC_LOG_INFO, "<DOVI> WriteDoviCapsParam MIC format: %u, channels: %u, sample: %u, isPCM: %u,",
              audio.format, audio.channels, audio.sampleRate, audio.isPCM);
    MEDIA_LOG(PC_LOG_INFO, "<DOVI> WriteDoviCapsParam MIC bitrate: %u, payload: %u", audio.bitRate,
              audio.payloadType);
}

} // namespace

// Stores a request's camera or microphone settings in the block; nothing is sent to a stream here.
// A type that is neither of the two changes nothing and still returns 0, so 0 does not prove that
// something was stored.
u32 WriteDoviCapsParam(u32 type, const ProjectionDoviReqInfo *record)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    if (record == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "Null ptr. \r\n");
        return 1;
    }
    if (type == PC_DOVI_CAPS_CAMERA) {
        WriteCameraCaps(*dovi, *record);
    } else if (type == PC_DOVI_CAPS_MIC) {
        WriteMicCaps(*dovi, *record);
    }
    return 0;
}

// Copies the global video capabilities into the block. Both sources are fetched before anything is
// written, so a failure leaves the block unchanged. The getter is called directly, not through
// DoviBlock, so that one message covers either missing source.
u32 ProjectionClientSetDoviCommonCaps(void)
{
    ProjectionClientMediaBasic *dovi = nullptr;
    ProjectionClientGetDoviBlock(&dovi);
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (dovi == nullptr || cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "doviBasic or proClientCfg is null");
        return 1;
    }
    const ProjectionClientVideoCaps &common = cfg->commonVideoCaps;
    MediaChanParams &video = dovi->vidChannelParams;
    video.protocol = kDoviProtocol;
    video.uiAvgDataRate = common.bandwidth;
    video.antiLossType = common.fec;
    // Cleared as a whole first, so that fields not assigned below read as zero instead of keeping
    // values from an earlier call.
    DoviVideoCapsArea &area = dovi->doviVideoCaps;
    (void)memset_s(&area, sizeof(area), 0, sizeof(area));
    area.payloadType = PC_DOVI_COMMON_PAYLOAD;
    area.profile = common.profile;
    area.level = common.level;
    area.width = common.width;
    area.height = common.height;
    area.frameRate = common.frameRate;
    area.bandwidth = common.bandwidth;
    area.ptNum = 1;
    MEDIA_LOG(PC_LOG_INFO, "[DOVI] ZirCM_SetDoviCommonCaps done, pro:%d, w: %u, h: %u, fps: %u, bw: %u, ptNum: %u.",
              static_cast<int>(area.profile), area.width, area.height, area.frameRate, area.bandwidth, area.ptNum);
    return 0;
}

// Creates and starts the received stream of the given kind from the parameters already in its
// record, so these must be filled in first. PC_DOVI_NO_BLOCK tells a missing block apart from the
// other failures, which return 1.
u32 ProjectionClientOpenDoviChannel(u32 kind)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return PC_DOVI_NO_BLOCK;
    }
    MediaChanParams *record = DoviRecord(*dovi, kind);
    if (record == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI] streamType %d not support!", static_cast<int>(kind));
        return 1;
    }
    u32 ret = CreateAndStartStream(kind, record);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI] ProjectionClientOpenDoviChannel failed[%u]!", ret);
        // The stream may have been created before a later step failed; a valid id in the record
        // shows this, and it is then released. The result is dropped because the open is reported
        // as failed either way.
        if (record->streamId != PC_MEDIA_INVALID_ID) {
            (void)StopAndFreeStream(kind, record);
        }
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "open dec channel done");
    return 0;
}

// Closing is best effort: the result of the stop is only logged, and an unknown kind is passed
// over. Only a missing block gives a nonzero return.
u32 ProjectionClientCloseDoviChannel(u32 kind)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return PC_DOVI_NO_BLOCK;
    }
    MediaChanParams *record = DoviRecord(*dovi, kind);
    if (record != nullptr) {
        u32 ret = StopAndFreeStream(kind, record);
        MEDIA_LOG(PC_LOG_INFO, "[DOVI] StopAndFreeStream: streamType: %d, ret %d", static_cast<int>(kind),
                  static_cast<int>(ret));
    }
    return 0;
}

u32 ProjectionClientCreateDoviSession(void)
{
    return 0;
}

// Forgets the session id and does not touch the streams, which have to be closed separately.
// Repeating it is harmless: with 5 stored, the first call with 5 resets the id to 0, and a second
// call with 5 only logs that it was already deleted.
u32 ProjectionClientDeleteDoviSession(u32 id)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "[DOVI] Delete DOVI channel [In]");
    // 0 means "no session", so it is excluded first; otherwise an id of 0 would match an empty
    // slot. A different id leaves the current session alone.
    if (dovi->uzOrizaSessId != 0 && dovi->uzOrizaSessId == id) {
        MEDIA_LOG(PC_LOG_INFO, "[DOVI] Delete DOVI channel, Id: %u", id);
        dovi->uzOrizaSessId = 0;
        MEDIA_LOG(PC_LOG_INFO, "[DOVI] Delete DOVI channel [Out]");
    } else {
        MEDIA_LOG(PC_LOG_INFO, "[DOVI] Dovi channel had been deleted, id: %u", id);
    }
    return 0;
}

// Having no stream is an error here, unlike in StopAndFreeVirtualDisplayStream. When the free
// fails, its code is returned and the id is kept, so the call can be repeated.
u32 StopAndFreeVideoDecStream(void)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    MediaChanParams &video = dovi->vidChannelParams;
    if (video.streamId == PC_MEDIA_INVALID_ID) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI] invalid vid dec stream");
        return 1;
    }
    NuvzOrizaStopStream(video.streamId);
    u32 ret = NuvzOrizaFreeStream(video.streamId);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI+> NuvzOrizaFreeStream Wire failed:%d", static_cast<int>(ret));
    } else {
        // A freed stream is no stream: a later open creates a new one.
        video.streamId = PC_MEDIA_INVALID_ID;
    }
    return ret;
}

// Feeds the virtual camera from the received video by forking the video record's stream, so that
// stream has to exist before this call.
u32 CreatAndStartVirtualDisplayStream(void)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI+> CreatAndStartVirtualDisplayStream in");
    u32 source = dovi->vidChannelParams.streamId;
    u32 stream = PC_MEDIA_INVALID_ID;
    u32 ret = NuvzOrizaCreateForkStreamFromStreamId(source, PC_MEDIA_STREAM_VCAM_TRANS, &stream);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> create fork display stream failed, ret %#x, streamIdIn: %#x, streamIdOut: %#x",
                  ret, source, stream);
        return 1;
    }
    // Stored before the start, so that StopAndFreeVirtualDisplayStream can still release the
    // stream if starting it fails.
    dovi->virtualStreamId = stream;
    ret = NuvzOrizaStartStream(stream);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> start fork display stream failed, ret %#x, streamId %#x", ret, stream);
        return 1;
    }
    return 0;
}

// Releases whichever stream virtualStreamId holds, the fork or the picture stream. Having none
// counts as success, so it can be called without checking first.
u32 StopAndFreeVirtualDisplayStream(void)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    u32 stream = dovi->virtualStreamId;
    if (stream == PC_MEDIA_INVALID_ID) {
        return 0;
    }
    NuvzOrizaStopStream(stream);
    u32 ret = NuvzOrizaFreeStream(stream);
    MEDIA_LOG(PC_LOG_INFO, "free virtual stream %#x ret %d", stream, static_cast<int>(ret));
    // Reset even when the free failed: the caller gets the code, but a second call finds no stream
    // and returns 0.
    dovi->virtualStreamId = PC_MEDIA_INVALID_ID;
    return ret;
}

// Feeds the virtual camera from a still picture instead of received video. It shares
// virtualStreamId with CreatAndStartVirtualDisplayStream, so free the current virtual stream
// before switching from one to the other, or its id is overwritten.
u32 CreateAndStartVirtualPicStream(void)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI+> CreateAndStartVirtualPicStream begin");
    u32 stream = PC_MEDIA_INVALID_ID;
    u32 ret = NuvzOrizaCreateStreamFromSource(PC_MEDIA_DEVICE_VIRTUAL_IN, PC_MEDIA_STREAM_VCAM_TRANS, &stream);
    MEDIA_LOG(PC_LOG_INFO, "<DOVI+> NuvzOrizaCreateStreamFromSource streamId %#x ret:%u", stream, ret);
    if (ret != 0) {
        return 1;
    }
    // From here on a failure returns 1 with the stream still recorded; the caller releases it
    // through StopAndFreeVirtualDisplayStream.
    dovi->virtualStreamId = stream;
    std::string path;
    if (!DefaultPicPath(&path)) {
        return 1;
    }
    Json::Value root(Json::objectValue);
    root["picPath"] = path;
    std::string text = JsonCompactText(root);
    MEDIA_LOG(PC_LOG_INFO, "<DOVI+> CreateAndStartVirtualPicStream picPathJson=%s", text.c_str());
    // The picture is handed over before the start, so the stream already has its source when it
    // begins to run.
    ret = NuvzOrizaStreamSetParam(stream, PC_MEDIA_DEVICE_VIRTUAL_IN, text.c_str());
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI+> NuvzOrizaStreamSetParam failed:%u", ret);
        return 1;
    }
    ret = NuvzOrizaStartStream(stream);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI+> NuvzOrizaStartStream failed:%u", ret);
        return 1;
    }
    return 0;
}

// Sends the default picture to the existing virtual stream as a control command, without
// recreating the stream. The result of the control call is returned unchanged.
u32 SetVirtualCamDefaultImage(void)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    std::string path;
    if (!DefaultPicPath(&path)) {
        return 1;
    }
    Json::Value root(Json::objectValue);
    root["cmd"] = "SetDefaultImage";
    // Indexing the absent "param" member creates it as an object, giving
    // {"cmd":"SetDefaultImage","param":{"filePath":"..."}}.
    root["param"]["filePath"] = path;
    std::string text = JsonCompactText(root);
    u32 ret = NuvzOrizaStreamControl(dovi->virtualStreamId, text.c_str());
    MEDIA_LOG(PC_LOG_INFO, "SetDefaultImage %#x ret %d", dovi->virtualStreamId, static_cast<int>(ret));
    return ret;
}

// Only creates the streams; parameters and start are left to other calls. A record that already
// has a stream keeps it, so repeated calls are harmless. If audio fails after video was created,
// the video stream stays, and a repeat with type 0 tries only audio again. A type above 2 creates
// nothing and returns 0.
u32 CastCreatDOVIStream(u32 type)
{
    ProjectionClientMediaBasic *dovi = DoviBlock();
    if (dovi == nullptr) {
        return 1;
    }
    if (type == kCastTypeAll || type == kCastTypeVideo) {
        MediaChanParams &video = dovi->vidChannelParams;
        if (video.streamId == PC_MEDIA_INVALID_ID) {
            u32 stream = PC_MEDIA_INVALID_ID;
            u32 ret = NuvzOrizaCreateStream(PC_MEDIA_STREAM_VIDEO_DEC, &stream);
            if (ret != 0) {
                MEDIA_LOG(PC_LOG_ERR, "<DOVI> Cast creat video encode stream failed, ret = %d", static_cast<int>(ret));
                return 1;
            }
            // The record gets the id only after success, so a failed create leaves it marked as
            // having no stream.
            video.streamId = stream;
            MEDIA_LOG(PC_LOG_INFO, "<DOVI> Creat videoEncodeStream StreamId = %#x", stream);
        }
    }
    if (type == kCastTypeAll || type == kCastTypeAudio) {
        MediaChanParams &audio = dovi->thirdChannelParams;
        if (audio.streamId == PC_MEDIA_INVALID_ID) {
            u32 stream = PC_MEDIA_INVALID_ID;
            u32 ret = NuvzOrizaCreateStream(PC_MEDIA_STREAM_AUD_DEC, &stream);
            if (ret != 0) {
                MEDIA_LOG(PC_LOG_ERR, "<DOVI> Cast creat audio encode stream failed, ret = %d", static_cast<int>(ret));
                return 1;
            }
            audio.streamId = stream;
            MEDIA_LOG(PC_LOG_INFO, "<DOVI> Creat audioEncodeStream StreamId = %#x", stream);
        }
    }
    return 0;
}

// Builds the codec parameters for PCM or Opus and refuses everything else. Bit rate and payload
// type come from constants; only sample rate and channels are taken from the stream information.
// On an unsupported format the output has already been cleared.
u32 CastConvertAudioCodecParam(const CastAudioStreamInfo *info, NuvzOrizaAudioCodecParam *out)
{
    if (info == nullptr || out == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "Null ptr. \r\n");
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI> CastConvertAudioCodecParam format=%d", static_cast<int>(info->format));
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    // The PCM flag wins over the format field: with isPCM 1 and format Opus the result is PCM, and
    // the Opus version stays 0 from the clearing above.
    if (info->isPCM != 0) {
        out->format = PC_DOVI_PCM_FORMAT;
        out->payload = static_cast<i32>(PC_DOVI_PCM_PAYLOAD);
    } else if (info->format == NUVZ_AUDIO_FORMAT_OPUS) {
        out->format = info->format;
        out->payload = static_cast<i32>(PC_DOVI_AUDIO_PAYLOAD);
        out->fmt.opus.version = 1;
    } else {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> unsupported audio fmt, format:%d", static_cast<int>(info->format));
        return 1;
    }
    out->bitrate = static_cast<i32>(PC_DOVI_CAST_AUDIO_BITRATE);
    out->sampleRate = static_cast<i32>(info->sampleRate);
    out->channels = static_cast<i32>(info->channels);
    return 0;
}

// Converts the description and applies it to the stream named in it, as encoder or decoder
// depending on type. The library's own error code is only logged; callers see 0 or 1.
u32 CastSetAudioCodecParam(u32 type, const CastAudioStreamInfo *info)
{
    NuvzOrizaAudioCodecParam param;
    // Also the null check for info: it must succeed before info->streamId is read or param, which
    // is uninitialised until then, is used.
    u32 ret = CastConvertAudioCodecParam(info, &param);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> convert audio codec param failed, ret=%u", ret);
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI++> CastSetAudioCodecParam type:%u, payload:%u bitrate:%d sample:%d", type,
              static_cast<u32>(param.payload), param.bitrate, param.sampleRate);
    if (type == PC_DOVI_AUDIO_DEV_ENCODER) {
        ret = NuvzOrizaSetAudioEncoderParam(info->streamId, &param);
    } else if (type == PC_DOVI_AUDIO_DEV_DECODER) {
        ret = NuvzOrizaSetAudioDecoderParam(info->streamId, &param, 1);
    } else {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> invalid byom device type:%u", type);
        return 1;
    }
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> set audio codec param failed, ret=%u, streamId:%#x, deviceType:%u", ret,
                  info->streamId, type);
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI> set audio codec param success! deviceType: %u, streamId:%#x", type,
              info->streamId);
    return 0;
}

// Applies the listed features one by one. A feature that is refused is logged and the next one is
// still tried, so a return of 0 means the list was processed, not that each feature was accepted.
u32 CastSetVideoFeatureParam(const CastVideoStreamInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> videoStreamInfo is nullptr");
        return 1;
    }
    for (u32 i = 0; i < info->featureSize; ++i) {
        // featureSize comes from the caller, so the index is checked against the array's capacity.
        // With a size two above the limit, the features up to the limit are applied and the last
        // two are dropped.
        if (i >= PC_DOVI_VIDEO_FEATURE_MAX) {
            MEDIA_LOG(PC_LOG_ERR, "<DOVI> featureSize is error, index = %u, featureSize = %u", i, info->featureSize);
            break;
        }
        const NuvzOrizaVideoFeature &feature = info->features[i];
        if (feature.kind == kFeatureFec) {
            MEDIA_LOG(PC_LOG_INFO, "<DOVI> NuvzOrizaSetVideoFeature streamId = %#x, featureType = %d, value = %d",
                      info->streamId, static_cast<int>(feature.kind), static_cast<int>(feature.value.words[0]));
        }
        u32 ret = NuvzOrizaSetVideoFeature(info->streamId, &feature);
        if (ret != 0) {
            MEDIA_LOG(PC_LOG_ERR, "<DOVI> NuvzOrizaSetVideoFeature failed, streamId = %u, featureType = %d, ret = %d",
                      info->streamId, static_cast<int>(feature.kind), static_cast<int>(ret));
        }
    }
    MEDIA_LOG(PC_LOG_INFO, "<DOVI> CastSetVideoFeatureParam success, streamId = %#x", info->streamId);
    return 0;
}

// Expects text such as {"deviceType":1,"deviceNum":2,"deviceInfo":[...]} and accepts it only if
// its type equals deviceType. The outputs are written after the last check, so on false they keep
// their former contents.
bool CastDecodeDeviceJson(u32 deviceType, const char *text, Json::Value *array, u32 *count)
{
    if (text == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson deviceInfoStr is nullptr");
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value root;
    std::string errors;
    // newCharReader hands over ownership, and the smart pointer frees the reader on each of the
    // return paths.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    size_t length = std::strlen(text);
    // The object test has to come before the lookups by name below, since those are valid only on
    // an object or null value.
    if (!reader->parse(text, text + length, &root, &errors) || !root.isObject()) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson : Get pJson faild !");
        return false;
    }
    const Json::Value &type = root["deviceType"];
    // An absent member reads as null and fails this test, as do negative numbers, fractions and
    // strings, so asUInt below cannot fail on the conversion.
    if (!type.isUInt()) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson:decode deviceType error, deviceType is nullptr!");
        return false;
    }
    if (type.asUInt() != deviceType) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson:rootType != deviceType %d", static_cast<int>(deviceType));
        return false;
    }
    const Json::Value &num = root["deviceNum"];
    if (!num.isUInt()) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson: deviceNum get failed!!!\n");
        return false;
    }
    const Json::Value &info = root["deviceInfo"];
    // The output pointers are checked only here, so a null one is reported with the same message
    // as a deviceInfo that is not an array.
    if (!info.isArray() || array == nullptr || count == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "CastDecodeDeviceJson:decode deviceInfo error!");
        return false;
    }
    *count = num.asUInt();
    *array = info;
    MEDIA_LOG(PC_LOG_INFO, "CastDecodeDeviceJson leave");
    return true;
}

// Collects the ids from the array that CastDecodeDeviceJson delivers. Entries without a usable id
// are skipped, so positions in the result need not match the array: count 3 with ids 5, none and 7
// gives {5, 7}. Bad input gives an empty vector.
std::vector<u32> GetDeviceIds(u32 deviceType, const Json::Value *array, u32 count)
{
    (void)deviceType;
    std::vector<u32> ids;
    if (array == nullptr || !array->isArray()) {
        MEDIA_LOG(PC_LOG_ERR, "input param error!");
        return ids;
    }
    for (u32 i = 0; i < count; ++i) {
        // count is the number announced in the text and may differ from the array's real length. A
        // larger count stops at the end of the array; a smaller one leaves the remaining entries
        // unread.
        if (i >= array->size()) {
            MEDIA_LOG(PC_LOG_ERR, "CastDecodeMedCapJson:mediais nullptr");
            break;
        }
        const Json::Value &item = (*array)[i];
        const Json::Value *id = item.isObject() ? item.find("deviceId", "deviceId" + std::strlen("deviceId")) : nullptr;
        if (id == nullptr || !id->isUInt()) {
            MEDIA_LOG(PC_LOG_ERR, "CastDecodeMedCapJson: err mediaName is Unexpected");
            continue;
        }
        ids.push_back(id->asUInt());
    }
    return ids;
}
