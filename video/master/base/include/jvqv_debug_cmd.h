/*
 * The "jvqv" debug command group: the command records handed to the ssh
 * debug client, the engine and codec commands behind them, the "test"
 * command with its numbered cases, and the engine's test switches.
 *
 * Every handler has the debug-command form (argument count, the words
 * after the command word, connection words A and B) and answers through
 * JVQV_DebugSendToClient with the connection words it was given. Handlers
 * run one at a time on the debug client's thread; printers take the shared
 * output buffer (JvqvDbgOutLock) for their whole print.
 */
#ifndef JVQV_DEBUG_CMD_H
#define JVQV_DEBUG_CMD_H

#include <stddef.h>

#include "jvqv_base.h"

NUVI_EXTERN_C_BEGIN

/* Registers the "jvqv" command group with the debug client. */
NUVI_API void JVQV_RegDebugFun(void);

/* A copy of a private queue's indexes, count, size and name, taken under its
 * locks; 1 for a slot not in use. */
typedef struct {
    u32 first;
    u32 last;
    u32 count;
    u32 size;
    char name[JVQV_QUEUE_NAME_LEN];
} JvqvQueueSlotInfo;
u32 JvqvQueueMsgSlotInfo(u32 index, JvqvQueueSlotInfo *out);

typedef u32 (*JvqvDbgHandler)(u32 argc, char **argv, u32 connA, u32 connB);

/* One command record as the ssh debug client takes it (792 bytes). */
typedef struct {
    u32 flag;  /* 1 for the trace switches, 0 otherwise */
    u8 pad[4];
    char word[40];
    char brief[704];
    const char *usage;
    JvqvDbgHandler handler;
    u32 kind;  /* 3 for every command */
    u8 tail[20];
} JVQV_S_DBG_CMD;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_DBG_CMD) == 792, "command record is 792 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_CMD, word) == 8, "word at 8");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_CMD, brief) == 48, "description at 48");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_CMD, usage) == 752, "usage at 752");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_CMD, handler) == 760, "handler at 760");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_CMD, kind) == 768, "kind word at 768");

/* The group record of a registration (768 bytes). */
typedef struct {
    char group[40];
    u8 pad[16];
    char brief[700];
    u32 flag;
    u8 tail[8];
} JVQV_S_DBG_GROUP;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_DBG_GROUP) == 768, "group record is 768 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_GROUP, brief) == 56, "group description at 56");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_DBG_GROUP, flag) == 756, "group flag at 756");

#define JVQV_DBG_CMD_NUM 33u
#define JVQV_DBG_CMD_KIND 3u
#define JVQV_DBG_LONG_PIECE 3500u
#define JVQV_DBG_NOT_NUMBER 0x0FFFFFFFu

/* ---- jvqv_debug_command.cpp ---- */
/* The table and 33 when both pointers are given. */
NUVI_API void JVQV_DEBUG_GetCommands(const JVQV_S_DBG_CMD **table, u32 *count);
NUVI_API u32 JvqvTraceOn(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvTraceOff(u32 argc, char **argv, u32 connA, u32 connB);
/* A debug command's outcome, in the general log and the engine's private log. */
void JvqvDbgCmdLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define JVQV_DBG_CMD_LOG(level, ...) JvqvDbgCmdLog((level), __FILE__, (u32)__LINE__, __VA_ARGS__)
/* A command's outcome as a fixed text. */
#define JVQV_DBG_CMD_LOG_TEXT(level, text) JVQV_DBG_CMD_LOG((level), "%s", (text))
/* Usage texts that their handlers send too. */
extern const char g_jvqvCodecRunInfoUsage[];
extern const char g_jvqvH264CifUsage[];
/* Sends a NUL-terminated text as it is. */
void JvqvDbgSendText(u32 connA, u32 connB, const char *text);

/* ---- jvqv_debug_testcase.cpp ---- */
/* The full test help, the usage text of "test". */
extern const char g_jvqvDbgTestHelp[];
NUVI_API u32 JVQV_DbgTest(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API void JVQV_dbgVidPrintTestHelp(u32 connA, u32 connB);
NUVI_API u32 JVQV_dbgVidTest81(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_dbgVidTest82(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_dbgVidTest93(u32 argc, char **argv, u32 connA, u32 connB);

/* ---- jvqv_debug.cpp: engine commands ---- */
NUVI_API u32 JVQV_DbgShow(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API void JvqvDbgVidPrintShowHelp(u32 connA, u32 connB);
NUVI_API void JVQV_DbgShowMsgInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgH264CifEnable(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgDecTimingIFrameReq(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvInterlaceOutFlag(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgUvcReqIFrame(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvGetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvSetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB);
/* Commands the video device manager answers (empty answers on this platform). */
NUVI_API u32 JvqvGetNameplateInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvGetPcieOutInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvGetInnerCameraStmInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvExtvpInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDumpProc(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvSetUi(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvSetVideoProxyLogLevel(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvGetVpInfo(u32 argc, char **argv, u32 connA, u32 connB);
/* Whether text is one of the video proxy's selectors (compared exactly). */
NUVI_API bool JvqvGetVpInfoCheckParam(const char *text);
NUVI_API u32 JvqvSrGavlet(void);
/* A text of decimal digits only, up to 0xFFFFFFFF; false for anything else. */
NUVI_API bool ToInteger(const char *text, u32 *value);
/* The text in pieces of at most 3500 bytes; an empty text sends nothing. */
NUVI_API void JvqvDbgSendLongText(u32 connA, u32 connB, const char *text);

/* ---- jvqv_codec_debug.cpp: codec commands and test dots ---- */
NUVI_API extern u32 g_ulJvqvAuxPageDetect;
NUVI_API u32 JvqvDbgShowEncoderParams(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgShowDecoderParams(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_DbgShowEncRCInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgShowCodecsStaticInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_DbgShowCodecRunInfo(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_DbgSetCodecTimeFlag(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_DbgPrintCodecMsg(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JVQV_DbgAuxPageDetect(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 JvqvDbgSetMjpegQfactor(u32 argc, char **argv, u32 connA, u32 connB);
NUVI_API void JVQV_DbgShowCodecTestInfo(u32 argc, char **argv, u32 connA, u32 connB);
/* The codec plug-ins' trace level; out is the caller's 9216-byte reply buffer. */
NUVI_API u32 SetCodecTraceLevel(char *out, char **argv, u32 connA, u32 connB);
/* "getUvcStmInfo": one UVC stream's timing (0..7), or all without a word. */
NUVI_API u32 JvqvDbugGetUvcStmInfo(u32 argc, char **argv, u32 connA, u32 connB);
/* The timing histories of UVC streams 0 to 2. */
NUVI_API void JVQV_DbgShowUvcEncRunInfo(u32 connA, u32 connB);
NUVI_API void SetEncDlopenTrace(u32 level);
NUVI_API void SetDecDlopenTrace(u32 level);
/* The H.264 decoder plug-in's dot trace into buffer (len bytes). */
NUVI_API void GetDecDotTrace(u32 *buffer, u32 len);

NUVI_EXTERN_C_END

#endif /* JVQV_DEBUG_CMD_H */
