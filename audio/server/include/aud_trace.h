/*
 * Audio server traces and log: trace lines for the ssh debug console,
 * switched on per kind, the rate-limited trace, and the server's own log
 * file "Audio.log".
 */
#ifndef AUD_TRACE_H
#define AUD_TRACE_H

#include <stdarg.h>
#include <string.h>

#include "audio_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Trace kinds. */
typedef enum {
    AUDIO_TRACE_ERROR = 0,
    AUDIO_TRACE_WARN = 1,
    AUDIO_TRACE_INFO = 2,
    AUDIO_TRACE_HIDL = 3,
} AudioTraceLevel;

#define AUDIO_TRACE_KINDS 4u

/* Levels of AudioSerLog. */
#define AUDIO_LOG_DEBUG 0u
#define AUDIO_LOG_INFO 1u
#define AUDIO_LOG_WARNING 2u
#define AUDIO_LOG_ERROR 3u

/* Rate-limit record of AudioPeriodTrace. */
typedef struct {
    i32 period;
    i32 printed;
    i32 total;
    i32 sinceLastPrint;
} AudioTrace;

NUVI_API void AudioTracePrintf(const char *module, u32 kind, const char *file, u32 line, const char *format,
                               va_list args) __attribute__((format(printf, 5, 0)));
NUVI_API void AudioPeriodTrace(const char *module, const char *file, u32 line, const char *format, va_list args,
                               AudioTrace *rec) __attribute__((format(printf, 4, 0)));
NUVI_API void AudioTraceInfoPrintf(u32 kind, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API void AudioTraceInfoPrintfEx(u32 code, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API void AudioTraceInfoPeriodPrintf(AudioTrace *rec, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API void AudioTraceResetPeriod(AudioTrace *rec, i32 period);
/* 1 when the kind is switched on; kinds above 3 read as off. */
NUVI_API u8 AudioGetTraceOn(u32 kind);
/* Kinds above 3 are ignored. */
NUVI_API void AudioSetTraceOn(u32 kind, u8 on);
/* Trace level of the message adapter: only kinds up to it print. */
NUVI_API u32 AudSerMsgGetTraceLevel(void);
NUVI_API void AudSerMsgTracePrintf(u32 kind, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* Connects the log client as "Audio" and creates "Audio.log"; 0 or the failing status. */
NUVI_API u32 AudioLogInit(void);
/* Id of "Audio.log", 0 while there is none. */
NUVI_API u16 AudioGetLogId(void);
NUVI_API void AudioSerLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* 0 when path ends within maxLen characters and resolves, else -1. */
NUVI_API i32 AudioCheckFilePathValidity(const char *path, u32 maxLen);

/* ---- message recorder: the last messages a task received ---- */

#define AUDIO_MSG_RECORDER_MAX 100000u
#define AUDIO_RECV_MSG_RECORDER_SIZE 2000u
#define AUDIO_MSG_RECORDER_PRINT_MAX 0xA00000u

typedef struct AudioMsgRecorder AudioMsgRecorder;

/* Null for a capacity of 0 or above 100000; holds at most capacity - 1 entries. */
NUVI_API AudioMsgRecorder *AudioMsgRecorderCreate(u32 capacity, const i32 *excluded, u32 count);
NUVI_API void AudioMsgRecorderDestroy(AudioMsgRecorder *rec);
NUVI_API void AudioMsgRecorderReset(AudioMsgRecorder *rec);
NUVI_API void AudioMsgRecorderSwitch(AudioMsgRecorder *rec, u8 on);
/* 0, or -1 for a missing or invalid recorder or a missing message. */
NUVI_API i32 AudioMsgRecorderAdd(AudioMsgRecorder *rec, u32 receiverTask, const AudioMsg *msg);
/* A snapshot, freed with AudioMsgRecorderDestroy; null on failure. */
NUVI_API AudioMsgRecorder *AudioMsgRecorderCopy(AudioMsgRecorder *rec);
/* The newest count entries (all for 0) as text in buf; its length, 0 when refused or too long. */
NUVI_API u32 AudioMsgRecorderPrintInfo(AudioMsgRecorder *rec, u32 count, char *buf, u32 size);

/* The server's own recorder of the messages its control task received. */
NUVI_API u32 AudioRecvMsgRecordInit(void);
NUVI_API void AudioRecvMsgRecordDestroy(void);
NUVI_API i32 AudioRecvMsgRecordAdd(u32 receiverTask, const AudioMsg *msg);
NUVI_API u32 AudioGetRecvMsgInfo(u32 count, char *buf, u32 size);
NUVI_API void AudioRecvMsgRecordReset(void);
NUVI_API void AudioRecvMsgRecordSwitch(u8 on);

NUVI_EXTERN_C_END

/* A trace line of the calling source line. */
#define AUD_TRACE(kind, ...) AudioTraceInfoPrintf((kind), __FILE__, (u32)__LINE__, __VA_ARGS__)

/* A line of "Audio.log" (also traced) from the calling source line. */
#define AUD_LOG(level, ...) AudioSerLog((level), __FILE__, (u32)__LINE__, __VA_ARGS__)
#define AUD_LOG_ERR(...) AUD_LOG(AUDIO_LOG_ERROR, __VA_ARGS__)
#define AUD_LOG_WARN(...) AUD_LOG(AUDIO_LOG_WARNING, __VA_ARGS__)
#define AUD_LOG_INFO(...) AUD_LOG(AUDIO_LOG_INFO, __VA_ARGS__)

#endif /* AUD_TRACE_H */
