/*
 * What the sources of the video link library share and nobody else uses.
 */
#ifndef VLINK_INTERNAL_H
#define VLINK_INTERNAL_H

#include "nuvi_video_vlink_records.h"
#include "osv_graphic_buffer.h"

/* nuvi_video_vlink_node.cpp: deletes a pool buffer nobody holds; one still
 * held downstream is deleted when its last holder gives it back. */
void VlinkLetGoBuffer(OsvGraphicBuffer *buffer);

/* nuvi_video_vlink_tables.cpp */
#define VLINK_CREATE_ENTRIES 7
#define VLINK_DESTROY_ENTRIES 7
#define VLINK_BIND_ENTRIES 10
#define VLINK_UPDATE_ENTRIES 3
#define VLINK_DUMP_ENTRIES 2

/* The image number in "Node[<nodeId>]PresentParam"; 0, or the read's
 * non-zero result with imgNo untouched. */
int GetImgNoFromNodeId(u32 nodeId, u32 &imgNo);
extern tagNuviVideoCreateNodeFun g_vlinkCreateTable[VLINK_CREATE_ENTRIES];
extern tagNuviVideoDestroyNodeFun g_vlinkDestroyTable[VLINK_DESTROY_ENTRIES];
extern tagNuviVideoBindNodeFun g_vlinkBindTable[VLINK_BIND_ENTRIES];
extern tagNuviVideoUnBindNodeFun g_vlinkUnBindTable[VLINK_BIND_ENTRIES];
extern tagNuviVideoUpdateNodeFun g_vlinkUpdateTable[VLINK_UPDATE_ENTRIES];
extern tagNuviVideoDumpNodeFun g_vlinkDumpTable[VLINK_DUMP_ENTRIES];

#endif /* VLINK_INTERNAL_H */
