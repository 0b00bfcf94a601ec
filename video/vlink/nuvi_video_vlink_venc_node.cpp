/*
 * The encoder bridge of nuvi_video_vlink_nodes.h: each frame becomes an
 * encoder input record handed to the engine's encoder-output callback.
 */
#include <cstdlib>

#include "nuvi_video_vlink_nodes.h"
#include "video_adapt_common.h"

namespace {

constexpr u32 kMaxImgNo = 225;

}  // namespace

VirtualEncoderNode::VirtualEncoderNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_VENC, "ENC_")
{
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VirtualEncoderNode::~VirtualEncoderNode()
{
    VLINK_INFO("[%s] VirtualEncoderNode destory m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    if (IsRunning()) {
        VLINK_WARN("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        StopProcess();
        SetRunning(false);
    }
    VLINK_INFO("[%s] VirtualEncoderNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

int VirtualEncoderNode::CheckParam(const VencDevInfo &param)
{
    if (param.imgNo > kMaxImgNo) {
        VLINK_ERR("[%s] invalid imgNo[%d]!", m_nodeName.c_str(), static_cast<int>(param.imgNo));
        return 1;
    }
    if (param.encOutFunc == nullptr || param.encCreateFunc == nullptr) {
        VLINK_ERR("[%s] m_nodeId[%u] encOutFunc or encCreateFunc is nullptr!", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    return 0;
}

int VirtualEncoderNode::SetParam(const VencDevInfo &param)
{
    const int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ret[0x%x] failed!", static_cast<unsigned>(ret));
        return ret;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    Record("SetParam");
    if (param.width != 0 && param.height != 0) {
        VideoNodeRequirement wanted{};
        GetRequirement(wanted);
        wanted.width = param.width;
        wanted.height = param.height;
        SetRequirement(wanted);
    }
    VLINK_INFO("[%s] SetDeviceParam[%d] ok", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

VencDevInfo VirtualEncoderNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

u32 VirtualEncoderNode::GetCodecType()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param.codecType;
}

int VirtualEncoderNode::GetNodeResolution(unsigned &width, unsigned &height, unsigned &frameRate)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    width = m_param.width;
    height = m_param.height;
    frameRate = m_param.ulFrameRate;
    return 0;
}

int VirtualEncoderNode::NotifyEncCreate()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (m_param.encCreateFunc == nullptr) {
        VLINK_ERR("encCreateFunc is nullptr");
        return 1;
    }
    return static_cast<int>(m_param.encCreateFunc(m_param.imgNo, m_param.EncMagicNum, m_param.enNodeType));
}

int VirtualEncoderNode::StartProcess()
{
    VLINK_INFO("[%s] StartProcess Enter. Venc[%u] portId[%u] ", m_nodeName.c_str(), m_nodeId, m_param.voPort);
    Record("StartProcess");
    const int base = VideoVlinkNode::StartProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        return 0;
    }
    const int ret = NotifyEncCreate();
    if (ret != 0) {
        VLINK_ERR("Venc[%u] NotifyEncCreate failed", m_nodeId);
        return ret;
    }
    SetRunning(true);
    VLINK_INFO("[%s] StartProcess Venc[%u] portId[%u] ok", m_nodeName.c_str(), m_nodeId, m_param.voPort);
    return 0;
}

int VirtualEncoderNode::StopProcess()
{
    VLINK_INFO("[%s] VirtualEncoderNode StopProcess m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    Record("StopProcess");
    const int base = VideoVlinkNode::StopProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        if (m_param.voPort != 1) {
            VLINK_INFO("CloseVoDevice m_param.voPort[%u]", m_param.voPort);
        }
        SetRunning(false);
        VLINK_INFO("[%s] VirtualEncoderNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}

int VirtualEncoderNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("[%s] m_nodeId[%u] buffer is nullptr", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (EncOutAfterAcquireBuffer(buffer) != 0) {
        VLINK_ERR("[%s] EncOutAfterAcquireBuffer failed", m_nodeName.c_str());
        return 1;  // the queueing task gives the reference back
    }
    return 0;
}

int VirtualEncoderNode::EncOutAfterAcquireBuffer(OsvGraphicBuffer *buffer)
{
    VlinkEncFrameRecord *record = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
    if (record == nullptr) {
        VLINK_ERR("data is nullptr");
        return 1;
    }
    record->imgNo = m_param.imgNo;
    record->outType = m_param.enNodeType;
    record->osNodeId = m_param.EncMagicNum;
    record->buffer = buffer;
    record->paramWord = m_param.srcViPort;
    record->sequence = m_sequence++;
    record->timeStampUs = OsVLinkGetTimestampUs();
    if (m_param.encOutFunc == nullptr) {
        VLINK_ERR("m_param.encOutFunc is nullptr");
        std::free(record);
        return 1;
    }
    const u32 ret = m_param.encOutFunc(m_param.imgNo, m_param.EncMagicNum, m_param.enNodeType, record);
    if (ret != 1) {
        VLINK_ERR("encOutFunc failed ret[%d]", static_cast<int>(ret));
        std::free(record);
        return 1;
    }
    return 0;
}

void VirtualEncoderNode::ReleaseBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("m_uniqueId[%u] buffer is nullptr", m_nodeId);
        return;
    }
    buffer->DecreaseRef();
}

int VirtualEncoderNode::ReportEncError(int error)
{
    Record("ReportEncError " + std::to_string(error));
    std::function<int(int)> callback;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        callback = m_errorCb;
    }
    if (callback) {
        callback(error);
    }
    return 0;
}

void VirtualEncoderNode::SetEncErrorCallBackFun(std::function<int(int)> callback)
{
    if (!callback) {
        VLINK_ERR("funcPtr is nullptr");
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_errorCb = std::move(callback);
}
