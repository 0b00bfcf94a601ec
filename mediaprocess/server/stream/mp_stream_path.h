/*
 * The stream layer's data path: the receive thread "RTP_RECV", the send
 * tick (the thread "RTP_SENDRECV" every 2 ms or the 10 ms timer on the
 * stream task), the server-driven queue passes, the client's direct writes
 * and reads with the receive-side payload-type gate and the sequence checks
 * (mp_stream_path.cpp); and the per-packet procedures of the RTP
 * instances, the buffer operations of a channel, the deep bulk write, the
 * aux session's queue callbacks, the round-trip average and the periodic
 * stream logs (mp_stream_procs.cpp).
 *
 * Internal to the server library. Buffer operations take a stream number
 * and return 1 when the stream has no channel, the channel has no RTP
 * instance or the lock fails, otherwise the RTP stack's result.
 */
#ifndef MP_STREAM_PATH_H
#define MP_STREAM_PATH_H

#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "mp_stream_internal.h"
#include "mp_stream_strgy.h"
#include "rtp_layer.h"

NUVI_EXTERN_C_BEGIN

#define STRM_WRITE_MAX 64u     /* client buffers one write takes */
#define STRM_READ_MAX 128u     /* packets one client read delivers */
#define STRM_PASS_MAX 64u      /* packets one queue pass moves */
#define STRM_RECV_PASSES 10u   /* receive passes per stream and poll */
#define STRM_SEND_GROUPS 64u   /* queues one send pass serves */
#define STRM_GROUP_STREAMS 12u /* send streams one queue may feed */
#define STRM_POLL_TRANSPORTS 256u
#define STRM_RECV_POLL_US 10000u      /* receive thread's wait */
#define STRM_SCREEN_POLL_US 5000u     /* the same while the screen user sends */
#define STRM_SENDRECV_PERIOD_US 2000u /* the send/receive thread's tick */
/* Quiet mode: after this many ticks without a packet moved, the threads
 * wait longer; a packet sent wakes the tick at once, a readable socket the
 * receive thread. */
#define STRM_QUIET_AFTER_TICKS 50u
#define STRM_QUIET_TICK_US 50000u
#define STRM_QUIET_POLL_US 100000u
#define STRM_PT_NOTIFY_MS 200u /* a type is notified again after this */
#define STRM_PT_WAIT_MS 499u   /* a new type is adopted after this */
#define STRM_PT_NONE 255u
#define STRM_SEQ_GAP_LOSS_MAX 256u /* peeked gaps below this count as loss */
#define STRM_AVG_RTT_NONE 60u
#define STRM_STREAM_LOG_EVERY 6u
#define STRM_STREAM_LOG_TEXT 10240u
#define STRM_BUFFER_RECORD_TEXT 512u

/* Transport classes of TransportGetTransports: those the receive thread
 * waits on, those the tick polls, and all. */
#define STRM_TRANS_CLASS_RECV 0u
#define STRM_TRANS_CLASS_TICK 1u
#define STRM_TRANS_CLASS_ALL TRANS_RECV_MODE_ALL

/* Send flags of StreamSendBuffer: every header field for video and aux,
 * sequence number and SSRC for audio. */
#define STRM_SEND_FLAGS_VIDEO 255u
#define STRM_SEND_FLAGS_AUDIO 10u

/* Send-time header extension (one-byte form, one element). */
#define STRM_EXT_PROFILE 0xBEDEu
#define STRM_EXT_GROW 16u /* bytes a packet without extension grows by */
#define STRM_EXT_WORDS 3u
#define STRM_EXT_DATA_LEN 10u /* element length field: 11 data bytes */
#define STRM_EXT_SEQ_AT 18u
#define STRM_EXT_TIME_AT 20u
#define STRM_EXT_BYTES_AT 24u
#define STRM_EXT_END 28u
#define STRM_RTP_X_BIT 0x10u

#define STRM_AUX_DIR_SEND 1u
#define STRM_AUX_DIR_RECV 2u

/* ---- mp_stream_path.cpp ---- */
u32 StrmStartRecvThread(void);
u32 StrmStartRecvSendThread(void);
/* The 10 ms tick timer of product type 0 (a stream-task timer function). */
void StrmStreamTick(u64 arg, void *data, u32 len);
void StrmTick(void);
/* The descriptors found readable. */
u32 StrmPollTransports(u32 transClass, u32 timeoutUs);
/* The packets moved into receive queues. */
u32 StrmAllUserRecvQueueProc(void);
/* A packet was sent into or delivered out of an RTP instance. */
void StrmNoteActivity(void);
/* 1 while the send/receive thread waits in quiet mode. */
u32 StrmTickIsQuiet(void);
void StrmUserSendProc(StrmUser *user, u32 elapsedUs);
void StrmScreenSendProc(u64 arg, void *data, u32 len);
u32 StrmWriteData(u32 strmNo, void **buffers, u32 count);
u32 StrmReadData(u32 strmNo, void **buffers, u32 count);
/* One packet of the stream's RTP instance read in mode (RtpRecvBuffer's);
 * 1 when there is no instance or the payload-type gate holds the read. */
u32 StreamRecvBuffer(u32 strmNo, RTP_BUFFER **out, u32 mode);
void StreamUpdateContinueLostNum(u32 strmNo, u32 run);
/* Checks n packets in order against *lastSeq; peeked gaps below 256 go to
 * report(ctx, gap). */
void StrmCheckSeqRun(u32 strmNo, u32 *lastSeq, RTP_BUFFER **bufs, u32 n, void (*report)(void *ctx, u32 gap), void *ctx);
/* Stream notification of a video or aux receive channel. */
void StrmVideoRtpRecvProc(void *channel, u32 rtp, u32 event, void *buffer);
/* What the channel's application recovery function gets as its buffer. */
typedef struct {
    void *first;
    u32 *list;
    u32 size;
} StrmRecoveryRequest;
/* The channel's application recovery with the stream number and the
 * request; without one the stack chooses. */
u32 StrmGenApplicationRecovery(void *channel, u32 rtp, void *first, u32 *list, u32 size);

/* ---- mp_stream_procs.cpp ---- */
void StrmVideoRtpSendProc(void *channel, u32 rtp, u32 event, void *buffer);
void StrmAudioRtpSendProc(void *channel, u32 rtp, u32 event, void *buffer);
u32 StrmReadSndTs(void *buffer);
u32 StrmCheckIsRtpPktWithExtHead(RTP_BUFFER **packet);
/* Sends one buffer on the stream's channel. On a failure the buffer stays
 * the caller's, except on a HID stream, which always takes it. */
u32 StreamSendBuffer(u32 strmNo, RTP_BUFFER *buffer);
/* The same, but the buffer is always taken: sent, or released. */
u32 StrmSendBufferTaken(u32 strmNo, RTP_BUFFER *buffer);
u32 StreamSinglePacketDelay(u32 strmNo, u32 *avg1, u32 *avg2);
u32 StreamLatestRecvBuffer(u32 strmNo, RTP_BUFFER **out);
void StreamDiscardRecvBuffer(u32 strmNo, u32 first, u32 last);
u32 StreamInsertBuffer(u32 strmNo, RTP_BUFFER *buffer);
/* 0 also for the failures: a stream without a channel has no such buffer. */
u32 StreamCheckBufferBySeqNum(u32 strmNo, u16 seq);
void StreamDataIterator(u32 strmNo, u32 (*visit)(RTP_BUFFER *buf, void *arg), void *arg);
RTP_BUFFER *StreamGetNextBuffer(RTP_BUFFER *buf);
RTP_BUFFER *StreamGetPrevBuffer(RTP_BUFFER *buf);
u32 StreamBufferWriteExtra(RTP_BUFFER *buf, const void *data, u32 len);
u32 StreamBufferGetExtra(RTP_BUFFER *buf, u8 **out);
u32 StreamBufferSeqNum(const RTP_BUFFER *buf);
/* Copies the buffers into the queue's own pool and writes them in one bulk;
 * the sources are released. 0. */
u32 StrmDeepWriteBulkBufferQue(u32 queueId, RTP_BUFFER **bufs, u32 count);
u32 StrmAuxRtpNonSocketSndRecv(void *session, u32 transport, u32 dir, void *buf, TransAddr *addr);
u32 StrmAuxRtcpNonSocketSndRecv(void *session, u32 transport, u32 dir, void *buf, TransAddr *addr);
/* Appends the algorithm names of a crypto record to text (size bytes in all). */
void StrmCryptoAlgorithmText(const StreamEncryptParam *crypto, char *text, u32 size);
void StrmWriteStreamLog(u64 arg, void *data, u32 len);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_PATH_H */
