/*
 * The node parameter containers: per node, "Node[<index>]PresentParam" in
 * the video link's container table, holding the image number, port and the
 * window surfaces of an output, written when the master takes a record.
 */
#ifndef OS_VID_PRESENT_PARAM_H
#define OS_VID_PRESENT_PARAM_H

#include <string>

#include "nuvi_video_data_container.h"
#include "os_vid_param.h"

/* Typed writes: a key holding another type keeps its value (traced). */
NUVI_API void SetContainerValue(DataContainer &container, const std::string &key, unsigned int value);
NUVI_API void SetContainerValue(DataContainer &container, const std::string &key, unsigned long value);
NUVI_API std::string OsvContainerName(u32 node);

extern "C" {
NUVI_API u32 OsSetViConfigImpl(u32 viPort, tagOS_S_VI_PARAM *param);
NUVI_API u32 OsSetVoConfigImpl(u32 voPort, tagOS_S_VO_PARAM *param);
}

#endif /* OS_VID_PRESENT_PARAM_H */
