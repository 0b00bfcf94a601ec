/*
 * The "osv" module of the debug shell: logprint and trace.
 */
#ifndef OS_VID_DEBUG_CMD_H
#define OS_VID_DEBUG_CMD_H

#include "nuvi_base.h"
#include "os_vid_node_table.h"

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
/* Sends what out holds and empties it. */
NUVI_API void OSV_DbgFlush(OsvDbgOut *out);
/* "osv show <id>" and "osv dump 0" / "osv dump 1 <node>". */
NUVI_API u32 OSV_DbgShow(i32 argc, char **argv, u32 client, u32 channel);
NUVI_API u32 OSV_DbgDump(i32 argc, char **argv, u32 client, u32 channel);
/* The link tree below root in nodes (OS_NODE_NUM records) as text into
 * buffer; 1 while another walk runs or for a node without record. */
NUVI_API u32 OSV_MakeLinkTable(const tagOS_S_NODE_PROP *nodes, u32 root, char *buffer, u32 size);
/* For other debug front-ends: a kernel status file by module name, the
 * output of /bin/date and top, and the note that no crash file exists. */
NUVI_API u32 OSV_DbgCatproc(i32 argc, char **argv, u32 client, u32 channel);
NUVI_API u32 OSV_CatSystemInfo(i32 argc, char **argv, u32 client, u32 channel);
NUVI_API void OsvPrintNullFileNotice(u32 client, u32 channel);
/* The 200 test progress counters. */
NUVI_API void OSV_RecTest(u32 i);
NUVI_API void OSV_RecSet(u32 i, u32 value);
NUVI_API u32 OSV_GetRecTest(u32 i);
NUVI_API void OSV_RegDebugFun(void);
/* The help text of "osv dump". */
extern const char g_osvDumpHelp[];
}

#endif /* OS_VID_DEBUG_CMD_H */
