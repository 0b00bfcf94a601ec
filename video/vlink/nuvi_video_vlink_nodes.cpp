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

