// Codec parameters of the projection streams and the codec capability queries.
#include "pc_media_codec.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "media_client_caps.h"
#include "os_mem.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"
#include "pc_media.h"
#include "pc_media_stream_ops.h"
#include "pc_media_rtp.h"
#include "pc_media_terminal.h"

// Turns the shared configuration and the stream records into what the media service takes: JSON
// text for both audio directions and the video encoder, filled structs for the video decoder and
// the stream features. UpdateVideoEncCap stores the encode size and frame rate in the
// configuration, GetVideoCodecParam reads them from there, and SetVideoEncParam sends the text
// before the scaling extras. The setters address a stream by the id in its record, so the stream
// has to be created first. Hardware checks all run through GetMediaVideoCodecCapability, whose
// list belongs to the caller until FreeMediaVideoCodecCapability takes it back. Most functions
// return 0 on success and 1 on failure.
#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kVideoProtocol = 1;
constexpr u32 kCodecTypeSw = 1;
constexpr u32 kCodecTypeHw = 3;
constexpr u32 kProfileBaseline = 66;
constexpr u32 kProfileMain = 77;
constexpr u32 kProfileHigh = 100;
constexpr u32 kSliceModeOps = 1;
constexpr u32 kSliceModeDefault = 2;
constexpr u32 kLocalDeviceDirect = 1; // local device type whose encoder scales itself
constexpr u32 kLocalDeviceSoftware = 6; // local device type that encodes in software
constexpr u32 kScaleModeNone = 0;
constexpr u32 kScaleModeEncoder = 2;
constexpr u32 kDecoderCount = 1;
constexpr u32 kBasicFec = 3;

// Cursor shape modes the desktop capture knows.
constexpr u32 kCursorShapes[] = {0, 252, 253, 255};

// Sample-rate codes; the third rate is 22500 on the wire, not 22050.
struct RateCode {
    u32 rate;
    u32 code;
};
const RateCode kRateCodes[] = {{8000, 0}, {16000, 1}, {22500, 2}, {32000, 3}, {44100, 4}, {48000, 5}};
// Rates must match the table exactly: 48000 gives 5, while 24000 is not listed and gives 6.
constexpr u32 kRateCodeOther = 6;

// Takes ownership of root and frees it whether or not printing works. A null root or a failed
// print gives an empty string, so callers need no cleanup of their own.
std::string PrintAndFree(cJSON *root)
{
    std::string text;
    char *printed = root != nullptr ? cJSON_Print(root) : nullptr;
    if (printed != nullptr) {
        text = printed;
        // cJSON_Print returns a buffer separate from the tree, so it is released on its own after
        // the copy.
        cJSON_free(printed);
    }
    cJSON_Delete(root);
    return text;
}

// The received-video description kept in the record from its payload field on.
CastVideoCodecParam ReadDecoderDesc(const MediaChanParams *record)
{
    CastVideoCodecParam desc;
    // The fields of MediaChanParams from payloadType on must have the same layout as
    // CastVideoCodecParam. Adding, removing or reordering fields in one of them without the other
    // would silently shift the values read here.
    std::memcpy(&desc, &record->payloadType, sizeof(desc));
    return desc;
}

// The reverse of ReadDecoderDesc: it overwrites payloadType and everything after it that the
// description covers, so pass a description read from the same record, changed only where needed.
void WriteDecoderDesc(MediaChanParams *record, const CastVideoCodecParam &desc)
{
    std::memcpy(&record->payloadType, &desc, sizeof(desc));
}

// Shared by the encoder and decoder setters, which differ only in mediaType. Building the text
// also stores the chosen payload type in the record.
u32 SendAudioCodecParam(MediaChanParams *record, u32 mediaType)
{
    std::string text = GetAudioCodecParam(record);
    u32 ret = NuvzOrizaStreamSetParam(record->streamId, mediaType, text.c_str());
    MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaStreamSetParam paramString: %s, ret %d, streamId %#x", text.c_str(),
              static_cast<int>(ret), record->streamId);
    return ret;
}

} // namespace

u32 GetAudioSampleRateCode(u32 rate)
{
    for (const RateCode &entry : kRateCodes) {
        if (entry.rate == rate) {
            return entry.code;
        }
    }
    return kRateCodeOther;
}

// Builds the encoder's JSON and, as a side effect, sets the record's payload type. The optional
// deviceType tells the caller whether hardware or software was chosen, which SetVideoEncParam
// needs for its scaling choice. A missing configuration or record gives "{}" and reports software.
std::string GetVideoCodecParam(MediaChanParams *record, u32 *deviceType)
{
    u32 device = PC_CODEC_DEVICE_SW;
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg fail!");
        if (deviceType != nullptr) {
            *deviceType = device;
        }
        return "{}";
    }
    // The capability list is asked only when hardware encoding is wanted.
    if (cfg->encodeMode != 0 && CheckIsSupportH264Hw()) {
        device = PC_CODEC_DEVICE_HW;
    }
    // Device, codec type and profile move together: hardware means type 3 with profile 100,
    // software means type 1 with profile 66.
    u32 codecType = device == PC_CODEC_DEVICE_HW ? kCodecTypeHw : kCodecTypeSw;
    u32 profile = device == PC_CODEC_DEVICE_HW ? kProfileHigh : kProfileBaseline;
    record->payloadType = PC_VIDEO_PAYLOAD;
    u32 fec = cfg->commonVideoCaps.fec;
    u32 packetMode = 0;
    bool effectPriority = record->effectPriority != 0;

    cJSON *root = cJSON_CreateObject();
    cJSON *resolution = cJSON_CreateObject();
    // Either object may have been created while the other failed. cJSON_Delete accepts null, so
    // both are simply deleted.
    if (root == nullptr || resolution == nullptr) {
        cJSON_Delete(root);
        cJSON_Delete(resolution);
        return "{}";
    }
    cJSON_AddNumberToObject(root, "protocol", kVideoProtocol);
    cJSON_AddNumberToObject(root, "codecDeviceType", device);
    cJSON_AddNumberToObject(root, "codecType", codecType);
    cJSON_AddNumberToObject(root, "profile", profile);
    cJSON_AddNumberToObject(root, "payload", PC_VIDEO_PAYLOAD);
    cJSON_AddNumberToObject(root, "maxLevel", record->maxLevel);
    // Size and frame rate come from the configuration as UpdateVideoEncCap last stored them, while
    // the bit rate and maximum level come from the stream's record.
    cJSON_AddNumberToObject(resolution, "width", PcWordGet(cfg->encWidth));
    cJSON_AddNumberToObject(resolution, "height", PcWordGet(cfg->encHeight));
    // From here root owns resolution, and PrintAndFree releases both through root.
    cJSON_AddItemToObject(root, "resolution", resolution);
    cJSON_AddNumberToObject(root, "bitRate", record->uiMaxDataRate);
    cJSON_AddNumberToObject(root, "frameRate", PcWordGet(cfg->encFrameRate));
    cJSON_AddNumberToObject(root, "packetMode", packetMode);
    cJSON_AddNumberToObject(root, "sliceMode", IsOPS() ? kSliceModeOps : kSliceModeDefault);
    cJSON_AddNumberToObject(root, "fec", fec);
    cJSON_AddBoolToObject(root, "effectPriority", effectPriority);
    MEDIA_LOG(PC_LOG_INFO, "protocol %d, codecType %d, payload %d, profile %u, maxLevel %u fec %d",
              static_cast<int>(kVideoProtocol), static_cast<int>(codecType), static_cast<int>(PC_VIDEO_PAYLOAD), profile,
              static_cast<u32>(record->maxLevel), static_cast<int>(fec));
    MEDIA_LOG(PC_LOG_INFO, "width %u, height %u, bitRate %u, frameRate %u, packetMode %d, effectPriority %d",
              PcWordGet(cfg->encWidth), PcWordGet(cfg->encHeight), record->uiMaxDataRate, PcWordGet(cfg->encFrameRate),
              static_cast<int>(packetMode), effectPriority ? 1 : 0);
    if (deviceType != nullptr) {
        *deviceType = device;
    }
    return PrintAndFree(root);
}

// The screen selection is updated first, and if that fails nothing is sent to the encoder. After
// that come the JSON parameters and, for some device and mode combinations, the extra scaling
// parameters. The service's answers to both requests go to the log.
u32 SetVideoEncParam(MediaChanParams *record)
{
    if (record == nullptr) {
        return 1;
    }
    if (UpdateVideoDisplayScreen() != 0) {
        MEDIA_LOG(PC_LOG_ERR, "UpdateVideoDisplayScreen failed");
        return 1;
    }
    // Preset to software because GetVideoCodecParam leaves it untouched when its JSON objects
    // cannot be created.
    u32 device = PC_CODEC_DEVICE_SW;
    std::string text = GetVideoCodecParam(record, &device);
    u32 ret = NuvzOrizaStreamSetParam(record->streamId, PC_MEDIA_TYPE_VIDEO_ENC, text.c_str());
    MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaStreamSetParam paramString: %s, ret %d, streamId %#x", text.c_str(),
              static_cast<int>(ret), record->streamId);

    u32 localType = ProjectionClientGetDeviceType();
    MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaSetVideoEncoderParamEx dev type %d", static_cast<int>(localType));
    bool ops = IsOPS();
    NuvzOrizaVideoEncoderParamEx ex;
    (void)memset_s(&ex, sizeof(ex), 0, sizeof(ex));
    // The same data rate that went into the JSON as bitRate, so the two requests agree.
    ex.lineBandwidth = record->uiMaxDataRate;
    bool send = true;
    // Picks scaling by local device type, codec device and OPS mode. Type 1 never asks the encoder
    // to scale. Type 6, or any other type with a software codec, asks for mode 2 unless OPS is on.
    // Other types on hardware send extras only under OPS. For example, type 3 without OPS sends
    // scaleMode 2 and skipFrame 0 on software, and nothing on hardware.
    if (localType == kLocalDeviceDirect) {
        ex.scaleMode = kScaleModeNone;
        ex.skipFrame = ops ? 1 : 0;
    } else if (localType == kLocalDeviceSoftware || device == PC_CODEC_DEVICE_SW) {
        ex.scaleMode = ops ? kScaleModeNone : kScaleModeEncoder;
        ex.skipFrame = ops ? 1 : 0;
    } else if (ops) {
        ex.skipFrame = 1;
        ex.scaleMode = kScaleModeNone;
    } else {
        // The encoder keeps its own settings here; sending the zeroed struct would override them
        // with scale mode 0.
        send = false;
    }
    if (send) {
        ret = NuvzOrizaSetVideoEncoderParamEx(record->streamId, &ex);
        MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaSetVideoEncoderParamEx ret %d, streamId %#x, scaleMode %d, datarate %d",
                  static_cast<int>(ret), record->streamId, static_cast<int>(ex.scaleMode),
                  static_cast<int>(ex.lineBandwidth));
    }
    return 0;
}

// Sends two features to the cursor stream: first its frame rate, shape and screen, then the flag
// for an independent cursor. Everything is read from the configuration, so calling it again
// applies whatever changed there, which is how ProjectionClientSetMouseShape uses it.
u32 SetMouseEncParam(MediaChanParams *record)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 1;
    }
    record->payloadType = PC_CURSOR_PAYLOAD;
    // Only the value 1 turns the cursor stream on. With any other value the configured frame rate
    // is ignored, the default is used and the flag goes out as 0.
    bool present = cfg->cursorStreamSwitch == 1;
    u32 frameRate = present ? cfg->cursorFrameRate : PC_CURSOR_FRAME_RATE_DEFAULT;
    u8 flag = present ? 1 : 0;
    NuvzOrizaVideoFeature feature;
    (void)memset_s(&feature, sizeof(feature), 0, sizeof(feature));
    feature.kind = NUVZ_VIDEO_FEATURE_MOUSE;
    feature.value.words[0] = frameRate;
    feature.value.words[1] = cfg->cursorShape;
    // The window and the screen-size timer change it while the share runs.
    const u32 screen = __atomic_load_n(&cfg->displayScreen, __ATOMIC_RELAXED);
    // The value loaded once serves both the request and the log line, so the two agree even if the
    // screen changes in between.
    feature.value.words[2] = screen;
    (void)NuvzOrizaSetVideoFeature(record->streamId, &feature);
    (void)memset_s(&feature, sizeof(feature), 0, sizeof(feature));
    // The struct is reused, and clearing it first keeps the frame rate, shape and screen of the
    // first request out of this one.
    feature.kind = NUVZ_VIDEO_FEATURE_MOUSE_INDEPENDENT;
    feature.value.flag = flag;
    u32 ret = NuvzOrizaSetVideoFeature(record->streamId, &feature);
    MEDIA_LOG(PC_LOG_INFO, "SetMouseEncParam, %u, %u, %u, %d %d", frameRate, cfg->cursorShape, screen,
              static_cast<int>(flag), static_cast<int>(ret));
    return 0;
}

// A mode outside kCursorShapes, such as 254, is ignored and still returns 0, as does the shape
// already in use. A change, such as 0 to 252, is stored and sent to the cursor stream.
u32 ProjectionClientSetMouseShape(u32 mode)
{
    MEDIA_LOG(PC_LOG_INFO, "ProjectionClientSetDesktopCaptureMouseShape is %u", mode);
    bool known = false;
    for (u32 shape : kCursorShapes) {
        known = known || shape == mode;
    }
    if (!known) {
        return 0;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 1;
    }
    if (cfg->cursorShape == mode) {
        return 0;
    }
    // Has to be stored before SetMouseEncParam runs, because that reads the shape from the
    // configuration and takes no argument for it.
    cfg->cursorShape = mode;
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    return SetMouseEncParam(&block->mouseChannelParams);
}

void ProjectionSetMouseHiddenState(u32)
{
    if (PcMediaBlock() == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
    }
}

// Stores the value in the video record; no request goes to the media service from here.
u32 ProjectionClientSetEncoderProtocol(u32 protocol)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "g_uiProtocol is %d, puiProtocol %u", static_cast<int>(block->vidChannelParams.protocol),
              protocol);
    block->vidChannelParams.protocol = protocol;
    return 0;
}

// Describes the current audio format for both encoder and decoder, and writes the matching payload
// type into the record on the way. A missing configuration, a null record or a failed allocation
// gives an empty string.
std::string GetAudioCodecParam(MediaChanParams *record)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg fail!");
        return std::string();
    }
    const ProjectionClientAudioFormat &audio = cfg->currentAudio;
    // Opus has its own payload number; every other format shares the default one.
    u32 payload = PC_AUDIO_PAYLOAD_DEFAULT;
    if (audio.format == PC_AUDIO_CODEC_OPUS) {
        payload = PC_AUDIO_PAYLOAD_OPUS;
        MEDIA_LOG(PC_LOG_INFO, "<pre_research> uiPayloadType: %u", payload);
    }
    record->payloadType = payload;
    bool zovEve = audio.zovEVE != 0;
    cJSON *root = cJSON_CreateObject();
    cJSON *info = cJSON_CreateObject();
    if (root == nullptr || info == nullptr) {
        cJSON_Delete(root);
        cJSON_Delete(info);
        return std::string();
    }
    cJSON_AddNumberToObject(info, "codecType", audio.format);
    cJSON_AddNumberToObject(info, "channels", audio.channels);
    // The service gets the table code, not the rate in hertz: 44100 is written as 4.
    cJSON_AddNumberToObject(info, "sample", GetAudioSampleRateCode(audio.sampleRate));
    cJSON_AddNumberToObject(info, "bitrate", PC_AUDIO_BITRATE);
    cJSON_AddNumberToObject(info, "payload", payload);
    cJSON_AddBoolToObject(info, "zovEveEnable", zovEve);
    cJSON_AddItemToObject(root, "codecInfo", info);
    // The extra object exists for Opus alone. It belongs to root once added, and if it cannot be
    // created the text goes out without the minimum rate.
    if (audio.format == PC_AUDIO_CODEC_OPUS) {
        cJSON *opus = cJSON_AddObjectToObject(root, "opus");
        if (opus != nullptr) {
            cJSON_AddNumberToObject(opus, "minRate", PC_AUDIO_OPUS_MIN_RATE);
        }
    }
    MEDIA_LOG(PC_LOG_INFO, "codecType %u, channels %u, sample rate %u, bitrate %u, payload %u, zovEveEnable %d",
              audio.format, audio.channels, audio.sampleRate, PC_AUDIO_BITRATE, payload, zovEve ? 1 : 0);
    return PrintAndFree(root);
}

// Returns the service's own answer unchanged; 1 also stands for a null record.
u32 SetAudioEncParam(MediaChanParams *record)
{
    return record != nullptr ? SendAudioCodecParam(record, PC_MEDIA_TYPE_AUDIO_ENC) : 1;
}

u32 SetAudioDecParam(MediaChanParams *record)
{
    return record != nullptr ? SendAudioCodecParam(record, PC_MEDIA_TYPE_AUDIO_DEC) : 1;
}

// Maps format and profile to an RTP payload number. For H.264, profiles 66, 77 and 100 give 105,
// 106 and 107, and another profile fails. On failure the output is not written.
u32 CastGetVideoCodecPT(const CastVideoCodecParam *desc, u32 *payload)
{
    if (desc == nullptr || payload == nullptr) {
        return 1;
    }
    if (desc->format == PC_VIDEO_FORMAT_H264) {
        switch (desc->profile) {
        case kProfileBaseline:
            *payload = 105;
            return 0;
        case kProfileMain:
            *payload = 106;
            return 0;
        case kProfileHigh:
            *payload = 107;
            return 0;
        default:
            MEDIA_LOG(PC_LOG_ERR, "<DOVI> Vode codec failed, format = %d, profile = %d", static_cast<int>(desc->format),
                      static_cast<int>(desc->profile));
            return 1;
        }
    }
    // H.265 rejects no profile: 2 gives 124 and all others give 123.
    if (desc->format == PC_VIDEO_FORMAT_H265) {
        *payload = desc->profile == 2 ? 124 : 123;
        return 0;
    }
    MEDIA_LOG(PC_LOG_ERR, "<DOVI> Vode codec param failed, format = %d", static_cast<int>(desc->format));
    return 1;
}

// Fills the service's struct from the description, and also changes the description: packetization
// is reset to 0 and the payload type is set to the mapped number. When the mapping fails, param is
// not filled, but packetization has already been reset.
u32 CastGetVideoCodecParam(CastVideoCodecParam *desc, NuvzOrizaVideoCodecParam *param)
{
    if (desc == nullptr || param == nullptr) {
        return 1;
    }
    desc->packetization = 0;
    u32 payload = 0;
    if (CastGetVideoCodecPT(desc, &payload) != 0) {
        return 1;
    }
    desc->payloadType = payload;
    param->format = desc->format;
    param->bitRate = static_cast<i32>(desc->bitRate);
    param->frameRate = static_cast<i32>(desc->frameRate);
    param->payload = static_cast<i32>(payload);
    param->width = static_cast<i32>(desc->width);
    param->height = static_cast<i32>(desc->height);
    MEDIA_LOG(PC_LOG_INFO, "[DOVI_TEST] height= %d", param->height);
    if (desc->format == PC_VIDEO_FORMAT_H264) {
        param->fmt.h26x.profile = static_cast<i32>(desc->profile);
        param->fmt.h26x.maxLevel = static_cast<i32>(desc->level);
        param->fmt.h26x.packetMode = static_cast<i32>(desc->packetization);
    } else if (desc->format == PC_VIDEO_FORMAT_H265) {
        param->fmt.h26x.profile = static_cast<i32>(desc->profile);
        param->fmt.h26x.maxLevel = static_cast<i32>(desc->level);
    } else {
        // CastGetVideoCodecPT has already turned away other formats, so this is reached only if a
        // format is added there and not here.
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> videoCodePara->format = %d, is invaild", static_cast<int>(desc->format));
        return 1;
    }
    return 0;
}

// For 0 to 2 the result is a single bit, 1 shifted left by the mode: 1, 2 and 4. Anything else
// gives 0.
u32 CastGetVideoAntiLossMode(u32 mode)
{
    switch (mode) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

// Reads the description out of the record, converts it, configures the decoder, and then sets the
// anti-loss feature. All paths after the allocation leave through the single free at the end.
u32 CastSetVideoDecParam(MediaChanParams *record)
{
    if (record == nullptr) {
        return 1;
    }
    auto *param = static_cast<NuvzOrizaVideoCodecParam *>(
        OsMemMallocSetCharMon(sizeof(NuvzOrizaVideoCodecParam), 0, 0, 0, __LINE__, __FILE__));
    if (param == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> videoCodepara is nullptr");
        return 1;
    }
    // Stays 1 until the decoder has accepted its parameters and the configuration has been found.
    u32 result = 1;
    CastVideoCodecParam desc = ReadDecoderDesc(record);
    u32 ret = CastGetVideoCodecParam(&desc, param);
    // Written back before the result is checked, so the record receives the payload type and
    // packetization that CastGetVideoCodecParam set.
    WriteDecoderDesc(record, desc);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> CastGetVideoCodecParam failed, ret = %u", ret);
    } else {
        MEDIA_LOG(PC_LOG_INFO, "<DOVI> NuvzOrizaSetVideoDecoderParam format %d, bitrate %d, framerate %d, payload %d",
                  static_cast<int>(param->format), param->bitRate, param->frameRate, param->payload);
        MEDIA_LOG(PC_LOG_INFO, "<DOVI> NuvzOrizaSetVideoDecoderParam maxPixel height %d, width %d", param->height,
                  param->width);
        MEDIA_LOG(PC_LOG_INFO, "<DOVI> NuvzOrizaSetVideoDecoderParam profile %d, level %d, packetization %d",
                  param->fmt.h26x.profile, param->fmt.h26x.maxLevel, param->fmt.h26x.packetMode);
        u32 medRet = NuvzOrizaSetVideoDecoderParam(record->streamId, param, kDecoderCount);
        // This JSON is built for the log line alone. If its objects cannot be created the text
        // comes out empty and the result is unaffected.
        cJSON *root = cJSON_CreateObject();
        cJSON *resolution = cJSON_CreateObject();
        if (root != nullptr && resolution != nullptr) {
            cJSON_AddNumberToObject(root, "codecType", param->format);
            cJSON_AddNumberToObject(root, "payload", param->payload);
            cJSON_AddNumberToObject(root, "profile", param->fmt.h26x.profile);
            cJSON_AddNumberToObject(root, "maxLevel", param->fmt.h26x.maxLevel);
            cJSON_AddNumberToObject(resolution, "width", param->width);
            cJSON_AddNumberToObject(resolution, "height", param->height);
            cJSON_AddItemToObject(root, "resolution", resolution);
            // root owns the object now. Clearing the pointer stops the cJSON_Delete below from
            // freeing it a second time, while an object that was never attached is still released
            // there.
            resolution = nullptr;
            cJSON_AddNumberToObject(root, "bitRate", param->bitRate);
            cJSON_AddNumberToObject(root, "frameRate", param->frameRate);
        }
        cJSON_Delete(resolution);
        std::string text = PrintAndFree(root);
        MEDIA_LOG(PC_LOG_INFO, "set dec param for %#x paramJsonStr: %s", record->streamId, text.c_str());
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        if (medRet != 0) {
            MEDIA_LOG(PC_LOG_ERR, "<DOVI> NuvzOrizaSetVideoDecoderParam failed, medRet = %d", static_cast<int>(medRet));
        } else if (cfg == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "zirCfg null");
        } else {
            NuvzOrizaVideoFeature feature;
            (void)memset_s(&feature, sizeof(feature), 0, sizeof(feature));
            feature.kind = NUVZ_VIDEO_FEATURE_FEC;
            // The configured mode is translated first: a stored 2 is sent as 4.
            feature.value.words[0] = CastGetVideoAntiLossMode(cfg->commonVideoCaps.fec);
            u32 featRet = NuvzOrizaSetVideoFeature(record->streamId, &feature);
            MEDIA_LOG(PC_LOG_INFO, "NuvzOrizaSetVideoFeature streamId = %#x, antiloss %d, ret %d", record->streamId,
                      static_cast<int>(feature.value.words[0]), static_cast<int>(featRet));
            result = 0;
        }
    }
    OSMemTypeFreeMon(param, 0, 0, __LINE__, __FILE__);
    return result;
}

// Folds protocol and profile into one code from 0 to 8. The profile matters only for protocols 0
// and 2: protocol 0 with profile 77 gives 2, and protocol 2 with profile 30 gives 4. An unlisted
// profile gives 1 or 6 respectively, an unknown protocol 8.
u32 TransMediaCodcType(u32 protocol, u32 profile)
{
    switch (protocol) {
    case 1:
        return 0;
    case 2:
        return profile == 2 ? 5 : (profile == 30 ? 4 : 6);
    case 0:
        return profile == kProfileHigh ? 3 : (profile == kProfileMain ? 2 : 1);
    case 3:
        return 7;
    default:
        return 8;
    }
}

// Describes the received video as JSON. The protocol comes from the record's own field and the
// rest from the embedded description. The fec value is the fixed 3, not the configured one. A null
// record or a failed allocation gives an empty string.
std::string CastMediaAdaptSetVidCodcInfo(const MediaChanParams *record)
{
    if (record == nullptr) {
        return std::string();
    }
    CastVideoCodecParam desc = ReadDecoderDesc(record);
    u32 codecType = TransMediaCodcType(record->protocol, desc.profile);
    cJSON *root = cJSON_CreateObject();
    cJSON *resolution = cJSON_CreateObject();
    if (root == nullptr || resolution == nullptr) {
        cJSON_Delete(root);
        cJSON_Delete(resolution);
        return std::string();
    }
    cJSON_AddNumberToObject(root, "codecType", codecType);
    cJSON_AddNumberToObject(resolution, "width", desc.width);
    cJSON_AddNumberToObject(resolution, "height", desc.height);
    cJSON_AddNumberToObject(resolution, "standard", 0);
    cJSON_AddItemToObject(root, "resolution", resolution);
    cJSON_AddNumberToObject(root, "payload", codecType);
    cJSON_AddNumberToObject(root, "fec", kBasicFec);
    return PrintAndFree(root);
}

u32 CastSetVideoDecParamBasic(void)
{
    ProjectionClientMediaBasic *dovi = nullptr;
    ProjectionClientGetDoviBlock(&dovi);
    // A stream id of 0 counts as no stream.
    if (dovi == nullptr || dovi->vidChannelParams.streamId == 0) {
        MEDIA_LOG(PC_LOG_ERR, "[DOVI]doviBasic->vidChannelParams.streamId == 0");
        return 1;
    }
    std::string text = CastMediaAdaptSetVidCodcInfo(&dovi->vidChannelParams);
    MEDIA_LOG(PC_LOG_INFO, "[DOVI]doviBasic codecInfo: %s", text.c_str());
    return 0;
}

// On success the caller owns the list and must release it with FreeMediaVideoCodecCapability. With
// valid output pointers, every failure leaves them as null and 0, since they are cleared first.
u32 GetMediaVideoCodecCapability(NuvzOrizaVideoCodecCapability **list, u32 *count)
{
    if (list == nullptr || count == nullptr) {
        return 1;
    }
    *list = nullptr;
    *count = 0;
    u32 number = NuvzOrizaGetVideoCodecCapabilityNumber();
    // Bounds the count before it is multiplied into the allocation size, and rejects an empty
    // list.
    if (number < 1 || number > PC_CODEC_CAPS_MAX) {
        MEDIA_LOG(PC_LOG_ERR, "invaild capabilityNumber: %u", number);
        return 1;
    }
    auto *caps = static_cast<NuvzOrizaVideoCodecCapability *>(OsMemMallocSetCharMon(
        static_cast<u32>(sizeof(NuvzOrizaVideoCodecCapability) * number), 0, 0, 0, __LINE__, __FILE__));
    if (caps == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "codecCaps is null");
        return 1;
    }
    u32 got = NuvzOrizaGetVideoCodecCapabilities(caps, number);
    // The service may fill fewer entries than it announced, so the count handed out is this one.
    // More than the buffer holds is treated as failure.
    if (got < 1 || got > number) {
        MEDIA_LOG(PC_LOG_ERR, "CastGetVideoCodecCaps(): returned capabilityNumber is %u", got);
        FreeMediaVideoCodecCapability(caps);
        return 1;
    }
    *list = caps;
    *count = got;
    return 0;
}

void FreeMediaVideoCodecCapability(NuvzOrizaVideoCodecCapability *list)
{
    OSMemTypeFreeMon(list, 0, 0, __LINE__, __FILE__);
}

// True when an entry of this codec type offers the format on at least one of the requested
// devices. A failed query also returns false, so callers such as GetVideoCodecParam fall back to
// software.
bool CheckCodecTypeIsSupport(u32 codecType, i32 format, u32 deviceType)
{
    // format is used as an index into each entry's protocols array, so it must be in range before
    // the loop. The sign is tested first because a negative value would become a huge one in the
    // cast.
    if (format < 0 || static_cast<u32>(format) >= NUVZ_VIDEO_PROTOCOL_COUNT) {
        MEDIA_LOG(PC_LOG_ERR, "invalid format %d", static_cast<int>(format));
        return false;
    }
    NuvzOrizaVideoCodecCapability *caps = nullptr;
    u32 count = 0;
    if (GetMediaVideoCodecCapability(&caps, &count) != 0) {
        return false;
    }
    bool found = false;
    // Stops at the first match. The device types are bits, so a mask with several of them matches
    // when one is present.
    for (u32 i = 0; i < count && !found; ++i) {
        found = static_cast<u32>(caps[i].codecType) == codecType &&
                (caps[i].protocols[format].codecDeviceType & deviceType) != 0;
    }
    FreeMediaVideoCodecCapability(caps);
    if (!found) {
        MEDIA_LOG(PC_LOG_INFO, "do not support codecType %d, format %d, deviceType %u", static_cast<int>(codecType),
                  static_cast<int>(format), deviceType);
    }
    return found;
}

// Nothing is cached here: each call fetches and frees the whole list, so test cheaper conditions
// first where possible.
bool CheckIsSupportH264Hw(void)
{
    return CheckCodecTypeIsSupport(PC_MEDIA_TYPE_VIDEO_ENC, PC_VIDEO_FORMAT_H264, PC_CODEC_DEVICE_HW);
}

// Records what the machine supports, whatever encodeMode says, and stores it in the TCP client's
// manager. The out pointer may be null.
u32 ProjectionClientSupportHwH264(u32 *out)
{
    tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    if (tcp == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "get tcp param fail");
        return 1;
    }
    u32 flag = CheckIsSupportH264Hw() ? 1 : 0;
    PcWordSet(tcp->supportH264Hw, flag);
    if (out != nullptr) {
        *out = flag;
    }
    MEDIA_LOG(PC_LOG_INFO, "MEDIA_GetIsSupportH264HW:%d", static_cast<int>(flag));
    return 0;
}

void ProjectionClientSetHdAccelerate(u32) {}

u32 ProjectionClientSetLastTouchTime(u32)
{
    return 0;
}

u32 ProjectionClientSetPPTMode(u32)
{
    return 0;
}

// Refreshes the encode size and frame rate that GetVideoCodecParam puts into its JSON. Without
// force, values already marked valid are kept and the service is not asked.
void UpdateVideoEncCap(bool force)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return;
    }
    if (!force && PcWordGet(cfg->encCapValid) != 0) {
        PC_LOG(PC_LOG_INFO, "current cap %u, %u, %u is valid, return", PcWordGet(cfg->encWidth),
               PcWordGet(cfg->encHeight), PcWordGet(cfg->encFrameRate));
        return;
    }
    u32 hardware = 0;
    // Hardware limits are requested only if the machine supports it and the configuration wants
    // it; otherwise the software limits are requested.
    if (CheckIsSupportH264Hw() && cfg->encodeMode != 0) {
        hardware = 1;
        PC_LOG(PC_LOG_INFO, "support hw");
    }
    // Left as it is when nobody answers.
    NuvzOrizaVideoCodecInfo info{};
    (void)NuvzOrizaGetVideoSoftHardCodecInfo(hardware, &info);
    // All three values must be nonzero. The zeroed struct makes an unanswered query fail this
    // test, so a partial or missing answer never reaches the configuration.
    if (info.maxWidth != 0 && info.maxHeight != 0 && info.maxFrameRate != 0) {
        PcWordSet(cfg->encWidth, info.maxWidth);
        PcWordSet(cfg->encHeight, info.maxHeight);
        PcWordSet(cfg->encFrameRate, info.maxFrameRate);
        PcWordSet(cfg->encCapValid, 1);
    } else {
        PC_LOG(PC_LOG_WARN, "invalid info %u %u %u, reinit %d", info.maxWidth, info.maxHeight, info.maxFrameRate,
               force ? 1 : 0);
        // The default size follows the configured mode; the default frame rate is the same for
        // both modes.
        bool hwMode = cfg->encodeMode != 0;
        PcWordSet(cfg->encWidth, hwMode ? PC_CFG_ENC_HW_WIDTH : PC_CFG_ENC_SW_WIDTH);
        PcWordSet(cfg->encHeight, hwMode ? PC_CFG_ENC_HW_HEIGHT : PC_CFG_ENC_SW_HEIGHT);
        PcWordSet(cfg->encFrameRate, PC_CFG_ENC_FRAME_RATE);
        // Marks the values as defaults, so the next call asks the service again even without
        // force.
        PcWordSet(cfg->encCapValid, 0);
    }
    PC_LOG(PC_LOG_INFO, "update cap %u, %u, %u ", PcWordGet(cfg->encWidth), PcWordGet(cfg->encHeight),
           PcWordGet(cfg->encFrameRate));
}
