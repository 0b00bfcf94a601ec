/*
 * The camera capture manager of nuvi_video_vlink_capture_manager.h: the
 * conversion table from the back end's frame formats to packed I420 and the
 * hand-over to the node.
 */
#include "nuvi_video_vlink_capture_manager.h"

#include <cstring>
#include <map>
#include <new>

#include "nuvi_video_vlink_camera_capturer_linux.h"
#include "nuvi_video_vlink_trace.h"
#include "osv_graphic_buffer.h"
#include "video_adapt_common.h"

namespace {

std::atomic<int> g_outstanding{0};

/* Frame format codes to the conversions' source formats. */
const std::map<u32, u32> &ConversionTable()
{
    static const std::map<u32, u32> table = {
        {JVQ_V_FRAME_I420, OSV_CAMERA_I420},   {JVQ_V_FRAME_YUY2, OSV_CAMERA_YUY2},
        {JVQ_V_FRAME_NV12, OSV_CAMERA_NV12},   {JVQ_V_FRAME_NV21, OSV_CAMERA_NV21},
        {JVQ_V_FRAME_NV12_ROTATE, OSV_CAMERA_NV12_ROTATE}, {JVQ_V_FRAME_RGB24, OSV_CAMERA_RGB24},
        {JVQ_V_FRAME_ABGR, OSV_CAMERA_ABGR},   {JVQ_V_FRAME_MJPEG, OSV_CAMERA_MJPEG},
    };
    return table;
}

void LogConvertFailure(u32 format, int ret)
{
    switch (format) {
    case JVQ_V_FRAME_YUY2: VLINK_ERR("convert yuy2 to yuv420 fail. ret = %d", ret); break;
    case JVQ_V_FRAME_NV12: VLINK_ERR("convert NV12 to yuv420 fail. ret = %d", ret); break;
    case JVQ_V_FRAME_NV21: VLINK_ERR("convert Nv21 to yuvI420 fail. ret = %d", ret); break;
    case JVQ_V_FRAME_NV12_ROTATE: VLINK_ERR("convert NV12 to yuv420 rotate fail. ret = %d", ret); break;
    case JVQ_V_FRAME_RGB24: VLINK_ERR("convert RGB24 to yuv420 fail. ret = %d", ret); break;
    case JVQ_V_FRAME_ABGR: VLINK_ERR("convert argb to yuvI420 fail. ret = %d", ret); break;
    default: VLINK_ERR("ConvertToI420 fail. ret = %d", ret); break;
    }
}

/* Degrees to libyuv's rotation modes, which carry the same values. */
const std::map<u32, u32> &RotationTable()
{
    static const std::map<u32, u32> table = {{0, 0}, {90, 90}, {180, 180}, {270, 270}};
    return table;
}

u32 RotationMode(u32 degrees)
{
    auto it = RotationTable().find(degrees);
    return it == RotationTable().end() ? 0 : it->second;
}

/* Rows rounded up to a multiple of 16, as the encoders read them. */
u32 ArrayBytes(u32 width, u32 height)
{
    const u64 rows = (static_cast<u64>(height) + 15) / 16 * 16;
    return static_cast<u32>(rows * width * 3 / 2);
}

u8 *NewFrame(u32 bytes)
{
    u8 *data = new (std::nothrow) u8[bytes];
    if (data != nullptr) {
        g_outstanding.fetch_add(1);
    }
    return data;
}

void ReplaceData(_JVQ_V_FRAME &frame, u8 *data, u32 bytes)
{
    DevCaptureManager::FreeFrame(frame.data);
    frame.data = data;
    frame.size = bytes;
}

}  // namespace

IDevCaptureProxy *CreateDevCaptureProxy()
{
    return new (std::nothrow) DevCaptureCameraLinux(VlinkV4l2Io::Installed());
}

DevCaptureManager::DevCaptureManager() = default;

DevCaptureManager::~DevCaptureManager()
{
    // The back end first: its capture thread still counts frames here.
    m_devCaptureProxy.reset();
    m_csnProxy.reset();
    if (m_statistics != nullptr) {
        (void)StreamQiDelete(m_statistics);
    }
}

int DevCaptureManager::Init(std::string cameraId)
{
    if (m_devCaptureProxy == nullptr) {
        m_devCaptureProxy.reset(CreateDevCaptureProxy());
        if (m_devCaptureProxy == nullptr) {
            VLINK_ERR("CreateDevCaptureProxy fail");
            return 1;
        }
    }
    m_csnProxy.reset();  // no caption-text provider on this platform
    if (m_devCaptureProxy->Init(cameraId) != 0) {
        VLINK_ERR("m_devCaptureProxy Init fail");
        return 1;
    }
    m_devCaptureProxy->SetCaptureCallback([this](_JVQ_V_FRAME &frame) { return OnCaptureCbkFrame(frame); });
    if (m_statistics == nullptr) {
        m_statistics = StreamQiCreate(StreamQiPrint, 0, "capture", 2);
    }
    VLINK_INFO("DevCaptureManager Init success, cameraId = %s", cameraId.c_str());
    return 0;
}

void DevCaptureManager::SetCaptureCallback(DevCaptureFrameCb callback)
{
    std::lock_guard<std::recursive_mutex> hold(m_captureMutex);
    m_frameCb = std::move(callback);
}

int DevCaptureManager::CaptureStart(tagCameraCaptureParams *params)
{
    if (m_devCaptureProxy == nullptr) {
        VLINK_ERR("m_devCaptureProxy is null");
        return 1;
    }
    if (params == nullptr) {
        VLINK_ERR("capture params is null");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureMutex);
    VLINK_INFO("CaptureStart uiWidth[%u], uiHeight[%u], uiFrameRate[%u], viPort[%u]", params->width, params->height,
               params->frameRate, params->portId);
    m_capturing.store(true);
    return m_devCaptureProxy->CaptureStart(params);
}

int DevCaptureManager::CaptureStop()
{
    if (m_devCaptureProxy == nullptr) {
        VLINK_ERR("m_devCaptureProxy is null");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureMutex);
    VLINK_INFO("CaptureStop");
    m_capturing.store(false);
    return m_devCaptureProxy->CaptureStop();
}

void DevCaptureManager::ReleaseBuffer(void *data)
{
    FreeFrame(data);
}

void DevCaptureManager::FreeFrame(void *data)
{
    if (data == nullptr) {
        return;
    }
    delete[] static_cast<u8 *>(data);
    g_outstanding.fetch_sub(1);
}

int DevCaptureManager::OutstandingFrames()
{
    return g_outstanding.load();
}

int DevCaptureManager::SetIvrParam(int, const void *overlayText)
{
    if (m_csnProxy == nullptr) {
        VLINK_ERR("m_csnProxy is null");
        return 1;
    }
    if (overlayText == nullptr) {
        VLINK_ERR("overlayText is null");
        return 1;
    }
    return 1;  // a provider would take the text here
}

int DevCaptureManager::CloseIvr()
{
    VLINK_INFO("m_csnProxy is null");
    return 1;
}

int DevCaptureManager::OnCaptureCbkFrame(_JVQ_V_FRAME &frame)
{
    std::unique_lock<std::recursive_mutex> hold(m_captureMutex, std::try_to_lock);
    if (!hold.owns_lock() || !m_capturing.load()) {
        VLINK_ERR("m_captureMutex lock fail or capture is stopped");
        return 1;
    }
    StreamQiIn(m_statistics);
    if (FrameConvert(frame) != 0) {
        hold.unlock();
        VLINK_ERR("FrameConvert fail");
        return 1;
    }
    StreamQiOut(m_statistics);
    DevCaptureFrameCb callback = m_frameCb;
    hold.unlock();
    if (!callback) {
        FreeFrame(frame.data);  // nobody would give the array back
        frame.data = nullptr;
        return 0;
    }
    return callback(frame);
}

u32 DevCaptureManager::FrameConvert(_JVQ_V_FRAME &frame)
{
    if (frame.keepNv21 == 0) {
        return ConvertToI420(frame);
    }
    if (frame.data == nullptr || frame.size == 0) {
        VLINK_ERR("frame data is null.");
        return DEV_CAPTURE_FAIL;
    }
    u8 *copy = NewFrame(frame.size);
    if (copy == nullptr) {
        return 1;
    }
    std::memcpy(copy, frame.data, frame.size);
    frame.data = copy;  // the back end keeps its own buffer
    return 0;
}

u32 DevCaptureManager::ConvertToI420(_JVQ_V_FRAME &frame)
{
    if (frame.width > JVQ_V_FRAME_MAX_SIDE || frame.height > JVQ_V_FRAME_MAX_SIDE || frame.width == 0 ||
        frame.height == 0) {
        VLINK_ERR("fetal! frame size invalid [%u-%u].", frame.width, frame.height);
        return DEV_CAPTURE_FAIL;
    }
    if (frame.data == nullptr) {
        VLINK_ERR("frame data is null.");
        return DEV_CAPTURE_FAIL;
    }
    auto conversion = ConversionTable().find(frame.format);
    if (conversion == ConversionTable().end()) {
        VLINK_ERR("frame format[%u] is not supported", frame.format);
        return 1;
    }
    const bool turned =
        frame.format == JVQ_V_FRAME_NV12_ROTATE && (frame.rotation == 90 || frame.rotation == 270);
    const u32 outW = turned ? frame.height : frame.width;
    const u32 outH = turned ? frame.width : frame.height;
    const u32 bytes = ArrayBytes(outW, outH);
    u8 *data = NewFrame(bytes);
    if (data == nullptr) {
        return 1;
    }
    const int ret = ::CameraToI420(conversion->second, frame.data, frame.size, frame.width, frame.height,
                                   RotationMode(frame.rotation), data, bytes);
    if (ret != 0) {
        FreeFrame(data);
        LogConvertFailure(frame.format, ret);
        return 1;
    }
    if (frame.format == JVQ_V_FRAME_NV21) {
        frame.stride = frame.width;
    }
    if (frame.format == JVQ_V_FRAME_NV12_ROTATE) {
        frame.rotation = 0;
    }
    frame.format = JVQ_V_FRAME_I420;
    frame.width = outW;
    frame.height = outH;
    frame.data = data;  // the back end's buffer stays with the back end
    frame.size = bytes;
    return 0;
}

u32 DevCaptureManager::TransRotate(_JVQ_V_FRAME &frame)
{
    const bool turned = frame.rotation == 90 || frame.rotation == 270;
    const u32 outW = turned ? frame.height : frame.width;
    const u32 outH = turned ? frame.width : frame.height;
    const u32 bytes = ArrayBytes(outW, outH);
    u8 *data = NewFrame(bytes);
    if (data == nullptr) {
        return 1;
    }
    const int ret = CameraI420Rotate(frame.data, frame.size, frame.width, frame.height, RotationMode(frame.rotation),
                                     data, bytes);
    if (ret != 0) {
        VLINK_ERR("I420Rotate fail. ret = %d", ret);
        FreeFrame(data);
        return 1;
    }
    ReplaceData(frame, data, bytes);
    frame.width = outW;
    frame.height = outH;
    frame.rotation = 0;
    return 0;
}

u32 DevCaptureManager::MirrorYuvI420(_JVQ_V_FRAME &frame)
{
    const u32 bytes = ArrayBytes(frame.width, frame.height);
    u8 *data = NewFrame(bytes);
    if (data == nullptr) {
        return 1;
    }
    const int ret = CameraI420Mirror(frame.data, frame.size, frame.width, frame.height, data, bytes);
    if (ret != 0) {
        VLINK_ERR("libyuv::I420Mirror failed [%d]!", ret);
        FreeFrame(data);
        return 1;
    }
    ReplaceData(frame, data, bytes);
    frame.mirror = 0;
    return 0;
}
