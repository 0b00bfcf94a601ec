/*
 * The builder factory: one builder per input node id, of the kind the
 * input's device type asks for, and the text of every link.
 */
#include "nuvi_video_vlink_builder.h"

// A local static is built at the first call, and since C++11 the language makes that first call
// safe between threads.
VlinkBuilderFactory &VlinkBuilderFactory::GetInstance()
{
    static VlinkBuilderFactory factory;
    return factory;
}

VlinkBuilderFactory::~VlinkBuilderFactory()
{
    // Declared before the guard and so destroyed after it: the builders' destructors run with
    // m_lock already released.
    std::map<unsigned, std::shared_ptr<VlinkBuilder>> gone;
    std::lock_guard<std::mutex> hold(m_lock);
    gone.swap(m_builders);
}

// Search and creation share one hold of the lock, so two threads asking for the same input get the
// same builder. The device type is read only when the builder is made; afterwards the stored one
// is returned until DeleteBuilder. A failure stores nothing, and a later call tries again.
std::shared_ptr<VlinkBuilder> VlinkBuilderFactory::GetBuilder(unsigned viNodeId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_builders.find(viNodeId);
    if (found != m_builders.end()) {
        return found->second;
    }
    // The input node must be created before its builder, because its type decides the kind.
    std::shared_ptr<VideoVlinkNode> vi = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return nullptr;
    }
    OS_E_MPP_DEV_TYPE type = vi->GetNodeType();
    VLINK_INFO("Build builder! viNodeId[%u]", viNodeId);
    std::shared_ptr<VlinkBuilder> builder;
    switch (type) {
        case OS_E_MPP_DEV_VIRTUAL_VI:
            builder = std::make_shared<VlinkScreenBuilder>(viNodeId, type);
            break;
        case OS_E_MPP_DEV_TEST_INPUT:
            builder = std::make_shared<VlinkTestBuilder>(viNodeId, type);
            break;
        case OS_E_MPP_DEV_VDEC:
            builder = std::make_shared<VlinkDecodeBuilder>(viNodeId, type);
            break;
        case OS_E_MPP_DEV_CAMERA:
            builder = std::make_shared<VlinkCameraBuilder>(viNodeId, type);
            break;
        default:
            VLINK_ERR("BuilderFac no supoort vi type[%d]", static_cast<int>(type));
            return nullptr;
    }
    m_builders.emplace(viNodeId, builder);
    return builder;
}

// For callers that must not bring a builder into being; null means none was made yet or it was
// deleted.
std::shared_ptr<VlinkBuilder> VlinkBuilderFactory::GetBuilderNoCreate(unsigned viNodeId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_builders.find(viNodeId);
    return found != m_builders.end() ? found->second : nullptr;
}

// Drops the factory's share only: a thread that still holds the pointer can finish with it. An
// unknown id is ignored.
void VlinkBuilderFactory::DeleteBuilder(unsigned viNodeId)
{
    std::shared_ptr<VlinkBuilder> gone;  // destroyed after the lock
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_builders.find(viNodeId);
    if (found == m_builders.end()) {
        return;
    }
    VLINK_INFO("Delete Builder! viNodeId[%u]", viNodeId);
    // Moved out before the erase, which would otherwise destroy the builder under the lock.
    gone = std::move(found->second);
    m_builders.erase(found);
}

// The lock is held during the whole walk, so GetLinkString must not call back into the factory:
// std::mutex cannot be taken twice by one thread. An input without links shows as "{} ".
void VlinkBuilderFactory::PrintLink() const
{
    std::string text;
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto &entry : m_builders) {
        text += "{" + entry.second->GetLinkString() + "} ";
    }
    VLINK_INFO("links: %s", text.c_str());
}
