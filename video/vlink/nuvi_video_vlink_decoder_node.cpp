/*
 * The decoder bridge of nuvi_video_vlink_decoder_node.h. Images arrive on
 * the engine's decoder output thread; their releases run on node pool
 * workers and call the engine's release function without the node lock.
 */
#include "nuvi_video_vlink_decoder_node.h"

#include <cstring>

#include "nuvi_video_vlink_preview_node.h"
#include "video_adapt_common.h"

NUVI_STATIC_ASSERT(offsetof(OS_S_VIDEO_CODEC_IMG_INFO, graphicBuffer) == 32 &&
                       offsetof(OS_S_VIDEO_CODEC_IMG_INFO, defreezeWord) == 40 &&
                       offsetof(OS_S_VIDEO_CODEC_IMG_INFO, switchState) == 44 &&
                       sizeof(OS_S_VIDEO_CODEC_IMG_INFO) == 48,
                   "the image record's strategy slot is the 8 bytes after its buffer");

namespace {

/* The rate goes to the log at most once in this long. */
constexpr u64 kStatPeriodUs = 179999999u;
constexpr unsigned long kRateWindow = 200;
constexpr unsigned char kRateExtra = 100;

}  // namespace

VirtualDecoderNode::VirtualDecoderNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_VDEC)
{
    m_nodeName = "DEC_" + std::to_string(id);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VirtualDecoderNode::~VirtualDecoderNode()
{
    m_closing.store(true);
    VLINK_INFO("[%s] VirtualDecoderNode destory m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    if (IsRunning()) {
        VLINK_INFO("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        (void)StopProcess();
        SetRunning(false);
    }
    VLINK_INFO("[%s] VirtualDecoderNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

int VirtualDecoderNode::CheckParam(const tagNuviVideoVDecParam &param)
{
    if (param.ImgNo > VDEC_MAX_IMGNO) {
        VLINK_ERR("[%s] invalid imgNo[%d]!", m_nodeName.c_str(), static_cast<int>(param.ImgNo));
        return 1;
    }
    return 0;
}

int VirtualDecoderNode::SetParam(const tagNuviVideoVDecParam &param)
{
    const int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ret[0x%x] failed!", static_cast<unsigned>(ret));
        return ret;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        m_param = param;
    }
    if (param.option != 0) {
        SetLinkedVoWaterMarkParam();
    }
    VLINK_INFO("[%s] SetDeviceParam[%d] ok", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

int VirtualDecoderNode::UpdateParam(const tagNuviVideoVDecParam &param)
{
    // The copy is made under the node lock: the arrival and release paths
    // read the parameters on other threads.
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        const bool same =
            m_param.option == param.option && std::strncmp(m_param.name, param.name, sizeof(m_param.name)) == 0;
        m_param = param;
        if (same) {
            return 0;
        }
    }
    VLINK_INFO_TRACE("Update watermark, enable:%d, watermarkContent:%.256s", static_cast<int>(param.option),
                     param.name);
    SetLinkedVoWaterMarkParam();
    return 0;
}

tagNuviVideoVDecParam VirtualDecoderNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

void VirtualDecoderNode::SetLinkedVoWaterMarkParam()
{
    std::list<Ptr> next;
    u32 imgNo = 0;
    bool enable = false;
    std::string content;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        next = CopyNextList();
        imgNo = m_param.ImgNo;
        enable = m_param.option != 0;
        content.assign(m_param.name, strnlen(m_param.name, sizeof(m_param.name)));
    }
    for (const Ptr &node : next) {
        if (node->GetNodeType() != OS_E_MPP_DEV_PREVIEW) {
            continue;
        }
        auto preview = std::dynamic_pointer_cast<VideoPreviewNode>(node);
        if (preview != nullptr) {
            preview->SetWaterMarkParam(imgNo, enable, content);
        }
    }
}

void VirtualDecoderNode::SetDecFreeze(std::vector<NuviVideoDefreezeStrategy> &strategies)
{
    if (strategies.empty()) {
        VLINK_ERR("[%s] freeze strategy is empty.", m_nodeName.c_str());
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_pendingStrategy = strategies.front();
    m_strategyDelivered.store(false);
}

bool VirtualDecoderNode::GetDecFreeze(NuviVideoDefreezeStrategy &out)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    out = m_pendingStrategy;
    return !m_strategyDelivered.load();
}

size_t VirtualDecoderNode::InFlight()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_inFlight.size();
}

void VirtualDecoderNode::CalcFrameRate()
{
    if (m_frameRate == nullptr) {
        m_frameRate.reset(new FrameRateRecorder("FrameRateRecorder", kRateWindow, kRateExtra));
    }
    m_frameRate->Record();
    const u64 now = OsVLinkGetTimestampUs();
    if (m_receivedCount == 0) {
        VLINK_INFO("[%s] Vdec revice first frame.", m_nodeName.c_str());
        m_lastStatUs = now;
        m_receivedCount = 1;
        return;
    }
    m_receivedCount++;
    if (now - m_lastStatUs > kStatPeriodUs) {
        VLINK_INFO("[%s] m_nodeId[%d]: frameNum[%d] fps[%f]", m_nodeName.c_str(), static_cast<int>(m_nodeId),
                   static_cast<int>(m_receivedCount), m_frameRate->GetRate());
        m_lastStatUs = now;
    }
}

int VirtualDecoderNode::ReceiveVdecFrame(int vdecId, unsigned, OS_S_VIDEO_CODEC_IMG_INFO *image)
{
    if (!IsRunning()) {
        VLINK_WARN_TRACE("m_nodeId[%d] is not opened", static_cast<int>(m_nodeId));
        return 1;
    }
    bool valid = true;
    if (image == nullptr) {
        VLINK_ERR("null pMPPVideoCodecImgInfo!");
        valid = false;
    } else if (image->graphicBuffer == nullptr) {
        VLINK_ERR("null pBuffer!");
        valid = false;
    } else if (vdecId > VDEC_MAX_DEC_ID) {
        VLINK_ERR("invalid vdecId[%d]!", vdecId);
        valid = false;
    }
    if (!valid) {
        VLINK_ERR("ReceiveVdecFrame param check failed");
        return 1;
    }
    CalcFrameRate();
    auto *buffer = static_cast<OsvGraphicBuffer *>(image->graphicBuffer);
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        buffer->SetSrcImgNo(m_param.ImgNo);
        buffer->SetReleaseTarget(shared_from_this());
        m_inFlight[image] = buffer;
        if (!m_strategyDelivered.load()) {
            static_assert(sizeof(m_pendingStrategy) == sizeof(image->defreezeWord) + sizeof(image->switchState),
                          "a strategy fills the slot");
            std::memcpy(&image->defreezeWord, &m_pendingStrategy, sizeof(m_pendingStrategy));
            m_strategyDelivered.store(true);
        }
    }
    (void)SendBuffer(buffer);
    return 0;
}

void VirtualDecoderNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("buffer is nullptr");
        return;
    }
    OS_S_VIDEO_CODEC_IMG_INFO *image = nullptr;
    VlinkDecReleaseFunc release = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        if (m_closing.load()) {
            return;
        }
        for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
            if (it->second == buffer) {
                image = it->first;
                m_inFlight.erase(it);
                break;
            }
        }
        if (image == nullptr) {
            VLINK_ERR("ReleaseFrame failed");
            return;
        }
        release = reinterpret_cast<VlinkDecReleaseFunc>(m_param.releaseBuffer);
    }
    if (release != nullptr && release(m_nodeId, image) != 0) {
        return;  // the decoder owns the image again
    }
    VLINK_ERR("[%s] ReleaseFrame failed! force delete buffer!", m_nodeName.c_str());
    delete buffer;
    delete image;
}

int VirtualDecoderNode::StartProcess()
{
    VLINK_INFO("[%s] StartProcess DecoderNode Enter. m_nodeId[%u]", m_nodeName.c_str(), m_nodeId);
    const int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (!IsRunning()) {
        SetRunning(true);
        VLINK_INFO("[%s] StartProcess DecoderNode success. m_nodeId[%u]", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}

int VirtualDecoderNode::StopProcess()
{
    VLINK_INFO("[%s] VirtualDecoderNode StopProcess m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    const int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        SetRunning(false);
        VLINK_INFO("[%s] VirtualDecoderNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}
