/*
 * The video OS layer as the rest of the engine calls it: start-up, the CPU
 * information, the engine callbacks the nodes return frames through, and
 * the frame relays.
 */
#ifndef OS_VID_API_H
#define OS_VID_API_H

#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* The CPU information as the engine hands it to OS_VideoInit. */
typedef struct {
    u32 valid;
    u32 termType;
    u32 masterFlag;
    u32 cpuId;
    u32 masterCpuId;
    u32 slaveCpuId;
} OsvCpuInfoIn;

/* The CPU information as this layer keeps it (NuviVideoGetCpuInfo). */
typedef struct {
    u8 valid;
    u32 termType;
    u8 masterFlag;
    u32 masterCpuId;
    u32 slaveCpuId;
    u32 cpuId;
} OsvCpuInfo;

NUVI_API u32 OS_VideoInit(const OsvCpuInfoIn *rec);
/* The engine's end: OS_VideoStopLinks destroys every node of the graph;
 * OS_VideoExit then unloads the video link library and leaves the layer as
 * before OS_VideoInit. */
NUVI_API u32 OS_VideoStopLinks(void);
NUVI_API void OS_VideoExit(void);
NUVI_API u32 OS_InitVideoPort(u32 reallyInit, u32 terminalType, u32 cpuId);
NUVI_API void NuviVideoVlinkSetCpuInfo(const OsvCpuInfoIn *rec);
NUVI_API OsvCpuInfo NuviVideoGetCpuInfo(void);
NUVI_API u32 NuviVideoGetCurCpuId(void);
NUVI_API u32 OsvCheckInitStatus(void);
NUVI_API void VideoVlinkSetInitStatus(u32 status);
NUVI_API u32 OsvGetTermType(void);

NUVI_API u32 OS_SetDecReleaseBuffer(void *fn);
NUVI_API u32 OS_SetEncProcessBuffer(void *fn);
NUVI_API u32 OS_SetEncCreate(void *fn);
NUVI_API u32 OS_SetVdmProcessBuffer(void *fn);
NUVI_API u32 OS_SetMouseInfoSendFunc(void *fn);
NUVI_API u32 OS_SetImageHeaderMalloc(void *fn);
NUVI_API u32 OS_SetImageHeaderFree(void *fn);
NUVI_API void *OsGetDecReleaseBuffer(void);
NUVI_API void *OsGetEncProcessBuffer(void);
NUVI_API void *OsGetEncCreateFunc(void);
NUVI_API u64 OS_GetDataAuxInKey(void);
NUVI_API void *OsGetOutputProcessBuffer(void);
NUVI_API void *OsGetLocalOutputProcessBuffer(void);
NUVI_API void *OsGetVdmProcessBuffer(void);
NUVI_API void *OsGetSendMouseInfoCb(void);
NUVI_API void *OsGetImageHeaderMalloc(void);
NUVI_API void *OsGetImageHeaderFree(void);

NUVI_API u32 OS_DecProcessBuffer(u32 imgNo, u32 viPort, void *frame);
NUVI_API u32 OS_EncReleaseBuffer(u32 imgNo, void *frame);
/* The frame output relay handed to output nodes; header is the picture's
 * image header, whose three stamp words it sets to 2, 1, 0. 0 when the
 * engine took the picture; 1 without a header or an output function, or
 * when the engine refused it (the caller keeps the picture then). */
NUVI_API i32 VideoVlinkProcessOneFrame(u32 imgNo, u32 arg, u32 outputType, void *header);

NUVI_API u32 OSV_SetOutputDisplayModeProc(u32 displayMode, u32 frameRate);
NUVI_API void SetSrEnable(bool enable);
NUVI_API u32 OsVLinkInitOverlayConfig(void);
NUVI_API u32 VideoVlinkDlopenInit(void);
NUVI_API u32 VioSetVlinkCorrectionParam(void);
NUVI_API u32 VlinkPresetNotify(void);

/* The slave synchronisation and configuration agent tasks, rows of the
 * engine's start-up table. */
void *NuviSlaveSyncTask(void *arg);
u32 NuviSlaveSyncMsgHandler(TagMsgBlock *block);
void *OsvAgentViVoConfigTask(void *arg);
u32 OsvAgentViVoConfigMsgHandler(TagMsgBlock *block);

NUVI_EXTERN_C_END

#endif /* OS_VID_API_H */
