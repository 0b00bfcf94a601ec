/*
 * The engine's log: the one slot for the logger the audio server registers
 * (NAESetLogger) and NAEOnLog, through which every engine line reaches it,
 * and the log and trace calls every engine module makes on top of it.
 *
 * Lines written before a logger is registered (all of start-up) wait in a
 * small ring and reach the logger, in order, when it registers; when the
 * ring is full the oldest go, and one line then says how many. Any engine
 * task may call every function here on its own thread.
 */
#ifndef AUD_LOG_H
#define AUD_LOG_H

#include <stdarg.h>
#include <stdbool.h>

#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The logger (NAELogFn) and the kinds of its lines: nae_interface.h. The
 * text is valid only during the call, which may come on any engine thread. */

/* Registers the logger and its context, replacing the one before; first
 * hands it the lines that waited in the ring. A null callback sends the
 * lines to the ring again. Returns 0. */
NUVI_API i32 NAESetLogger(NAELogFn callback, void *context);
/* Passes one line to the logger, or to the ring while none is registered.
 * Nothing for a null kind or text. */
void NAEOnLog(const char *kind, i32 level, const char *text);

/* The event slot: NAESubscribe registers the callback (replacing the one
 * before; returns 0); NAEOnEvent passes one event to it, on the raising
 * task's thread. Events raised while none is registered are dropped. */
NUVI_API i32 NAESubscribe(NAEEventFn callback, void *context);
void NAEOnEvent(const NAEEvent *event);
/* The master's notifications, which any task raises through NAEOnEvent:
 * one event of type AUDM_EVENT_TYPE_MASTER with the sub type kind, or one
 * of the given type with sub type 0; data is valid only during the call. */
#define AUDM_EVENT_TYPE_MASTER 7u
void AudmCtrlNotifyEvent(u32 kind, const void *data, i32 length);
void AudmCtrlNotifyNAEEvent(u32 type, const void *data, i32 length);

/* Lines the ring keeps, and the longest line it keeps whole (a longer one
 * is kept cut, ending in AUD_LOG_CUT_MARK). */
#define AUD_LOG_RING_LINES 256u  /* the engine start logs about a hundred lines before the logger registers */
#define AUD_LOG_LINE_MAX 1023u
#define AUD_LOG_CUT_MARK "...[cut]"

/* Levels of AudioLog, AudioOperLog and AudsDebugLog: 1 information, 2
 * warning, 3 error; the logger gets them as 3, 2, 1 (4 for any other). */
#define AUD_LOG_INFO 1u
#define AUD_LOG_WARNING 2u
#define AUD_LOG_ERROR 3u
/* The levels the logger receives (traces too). */
#define AUD_LOGGER_ERROR 1u
#define AUD_LOGGER_WARNING 2u
#define AUD_LOGGER_INFO 3u
#define AUD_LOGGER_OTHER 4u

/* Trace levels: 0 error, 1 warning, 2 information; the logger gets
 * level + 1 (4 for every level above 2). */
#define AUD_TRACE_ERROR 0u
#define AUD_TRACE_WARNING 1u
#define AUD_TRACE_INFO 2u
#define AUD_TRACE_LEVELS 3u

/* Modules of the master and slave traces, and of the log's own trace. */
#define AUD_LOG_MODULE_MASTER "Audm"
#define AUD_LOG_MODULE_SLAVE "Auds"
#define AUD_LOG_MODULE_NAE "NAE"

/*
 * Every form below writes one line "[file:line]text" (traces:
 * "[file:line][module]text"), with the file's base name, of at most
 * AUD_LOG_LINE_MAX characters: a longer line is cut and ends in
 * AUD_LOG_CUT_MARK. Nothing for a null file or format.
 */

/* NAE_DEBUG_LOG at level (AUD_LOG_INFO, AUD_LOG_ERROR). */
/* Result of a debug command that AudioLogSshResult leaves unwritten. */
#define AUD_LOG_SSH_NO_RESULT 1234u
#define AUD_LOG_SSH_TEXT_SIZE 390u
#define AUD_LOG_SSH_MAX_ARGS 21u
#define AUD_TRACE_PLAIN_SIZE 512u
#define AUD_SLAVE_LOG_FILE_LEN 72u
#define AUD_SLAVE_LOG_TEXT_LEN 1024u

/* The part of path after its last '/' or '\\'; null for null. */
NUVI_API const char *AudLogGetFileName(const char *path);

/* Lines are built in 1024 bytes (512 for AudsTracePrintf); a line that does
 * not fit is dropped whole. */
NUVI_API void AudioLog(u32 level, const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));
NUVI_API void AudioOperLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* "SSH COMMAND  success:|failed: label args..." as an operation log line. */
NUVI_API void AudioLogSshResult(const char *label, i32 argc, char **argv, u32 result);

/* Trace switches of classes 0 error, 1 warning, 2 info; master and slave
 * apart. A class trace is written when its switch is exactly 1. */
NUVI_API u32 AudmGetTraceOn(u32 level);
NUVI_API void AudmSetTraceOn(u32 level, u32 on);
NUVI_API u32 AudsGetTraceOn(u32 level);
NUVI_API void AudsSetTraceOn(u32 level, u32 on);
bool AudsTraceLevelOn(u32 level);

NUVI_API void AudmTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API void AudsTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* The switch words; a class trace that is off costs one read at the call
 * site and formats nothing. */
extern u32 g_audmTraceOn[AUD_TRACE_LEVELS];
extern u32 g_audsTraceOn[AUD_TRACE_LEVELS];
#define AUD_TRACE_CLASS_ON(switches, level)                                                                            \
    ((u32)(level) < AUD_TRACE_LEVELS && __atomic_load_n(&(switches)[(u32)(level)], __ATOMIC_RELAXED) == 1u)
#define AudmTraceInfoPrintf(level, ...)                                                                                \
    (AUD_TRACE_CLASS_ON(g_audmTraceOn, level) ? AudmTraceInfoPrintf((level), __VA_ARGS__) : (void)0)
#define AudsTraceInfoPrintf(level, ...)                                                                                \
    (AUD_TRACE_CLASS_ON(g_audsTraceOn, level) ? AudsTraceInfoPrintf((level), __VA_ARGS__) : (void)0)
/* A master error trace for an engine error code; codes 10001..19999 first
 * go to the error report. */
NUVI_API void AudmTraceInfoPrintfEx(u32 errCode, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define AUD_ERR_REPORT_CODE_MIN 10001u
#define AUD_ERR_REPORT_CODE_MAX 19999u
/* Where the error codes of AudmTraceInfoPrintfEx are reported; the engine
 * interface sets it when the library loads, its result is ignored. Null
 * reports nothing. */
typedef i32 (*AudErrorReportFn)(u32 errCode);
void AudmSetErrorReport(AudErrorReportFn report);

/* The slave log line the master control writes (MSG_SLAVE_LOG's body). */
typedef struct {
    u32 level;
    u32 line;
    char file[AUD_SLAVE_LOG_FILE_LEN]; /* base name, NUL-terminated */
    char text[AUD_SLAVE_LOG_TEXT_LEN]; /* "[cpu:N]" and the message */
} AudSlaveTraceInfo;
#define AUD_SLAVE_LOG_LEN 1104u
NUVI_STATIC_ASSERT(sizeof(AudSlaveTraceInfo) == AUD_SLAVE_LOG_LEN, "a slave log line is 1104 bytes");
/* Posts one slave log line to the master control (its result is ignored).
 * The master control sets it while its message loop runs; while none is set
 * the line is written here as the master would write it. */
typedef u32 (*AudsSlaveLogPost)(const AudSlaveTraceInfo *info);
void AudsSetSlaveLogPost(AudsSlaveLogPost post);

/* "[cpu:N]" and the text as a slave log line for the master control; 1
 * when it cannot be built (nothing is sent). */
NUVI_API u32 AudsDebugLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
u32 AudsDebugLogV(u32 level, const char *file, u32 line, const char *format, va_list args);
/* The same without a result, for the libraries' log hooks. */
void AudsDebugLogVoid(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_API void AudsTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

NUVI_EXTERN_C_END

#endif /* AUD_LOG_H */
