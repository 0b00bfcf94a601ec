/*
 * Media-control client: application and surface requests. They carry the
 * text of a drawing surface, the activity status (the applications on show
 * and the display), the application task a stream shows, the freezing of a
 * shared application, the buffer queue of a stream's device and opaque
 * platform handles to the media-control server. Results from the server are
 * passed through unchanged.
 */
#ifndef MEDIA_CLIENT_APP_H
#define MEDIA_CLIENT_APP_H

#include <string>
#include <vector>

#include "media_client.h"
#include "layout_json.h"

/* Longest text that STREAM_SET_PARAMETERS carries: the text length plus 12
 * must not exceed it. */
#define NUVZ_ORIZA_APP_TASK_MAX_LEN 0x9FFFFFu

NUVI_EXTERN_C_BEGIN

/* Sends the C text with its NUL (async); 0 when queued, else -1. A missing
 * text is refused. */
NUVI_API int NuvzOrizaSetSurfaceInfo(const char *info);
/* Sends exactly what NuvzOrizaSetSurfaceInfo sends for the same text. */
NUVI_API void NuvzOrizaClearSurfaceInfo(const char *info);
/* 0 and *queueId set, or the server's result; -1 on any failure (*queueId unchanged). */
NUVI_API int NuvzOrizaGetBufferQueueFromDevice(u32 streamId, int deviceId, u32 *queueId);
/* Not available: -1, nothing is sent. */
NUVI_API int NuvzOrizaSetBufferQueueToDevice(u32 streamId, int deviceId, u32 queueId);
/* The server's result, or -1. Missing names are sent as "". */
NUVI_API int NuvzOrizaSetApplicationTask(u32 streamId, const NuvzOrizaApplicationTask *taskInfo);
NUVI_API int NuvzOrizaFreezeShareApplication(const NuvzOrizaApplicationTask *applicationTask, bool isFreeze);
/* The server's result, -1, NUVI_MEDIA_ERR_NO_MEMORY, or (context only)
 * NUVI_MEDIA_ERR_PARAM when a handle is 0. */
NUVI_API u32 NuvzOrizaSetAndroidContext(u64 firstHandle, u64 secondHandle);
NUVI_API u32 NuvzOrizaSetAndroidProjection(int value, u64 handle);

NUVI_EXTERN_C_END

/* Sends the text's bytes with a NUL (async); 0 when queued, else -1. */
NUVI_API int NuvzOrizaSetSurfaceViewInfo(const std::string &info);
/* Sends exactly what NuvzOrizaSetSurfaceViewInfo sends for the same text. */
NUVI_API void NuvzOrizaClearSurfaceViewInfo(const std::string &info);
/* The server's "result", or -1. Missing names are sent as "". */
NUVI_API int NuvzOrizaActivityStatus(NuvzOrizaLayoutMode mode, const std::vector<NuvzOrizaApplicationTask> &appTasks,
                                     NuvzOrizaDisplayAttr display);

#endif /* MEDIA_CLIENT_APP_H */
