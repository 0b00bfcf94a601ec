/*
 * The builder base: linking and starting node pairs, finding and taking
 * down the chain from an output back to its input, image-process stages,
 * ids for the nodes builders make, and the text of a link.
 */
#include "nuvi_video_vlink_builder.h"

#include <utility>

// One counter for all builders in the process, so ids stay distinct between links. It is atomic
// because builders have no common lock around GenNodeId.
std::atomic<unsigned> VlinkBuilder::m_nameSlot{VLINK_NAME_SLOT_BASE};

int VlinkBuilder::UpdateVoParam(unsigned, OS_E_MPP_DEV_TYPE, tagNuviVideoComponentParam *)
{
    return 0;
}

// fetch_add returns the value before the addition, so 1 is added again to give the new one: the
// first id is VLINK_NAME_SLOT_BASE + 1, the next one is 1 higher. Two threads calling at once
// still get different ids.
unsigned VlinkBuilder::GenNodeId()
{
    return m_nameSlot.fetch_add(1) + 1;
}

// Links the pair in both directions and only then starts nextNode, so that it is fully linked when
// it begins. curNode is not started here; a caller with an idle source starts it first, as the
// camera builder does. The first step that fails ends the call with its code.
int VlinkBuilder::ConnectAndStartNode(NodePtr curNode, NodePtr nextNode)
{
    if (curNode == nullptr) {
        VLINK_ERR("curNode is nullptr");
        return 1;
    }
    if (nextNode == nullptr) {
        VLINK_ERR("nextNode is nullptr");
        return 1;
    }
    int ret = curNode->ConnectToNode(nextNode);
    if (ret != 0) {
        VLINK_ERR("ConnectToNode failed!");
        return ret;
    }
    ret = nextNode->ConnectFromNode(curNode);
    if (ret != 0) {
        VLINK_ERR("ConnectFromNode failed!");
        return ret;
    }
    ret = nextNode->StartProcess();
    if (ret != 0) {
        VLINK_ERR("Vo[%u] StartProcess failed!", nextNode->GetNodeId());
        return ret;
    }
    return 0;
}

// Searches depth first from an output back to the input. Nothing is added until the input is
// found; then each level puts its node in front while the recursion unwinds. For input 1 feeding
// 7, 7 feeding 8 and 8 feeding output 9, the path becomes 1, then 7 1, then 8 7 1. So the front is
// the stage next to the output, the back is the input, and the output itself is not in it.
int VlinkBuilder::FindNodeList(unsigned viNodeId, NodePtr node, std::list<NodePtr> &path)
{
    if (node == nullptr) {
        return 1;
    }
    for (const NodePtr &prev : node->CopyPrevList()) {
        if (prev->GetNodeId() == viNodeId) {
            path.push_front(prev);
            return 0;
        }
        // Only middle stages are searched through; another input or output ends that branch.
        if (!prev->GetIsViVoNode() && FindNodeList(viNodeId, prev, path) == 0) {
            path.push_front(prev);
            return 0;
        }
    }
    return 1;
}

// Cuts the output off and then removes the stages that feed nothing any more, working towards the
// input. With the path 8 7 1, output 9 is cut from 8; 8 is stopped, cut from 7 and deleted; then 7
// goes the same way once 1 is reached. A stage that still feeds another node stays, and so does
// the input.
int VlinkBuilder::UnBindNode(unsigned viNodeId, NodePtr vo)
{
    if (vo == nullptr) {
        VLINK_ERR("node is nullptr");
        return 1;
    }
    std::list<NodePtr> path;
    if (FindNodeList(viNodeId, vo, path) != 0) {
        VLINK_ERR("can't find link! vi[%u] vo[%u]", viNodeId, vo->GetNodeId());
        return 1;
    }
    // A successful search leaves at least the input in the path, so front is valid here.
    NodePtr last = path.front();
    int ret = last->DisconnectFromNode(vo, true);
    if (ret != 0) {
        VLINK_ERR("[%s] Disconnect to [%s] failed!", last->GetNodeName().c_str(), vo->GetNodeName().c_str());
        return ret;
    }
    ret = vo->DisconnectFromNode(last, false);
    if (ret != 0) {
        VLINK_ERR("[%s] Disconnect from [%s] failed!", vo->GetNodeName().c_str(), last->GetNodeName().c_str());
        return ret;
    }
    // The input feeds the output directly, so there is no stage to take down.
    if (last->GetIsViVoNode()) {
        return 0;
    }
    NodePtr pending;
    for (const NodePtr &node : path) {
        // A stage is removed one round after it was found idle, because its upstream neighbour,
        // needed to cut the link, is the next node in the path. It is stopped before it is
        // unlinked and deleted.
        if (pending != nullptr) {
            ret = pending->StopProcess();
            if (ret != 0) {
                VLINK_ERR("[%s] StopProcess failed!", pending->GetNodeName().c_str());
                return ret;
            }
            ret = node->DisconnectFromNode(pending, true);
            if (ret != 0) {
                VLINK_ERR("[%s] Disconnect to [%s] failed!", node->GetNodeName().c_str(),
                          pending->GetNodeName().c_str());
                return ret;
            }
            ret = pending->DisconnectFromNode(node, false);
            if (ret != 0) {
                VLINK_ERR("[%s] Disconnect from [%s] failed!", pending->GetNodeName().c_str(),
                          node->GetNodeName().c_str());
                return ret;
            }
            (void)VideoVlinkNode::DeleteNodeByUnique(pending->GetNodeId());
        }
        pending = nullptr;
        // Asked after the cut above, so a stage whose only consumer has just gone already counts
        // as idle.
        if (!node->GetIsViVoNode() && !node->HasNextNodes()) {
            pending = node;
        }
    }
    return 0;
}

// Makes a processing stage behind the input and starts it. processNodeId is written only when
// every step has succeeded.
int VlinkBuilder::CreateImageProcessNode(NodePtr vi, unsigned &processNodeId)
{
    unsigned id = GenNodeId();
    (void)VideoVlinkNode::CreateNodeByUnique<ImageProcessNode>(id);
    std::shared_ptr<ImageProcessNode> process = VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(id);
    // The result of the creation is not used; the lookup shows whether the node exists.
    if (process == nullptr || vi == nullptr) {
        VLINK_ERR("create process failed!");
        return 1;
    }
    // Marks the node as a middle stage, the kind FindNodeList searches through and UnBindNode may
    // delete.
    process->SetNotViVoFlag();
    int ret = vi->ConnectToNode(process);
    if (ret != 0) {
        VLINK_ERR("VI[%u] ConnectTo process[%u] failed!", vi->GetNodeId(), id);
        return ret;
    }
    ret = process->ConnectFromNode(vi);
    if (ret != 0) {
        VLINK_ERR("VI[%u] ConnectFrom process[%u] failed!", vi->GetNodeId(), id);
        return ret;
    }
    ret = process->StartProcess();
    if (ret != 0) {
        VLINK_ERR("Process[%u] StartProcess failed!", id);
        return ret;
    }
    processNodeId = id;
    return 0;
}

// Writes a node with its consumers, then does the same for each consumer. If CAM_1 feeds A, and A
// feeds B and C, the text is "CAM_1->(A) A->(B,C) ". Nodes without consumers add nothing of their
// own. The links must not form a circle, or the recursion would not end.
std::string VlinkBuilder::GetNodeString(NodePtr node)
{
    if (node == nullptr) {
        return std::string();
    }
    std::list<NodePtr> next = node->CopyNextList();
    if (next.empty()) {
        return std::string();
    }
    std::string text = node->GetNodeName() + "->(";
    bool first = true;
    for (const NodePtr &n : next) {
        text += (first ? "" : ",") + n->GetNodeName();
        first = false;
    }
    text += ") ";
    for (const NodePtr &n : next) {
        text += GetNodeString(n);
    }
    return text;
}

// Empty text means either that the input is gone or that it feeds nothing; only the first is
// logged.
std::string VlinkBuilder::GetLinkString()
{
    NodePtr vi = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return std::string();
    }
    return GetNodeString(vi);
}

OS_E_MPP_DEV_TYPE VlinkBuilder::GetNodeType(unsigned nodeId)
{
    NodePtr node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(nodeId);
    if (node == nullptr) {
        VLINK_ERR("node is nullptr");
        // Stands for "no such node", so callers must compare with it before using the type.
        return OS_E_MPP_DEV_BUTT;
    }
    return node->GetNodeType();
}

// Resolves the id and leaves the work to UnBindNode, which also deletes the stages left idle.
int VlinkBuilder::UnBindOutput(unsigned voNodeId)
{
    NodePtr vo = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (vo == nullptr) {
        VLINK_ERR("node is nullptr");
        return 1;
    }
    int ret = UnBindNode(m_viNodeId, vo);
    if (ret != 0) {
        VLINK_ERR("UnBindNode voNodeId[%u] failed!", voNodeId);
        return ret;
    }
    return 0;
}
