/*
 * Video trace and private logs: one process-wide trace level shared by every
 * video library, trace lines handed to the ssh debug client, the private log
 * files of the video engine ("Video.log", "VideoDot.log") and the debug
 * command that changes the level.
 */
#ifndef JVQV_TRACE_H
#define JVQV_TRACE_H

#include <string.h>

#include "nuvi_base.h"
#include "om_log_client.h"

NUVI_EXTERN_C_BEGIN

/* Trace levels. */
#define JVQV_TRACE_OFF 0u
#define JVQV_TRACE_ERROR 1u
#define JVQV_TRACE_WARNING 2u
#define JVQV_TRACE_INFO 3u
#define JVQV_TRACE_DEBUG 4u
#define JVQV_TRACE_ANY 5u

/* Private log slots. */
#define JVQV_LOG_SLOT_VIDEO 0
#define JVQV_LOG_SLOT_DOT 1
#define JVQV_LOG_SLOTS 4
/* Records a slot holds until its log is made (the engine logs a few hundred
 * while it starts). */
#define JVQV_LOG_HELD_MAX 1024u

/* Levels of the private log records (as the log client takes them). */
#define JVQV_LOG_ERROR 1u
#define JVQV_LOG_WARNING 2u
#define JVQV_LOG_INFO 3u
#define JVQV_LOG_DEBUG 4u

NUVI_API void JVQV_Trace(u32 currentLevel, u32 level, const char *module, const char *function, u32 line,
                         const char *format, ...)
    __attribute__((format(printf, 6, 7)));
NUVI_API u32 JVQV_GetVideoTracLevel(void);
NUVI_API void JVQV_SetVideoTracLevel(u32 level);
NUVI_API u32 JVQVSetTraceLevel(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API void JVQV_GetLogTimeAndTid(char *buf, u32 len);
NUVI_API void JVQV_GetLogTime(char *buf, u32 len);
NUVI_API void JVQV_Print(const char *module, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
NUVI_API void JVQV_AndroidLog(const char *format, ...);
NUVI_API u32 JvqvLogInit(const char *clientName);
NUVI_API u32 NuviVideoPrivateLogInit(const char *fileName, u16 index);
NUVI_API u16 NuviVideoGetPrivateLogId(i32 index);
/* One record of the private log in slot. Records of a slot whose log is not
 * made yet are held (the first JVQV_LOG_HELD_MAX of them) and written, in
 * order, when NuviVideoPrivateLogInit makes it; the ones past the bound are
 * counted in one warning then. */
NUVI_API void JVQV_SlotLogRecord(i32 slot, u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
/* Loads libnuvi_om_ssh_client.so from this library's own folder. */
NUVI_API void NuviVideoLogInitSshFuns(void);
/* Forwarders to the ssh debug client; each does nothing and returns 0 while
 * the client or its function is missing. */
NUVI_API u32 NuviVideoLogSshInit(const char *name, u32 flag);
/* flag is narrowed to 16 bits. */
NUVI_API u32 NuviVideoLogSshRegisterCmd(const void *table, const void *moduleRecord, u32 count, u32 flag);
NUVI_API void NuviVideoLogSshSend(u32 shellId, u32 connId, const char *text, i32 len);
NUVI_API void NuviVideoLogSshTracePrintf(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
NUVI_API u32 NuviVideoLogSshTraceSwitch(u32 session, u32 on);
NUVI_API void PrintNuviVideoInitTime(const char *name);
NUVI_API void NuviVideoPrintfDot(const u32 *counters, u32 count);

NUVI_EXTERN_C_END

/* One trace line of the calling function at the process-wide level. */
#define JVQV_TRACE(level, ...) \
    JVQV_Trace(JVQV_GetVideoTracLevel(), (level), "JVQV", __func__, (u32)__LINE__, __VA_ARGS__)

/* One record of the private log in the given slot, with the source file's name. */
#define JVQV_SLOT_LOG(slot, level, ...)                                                                                \
    JVQV_SlotLogRecord((slot), (u8)(level), __FILE__, (u8)strlen(__FILE__), (u32)__LINE__, __VA_ARGS__)

/* One record of the main video log, "Video.log". */
#define JVQV_LOG(level, ...) JVQV_SLOT_LOG(JVQV_LOG_SLOT_VIDEO, (level), __VA_ARGS__)

#endif /* JVQV_TRACE_H */
