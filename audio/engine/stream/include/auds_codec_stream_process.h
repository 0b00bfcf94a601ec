/*
 * Codec stream sites: which stream port of the audio server uses each of
 * the 30 codec channels in each direction (0 decode, 1 encode), the decode
 * direction's accumulation buffers and its three output ports (local play,
 * remote play, android play) with their destination queues, the connect
 * and disconnect of those outputs, and the engine's name tables.
 *
 * The decode task owns the direction-0 records and the auto-mixer the
 * direction-1 records; both update them through AudsCodecStreamUpdateConfig.
 * The words another task reads (InUsed, Start, CodecPort, Channel and the
 * ports' Enable) are read and written with __atomic loads and stores.
 */
#ifndef AUDS_CODEC_STREAM_PROCESS_H
#define AUDS_CODEC_STREAM_PROCESS_H

#include <sys/time.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUDS_CODEC_CHANNEL_NUM 30u
#define AUDS_CODEC_DIRECT_NUM 2u
#define AUDS_CODEC_DIRECT_DECODE 0u
#define AUDS_CODEC_DIRECT_ENCODE 1u

/* Port ids: 0 and 1 are the local ports; stream ports are a base plus the
 * channel in the low 16 bits. */
#define AUDS_CODEC_LOCAL_PORT0 0u
#define AUDS_CODEC_LOCAL_PORT1 1u
#define AUDS_CODEC_DEC_PORT_BASE 0xAA000000u
#define AUDS_CODEC_ENC_PORT_BASE 0xBB000000u
/* Port and channel of a record not in use. */
#define AUDS_CODEC_PORT_NONE 0x00CCDDEEu
#define AUDS_CODEC_CHANNEL_NONE 0xFFFFFFFFu

/* The decode direction's buffers: up to three channel planes of 5760
 * samples, sent on in 8 ms blocks of 384 samples. */
#define AUDS_CODEC_BUF_CHANNELS 3u
#define AUDS_CODEC_BUF_LEN 5760u
#define AUDS_CODEC_FRAME_SAMPLES 384u
/* After a start: the first nine blocks are dropped, the first fifteen
 * are made silent. */
#define AUDS_CODEC_DROP_BLOCKS 9u
#define AUDS_CODEC_ZERO_FRAMES 15u

/* Output ports of a decode record. */
#define AUDS_CODEC_OUT_LOCAL_PLAY 0u
#define AUDS_CODEC_OUT_REMOTE_PLAY 1u
#define AUDS_CODEC_OUT_ANDROID_PLAY 2u
#define AUDS_CODEC_OUT_PORT_NUM 3u

/* Results besides the engine's common ones (aud_engine_result.h). */
#define AUDS_CODEC_ERR_BUF_FULL 0xEF00Bu   /* the accumulation buffer has no room */
#define AUDS_CODEC_ERR_NOT_IN_USE 0xEF00Fu /* the channel is not in use */

/* Playback-matrix in-ports of decode channel c: left 98 + 2c, right 99 + 2c;
 * 158 names no in-port. Remote-mixer in-port of decode channel c: 67 + c;
 * out-port of the encode stream of low port bits n: 25 + n. */
#define AUDS_CODEC_MATRIX_INPORT_BASE 98u
#define AUDS_CODEC_MATRIX_INPORT_NONE 158u
#define AUDS_CODEC_MIXER_DEC_INPORT_BASE 67u
#define AUDS_CODEC_MIXER_ENC_OUTPORT_BASE 25u

/* Device out-port types that a decode stream connects to. */
#define AUDS_CODEC_OUTPORT_ANDROID 19u
#define AUDS_CODEC_OUTPORT_SUBMIX 23u

typedef struct {
    u8 Enable;
    u32 DstQueId;
    u32 SendSuccess;
    u32 SendFailed;
} AudsCodecOutPort;

/* One codec channel in one direction. */
typedef struct {
    u8 InUsed;
    u8 Start;
    u8 waterMark;
    struct timeval UpdateTime; /* last add or delete */
    u32 StartCnt;              /* encode direction: frames since the start */
    u32 CodecPort;
    u32 Channel;
    u32 PutSuccess;
    u32 PutFailed;
    u32 WritePos;
    u32 TotalLen;
    u32 BufLen;
    i16 Buf[AUDS_CODEC_BUF_CHANNELS][AUDS_CODEC_BUF_LEN];
    AudsCodecOutPort OutPort[AUDS_CODEC_OUT_PORT_NUM]; /* local_play, remote_play, android_play */
    u32 zeroFrames;
} AudsCodecSiteUser;

/* What the stream messages carry of a stream. */
typedef struct {
    u32 port;
    u32 channel;
} AudsCodecStreamInfo;

/* Sets count in-port -> out-port entries of the playback matrix (the
 * playback task's); 0 on success. */
typedef u32 (*AudsOutputMatrixMapCtrlCb)(u32 outPort, const u32 *inPorts, u32 count, u32 connect);
/* Switches one remote-mixer input towards an out-port (the auto-mixer's);
 * 0 on success. */
typedef u32 (*AudsRemoteMixerInputCtrlCb)(u32 inPort, u32 outPort, u32 connect);

/* The record; null when direction > 1 or channel > 29. */
AudsCodecSiteUser *AudsCodecGetSiteUser(u32 channel, u32 direction);
/* Channel of the first record (0..29) with that port; AUDS_CODEC_CHANNEL_NONE
 * when none or direction > 1. */
u32 AudsCodecGetStreamChannel(u32 port, u32 direction);
/* The same for stream ports only (<= 1, or 0xAA/0xBB in the top byte and
 * 1..29 in the low 16 bits), searching channels 1..29. */
u32 AudsCodecStreamCodecChannel(u32 port, u32 direction);
/* CodecPort of the record, AUDS_CODEC_PORT_NONE without one. */
u32 AudsCodecStreamPortID(u32 channel, u32 direction);
/* 1 for 1..30, else 0. */
u32 AudsCodecChannelIsValid(u32 channel);

/* Adds (add 1) or deletes (add 0) the stream of streamInfo in its channel's
 * record; 0, AUD_ENG_ERR_NULL_PTR, AUD_ENG_ERR_BAD_VALUE (no record). */
u32 AudsCodecStreamUpdateConfig(const AudsCodecStreamInfo *streamInfo, u32 direction, u32 add);
/* Starts or stops the output of a decode port; 0, AUD_ENG_ERR_STEP_2. */
u32 AudsDecodeStreamSwitchOut(u32 port, u32 start);
/* Connects or disconnects a decode port's output to local play (0), an
 * encode stream (1 or 0xBB000000 + 1..29) or a device out-port. */
u32 AudsDecodeStreamConnectOutput(u32 decodePort, u32 outPort, u32 connect);
/* Appends one decoded block (channels planes of samples, one after the
 * other) to decode channel's buffers and sends every full 8 ms block held
 * beyond the newest to the enabled ports' queues. */
u32 AudsDecodeSiteOutDataSendOut(u32 channel, u32 channels, const i16 *pcm, u32 samples);

/* Kept until replaced; 0. */
u32 AudsCodecStreamRegOutputMatrixMapCtrlCb(AudsOutputMatrixMapCtrlCb cb);
u32 AudsCodecStreamRegRemoteMixerInputCtrlCb(AudsRemoteMixerInputCtrlCb cb);

/* The in-use and buffer tables into text (cut at size); the characters
 * written, 0 for a null text, a size below 1 or no memory. A caller on
 * another thread holds the encode and the decode sites' locks. */
i32 AudsCodecSitePrintUsingStatus(char *text, i32 size);

/* ---- name tables: "Unknow" outside the range or for an empty slot ---- */
const char *AudGetProtocolName(u32 protocol);
const char *AudGetSampleRateName(u32 index);
const char *AudGetStreamDirectName(u32 direction);
const char *AudGetStreamTypeName(u32 type);
const char *AudGetBitrateName(u32 kbps);
const char *AudGetFecEMakeModeName(u32 mode);

NUVI_EXTERN_C_END

#endif /* AUDS_CODEC_STREAM_PROCESS_H */
