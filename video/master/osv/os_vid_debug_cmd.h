/*
 * The "osv" module of the debug shell: logprint and trace.
 */
#ifndef OS_VID_DEBUG_CMD_H
#define OS_VID_DEBUG_CMD_H

#include "nuvi_base.h"

extern "C" {
#define OSV_DBG_BUF_LEN 3700u
#define OSV_CHAR2UINT_FAIL 268435455u

/* One command's output, sent to the debug-shell client as it fills. */
typedef struct {
    u32 client;
    u32 channel;
    char buf[OSV_DBG_BUF_LEN];
    i32 len;
} OsvDbgOut;

/* A non-negative decimal number filling the whole text, else OSV_CHAR2UINT_FAIL. */
NUVI_API u32 OSV_Char2Uint(const char *text);
NUVI_API u32 OSV_DbgPrintHelp(OsvDbgOut *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
NUVI_API void OSV_DebugSendToClient(u32 client, u32 channel, const char *text, i32 length);
/* "osv logprint <n>" and "osv trace <level>". */
NUVI_API u32 OSV_DbgLinkLogPrint(i32 argc, char **argv, u32 client, u32 channel);
NUVI_API u32 OSV_SetTraceLevel(i32 argc, char **argv, u32 client, u32 channel);
NUVI_API u32 OSV_GetTraceLevel(void);
NUVI_API void OSV_RegDebugFun(void);
}

#endif /* OS_VID_DEBUG_CMD_H */
