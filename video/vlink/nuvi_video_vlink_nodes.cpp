/*
 * The node classes of nuvi_video_vlink_nodes.h: their records, flags and
 * the tables the camera and preview classes keep for the whole process.
 */
#include "nuvi_video_vlink_nodes.h"

#include <cstdio>
#include <utility>

VlinkSeamNode::VlinkSeamNode(unsigned id, OS_E_MPP_DEV_TYPE type, const char *prefix) : VideoVlinkNode(id, type)
{
    m_nodeName = std::string(prefix) + std::to_string(id);
}

int VlinkSeamNode::StartProcess()
{
    SetRunning(true);
    Record("StartProcess");
    return 0;
}

int VlinkSeamNode::StopProcess()
{
    SetRunning(false);
    Record("StopProcess");
    return VideoVlinkNode::StopProcess();
}

std::vector<std::string> VlinkSeamNode::Calls()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_calls;
}

void VlinkSeamNode::Record(const std::string &call)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_calls.push_back(call);
}

int TestInputInputNode::SetParam(const TestDevInfo &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

TestDevInfo TestInputInputNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

int VirtualDecoderNode::SetParam(const tagNuviVideoVDecParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

int VirtualDecoderNode::UpdateParam(const tagNuviVideoVDecParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("UpdateParam");
    return 0;
}

tagNuviVideoVDecParam VirtualDecoderNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

int VirtualDecoderNode::ReceiveVdecFrame(int decoderId, u32 imgNo, void *)
{
    VLINK_ERR("[%s] decoded frames are not taken yet: dec[%d] imgNo[%u]", m_nodeName.c_str(), decoderId, imgNo);
    return 1;
}

void VirtualDecoderNode::SetLinkedVoWaterMarkParam()
{
    Record("SetLinkedVoWaterMarkParam");
}

void VirtualDecoderNode::SetDecFreeze(std::vector<NuviVideoDefreezeStrategy> &strategies)
{
    if (strategies.empty()) {
        VLINK_ERR("[%s] freeze strategy is empty.", m_nodeName.c_str());
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_freeze = strategies.front();
    m_freezeSet = true;
    Record("SetDecFreeze");
}

bool VirtualDecoderNode::GetDecFreeze(NuviVideoDefreezeStrategy &out)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    out = m_freeze;
    return m_freezeSet;
}

int VideoPreviewNode::RenderStop(u64 window)
{
    Record("RenderStop");
    VLINK_ERR("[%s] no render into window[%llu] in this build", m_nodeName.c_str(),
              static_cast<unsigned long long>(window));
    return 1;
}

std::mutex VideoPreviewNode::m_winLock;
VideoPreviewNode::WinReportCb VideoPreviewNode::m_winReportCb;

int VideoPreviewNode::SetParam(const tagNuviVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    return 0;
}

int VideoPreviewNode::UpdateParam(const tagNuviVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("UpdateParam");
    return 0;
}

tagNuviVideoVoChnParam VideoPreviewNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

int VideoPreviewNode::SetWinReportCb(const WinReportCb &callback)
{
    std::lock_guard<std::mutex> hold(m_winLock);
    m_winReportCb = callback;
    return 0;
}

bool VideoPreviewNode::HasWinReportCb()
{
    std::lock_guard<std::mutex> hold(m_winLock);
    return static_cast<bool>(m_winReportCb);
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
