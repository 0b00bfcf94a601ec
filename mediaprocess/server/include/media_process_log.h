/*
 * Logs of the media-process server: the server log "MediaProServer.log",
 * the stream log "MediaProStream.log" and the callback log
 * "MediaProCallBack.log", written through the log client, and an in-memory
 * ring of recent lines (normal and parameter log) for the debug shell.
 */
#ifndef MEDIA_PROCESS_LOG_H
#define MEDIA_PROCESS_LOG_H

#include "mediaprocess_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define MP_LOG_CRITICAL 0u
#define MP_LOG_ERROR 1u
#define MP_LOG_WARNING 2u
#define MP_LOG_INFO 3u
#define MP_LOG_DEBUG 4u

#define MP_LOG_TEXT_SIZE 380u          /* server log and ring text buffer */
#define MP_LOG_LONG_TEXT_SIZE 10240u   /* stream and callback log buffer */
#define MP_LOG_STREAM_PIECE 380u       /* characters per stream-log record */

#define MP_RING_CLASS_NORMAL 0u
#define MP_RING_CLASS_PARAM 1u
#define MP_RING_CLASSES 2u
#define MP_RING_ROWS 1000u
#define MP_RING_ROW_SIZE 256u

#define MP_SERVER_LOG_NAME "MediaProServer.log"
#define MP_STREAM_LOG_NAME "MediaProStream.log"
#define MP_CALLBACK_LOG_NAME "MediaProCallBack.log"

NUVI_API extern u16 g_mediaLogID;
NUVI_API extern u16 g_mediaStreamLogID;
NUVI_API extern u16 g_mediaCallBackLogID;

/* Starts the log client for moduleName and creates the three logs; 0 when
 * the server log exists, else 1. */
NUVI_API u32 MediaProLogInit(const char *moduleName, const char *serverLogName);
NUVI_API u16 MediaProGetLogId(void);

NUVI_API void MediaProLog(u32 level, const char *function, const char *sourceFile, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
NUVI_API void MediaProStreamLog(u32 level, const char *function, const char *sourceFile, u32 line,
                                const char *format, ...) __attribute__((format(printf, 5, 6)));
NUVI_API void MediaProCallBackLog(u32 level, const char *function, const char *sourceFile, u32 line,
                                  const char *format, ...) __attribute__((format(printf, 5, 6)));
/* One row of the ring of class logClass (0 normal, 1 parameter). */
NUVI_API void MediaProSshLog(u32 logClass, u32 level, const char *sourceFile, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

/* Current UTC time as "h:m:s:ms". */
NUVI_API void GetLocalString(char *buffer, u32 size);
/* Appends ring rows of one class to out; the number of rows appended. */
NUVI_API i32 PrintAllCommandLog(u32 logClass, u32 start, i32 n, char *out, u32 outSize);
NUVI_API i32 PrintForwardSeq(u32 logClass, i32 last, i32 count, char *out, u32 outSize);
NUVI_API i32 PrintBackwardSeq(u32 logClass, i32 first, i32 count, char *out, u32 outSize);

/* Record prints of the request handlers; addresses masked, no key material. */
NUVI_API void PrintStreamParam(const StreamParam *param);
NUVI_API void PrintConfigEncrypt(const StreamEncryptParam *param);

/* The address for logs with its middle parts masked ("192.**.**.10"); out
 * (size 46 or more) is left empty when ip is no address. */
NUVI_API void MediaIpAdapterFilterIpStr(const char *ip, char *out, u32 size);

NUVI_EXTERN_C_END

#define MP_LOG(level, fmt, ...) MediaProLog((level), __func__, MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)
#define MP_STREAM_LOG(level, fmt, ...) \
    MediaProStreamLog((level), __func__, MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)
#define MP_CALLBACK_LOG(level, fmt, ...) \
    MediaProCallBackLog((level), __func__, MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)

#endif /* MEDIA_PROCESS_LOG_H */
