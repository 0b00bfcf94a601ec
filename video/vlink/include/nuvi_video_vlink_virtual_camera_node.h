/*
 * The virtual camera: the output node through which software on the
 * computer sees a picture the system provides. It keeps the engine's
 * output parameters and passes decoded image records to the engine's
 * virtual-output function; frames sent to it are refused (and so handed
 * straight back) by the base HandleBuffer.
 */
#ifndef NUVI_VIDEO_VLINK_VIRTUAL_CAMERA_NODE_H
#define NUVI_VIDEO_VLINK_VIRTUAL_CAMERA_NODE_H

#include "nuvi_video_codec_plugin.h"
#include "nuvi_video_vlink_node.h"
#include "nuvi_video_vlink_records.h"

/* The engine's virtual-output function: 0 on success. */
typedef int (*VlinkVirtualOutFunc)(unsigned port, void *data, unsigned length, void *data2, unsigned length2);

class VirtualCameraNode : public VideoVlinkNode {
public:
    explicit VirtualCameraNode(unsigned nodeId);
    ~VirtualCameraNode() override;
    int StartProcess() override;
    int StopProcess() override;
    virtual int SetParam(const VoDevInfo &param);
    int CheckParam(const VoDevInfo &param);
    VoDevInfo GetParam();
    int AcquireBuffer(OS_S_VIDEO_CODEC_IMG_INFO &image);

private:
    VoDevInfo m_param{};  // guarded by m_nodeLock
};

#endif /* NUVI_VIDEO_VLINK_VIRTUAL_CAMERA_NODE_H */
