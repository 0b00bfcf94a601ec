/*
 * The base of every node of the video link graph: identity and device type,
 * the links up and down, the hand-off of graphic buffers to the next nodes
 * through the one node pool, and the table of work items a node queued.
 *
 * Frames queued to a node wait in its own queue and are handled one at a
 * time, oldest first, by at most one work item of the node at once, so a
 * node passes on and shows its frames in the order they came. Releases are
 * work items of their own and run beside the frames.
 *
 * Ownership: nodes live in shared pointers only; the registry holds one and
 * each link one per direction, so a node goes once it is unlinked on both
 * sides and out of the registry. Lock order: a sender's node lock, then a
 * receiver's frame lock, then its work-item lock (never both of the
 * receiver's at once); no lock is held while waiting for a work item.
 */
#ifndef NUVI_VIDEO_VLINK_NODE_H
#define NUVI_VIDEO_VLINK_NODE_H

#include <atomic>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nuvi_base.h"
#include "nuvi_video_vlink_pool.h"
#include "nuvi_video_vlink_registry.h"
#include "nuvi_video_vlink_trace.h"
#include "osv_graphic_buffer.h"

/* Device types the node classes hand their base. */
enum OS_E_MPP_DEV_TYPE : u32 {
    OS_E_MPP_DEV_CAMERA = 0,
    OS_E_MPP_DEV_PREVIEW = 4,
    OS_E_MPP_DEV_VENC = 5,
    OS_E_MPP_DEV_VDEC = 6,
    OS_E_MPP_DEV_VIRTUAL_VI = 9,
    OS_E_MPP_DEV_VIRTUAL_CAMERA = 11,
    OS_E_MPP_DEV_TEST_INPUT = 13,
    OS_E_MPP_DEV_IMAGE_PROCESS = 15,
    OS_E_MPP_DEV_BG_VIRTUALITY = 16,
    OS_E_MPP_DEV_BUTT = 17,  // no node of that id
};

/* What a node wants to receive: converted input (flag 1) of a size and format. */
struct VideoNodeRequirement {
    u32 needConvert;
    u32 width;
    u32 height;
    u32 format;  // NuviVideoVlinkFormat
};
NUVI_STATIC_ASSERT(sizeof(VideoNodeRequirement) == 16, "VideoNodeRequirement is four words");

#define VLINK_NO_VI_NODE 0xFFFFFFFFu
#define VLINK_NODE_POOL_SIZE 10u

class VideoVlinkNode;
InstanceManager<VideoVlinkNode> &GetInstanceManager();

class VideoVlinkNode : public OsvReleaseBase<OsvGraphicBuffer>, public std::enable_shared_from_this<VideoVlinkNode> {
public:
    using Ptr = std::shared_ptr<VideoVlinkNode>;

    VideoVlinkNode(unsigned id, OS_E_MPP_DEV_TYPE type);
    VideoVlinkNode(const VideoVlinkNode &) = delete;
    VideoVlinkNode &operator=(const VideoVlinkNode &) = delete;

    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override;
    virtual ~VideoVlinkNode();
    virtual int StartProcess();
    /* Runs every work item the node queued, also those queued meanwhile. */
    virtual int StopProcess();
    virtual int ConnectFromNode(Ptr prev);
    virtual int ConnectToNode(Ptr next);
    virtual int DisconnectFromNode(Ptr node, bool downstream);
    virtual int GetNodeResolution(unsigned &width, unsigned &height, unsigned &frameRate);
    virtual void ReleaseFrame(OsvGraphicBuffer *buffer);
    virtual void GetRequirement(VideoNodeRequirement &requirement) const;
    virtual void SetRequirement(VideoNodeRequirement &requirement);
    /* 0: the node took over the buffer's reference; else it did not. */
    virtual int HandleBuffer(OsvGraphicBuffer *buffer);

    OS_E_MPP_DEV_TYPE GetNodeType() const { return m_nodeType; }
    unsigned GetNodeId() const { return m_nodeId; }
    const std::string &GetNodeName() const { return m_nodeName; }
    bool GetIsViVoNode() const { return m_isViVoNode.load(); }
    void SetNotViVoFlag() { m_isViVoNode.store(false); }
    unsigned GetViNodeId() const { return m_viNodeId.load(); }
    void SetViNodeId(unsigned id) { m_viNodeId.store(id); }
    bool IsRunning() const { return m_isRunning.load(); }
    /* The live lists; walk a copy taken under NodeLock(). */
    const std::list<Ptr> &GetPrevConnectList() const { return m_prevNodes; }
    const std::list<Ptr> &GetNextConnectList() const { return m_nextNodes; }
    std::list<Ptr> CopyPrevList();
    std::list<Ptr> CopyNextList();
    std::recursive_mutex &NodeLock() { return m_nodeLock; }
    bool HasNextNodes();
    /* Work items of this node not yet reaped. */
    size_t PendingItems();

    /* Receiver side: 1 when not running or the pool refused (nothing queued);
     * 0 when the frame waits its turn behind those queued before it. */
    int QueueBuffer(OsvGraphicBuffer *buffer);
    /* Fan-out to every next node; the caller's own reference stays its own. */
    int SendBuffer(OsvGraphicBuffer *buffer);
    int SendBuffer(Ptr next, OsvGraphicBuffer *buffer);
    void DealTaskHandler(bool wait);

    template <typename T>
    static Ptr CreateNodeByUnique(unsigned id)
    {
        std::optional<Ptr> node = m_nodeManager->CreateInstance<T>(id, id);
        if (!node) {
            return nullptr;
        }
        VLINK_INFO_TRACE("Create Node[%d] success!", id);
        return *node;
    }
    template <typename T>
    static std::shared_ptr<T> GetNodeByUnique(unsigned id)
    {
        std::optional<std::shared_ptr<T>> node = m_nodeManager->GetInstance<T>(id);
        if (node) {
            return *node;
        }
        VLINK_INFO_TRACE("Node[%d] is not existed", id);
        return nullptr;
    }
    static int DeleteNodeByUnique(unsigned id);

    static ThreadPool m_nodeThreadPool;
    static InstanceManager<VideoVlinkNode> *m_nodeManager;

protected:
    void SetRunning(bool running) { m_isRunning.store(running); }

    const OS_E_MPP_DEV_TYPE m_nodeType;
    mutable std::recursive_mutex m_nodeLock;
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_isViVoNode{true};
    const unsigned m_nodeId;
    std::string m_nodeName;  // set by the node class's constructor, then constant

private:
    int Submit(const ThreadPool::Task &task);
    /* The work item that handles the queued frames, oldest first, until none is left. */
    void HandleQueuedFrames();

    std::list<Ptr> m_prevNodes;  // guarded by m_nodeLock
    std::list<Ptr> m_nextNodes;  // guarded by m_nodeLock
    std::atomic<unsigned> m_viNodeId{VLINK_NO_VI_NODE};
    std::map<ThreadPool::Handle *, ThreadPool::Future> m_taskTable;  // guarded by m_taskLock
    std::mutex m_taskLock;
    std::deque<OsvGraphicBuffer *> m_frames;  // guarded by m_frameLock, each with the reference it came with
    bool m_handlingFrames = false;            // guarded by m_frameLock: a work item empties m_frames
    std::mutex m_frameLock;
    VideoNodeRequirement m_requirement{};  // guarded by m_nodeLock
};

#endif /* NUVI_VIDEO_VLINK_NODE_H */
