/*
 * Media-process client: the function interface through which other
 * libraries (the RTP channel module) use the media-process server. Every
 * call becomes one message to "MediaProcess" / "MediaProcTask"; synchronous
 * calls wait at most 3000 ms for the answer. An event task "MediaProCliTsk"
 * in the caller's process receives the server's event broadcast and calls
 * the one callback registered by NuvzOrizaProcessInitialize.
 *
 * Results: 0 success, 1 a refused argument, a failed send, a missing or
 * malformed answer; otherwise the server's result word. Asynchronous calls
 * return the message system's status of the send.
 *
 * Calls are reentrant; the callback runs on the event thread, one event at a
 * time, and its data is valid only during the call.
 */
#ifndef MEDIAPROCESS_CLIENT_H
#define MEDIAPROCESS_CLIENT_H

#include "mediaprocess_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Event callback: event id, stream number, the event's data (offset 8 of
 * the event body, MP_EVENT_DATA_LEN bytes). */
typedef void (*NuvzOrizaProcessCallback)(StreamNotifyType event, u32 strmNo, void *data);

/* Registers the event task (a null callback: no events) and sends
 * Initialize naming the shared-memory queue server. */
NUVI_API u32 NuvzOrizaProcessInitialize(int unused, const char *queueServer, NuvzOrizaProcessCallback callback);

NUVI_API u32 NuvzOrizaProcessInitUser(u32 userType, u32 *userId);
NUVI_API u32 NuvzOrizaProcessDeInitStrmUser(u32 userId);
NUVI_API u32 NuvzOrizaProcessAddStrmToUser(u32 userId, u32 strmNo);
NUVI_API u32 NuvzOrizaProcessBindStrmToQueue(u32 strmNo, u32 codecQueue, u32 index);
NUVI_API u32 NuvzOrizaProcessDelStrm(u32 strmNo);
NUVI_API u32 NuvzOrizaProcessEnableStrm(u32 strmNo);
NUVI_API u32 NuvzOrizaProcessDisableStrm(u32 strmNo);
NUVI_API u32 NuvzOrizaProcessEnableSocketBypass(u32 strmNo, u8 enable, u64 first, u64 second);
/* The server's StreamParam is copied back into *param whenever an answer of
 * the right length arrives, whatever its result. */
NUVI_API u32 NuvzOrizaProcessConfigParameter(u32 strmNo, StreamParam *param);
/* *param is all zero on return, whatever the outcome. */
NUVI_API u32 NuvzOrizaProcessConfigEncrypt(u32 strmNo, StreamEncryptParam *param);
NUVI_API u32 NuvzOrizaProcessGetStatistics(u32 strmNo, StreamStatistics *out);
/* count at most MP_STAT_INFO_MAX; the stream numbers of infos[0..count) are
 * asked for and the answer's entries are copied over them. */
NUVI_API u32 NuvzOrizaProcessGetStatisticInfos(u32 count, StreamStatisticInfo *infos);
NUVI_API u32 NuvzOrizaProcessSendFlowIndication(u32 strmNo, u32 rate);
NUVI_API u32 NuvzOrizaProcessSendFlowRequest(u32 strmNo, u32 rate);
NUVI_API u32 NuvzOrizaProcessFirRequest(u32 strmNo);
NUVI_API u32 NuvzOrizaProcessPliFeedBack(u32 strmNo);
NUVI_API u32 NuvzOrizaProcessSendMultiFlowRequest(u32 strmNo, const StreamMultiFlow *flows);
NUVI_API u32 NuvzOrizaProcessAttachAppCtrlQueue(u32 strmNo, u32 queueId);
NUVI_API u32 NuvzOrizaProcessConfigKeepAlive(u32 strmNo, const MediaProcessKeepAlive *keepAlive);
NUVI_API u32 NuvzOrizaProcessSetUserParam(u32 userId, const MediaProcessUserParam *param);
NUVI_API u32 NuvzOrizaProcessSetLogThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold);
NUVI_API u32 NuvzOrizaProcessSetExternalJitter(u32 strmNo, const MediaProcessExternalJitter *jitter);
/* On 0 *queueId is the id of the RTP buffer pool; an answer of 0 is stored
 * and gives 1. */
NUVI_API u32 NuvzOrizaProcessBuffCreateQueue(int unused, u32 *queueId, u32 bufferCount);
NUVI_API u32 NuvzOrizaProcessBuffFreeQueue(u32 queueId);
/* Bytes for the USB HID link of the server. */
NUVI_API u32 NuvzOrizaProcesssMsgDispatch(const void *data, u32 length);
/* Forwards to OsShmAdvancedActivateQueue. */
NUVI_API u32 NuvzOrizaProcessActivateQueue(u32 queueId, u32 on);

/* Direct calls into the server library, on the caller's thread (the server
 * and its caller share the process). The buffers are RTP buffers of the
 * server's shared-memory pool; a written buffer belongs to the server. */
NUVI_API u32 NuvzOrizaProcessWriteRtpBuffer(u32 strmNo, void **buffers, u32 count);
/* The number of buffers read. */
NUVI_API u32 NuvzOrizaProcessReadRtpBuffer(u32 strmNo, void **buffers, u32 count);
/* A buffer of the pool, or none. */
NUVI_API void *NuvzOrizaProcessAllocateRtpBuffer(void);
/* 1 for a null buffer, else 0 once the buffer went back. */
NUVI_API u32 NuvzOrizaProcessFreeRtpBuffer(void *buffer);

NUVI_EXTERN_C_END

#endif /* MEDIAPROCESS_CLIENT_H */
