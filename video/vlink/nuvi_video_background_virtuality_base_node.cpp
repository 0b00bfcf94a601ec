/*
 * The virtual background stage's base of
 * nuvi_video_background_virtuality_base_node.h, and its scope guard.
 */
#include "nuvi_video_background_virtuality_base_node.h"

#include <utility>

// Starts and stops a virtual-background node, and supplies a guard that runs stored functions
// once, at the latest when it is destroyed. SetEnable turns a change of the wanted state into a
// call of Start or Stop, while StartProcess and StopProcess wrap the VideoVlinkNode steps and keep
// the running flag in line with them. Two locks split the node's state: m_switchLock covers the
// enable flag, and m_nodeLock covers the parameters and the start.
std::unique_ptr<ScopeGuard> ScopeGuard::Create(std::function<void()> &&fn)
{
    std::unique_ptr<ScopeGuard> guard(new ScopeGuard());
    guard->Add(std::move(fn));
    return guard;
}

ScopeGuard::~ScopeGuard()
{
    Execute();
}

void ScopeGuard::Add(std::function<void()> &&fn)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_functions.push_back(std::move(fn));
}

void ScopeGuard::Execute()
{
    // The list is moved out under the lock and run after its release, so a stored function may
    // call back into this guard without deadlocking.
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_executed) {
            return;
        }
        m_executed = true;
        functions.swap(m_functions);
    }
    // Taken from the back, so after Add(a) and Add(b), b runs before a, as destructors would.
    while (!functions.empty()) {
        std::function<void()> fn = std::move(functions.back());
        functions.pop_back();
        // Calling an empty std::function throws, which would end the program when Execute runs
        // from the destructor.
        if (fn) {
            fn();
        }
    }
}

BackgroundVirtualityBaseNode::BackgroundVirtualityBaseNode(unsigned nodeId)
    : VideoVlinkNode(nodeId, OS_E_MPP_DEV_BG_VIRTUALITY)
{
    m_nodeName = "BG_VIR_" + std::to_string(nodeId);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

BackgroundVirtualityBaseNode::~BackgroundVirtualityBaseNode()
{
    // Any derived part is already destroyed here, so the call below names this class's own
    // StopProcess instead of relying on virtual dispatch.
    if (IsRunning()) {
        VLINK_WARN("m_nodeId[%u] is no closed", m_nodeId);
        (void)BackgroundVirtualityBaseNode::StopProcess();
    }
}

int BackgroundVirtualityBaseNode::SetEnable(bool enable)
{
    VLINK_INFO("BackgroundVirtualityBaseNode::SetEnable enter enable:%d", enable ? 1 : 0);
    // Held across Start and Stop as well, so two switches cannot overlap; GetEnable waits until a
    // switch in progress has finished.
    std::lock_guard<std::mutex> hold(m_switchLock);
    if (enable == m_enable) {
        return 0;
    }
    m_enable = enable;
    if (enable) {
        VLINK_INFO("BackgroundVirtualityBaseNode start");
        int ret = Start();
        if (ret != 0) {
            VLINK_ERR("SetEnable Start failed[%u]", static_cast<u32>(ret));
            return 1;
        }
    } else {
        VLINK_INFO("BackgroundVirtualityBaseNode stop");
        int ret = Stop();
        if (ret != 0) {
            VLINK_ERR("SetEnable Stop failed[%u]", static_cast<u32>(ret));
            return 1;
        }
    }
    VLINK_INFO("BackgroundVirtualityBaseNode::SetEnable end");
    return 0;
}

bool BackgroundVirtualityBaseNode::GetEnable()
{
    std::lock_guard<std::mutex> hold(m_switchLock);
    return m_enable;
}

int BackgroundVirtualityBaseNode::SetParam(const BackgroundVirtualityParams &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    // The caller's array may be full with no terminator; forcing one into the last byte keeps
    // later string reads inside the array.
    m_param.picture[sizeof(m_param.picture) - 1] = '\0';
    VLINK_INFO_TRACE("SetDeviceParam[%d] ok", m_nodeId);
    return 0;
}

BackgroundVirtualityParams BackgroundVirtualityBaseNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

void BackgroundVirtualityBaseNode::ReleaseBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("buffer is nullptr");
        return;
    }
    buffer->DecreaseRef();
}

int BackgroundVirtualityBaseNode::StartProcess()
{
    VLINK_INFO("BackgroundVirtualityBaseNode StartProcess");
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        VLINK_ERR("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("StartProcess failed[%u]", static_cast<u32>(ret));
        return 1;
    }
    // Set only once the base has started, so a failed start leaves the node not running and
    // StartProcess can be tried again.
    SetRunning(true);
    return 0;
}

int BackgroundVirtualityBaseNode::StopProcess()
{
    VLINK_INFO("BackgroundVirtualityBaseNode StopProcess");
    if (!IsRunning()) {
        VLINK_ERR("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    // Closed first, so no frame is queued while the queued ones are waited
    // for; the wait is outside the node lock, which their hand-over takes.
    SetRunning(false);
    int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("StopProcess failed[%u]", static_cast<u32>(ret));
        return 1;
    }
    VLINK_INFO_TRACE("StopProcess node[%u] ok", m_nodeId);
    return 0;
}
