/*
 * The camera builder: the camera feeds one virtual-background stage, made
 * at the camera's first bind, which feeds each output. The stage stays
 * linked and running when its last output goes.
 */
#include "nuvi_video_vlink_builder.h"

// The first bind starts the camera and sets up the background stage; each bind then links that
// stage to the given output and starts the output. Both nodes must exist beforehand.
int VlinkCameraBuilder::BindVo(unsigned voNodeId)
{
    VLINK_INFO("VlinkCameraBuilder::BindVo start m_viNodeId:%d", m_viNodeId);
    std::shared_ptr<CameraCaptureNode> vi = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return 1;
    }
    NodePtr vo = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (vo == nullptr) {
        VLINK_ERR("vo node is nullptr");
        return 1;
    }
    // The flag is cleared only at the end of a successful bind, so after a failed one this block
    // runs again.
    if (m_isFirstBind) {
        int ret = vi->StartProcess();
        if (ret != 0) {
            VLINK_ERR("Vi[%u] StartProcess failed!", m_viNodeId);
            return ret;
        }
        unsigned bgId = GenNodeId();
        (void)VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(bgId);
        std::shared_ptr<BackgroundVirtualityNode> bg = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bgId);
        // Registered under the camera's id, which is how later binds, UnBindVo and the camera's
        // own stop find the stage.
        CameraCaptureNode::SetBgVirtualNodeId(bgId, m_viNodeId);
        VLINK_INFO("VlinkCameraBuilder::BindVo bgVirtualNodeId :%d m_viNodeId:%d", bgId, m_viNodeId);
        ret = ConnectAndStartNode(vi, bg);
        if (ret != 0) {
            VLINK_ERR("Vi[%u] mid[%u] ConnectAndStartNode failed!", m_viNodeId, bgId);
            return ret;
        }
        tagCameraCaptureParams capture{};
        (void)vi->GetParam(capture);
        // Starts zeroed, and the lookup leaves it so when no settings were stored. The size and
        // frame rate then always come from the camera: with a capture of 1280 by 720 at 30, the
        // stage gets those numbers even if the stored settings differ.
        BackgroundVirtualityParams bgParam{};
        (void)CameraCaptureNode::GetBgVirtualParam(m_viNodeId, bgParam);
        bgParam.width = capture.width;
        bgParam.height = capture.height;
        bgParam.frameRate = capture.frameRate;
        bgParam.reserved = 0;
        (void)bg->SetParam(bgParam);
        // Stays false, the effect switched off, unless a state was stored for this camera.
        bool enable = false;
        (void)CameraCaptureNode::GetBgVirtualParamEnableStatus(m_viNodeId, enable);
        (void)bg->SetEnable(enable);
    }
    unsigned bgId = 0;
    // Read back from the registry because on later binds the block above is skipped and no local
    // id exists.
    int ret = CameraCaptureNode::GetBgVirtualNodeId(m_viNodeId, bgId);
    if (ret != 0) {
        VLINK_ERR("Vi[%u] mid[%u] GetBgVirtualNodeId failed!", m_viNodeId, bgId);
        return ret;
    }
    NodePtr bg = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(bgId);
    // A null stage needs no check here, since ConnectAndStartNode refuses it.
    ret = ConnectAndStartNode(bg, vo);
    if (ret != 0) {
        VLINK_ERR("mid[%u] Vo[%u] ConnectAndStartNode failed!", bgId, voNodeId);
        return ret;
    }
    m_isFirstBind = false;
    VLINK_INFO("VlinkCameraBuilder::BindVo end");
    return 0;
}

// Cuts only the link between the stage and this output. UnBindOutput would not do here: it deletes
// a stage that has lost its last consumer, while this one has to remain for the next bind. The
// camera is left running as well.
int VlinkCameraBuilder::UnBindVo(unsigned voNodeId)
{
    NodePtr vo = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (vo == nullptr) {
        VLINK_ERR("node is nullptr");
        return 1;
    }
    // The camera is only checked for existence; the links cut below are those of the stage.
    std::shared_ptr<CameraCaptureNode> vi = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return 1;
    }
    unsigned bgId = 0;
    int ret = CameraCaptureNode::GetBgVirtualNodeId(m_viNodeId, bgId);
    if (ret != 0) {
        VLINK_ERR("mid[%u] m_viNodeId[%u] GetBgVirtualNodeId failed!", bgId, m_viNodeId);
        return ret;
    }
    NodePtr bg = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(bgId);
    ret = vo->DisconnectFromNode(bg, false);
    if (ret == 0) {
        ret = bg != nullptr ? bg->DisconnectFromNode(vo, false) : 1;
    }
    if (ret != 0) {
        VLINK_ERR("UnBindNode voNodeId[%u] failed!", voNodeId);
        return ret;
    }
    VLINK_INFO("VlinkCameraBuilder::UnBindVo end voNodeId[%u] midNodeId[%u]", voNodeId, bgId);
    return 0;
}
