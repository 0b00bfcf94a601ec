/*
 * The switch's forward records and its receive-direction targets
 * (audm_swh_forward.cpp), which the engine interface's stream writer and
 * master control use without the task AUDSWH (audm_swhtask.h).
 *
 * Every packet passes a forward record [direction][type][channel] that
 * counts it and gathers PCM pieces. Send-direction records are used on the
 * AUDSWH thread, receive-direction records on the stream writer's thread;
 * a record is only ever used by one thread.
 */
#ifndef AUDM_SWH_FORWARD_H
#define AUDM_SWH_FORWARD_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Stream types, directions and channels of the forward records. */
#define AUD_SWH_TYPE_RAW 0u
#define AUD_SWH_TYPE_RTP 1u
#define AUD_SWH_TYPE_VAD 2u
#define AUD_SWH_TYPE_ANDROID 3u
#define AUD_SWH_TYPE_RTCP 4u
#define AUD_SWH_TYPE_SUBMIX 5u
#define AUD_SWH_TYPE_NUM 6u
#define AUD_SWH_DIRECT_RCV 0u
#define AUD_SWH_DIRECT_SND 1u
#define AUD_SWH_DIRECT_NUM 2u
#define AUD_SWH_CHANNEL_NUM 30u

/* Results. */
#define AUD_SWH_ERR_BAD_CHANNEL 0xEF001u
#define AUD_SWH_ERR_INDEX 0xEF00Au /* no record, no target, null pointer */
#define AUD_SWH_ERR_OVERFLOW 0xEF00Bu
#define AUD_SWH_ERR_COPY 0xEF00Du
#define AUD_SWH_ERR_INVALID 0xFFFFFFFFu

#define AUD_SWH_BUF_BYTES 4096u
#define AUD_SWH_PCM_PIECE_HEAD 28u  /* RTP header and transport extension of a piece */
#define AUD_SWH_PCM_PT 116u         /* payload type of a rebuilt PCM packet */
#define AUD_SWH_PCM_TS_STEP 480u
#define AUD_SWH_RTP_MAX_BYTES 4088u /* longest packet to the codec cpu */
#define AUD_SWH_RTCP_MAX_BYTES 1016u

typedef struct {
    u8 buffer[AUD_SWH_BUF_BYTES]; /* gathering buffer of PCM pieces */
    u32 BufLen;                   /* usable length; 0 until the record is reset */
    u32 WritePos;                 /* bytes gathered so far */
    u32 reserved0;
    u32 PutSuccess;
    u32 PutFailed;
    u32 SendSuccess;
    u32 SendFailed;
    u32 PktSize; /* length of the last packet or piece */
    u32 reserved1[2];
    u32 PutBufFull;
    u32 pcmTimeStamp;
    u32 pcmSeq; /* 16 bits used */
    u32 notCompleted;
    u32 reserved2[3];
} AudSwhForwardRecord;
NUVI_STATIC_ASSERT(sizeof(AudSwhForwardRecord) == 4164, "AudSwhForwardRecord is 4164 bytes");

/* Where a forwarded packet goes: (channel, data, length); 0 when taken. */
typedef u32 (*AudSwhSendFn)(u32 channel, const void *data, u32 length);

/* The record, or null for a direction above 1, a type above 5 or a channel above 29. */
AudSwhForwardRecord *AudSwhGetStreamForwardRecord(u32 direction, u32 type, u32 channel);
/* The record's words after its buffer into out (its buffer left alone), as
 * one moment under the record's lock: the read of another thread than the
 * record's writer. 0, or AUD_SWH_ERR_INDEX (also for a null out). */
u32 AudSwhCopyStreamForwardCounts(u32 direction, u32 type, u32 channel, AudSwhForwardRecord *out);
/* Clears the record and makes its whole buffer usable; 0 or AUD_SWH_ERR_INDEX. */
u32 AudSwhResetStreamForwardRecord(u32 direction, u32 type, u32 channel);
/* Passes one packet through its record on to sendFn; pcmPieces gathers PCM
 * pieces into one packet. 0 (also when sendFn refused it: counted),
 * AUD_SWH_ERR_INDEX, AUD_SWH_ERR_OVERFLOW or AUD_SWH_ERR_COPY. */
u32 AudmSwhForwardStreamData(u32 type, u32 direction, u32 channel, const void *data, u32 length, AudSwhSendFn sendFn,
                             u32 pcmPieces);

/* Receive-direction targets: MSG_RTP_DATA to the codec cpu's control task,
 * MSG_RTCP_STREAM to AUDMCTRL. */
u32 AusSwhRecvDecoderPkt(u32 channel, const void *data, u32 length);
u32 AusSwhRecvRtcpPkt(u32 channel, const void *data, u32 length);
/* Always 0: the switch claims no message as its own. */
u32 AudSwhIsMyMsg(void);

NUVI_EXTERN_C_END

#endif /* AUDM_SWH_FORWARD_H */
