/*
 * Media-control client: parameters of the codec controls of a stream (video
 * and audio encoder and decoder records, extended encoder settings, the
 * decoder's window, per-stream features and the cursor codec's capture
 * region). Each call turns the caller's record into JSON text and hands it to
 * the codec control of the stream through the stream's set-parameter request;
 * the key names and value kinds are the contract with the codec modules.
 */
#ifndef MEDIA_CLIENT_CODEC_H
#define MEDIA_CLIENT_CODEC_H

#include <stddef.h>

#include "media_client.h"

/* Most records one decoder call takes. */
#define NUVZ_CODEC_PARAM_MAX_COUNT 16u

/* Selects the format-specific part of NuvzOrizaVideoCodecParam; other values
 * send the common part only. */
typedef enum {
    NUVZ_VIDEO_FORMAT_H263 = 0,
    NUVZ_VIDEO_FORMAT_H264 = 1,
    NUVZ_VIDEO_FORMAT_H265 = 2,
    NUVZ_VIDEO_FORMAT_QUALITY = 3, /* carries a compression quality */
} NuvzOrizaVideoFormat;

/* One video codec configuration; the caller owns it. */
typedef struct {
    u32 format;          /* NuvzOrizaVideoFormat */
    i32 bitRate;         /* "bitRate" */
    i32 frameRate;       /* "frameRate" */
    i32 payload;         /* "payload" */
    i32 codecDeviceType; /* "codecDeviceType" */
    i32 width;           /* "resolution" "width" */
    i32 height;          /* "resolution" "height" */
    i32 effectPriority;  /* "effectPriority" (image quality) */
    u64 dtFmtCap;        /* "dtFmtCap" */
    union {
        struct {
            u8 multiGobMode; /* "multiGobMode"; non-zero is true */
            u8 reserved[3];
            i32 auxFmt;      /* "auxFmt" */
        } h263;
        struct {
            i32 profile;     /* "profile" */
            i32 maxLevel;    /* "maxLevel" */
            i32 packetMode;  /* "packetMode" (H.264 only) */
        } h26x;
        u32 compQuality;     /* "compQuality" */
    } fmt;
    u8 reserved0[132];
    u8 isSvc;            /* "isSvc"; non-zero is true */
    u8 reserved1[7];
} NuvzOrizaVideoCodecParam;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoCodecParam) == 192, "video codec record is 192 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, dtFmtCap) == 32, "dtFmtCap at 32");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, fmt.h26x.profile) == 40, "profile at 40");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, fmt.h26x.maxLevel) == 44, "maxLevel at 44");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, fmt.h26x.packetMode) == 48, "packetMode at 48");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, fmt.h263.auxFmt) == 44, "auxFmt at 44");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecParam, isSvc) == 184, "isSvc at 184");

/* One audio codec configuration; format is a NuvzOrizaAudioFormat
 * (media_client_tables.h). */
typedef struct {
    u32 format;      /* "codecType" */
    i32 bitrate;     /* "bitrate" */
    i32 sampleRate;  /* Hz; sent as its index in MediaCliSampleRates ("sample") */
    i32 payload;     /* "payload" */
    i32 channels;    /* "channels" */
    u8 volumeEnable; /* "volumeEnable" */
    u8 zovEveEnable; /* "zovEveEnable" (network adaptation) */
    u8 doaFlag;      /* "doaFlag" (direction of arrival) */
    u8 reserved;
    union {
        struct {
            i32 packetMode;   /* "packetMode" */
            i32 latmBandMode; /* "latmBandMode" */
            i32 brMode;       /* "brMode" */
            i32 windowType;   /* "windowType" */
            u32 subFrameNum;  /* "subFrameNum" */
        } aacld;
        struct {
            i32 version;      /* "version" */
            i32 minRate;      /* "minRate" */
        } opus;
        struct {
            i32 sequence;     /* "seqence" */
        } g7221c;
    } fmt;
} NuvzOrizaAudioCodecParam;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaAudioCodecParam) == 44, "audio codec record is 44 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioCodecParam, volumeEnable) == 20, "volumeEnable at 20");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioCodecParam, fmt) == 24, "format part at 24");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioCodecParam, fmt.aacld.subFrameNum) == 40, "subFrameNum at 40");

/* Extended encoder settings. */
typedef struct {
    u32 lineBandwidth; /* "lineBdw" */
    i32 flowCtrlMode;  /* "flowCtrlMode" */
    i32 rcMode;        /* "rcMode" */
    u8 skipFrame;      /* "skipFrame" */
    u8 superFrame;     /* "surperFr" */
    u8 auxDelay;       /* "auxDelay" */
    u8 reserved;
    u32 scaleMode;     /* "scaleMode" */
} NuvzOrizaVideoEncoderParamEx;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoEncoderParamEx) == 20, "extended encoder record is 20 bytes");

/* Kinds of NuvzOrizaVideoFeature; others send an empty text. */
typedef enum {
    NUVZ_VIDEO_FEATURE_FEC = 1,             /* words[0]: a MediaCliVideoFecBits bit */
    NUVZ_VIDEO_FEATURE_SLICE_MODE = 2,      /* words[0], signed */
    NUVZ_VIDEO_FEATURE_EFFECT_PRIORITY = 3, /* words[0], signed */
    NUVZ_VIDEO_FEATURE_MAX_FRAME_RATE = 5,  /* words[0] */
    NUVZ_VIDEO_FEATURE_MOUSE = 6,           /* words[0..2]: frame rate, mouse shape, output engine */
    NUVZ_VIDEO_FEATURE_MOUSE_INDEPENDENT = 7, /* flag */
} NuvzOrizaVideoFeatureKind;

typedef struct {
    u32 kind; /* NuvzOrizaVideoFeatureKind */
    union {
        u32 words[3];
        u8 flag;
    } value;
} NuvzOrizaVideoFeature;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoFeature) == 16, "video feature is 16 bytes");

/* Room of the watermark text, NUL included. */
#define NUVZ_AUDIO_WATER_MARK_LEN 129u

/* Kinds of NuvzOrizaAudioFeature; others send an empty text. */
typedef enum {
    NUVZ_AUDIO_FEATURE_FEC = 0,
    NUVZ_AUDIO_FEATURE_JITTER = 1,
    NUVZ_AUDIO_FEATURE_DELAY = 2,
    NUVZ_AUDIO_FEATURE_GAIN = 3,
    NUVZ_AUDIO_FEATURE_WATER_MARK = 4,
} NuvzOrizaAudioFeatureKind;

typedef struct {
    u32 kind; /* NuvzOrizaAudioFeatureKind */
    union {
        struct {
            u8 enable;  /* "enable" */
            u8 reserved0[3];
            i32 version; /* "version" */
            u8 payload;  /* "payload" */
            u8 reserved1[3];
        } fec;
        u32 jitNum;       /* "jitNum" */
        u8 delayEnable;   /* "delayEnable" */
        i32 gain;         /* "gain" */
        char waterMark[NUVZ_AUDIO_WATER_MARK_LEN]; /* "waterMark"; read up to its NUL or the field's end */
    } value;
} NuvzOrizaAudioFeature;

NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFeature, value) == 4, "feature value at 4");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFeature, value.fec.version) == 8, "fec version at 8");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFeature, value.fec.payload) == 12, "fec payload at 12");

/* Capture region of the cursor codec. */
typedef struct {
    i32 x;
    i32 y;
    i32 width;
    i32 height;
} NuvzOrizaCaptureRegion;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaCaptureRegion) == 16, "capture region is 16 bytes");

NUVI_EXTERN_C_BEGIN

/* Each call sends JSON text to one codec control of the stream and returns
 * the result of queueing it (0: queued; the module's verdict never comes
 * back), or NUVI_MEDIA_ERR_PARAM for a missing record, stream id -1 or more
 * than NUVZ_CODEC_PARAM_MAX_COUNT records. */
NUVI_API u32 NuvzOrizaSetVideoEncoderParam(u32 streamId, const NuvzOrizaVideoCodecParam *param);
NUVI_API u32 NuvzOrizaSetVideoDecoderParam(u32 streamId, const NuvzOrizaVideoCodecParam *params, u32 count);
NUVI_API u32 NuvzOrizaSetVideoEncoderParamEx(u32 streamId, const NuvzOrizaVideoEncoderParamEx *param);
NUVI_API u32 NuvzOrizaSetVideoDecoderParamEx(u32 streamId, const u64 *winHandle);
NUVI_API u32 NuvzOrizaSetAudioEncoderParam(u32 streamId, const NuvzOrizaAudioCodecParam *param);
NUVI_API u32 NuvzOrizaSetAudioDecoderParam(u32 streamId, const NuvzOrizaAudioCodecParam *params, u32 count);
/* The features go to the codec of the stream's type; NUVI_MEDIA_ERR_PARAM
 * also for a stream type without a codec. */
NUVI_API u32 NuvzOrizaSetVideoFeature(u32 streamId, const NuvzOrizaVideoFeature *feature);
NUVI_API u32 NuvzOrizaSetAudioFeature(u32 streamId, const NuvzOrizaAudioFeature *feature);
/* 0 whatever becomes of the request; NUVI_MEDIA_ERR_PARAM for a missing region. */
NUVI_API u32 NuvzOrizaSetCaptureRegion(u32 streamId, const NuvzOrizaCaptureRegion *region);
/* Do nothing; -1. */
NUVI_API u32 NuvzOrizaGetVideoCodecRealParam(void);
NUVI_API u32 NuvzOrizaGetAudioCodecRealParam(void);

NUVI_EXTERN_C_END

#endif /* MEDIA_CLIENT_CODEC_H */
