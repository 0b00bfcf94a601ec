/*
 * The virtual input node of nuvi_video_vlink_nodes.h: the input parameters
 * and the first-frame watchdog.
 */
#include <chrono>

#include "nuvi_video_vlink_nodes.h"
#include "video_adapt_common.h"

namespace {

// Measured from the stored timestamp: with a last time of 10000, a check at 14999 stays quiet and
// one at 15000 reports.
constexpr u64 kNoFrameMs = 5000;

using ReportFn = void (*)(unsigned nodeId, unsigned event);

}  // namespace

VirtualViNode::VirtualViNode(unsigned id, const char *prefix) : VlinkSeamNode(id, OS_E_MPP_DEV_VIRTUAL_VI, prefix)
{
    // The time must be stored before the thread starts, since the loop measures its first gap from
    // it.
    m_lastFrameMs.store(OsVLinkGetTimestampMs());
    m_watchdog = std::thread(&VirtualViNode::BufferCheckThreadFunc, this);
}

VirtualViNode::~VirtualViNode()
{
    // The flag is cleared before the join, or the loop would have no reason to end. The join keeps
    // the members the thread uses alive until it has left.
    m_watchdogRunning.store(false);
    if (m_watchdog.joinable()) {
        m_watchdog.join();
    }
}

int VirtualViNode::CheckParam(const ViDevInfo &param)
{
    if (param.width == 0 || param.height == 0) {
        VLINK_ERR("[%s] CheckParam Failed, w[%u] h[%u]", m_nodeName.c_str(), param.width, param.height);
        return 1;
    }
    return 0;
}

int VirtualViNode::SetParam(const ViDevInfo &param)
{
    const int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ScreenCaptureNode CheckParam failed! ret[0x%x]", static_cast<unsigned>(ret));
        return ret;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    VLINK_INFO("[%s] ScreenCaptureNode::SetParam success, w[%u] h[%u] fps[%u]", m_nodeName.c_str(), param.width,
               param.height, param.captureFps);
    return 0;
}

ViDevInfo VirtualViNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

// The first frame ends the watch: clearing the flag lets the loop run out, and nothing here sets
// it again.
void VirtualViNode::BufferOut()
{
    m_lastFrameMs.store(OsVLinkGetTimestampMs());
    m_watchdogRunning.store(false);
}

void VirtualViNode::BufferCheckThreadFunc()
{
    while (m_watchdogRunning.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(33000));
        const u64 last = m_lastFrameMs.load();
        const u64 now = OsVLinkGetTimestampMs();
        // The flag is read again because a frame may arrive during the sleep. The test now <= last
        // keeps the unsigned difference from wrapping: 90 - 100 would look like a huge gap.
        if (!m_watchdogRunning.load() || now <= last || now - last < kNoFrameMs) {
            continue;
        }
        ReportFn report;
        {
            std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
            // Copied under the lock that SetParam writes under, then called after the lock is
            // released.
            report = reinterpret_cast<ReportFn>(m_param.captureStatusNotify);
        }
        if (report != nullptr) {
            VLINK_ERR("Report no frame error! curTime[%llu] lastTime[%llu]", static_cast<unsigned long long>(now),
                      static_cast<unsigned long long>(last));
            report(m_nodeId, 3);
        }
        // Ends the loop after one timeout, with or without a callback, so there is at most one
        // report.
        m_watchdogRunning.store(false);
    }
}
