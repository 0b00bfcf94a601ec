/*
 * Inspection client API: the calls that services and the graphical program
 * use to register items and to ask the inspection server for results. The
 * requests are built here and sent through the engine client.
 */
#ifndef OM_INSPECT_CLIENT_H
#define OM_INSPECT_CLIENT_H

#include "nuvi_base.h"
#include "om_inspect_engine_client.h"
#include "om_inspect_protocol.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_OM_INSPECT_VERSION "4.1.0.1"

/* Source of an event report (message 14). The entries are opaque: 260 bytes
 * per string entry, 136 bytes per integer entry. */
typedef struct {
    u32 reserved;            /* copied into the record's first word */
    u32 eventId;
    u32 stringNum;
    const void *eventString; /* stringNum entries of 260 bytes */
    u32 intNum;
    const void *eventInt;    /* intNum entries of 136 bytes */
} NuviOmInspectEventInfo;

NUVI_API u32 NuviOmInspectClientInit(const char *name);
NUVI_API u32 NuviOmInspectClientUnInit(void);
NUVI_API void NuviOmInspectNotifyCallback(NuviOmInspectCallback callback);
NUVI_API u32 NuviOmInspectRegHandler(const NuviOmInspectItem *items, u32 count);
NUVI_API u32 NuviOmInspectUnRegHandler(const char *const *names, u32 count);
/* A request without text gets "{}" (length 3), written back into *request. */
NUVI_API u32 NuviOmInspectSyncRequest(tagNuviOmInspectionRequestMsg *request, tagNuviOmInspectionResult *result);
NUVI_API u32 NuviOmInspectASyncRequest(tagNuviOmInspectionRequestMsg *request);
NUVI_API u32 NuviOmInspectSendResult(const tagNuviOmInspectionResult *result);
NUVI_API u32 NuviOmInspectSyncGroupRequest(const tagNuviOmInspectionRequestMsg *requests, u32 count,
                                           tagNuviOmInspectionGroupResult *result);
/* On 0, *taskId is the group task id; a server answer of 16 or less is
 * returned as the status with *taskId set to 0. */
NUVI_API u32 NuviOmInspectASyncGroupRequest(const tagNuviOmInspectionRequestMsg *requests, u32 count, u32 *taskId);
NUVI_API u32 NuviOmInspectStop(u32 taskId);
NUVI_API u32 NuviOmInspectGetServerState(const char *name, u32 len);
NUVI_API u32 NuviOmInspectGetVersion(char *buf, u32 size);
NUVI_API u32 NuviOmInspectEventReport(const NuviOmInspectEventInfo *info);
NUVI_API u32 NuviOmInspectGetGroupItemNum(void);
NUVI_API u32 NuviOmInspectGetGroupList(void);
NUVI_API u32 NuviOmInspectFreeGroupList(void);

NUVI_EXTERN_C_END

#endif /* OM_INSPECT_CLIENT_H */
