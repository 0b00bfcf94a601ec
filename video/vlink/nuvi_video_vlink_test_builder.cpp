/*
 * The test-image builder: the test node feeds each output directly.
 */
#include "nuvi_video_vlink_builder.h"

int VlinkTestBuilder::BindVo(unsigned voNodeId)
{
    std::shared_ptr<TestInputInputNode> vi = VideoVlinkNode::GetNodeByUnique<TestInputInputNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return 1;
    }
    NodePtr vo = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (vo == nullptr) {
        VLINK_ERR("vo node is nullptr");
        return 1;
    }
    if (m_isFirstBind) {
        int ret = vi->StartProcess();
        if (ret != 0) {
            VLINK_ERR("Vi[%u] StartProcess failed!", m_viNodeId);
            return ret;
        }
    }
    int ret = ConnectAndStartNode(vi, vo);
    if (ret != 0) {
        VLINK_ERR("Vi[%u] Vo[%u] ConnectAndStartNode failed!", m_viNodeId, voNodeId);
        return ret;
    }
    m_isFirstBind = false;
    return 0;
}

int VlinkTestBuilder::UnBindVo(unsigned voNodeId)
{
    return UnBindOutput(voNodeId);
}
