/*
 * The screen builder: the screen node feeds each output directly, or
 * through an image-process stage that scales for one output. The first
 * output, when it is an encoder, gives the screen its capture size and rate.
 */
#include "nuvi_video_vlink_builder.h"

// Wires a screen capture node to its outputs and adjusts the capture size when an encoder's
// parameters change. For the first output BindVo passes on an encoder's size and starts the
// capture node before linking, since that start reads the stored size; later outputs are only
// linked and started. m_isFirstBind is cleared once the whole chain has succeeded, so a failed
// first bind repeats the capture setup on the next try. CreateProcessNode puts a scaling node in
// front of an output, and m_processNodeId remembers it until UnBindVo finds it gone.
int VlinkScreenBuilder::BindVo(unsigned voNodeId)
{
    std::shared_ptr<ScreenCaptureNode> vi = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return 1;
    }
    NodePtr vo = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (vo == nullptr) {
        VLINK_ERR("vo node is nullptr");
        return 1;
    }
    vo->SetViNodeId(m_viNodeId);
    unsigned width = 0;
    unsigned height = 0;
    unsigned frameRate = 0;
    bool encoder = vo->GetNodeType() == OS_E_MPP_DEV_VENC;
    if (encoder) {
        (void)vo->GetNodeResolution(width, height, frameRate);
    }
    if (m_isFirstBind) {
        if (encoder) {
            vi->SetCaptureFps(frameRate);
            if (vi->SetEncodeResolution(width, height) != 0) {
                VLINK_ERR("SetEncodeResolution failed");
                return 1;
            }
        }
        int ret = vi->StartProcess();
        if (ret != 0) {
            VLINK_ERR("Vi[%u] StartProcess failed!", m_viNodeId);
            return ret;
        }
    }
    int ret = vi->ConnectToNode(vo);
    if (ret != 0) {
        VLINK_ERR("ConnectToNode failed!");
        return ret;
    }
    ret = vo->ConnectFromNode(vi);
    if (ret != 0) {
        VLINK_ERR("ConnectFromNode failed!");
        return ret;
    }
    ret = vo->StartProcess();
    if (ret != 0) {
        VLINK_ERR("Vo[%u] StartProcess failed!", voNodeId);
        return ret;
    }
    m_isFirstBind = false;
    return 0;
}

int VlinkScreenBuilder::UnBindVo(unsigned voNodeId)
{
    int ret = UnBindOutput(voNodeId);
    if (ret != 0) {
        return ret;
    }
    // The id is forgotten only when the lookup no longer finds the node. A process node that
    // outlives this unbind keeps its id here.
    if (m_processNodeId != VLINK_NO_PROCESS_NODE &&
        VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(m_processNodeId) == nullptr) {
        m_processNodeId = VLINK_NO_PROCESS_NODE;
    }
    return 0;
}

int VlinkScreenBuilder::UpdateVoParam(unsigned, OS_E_MPP_DEV_TYPE type, tagNuviVideoComponentParam *param)
{
    // Other output types have no say in the capture size, so they succeed without a change. This
    // test is also what makes the cast to encoder parameters below valid.
    if (type != OS_E_MPP_DEV_VENC) {
        return 0;
    }
    if (param == nullptr) {
        VLINK_ERR("encParam is nullptr");
        return 1;
    }
    std::shared_ptr<ScreenCaptureNode> vi = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(m_viNodeId);
    if (vi == nullptr) {
        VLINK_ERR("vi node is nullptr");
        return 1;
    }
    const auto *enc = reinterpret_cast<const tagNuviVideoVEncParam *>(param);
    (void)vi->SetEncodeResolution(enc->width, enc->height);
    return 0;
}

int VlinkScreenBuilder::CreateProcessNode(unsigned width, unsigned height, std::shared_ptr<ScreenCaptureNode> vi,
                                          NodePtr vo)
{
    if (vo == nullptr) {
        VLINK_ERR("vo node is nullptr");
        return 1;
    }
    // The wanted size is set on the output before the process node is created and linked to it.
    VideoNodeRequirement requirement{1, width, height, 0};
    vo->SetRequirement(requirement);
    unsigned id = VLINK_NO_PROCESS_NODE;
    if (CreateImageProcessNode(vi, id) != 0) {
        VLINK_ERR("CreateImageProcessNode failed");
        return 1;
    }
    NodePtr process = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(id);
    if (process == nullptr) {
        VLINK_ERR("process node is nullptr");
        return 1;
    }
    // Stored before the links are made, so the builder knows the node even when one of the two
    // connects fails.
    m_processNodeId = id;
    int ret = process->ConnectToNode(vo);
    if (ret != 0) {
        VLINK_ERR("ConnectToNode failed!");
        return ret;
    }
    // A link has two halves, one recorded at each end, so both calls have to succeed.
    ret = vo->ConnectFromNode(process);
    if (ret != 0) {
        VLINK_ERR("ConnectFromNode failed!");
        return ret;
    }
    return 0;
}
