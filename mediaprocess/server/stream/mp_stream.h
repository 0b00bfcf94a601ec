/*
 * Stream layer of the media-process server: the fixed table of stream users,
 * their sessions (one per media type) and channels, the operations that
 * create and destroy them for the server task, the stream task's message
 * handler, the asynchronous hand-over to the stream task and to the message
 * task, and the stream-layer timers.
 *
 * Results are u32: 0 success, 1 failure, 0xFFFFFFFF for a stream number that
 * belongs to no stream user. Internal to the server library: nothing here
 * is exported.
 */
#ifndef MP_STREAM_H
#define MP_STREAM_H

#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* ---- table sizes ---- */
#define STRM_USER_NUM 6u
#define STRM_SESSION_NUM 3u  /* one per media type */
#define STRM_CHANNEL_NUM 34u /* per session */
#define STRM_DIR_NUM 4u
#define STRM_SLOT_NUM 255u /* slots 0..254; 255 is never valid */
#define STRM_QUEUE_NUM 64u /* queue-table entries per user */
#define STRM_PEER_QUEUE_NUM 256u
#define STRM_CRYPTO_TABLE_NUM 256u
#define STRM_INVALID_STRM_NO 0xFFFFFFFFu
#define STRM_INVALID_USER_TYPE 0xFFFFFFFFu

/* ---- errors of StrmGetErrTag ---- */
#define STRM_ERR_INITUSER 0u
#define STRM_ERR_ENABLECHANNEL 1u
#define STRM_ERR_BINDADDRESS 2u

/* ---- message-block pool ---- */
#define STRM_MSG_BLK_NUM 512u
#define STRM_MSG_DATA_LEN 3560u
#define STRM_TMR_HANDLE_LEN 8u /* a timer block's data starts with its OS timer handle */
#define STRM_TMR_DATA_LEN (STRM_MSG_DATA_LEN - STRM_TMR_HANDLE_LEN)
#define STRM_MSG_ID_INDEX_MASK 0x3ffu
#define STRM_MSG_ID_INVALID_BIT 0x200u /* bit 9 is clear in every valid id */
#define STRM_MSG_ASYNC_FUNC 255u       /* stream-task message of a posted block */
#define STRM_TMR_MIN_PERIOD_MS 10u
#define STRM_ASYNC_FAIL_LOG_EVERY 3000u

/* Event sink of the stream layer: event id (StreamNotifyType), stream number
 * and a data word (a pointer for most events, the value for events 3 and 4). */
typedef void (*StreamNotifyCallback)(u32 eventId, u32 strmNo, u64 data);
/* HID switch status sink. */
typedef void (*StreamHidStatusCallback)(u8 status);
/* A posted function: argument, the data copied in by the poster, its length. */
typedef void (*StrmAsyncFn)(u64 arg, void *data, u32 len);

/* A stream-layer timer: the address of its message block, 0 for none. */
typedef u64 StrmTimerHandle;

/* ---- start and the stream task (stream task and timers) ---- */
/* Starts the layer: 0 when it runs, 1 when the RTP stack or the tables cannot
 * be set up. */
u32 STRM_TaskRun(StreamNotifyCallback callback, StreamHidStatusCallback hidStatus);
u32 StrmGlobalInit(void);
/* 1 once STRM_TaskRun stored a server callback. */
u32 StreamIsTaskRun(void);
/* Handler of the stream task "MediaProRtpTak". */
u32 STRM_MsgHandle(TagMsgBlock *msg);
/* Posts fn(arg, copy of data, len) to the stream task: 0 when posted; 1 when
 * fn is null, no block is free (counted as a miss and logged) or sending
 * fails. */
u32 StrmAsyncFunction(StrmAsyncFn fn, u64 arg, const void *data, u32 len);
/* The same, to "MediaProcTask" under msgId. */
u32 StrmAsyncOsMsgFunction(StrmAsyncFn fn, u64 arg, const void *data, u32 len, u32 msgId);
/* Runs a posted block and frees it; 0 when it ran, 1 for a stale id. */
u32 StrmAsyncFuncProc(u32 blockId);
/* A plain asynchronous message to "MediaProcTask"; 0 or 1. */
u32 StrmAsyncMsgToMain(u32 msgId, void *payload, u32 len);
/* A timer whose fn runs on the stream task every periodMs (in 10 ms steps);
 * 0 when none could be started. */
StrmTimerHandle StrmStartTimer(StrmAsyncFn fn, u32 periodMs, u64 arg, const void *data, u32 len);
/* Stops the timer, if any, and sets *handle to 0. */
void StrmStopTimer(StrmTimerHandle *handle);
/* Requests that found every block taken. */
u32 StrmMsgPoolMisses(void);
void StrmTrace(u32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Hand-over to the USB HID link. */
u32 StreamDispatchMsg(const void *msg, u32 len);
u32 StreamHidSwitchStatusMsg(u8 status);
u32 StreamSetTaskInitResult(u32 result);

/* ---- lifecycle ---- */
/* 0 and the id, also when a user of that type exists already; 1 otherwise. */
u32 StreamInitStrmUser(u32 userType, u32 *userId);
u32 StreamDeInitStrmUser(u32 userId);
u32 StreamAddStrmToUser(u32 userId, u32 strmNo);
/* 1 when the stream's user or its channel is not found or cannot be locked. */
u32 StreamBindStrmToQueue(u32 strmNo, u32 queueId, u8 serverTransfer);
u32 StreamEnableStrm(u32 strmNo);
u32 StreamDisableStrm(u32 strmNo, u8 forDelete);
u32 StreamDelStrm(u32 strmNo);
void StrmCleanAllResource(void);
/* Releases a queue the client destroys; busy peer queues stay. */
u32 StrmFreeQueue(u32 queueId);

/* ---- encryption ---- */
/* Switches the stream's encryption to the record (enable 0: off; force:
 * new sessions even for the same record); 0, or 1 when the stream's user,
 * session or channel is missing. The record is zeroed in every case. */
u32 StreamSsnEnableEncryption(u32 strmNo, u8 enable, u8 force, StreamEncryptParam *param);
/* The SSRC pair the stream's direction decrypts (first to second). */
u32 StreamSsnSetRestrictSsrc(u32 userId, u32 strmNo, u32 maxSsrc, u32 minSsrc);
/* The MKI written into the stream's SRTP records (at most 32 bytes). */
u32 StreamSetSrtpMki(u32 strmNo, u32 len, const u8 *mki);
/* Aux streams of a conf user: new crypto sessions once the remote RTP
 * address moved. Called after the remote RTP address is set. */
void RtpResetEncryption(u32 strmNo);
/* Appends the stream's crypto description (rtcp 1: the RTCP side); the
 * number of characters appended. */
u32 StreamPrintStrmCrypto(u32 strmNo, u32 rtcp, char *out, u32 size);

/* ---- lookups by number ---- */
u32 StreamGetUserIdFromStrmNo(u32 strmNo);
u32 StreamGetUserIdFromStrmUser(u32 userType);
u32 StreamGetStrmNoFromUser(u32 userId, u32 mediaType, u32 dir);
u32 StreamGetStrmNoFromOrignal(u32 slot, u32 dir, u32 mediaMask);
const char *StrmGetErrTag(u32 index);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_H */
