/*
 * VirtualCameraOut: one virtual camera output as a media control. It takes
 * the engine output and format of its port at creation, remembers the
 * source it is connected to and shows that source full size while started.
 */
#include "virtual_camera_out.h"

#include <stdio.h>

#include "media_logger.h"
#include "port_info.h"
#include "secbnd.h"

#define VCO_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualCameraOut", __LINE__, __VA_ARGS__)
#define VCO_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "VirtualCameraOut", __LINE__, __VA_ARGS__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const u32 kDefaultImageParam = 0;

} // namespace

VirtualCameraOut::VirtualCameraOut(Media& owner, unsigned portId)
    : MediaControl(owner, VIRTUAL_CAMERA_OUT_STREAM_SLOTS), m_portId(portId)
{
}

VirtualCameraOut::~VirtualCameraOut() = default;

MediaInterface::AsInterface* VirtualCameraOut::Interfaces() { return static_cast<VirtualCameraOutInterface*>(this); }

void VirtualCameraOut::UpdateFormat(std::pair<MediaResolution, unsigned int> format) { m_format = format; }

unsigned VirtualCameraOut::SetCamOutDefaultImage(std::string filePath)
{
    const u32 ret = NuviVideoVoSetDefaultImage(m_engineId, kDefaultImageParam, filePath.c_str());
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "set default image failed:%d", static_cast<int>(ret));
    }
    return ret;
}

int VirtualCameraOut::OnCreate()
{
    PortInfo* port = ZOrizaDevice::GetPortOut(m_portId);
    if (port == nullptr) {
        VCO_LOG(LEVEL_ERROR, "portInfo of port %u is null", m_portId);
        return -1;
    }
    m_format = port->GetFormat();
    m_engineId = static_cast<unsigned>(port->GetEngineNo());
    VCO_LOG(LEVEL_INFO, "m_engineId %d m_format w %u h %u fps %u ", static_cast<int>(m_engineId),
            m_format.first.width, m_format.first.height, m_format.second);
    SetStatus(CREATED);
    return 0;
}

void VirtualCameraOut::OnDestroy() { VCO_LOG(LEVEL_INFO, "close VirtualCameraOut success."); }

void VirtualCameraOut::SetParam(Parameters&) {}

void VirtualCameraOut::ConnectQueue(std::vector<unsigned>&, MediaControl& source)
{
    const unsigned type = static_cast<unsigned>(source.MediaType());
    if (type == DEVICE_VIRTUAL_IN) {
        VirtualImageInterface* image = MediaInterface::InterfaceCast<VirtualImageInterface>(&source);
        if (image == nullptr) {
            VCO_LOG(LEVEL_ERROR, "virtualInInterface is null");
            return;
        }
        ZOrizaControl* capture = image->GetSource();
        if (capture == nullptr) {
            VCO_LOG(LEVEL_ERROR, "sourceCapture is null");
            return;
        }
        VideoCaptureInterface* captureInterface = MediaInterface::InterfaceCast<VideoCaptureInterface>(capture);
        if (captureInterface == nullptr) {
            VCO_LOG(LEVEL_ERROR, "captureInterface is null");
            return;
        }
        m_sourceId = captureInterface->GetCaptureId();
        m_isDecoder = false;
        return;
    }
    if (type == static_cast<unsigned>(MEDIA_VIDEO_DECODER)) {
        VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(&source);
        if (codec == nullptr) {
            VCO_LOG(LEVEL_ERROR, "videoCodecInterface is null");
            return;
        }
        m_sourceId = codec->GetInEngNo();
        m_isDecoder = true;
        return;
    }
    VCO_LOG(LEVEL_ERROR, "connector type is unsupport, type=%u", type);
}

unsigned VirtualCameraOut::SetVi2Vo(unsigned width, unsigned height)
{
    NuviVideoOutMultiPic layout;
    const errno_t cleared = memset_s(&layout, sizeof(layout), 0, sizeof(layout));
    if (cleared != 0) {
        VCO_LOG(LEVEL_ERROR, "memset_s error, ret=%#x", static_cast<unsigned>(cleared));
        return kFail;
    }
    layout.picNum = 1;
    NuviVideoSubPicParam& picture = layout.subPic[0];
    picture.width = width;
    picture.height = height;
    picture.fullParam.decFlag = m_isDecoder ? 1 : 0;
    picture.fullParam.inputId = m_sourceId;
    picture.fullParam.srcWidth = width;
    picture.fullParam.srcHeight = height;
    picture.fullParam.basePicInfo.width = width;
    picture.fullParam.basePicInfo.height = height;
    const u32 ret = NuviVideoVoSetSrc(m_engineId, &layout);
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc %#x error, ret=%#x", m_engineId, ret);
        return kFail;
    }
    VCO_LOG(LEVEL_INFO, "NuviVideoVoSetSrc %#x succ, ret=%#x", m_engineId, ret);
    return 0;
}

void VirtualCameraOut::OnStart(MediaStream*)
{
    if (m_sourceId == VIRTUAL_CAMERA_OUT_INVALID_SOURCE) {
        VCO_LOG(LEVEL_ERROR, "invalid input engine id %#x.", m_sourceId);
        return;
    }
    /* the output parameters are the engine output's, as every other output
     * call names it by its engine number */
    NuviVideoOutPortParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    u32 ret = NuviVideoVoGetParam(m_engineId, &param);
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "NuviVideoVoGetParam error, ret=%#x", ret);
        return;
    }
    param.width = m_format.first.width;
    param.height = m_format.first.height;
    ret = NuviVideoVoSetParam(m_engineId, &param);
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "NuviVideoVoSetParam error, ret=%#x", ret);
        return;
    }
    VCO_LOG(LEVEL_INFO, "NuviVideoVoSetParam succ, ret=%#x, w %d, h %d, fps %d", ret, static_cast<int>(param.width),
            static_cast<int>(param.height), static_cast<int>(param.fr));
    ret = SetVi2Vo(param.width, param.height);
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "SetVi2Vo failed, ret %#x.", ret);
        return;
    }
    VCO_LOG(LEVEL_INFO, "start VirtualCameraOut success.");
    SetStatus(RUNNING);
}

void VirtualCameraOut::OnStop(MediaStream*)
{
    NuviVideoOutMultiPic layout;
    (void)memset_s(&layout, sizeof(layout), 0, sizeof(layout));
    const u32 ret = NuviVideoVoSetSrc(m_engineId, &layout);
    if (ret != 0) {
        VCO_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc error, ret:%#x", ret);
        return;
    }
    VCO_TRACE(LEVEL_INFO, "VirtualCameraOut stop success, m_engineId:%u", m_engineId);
    SetStatus(STOPPED);
}

std::string VirtualCameraOut::Print()
{
    char text[256];
    if (snprintf(text, sizeof(text), "type: %#-13x m_portId: %#-13x m_engineId: %#-13x runStatus: %s\r\n",
                 static_cast<unsigned>(MediaType()), m_portId, m_engineId,
                 ControlStatus() == RUNNING ? "Start" : "Stop") < 0) {
        return "get VirtualCameraOut Param failed!";
    }
    return std::string("Virtual Camera Out :\r\n") + text;
}
