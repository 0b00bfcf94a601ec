/*
 * The image process node of nuvi_video_vlink_nodes.h and its task tree.
 * The recursive tree lock covers the frame path and every change of the
 * tree once its root exists.
 */
#include <algorithm>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_internal.h"

namespace {

// Most buffers one task's pool may hold; each size task and each format task has its own pool.
constexpr size_t kPoolLimit = 10;

// Removes the first match only and tells the caller whether there was one, which
// RemoveImageProcess uses to see if a node or task was really in a list.
template <typename T>
bool Erase(std::vector<T> &list, const T &item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

ImageProcessNode::ImageProcessNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_IMAGE_PROCESS, "IMG_")
{
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

// Work items are drained first, since a running one may still use the tree and its pools. After
// that the deferred list and both levels of pools are emptied through VlinkLetGoBuffer, which
// deletes a free buffer and gives a held one a new release target.
ImageProcessNode::~ImageProcessNode()
{
    if (IsRunning()) {
        VLINK_WARN("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        StopProcess();
    }
    // Buffers still held downstream (an encoder's record) go when they come back.
    std::lock_guard<std::recursive_mutex> hold(m_tree.lock);
    for (OsvGraphicBuffer *b : m_deferred) {
        VlinkLetGoBuffer(b);
    }
    m_deferred.clear();
    for (const auto &size : m_tree.sizeTasks) {
        for (OsvGraphicBuffer *b : size->pool) {
            VlinkLetGoBuffer(b);
        }
    }
    if (m_tree.taskRoot != nullptr) {
        for (const auto &format : m_tree.taskRoot->formatTasks) {
            for (OsvGraphicBuffer *b : format.second->pool) {
                VlinkLetGoBuffer(b);
            }
        }
    }
}

int ImageProcessNode::StartProcess()
{
    Record("StartProcess");
    // Calls VideoVlinkNode directly, past VlinkSeamNode, whose version would record the call a
    // second time and set the running flag itself.
    const int base = VideoVlinkNode::StartProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    SetRunning(true);
    return 0;
}

int ImageProcessNode::StopProcess()
{
    Record("StopProcess");
    // The base waits until the work items in this node's table have finished, so this must not be
    // called with the node lock or the tree lock held: a frame being handled needs both.
    const int base = VideoVlinkNode::StopProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    SetRunning(false);
    return 0;
}

// An image process node takes a single upstream node; a second one is refused until the first is
// disconnected.
int ImageProcessNode::ConnectFromNode(Ptr prev)
{
    if (!CopyPrevList().empty()) {
        VLINK_ERR("[%s] prevNodes too more", m_nodeName.c_str());
        return 1;
    }
    return VideoVlinkNode::ConnectFromNode(std::move(prev)) != 0 ? 1 : 0;
}

// The link comes first because the base refuses a null node and an id that is already linked, so a
// refused node never reaches the task tree.
int ImageProcessNode::ConnectToNode(Ptr next)
{
    if (VideoVlinkNode::ConnectToNode(next) != 0) {
        return 1;
    }
    if (InsertImageProcess(next) != 0) {
        VLINK_ERR("[%s] InsertImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

int ImageProcessNode::DisconnectFromNode(Ptr node, bool downstream)
{
    if (VideoVlinkNode::DisconnectFromNode(node, downstream) != 0) {
        return 1;
    }
    // Only a downstream node has a place in the tree, so removing the upstream link leaves the
    // tasks alone. The base accepts a null node with 0, but with downstream set RemoveImageProcess
    // then turns it into a failure.
    if (downstream && RemoveImageProcess(node, true) != 0) {
        VLINK_ERR("[%s] RemoveImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

// Files the node under the work it needs. Nodes without conversion hang on the root; the others
// share a size task when width, height and format all match. Two nodes wanting 1280x720 I420 share
// one size task, and a third wanting 640x360 I420 gets its own under the same format task, so the
// frame is converted once and resized per size.
int ImageProcessNode::InsertImageProcess(Ptr next)
{
    if (next == nullptr) {
        VLINK_ERR("node is nullptr");
        return 1;
    }
    VideoNodeRequirement want{};
    next->GetRequirement(want);
    std::lock_guard<std::recursive_mutex> hold(m_tree.lock);
    if (m_tree.taskRoot == nullptr) {
        m_tree.taskRoot = std::make_shared<ImageProcessOriginTask>();
    }
    if (want.needConvert == 0) {
        m_tree.taskRoot->nextNodes.push_back(next);
        return 0;
    }
    for (const auto &size : m_tree.sizeTasks) {
        if (size->width == want.width && size->height == want.height && size->format == want.format) {
            size->nextNodes.push_back(next);
            return 0;
        }
    }
    // The lookup inserts an empty pointer for a new format; it must be filled before the lock is
    // released, because HandleBuffer uses each entry without a null check.
    std::shared_ptr<ImageProcessFormatTask> &format = m_tree.taskRoot->formatTasks[want.format];
    if (format == nullptr) {
        format = std::make_shared<ImageProcessFormatTask>();
        format->targetFormat = want.format;
    }
    auto size = std::make_shared<ImageProcessSizeTask>();
    size->width = want.width;
    size->height = want.height;
    size->format = want.format;
    size->nextNodes.push_back(next);
    // The size task goes into two lists: the format task's, which HandleBuffer walks, and the flat
    // one, which is searched on insert and remove. Both must change together.
    format->sizeTasks.push_back(size);
    m_tree.sizeTasks.push_back(size);
    VLINK_INFO("[%s] Insert new image process: format[%d] width[%u] height[%u]", m_nodeName.c_str(),
               static_cast<int>(want.format), want.width, want.height);
    return 0;
}

// Takes the node out of the tree and prunes what it leaves empty: first the size task, then the
// format task when that was its last size. With force the pool buffers are let go at once, even if
// held; without it, held ones are parked in m_deferred.
int ImageProcessNode::RemoveImageProcess(Ptr node, bool force)
{
    if (node == nullptr) {
        VLINK_ERR("node is nullptr");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_tree.lock);
    if (m_tree.taskRoot == nullptr) {
        VLINK_ERR("taskRoot is nullptr");
        return 1;
    }
    if (Erase(m_tree.taskRoot->nextNodes, node)) {
        return 0;
    }
    // The search goes by node, not by size or format, so it still works when the node's
    // requirement has changed since it was inserted.
    auto found = std::find_if(m_tree.sizeTasks.begin(), m_tree.sizeTasks.end(), [&node](const auto &size) {
        return std::find(size->nextNodes.begin(), size->nextNodes.end(), node) != size->nextNodes.end();
    });
    if (found == m_tree.sizeTasks.end()) {
        VLINK_ERR("[%s] can't find task!", m_nodeName.c_str());
        return 1;
    }
    // This copy keeps the task alive once it has left both lists; its pool and format are still
    // needed below.
    std::shared_ptr<ImageProcessSizeTask> size = *found;
    Erase(size->nextNodes, node);
    // Other nodes still use this output, so the task and its buffers stay.
    if (!size->nextNodes.empty()) {
        return 0;
    }
    m_tree.sizeTasks.erase(found);
    for (OsvGraphicBuffer *b : size->pool) {
        DealBuffer(b, force);
    }
    size->pool.clear();
    auto formatIt = m_tree.taskRoot->formatTasks.find(size->format);
    if (formatIt == m_tree.taskRoot->formatTasks.end()) {
        VLINK_ERR("[%s] formatIt is nullptr", m_nodeName.c_str());
        return 1;
    }
    std::shared_ptr<ImageProcessFormatTask> format = formatIt->second;
    if (!Erase(format->sizeTasks, size)) {
        VLINK_ERR("[%s] sizeIt is nullptr", m_nodeName.c_str());
        return 1;
    }
    if (format->sizeTasks.empty()) {
        for (OsvGraphicBuffer *b : format->pool) {
            DealBuffer(b, force);
        }
        format->pool.clear();
        m_tree.taskRoot->formatTasks.erase(formatIt);
    }
    return 0;
}

// Moves a node to the task that fits its present requirement. The recursive lock is held across
// both steps, so no frame is handled while the node is out of the tree.
int ImageProcessNode::ResetImageProcess(Ptr node)
{
    std::lock_guard<std::recursive_mutex> hold(m_tree.lock);
    VLINK_INFO("[%s] ResetImageProcess %s", m_nodeName.c_str(), node != nullptr ? node->GetNodeName().c_str() : "");
    if (RemoveImageProcess(node, false) != 0) {
        VLINK_ERR("[%s] ResetImageProcess RemoveImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    if (InsertImageProcess(node) != 0) {
        VLINK_ERR("[%s] ResetImageProcess InsertImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

// Parked buffers are deleted by a later HandleBuffer call that finds them free, or let go by the
// destructor.
void ImageProcessNode::DealBuffer(OsvGraphicBuffer *buffer, bool force)
{
    if (buffer == nullptr) {
        return;
    }
    if (!force && !buffer->IsAvailable()) {
        m_deferred.push_back(buffer);  // still held downstream
        return;
    }
    VlinkLetGoBuffer(buffer);
}

// Reuses the first free buffer of the pool and allocates only when all are held. With ten held it
// fails, and the caller skips that output for this frame. No reference is taken here; the tree
// lock held by HandleBuffer keeps the choice valid until SendBuffer adds one.
int ImageProcessNode::GetOneBuffer(ImageProcessSizeTask *task, OsvGraphicBuffer *&out)
{
    if (task == nullptr) {
        VLINK_ERR("task is nullptr");
        return 1;
    }
    for (OsvGraphicBuffer *b : task->pool) {
        if (b->IsAvailable()) {
            out = b;
            return 0;
        }
    }
    if (task->pool.size() >= kPoolLimit) {
        VLINK_ERR("[%s] buffer too many!", m_nodeName.c_str());
        return 1;
    }
    out = new OsvGraphicBuffer(task->width, task->height, task->format, false, false);
    task->pool.push_back(out);
    VLINK_INFO("[%s] new buffer: width[%u] height[%u] format[%d] size[%u]!", m_nodeName.c_str(), task->width,
               task->height, static_cast<int>(task->format), static_cast<u32>(task->pool.size()));
    return 0;
}

// Gives the frame in the task's target format. A frame that already has it is passed on as it is,
// without a pool buffer; otherwise ARGB to I420 is the one conversion supported.
int ImageProcessNode::TransformFormat(ImageProcessFormatTask *task, OsvGraphicBuffer *in, OsvGraphicBuffer *&out)
{
    if (task == nullptr || in == nullptr) {
        VLINK_ERR(task == nullptr ? "task is nullptr" : "oldBuffer is nullptr");
        return 1;
    }
    if (in->GetFormat() == task->targetFormat) {
        out = in;
        return 0;
    }
    // The pool's buffers were allocated with the first converted frame's size, so a frame of
    // another size can't be written into them and is refused.
    if (task->width != 0 && task->height != 0 && (task->width != in->width || task->height != in->height)) {
        VLINK_ERR("[%s] vi buffer size changed!", m_nodeName.c_str());
        return 1;
    }
    if (task->width == 0 || task->height == 0) {
        task->width = in->width;
        task->height = in->height;
    }
    if (GetOneBuffer(task, out) != 0) {
        return 1;
    }
    if (in->GetFormat() == OSV_BUFFER_FORMAT_ARGB && task->targetFormat == OSV_BUFFER_FORMAT_I420) {
        return ConvertToI420(in, out) == 0 ? 0 : 1;
    }
    VLINK_ERR("[%s] not support format[%d]->format[%d]!", m_nodeName.c_str(), static_cast<int>(in->GetFormat()),
              static_cast<int>(task->targetFormat));
    return 1;
}

// A frame that already has the wanted size is passed on, which may be the very buffer HandleBuffer
// received. For 1920x1080 ARGB input and a 1920x1080 I420 task, only the format step writes a new
// buffer.
int ImageProcessNode::TransformSize(ImageProcessSizeTask *task, OsvGraphicBuffer *in, OsvGraphicBuffer *&out)
{
    if (task == nullptr || in == nullptr) {
        VLINK_ERR(task == nullptr ? "task is nullptr" : "oldBuffer is nullptr");
        return 1;
    }
    if (in->width == task->width && in->height == task->height) {
        out = in;
        return 0;
    }
    if (GetOneBuffer(task, out) != 0) {
        return 1;
    }
    if (task->format == OSV_BUFFER_FORMAT_I420) {
        return I420Scale(in, out) == 0 ? 0 : 1;
    }
    VLINK_ERR("[%s] not support format[%d]!", m_nodeName.c_str(), static_cast<int>(task->format));
    return 1;
}

// Returning 0 means the frame's reference was consumed here; after any other result
// HandleQueuedFrames drops it. Past the early checks the method must therefore return 0, even when
// some outputs failed.
int ImageProcessNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("buffer is nullptr");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_tree.lock);
    if (m_tree.taskRoot == nullptr) {
        VLINK_ERR("taskRoot is nullptr");
        return 1;
    }
    for (const Ptr &next : m_tree.taskRoot->nextNodes) {
        SendBuffer(next, buffer);
    }
    for (const auto &entry : m_tree.taskRoot->formatTasks) {
        ImageProcessFormatTask *format = entry.second.get();
        OsvGraphicBuffer *converted = nullptr;
        if (TransformFormat(format, buffer, converted) != 0) {
            VLINK_ERR("[%s] TransformFormat failed!", m_nodeName.c_str());
            // One failed format or size costs only the nodes below it; the remaining branches
            // still get the frame.
            continue;
        }
        for (const auto &size : format->sizeTasks) {
            OsvGraphicBuffer *sized = nullptr;
            if (TransformSize(size.get(), converted, sized) != 0) {
                VLINK_ERR("[%s] TransformSize failed!", m_nodeName.c_str());
                continue;
            }
            for (const Ptr &next : size->nextNodes) {
                SendBuffer(next, sized);
            }
        }
    }
    // Gives up the reference taken when the frame was queued to this node. Nodes that accepted the
    // frame hold their own, so this has to come after the sends.
    buffer->DecreaseRef();
    // Buffers parked by a reset are checked once per handled frame, and those no longer held
    // downstream are deleted.
    for (auto it = m_deferred.begin(); it != m_deferred.end();) {
        if ((*it)->IsAvailable()) {
            delete *it;
            it = m_deferred.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}
