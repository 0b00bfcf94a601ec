/*
 * Message system: named tasks exchange fixed-header messages. One instance
 * exists per OS process; it carries the logical process name given to the
 * first successful OsMsgInit. Tasks are registered by name, each task's loop
 * runs on a thread of its own and hands its queued messages, one at a time,
 * to the task's handler. Sends are asynchronous, synchronous with an answer
 * (the calling thread frees the answer), or broadcast to subscribers through
 * the broadcast task "pmsgBro" of process "pmsg".
 *
 * Every payload is copied by the message system; the receiver sees the copy,
 * which is released after its handler returns.
 */
#ifndef OS_MSG_H
#define OS_MSG_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- status codes ---- */
#define OS_MSG_OK 0u
#define OS_MSG_ERR_PARAM 0x80020001u          /* invalid parameter */
#define OS_MSG_ERR_SERVER 0x80020002u         /* message server not running */
#define OS_MSG_ERR_EXIST 0x80020003u          /* already created */
#define OS_MSG_ERR_NOT_INIT 0x80020004u       /* not initialised */
#define OS_MSG_ERR_NO_TASK 0x80020005u        /* no such task */
#define OS_MSG_ERR_FULL 0x80020007u           /* queue or table full */
#define OS_MSG_ERR_NO_HANDLER 0x80020008u     /* same-task call without a handler */
#define OS_MSG_ERR_WAIT 0x80020009u           /* waiting for an answer failed */
#define OS_MSG_ERR_OVERSIZE 0x8002000bu       /* payload too large */
#define OS_MSG_ERR_COPY 0x8002000eu           /* copy/format failure, or refused */
#define OS_MSG_ERR_ROUTE 0x80020012u          /* route not applicable */
#define OS_MSG_ERR_REG_EXIST 0x80020013u      /* task (or registry) already registered */
#define OS_MSG_ERR_TIMEOUT 0x80020014u        /* synchronous time-out (same process) */
#define OS_MSG_ERR_ADP_TIMEOUT 0x80020015u    /* synchronous time-out (transport) */
#define OS_MSG_ERR_RESP_RELEASED 0x80020017u  /* answer to a request no longer awaited */
#define OS_MSG_ERR_RESP_STATE 0x80020018u     /* response slot in the wrong state */
#define OS_MSG_ERR_QUIT 0x8002001cu           /* a task loop did not stop */
#define OS_MSG_ERR_SEM 0x8002001du            /* a task loop's semaphore wait failed */
#define OS_MSG_ERR_HASH 0x8002001eu           /* hash table creation or insertion failed */
#define OS_MSG_ERR_THREAD 0x8002001fu         /* thread creation failed */
#define OS_MSG_ERR_NOMEM 0x80020020u          /* memory allocation failed */

/* ---- limits and fixed names ---- */
#define OS_MSG_NAME_LEN 16u                   /* name fields, NUL included */
#define OS_MSG_BLOCK_SIZE 168u
#define OS_MSG_MAX_DATA_LEN 4194136u          /* 4 MiB less the header */
#define OS_MSG_DEFAULT_DEPTH 1024u
#define OS_MSG_DEFAULT_SYN_TIMEOUT_MS 30000u
#define OS_MSG_SLOW_HANDLER_MS 2999u          /* longer handler calls are recorded */
#define OS_MSG_SLOW_RECORD_MAX 101u
#define OS_MSG_MAX_SUBSCRIBERS 2048u          /* per event id */

#define OS_MSG_KIND_ASYN 0u
#define OS_MSG_KIND_SYN_REQ 1u
#define OS_MSG_KIND_SYN_RESP 2u

#define OS_MSG_BOOT_PROC_NAME "sysctrl"
#define OS_MSG_BRO_PROC_NAME "pmsg"
#define OS_MSG_BRO_TASK_NAME "pmsgBro"
#define OS_MSG_ID_SUBSCRIBE 0x20000cu
#define OS_MSG_ID_BROADCAST 0x20000du

/* Four bytes of TagMsgBlock.reserved belong to the message system: every
 * synchronous request carries its sequence number there, and its answer
 * carries it back (a responder answers with the block it was given), so an
 * answer is matched to the one request it answers. Services keep off them. */
#define OS_MSG_SYN_SEQ_OFFSET 40u  /* into reserved: header bytes 136..139 */

/* The message header; passed by pointer to every send and every handler. */
typedef struct TagMsgBlock {
    u32 kind;                           /* OS_MSG_KIND_*, set by the send path */
    u32 uid;
    u32 pid;
    u32 sendCpuId;
    char sendProcName[OS_MSG_NAME_LEN];
    char sendTaskName[OS_MSG_NAME_LEN];
    u32 msgId;
    u32 recvCpuId;
    char recvProcName[OS_MSG_NAME_LEN];
    char recvTaskName[OS_MSG_NAME_LEN]; /* must not be empty for a send */
    u32 flag;                           /* service word, carried unchanged */
    u32 option;                         /* service word; bits 4..6: inter-CPU channel */
    u8 reserved[60];
    u32 dataLen;
    void *data;
} TagMsgBlock;

NUVI_STATIC_ASSERT(sizeof(TagMsgBlock) == OS_MSG_BLOCK_SIZE, "TagMsgBlock is 168 bytes");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, uid) == 4, "uid at 4");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, pid) == 8, "pid at 8");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, sendCpuId) == 12, "sendCpuId at 12");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, sendProcName) == 16, "sendProcName at 16");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, sendTaskName) == 32, "sendTaskName at 32");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, msgId) == 48, "msgId at 48");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, recvCpuId) == 52, "recvCpuId at 52");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, recvProcName) == 56, "recvProcName at 56");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, recvTaskName) == 72, "recvTaskName at 72");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, flag) == 88, "flag at 88");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, option) == 92, "option at 92");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, reserved) == 96, "reserved at 96");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, dataLen) == 156, "dataLen at 156");
NUVI_STATIC_ASSERT(offsetof(TagMsgBlock, data) == 160, "data at 160");
NUVI_STATIC_ASSERT(OS_MSG_SYN_SEQ_OFFSET + 4u <= sizeof(((TagMsgBlock *)0)->reserved), "sequence number in reserved");

/* A task's handler; its result is not used. */
typedef u32 (*OsMsgHandler)(TagMsgBlock *block);
/* The library's own output sink (MsgOutput): a level and a whole line. */
typedef void (*OsMsgLogFunc)(u32 level, const char *text);

/* Subscription entry, 56 bytes. */
typedef struct {
    u32 eventId;
    u32 cpuId;                          /* publisher's CPU, 0 here */
    char procName[OS_MSG_NAME_LEN];     /* publisher's process */
    char taskName[OS_MSG_NAME_LEN];     /* publisher's task */
    char recvTaskName[OS_MSG_NAME_LEN]; /* empty: the subscribing task itself */
} OsMsgSubscribeEntry;
NUVI_STATIC_ASSERT(sizeof(OsMsgSubscribeEntry) == 56, "OsMsgSubscribeEntry is 56 bytes");
NUVI_STATIC_ASSERT(offsetof(OsMsgSubscribeEntry, procName) == 8, "procName at 8");
NUVI_STATIC_ASSERT(offsetof(OsMsgSubscribeEntry, taskName) == 24, "taskName at 24");
NUVI_STATIC_ASSERT(offsetof(OsMsgSubscribeEntry, recvTaskName) == 40, "recvTaskName at 40");

/* Event record, 32 bytes. */
typedef struct {
    char taskName[OS_MSG_NAME_LEN]; /* publisher; empty: the broadcasting task */
    u32 eventId;
    i32 dataLen;                    /* 0 or negative: no data */
    const void *data;
} OsMsgEventRecord;
NUVI_STATIC_ASSERT(sizeof(OsMsgEventRecord) == 32, "OsMsgEventRecord is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(OsMsgEventRecord, eventId) == 16, "eventId at 16");
NUVI_STATIC_ASSERT(offsetof(OsMsgEventRecord, dataLen) == 20, "dataLen at 20");
NUVI_STATIC_ASSERT(offsetof(OsMsgEventRecord, data) == 24, "data at 24");

/* Minimum level of the library's own output (MsgOutput); default 3. */
NUVI_API extern u32 g_enLogLevel;

/* ---- process instance ---- */
/* Name of 1 to 15 characters; later calls keep the first name and return 0. */
NUVI_API u32 OsMsgInit(const char *procName);
NUVI_API u32 OsMsgUninit(void);
/* Blocks until the message server quits; 0x80020002 when it had already quit. */
NUVI_API u32 OsMsgMain(void);
/* Blocks until the message server quits or *stop is non-zero (set it, then
 * call OsMsgMainWake); 0 for a stop, 0x80020002 for the server's end. */
NUVI_API u32 OsMsgMainUntil(const u32 *stop);
NUVI_API void OsMsgMainWake(void);
/* Ends the message server, only for the process's own name. */
NUVI_API u32 OsMsgDestroy(const char *procName);
/* Copies the 16-byte process name; bufLen must be at least 16. */
NUVI_API u32 OsMsgGetProcName(char *buf, u32 bufLen);

/* ---- tasks ---- */
/* depth 0 means 1024. A name registered without a handler takes one later. */
NUVI_API u32 OsMsgRegTask(const char *taskName, u32 depth, OsMsgHandler handler);
/* Runs the task's loop on the calling thread until the task is removed. */
NUVI_API u32 OsMsgTaskRoutineByName(const char *taskName);
/* procName may be null; reserved is not read. */
NUVI_API u32 OsMsgUnregTask(const char *procName, u32 reserved, const char *taskName);

/* ---- sending ---- */
NUVI_API u32 OsMsgAsynSend(TagMsgBlock *block);
/*
 * Sends a request and waits for its answer (timeoutMs 0: 30000 ms). On 0,
 * *response points at the answer, which belongs to the calling thread until
 * that thread passes it to OsMsgSynRespFree. A thread or task has one request
 * outstanding at a time: a new request before the free is refused (0x80020018).
 */
NUVI_API u32 OsMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs);
/* Answers a request from its handler (null data or len 0: no payload). */
NUVI_API u32 OsMsgSynSendResp(TagMsgBlock *request, const void *data, u32 len);
NUVI_API u32 OsMsgSynRespFree(TagMsgBlock *response);

/* ---- subscription and broadcast ---- */
NUVI_API u32 OsMsgSubscribeEvent(const OsMsgSubscribeEntry *entries, u32 n);
NUVI_API u32 OsMsgUnsubscribeEvent(const OsMsgSubscribeEntry *entries, u32 n);
NUVI_API u32 OsMsgBroadcastEvent(const OsMsgEventRecord *records, u32 n);

/* ---- own output ---- */
/* A null sink switches the output off. Always 0. */
NUVI_API u32 OsMsgRegLogFunc(OsMsgLogFunc sink);
/* The sink now set (the discarding one until a user sets one, null while
 * the output is off), so that a user can hand lines on to it. */
NUVI_API OsMsgLogFunc OsMsgGetLogFunc(void);
/* Levels above 4 are ignored. Always 0. */
NUVI_API u32 OsMsgSetLogLevel(u32 level);

/* ---- payload pool and inter-CPU status ---- */
NUVI_API u32 OsMsgMemPoolInit(u32 poolSize, u32 chunkSize);
NUVI_API u32 OsMsgMemPoolUnInit(void);
/* Always 1 on this platform. */
NUVI_API u32 OsMscGetSyncStatus(void);
/* Nothing stored; 0. */
NUVI_API u32 OsMscSetSyncStatusCallback(void (*callback)(u32 status, void *userData), void *userData);

/* ---- diagnosis ---- */
/* Writes the slow-handler records and the queued count of every task to fd. */
NUVI_API u32 SimpleMsgDump(int fd);
/* Lists the queued messages of taskName (or of every task when it is unknown)
 * into buf; *len is the room on entry and the used length on return.
 * 0, or 1 when a listing did not fit. */
NUVI_API u32 SimpleMsgGetAllMsgInfo(const char *taskName, char *buf, u32 *len);

NUVI_EXTERN_C_END

#endif /* OS_MSG_H */
