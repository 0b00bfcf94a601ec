/*
 * AudioCodecImpl: the AudioCodec record of an audio encoder or decoder
 * control: its JSON reader and writer, its setters and its conversion into
 * the audio client's 72-byte codec parameter record. The media-control
 * server hands client texts to InitMembers; capabilities and settings go
 * back to it through ToJson.
 */
#ifndef AUDIO_CODEC_IMPL_H
#define AUDIO_CODEC_IMPL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media_codec_parameters.h"
#include "nuvi_audio.h"
#include "nuvi_base.h"

class MediaJson;

/* Protocol ids of the audio engine (the client's codec numbering). */
enum AudioProtocolId : uint32_t {
    AUDIO_PROTOCOL_G711U = 0,
    AUDIO_PROTOCOL_G711A = 1,
    AUDIO_PROTOCOL_G722_48K = 2,
    AUDIO_PROTOCOL_G722_56K = 3,
    AUDIO_PROTOCOL_G722_64K = 4,
    AUDIO_PROTOCOL_G729A = 8,
    AUDIO_PROTOCOL_AAC_LD = 9,
    AUDIO_PROTOCOL_G7221_C = 13,
    AUDIO_PROTOCOL_G7221_B24 = 14,
    AUDIO_PROTOCOL_G7221_B32 = 15,
    AUDIO_PROTOCOL_G719 = 16,
    AUDIO_PROTOCOL_OPUS = 17,
    AUDIO_PROTOCOL_PCM = 18,
    AUDIO_PROTOCOL_COUNT = 19,
    /* What the client's codec check refuses. */
    AUDIO_PROTOCOL_UNSUPPORTED = 19,
};

/* The FEC kind bits of AudioCodec::Fec::version. */
#define AUDIO_NET_CAP_ZOVEVE 1
#define AUDIO_NET_CAP_FEC2 2
#define AUDIO_NET_CAP_FEC3 4

/* The client's fecFlag values. */
#define AUDIO_FEC_FLAG_OFF 0u
#define AUDIO_FEC_FLAG_FEC2 2u
#define AUDIO_FEC_FLAG_FEC3 3u

/* The client's channel value for an index it does not know. */
#define AUDIO_CHANNEL_UNSUPPORTED 7u
/* The client's sample value for an index without a rate. */
#define AUDIO_SAMPLE_UNSUPPORTED 7u
/* Redundancy payload type of Opus. */
#define AUDIO_OPUS_RED_PT 127u
/* The longest watermark text; the record keeps its terminating zero too. */
#define AUDIO_WATER_MARK_MAX 128u

class NUVI_API AudioCodecImpl : public AudioCodec {
public:
    AudioCodecImpl();
    AudioCodecImpl(const AudioCodecImpl& other);
    AudioCodecImpl& operator=(const AudioCodecImpl& other);
    ~AudioCodecImpl() override;

    /* Every member counts as changed: 9 entries, all true. */
    std::vector<bool> Compare(Parameters& other) override;
    /* target is an AudioCodec; see CopyRecord. */
    void CopyTo(Parameters& target) const override;
    std::string ToJson() override;
    /* codecInfo (member 0), the capability entry (member 3), fec (member 1). */
    void ToJson(MediaJson& json) const override;
    /* 0, or -1 for a text that is not JSON (nothing changes) or the first
     * reader that refuses its value (the members read before keep theirs). */
    int InitMembers(const std::string& text) override;

    /* Without fec, or with codecInfo: the whole record (fields, member flags,
     * raw text) over to; else only the fec block, and to's member 1. */
    static void CopyRecord(const AudioCodec& from, AudioCodec& to);

    /* The capability entry of an engine protocol id; member 3. */
    void SetCodecCapabilty(uint32_t protocolId);
    void SetFec(const Fec& value);
    void SetMaxChannel(uint32_t value);
    void SetDir(Dir value);

    /* The client record of this record; always 0. The caller zeroes out
     * (redPT is written for Opus only). */
    int FillCodecParam(NuviAudioCodecParam& out) const;

private:
    int ReadCodecInfo(const MediaJson& json);
    int ReadFec(const MediaJson& json);
    int ReadAacld(const MediaJson& json);
    int ReadG7221c(const MediaJson& json);
    int ReadMaxRedDepth(const MediaJson& json);
    int ReadOpus(const MediaJson& json);
    int ReadJitNum(const MediaJson& json);
    int ReadDelayEnable(const MediaJson& json);
    int ReadGain(const MediaJson& json);
    int ReadWaterMark(const MediaJson& json);

    typedef int (AudioCodecImpl::*Reader)(const MediaJson& json);
    struct KeyReader {
        const char* key;
        Reader read;
    };
    static const KeyReader kReaders[];
};

/* The client's protocol id of a codec type; 19 (logged) for G7221B, NULL
 * and anything else without one. */
NUVI_API uint32_t MediaAudioGetCodecType(AudioCodec::CodecType codecType);
/* The client's channel value of a channel index: 1..6 as they are, else 7 (logged). */
NUVI_API uint32_t MediaAudioGetChannels(AudioCodec::Channel channel);
/* The codec type of an engine protocol id; CODEC_NULL for ids without one. */
NUVI_API AudioCodec::CodecType AudioProtocolToMedia(uint32_t protocolId);
/* The upper-case name of a codec type, "NULL" for none. */
NUVI_API const char* AudioCodecTypeName(AudioCodec::CodecType codecType);

#endif /* AUDIO_CODEC_IMPL_H */
