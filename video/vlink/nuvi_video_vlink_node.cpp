/*
 * The node base of nuvi_video_vlink_node.h: links, buffer hand-off and the
 * work-item table. The node pool and the registry are built when the
 * library loads, the pool first, so nodes left in the registry at unload
 * still find the pool while they drain.
 */
#include "nuvi_video_vlink_node.h"

#include <chrono>

#include "vlink_internal.h"

ThreadPool VideoVlinkNode::m_nodeThreadPool(VLINK_NODE_POOL_SIZE);
InstanceManager<VideoVlinkNode> *VideoVlinkNode::m_nodeManager = &GetInstanceManager();

InstanceManager<VideoVlinkNode> &GetInstanceManager()
{
    static InstanceManager<VideoVlinkNode> manager;
    return manager;
}

VideoVlinkNode::VideoVlinkNode(unsigned id, OS_E_MPP_DEV_TYPE type) : m_nodeType(type), m_nodeId(id) {}

VideoVlinkNode::~VideoVlinkNode()
{
    DealTaskHandler(true);
}

int VideoVlinkNode::StartProcess()
{
    return 0;
}

int VideoVlinkNode::StopProcess()
{
    DealTaskHandler(true);
    return 0;
}

int VideoVlinkNode::ConnectFromNode(Ptr prev)
{
    if (prev == nullptr) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    for (const Ptr &node : m_prevNodes) {
        if (node->GetNodeId() == prev->GetNodeId()) {
            VLINK_ERR("[%s] m_prevNodes has m_nodeId[%u]", m_nodeName.c_str(), prev->GetNodeId());
            return 1;
        }
    }
    m_prevNodes.push_back(std::move(prev));
    return 0;
}

int VideoVlinkNode::ConnectToNode(Ptr next)
{
    if (next == nullptr) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    for (const Ptr &node : m_nextNodes) {
        if (node->GetNodeId() == next->GetNodeId()) {
            VLINK_ERR("[%s] m_nextNodes has m_nodeId[%u]", m_nodeName.c_str(), next->GetNodeId());
            return 1;
        }
    }
    m_nextNodes.push_back(std::move(next));
    return 0;
}

int VideoVlinkNode::DisconnectFromNode(Ptr node, bool downstream)
{
    (void)downstream;  // the image-process node reads it; the base does not
    if (node == nullptr) {
        return 0;
    }
    Ptr gone;  // the link's reference goes after the lock
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    for (auto it = m_prevNodes.begin(); it != m_prevNodes.end(); ++it) {
        if ((*it)->GetNodeId() == node->GetNodeId()) {
            gone = std::move(*it);
            m_prevNodes.erase(it);
            VLINK_INFO("[%s] Disconnect from prevNode[%d] succes", m_nodeName.c_str(), node->GetNodeId());
            return 0;
        }
    }
    for (auto it = m_nextNodes.begin(); it != m_nextNodes.end(); ++it) {
        if ((*it)->GetNodeId() == node->GetNodeId()) {
            gone = std::move(*it);
            m_nextNodes.erase(it);
            VLINK_INFO("[%s] Disconnect from nextNode[%d] succes", m_nodeName.c_str(), node->GetNodeId());
            return 0;
        }
    }
    VLINK_WARN("[%s] Node[%d] is not attached", m_nodeName.c_str(), node->GetNodeId());
    return 1;
}

int VideoVlinkNode::GetNodeResolution(unsigned &, unsigned &, unsigned &)
{
    return 1;
}

void VideoVlinkNode::ReleaseFrame(OsvGraphicBuffer *) {}

void VideoVlinkNode::GetRequirement(VideoNodeRequirement &requirement) const
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    requirement = m_requirement;
}

void VideoVlinkNode::SetRequirement(VideoNodeRequirement &requirement)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_requirement = requirement;
}

int VideoVlinkNode::HandleBuffer(OsvGraphicBuffer *)
{
    return 1;
}

std::list<VideoVlinkNode::Ptr> VideoVlinkNode::CopyPrevList()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_prevNodes;
}

std::list<VideoVlinkNode::Ptr> VideoVlinkNode::CopyNextList()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_nextNodes;
}

bool VideoVlinkNode::HasNextNodes()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return !m_nextNodes.empty();
}

size_t VideoVlinkNode::PendingItems()
{
    std::lock_guard<std::mutex> hold(m_taskLock);
    return m_taskTable.size();
}

// Queues task on the node pool and keeps its handle; 1 when the pool refused.
// The pool is called without the work-item lock: a pool without workers runs
// the task at once, and the task may release a buffer back to this node.
int VideoVlinkNode::Submit(const ThreadPool::Task &task)
{
    ThreadPool::Handle *handle = m_nodeThreadPool.Add(task);
    if (handle == nullptr) {
        return 1;
    }
    ThreadPool::Future done = handle->get_future();
    std::lock_guard<std::mutex> hold(m_taskLock);
    m_taskTable.emplace(handle, std::move(done));
    return 0;
}

// The frame joins the node's queue; the first of a run also starts the one
// work item that handles them. Two workers never take frames of one node at
// once, so none overtakes another.
int VideoVlinkNode::QueueBuffer(OsvGraphicBuffer *buffer)
{
    if (!m_isRunning.load()) {
        return 1;
    }
    DealTaskHandler(false);
    {
        std::lock_guard<std::mutex> hold(m_frameLock);
        m_frames.push_back(buffer);
        if (m_handlingFrames) {
            return 0;
        }
        m_handlingFrames = true;
    }
    Ptr self = shared_from_this();
    if (Submit([self]() {
            self->HandleQueuedFrames();
            return 0;
        }) == 0) {
        return 0;
    }
    // Refused, the pool is stopping: this frame goes back to its sender.
    // Those queued behind it meanwhile were taken; their references go here.
    std::deque<OsvGraphicBuffer *> taken;
    {
        std::lock_guard<std::mutex> hold(m_frameLock);
        taken.swap(m_frames);
        m_handlingFrames = false;
    }
    taken.pop_front();  // the queue was empty when this frame started the run
    for (OsvGraphicBuffer *frame : taken) {
        frame->DecreaseRef();
    }
    return 1;
}

void VideoVlinkNode::HandleQueuedFrames()
{
    for (;;) {
        OsvGraphicBuffer *buffer = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_frameLock);
            if (m_frames.empty()) {
                m_handlingFrames = false;
                return;
            }
            buffer = m_frames.front();
            m_frames.pop_front();
        }
        if (HandleBuffer(buffer) != 0) {
            VLINK_ERR("[%s] HandleBuffer error!", m_nodeName.c_str());
            buffer->DecreaseRef();
        }
    }
}

void VideoVlinkNode::ReleaseBufferDeal(OsvGraphicBuffer *buffer)
{
    DealTaskHandler(false);
    Ptr self = shared_from_this();
    (void)Submit([self, buffer]() {
        self->ReleaseFrame(buffer);
        return 0;
    });
}

int VideoVlinkNode::SendBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    buffer->IncreaseRef();  // the sender's hold for the call
    if (m_nextNodes.empty()) {
        VLINK_ERR("[%s] m_nextNodes is empty!", m_nodeName.c_str());
    }
    for (const Ptr &node : m_nextNodes) {
        Ptr next = node;
        buffer->IncreaseRef();
        if (next->QueueBuffer(buffer) != 0) {
            buffer->DecreaseRef();
        }
    }
    buffer->DecreaseRef();
    return 0;
}

int VideoVlinkNode::SendBuffer(Ptr next, OsvGraphicBuffer *buffer)
{
    if (next == nullptr || buffer == nullptr) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    buffer->IncreaseRef();
    if (next->QueueBuffer(buffer) != 0) {
        buffer->DecreaseRef();
        return 1;
    }
    return 0;
}

void VideoVlinkNode::DealTaskHandler(bool wait)
{
    if (!wait) {
        std::lock_guard<std::mutex> hold(m_taskLock);
        for (auto it = m_taskTable.begin(); it != m_taskTable.end();) {
            if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                delete it->first;
                it = m_taskTable.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    for (;;) {
        ThreadPool::Handle *handle = nullptr;
        ThreadPool::Future done;
        {
            std::lock_guard<std::mutex> hold(m_taskLock);
            if (m_taskTable.empty()) {
                return;
            }
            auto first = m_taskTable.begin();
            handle = first->first;
            done = std::move(first->second);
            m_taskTable.erase(first);
        }
        done.wait();
        delete handle;
    }
}

int VideoVlinkNode::DeleteNodeByUnique(unsigned id)
{
    return m_nodeManager->DeleteInstance(id);
}

namespace {

/* Takes back the pool buffers their owner let go while they were held. */
class OrphanBuffers : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override { delete buffer; }
};

}  // namespace

void VlinkLetGoBuffer(OsvGraphicBuffer *buffer)
{
    static const auto *orphans = new std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer>>(new OrphanBuffers());
    if (buffer == nullptr) {
        return;
    }
    if (buffer->IsAvailable()) {
        delete buffer;
        return;
    }
    buffer->SetReleaseTarget(*orphans);
}
