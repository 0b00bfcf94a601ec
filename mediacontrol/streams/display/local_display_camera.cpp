/*
 * Camera-preview mode of a local display stream: while the previewed port
 * is unplugged, or is the current video source while the camera state reads
 * 0, the stream shows a placeholder of the virtual-in device in its place,
 * and the port again once it is back. Each switch goes into the source
 * history and is told to the stream observers.
 */
#include "local_display_stream.h"
#include "media_device.h"
#include "media_logger.h"

#define LDC_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)
#define LDC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)

namespace {

/* Placeholder kinds of the virtual-in device this stream shows. */
const uint32_t kImageBlack = 0;
const uint32_t kImageMuted = 2;
const unsigned kLinkUp = 1;

const unsigned kListenedPorts[] = {DEVICE_CAMERA, DEVICE_HDMI_IN, DEVICE_TYPE_C, DEVICE_USB_IN};

unsigned TypeOf(unsigned deviceId) { return MediaGetDeviceTypeById(deviceId); }

VideoSouceManagerInterface* VideoSourceManager()
{
    return MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
        ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE)));
}

} // namespace

/* ---- lookups ---- */

bool LocalDisplayStream::GetMediaTypeIsNeedListen(unsigned type)
{
    for (unsigned listened : kListenedPorts) {
        if (listened == type) {
            return true;
        }
    }
    return false;
}

unsigned LocalDisplayStream::GetLinkState(unsigned deviceId)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        LDC_LOG(LEVEL_ERROR, "portInfo is null!");
        return 0;
    }
    return static_cast<unsigned>(port->GetLinkState());
}

unsigned LocalDisplayStream::GetVideoPortByDeviceId(unsigned deviceId)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        LDC_LOG(LEVEL_ERROR, "no such deviceId[%#x]", deviceId);
        return LOCAL_DISPLAY_NO_ID;
    }
    return port->GetVideoPort();
}

bool LocalDisplayStream::GetDevicePortIsVideoSource(unsigned deviceId)
{
    VideoSouceManagerInterface* manager = VideoSourceManager();
    if (manager == nullptr) {
        LDC_LOG(LEVEL_ERROR, "no such media, DEVICE_VIDEO_SOURCE");
        return false;
    }
    PortInfo* current = manager->GetCurSourceInfo();
    if (current == nullptr) {
        LDC_LOG(LEVEL_ERROR, "no video source");
        return false;
    }
    return current->GetVideoPort() == GetVideoPortByDeviceId(deviceId);
}

MediaControl* LocalDisplayStream::GetPhyPortControl(unsigned deviceId)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        LDC_LOG(LEVEL_ERROR, "portInfo is null!");
        return nullptr;
    }
    Media* media = Media::GetRegisterMedia(static_cast<int>(port->GetDeviceType()));
    if (media == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get media failed!");
        return nullptr;
    }
    return media->OpenControlById(deviceId);
}

MediaControl* LocalDisplayStream::GetVirtualInControl(unsigned deviceId)
{
    Media* media = Media::GetRegisterMedia(static_cast<int>(DEVICE_VIRTUAL_IN));
    if (media == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get virtualIn media failed!");
        return nullptr;
    }
    VirtualImageManagerInterface* manager = MediaInterface::InterfaceCast<VirtualImageManagerInterface>(media);
    if (manager == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get virtualIn interface failed!");
        return nullptr;
    }
    MediaControl* control = media->OpenControlById(0);
    if (control == nullptr) {
        LDC_LOG(LEVEL_ERROR, "open controller failed!");
        return nullptr;
    }
    MediaVirtualImage::ImageInfo info;
    info.imageType = GetDevicePortIsVideoSource(deviceId) && cameraState_ == 0 ? kImageMuted : kImageBlack;
    (void)manager->SetVirtualImage(*control, info);
    VirtualImageInterface* image = MediaInterface::InterfaceCast<VirtualImageInterface>(control);
    if (image != nullptr) {
        (void)image->SetSourceDeviceId(deviceId);
    }
    return control;
}

MediaControl* LocalDisplayStream::GetNewSourceControl(unsigned deviceId)
{
    if ((GetDevicePortIsVideoSource(deviceId) && cameraState_ == 0 && TypeOf(deviceId) != DEVICE_CAMERA) ||
        GetLinkState(deviceId) != kLinkUp) {
        return GetVirtualInControl(deviceId);
    }
    return GetPhyPortControl(deviceId);
}

/* ---- listening ---- */

void LocalDisplayStream::ListenMedia(unsigned type, bool listen)
{
    Media* media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media == nullptr) {
        return;
    }
    if (listen) {
        MediaNotify::Listen(*media, MediaObserverInfo::ObserverInfo());
    } else {
        MediaNotify::Quit(*media);
    }
}

int LocalDisplayStream::AddListenPort(unsigned deviceId)
{
    if (!GetMediaTypeIsNeedListen(TypeOf(deviceId))) {
        return 0;
    }
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get port info is null!");
        return -1;
    }
    if ((cameraState_ == 0 && GetDevicePortIsVideoSource(deviceId)) ||
        static_cast<unsigned>(port->GetLinkState()) != kLinkUp) {
        if (RefreshCameraPreview(deviceId) != 0) {
            return -1;
        }
    }
    ListenMedia(port->GetDeviceType(), true);
    ListenMedia(DEVICE_MUTEXC, true);
    ListenMedia(DEVICE_VIDEO_SOURCE, true);
    return 0;
}

void LocalDisplayStream::UpdateListenPort(unsigned previewId, unsigned newId)
{
    ListenMedia(TypeOf(previewId), false);
    ListenMedia(TypeOf(newId), true);
}

void LocalDisplayStream::DeleteListenPort(unsigned deviceId)
{
    ListenMedia(TypeOf(deviceId), false);
    ListenMedia(DEVICE_MUTEXC, false);
    ListenMedia(DEVICE_VIDEO_SOURCE, false);
}

/* ---- mode ---- */

int LocalDisplayStream::OnCameraPreview(const MediaJson& json)
{
    if (json["operation"].AsString() != "addListenPort") {
        LDC_LOG(LEVEL_ERROR, "no match member");
        return -1;
    }
    if (cameraPreview_) {
        LDC_LOG(LEVEL_ERROR, "Reinit camerapreview.");
        return -1;
    }
    InitCameraPreview();
    return 0;
}

void LocalDisplayStream::InitCameraPreview()
{
    MediaControl* source = GetInput();
    if (source == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get old control failed!");
        return;
    }
    const unsigned deviceId = source->GetDeviceId();
    if (deviceId == 0) {
        LDC_LOG(LEVEL_ERROR, "Get deviceId is zero!");
        return;
    }
    cameraPreview_ = true;
    previewDeviceId_ = deviceId;
    if (AddListenPort(deviceId) != 0) {
        LDC_LOG(LEVEL_ERROR, "Call AddListenPort failed!");
        return;
    }
    linkState_ = GetLinkState(deviceId);
    MediaConfigAddValueListener(LOCAL_DISPLAY_KEY_CAMERA_STATE, *this);
}

void LocalDisplayStream::DeinitCameraPreview()
{
    cameraPreview_ = false;
    DeleteListenPort(previewDeviceId_);
    previewDeviceId_ = LOCAL_DISPLAY_NO_ID;
    linkState_ = 0;
    MediaConfigRemoveListener(*this);
}

int LocalDisplayStream::RefreshCameraPreview(unsigned deviceId)
{
    if (!cameraPreview_) {
        LDC_LOG(LEVEL_ERROR, "Status is not in preview, or running.");
        return -1;
    }
    MediaControl* replacement = GetNewSourceControl(deviceId);
    if (replacement == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get new control failed!");
        return -1;
    }
    MediaControl* old = GetInput();
    if (old == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get old control failed!");
        replacement->CloseSelf();
        return -1;
    }
    const unsigned oldDeviceId = old->GetDeviceId();
    int result = 0;
    if (RunStatus() == RUNNING) {
        SetAudioLocalPlay(false);
        result = UpdateControl(*replacement, *old);
        if (result == 0) {
            SetAudioLocalPlay(true);
        }
    } else {
        result = UpdateControl(*replacement, *old);
    }
    if (result != 0) {
        LDC_LOG(LEVEL_ERROR, "update source controll failed!");
        replacement->CloseSelf(); /* opened for this switch only */
        return -1;
    }
    ListenSource(*replacement);
    SaveHistorySource(oldDeviceId);
    previewDeviceId_ = deviceId;
    linkState_ = GetLinkState(deviceId);
    return 0;
}

void LocalDisplayStream::UpdateDisplay(unsigned deviceId)
{
    if (RefreshCameraPreview(deviceId) != 0) {
        return;
    }
    MediaControl* source = GetInput();
    if (source == nullptr) {
        LDC_LOG(LEVEL_ERROR, "Get old control failed!");
        return;
    }
    LDC_LOG(LEVEL_INFO, "Update new DeviceId[%#x]", deviceId);
    SourceUpdateNotify(history_.empty() ? LOCAL_DISPLAY_NO_ID : history_.back(), source->GetDeviceId());
}

void LocalDisplayStream::UpdateSourceInCameraPreview(unsigned deviceId)
{
    const unsigned previewType = TypeOf(previewDeviceId_);
    const unsigned newType = TypeOf(deviceId);
    if (previewType != newType && GetMediaTypeIsNeedListen(previewType) && GetMediaTypeIsNeedListen(newType)) {
        UpdateListenPort(previewDeviceId_, deviceId);
    }
    UpdateDisplay(deviceId);
}

void LocalDisplayStream::UpdateDisplayByCameraState()
{
    if (!cameraPreview_) {
        LDC_LOG(LEVEL_INFO, "Not in camera preview, no need to handle.");
        return;
    }
    const int state = MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_CAMERA_STATE);
    if (state == cameraState_) {
        return;
    }
    cameraState_ = state;
    if (!GetDevicePortIsVideoSource(previewDeviceId_)) {
        LDC_LOG(LEVEL_INFO, "Camera preview port is not video source, no need to handle.");
        return;
    }
    if (TypeOf(previewDeviceId_) == DEVICE_CAMERA) {
        LDC_LOG(LEVEL_INFO, "no need to process inner camera.");
        return;
    }
    UpdateDisplay(previewDeviceId_);
}

void LocalDisplayStream::OnVideoSourceChange(unsigned oldId, unsigned newId)
{
    const unsigned previewPort = GetVideoPortByDeviceId(previewDeviceId_);
    if (previewPort == GetVideoPortByDeviceId(oldId) || previewPort == GetVideoPortByDeviceId(newId)) {
        UpdateDisplay(newId);
    }
}

/* ---- device events ---- */

void LocalDisplayStream::OnDevPlugin(ZOriza&, unsigned deviceId, PortLinkState state)
{
    if (static_cast<unsigned>(state) != 0) {
        LDC_TRACE(LEVEL_INFO, "Only handle disconnect. devId:%#x state:%u", deviceId, static_cast<unsigned>(state));
        return;
    }
    if (!cameraPreview_) {
        LDC_TRACE(LEVEL_INFO, "Not in camera preview, no need to handle.");
        return;
    }
    if (TypeOf(deviceId) == DEVICE_VIDEO_SOURCE) {
        UpdateDisplayByCameraState();
    }
    if (deviceId != previewDeviceId_) {
        LDC_LOG(LEVEL_INFO, "plug out device not display. deviceId:%#x, previewDeviceId:%#x.", deviceId,
                previewDeviceId_);
        return;
    }
    LDC_LOG(LEVEL_INFO, "m_previewDeviceId %#x disconnect.", previewDeviceId_);
    if (linkState_ != 0) {
        UpdateDisplay(deviceId);
    } else {
        LDC_LOG(LEVEL_INFO, "The plugstatus[%d] does not need to be change.", static_cast<int>(linkState_));
    }
}

void LocalDisplayStream::OnDevResolution(ZOriza&, unsigned deviceId, std::pair<MediaResolution, unsigned>)
{
    if (!cameraPreview_) {
        LDC_LOG(LEVEL_INFO, "Not in camera preview,no need to handle.");
        return;
    }
    if (deviceId != previewDeviceId_) {
        LDC_LOG(LEVEL_INFO, "m_previewDeviceId is not same with input deviceId.");
        return;
    }
    LDC_LOG(LEVEL_INFO, "Get deviceId:%#x, m_previewDeviceId::%#x.", deviceId, previewDeviceId_);
    const unsigned state = GetLinkState(deviceId);
    if (state != linkState_ && (state == kLinkUp || linkState_ == kLinkUp)) {
        UpdateDisplay(previewDeviceId_);
        return;
    }
    LDC_LOG(LEVEL_INFO, "The plugstatus[%d, %d] does not need to be change.", static_cast<int>(state),
            static_cast<int>(linkState_));
}

void LocalDisplayStream::OnSourceChange(ZOriza& media, unsigned oldId, unsigned newId)
{
    if (!cameraPreview_) {
        LDC_LOG(LEVEL_INFO, "Not in camera preview,no need to handle.");
        return;
    }
    if (static_cast<unsigned>(media.Type()) == DEVICE_VIDEO_SOURCE) {
        OnVideoSourceChange(oldId, newId);
        return;
    }
    if (oldId != previewDeviceId_) {
        LDC_LOG(LEVEL_ERROR, "Get sourceId:#%d is not same with previewId:#%x!", static_cast<int>(oldId),
                previewDeviceId_);
        return;
    }
    const unsigned previewType = TypeOf(previewDeviceId_);
    const unsigned newType = TypeOf(newId);
    if (previewType != newType && GetMediaTypeIsNeedListen(previewType) && GetMediaTypeIsNeedListen(newType)) {
        UpdateListenPort(previewDeviceId_, newId);
    }
    UpdateDisplay(newId);
}
