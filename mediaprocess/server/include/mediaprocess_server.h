/*
 * Media-process server front: the message task "MediaProcTask" with its
 * request dispatch, the stream task "MediaProRtpTak", the start-up of the
 * support services and the operations the request handlers call.
 */
#ifndef MEDIAPROCESS_SERVER_H
#define MEDIAPROCESS_SERVER_H

#include <stdbool.h>

#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

#define MP_MONITOR_THREAD_NAME "MonitorMediaProcess"
#define MP_SERVER_LOG_MODULE "MediaProcServer"
#define MP_LOG_CLIENT_MODULE "MP"
#define MP_MONITOR_TIMEOUT_MS 30000u
#define MP_TASK_QUEUE_DEPTH 1024u

#define MP_MSG_SERVICE_START 0x200002u
#define MP_MSG_SERVICE_EXIT 0x200003u
#define MP_SERVER_MSG_TABLE_SIZE 30u
#define MP_SERVICE_TABLE_SIZE 4u
#define MP_SERVICE_NAME_LEN 64u
#define MP_SUBSCRIBE_COUNT 6u
#define MP_QUEUE_SERVER_NAME_LEN 16u

/* Inner results of the request check. */
#define MP_CHECK_OK 0u
#define MP_CHECK_NULL_MSG 1u
#define MP_CHECK_NULL_BODY 2u
#define MP_CHECK_PROC_NAME 4u

/* Event sink of the stream layer: event id, stream number and a data word
 * (a pointer for most events, the value itself for events 3 and 4). */
typedef void (*StreamNotifyCallback)(u32 eventId, u32 strmNo, u64 data);
/* HID switch status sink. */
typedef void (*StreamHidStatusCallback)(u8 status);
/* A posted function: argument, data copied in by the poster, its length. */
typedef void (*StrmAsyncFn)(u64 arg, void *data, u32 len);

typedef u32 (*MediaProcMsgHandler)(TagMsgBlock *msg);
typedef struct {
    u32 msgId;
    MediaProcMsgHandler handler;
} MediaProcMsgEntry;

typedef u32 (*MediaProcServiceFn)(const char *name);
typedef struct {
    char name[MP_SERVICE_NAME_LEN];
    MediaProcServiceFn fn;
} MediaProcServiceEntry;

NUVI_API const char *MediaProcSrvGetLocalProcName(void);
NUVI_API const char *MediaProcSrvGetLocalTaskName(void);
NUVI_API const char *MediaProcSrvGetLocalRtpTaskName(void);
/* The 30 entries of the message table, in table order. */
NUVI_API const MediaProcMsgEntry *MediaProcSrvGetMsgTable(void);
/* Sender process of the last Initialize. */
NUVI_API const char *MediaProcSrvGetQueueServerName(void);

/* ---- start-up ---- */
NUVI_API u32 MediaSrvInitTimer(void);
NUVI_API u32 MediaProcessOmKeymInit(const char *name);
NUVI_API u32 MediaProcessOmSshInit(const char *name);
NUVI_API u32 MediaProcessOmLogInit(const char *moduleName);
NUVI_API u32 MediaProcessMcInit(const char *name);
NUVI_API u32 MediaProcessOmKeymExit(const char *name);
NUVI_API u32 MediaProcessOmSshExit(const char *name);
NUVI_API u32 MediaProcessOmLogExit(const char *name);
NUVI_API u32 MediaProcessMcExit(const char *name);
NUVI_API void MediaProcessMonitorStart(void);
NUVI_API u32 MediaProcSrvMsgDestory(void);
/* Thread functions of the two tasks. */
NUVI_API void *MediaProcessMsgTask(void *arg);
NUVI_API void *MediaProcessStreamTask(void *arg);

/* ---- dispatch ---- */
/* Handler of "MediaProcTask". */
NUVI_API u32 MediaProcSrvMsgHandler(TagMsgBlock *msg);
/* True when a request may be handled. */
NUVI_API bool MediaProcSrvCheckMsgData(const TagMsgBlock *msg, u32 msgId);

/* ---- server operations ---- */
NUVI_API u32 MediaProcessInitialize(StreamNotifyCallback eventCallback, StreamHidStatusCallback hidStatusCallback);
NUVI_API u32 MediaProcessInitUser(u32 userType, u32 *userId);
NUVI_API u32 MediaProcessDeInitStrmUser(u32 userId);
NUVI_API u32 MediaProcessAddStrmToUser(u32 userId, u32 strmNo);
NUVI_API u32 MediaProcessBindStrmToQueue(u32 strmNo, u32 queueId, u8 serverTransfer);
NUVI_API u32 MediaProcessDelStrm(u32 strmNo);
NUVI_API u32 MediaProcessEnableStrm(u32 strmNo);
NUVI_API u32 MediaProcessDisableStrm(u32 strmNo);
NUVI_API u32 MediaProcessEnableSocketBypass(u32 strmNo, u8 enable, u64 first, u64 second);
NUVI_API u32 MediaProcessConfigParameter(u32 strmNo, StreamParam *param);
NUVI_API u32 MediaProcessConfigEncrypt(u32 strmNo, StreamEncryptParam *param);
NUVI_API u32 MediaProcessGetStatistics(u32 strmNo, StreamStatistics *stats);
NUVI_API u32 MediaProcessConfigKeepAlive(u32 strmNo, const MediaProcessKeepAlive *keepAlive);
NUVI_API u32 MediaProcessSetLogPrintThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold);
NUVI_API u32 MediaProcessConfigUserParam(u32 userId, const MediaProcessUserParam *param);
NUVI_API u32 MediaProcessConfigExternalJitter(u32 strmNo, const MediaProcessExternalJitter *jitter);
NUVI_API u32 MediaProcessDispatchMsg(const void *msg, u32 len);
NUVI_API u32 MediaProcessHidSwitchStatusMsg(u8 status);
NUVI_API u32 MediaProcessSendFlowIndication(u32 strmNo, u32 rate);
NUVI_API u32 MediaProcessSendFlowRequest(u32 strmNo, u32 rate);
NUVI_API u32 MediaProcessFirRequest(u32 strmNo);
NUVI_API u32 MediaProcessPliFeedBack(u32 strmNo);
NUVI_API u32 MediaProcessSendMultiFlowRequest(u32 strmNo, const StreamMultiFlow *flow);
NUVI_API u32 MediaProcessSendAppCtrlData(u32 strmNo, u32 queueId);
/* Direct RTP-buffer calls of the client library. */
NUVI_API u32 MediaProcessWriteRtpBuffer(u32 strmNo, void **buffers, u32 count);
NUVI_API u32 MediaProcessReadRtpBuffer(u32 strmNo, void **buffers, u32 count);
NUVI_API void *MediaProcessAllocateRtpBuffer(void);
NUVI_API u32 MediaProcessFreeRtpBuffer(void *buffer);

/* ---- events ---- */
/* Event sink given to the stream layer: posts the event to "MediaProcTask". */
NUVI_API void MediaProcessServerCallback(u32 eventId, u32 strmNo, u64 data);
/* Stream events that could not be posted to the message task. */
NUVI_API u32 MediaProcSrvGetLostEvents(void);
/* HID switch-status sink given to the stream layer. */
NUVI_API void MediaProcessHidStatusCallback(u8 status);
/* Fills body for one stream event; false when the event's data is missing. */
NUVI_API bool MediaProcessBuildEventBody(u32 eventId, u32 strmNo, u64 data, MediaProcessEventBody *body);
/* Broadcasts a posted event body as OS event 0x1000011 from "MediaProcTask". */
NUVI_API void BoardcastMsgToClient(u64 arg, void *data, u32 len);

NUVI_EXTERN_C_END

#endif /* MEDIAPROCESS_SERVER_H */
