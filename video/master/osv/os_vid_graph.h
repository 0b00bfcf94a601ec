/*
 * The engine's picture of the video link graph and what keeps it in step
 * with the library: input node creation (os_vid_vi_node.cpp), output node
 * creation (os_vid_vo_node.cpp), links, deletion and capture
 * (os_vid_link.cpp) and the graph build of a configuration pass
 * (os_vid_graph.cpp). Everything runs under the configuration lock of the
 * pass, except the screen notifications and the node dump.
 */
#ifndef OS_VID_GRAPH_H
#define OS_VID_GRAPH_H

#include "nuvi_video_component_param.h"
#include "os_vid_entry.h"
#include "os_vid_node_table.h"
#include "os_vid_param.h"

/* procesType of a sub-image. */
#define OSV_PROC_NONE 0u
#define OSV_PROC_BIND_CREATE 1u
#define OSV_PROC_UNBIND_DESTROY 2u
#define OSV_PROC_UPDATE_VI 4u

#define OSV_LINK_PARENT 0u
#define OSV_LINK_CHILD 1u

/* The output-node context the link pass hands to the output creators. */
typedef struct {
    u32 voPort;
    u32 reserved[2];
} OsvVoNodeCtx;

typedef TagNuviVideoSnapshotStorage OsvSnapshotReq;

extern "C" {
/* os_vid_vi_node.cpp */
NUVI_API u32 OsvIsViNeedOpen(u32 viPort);
NUVI_API u32 VideoVlinkOpenVi(u32 viPort);
NUVI_API u32 VideoVlinkCreateViNode(u32 node);
NUVI_API u32 NuviVideoGetViNodeParam(u32 node, u32 *viPort, tagOS_S_VI_PARAM **param,
                                     const tagOS_S_PORT_ENTRY **entry);
NUVI_API u32 NuviVideoCreateCameraNode(u32 node);
NUVI_API u32 NuviVideoCreateTestNode(u32 node);
NUVI_API u32 NuviVideoCreateDecNode(u32 node);
NUVI_API u32 NuviVideoCreateDataAuxInNode(u32 node);
NUVI_API u32 NuviVideoCreateScreenInNode(u32 node);
NUVI_API u32 NuviVideoCreateExternInNode(u32 node);
NUVI_API u32 NuviVideoCreateVirtualInNode(u32 node);
NUVI_API u32 NuviVideoCreateCastIn(u32 node);
NUVI_API u32 NuviVideoUpdateDecNode(u32 node);
NUVI_API u32 NuviVideoUpdateCameraNode(u32 node);
NUVI_API u32 NuviVideoReFreshViNodeParam(u32 node, const tagOS_S_VI_PARAM *param, const tagOS_S_PORT_ENTRY *entry);

/* os_vid_vo_node.cpp */
NUVI_API u32 OsvCheckVoParam(void);
NUVI_API u32 OsvCfgAllVoNode(void);
NUVI_API u32 VideoVlinkCreateVoNode(u32 node, const OsvVoNodeCtx *ctx);
NUVI_API u32 NuviVideoCreateOutputNode(u32 node);
NUVI_API u32 NuviVideoCreateEncNode(u32 node);
NUVI_API u32 NuviVideoCreateVirCamNode(u32 node);
NUVI_API u32 NuviVideoCreateVoChnNode(u32 node, const OsvVoNodeCtx *ctx);
NUVI_API u32 NuviVideoUpdateEncNode(u32 node);
NUVI_API u32 NuviVideoUpdateVoChnNode(u32 node, const OsvVoNodeCtx *ctx);
NUVI_API u32 NuviVideoSetEncParam(u32 node, u32 nodeType, tagNuviVideoVEncParam *rec);
NUVI_API u32 NuviVideoReFreshVoChnNodeParam(u32 voPort, tagOS_S_NODE_PROP *prop, const tagOS_S_VO_PARAM *param,
                                            const tagOS_S_PORT_ENTRY *entry);
NUVI_API u32 VideoVlinkUpdateVoNode(u32 voNode, const tagOS_S_VO_PARAM *rec, tagOS_S_NODE_PROP *prop,
                                    const OsvVoNodeCtx *ctx);

/* os_vid_link.cpp */
NUVI_API u32 NuviVideoBindNode(u32 child, u32 parent);
NUVI_API u32 NuviVideoUnBindNode(u32 child, u32 parent);
NUVI_API u32 OsvAddParent(u32 node, u32 parent, u32 subIdx);
NUVI_API u32 OsvAddChild(u32 node, u32 child, u32 subIdx);
NUVI_API u32 OsvDelParent(u32 node, u32 parent, u32 subIdx);
NUVI_API u32 OsvDelChild(u32 node, u32 child, u32 subIdx);
NUVI_API u32 OsvLinkCombNode(u32 parent, u32 child, u32 subIdx);
NUVI_API u32 OsvDelCombLink(u32 parent, u32 child, u32 subIdx);
/* nodes and subIdx hold OS_NODE_LINK_MAX entries each. */
NUVI_API u32 OsvQueryLinkNode(u32 node, u32 direction, u32 *nodes, u32 *subIdx, u32 *count);
NUVI_API u32 VideoVlinkLinkSingleLineVi2Vo(u32 viPort, u32 voPort, u32 voNode, u32 subIdx);
NUVI_API u32 VideoVlinkDirectDelNode(u32 node);
NUVI_API void VideoVlinkDelFreeVi(u32 node);
NUVI_API void VideoVlinkDelFreeVo(u32 node);
NUVI_API u32 OsvDelUnSuccessLink(void);
NUVI_API u32 OSV_ClearAllPileLink(void);
NUVI_API void CopyParam(const tagOS_S_VO_PARAM *param, tagNuviVideoComponentParam *rec);
NUVI_API u32 OSV_Snapshot(u32 viPort, OsvSnapshotReq *req, u32 number);
/* Start (ms) of the most recent capture, and the two capture counters. */
NUVI_API u32 OsvGetLastCaptureMs(void);
NUVI_API u32 OsvGetCaptureCnt(u32 *failed);
NUVI_API u32 NuviVideoDumpNode(u32 node, u32 arg, char *buffer, u32 size);
NUVI_API u32 OSV_DelOldVoChn(void);

/* os_vid_graph.cpp */
NUVI_API u32 OsvIsInOutPortNewConfig(void);
NUVI_API u32 OsvDelOldLink(void);
NUVI_API u32 OsvCfgAllNode(void);
NUVI_API u32 OsvCfgAllViNode(void);
NUVI_API u32 OsvLinkAllNode(void);
NUVI_API u32 VideoVlinkDelLinkByVo(u32 voNode);
NUVI_API u32 VideoVlinkUpdateVi(u32 viPort);
NUVI_API u32 OsvGetEptzOpenFlag(void);
NUVI_API u32 OsvGetLinkPassCnt(void);
}

#endif /* OS_VID_GRAPH_H */
