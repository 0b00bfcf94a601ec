/*
 * The video codec parameter record: setters, getters, the JSON reader and
 * writer, member copy and comparison.
 */
#include "video_codec_impl.h"

#include "media_json.h"

namespace {

const uint32_t kRefused = 0xFFFFFFFFu;

/* A reader for one key, run only when the key is present. */
typedef uint32_t (VideoCodecImpl::*Reader)(const MediaJson& json);

struct KeyReader {
    const char* key;
    Reader read;
};

const KeyReader kReaders[] = {
    {"codecType", &VideoCodecImpl::DeserializeCodecType},
    {"resolution", &VideoCodecImpl::DeserializeResolution},
    {"blocksPs", &VideoCodecImpl::DeserializeBlocksPs},
    {"blockspf", &VideoCodecImpl::DeserializeBlockspf},
    {"frameRate", &VideoCodecImpl::DeserializeFrameRate},
    {"bitRate", &VideoCodecImpl::DeserializeBitRate},
    {"bandWidth", &VideoCodecImpl::DeserializeBandWidth},
    {"fec", &VideoCodecImpl::DeserializeFec},
    {"packetMode", &VideoCodecImpl::DeserializePacketMode},
    {"sliceMode", &VideoCodecImpl::DeserializeSliceMode},
    {"payload", &VideoCodecImpl::DeserializePayload},
    {"effectPriority", &VideoCodecImpl::DeserializeEffectPriority},
    {"maxLevel", &VideoCodecImpl::DeserializeMaxLevel},
    {"profile", &VideoCodecImpl::DeserializeProfile},
    {"protocol", &VideoCodecImpl::DeserializeProtocol},
    {"dtFmtCap", &VideoCodecImpl::DeserializeDtFmtCap},
    {"maxFrameRate", &VideoCodecImpl::DeserializeMaxFrameRate},
    {"multiGobMode", &VideoCodecImpl::DeserializeMultiGobMode},
    {"auxFmt", &VideoCodecImpl::DeserializeAuxFmt},
    {"lineBdw", &VideoCodecImpl::DeserializeLineBdw},
    {"flowCtrlMode", &VideoCodecImpl::DeserializeFlowCtrlMode},
    {"rcMode", &VideoCodecImpl::DeserializeRcMode},
    {"skipFrame", &VideoCodecImpl::DeserializeSkipFrame},
    {"surperFr", &VideoCodecImpl::DeserializeSurperFr},
    {"auxDelay", &VideoCodecImpl::DeserializeAuxDelay},
    {"isSvc", &VideoCodecImpl::DeserializeSvc},
    {"compQuality", &VideoCodecImpl::DeserializeCompQuality},
    {"originBitRate", &VideoCodecImpl::DeserializeOriginBitRate},
    {"isTile", &VideoCodecImpl::DeserializeTile},
    {"codecDeviceType", &VideoCodecImpl::DeserializeCodecDeviceType},
    {"scaleMode", &VideoCodecImpl::DeserializeScaleMode},
    {"winHandle", &VideoCodecImpl::DeserializeWinHandle},
    {"videoCodecType", &VideoCodecImpl::DeserializeVideoCodecType},
};

/* Reads an integer and refuses one above max (a negative one too). */
bool ReadBounded(const MediaJson& json, const char* key, uint32_t max, uint32_t& value)
{
    value = static_cast<uint32_t>(json[key].AsInt());
    return value <= max;
}

} // namespace

VideoCodecImpl::VideoCodecImpl() = default;
VideoCodecImpl::VideoCodecImpl(const VideoCodecImpl& other) = default;
VideoCodecImpl& VideoCodecImpl::operator=(const VideoCodecImpl& other) = default;
VideoCodecImpl::~VideoCodecImpl() = default;

std::vector<bool> VideoCodecImpl::Compare(Parameters& other)
{
    std::vector<bool> same(MEMBER_COUNT + 1, false);
    auto* peer = dynamic_cast<VideoCodec*>(&other);
    if (peer == nullptr) {
        return same;
    }
    same[CODEC_TYPE] = codecType == peer->codecType;
    same[RESOLUTION] = resolution.width == peer->resolution.width && resolution.height == peer->resolution.height;
    same[BLOCKS_PS] = blocksPs == peer->blocksPs;
    same[BLOCKS_PF] = blockspf == peer->blockspf;
    same[FRAME_RATE] = frameRate == peer->frameRate;
    same[BIT_RATE] = bitRate == peer->bitRate;
    same[BAND_WIDTH] = bandWidth == peer->bandWidth;
    same[FEC] = fec == peer->fec;
    same[FECS] = fecs == peer->fecs;
    same[PACKET_MODE] = packetMode == peer->packetMode;
    same[SLICE_MODE] = sliceMode == peer->sliceMode;
    same[PAYLOAD] = payload == peer->payload;
    same[EFFECT_PRIORITY] = effectPriority == peer->effectPriority;
    same[LINE_BDW] = lineBdw == peer->lineBdw;
    same[FLOW_CTRL_MODE] = flowCtrlMode == peer->flowCtrlMode;
    same[RC_MODE] = rcMode == peer->rcMode;
    same[SKIP_FRAME] = skipFrame == peer->skipFrame;
    same[SURPER_FR] = surperFr == peer->surperFr;
    same[AUX_DELAY] = auxDelay == peer->auxDelay;
    return same;
}

void VideoCodecImpl::CopyTo(Parameters& target) const
{
    auto* peer = dynamic_cast<VideoCodec*>(&target);
    if (peer == nullptr) {
        return;
    }
    /* The target's setters: value plus flag. */
    auto copy = [&](int member, auto& to, const auto& from) {
        if (IsSet(member)) {
            to = from;
            peer->Set(member);
        }
    };
    copy(CODEC_TYPE, peer->codecType, codecType);
    if (IsSet(RESOLUTION)) {
        peer->resolution.width = resolution.width;
        peer->resolution.height = resolution.height;
        peer->resolution.reserved = resolution.reserved;
        peer->Set(RESOLUTION);
    }
    copy(BLOCKS_PS, peer->blocksPs, blocksPs);
    copy(BLOCKS_PF, peer->blockspf, blockspf);
    copy(FRAME_RATE, peer->frameRate, frameRate);
    copy(BIT_RATE, peer->bitRate, bitRate);
    if (IsSet(ORIGIN_BIT_RATE) || originBitRate != 0) {
        peer->originBitRate = originBitRate;
        peer->Set(ORIGIN_BIT_RATE);
    }
    copy(BAND_WIDTH, peer->bandWidth, bandWidth);
    copy(FEC, peer->fec, fec);
    copy(FECS, peer->fecs, fecs);
    copy(PACKET_MODE, peer->packetMode, packetMode);
    copy(SLICE_MODE, peer->sliceMode, sliceMode);
    copy(PAYLOAD, peer->payload, payload);
    copy(EFFECT_PRIORITY, peer->effectPriority, effectPriority);
    copy(DT_FMT_CAP, peer->dtFmtCap, dtFmtCap);
    copy(PROTOCOL, peer->protocol, protocol);
    copy(MULTI_GOB_MODE, peer->multiGobMode, multiGobMode);
    copy(AUX_FMT, peer->auxFmt, auxFmt);
    copy(LINE_BDW, peer->lineBdw, lineBdw);
    copy(FLOW_CTRL_MODE, peer->flowCtrlMode, flowCtrlMode);
    copy(RC_MODE, peer->rcMode, rcMode);
    copy(SKIP_FRAME, peer->skipFrame, skipFrame);
    copy(SURPER_FR, peer->surperFr, surperFr);
    copy(AUX_DELAY, peer->auxDelay, auxDelay);
    copy(IS_SVC, peer->isSvc, isSvc);
    copy(COMP_QUALITY, peer->compQuality, static_cast<uint32_t>(compQuality != 0 ? 1 : 0));
    copy(CODEC_DEVICE_TYPE, peer->codecDeviceType, codecDeviceType);
    copy(IS_TILE, peer->isTile, isTile);
    copy(SCALE_MODE, peer->scaleMode, scaleMode);
    copy(VIDEO_CODEC_TYPE, peer->videoCodecType, videoCodecType);
}

std::string VideoCodecImpl::ToJson()
{
    MediaJson json;
    ToJson(json);
    return json.ToStyledString();
}

void VideoCodecImpl::ToJson(MediaJson& json) const
{
    auto u = [&](int member, const char* key, uint32_t value) {
        if (IsSet(member)) {
            json[key] = MediaJson(static_cast<unsigned>(value));
        }
    };
    auto i = [&](int member, const char* key, uint32_t value) {
        if (IsSet(member)) {
            json[key] = MediaJson(static_cast<int>(value));
        }
    };
    auto b = [&](int member, const char* key, bool value) {
        if (IsSet(member)) {
            json[key] = MediaJson(value);
        }
    };
    auto u64 = [&](int member, const char* key, uint64_t value) {
        if (IsSet(member)) {
            json[key] = MediaJson(static_cast<unsigned long>(value));
        }
    };
    i(CODEC_TYPE, "codecType", codecType);
    if (IsSet(RESOLUTION)) {
        json["resolution"]["width"] = MediaJson(static_cast<unsigned>(resolution.width));
        json["resolution"]["height"] = MediaJson(static_cast<unsigned>(resolution.height));
    }
    u(BLOCKS_PS, "blocksPs", blocksPs);
    u(BLOCKS_PF, "blockspf", blockspf);
    u(FRAME_RATE, "frameRate", frameRate);
    u(BIT_RATE, "bitRate", bitRate);
    u(ORIGIN_BIT_RATE, "originBitRate", originBitRate);
    u(BAND_WIDTH, "bandWidth", bandWidth);
    i(FEC, "fec", fec);
    if (IsSet(FECS)) {
        MediaJson& list = json["fecs"];
        for (SecType kind : fecs) {
            list.Append(MediaJson(static_cast<int>(kind)));
        }
    }
    i(PACKET_MODE, "packetMode", packetMode);
    u(SLICE_MODE, "sliceMode", sliceMode);
    u(PAYLOAD, "payload", payload);
    u(EFFECT_PRIORITY, "effectPriority", effectPriority);
    u(MAX_LEVEL, "maxLevel", maxLevel);
    u(PROFILE, "profile", profile);
    u64(DT_FMT_CAP, "dtFmtCap", dtFmtCap);
    u64(PROTOCOL, "protocol", protocol);
    u(MAX_FRAME_RATE, "maxFrameRate", maxFrameRate);
    b(MULTI_GOB_MODE, "multiGobMode", multiGobMode);
    u(AUX_FMT, "auxFmt", auxFmt);
    u(LINE_BDW, "lineBdw", lineBdw);
    u(FLOW_CTRL_MODE, "flowCtrlMode", flowCtrlMode);
    u(RC_MODE, "rcMode", rcMode);
    u(SKIP_FRAME, "skipFrame", skipFrame);
    u(SURPER_FR, "surperFr", surperFr);
    u(AUX_DELAY, "auxDelay", auxDelay);
    u(COMP_QUALITY, "compQuality", compQuality);
    b(IS_TILE, "isTile", isTile);
    i(SCALE_MODE, "scaleMode", scaleMode);
    i(VIDEO_CODEC_TYPE, "videoCodecType", videoCodecType);
}

int VideoCodecImpl::InitMembers(const std::string& text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return static_cast<int>(kRefused);
    }
    for (const KeyReader& reader : kReaders) {
        if (json.IsMember(reader.key)) {
            (void)(this->*reader.read)(json);
        }
    }
    return 0;
}

void VideoCodecImpl::SetCodecType(CodecType value) { codecType = value; Set(CODEC_TYPE); }
VideoCodec::CodecType VideoCodecImpl::GetCodecType() const { return codecType; }
void VideoCodecImpl::SetResolution(const MediaResolution& value)
{
    resolution.width = value.width;
    resolution.height = value.height;
    resolution.reserved = value.reserved;
    Set(RESOLUTION);
}
MediaResolution VideoCodecImpl::GetResolution() const { return resolution; }
void VideoCodecImpl::SetBlocksPs(uint32_t value) { blocksPs = value; Set(BLOCKS_PS); }
uint32_t VideoCodecImpl::GetBlocksPs() const { return blocksPs; }
void VideoCodecImpl::SetBlockspf(uint32_t value) { blockspf = value; Set(BLOCKS_PF); }
uint32_t VideoCodecImpl::GetBlockspf() const { return blockspf; }
void VideoCodecImpl::SetFrameRate(uint32_t value) { frameRate = value; Set(FRAME_RATE); }
uint32_t VideoCodecImpl::GetFrameRate() const { return frameRate; }
void VideoCodecImpl::SetMaxFrameRate(uint32_t value) { maxFrameRate = value; Set(MAX_FRAME_RATE); }
uint32_t VideoCodecImpl::GetMaxFrameRate() const { return maxFrameRate; }
void VideoCodecImpl::SetBitRate(uint32_t value) { bitRate = value; Set(BIT_RATE); }
uint32_t VideoCodecImpl::GetBitRate() const { return bitRate; }
void VideoCodecImpl::SetOriginBitRate(uint32_t value) { originBitRate = value; Set(ORIGIN_BIT_RATE); }
uint32_t VideoCodecImpl::GetOriginBitRate() const { return originBitRate; }
void VideoCodecImpl::SetBandWidth(uint32_t value) { bandWidth = value; Set(BAND_WIDTH); }
uint32_t VideoCodecImpl::GetBandWidth() const { return bandWidth; }
void VideoCodecImpl::SetFec(SecType value) { fec = value; Set(FEC); }
VideoCodec::SecType VideoCodecImpl::GetFec() const { return fec; }
void VideoCodecImpl::SetFecs(const std::set<SecType>& value) { fecs = value; Set(FECS); }
std::set<VideoCodec::SecType> VideoCodecImpl::GetFecs() const { return fecs; }
void VideoCodecImpl::SetPacketMode(PacketMode value) { packetMode = value; Set(PACKET_MODE); }
VideoCodec::PacketMode VideoCodecImpl::GetPacketMode() const { return packetMode; }
void VideoCodecImpl::SetSliceMode(uint32_t value) { sliceMode = value; Set(SLICE_MODE); }
uint32_t VideoCodecImpl::GetSliceMode() const { return sliceMode; }
void VideoCodecImpl::SetPayload(uint32_t value) { payload = value; Set(PAYLOAD); }
uint32_t VideoCodecImpl::GetPayload() const { return payload; }
void VideoCodecImpl::SetEffectPriority(uint32_t value) { effectPriority = value; Set(EFFECT_PRIORITY); }
uint32_t VideoCodecImpl::GetEffectPriority() const { return effectPriority; }
void VideoCodecImpl::SetMaxLevel(uint32_t value) { maxLevel = value; Set(MAX_LEVEL); }
uint32_t VideoCodecImpl::GetMaxLevel() const { return maxLevel; }
void VideoCodecImpl::SetProfile(uint32_t value) { profile = value; Set(PROFILE); }
uint32_t VideoCodecImpl::GetProfile() const { return profile; }
void VideoCodecImpl::SetDtFmtCap(uint64_t value) { dtFmtCap = value; Set(DT_FMT_CAP); }
uint64_t VideoCodecImpl::GetDtFmtCap() const { return dtFmtCap; }
void VideoCodecImpl::SetProtocol(uint64_t value) { protocol = value; Set(PROTOCOL); }
uint64_t VideoCodecImpl::GetProtocol() const { return protocol; }
void VideoCodecImpl::SetMultiGobMode(uint32_t value) { multiGobMode = value != 0; Set(MULTI_GOB_MODE); }
bool VideoCodecImpl::GetMultiGobMode() const { return multiGobMode; }
void VideoCodecImpl::SetAuxFmt(uint32_t value) { auxFmt = value; Set(AUX_FMT); }
uint32_t VideoCodecImpl::GetAuxFmt() const { return auxFmt; }
void VideoCodecImpl::SetLineBdw(uint32_t value) { lineBdw = value; Set(LINE_BDW); }
uint32_t VideoCodecImpl::GetLineBdw() const { return lineBdw; }
void VideoCodecImpl::SetFlowCtrlMode(uint32_t value) { flowCtrlMode = value; Set(FLOW_CTRL_MODE); }
uint32_t VideoCodecImpl::GetFlowCtrlMode() const { return flowCtrlMode; }
void VideoCodecImpl::SetRcMode(uint32_t value) { rcMode = value; Set(RC_MODE); }
uint32_t VideoCodecImpl::GetRcMode() const { return rcMode; }
void VideoCodecImpl::SetSkipFrame(uint32_t value) { skipFrame = value; Set(SKIP_FRAME); }
uint32_t VideoCodecImpl::GetSkipFrame() const { return skipFrame; }
void VideoCodecImpl::SetSurperFr(uint32_t value) { surperFr = value; Set(SURPER_FR); }
uint32_t VideoCodecImpl::GetSurperFr() const { return surperFr; }
void VideoCodecImpl::SetAuxDelay(uint32_t value) { auxDelay = value; Set(AUX_DELAY); }
uint32_t VideoCodecImpl::GetAuxDelay() const { return auxDelay; }
void VideoCodecImpl::SetIsSvc(bool value) { isSvc = value; Set(IS_SVC); }
bool VideoCodecImpl::GetIsSvc() const { return isSvc; }
void VideoCodecImpl::SetCompQuality(bool value) { compQuality = value ? 1 : 0; Set(COMP_QUALITY); }
uint32_t VideoCodecImpl::GetCompQuality() const { return compQuality; }
void VideoCodecImpl::SetCodecDeviceType(CodecDeviceType value) { codecDeviceType = value; Set(CODEC_DEVICE_TYPE); }
VideoCodec::CodecDeviceType VideoCodecImpl::GetCodecDeviceType() const { return codecDeviceType; }
void VideoCodecImpl::SetIsTile(bool value) { isTile = value; Set(IS_TILE); }
bool VideoCodecImpl::GetIsTile() const { return isTile; }
void VideoCodecImpl::SetScaleMode(ScaleMode value) { scaleMode = value; Set(SCALE_MODE); }
VideoCodec::ScaleMode VideoCodecImpl::GetScaleMode() const { return scaleMode; }
void VideoCodecImpl::SetWinHandle(uint64_t value) { winHandle = value; Set(WIN_HANDLE); }
uint64_t VideoCodecImpl::GetwinHandle() const { return winHandle; }
void VideoCodecImpl::SetVideoCodecType(VideoCodecType value) { videoCodecType = value; Set(VIDEO_CODEC_TYPE); }
VideoCodec::VideoCodecType VideoCodecImpl::GetVideoCodecType() const { return videoCodecType; }

uint32_t VideoCodecImpl::DeserializeCodecType(const MediaJson& json)
{
    uint32_t value = 0;
    if (!ReadBounded(json, "codecType", 9, value)) {
        return kRefused;
    }
    SetCodecType(value);
    return 0;
}

uint32_t VideoCodecImpl::DeserializeResolution(const MediaJson& json)
{
    const MediaJson& object = json["resolution"];
    MediaResolution value;
    value.width = object["width"].AsUInt();
    value.height = object["height"].AsUInt();
    value.reserved = 0;
    value.isProgressive = true;
    SetResolution(value);
    resolution.isProgressive = true;
    return 0;
}

uint32_t VideoCodecImpl::DeserializeBlocksPs(const MediaJson& json)
{
    SetBlocksPs(static_cast<uint32_t>(json["blocksPs"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeBlockspf(const MediaJson& json)
{
    SetBlockspf(static_cast<uint32_t>(json["blockspf"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeFrameRate(const MediaJson& json)
{
    SetFrameRate(static_cast<uint32_t>(json["frameRate"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeBitRate(const MediaJson& json)
{
    SetBitRate(static_cast<uint32_t>(json["bitRate"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeBandWidth(const MediaJson& json)
{
    SetBandWidth(static_cast<uint32_t>(json["bandWidth"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeFec(const MediaJson& json)
{
    uint32_t value = 0;
    if (!ReadBounded(json, "fec", 3, value)) {
        return kRefused;
    }
    SetFec(value);
    return 0;
}

uint32_t VideoCodecImpl::DeserializePacketMode(const MediaJson& json)
{
    uint32_t value = 0;
    if (!ReadBounded(json, "packetMode", 3, value)) {
        return kRefused;
    }
    SetPacketMode(value);
    return 0;
}

uint32_t VideoCodecImpl::DeserializeSliceMode(const MediaJson& json)
{
    SetSliceMode(static_cast<uint32_t>(json["sliceMode"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializePayload(const MediaJson& json)
{
    SetPayload(static_cast<uint32_t>(json["payload"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeEffectPriority(const MediaJson& json)
{
    SetEffectPriority(static_cast<uint32_t>(json["effectPriority"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeMaxLevel(const MediaJson& json)
{
    SetMaxLevel(json["maxLevel"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeProfile(const MediaJson& json)
{
    SetProfile(json["profile"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeProtocol(const MediaJson& json)
{
    SetProtocol(json["protocol"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeDtFmtCap(const MediaJson& json)
{
    SetDtFmtCap(json["dtFmtCap"].AsUInt64());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeMaxFrameRate(const MediaJson& json)
{
    SetMaxFrameRate(json["maxFrameRate"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeMultiGobMode(const MediaJson& json)
{
    SetMultiGobMode(json["multiGobMode"].AsBool() ? 1 : 0);
    return 0;
}

uint32_t VideoCodecImpl::DeserializeAuxFmt(const MediaJson& json)
{
    SetAuxFmt(json["auxFmt"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeLineBdw(const MediaJson& json)
{
    SetLineBdw(json["lineBdw"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeFlowCtrlMode(const MediaJson& json)
{
    SetFlowCtrlMode(json["flowCtrlMode"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeRcMode(const MediaJson& json)
{
    SetRcMode(json["rcMode"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeSkipFrame(const MediaJson& json)
{
    SetSkipFrame(json["skipFrame"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeSurperFr(const MediaJson& json)
{
    SetSurperFr(json["surperFr"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeAuxDelay(const MediaJson& json)
{
    SetAuxDelay(json["auxDelay"].AsUInt());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeSvc(const MediaJson& json)
{
    SetIsSvc(json["isSvc"].AsBool());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeCompQuality(const MediaJson& json)
{
    SetCompQuality(json["compQuality"].AsInt() != 0);
    return 0;
}

uint32_t VideoCodecImpl::DeserializeOriginBitRate(const MediaJson& json)
{
    SetOriginBitRate(static_cast<uint32_t>(json["originBitRate"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeTile(const MediaJson& json)
{
    SetIsTile(json["isTile"].AsBool());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeCodecDeviceType(const MediaJson& json)
{
    uint32_t value = 0;
    if (!ReadBounded(json, "codecDeviceType", 3, value)) {
        return kRefused;
    }
    SetCodecDeviceType(value == 0 ? 1 : value);
    return 0;
}

uint32_t VideoCodecImpl::DeserializeScaleMode(const MediaJson& json)
{
    SetScaleMode(static_cast<uint32_t>(json["scaleMode"].AsInt()));
    return 0;
}

uint32_t VideoCodecImpl::DeserializeWinHandle(const MediaJson& json)
{
    SetWinHandle(json["winHandle"].AsUInt64());
    return 0;
}

uint32_t VideoCodecImpl::DeserializeVideoCodecType(const MediaJson& json)
{
    uint32_t value = 0;
    if (!ReadBounded(json, "videoCodecType", 13, value)) {
        return kRefused;
    }
    SetVideoCodecType(value);
    return 0;
}
