/*
 * Constant lookup tables of the media-control client: they translate between
 * the names and enumerations of the client interface and the media types and
 * values of the server. Filled during static initialisation of the library,
 * read-only afterwards, so they need no lock.
 */
#ifndef MEDIA_CLIENT_TABLES_H
#define MEDIA_CLIENT_TABLES_H

#include <string>
#include <unordered_map>
#include <utility>

#include "media_client_stream.h"
#include "nuvi_base.h"

typedef enum {
    NUVZ_AUDIO_FORMAT_G711U = 0,
    NUVZ_AUDIO_FORMAT_G711A = 1,
    NUVZ_AUDIO_FORMAT_G722 = 2,
    NUVZ_AUDIO_FORMAT_AACLD = 3,
    NUVZ_AUDIO_FORMAT_OPUS = 4,
    NUVZ_AUDIO_FORMAT_G7221C = 5,
    NUVZ_AUDIO_FORMAT_G729A = 6,
    NUVZ_AUDIO_FORMAT_G7221B = 7,
    NUVZ_AUDIO_FORMAT_G719 = 8,
    NUVZ_AUDIO_FORMAT_RAW = 9,
    NUVZ_AUDIO_FORMAT_NULL = 10,
} NuvzOrizaAudioFormat;

/* Media types of the codecs inside a stream. */
typedef enum {
    NUVZ_CODEC_AUDIO_ENC = 0x2000000,
    NUVZ_CODEC_AUDIO_DEC = 0x2010000,
    NUVZ_CODEC_VIDEO_ENC = 0x2020000,
    NUVZ_CODEC_VIDEO_DEC = 0x2030000,
    NUVZ_CODEC_CURSOR = 0x2040000,
    NUVZ_CODEC_MOUSE_ENC = 0x2050000,
} NuvzOrizaCodecType;

/* Stream-group media types, as the server names them. */
#define MEDIA_STREAM_VIDEO_ENC 0x4010000u
#define MEDIA_STREAM_VIDEO_DEC 0x4020000u
#define MEDIA_STREAM_PRESENTATION_ENC 0x4030000u
#define MEDIA_STREAM_PRESENTATION_DEC 0x4040000u
#define MEDIA_STREAM_PRESENTATION_DATA_ENC 0x4050000u
#define MEDIA_STREAM_PRESENTATION_DATA_DEC 0x4060000u
#define MEDIA_STREAM_AUD_ENC 0x4070000u
#define MEDIA_STREAM_AUD_DEC 0x4080000u
#define MEDIA_STREAM_AUD_RAW 0x4090000u
#define MEDIA_STREAM_AUD_PLAY 0x40a0000u
#define MEDIA_STREAM_MOUSE_ENC 0x40b0000u
#define MEDIA_STREAM_UNNAMED_ENC 0x4120000u /* the server has no name for it */
#define MEDIA_STREAM_PROJECTION_DEC 0x4160000u

/* Video codec kinds: 0..6 encoders, 7..13 decoders. */
#define NUVZ_VIDEO_CODEC_TYPE_COUNT 14u
#define NUVZ_VIDEO_CODEC_FIRST_DECODER 7u

/* Layout modes with a name; the others are given by value. */
#define NUVZ_LAYOUT_MODE_FULL 256u
#define NUVZ_LAYOUT_MODE_PIP_LT 512u
#define NUVZ_LAYOUT_MODE_PIP_RT 513u
#define NUVZ_LAYOUT_MODE_PIP_LB 514u
#define NUVZ_LAYOUT_MODE_PIP_RB 515u
#define NUVZ_LAYOUT_MODE_LR 768u
#define NUVZ_LAYOUT_MODE_FLEX 1792u

/* Rows in the order given: a search by value walks them in this order. */
struct MediaCliSampleRateRow {
    u32 index;
    u32 rateHz;
};
#define MEDIA_CLI_SAMPLE_RATE_COUNT 6u

NUVI_API extern const std::unordered_map<std::string, u32> MediaCliAudioFormatNames;
NUVI_API extern const std::unordered_map<u32, u32> MediaCliCodecTypeByStreamType;
NUVI_API extern const std::unordered_map<u32, u32> MediaCliCodecTypeByVideoCodec;
NUVI_API extern const std::unordered_map<u32, u32> MediaCliSampleRates;
NUVI_API extern const std::unordered_map<u32, u32> MediaCliVideoFecBits;
/* Rows (rows, columns); a mode without a row is not supported by the layout builder. */
NUVI_API extern const std::unordered_map<u32, std::pair<u32, u32>> MediaCliLayoutGrid;
/* A buffer operation of NuvzOrizaStreamTransfer: 0, or -1 on failure. */
typedef int (*MediaCliBufferOptHandler)(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record);
/* NuvzOrizaBuffOpt -> its operation (allocate, free, write, read). */
NUVI_API extern const std::unordered_map<u32, MediaCliBufferOptHandler> MediaCliBufferOptHandlers;
/* Name of the client process's shared-memory queue server; empty at load.
 * Guarded by MediaCliStreamQueueLock. */
NUVI_API extern std::string MediaCliShmServerName;

/* The sample-rate index of rateHz, searching the rows in the order given; 0 when none matches. */
NUVI_API u32 MediaCliSampleRateIndex(u32 rateHz);

#endif /* MEDIA_CLIENT_TABLES_H */
