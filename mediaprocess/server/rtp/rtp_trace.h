/*
 * The RTP stack's switchable trace (four modules, four levels, a
 * replaceable output function), the text prints of its instances for the
 * server's debug commands and logs, and the history of the last 96
 * instances that were stopped or destroyed.
 */
#ifndef RTP_TRACE_H
#define RTP_TRACE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define RTP_DBG_MODULE_NUM 4u /* "common", "rtp", "rtcp", "transport" */
#define RTP_DBG_LEVEL_NUM 4u  /* "error", "waring", "info", "function" */
#define RTP_DBG_LEVEL_ALL 4u  /* RtpSetDbgLevel: every level of the module */
#define RTP_DBG_TEXT_MAX 127u /* characters of one trace message */
#define RTP_HISTORY_NUM 96u
#define RTP_HISTORY_RECORD_SIZE 2048u
#define RTP_HISTORY_PRINT_MAX 1924u

typedef void (*RtpDbgTraceFn)(const char *format, ...);

/* Traces the message when the switch of (module, level) is on. */
void RtpDbgTrace(u32 module, u32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* The stack's own traces begin with the operation's name and source line. */
#define RTP_DBG_TRACE(module, level, fmt, ...)                                                                         \
    RtpDbgTrace((module), (level), "[%s][%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)
/* Level 4 sets all four switches of the module, larger levels are ignored. */
void RtpSetDbgLevel(u32 module, u32 level, u8 on);
/* A non-null function becomes the trace output. */
void RtpSetDbgTrace(RtpDbgTraceFn trace);

/* Zero-fills text and prints one instance into it: the characters written. */
u32 RtpPrintInstance(u32 handle, char *text, u32 size);
/* One line per assigned slot and the total: the characters written. */
u32 RtpPrintContext(char *text, u32 size);
/* Appends the recorded instances, oldest first: the characters appended. */
u32 RtpPrintHistoryInstance(char *text, u32 size);

struct RtpComCtx;
/* Records the printed state of a slot; the caller holds its lock. */
void RtpRecordInstance(struct RtpComCtx *slot);
/* The print of an RTP instance appended to text: the characters appended. */
u32 RtpInsPrint(struct RtpComCtx *slot, char *text, u32 size);
/* One-line summaries of an RTP instance for the stream logs, appended to
 * text: the characters appended, 0 for an invalid handle. */
u32 RtpStreamLogPrint(u32 handle, char *text, u32 size);
u32 RtpChannelLogPrint(u32 handle, char *text, u32 size);

NUVI_EXTERN_C_END

#endif /* RTP_TRACE_H */
