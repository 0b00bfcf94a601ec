/*
 * The node classes of nuvi_video_vlink_nodes.h: their records, flags and
 * the tables the camera class keeps for the whole process.
 */
#include "nuvi_video_vlink_nodes.h"

#include <cstdio>
#include <utility>

// The name is the prefix followed by the id: "IMG_" with id 7 gives "IMG_7".
VlinkSeamNode::VlinkSeamNode(unsigned id, OS_E_MPP_DEV_TYPE type, const char *prefix) : VideoVlinkNode(id, type)
{
    m_nodeName = std::string(prefix) + std::to_string(id);
}

int VlinkSeamNode::StartProcess()
{
    // QueueBuffer refuses frames until this flag is set.
    SetRunning(true);
    Record("StartProcess");
    return 0;
}

int VlinkSeamNode::StopProcess()
{
    // The flag falls before the base drains the work items, so QueueBuffer turns new frames away
    // and the wait can come to an end.
    SetRunning(false);
    Record("StopProcess");
    return VideoVlinkNode::StopProcess();
}

std::vector<std::string> VlinkSeamNode::Calls()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_calls;
}

// Callers such as SetParam already hold m_nodeLock here, which works because the mutex is
// recursive.
void VlinkSeamNode::Record(const std::string &call)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_calls.push_back(call);
}

// These tables are static, so all camera nodes share them and entries outlive any single node.
// They are keyed by camera id, and m_bgLock guards all three; the per-node m_nodeLock would not
// protect them between two nodes.
std::mutex CameraCaptureNode::m_bgLock;
std::map<unsigned, unsigned> CameraCaptureNode::m_bgVirtualNodeMap;
std::map<unsigned, BackgroundVirtualityParams> CameraCaptureNode::m_bgVirtualparamMap;
std::map<unsigned, bool> CameraCaptureNode::m_bgVirtualEnableMap;

int CameraCaptureNode::SetParam(const tagCameraCaptureParams &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

int CameraCaptureNode::GetParam(tagCameraCaptureParams &out)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    out = m_param;
    return 0;
}

// The value comes first and the key second, both unsigned, so swapped arguments would compile. A
// second call for the same camera replaces the entry.
void CameraCaptureNode::SetBgVirtualNodeId(unsigned bgNodeId, unsigned cameraId)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualNodeMap[cameraId] = bgNodeId;
}

// Returns 1 for a camera with no entry and leaves bgNodeId untouched, so check the result before
// using it.
int CameraCaptureNode::GetBgVirtualNodeId(unsigned cameraId, unsigned &bgNodeId)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualNodeMap.find(cameraId);
    if (it == m_bgVirtualNodeMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualNodeMap is empty", cameraId);
        return 1;
    }
    bgNodeId = it->second;
    return 0;
}

// The imgNo used as key here is the same number the getter takes as cameraId.
void CameraCaptureNode::SetBgVirtualParam(const BackgroundVirtualityParams &param, u32 imgNo)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualparamMap[imgNo] = param;
}

int CameraCaptureNode::GetBgVirtualParam(unsigned cameraId, BackgroundVirtualityParams &out)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualparamMap.find(cameraId);
    if (it == m_bgVirtualparamMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualparamMap is empty", cameraId);
        return 1;
    }
    out = it->second;
    return 0;
}

void CameraCaptureNode::SetBgVirtualParamEnableStatus(bool enable, u32 imgNo)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualEnableMap[imgNo] = enable;
}

// A camera that was never set gives 1, while one that was switched off gives 0 with enable false;
// callers can tell the two apart.
int CameraCaptureNode::GetBgVirtualParamEnableStatus(unsigned cameraId, bool &enable)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualEnableMap.find(cameraId);
    if (it == m_bgVirtualEnableMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualEnableMap is empty", cameraId);
        return 1;
    }
    enable = it->second;
    return 0;
}

int TestInputInputNode::SetParam(const TestDevInfo &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

// Returns a copy made under the lock, so a SetParam running at the same time can't leave it half
// old and half new.
TestDevInfo TestInputInputNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

// Records the call, then reports failure for every mode; the parameter block is not read.
int CameraCaptureNode::SetIvrParam(int mode, const void *)
{
    Record("SetIvrParam");
    VLINK_ERR("[%s] no capture manager: ivr mode[%d] not set", m_nodeName.c_str(), mode);
    return 1;
}

int CameraCaptureNode::CloseIvr()
{
    Record("CloseIvr");
    VLINK_ERR("[%s] no capture manager: ivr not closed", m_nodeName.c_str());
    return 1;
}

int VirtualCameraNode::SetParam(const VoDevInfo &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

VoDevInfo VirtualCameraNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

// Repeating the current state returns 0 without a record or a restart. A change sets the flag
// under the lock, then starts or stops the node after releasing it: a work item inside SendBuffer
// needs this lock, and a stop that held it would wait for that item forever.
int BackgroundVirtualityBaseNode::SetEnable(bool enable)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        if (enable == m_enable) {
            return 0;
        }
        m_enable = enable;
        Record(enable ? "SetEnable 1" : "SetEnable 0");
    }
    // Stopping drains this node's work items: not under the node lock.
    return (enable ? StartProcess() : StopProcess()) != 0 ? 1 : 0;
}

bool BackgroundVirtualityBaseNode::GetEnable()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_enable;
}

int BackgroundVirtualityNode::SetParam(const BackgroundVirtualityParams &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

BackgroundVirtualityParams BackgroundVirtualityNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

void BackgroundVirtualityNode::InitModeResource(std::function<void()>) {}
