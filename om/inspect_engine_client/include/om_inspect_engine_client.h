/*
 * Inspection engine client: the client task "inspect_client" of the calling
 * process, the table of the process's own inspection items and the raw
 * senders to the inspection server.
 */
#ifndef OM_INSPECT_ENGINE_CLIENT_H
#define OM_INSPECT_ENGINE_CLIENT_H

#include "nuvi_base.h"
#include "om_inspect_protocol.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* Status codes of both inspection client libraries. */
#define NUVI_OM_INSPECT_OK 0u
#define NUVI_OM_INSPECT_NOTHING 2u       /* nothing to report */
#define NUVI_OM_INSPECT_TOO_MANY 3u      /* more than 32 requests */
#define NUVI_OM_INSPECT_PARAM_ERR 4u     /* null or zero argument */
#define NUVI_OM_INSPECT_MSG_ERR 10u      /* not registered, started or sent; no answer */
#define NUVI_OM_INSPECT_NO_DATA 11u      /* the server answered without data */
#define NUVI_OM_INSPECT_COPY_ERR 13u     /* a name or answer did not fit */
#define NUVI_OM_INSPECT_MALLOC_ERR 14u   /* allocation failure */

#define INSPECT_CLIENT_QUEUE_DEPTH 64u
#define INSPECT_CLIENT_MAX_CALLBACKS 64u
/* Task that InspectClientTaskMain runs; nothing registers it. */
#define INSPECT_CLIENT_BOOT_TASK_NAME "iom_clt_task"

/*
 * Item handler: fills state and text of the result (the name is already in
 * it). An owner that finishes later fills "running" and sends the final
 * result with NuviOmInspectSendResult. The return value is ignored.
 */
typedef u32 (*NuviOmInspectHandler)(const char *arg, u32 argLen, tagNuviOmInspectionResult *result);

/* Custom message handler: message id, two zero words, payload. */
typedef void (*NuviOmInspectCallback)(u32 msgId, u32 param1, u32 param2, void *data);

/* The caller's registration record, 48 bytes. */
typedef struct {
    char name[INSPECT_NAME_LEN];
    NuviOmInspectHandler handler;
    u32 timeout; /* ms to wait for an asynchronous result; 0 = none */
} NuviOmInspectItem;
NUVI_STATIC_ASSERT(sizeof(NuviOmInspectItem) == 48, "NuviOmInspectItem is 48 bytes");

/* Answer buffer of a synchronous send. */
typedef struct {
    void *buf;
    u32 len;      /* bytes received, set on success */
    u32 capacity;
} InspectAnswerBuf;

NUVI_API u32 InspectClientInit(const char *name);
NUVI_API u32 InspectClientUnInit(void);
NUVI_API u32 InspectClientTaskMain(void);
NUVI_API u32 InspectBinderThread(void);
NUVI_API void InspectNotifyCallback(NuviOmInspectCallback callback);
NUVI_API u32 InspectRegHandler(const NuviOmInspectItem *items, u32 count);
NUVI_API u32 InspectUnRegHandler(const char *const *names, u32 count);
NUVI_API u32 InspectSyncRequest(const tagNuviOmInspectionRequestMsg *request, tagNuviOmInspectionResult *result);
NUVI_API u32 InspectGetGroupItemNum(void);
NUVI_API u32 InspectGetGroupList(void);
NUVI_API u32 InspectFreeGroupList(void);
/* header: msgId, option (parameter word), dataLen and data set by the caller. */
NUVI_API u32 SendSyncMsgToInspectServer(TagMsgBlock *header, InspectAnswerBuf *answer);
NUVI_API u32 SendASyncMsgToInspectServer(TagMsgBlock *header);
NUVI_API u32 InspectClientMsgHandler(TagMsgBlock *message);
NUVI_API u32 RunInspectHandler(TagMsgBlock *message);
/* Thread entry; arg is the task name. */
NUVI_API void *InspectRoutineThread(void *taskName);

NUVI_EXTERN_C_END

#endif /* OM_INSPECT_ENGINE_CLIENT_H */
