/*
 * The calls the control tasks make of the codec path: its switch and site
 * records, its converter and decoder, through one table so the codec path
 * fills it when it lands.
 * The functions below keep their own names and call through the table;
 * until the codec path sets it, the stand-in rows answer as a switch with
 * nothing to forward (every packet is taken and dropped, every record
 * reset succeeds, no site record exists) and as a codec path without
 * converters or decoders (every creation fails).
 */
#ifndef AUD_CODEC_SEAM_H
#define AUD_CODEC_SEAM_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Result of the switch calls for an index out of range. */
#define AUD_SWH_ERR_INDEX 0xEF00Au

/* ---- the codec path's converter and decoder ---- */
/* AcmSrc_Process results. */
#define ACM_SRC_OK 0u
#define ACM_SRC_ERR_NULL 0xEE000000u  /* null pointer */
#define ACM_SRC_ERR_PARAM 0xEE000001u /* bad rate, channel count or block too long */
#define ACM_SRC_ERR_PROC 0xEE000002u  /* conversion failed */
#define ACM_SRC_MAX_CHANNELS 6u
#define ACM_SRC_MAX_PRO_TIME_MS 64u
/* The decoder's configuration record (allocation functions, codec id),
 * defined by the codec path. */
typedef struct AcmDecPara AcmDecPara;
/* AcmDec_Create's error code when no decoder can be made. */
#define ACM_DEC_ERR_CREATE 1u
/* AcmDec_Process's result when it cannot decode. */
#define ACM_DEC_ERR_PROC 1u

/* A switch receiver of one forwarded packet: (type, direction, slot, data, length). */
typedef u32 (*AudSwhReceiverFn)(u32 type, u32 direction, u32 slot, const void *data, u32 length);

typedef struct {
    /* Hands one packet of stream (type, direction, slot) to the forwarding
     * record and on to receiver; pcmFlag gathers pcm pieces. 0 when taken. */
    u32 (*swhForwardStreamData)(u32 type, u32 direction, u32 slot, const void *data, u32 length,
                                AudSwhReceiverFn receiver, u32 pcmFlag);
    /* Zeroes the forward record of (direction, type 1 rtp or 4 rtcp, slot);
     * 0, or AUD_SWH_ERR_INDEX. */
    u32 (*swhResetStreamForwardRecord)(u32 direction, u32 type, u32 slot);
    /* The receivers of rtp and RTCP packets. */
    AudSwhReceiverFn swhRecvDecoderPkt;
    AudSwhReceiverFn swhRecvRtcpPkt;
    /* Whether the switch task handles an engine id itself. */
    u32 (*swhIsMyMsg)(u32 msgId);
    /* The codec site record (in-use word, port, codec channel), or null. */
    const void *(*codecGetSiteUser)(u32 site, u32 direction);
    /* The conference encoder's sample-rate index and bit rate (kbit/s); 0 when known. */
    u32 (*getConfSiteEncParamInfo)(u32 *rateIndex, u32 *bitRate);

    /* A converter of planar blocks for channels 1 to 6 between two rate
     * indices, blocks of at most proTimeMs (64 at most); memMode is the
     * bytes per sample. Null on a bad argument or without memory. */
    void *(*acmSrcCreate)(u32 channels, u32 inRateIndex, u32 outRateIndex, u32 proTimeMs, u32 memMode);
    void (*acmSrcDel)(void *converter);
    /* Converts one planar block; *out points into the converter's own
     * buffer until the next call. ACM_SRC_OK or an ACM_SRC_ERR code. */
    u32 (*acmSrcProcess)(void *converter, const i16 *in, u32 samplesPerChannel, u32 channels, u32 inRateIndex,
                         i16 **out, u32 *outSamplesPerChannel, u32 outRateIndex);
    /* A decoder for the codec of para; null with *errCode set on failure. */
    void *(*acmDecCreate)(const AcmDecPara *para, u32 *errCode);
    /* Decodes one packet into out (*outSamples set); lossFlag points to the
     * packet's loss indicator (0 received). 0 on success. */
    u32 (*acmDecProcess)(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);
} AudCodecSeam;

/* The table in use: the codec path's once set, else the stand-in rows. */
const AudCodecSeam *AudGetCodecSeam(void);
/* Sets the table (null: back to the stand-in rows); every row must be set. */
void AudSetCodecSeam(const AudCodecSeam *seam);

u32 AudmSwhForwardStreamData(u32 type, u32 direction, u32 slot, const void *data, u32 length,
                             AudSwhReceiverFn receiver, u32 pcmFlag);
u32 AudSwhResetStreamForwardRecord(u32 direction, u32 type, u32 slot);
u32 AusSwhRecvDecoderPkt(u32 type, u32 direction, u32 slot, const void *data, u32 length);
u32 AusSwhRecvRtcpPkt(u32 type, u32 direction, u32 slot, const void *data, u32 length);
u32 AudSwhIsMyMsg(u32 msgId);
const void *AudsCodecGetSiteUser(u32 site, u32 direction);
u32 AudGetConfSiteEncParamInfo(u32 *rateIndex, u32 *bitRate);
void *AcmSrc_Create(u32 channels, u32 inRateIndex, u32 outRateIndex, u32 proTimeMs, u32 memMode);
void AcmSrc_Del(void *converter);
u32 AcmSrc_Process(void *converter, const i16 *in, u32 samplesPerChannel, u32 channels, u32 inRateIndex, i16 **out,
                   u32 *outSamplesPerChannel, u32 outRateIndex);
void *AcmDec_Create(const AcmDecPara *para, u32 *errCode);
u32 AcmDec_Process(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);

NUVI_EXTERN_C_END

#endif /* AUD_CODEC_SEAM_H */
