/*
 * Link builders: one per input node that has links, kept by the factory
 * under the input's id, attaching and detaching the input's outputs. Lock
 * order: the factory lock, the registry lock, a node's lock. Builders hold
 * no lock of their own: the engine binds and unbinds one link at a time.
 */
#ifndef NUVI_VIDEO_VLINK_BUILDER_H
#define NUVI_VIDEO_VLINK_BUILDER_H

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nuvi_video_vlink_nodes.h"

#define VLINK_NAME_SLOT_BASE 10000u
#define VLINK_NO_PROCESS_NODE VLINK_NAME_SLOT_BASE

class VlinkBuilder {
public:
    using NodePtr = std::shared_ptr<VideoVlinkNode>;

    VlinkBuilder(unsigned viNodeId, OS_E_MPP_DEV_TYPE type) : m_viNodeId(viNodeId), m_viType(type) {}
    virtual ~VlinkBuilder() = default;
    VlinkBuilder(const VlinkBuilder &) = delete;
    VlinkBuilder &operator=(const VlinkBuilder &) = delete;

    virtual int BindVo(unsigned voNodeId) = 0;
    virtual int UnBindVo(unsigned voNodeId) = 0;
    virtual int UpdateVoParam(unsigned voNodeId, OS_E_MPP_DEV_TYPE type, tagNuviVideoComponentParam *param);

    static unsigned GenNodeId();
    int ConnectAndStartNode(NodePtr curNode, NodePtr nextNode);
    /* path runs from the node right above node (front) to the input (back). */
    int FindNodeList(unsigned viNodeId, NodePtr node, std::list<NodePtr> &path);
    int UnBindNode(unsigned viNodeId, NodePtr vo);
    int CreateImageProcessNode(NodePtr vi, unsigned &processNodeId);
    std::string GetNodeString(NodePtr node);
    std::string GetLinkString();
    OS_E_MPP_DEV_TYPE GetNodeType(unsigned nodeId);

    unsigned GetViNodeId() const { return m_viNodeId; }
    bool IsFirstBind() const { return m_isFirstBind; }

protected:
    /* The common unbind of the screen, test and decode builders. */
    int UnBindOutput(unsigned voNodeId);

    const unsigned m_viNodeId;
    bool m_isFirstBind = true;
    const OS_E_MPP_DEV_TYPE m_viType;
    static std::atomic<unsigned> m_nameSlot;
};

class VlinkScreenBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;
    int BindVo(unsigned voNodeId) override;
    int UnBindVo(unsigned voNodeId) override;
    int UpdateVoParam(unsigned voNodeId, OS_E_MPP_DEV_TYPE type, tagNuviVideoComponentParam *param) override;
    /* Puts an image-process stage scaling to width x height before vo. */
    int CreateProcessNode(unsigned width, unsigned height, std::shared_ptr<ScreenCaptureNode> vi, NodePtr vo);
    unsigned GetProcessNodeId() const { return m_processNodeId; }

private:
    unsigned m_processNodeId = VLINK_NO_PROCESS_NODE;
};

class VlinkTestBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;
    int BindVo(unsigned voNodeId) override;
    int UnBindVo(unsigned voNodeId) override;
};

class VlinkDecodeBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;
    int BindVo(unsigned voNodeId) override;
    int UnBindVo(unsigned voNodeId) override;
};

class VlinkCameraBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;
    int BindVo(unsigned voNodeId) override;
    int UnBindVo(unsigned voNodeId) override;
};

class VlinkBuilderFactory {
public:
    static VlinkBuilderFactory &GetInstance();
    std::shared_ptr<VlinkBuilder> GetBuilder(unsigned viNodeId);
    std::shared_ptr<VlinkBuilder> GetBuilderNoCreate(unsigned viNodeId);
    void DeleteBuilder(unsigned viNodeId);
    /* Writes every link as one info record "links: ...". */
    void PrintLink() const;

private:
    VlinkBuilderFactory() = default;
    ~VlinkBuilderFactory();

    std::map<unsigned, std::shared_ptr<VlinkBuilder>> m_builders;  // guarded by m_lock
    mutable std::mutex m_lock;
};

#endif /* NUVI_VIDEO_VLINK_BUILDER_H */
