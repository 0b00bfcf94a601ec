/*
 * What the input/output task reaches input nodes of the video link through,
 * and the screen-capture node's notifications to the main control.
 */
#ifndef OS_VID_VI_PROCESS_H
#define OS_VID_VI_PROCESS_H

#include <vector>

#include "jvqv_msg_list.h"
#include "nuvi_video_vlink_api.h"

NUVI_API u32 NuviVideoViFreezeAppShareNode(u32 imgNo, bool freeze, std::vector<NuviVideoDefreezeStrategy> &strategies);

extern "C" {
NUVI_API u32 NuviVideoGetQueHandleDataAuxInNode(u32 node, u32 *handle);
NUVI_API u32 OS_AddFilterWindow(u32 imgNo, u32 count, u64 *windows);
NUVI_API u32 OS_DeleteFilterWindow(u32 imgNo, u32 count, u64 *windows);
NUVI_API u32 NuviVideoSetAnnotationStatusAppShareNode(u32 node, int status, bool on);
NUVI_API u32 NuviVideoReFreshAppShareNodeParam(u32 node, const tagNuviVideoAppPositionParam *param);
/* Overlay types 0 to 4 of the client reach the link as 0, 1, 0, 3, 2; a
 * larger type is refused without a link call. */
NUVI_API u32 NuviVideoOverlayParamCreateNode(u32 node, u32 arg, u32 *queId, u32 overlayType);
NUVI_API u32 NuviVideoOverlayParamDestroyNode(u32 channelId);
NUVI_API u32 NuviVideoOverlayParamEnableNode(u32 channelId, bool enable);
NUVI_API u32 NuviVideoOverlayParamUpdateNode(u32 channelId, const NuviVideoOverlayHeader *header);
/* Sent from VIO to VCTL on this CPU; only the send's result is logged. */
NUVI_API void NuviVideoViCaptureStatusNotify(u32 viPort, u32 status);
NUVI_API void NuviVideoViMotionNotify(u32 viPort, u32 status);
}

#endif /* OS_VID_VI_PROCESS_H */
