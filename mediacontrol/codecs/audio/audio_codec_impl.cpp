/*
 * The audio codec parameter record: the JSON readers (applied in a fixed
 * order, the first refusal ending the read), the writer, the record copy,
 * the capability entry of an engine protocol and the conversion into the
 * audio client's codec parameter record.
 */
#include "audio_codec_impl.h"

#include <string.h>

#include "media_json.h"
#include "media_logger.h"

// Moves codec settings between JSON text, AudioCodec records and the flat record of the audio
// client. InitMembers runs the readers over a parsed object; each stores into the record's own
// fields, and some also raise a member flag. Those flags then steer CopyRecord and ToJson, while
// FillCodecParam ignores them and converts the fields as they stand. The enum and protocol
// mappings are plain array lookups behind range checks, so their tables must stay in step with the
// enums that index them.
#define CODEC_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioCodecImpl", __LINE__, __VA_ARGS__)

namespace {

// What the readers and InitMembers return when they refuse the input.
const int kFail = -1;

/* Codec type of each engine protocol id. */
const AudioCodec::CodecType kProtocolToType[AUDIO_PROTOCOL_COUNT] = {
    AudioCodec::G711U,      /* g711u */
    AudioCodec::G711A,      /* g711a */
    AudioCodec::G722,       /* g722_48k */
    AudioCodec::G722,       /* g722_56k */
    AudioCodec::G722,       /* g722_64k */
    AudioCodec::CODEC_NULL, /* g7231 */
    AudioCodec::CODEC_NULL, /* g728 */
    AudioCodec::CODEC_NULL, /* g729 */
    AudioCodec::G729A,      /* g729a */
    AudioCodec::AACLD,      /* aac_ld */
    AudioCodec::CODEC_NULL, /* aac_lc */
    AudioCodec::CODEC_NULL, /* qza_ld */
    AudioCodec::CODEC_NULL, /* arm */
    AudioCodec::G7221C,     /* g7221_c */
    AudioCodec::G7221B,     /* g7221_b24 */
    AudioCodec::G7221B,     /* g7221_b32 */
    AudioCodec::G719,       /* g719 */
    AudioCodec::OPUS,       /* opus */
    AudioCodec::RAW,        /* pcm */
};

/* Client protocol id of each codec type, by CodecType. */
const uint32_t kTypeToProtocol[] = {
    AUDIO_PROTOCOL_G711U,       /* G711U */
    AUDIO_PROTOCOL_G711A,       /* G711A */
    AUDIO_PROTOCOL_G722_48K,    /* G722 */
    AUDIO_PROTOCOL_AAC_LD,      /* AACLD */
    AUDIO_PROTOCOL_OPUS,        /* OPUS */
    AUDIO_PROTOCOL_G7221_C,     /* G7221C */
    AUDIO_PROTOCOL_G729A,       /* G729A */
    AUDIO_PROTOCOL_UNSUPPORTED, /* G7221B */
    AUDIO_PROTOCOL_G719,        /* G719 */
    AUDIO_PROTOCOL_PCM,         /* RAW */
    AUDIO_PROTOCOL_UNSUPPORTED, /* NULL */
};

const char* const kTypeNames[] = {"G711U", "G711A", "G722",   "AACLD", "OPUS", "G7221C",
                                  "G729A", "G7221B", "G719", "RAW",   "NULL"};

/* Rate in Hz of each sample index below SAMPLE_NONE. */
const uint32_t kSampleRates[] = {8000, 16000, 22050, 32000, 44100, 48000};

// CODEC_NULL is itself an accepted type, and it also serves as the index of the fallback name in
// kTypeNames.
const uint32_t kMaxCodecType = AudioCodec::CODEC_NULL;
// SAMPLE_NONE passes the reader but has no entry in kSampleRates, so FillCodecParam turns it into
// AUDIO_SAMPLE_UNSUPPORTED.
const uint32_t kMaxSample = AudioCodec::SAMPLE_NONE;
const uint32_t kMinChannels = 1;
const uint32_t kMaxChannels = AudioCodec::CHANNEL_NONE;
const uint32_t kMaxPacketMode = 5;
const uint32_t kMaxAacldMode = 2;
const uint32_t kMaxSeqence = 2;
const uint32_t kMaxPcmChannels = 2;
const uint32_t kOpusChannels = 1;

/* The integer of key as unsigned: a negative value reads as a large one. */
uint32_t ReadUnsigned(const MediaJson& json, const char* key) { return static_cast<uint32_t>(json[key].AsInt()); }

} // namespace

// Array order is reading order, whatever the order of the keys in the text. A new top-level key
// needs a row here, as keys without one are ignored.
const AudioCodecImpl::KeyReader AudioCodecImpl::kReaders[] = {
    {"codecInfo", &AudioCodecImpl::ReadCodecInfo},
    {"fec", &AudioCodecImpl::ReadFec},
    {"aacld", &AudioCodecImpl::ReadAacld},
    {"g7221c", &AudioCodecImpl::ReadG7221c},
    {"maxRedDepth", &AudioCodecImpl::ReadMaxRedDepth},
    {"opus", &AudioCodecImpl::ReadOpus},
    {"jitNum", &AudioCodecImpl::ReadJitNum},
    {"delayEnable", &AudioCodecImpl::ReadDelayEnable},
    {"gain", &AudioCodecImpl::ReadGain},
    {"waterMark", &AudioCodecImpl::ReadWaterMark},
};

AudioCodecImpl::AudioCodecImpl() = default;
AudioCodecImpl::AudioCodecImpl(const AudioCodecImpl& other) = default;
AudioCodecImpl& AudioCodecImpl::operator=(const AudioCodecImpl& other) = default;
AudioCodecImpl::~AudioCodecImpl() = default;

std::vector<bool> AudioCodecImpl::Compare(Parameters& other)
{
    (void)other;
    return std::vector<bool>(MEMBER_COUNT, true);
}

// Merges or replaces, depending on the flags of the source. A record with FEC but no CODEC_INFO
// changes just the fec part of the target, so a stored codec keeps its type, rate and payload. Any
// other record replaces the target whole, flags included. For example, FEC alone onto a stored
// Opus record leaves Opus in place with the new fec, while CODEC_INFO plus FEC overwrites it all.
void AudioCodecImpl::CopyRecord(const AudioCodec& from, AudioCodec& to)
{
    if (&from == &to) {
        return;
    }
    // FEC together with CODEC_INFO is a complete setting, so it must not take the merge path
    // below.
    if (!from.IsSet(FEC) || from.IsSet(CODEC_INFO)) {
        to = from;
        return;
    }
    to.fec = from.fec;
    to.Set(FEC);
}

void AudioCodecImpl::CopyTo(Parameters& target) const
{
    // The pointer form of dynamic_cast gives null for another kind of Parameters, which is then
    // left unchanged instead of raising an exception.
    auto* peer = dynamic_cast<AudioCodec*>(&target);
    if (peer != nullptr) {
        CopyRecord(*this, *peer);
    }
}

std::string AudioCodecImpl::ToJson()
{
    MediaJson json;
    ToJson(json);
    return json.ToStyledString();
}

// Writes just the groups whose flag is set, so a record without CODEC_INFO, CAPABILITY or FEC adds
// nothing to json. The keys are not a mirror of the readers: the numeric codec type goes out as
// "protocol", whereas "codecType" carries the name from kTypeNames and belongs to the capability
// group.
void AudioCodecImpl::ToJson(MediaJson& json) const
{
    if (IsSet(CODEC_INFO)) {
        MediaJson& info = json["codecInfo"];
        info["sample"] = MediaJson(static_cast<int>(codecInfo.sample));
        info["bitrate"] = MediaJson(static_cast<int>(codecInfo.bitrate));
        info["payload"] = MediaJson(static_cast<int>(codecInfo.payload));
        info["protocol"] = MediaJson(static_cast<int>(codecInfo.codecType));
        info["volumeEnable"] = MediaJson(codecInfo.volumeEnable);
    }
    if (IsSet(CAPABILITY)) {
        json["codecType"] = MediaJson(AudioCodecTypeName(capability.codecType));
        json["audioChannels"] = MediaJson(static_cast<unsigned>(capability.audioChannels));
        // Taken from codecInfo although it is written with the capability group, so it appears
        // even when CODEC_INFO is not set.
        json["zovEveEnable"] = MediaJson(codecInfo.zovEveEnable);
        // Without rates the key is left out altogether instead of appearing as an empty array.
        if (!capability.sampleRates.empty()) {
            MediaJson& rates = json["sampleRates"];
            for (Sample rate : capability.sampleRates) {
                rates.Append(MediaJson(static_cast<int>(rate)));
            }
        }
    }
    if (IsSet(FEC)) {
        json["fec"]["version"] = MediaJson(static_cast<int>(fec.version));
    }
}

// Returns 0 or kFail. Text that does not parse changes nothing, but a refusal by a reader does not
// roll back what came before it: with a valid "codecInfo" and an "aacld" packetMode of 9, the
// codec info stays stored and flagged, and "opus" or "gain" are not read at all. An object with
// none of the known keys succeeds and sets nothing.
int AudioCodecImpl::InitMembers(const std::string& text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        CODEC_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return kFail;
    }
    for (const KeyReader& reader : kReaders) {
        // The membership test comes first so that an absent key leaves its field and flag as they
        // were.
        if (json.IsMember(reader.key) && (this->*reader.read)(json[reader.key]) != 0) {
            return kFail;
        }
    }
    return 0;
}

// Type, sample and channels keep their former value when the key is absent; the fields between
// them are assigned on each call. CODEC_INFO is raised last, so a refused value does not flag the
// record, although fields read before it have already changed.
int AudioCodecImpl::ReadCodecInfo(const MediaJson& json)
{
    if (json.IsMember("codecType")) {
        const uint32_t type = ReadUnsigned(json, "codecType");
        // One comparison covers both ends of the range, because ReadUnsigned turns -1 into
        // 4294967295.
        if (type > kMaxCodecType) {
            CODEC_LOG(LEVEL_ERROR, "codecType:%u exceed!", type);
            return kFail;
        }
        codecInfo.codecType = static_cast<CodecType>(type);
    }
    codecInfo.payload = json["payload"].AsInt();
    codecInfo.bitrate = json["bitrate"].AsInt();
    codecInfo.volumeEnable = json["volumeEnable"].AsBool();
    codecInfo.zovEveEnable = json["zovEveEnable"].AsBool();
    codecInfo.doaFlag = json["doaFlag"].AsBool();
    if (json.IsMember("sample")) {
        const uint32_t sample = ReadUnsigned(json, "sample");
        if (sample > kMaxSample) {
            CODEC_LOG(LEVEL_ERROR, "sample:%u exceed!", sample);
            return kFail;
        }
        codecInfo.sample = static_cast<Sample>(sample);
    }
    if (json.IsMember("channels")) {
        const uint32_t channels = ReadUnsigned(json, "channels");
        // Zero needs its own test here, as channel counts start at 1 while the other enums start
        // at 0.
        if (channels < kMinChannels || channels > kMaxChannels) {
            CODEC_LOG(LEVEL_ERROR, "channels:%u exceed!", channels);
            return kFail;
        }
        codecInfo.channels = static_cast<Channel>(channels);
    }
    Set(CODEC_INFO);
    return 0;
}

// Has no refusal: payload is cut to eight bits (300 would become 44), and version is stored as
// given. FillCodecParam later acts on two version values and leaves the flag off for others.
int AudioCodecImpl::ReadFec(const MediaJson& json)
{
    fec.enable = json["enable"].AsBool();
    if (json.IsMember("payload")) {
        fec.payload = static_cast<uint8_t>(json["payload"].AsUInt());
    }
    if (json.IsMember("version")) {
        fec.version = static_cast<AudioNetCap>(json["version"].AsInt());
    }
    Set(FEC);
    return 0;
}

// Raises no member flag. The values reach the client record through FillCodecParam, and another
// record only when CopyRecord copies the whole. The fields are checked in table order, so those
// ahead of a refused one have already been stored.
int AudioCodecImpl::ReadAacld(const MediaJson& json)
{
    aacld.subFrameNum = json["subFrameNum"].AsUInt();
    struct Bounded {
        const char* key;
        uint32_t max;
        int32_t* field;
    };
    // Built on each call because the rows point into this object's own aacld fields.
    const Bounded fields[] = {
        {"packetMode", kMaxPacketMode, &aacld.packetMode},
        {"latmBandMode", kMaxAacldMode, &aacld.latmBandMode},
        {"brMode", kMaxAacldMode, &aacld.brMode},
        {"windowType", kMaxAacldMode, &aacld.windowType},
    };
    for (const Bounded& f : fields) {
        if (!json.IsMember(f.key)) {
            continue;
        }
        const uint32_t value = ReadUnsigned(json, f.key);
        if (value > f.max) {
            CODEC_LOG(LEVEL_ERROR, "aacld %s:%u exceed!", f.key, value);
            return kFail;
        }
        *f.field = static_cast<int32_t>(value);
    }
    return 0;
}

int AudioCodecImpl::ReadG7221c(const MediaJson& json)
{
    if (!json.IsMember("seqence")) {
        return 0;
    }
    const uint32_t seqence = ReadUnsigned(json, "seqence");
    if (seqence > kMaxSeqence) {
        CODEC_LOG(LEVEL_ERROR, "g7221c seqence:%u exceed!", seqence);
        return kFail;
    }
    g7221c.seqence = static_cast<int32_t>(seqence);
    return 0;
}

// Sets no flag, so the depth travels to another record only with a whole copy.
int AudioCodecImpl::ReadMaxRedDepth(const MediaJson& json)
{
    maxRedDepth = json.AsInt();
    return 0;
}

int AudioCodecImpl::ReadOpus(const MediaJson& json)
{
    if (json.IsMember("version")) {
        opus.version = json["version"].AsInt();
    }
    if (json.IsMember("minRate")) {
        opus.minRate = json["minRate"].AsInt();
    }
    return 0;
}

int AudioCodecImpl::ReadJitNum(const MediaJson& json)
{
    jitNum = json.AsUInt();
    Set(JIT_NUM);
    return 0;
}

int AudioCodecImpl::ReadDelayEnable(const MediaJson& json)
{
    delayEnable = json.AsBool();
    Set(DELAY_ENABLE);
    return 0;
}

int AudioCodecImpl::ReadGain(const MediaJson& json)
{
    gain = json.AsUInt();
    Set(GAIN);
    return 0;
}

// Stores the text with its terminating zero and counts that zero in waterMarkLength: "abcd" gives
// a length of 5. A text that would leave no room for the zero is refused before the old mark is
// touched.
int AudioCodecImpl::ReadWaterMark(const MediaJson& json)
{
    const std::string text = json.AsString();
    if (text.size() + 1 > sizeof(waterMark)) {
        CODEC_LOG(LEVEL_ERROR, "memcpy_s failed");
        return kFail;
    }
    // Clears the remains of a longer earlier mark and supplies the terminating zero, which the
    // copy below does not bring.
    memset(waterMark, 0, sizeof(waterMark));
    memcpy(waterMark, text.data(), text.size());
    waterMarkLength = static_cast<uint32_t>(text.size() + 1);
    Set(WATER_MARK);
    return 0;
}

// Meant for a fresh record: the rate is appended, so a second call would leave two entries. Opus
// gives S48000 and 1 channel, PCM S48000 and 2, any other id S8000 and 0 channels. An id without a
// media type is recorded as CODEC_NULL.
void AudioCodecImpl::SetCodecCapabilty(uint32_t protocolId)
{
    capability.codecType = AudioProtocolToMedia(protocolId);
    const bool wide = protocolId == AUDIO_PROTOCOL_OPUS || protocolId == AUDIO_PROTOCOL_PCM;
    capability.sampleRates.push_back(wide ? S48000 : S8000);
    if (protocolId == AUDIO_PROTOCOL_OPUS) {
        capability.audioChannels = kOpusChannels;
    } else if (protocolId == AUDIO_PROTOCOL_PCM) {
        capability.audioChannels = kMaxPcmChannels;
    } else {
        capability.audioChannels = 0;
    }
    Set(CAPABILITY);
}

void AudioCodecImpl::SetFec(const Fec& value)
{
    fec = value;
    Set(FEC);
}

void AudioCodecImpl::SetMaxChannel(uint32_t value)
{
    maxChannel = value;
    Set(MAX_CHANNEL);
}

void AudioCodecImpl::SetDir(Dir value)
{
    dir = value;
    Set(DIR);
}

// Returns 0 in all cases; a value that cannot be converted goes out as the matching UNSUPPORTED
// constant with a log line. Callers must zero the record first, because redPT is written for Opus
// only.
int AudioCodecImpl::FillCodecParam(NuviAudioCodecParam& out) const
{
    out.codec = MediaAudioGetCodecType(codecInfo.codecType);
    out.chnl = MediaAudioGetChannels(codecInfo.channels);
    out.zoveve = codecInfo.zovEveEnable ? 1u : 0u;
    out.fecFlag = AUDIO_FEC_FLAG_OFF;
    // Needs the enable switch and an exact version. The version is compared as a whole, not bit by
    // bit, so a sum of capabilities such as AudioCodecReadCapability builds selects neither flag.
    if (fec.enable) {
        if (fec.version == AUDIO_NET_CAP_FEC2) {
            out.fecFlag = AUDIO_FEC_FLAG_FEC2;
        } else if (fec.version == AUDIO_NET_CAP_FEC3) {
            out.fecFlag = AUDIO_FEC_FLAG_FEC3;
        }
    }
    if (out.codec == AUDIO_PROTOCOL_OPUS) {
        out.redPT = AUDIO_OPUS_RED_PT;
    }
    out.pt = static_cast<uint32_t>(codecInfo.payload);
    const uint32_t sample = static_cast<uint32_t>(codecInfo.sample);
    // Index 3 becomes 32000 Hz; the bound comes from the table itself, so adding a rate there is
    // enough.
    if (sample < sizeof(kSampleRates) / sizeof(kSampleRates[0])) {
        out.sample = kSampleRates[sample];
    } else {
        CODEC_LOG(LEVEL_ERROR, "audio codec, sample:%d exceed!", static_cast<int>(codecInfo.sample));
        out.sample = AUDIO_SAMPLE_UNSUPPORTED;
    }
    // The record's bitrate is scaled by 1000 for the client: 64 becomes 64000.
    out.rate = static_cast<uint32_t>(codecInfo.bitrate) * 1000u;
    out.aacldFrame = aacld.subFrameNum;
    out.aacldPkt = static_cast<uint32_t>(aacld.packetMode);
    out.aacldLatmBand = static_cast<uint32_t>(aacld.latmBandMode);
    out.aacldBR = static_cast<uint32_t>(aacld.brMode);
    out.aacldWinType = static_cast<uint32_t>(aacld.windowType);
    out.g7221CCode = static_cast<uint32_t>(g7221c.seqence);
    out.minRate = static_cast<uint32_t>(opus.minRate);
    out.volumeEnable = codecInfo.volumeEnable ? 1u : 0u;
    out.doaFlag = codecInfo.doaFlag ? 1u : 0u;
    return 0;
}

// The way back from AudioProtocolToMedia is not exact: all three G722 ids map to G722, which
// returns as AUDIO_PROTOCOL_G722_48K. G7221B passes the JSON reader but is unsupported here.
uint32_t MediaAudioGetCodecType(AudioCodec::CodecType codecType)
{
    const uint32_t type = static_cast<uint32_t>(codecType);
    const uint32_t protocol = type < sizeof(kTypeToProtocol) / sizeof(kTypeToProtocol[0])
                                  ? kTypeToProtocol[type]
                                  : static_cast<uint32_t>(AUDIO_PROTOCOL_UNSUPPORTED);
    if (protocol == AUDIO_PROTOCOL_UNSUPPORTED) {
        CODEC_LOG(LEVEL_ERROR, "unsupported audio codec type %d!", static_cast<int>(codecType));
    }
    return protocol;
}

uint32_t MediaAudioGetChannels(AudioCodec::Channel channel)
{
    const uint32_t value = static_cast<uint32_t>(channel);
    // The accepted counts go through unchanged; 0 and anything above 6 end in the unsupported
    // value.
    if (value >= 1 && value <= 6) {
        return value;
    }
    CODEC_LOG(LEVEL_ERROR, "unsupported audio codec channels:%d!", static_cast<int>(channel));
    return AUDIO_CHANNEL_UNSUPPORTED;
}

// The id may come straight from the audio server's answer, as in the decoder's
// UpdateRealFromAudioCodec, so it is checked before it indexes the table.
AudioCodec::CodecType AudioProtocolToMedia(uint32_t protocolId)
{
    return protocolId < AUDIO_PROTOCOL_COUNT ? kProtocolToType[protocolId] : AudioCodec::CODEC_NULL;
}

// Never returns null: a type beyond the table gets the name "NULL". The strings are static, so the
// caller must not free them.
const char* AudioCodecTypeName(AudioCodec::CodecType codecType)
{
    const uint32_t type = static_cast<uint32_t>(codecType);
    return type < sizeof(kTypeNames) / sizeof(kTypeNames[0]) ? kTypeNames[type] : kTypeNames[kMaxCodecType];
}
