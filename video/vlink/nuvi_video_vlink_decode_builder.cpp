/*
 * The decode builder: the decoder node feeds each output directly and
 * passes its watermark settings on to them after every bind.
 */
#include "nuvi_video_vlink_builder.h"

int VlinkDecodeBuilder::BindVo(unsigned voNodeId)
{
    std::shared_ptr<VirtualDecoderNode> vi = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(m_viNodeId);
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
    vi->SetLinkedVoWaterMarkParam();
    if (ret != 0) {
        VLINK_ERR("Vi[%u] Vo[%u] ConnectAndStartNode failed!", m_viNodeId, voNodeId);
        return ret;
    }
    m_isFirstBind = false;
    return 0;
}

int VlinkDecodeBuilder::UnBindVo(unsigned voNodeId)
{
    return UnBindOutput(voNodeId);
}
