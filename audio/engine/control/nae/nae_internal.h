/*
 * What the files of the engine interface share and nobody else may use: the
 * trace and log shorthands, the key/value controls that NAEControl hands a
 * request to, and the one completion call.
 */
#ifndef NAE_INTERNAL_H
#define NAE_INTERNAL_H

#include "aud_log.h"
#include "nae_ctrl.h"

NUVI_EXTERN_C_BEGIN

#define NAE_TRACE_ERR(...) AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define NAE_TRACE_WARN(...) AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, __VA_ARGS__)
#define NAE_TRACE_INFO(...) AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define NAE_LOG_INFO(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define NAE_LOG_ERR(...) AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)

/* The outcome of every request as NAEControl reports it. */
#define NAE_RESULT_FAILED 0xFFFFFFFFu

/* A key/value text holds 1 to this many bytes. */
#define NAE_KV_TEXT_MAX 1023u

/* Writes respMsgId and result into info and calls its completion once. */
void NAEFinishControl(NAEControlInfo *info, u32 respMsgId, u32 result, const void *data, i32 dataLen);

/* nae_keyvalue.cpp: the key/value controls; msg is the request as built. */
u32 NAESetKeyValue(NAEControlInfo *info, const AudioMsg *msg);
u32 NAEGetKeyValue(NAEControlInfo *info);

/* nae_callbacks.cpp: 1 while a stream-read callback is registered. */
u32 NAEStreamReadCallbackSet(void);
/* Calls the stream-open hook, if any. */
void NAECallStreamOpenHook(void);

NUVI_EXTERN_C_END

#endif /* NAE_INTERNAL_H */
