/*
 * Debug commands of the media-process server, registered with the ssh
 * debug client as the group "Process", and the trace hook through which
 * the stream layer, the RTP stack and the crypto layer print to the shell.
 */
#ifndef MEDIAPROCESS_DEBUG_H
#define MEDIAPROCESS_DEBUG_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define MP_DBG_GROUP_SIZE 768u
#define MP_DBG_CMD_SIZE 792u
#define MP_DBG_CMD_COUNT 14u
#define MP_DBG_OUT_SIZE 32767u
#define MP_DBG_LOG_OUT_SIZE 256000u
#define MP_DBG_HISTORY_OUT_SIZE 204800u
#define MP_DBG_SEND_PIECE 2048u
#define MP_DBG_TRACE_SIZE 256u
#define MP_NO_RTP_TASK "\r\n no running rtp task\r\n"

/* A command handler: argument count, arguments, the shell session's words. */
typedef u32 (*MediaProcDbgHandler)(u32 argc, char **argv, u32 session0, u32 session1);

typedef struct {
    u8 reserved0[8];
    char name[40];
    char help[704];
    const char *usage;
    MediaProcDbgHandler handler;
    u32 cmdClass;
    u8 reserved1[20];
} MediaProcDbgCmd;
NUVI_STATIC_ASSERT(sizeof(MediaProcDbgCmd) == MP_DBG_CMD_SIZE, "MediaProcDbgCmd is 792 bytes");

typedef struct {
    char name[40];
    char process[16];
    char help[700];
    u32 one;
    u8 reserved[8];
} MediaProcDbgGroup;
NUVI_STATIC_ASSERT(sizeof(MediaProcDbgGroup) == MP_DBG_GROUP_SIZE, "MediaProcDbgGroup is 768 bytes");

/* Registers the group and its fourteen commands and sets the trace hook. */
NUVI_API void RegisterCommand(void);
/* The registered command table and group. */
NUVI_API const MediaProcDbgCmd *MediaProcDbgGetCmdTable(void);
NUVI_API const MediaProcDbgGroup *MediaProcDbgGetGroup(void);
/* The trace hook: formats into 256 bytes and prints a non-empty text. */
NUVI_API void MediaProcDbgTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

NUVI_EXTERN_C_END

#endif /* MEDIAPROCESS_DEBUG_H */
