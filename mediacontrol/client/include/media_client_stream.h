/*
 * Media-control client: stream requests (create, start, stop, free, parameter
 * text, commands, source switches, preview and display) and the stream buffer
 * transfer through the server's shared-memory queues.
 */
#ifndef MEDIA_CLIENT_STREAM_H
#define MEDIA_CLIENT_STREAM_H

#include <stddef.h>

#include "media_client.h"
#include "media_client_device.h"
#include "os_queue.h"

/* Never a valid stream id. */
#define NUVZ_STREAM_ID_INVALID 0xFFFFFFFFu
/* A stream's type is its id masked with this. */
#define NUVZ_STREAM_TYPE_MASK 0xFFF0000u

/* Stream-group media types, with the server's names. */
typedef enum {
    NUVZ_STREAM_VIDEO_ENC = 0x4010000,
    NUVZ_STREAM_VIDEO_DEC = 0x4020000,
    NUVZ_STREAM_PRESENTATION_ENC = 0x4030000,
    NUVZ_STREAM_PRESENTATION_DEC = 0x4040000,
    NUVZ_STREAM_PRESENTATION_DATA_ENC = 0x4050000,
    NUVZ_STREAM_PRESENTATION_DATA_DEC = 0x4060000,
    NUVZ_STREAM_AUD_ENC = 0x4070000,
    NUVZ_STREAM_AUD_DEC = 0x4080000,
    NUVZ_STREAM_AUD_RAW = 0x4090000,
    NUVZ_STREAM_AUD_PLAY = 0x40a0000,
    NUVZ_STREAM_MOUSE_ENC = 0x40b0000,
    NUVZ_STREAM_MOUSE_DEC = 0x40d0000,
    NUVZ_STREAM_MOUSE_DISPLAY = 0x40f0000,
    NUVZ_STREAM_WB_DISPLAY = 0x4100000,
    NUVZ_STREAM_WB_SHARE = 0x4110000,
    NUVZ_STREAM_ANNOTATION_ENC = 0x4130000,
    NUVZ_STREAM_ANNOTATION_DATA_ENC = 0x4140000,
    NUVZ_STREAM_ANNOTATION_DISPLAY = 0x4150000,
    NUVZ_STREAM_PROJECTION_DEC = 0x4160000,
    NUVZ_STREAM_SNPSHOT = 0x4170000,
    NUVZ_STREAM_AI_TRANSPORT = 0x4180000,
    NUVZ_STREAM_UVC_TRANSPORT = 0x4190000,
    NUVZ_STREAM_LOCAL_DISPLAY = 0x41a0000,
    NUVZ_STREAM_DYNAMIC_WALLPAPER = 0x41b0000,
    NUVZ_STREAM_AUDIO_LOCAL_LOOPBACK = 0x41c0000,
    NUVZ_STREAM_AUDIO_REMOTE_LOOPBACK = 0x41d0000,
    NUVZ_STREAM_VIDEO_LOCAL_LOOPBACK = 0x41e0000,
    NUVZ_STREAM_VIDEO_REMOTE_LOOPBACK = 0x41f0000,
    NUVZ_STREAM_OVERLAYS = 0x4200000,
    NUVZ_STREAM_VIDEO_TRANSPORT = 0x4220000,
    NUVZ_STREAM_NETWORK_RECV = 0x4230000,
    NUVZ_STREAM_NETWORK_SEND = 0x4240000,
} NuvzOrizaStreamType;

/* Run state of a stream, as the server reports it. */
typedef enum {
    NUVZ_STREAM_STATE_INVAILD = 0,
    NUVZ_STREAM_STATE_CREATE = 1,
    NUVZ_STREAM_STATE_READY = 2,
    NUVZ_STREAM_STATE_STOP = 3,
    NUVZ_STREAM_STATE_SUSPEND = 4,
    NUVZ_STREAM_STATE_RUNNING = 5,
    NUVZ_STREAM_STATE_DESTORY = 6,
    NUVZ_STREAM_STATE_END = 7,
} NuvzOrizaStreamState;

/* Longest STREAM_SET_PARAM text the server takes, its NUL included. */
#define NUVZ_STREAM_PARAM_TEXT_MAX 10240u
/* Most entries of one NuvzOrizaStreamGetParameters call. */
#define NUVZ_STREAM_PARAM_TYPE_MAX 100u

/* One preview window or display area; copied unchanged to the server. */
typedef struct {
    u8 reserved0[8];   /* not interpreted */
    u64 displayId;     /* its low 32 bits are the id the server logs */
    u32 screenId;
    u8 displayFlag;
    u8 reserved1[3];
    i32 x;
    i32 y;
    i32 width;         /* pixels */
    i32 height;        /* pixels */
    u32 scaleMode;
    u32 reserved2;
} NuvzOrizaStreamPreviewParam;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaStreamPreviewParam) == 48, "NuvzOrizaStreamPreviewParam is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, displayId) == 8, "display id at 8");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, screenId) == 16, "screen id at 16");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, displayFlag) == 20, "display flag at 20");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, x) == 24, "x at 24");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, width) == 32, "width at 32");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, height) == 36, "height at 36");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamPreviewParam, scaleMode) == 40, "scale mode at 40");

typedef struct {
    u32 width;
    u32 height;
} NuvzOrizaPixel;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaPixel) == 8, "NuvzOrizaPixel is 8 bytes");

typedef struct {
    u32 streamId;      /* 0: the server finds the stream by the display id */
    u32 reserved;
    u64 displayId;
} NuvzOrizaStreamStopDisplayParam;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaStreamStopDisplayParam) == 16, "NuvzOrizaStreamStopDisplayParam is 16 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamStopDisplayParam, displayId) == 8, "display id at 8");

typedef struct {
    u32 viewId;
    u32 viewType;
} NuvzOrizaLayoutViewType;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaLayoutViewType) == 8, "NuvzOrizaLayoutViewType is 8 bytes");

/* One entry of a multi-parameter read. */
typedef struct {
    u32 streamId;
    u32 mediaType;
} NuvzOrizaStreamParamType;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaStreamParamType) == 8, "NuvzOrizaStreamParamType is 8 bytes");

/* Crypto parameters of a stream's RTP channel, key material included. The
 * server defines the form behind the cipher kind; the client only carries it. */
typedef struct {
    u32 cipherKind;
    u8 form[2148];
} NuvzOrizaServerCryptoParam;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaServerCryptoParam) == 2152, "NuvzOrizaServerCryptoParam is 2152 bytes");

/* ---- buffer transfer ---- */

typedef enum {
    NUVZ_BUFF_OPT_ALLOC = 0,
    NUVZ_BUFF_OPT_FREE = 1,
    NUVZ_BUFF_OPT_WRITE = 2,
    NUVZ_BUFF_OPT_READ = 3,
} NuvzOrizaBuffOpt;

/* Most buffers one transfer moves. */
#define NUVZ_STREAM_BUFFER_MAX 128u

/* One buffer operation; the caller owns it. */
typedef struct {
    u32 operation;     /* NuvzOrizaBuffOpt */
    u8 waitFlag;       /* read: wait for data while the queue is empty */
    u8 reserved0[3];
    i32 count;         /* in: free, write, read; out: allocate, read */
    u32 reserved1;
    OsShmBuffer *buffers[NUVZ_STREAM_BUFFER_MAX];
} NuvzOrizaStreamBufferOpt;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaStreamBufferOpt) == 1040, "NuvzOrizaStreamBufferOpt is 1040 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamBufferOpt, waitFlag) == 4, "wait flag at 4");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamBufferOpt, count) == 8, "count at 8");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaStreamBufferOpt, buffers) == 16, "buffers at 16");

/* Streams whose queues the client keeps at once, and the module name it attaches them under. */
#define MEDIA_CLI_STREAM_QUEUE_ENTRIES 16u
#define MEDIA_CLI_QUEUE_MODULE MEDIA_CLI_TASK_NAME

NUVI_EXTERN_C_BEGIN

/* ---- creation: the new id in *streamId only from a complete reply ---- */
/* The server's result as is; -1 on any client failure. */
NUVI_API u32 NuvzOrizaCreateStream(u32 streamType, u32 *streamId);
/* The server's result when valid; NUVI_MEDIA_ERR_* on any failure. */
NUVI_API u32 NuvzOrizaCreateStreamFromSource(NuvzOrizaDeviceType srcDevType, u32 streamType, u32 *streamId);
NUVI_API u32 NuvzOrizaCreateStreamFromDeviceId(u32 sourceDeviceId, u32 streamType, u32 *streamId);
/* The server's result as is; -1 on any client failure. */
NUVI_API u32 NuvzOrizaCreateForkStream(u32 forkType, u32 streamType, u32 *streamId);
NUVI_API u32 NuvzOrizaCreateForkStreamFromStreamId(u32 srcStreamId, u32 streamType, u32 *streamId);

/* ---- life cycle ---- */
/* 0 once queued. */
NUVI_API u32 NuvzOrizaStartStream(u32 streamId);
NUVI_API void NuvzOrizaStopStream(u32 streamId);
NUVI_API void NuvzOrizaSuspendStream(u32 streamId);
/* The server's answer, -1 on failure; the stream's cached queues are detached. */
NUVI_API u32 NuvzOrizaFreeStream(u32 streamId);
NUVI_API void NuvzOrizaStopStreamPreview(u32 streamId);

/* ---- queries: 0 on any failure ---- */
NUVI_API NuvzOrizaStreamType NuvzOrizaGetStreamType(u32 streamId);
NUVI_API NuvzOrizaStreamState NuvzOrizaGetStreamState(u32 streamId);
NUVI_API NuvzOrizaDeviceType NuvzOrizaGetStreamSourceDeviceType(u32 streamId);

/* ---- source switching: the server's answer, -1 on failure ---- */
NUVI_API u32 NuvzOrizaStreamUpdateSource(u32 streamId, u32 deviceId);
NUVI_API u32 NuvzOrizaStreamUpdateSourceByStreamId(u32 streamId, u32 sourceStreamId);

/* ---- parameters and commands ---- */
/* Hands JSON parameter text to the control mediaType of a stream (async).
 * The text, NUL included, is at most NUVZ_STREAM_PARAM_TEXT_MAX bytes. */
NUVI_API u32 NuvzOrizaStreamSetParam(u32 streamId, u32 mediaType, const char *text);
/* Copies the server's JSON text, NUL-terminated, into buffer; the reply's
 * result, or -1 when the text does not fit or the reply is malformed. */
NUVI_API u32 NuvzOrizaStreamGetParam(u32 streamId, u32 mediaType, char *buffer, u32 bufLen);
/* The same for count (at most 100) entries in one request. */
NUVI_API u32 NuvzOrizaStreamGetParameters(u32 count, const NuvzOrizaStreamParamType *types, char *buffer,
                                          u32 bufLen);
/* Sends a JSON command to a stream (sync); the reply word as is. */
NUVI_API u32 NuvzOrizaStreamControl(u32 streamId, const char *command);
/* Queues the stream's crypto parameters; the client's copy is cleared at once. */
NUVI_API u32 NuvzOrizaSetCryptoInfo(u32 streamId, const NuvzOrizaServerCryptoParam *info);

/* ---- preview and display ---- */
/* pixel gets the requested width and height before anything is sent. */
NUVI_API u32 NuvzOrizaStartStreamPreview(u32 streamId, const NuvzOrizaStreamPreviewParam *param,
                                         NuvzOrizaPixel *pixel);
NUVI_API u32 NuvzOrizaStartStreamsDisplay(u32 count, const NuvzOrizaStreamPreviewParam *params);
NUVI_API void NuvzOrizaStopStreamsDisplay(u32 count, const NuvzOrizaStreamStopDisplayParam *params);
NUVI_API u32 NuvzOrizaNotifyViewChange(u8 count, const NuvzOrizaLayoutViewType *views);

/* ---- buffer transfer ---- */
/* Runs record->operation on the stream's shared-memory queue; the second
 * argument is not read. 0, or -1 on failure (the caller keeps its buffers). */
NUVI_API int NuvzOrizaStreamTransfer(u32 streamId, u32 reserved, NuvzOrizaStreamBufferOpt *record);
/* Attaches the process to the transfer device's queue server (after creating
 * a network transport stream). */
NUVI_API void MediaCliShmClientCheck(void);
/* Forgets the stream's cached queues and detaches them (after freeing it). */
NUVI_API void MediaCliStreamQueueRelease(u32 streamId);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <mutex>

/* One cached stream; stream id 0 marks a free entry. */
struct MediaCliStreamQueueEntry {
    u32 streamId;
    u32 queueId;
    u32 bufferPoolId;
};

/* Guards MediaCliStreamQueueTable and MediaCliShmServerName. */
NUVI_API extern std::mutex MediaCliStreamQueueLock;
/* Guarded by MediaCliStreamQueueLock. */
NUVI_API extern MediaCliStreamQueueEntry MediaCliStreamQueueTable[MEDIA_CLI_STREAM_QUEUE_ENTRIES];

/* The four buffer operations (see MediaCliBufferOptHandlers). */
NUVI_API int MediaCliBufferAlloc(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record);
NUVI_API int MediaCliBufferFree(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record);
NUVI_API int MediaCliBufferWrite(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record);
NUVI_API int MediaCliBufferRead(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record);
#endif

#endif /* MEDIA_CLIENT_STREAM_H */
