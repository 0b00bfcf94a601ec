/*
 * Node operations through the video link: each converts the engine node
 * type to the link's, fetches the operation's table from the library, calls
 * the entry for the type and keeps the node's counters and open flag. Also
 * the frame relays, the library start-up and its trace outputs.
 */
#ifndef OS_VID_RUN_CTRL_H
#define OS_VID_RUN_CTRL_H

#include "nuvi_base.h"

extern "C" {
NUVI_API u32 VlinkCreateNode(u32 node, void *data);
NUVI_API u32 VlinkDestroyNode(u32 node);
NUVI_API u32 VlinkBindNode(u32 child, u32 parent);
NUVI_API u32 VlinkUnBindNode(u32 child, u32 parent);
NUVI_API u32 VlinkUpdateNode(u32 node, void *data);
NUVI_API u32 OSV_DumpNode(u32 videoPort, u32 nodeType, void *buffer, u32 size);
NUVI_API u32 VlinkGetNodeEncNodeFormat(u32 node, u32 nodeType, u32 voPort, u32 *format);
NUVI_API u32 VlinkChangeCameraStatus(u32 viPort, u32 enableOpen);
NUVI_API u32 VlinkSetDecAntiJitterSwitch(u32 decPort, u32 status);
NUVI_API u32 VlinkReportEncError(u32 encPort, i32 error);
NUVI_API u32 VlinkReleaseEncFrame(void *frame);
NUVI_API u32 VlinkReceiveDecFrame(u32 decNode, u32 imgNo, void *frame);
NUVI_API u32 VlinkDebugSetTraceLevel(u8 level);
NUVI_API u32 VideoVlinkInit(void);
NUVI_API void VlinkRegisterOSVLinkTraceCallBack(void);
}

#define OSV_DEC_NODE_FIRST 27u
#define OSV_FRAME_NOT_SHOWN 0xFFF000u /* a decoded frame's answer that is no failure */

#endif /* OS_VID_RUN_CTRL_H */
