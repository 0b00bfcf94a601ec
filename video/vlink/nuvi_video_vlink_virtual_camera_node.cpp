/*
 * The virtual camera node of nuvi_video_vlink_virtual_camera_node.h.
 */
#include "nuvi_video_vlink_virtual_camera_node.h"

#include <cstring>

namespace {

// The record keeps the output callback as a plain field, so its bits are copied into a function
// pointer instead of being cast. An unset, null callback comes out as nullptr, which both
// CheckParam and AcquireBuffer test for.
VlinkVirtualOutFunc OutFuncOf(const VoDevInfo &param)
{
    VlinkVirtualOutFunc fn = nullptr;
    static_assert(sizeof(fn) == sizeof(param.frameOutFunc), "the function word holds a function pointer");
    std::memcpy(&fn, &param.frameOutFunc, sizeof(fn));
    return fn;
}

}  // namespace

VirtualCameraNode::VirtualCameraNode(unsigned nodeId) : VideoVlinkNode(nodeId, OS_E_MPP_DEV_VIRTUAL_CAMERA)
{
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VirtualCameraNode::~VirtualCameraNode()
{
    VLINK_INFO("[%s] VirtualCameraNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    // A node that was stopped beforehand skips this branch. The call below names the class because
    // virtual dispatch no longer reaches further-derived overrides once this destructor runs.
    if (IsRunning()) {
        VLINK_WARN("[%s] m_nodeId[%d] is no closed", m_nodeName.c_str(), m_nodeId);
        (void)VirtualCameraNode::StopProcess();
        SetRunning(false);
    }
    VLINK_INFO("[%s] VirtualCameraNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

// Returns 0 for a usable record and 1 for a missing callback or a zero side; 1280x0 is refused as
// well as 0x0. It reads only its argument, so SetParam can call it before taking the lock.
int VirtualCameraNode::CheckParam(const VoDevInfo &param)
{
    if (OutFuncOf(param) == nullptr) {
        VLINK_ERR("[%s] virtualOutFunc is nullptr!", m_nodeName.c_str());
        return 1;
    }
    if (param.width == 0 || param.height == 0) {
        VLINK_ERR("[%s] invalid width [%u] or height [%u]!", m_nodeName.c_str(), param.width, param.height);
        return 1;
    }
    return 0;
}

int VirtualCameraNode::SetParam(const VoDevInfo &param)
{
    int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ret[0x%x] failed!", ret);
        return ret;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    // Reached only after the check has passed, so a refused record leaves the earlier parameters
    // in force.
    m_param = param;
    VLINK_INFO("VirCamNode[%u] connect to vo port[%u] success", m_nodeId, m_param.voPort);
    return 0;
}

VoDevInfo VirtualCameraNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

// Hands the image to the callback of the current parameters. Callback and port are copied together
// under the lock, so they belong to the same SetParam call, and the callback then runs with the
// lock released.
int VirtualCameraNode::AcquireBuffer(OS_S_VIDEO_CODEC_IMG_INFO &image)
{
    VlinkVirtualOutFunc out = nullptr;
    u32 port = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        if (!IsRunning()) {
            VLINK_ERR("[%s] m_nodeId[%d] is not inited or opened!", m_nodeName.c_str(), m_nodeId);
            return 1;
        }
        out = OutFuncOf(m_param);
        port = m_param.voPort;
    }
    if (out == nullptr) {
        VLINK_ERR("virtualOutFunc is nullptr!");
        return 1;
    }
    const unsigned size = static_cast<unsigned>(sizeof(image));
    // The same image serves as input and output, so the callback works on the caller's record in
    // place. Its result goes back unchanged.
    int ret = out(port, &image, size, &image, size);
    if (ret != 0) {
        VLINK_ERR("VirCam[%u] Process buffer failed!", port);
    }
    return ret;
}

int VirtualCameraNode::StartProcess()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    // Starting a running node is no error: it is logged and answered with 0.
    if (IsRunning()) {
        VLINK_INFO("[%s] m_nodeId[%d] is already opened", m_nodeName.c_str(), m_nodeId);
    } else {
        SetRunning(true);
    }
    return 0;
}

int VirtualCameraNode::StopProcess()
{
    VLINK_INFO("[%s] VirtualCameraNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        SetRunning(false);
        VLINK_INFO("[%s] VirtualCameraNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}
