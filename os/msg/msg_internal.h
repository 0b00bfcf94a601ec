/*
 * What the message system's sources share: the task record, the process
 * state, the logging macro and the inner layer. The inner functions are
 * exported under their names for diagnosis; nothing outside this library
 * includes this header.
 */
#ifndef MSG_INTERNAL_H
#define MSG_INTERNAL_H

#include <pthread.h>
#include <sys/types.h>
#include <time.h>

#include "os_lock.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_sem.h"
#include "pqx_container.h"

/* A pause inside a spin loop. */
#define CPU_RELAX() NUVI_CPU_RELAX()

NUVI_EXTERN_C_BEGIN

#define MSG_TAG "OS_MSG"
#define MSG_LOG(level, fmt, ...) \
    (void)OsLogPrintf((level), MSG_TAG, "[%s][%d]:" fmt, __func__, __LINE__, ##__VA_ARGS__)
#define MSG_DBG(fmt, ...) MSG_LOG(OS_LOG_LEVEL_DEBUG, fmt, ##__VA_ARGS__)
#define MSG_INFO(fmt, ...) MSG_LOG(OS_LOG_LEVEL_INFO, fmt, ##__VA_ARGS__)
#define MSG_WARN(fmt, ...) MSG_LOG(OS_LOG_LEVEL_WARNING, fmt, ##__VA_ARGS__)
#define MSG_ERR(fmt, ...) MSG_LOG(OS_LOG_LEVEL_ERROR, fmt, ##__VA_ARGS__)
#define MSG_FATAL(fmt, ...) MSG_LOG(OS_LOG_LEVEL_FATAL, fmt, ##__VA_ARGS__)

/* Routes of MsgGetInnerType. */
#define MSG_ROUTE_OTHER_CPU 0u
#define MSG_ROUTE_OTHER_PROC 1u
#define MSG_ROUTE_SAME_PROC 2u
#define MSG_ROUTE_SAME_TASK 3u
#define MSG_ROUTE_RELAY 4u

/* Transport message types. */
#define MSG_TYPE_ASYN 1u
#define MSG_TYPE_SYN_REQ 2u
#define MSG_TYPE_SYN_RESP 3u
#define MSG_TYPE_SUB_BRO 4u

/* Response slot states. */
#define MSG_RESP_IDLE 0u
#define MSG_RESP_WAIT 1u
#define MSG_RESP_STORED 2u

#define MSG_TASK_BUCKETS 128u
#define MSG_SUB_BUCKETS 128u
#define MSG_LOCAL_SERVICES 128u
#define MSG_RESP_TRY_COUNT 200u
#define MSG_RESP_TRY_SLEEP_MS 10u
#define MSG_QUIT_TRIES 3u
#define MSG_HEAD_MIN_LEN 164u

/* One registered task, owned by the registry.
 *
 * Locks, taken in this order: the registry lock (g_msgRegistryLock), then
 * one record's queueMutex or its respMutex, never both. The registry lock
 * keeps the record alive; a task loop takes queueMutex alone. A member read
 * without its lock is an atomic (__atomic with acquire/release), as said. */
typedef struct SimpleMsgQueue {
    u32 state;                 /* written under the registry lock and queueMutex, atomic: 1 running,
                                * 0 being removed */
    char taskName[OS_MSG_NAME_LEN]; /* set at registration, then constant */
    OsMsgHandler handler;      /* written under the registry lock and queueMutex, read under either */
    pthread_t threadId;        /* queueMutex; written by the loop thread alone, valid while hasLoop */
    u32 hasLoop;               /* written under queueMutex, atomic; a loop claimed the task */
    u32 freeOnLoopExit;        /* queueMutex; removed from its own handler: the loop frees it */
    u32 depth;                 /* queueMutex */
    u32 count;                 /* queueMutex; atomic for the loop's spin */
    u32 loopAwake;             /* queueMutex; the loop looks at the queue again without a post */
    u32 writeIndex;            /* queueMutex */
    u32 readIndex;             /* queueMutex */
    TagMsgBlock *slots;        /* queueMutex; depth slots, freed by the removal */
    OsMutex queueMutex;
    /* The semaphore is posted only to wake a sleeping loop: keep it off
     * the cache line that senders write for every message. */
    u8 padBeforeSem[64];
    OsSem sem;                 /* counts posts; its own synchronisation */
    u8 padAfterSem[64];
    u32 enRespStatus;          /* respMutex: MSG_RESP_IDLE, MSG_RESP_WAIT or MSG_RESP_STORED */
    u32 respWaiting;           /* respMutex; the requester is between arming and leaving its wait */
    TagMsgBlock respBlock;     /* respMutex; the stored answer while MSG_RESP_STORED */
    OsMutex respMutex;
    pthread_cond_t respCond;   /* waited on with respMutex, on the monotonic clock */
    u32 isTemporary;           /* set at registration, then constant */
    u32 expectedMsgId;         /* respMutex; the request the requester waits for */
    u32 expectedSeq;           /* respMutex; and its sequence number (never 0) */
} SimpleMsgQueue;

/* Process state (msg_core.c). */
extern OsMutex g_msgRegistryLock; /* recursive; take it through MsgRegistryLock */
extern PQX_HashTable *g_msgRegistry; /* guarded by g_msgRegistryLock */

/* The registry lock. MsgRegistryHeld says whether the calling thread holds
 * it, for asserts; without asserts (NDEBUG) it is always 1. */
NUVI_API void MsgRegistryLock(void);
NUVI_API void MsgRegistryUnlock(void);
int MsgRegistryHeld(void);

/* msg_core.c */
int MsgBlockNamesValid(const TagMsgBlock *block);
/* The process's ids, kept current across a fork. */
u32 MsgOwnUid(void);
u32 MsgOwnPid(void);
/* MsgForceSetSendName for a sender that does not ask whether it is a task:
 * the same stamp, the result is always 1 when the task name was known. */
u32 MsgStampAsynSender(TagMsgBlock *block);
/* A thread of the library that uses its state: counted from before it is
 * created until its last touch; an uninitialisation waits for it. */
void MsgThreadStarting(void);
void MsgThreadLeft(void);
extern OsMutex g_slowLock;
extern PQX_List g_slowList;
extern u32 g_slowListReady;
NUVI_API u32 MsgInit(const char *procName);
NUVI_API u32 MsgUninit(void);
NUVI_API u32 MsgWaitServer(void);
NUVI_API u32 MsgDestroyServer(void);
NUVI_API u32 MsgSetProcName(const char *procName);
NUVI_API const char *MsgGetProcName(void);
NUVI_API u32 MsgForceSetSendName(TagMsgBlock *block);
NUVI_API u32 MsgGetInnerType(const TagMsgBlock *block, u32 useRecvProc);
NUVI_API u32 MsgAsynSend(TagMsgBlock *block, u32 type);
NUVI_API u32 SimpleMsgCheckInit(void);
NUVI_API u32 SimpleMsgCreateQueue(void);
NUVI_API void SimpleMsgDestroyQueue(void);
NUVI_API u32 SimpleMsgRegTask(const char *taskName, u32 depth, OsMsgHandler handler, u32 isTemporary);
NUVI_API u32 SimpleMsgUnregTask(const char *taskName);
/* Caller holds the registry lock. */
NUVI_API u32 SimpleMsgGetQueue(const char *taskName, SimpleMsgQueue **record);
NUVI_API u32 SimpleTaskRoutineByName(const char *taskName);
NUVI_API u32 SimpleTaskLoop(SimpleMsgQueue *record);
/* On failure the payload still belongs to the caller. */
NUVI_API u32 SimpleMsgPushBuffer(const char *taskName, const TagMsgBlock *block, void *payload, u32 len);
NUVI_API u32 SimpleMsgAsynSend(TagMsgBlock *block);
NUVI_API void *SimpleMsgAllocBuffer(u32 len);
NUVI_API void SimpleMsgReleaseBuffer(void *buf, u32 len);
NUVI_API u32 SimpleMsgGetTaskInfoByTid(pthread_t thread, char *out, u32 outLen);
NUVI_API u32 SimpleMsgGetInfo(SimpleMsgQueue *record, char *buf, u32 *len);
NUVI_API u32 MsgSetLogFunc(OsMsgLogFunc sink);
NUVI_API u32 MsgSetLogLevel(u32 level);
NUVI_API void MsgOutput(u32 level, const char *function, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API u32 MsgGetCurTime(char *buf, u32 bufLen);

/* msg_syn.c */
NUVI_API u32 MsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs);
NUVI_API u32 MsgSynSendResp(TagMsgBlock *request, const void *data, u32 len);
NUVI_API u32 MsgFreeResp(TagMsgBlock *response);
NUVI_API u32 SimpleMsgPushRespBuffer(const TagMsgBlock *block, void *payload, u32 len);
NUVI_API u32 PMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs, u32 type);
NUVI_API u32 PMsgSendResp(const TagMsgBlock *request, const void *data, u32 len);
NUVI_API u32 SimpleMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs);
NUVI_API u32 SimpleMsgRespSend(TagMsgBlock *request, const void *data, u32 len);
NUVI_API u32 SimpleMsgDirectCall(TagMsgBlock *request, TagMsgBlock **response);
NUVI_API u32 SimpleMsgDirectResp(TagMsgBlock *request, const void *data, u32 len);
/* Resets a record's response slot for its removal; caller holds the registry lock. */
void SimpleMsgResetResp(SimpleMsgQueue *record);

/* msg_sub.c */
NUVI_API u32 MsgCreateSubscribeTable(u32 buckets);
NUVI_API void MsgDestroySubscribeTable(void);
NUVI_API u32 MsgSetBroadcastFunc(u32 (*fn)(TagMsgBlock *block));
NUVI_API void *MsgBrodcastTaskFunc(void *arg);
NUVI_API void *ListDupSubscribeNode(void *node);
NUVI_API void MsgFreeNode(void *node);
NUVI_API u32 MsgAddSubscribe(const TagMsgBlock *node);
NUVI_API u32 MsgDelSubscribe(const TagMsgBlock *node);
NUVI_API u32 MsgRecvSubData(const TagMsgBlock *block, const u8 *payload, u32 len, u32 localCpuId);
NUVI_API u32 MsgRecvBroadcastData(const TagMsgBlock *block, const u8 *payload, u32 len);
NUVI_API u32 MsgBroadcastEvent(const TagMsgBlock *event);
NUVI_API u32 MsgSendSubMsg(const OsMsgSubscribeEntry *entries, u32 n, u8 subscribe);
NUVI_API u32 MsgSendBroadcastMsg(const OsMsgEventRecord *records, u32 n);

/* msg_adp.c */
/* A transport send operation: target process name, message type, block. */
typedef u32 (*MsgAdpSendFunc)(const char *name, u32 type, TagMsgBlock *block);
/* Slot 8 when otherCpu, else slot 0; null when not registered. */
MsgAdpSendFunc MsgAdpGetSendFunc(int otherCpu);
/* Where the transport delivers what it receives: a task's queue and a
 * task's response slot. Handed over by MsgInit before the operations are
 * registered; a transport that has none refuses with OS_MSG_ERR_NOT_INIT.
 * On failure the payload still belongs to the caller. */
typedef struct {
    u32 (*pushMsg)(const char *taskName, const TagMsgBlock *block, void *payload, u32 len);
    u32 (*pushResp)(const TagMsgBlock *block, void *payload, u32 len);
} MsgAdpDelivery;
/* OS_MSG_ERR_PARAM, logged, when a function is missing; nothing is kept then. */
u32 MsgAdpSetDelivery(const MsgAdpDelivery *delivery);
NUVI_API void MsgAdpPrepareTrans(void);
NUVI_API u32 PMsgRegAdpFunc(void);
NUVI_API u32 IPCMsgSendData(const char *name, u32 type, TagMsgBlock *block);
NUVI_API u32 IPCMsgStartServer(const char *name);
NUVI_API u32 IPCMsgStopServer(void);
NUVI_API u32 IPCMsgJoinServer(void);
NUVI_API u32 PMsgAsynSend(TagMsgBlock *block, u32 type, u32 otherCpu);
NUVI_API u32 PMsgStartServer(const char *name);
NUVI_API u32 PMsgJoinServer(void);
NUVI_API u32 PMsgStopServer(void);
NUVI_API u32 PMsgInitClient(void);
NUVI_API u32 PMsgUninitClient(void);
NUVI_API u32 MsgAdpTransact(u32 type, const void *head, u32 headLen, void *payload, u32 len, u32 pid, u32 uid);
NUVI_API u32 MsgBroadcastCallback(TagMsgBlock *block);
NUVI_API u32 MsgMemPoolInit(u32 poolSize, u32 chunkSize);
NUVI_API void *MsgMemPoolAlloc(u32 size);
NUVI_API void MsgMemPoolFree(void *chunk);
NUVI_API u32 MsgMemPoolDestroy(void);
/* 1 when the pool is on and size fits a chunk. */
int MsgMemPoolTakes(u32 size);
/* A tagged heap payload buffer; MsgPayloadFree releases pool chunks and heap
 * buffers alike, also chunks of a pool destroyed meanwhile. */
void *MsgHeapAlloc(u32 len);
void MsgPayloadFree(void *buf);
/* Returns the kept small payload blocks of the stock and of the calling
 * thread to the heap. */
void MsgSmallStockRelease(void);
NUVI_API u32 MsgInitLocalServiceManger(u32 count);
NUVI_API void MsgDestroyLocalServiceManger(void);
NUVI_API u32 MsgAddLocalService(const char *name, void *value);
NUVI_API void MsgDelLocalService(const char *name, void *value);
NUVI_API void *MsgGetLocalService(const char *name);
NUVI_API u32 MsgGetLocalBinderName(const void *value, char *out, u32 outLen);
NUVI_API u32 MsgUpdateUidPidForLocalService(const char *name, u32 uid, u32 pid);
NUVI_API u32 MsgCheckBinderPermission(u32 uid, u32 pid);
NUVI_API u32 MsgDumpLocalRefNames(int fd);
NUVI_API u32 MsgSetChckPackagePermissionHandle(u32 (*fn)(u32 a, u32 b));
NUVI_API u32 MsgCheckPackagePermission(u32 a, u32 b);
NUVI_API u32 MsgGetBuffByHead(const void *head, u32 headLen, void **payload, u32 *len);
NUVI_API void MsgReleaseBuffByHead(const void *head, u32 headLen, void *payload, u32 len);
NUVI_API u32 MsgAdpCheckMscSend(const TagMsgBlock *block);
NUVI_API u32 MsgAdpCheckIsSlice(const u8 *tail, u32 tailLen);
NUVI_API u32 MsgMscInit(const char *name);
NUVI_API u32 MsgMscUninit(void);
NUVI_API u32 MsgCpuCfgInit(void);
NUVI_API u32 MsgMscGetDefaultChanType(void);
NUVI_API u32 MsgMscGetSyncStatus(void);
NUVI_API u32 MsgGetLocalCpuID(void);
NUVI_API u32 MsgCpuGetRealCpuID(u32 id, u32 *out);
NUVI_API u32 MsgCpuGetVirtualCpuID(u32 id, u32 *out);
NUVI_API const char *MsgGetBspTaskName(void);
NUVI_API const char *MsgGetBspProcName(void);

/* Nanoseconds on the monotonic clock since from. */
static inline long MsgElapsedNs(const struct timespec *from)
{
    struct timespec now;
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - from->tv_sec) * 1000000000L + (now.tv_nsec - from->tv_nsec);
}

NUVI_EXTERN_C_END

#endif /* MSG_INTERNAL_H */
