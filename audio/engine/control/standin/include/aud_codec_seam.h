/*
 * The calls the control tasks make of the codec path: its switch and its
 * decoder, through one table so the codec path fills it when it lands.
 * The functions below keep their own names and call through the table;
 * until the codec path sets it, the stand-in rows answer as a switch with
 * nothing to forward (every packet is taken and dropped, every record
 * reset succeeds) and as a codec path without decoders (every creation
 * fails).
 */
#ifndef AUD_CODEC_SEAM_H
#define AUD_CODEC_SEAM_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Result of the switch calls for an index out of range. */
#define AUD_SWH_ERR_INDEX 0xEF00Au

/* ---- the codec path's decoder ---- */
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
void *AcmDec_Create(const AcmDecPara *para, u32 *errCode);
u32 AcmDec_Process(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);

NUVI_EXTERN_C_END

#endif /* AUD_CODEC_SEAM_H */
