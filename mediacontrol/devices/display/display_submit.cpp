/*
 * From views to the output's multi-picture record: which views are visible,
 * what each source control contributes to its sub-picture, and the
 * submission and clearing of the record.
 */
#include "display_control.h"

#include <string.h>

#include <vector>

#include "media_device.h"
#include "media_logger.h"
#include "media_utils.h"
#include "port_info.h"

#define DISP_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "DisplayControl", __LINE__, __VA_ARGS__)
#define DISP_NOTE InvokeNote note("DisplayControl", __func__, __LINE__)

namespace {

const uint32_t kShowModeMemc = 4;
const uint32_t kShowModeDefault = 5;
const uint32_t kColorSpaceDefault = 4;
const uint32_t kDecoderWidth = 3840;
const uint32_t kDecoderHeight = 2160;
const unsigned kPlaceholderImage = 7;
const unsigned kVideoDecodeStream = 0x4020000u;

uint32_t MapShowMode(uint32_t mode) { return mode <= kShowModeMemc ? mode : kShowModeDefault; }

uint32_t MapAngle(uint32_t angle) { return angle == 90 || angle == 180 || angle == 270 ? angle : 0; }

uint32_t MapColorSpace(int32_t space)
{
    return space >= 0 && static_cast<uint32_t>(space) <= kColorSpaceDefault ? static_cast<uint32_t>(space)
                                                                             : kColorSpaceDefault;
}

bool IsCaptureType(unsigned type)
{
    switch (type) {
    case DEVICE_CAMERA:
    case DEVICE_HDMI_IN:
    case DEVICE_TYPE_C:
    case DEVICE_OPS_IN:
    case DEVICE_WALLPAPER:
    case DEVICE_WIRLESS_IN:
    case DEVICE_USB_IN:
        return true;
    default:
        return false;
    }
}

} // namespace

bool DisplayControl::ComparePriority(const DisplayViewParam& a, const DisplayViewParam& b)
{
    return a.priority > b.priority || (a.priority == b.priority && a.priorityOrder > b.priorityOrder);
}

bool DisplayControl::IsSameView(const DisplayViewParam& a, const DisplayViewParam& b)
{
    return a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.width == b.rect.width &&
           a.rect.height == b.rect.height && a.surface == b.surface && a.priorityOrder > b.priorityOrder;
}

bool DisplayControl::IsNeedDisplay(unsigned id)
{
    if (group_ == nullptr) {
        return false;
    }
    DisplayParamGroup::ViewMap& views = group_->GetDisplayParams();
    auto self = views.find(id);
    if (self == views.end()) {
        DISP_LOG(LEVEL_ERROR, "id[%#x]no need to display! reason: id not found!", id);
        return false;
    }
    const DisplayViewParam& view = *self->second;
    const bool fullScreen = IsFullScreen(view.rect);
    for (const auto& entry : views) {
        if (entry.first == id || !entry.second->display) {
            continue;
        }
        const DisplayViewParam& other = *entry.second;
        if (fullScreen && IsFullScreen(other.rect) && ComparePriority(other, view) &&
            !(view.type == DEVICE_WIRLESS_IN && other.type == DEVICE_WIRLESS_IN)) {
            DISP_LOG(LEVEL_ERROR, "id[%#x]ctrl[%#x]no need to display : higher priority displaying", id,
                     other.controlId);
            return false;
        }
        if (IsSameView(other, view)) {
            DISP_LOG(LEVEL_ERROR, "id[%#x]ctrl[%#x]no need to display : same view", id, other.controlId);
            return false;
        }
    }
    return true;
}

ZOrizaControl* DisplayControl::GetController(const DisplayViewParam& view)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(view.type));
    if (media == nullptr) {
        DISP_LOG(LEVEL_ERROR, "media is null!");
        return nullptr;
    }
    return media->GetControllerById(view.controlId);
}

unsigned DisplayControl::GetUserDisplayParam(NuviVideoOutMultiPic& record)
{
    DISP_NOTE;
    if (group_ == nullptr) {
        return 0;
    }
    for (auto& entry : group_->GetDisplayParams()) {
        DisplayViewParam& view = *entry.second;
        if (!view.display) {
            continue;
        }
        if (record.picNum > NUVI_VIDEO_MAX_SUBPIC_NUM - 1) {
            DISP_LOG(LEVEL_ERROR, "not enough display view num, pass controller %#x", view.controlId);
            continue;
        }
        if (!IsNeedDisplay(entry.first)) {
            continue;
        }
        if (MediaIsMultiProcess() && view.type == MEDIA_VIDEO_DECODER && GetController(view) == nullptr) {
            DISP_LOG(LEVEL_ERROR, "controller[%#x] is nullptr", view.controlId);
            return DISPLAY_FAILED;
        }
        NuviVideoSubPicParam& sub = record.subPic[record.picNum];
        memset(&sub, 0, sizeof(sub));
        if (GetVideoViewParam(view, sub) != 0) {
            DISP_LOG(LEVEL_ERROR, "%#x GetVideoViewParam failed!", entry.first);
            memset(&sub, 0, sizeof(sub));
            continue;
        }
        view.viewFlag = sub.fullParam.decFlag != 0;
        view.viewValue = sub.fullParam.inputId;
        ++record.picNum;
    }
    for (uint32_t i = 0; i < record.picNum; ++i) {
        const NuviVideoSubPicFullParam& p = record.subPic[i].fullParam;
        DISP_LOG(LEVEL_INFO,
                 "df:%u vi:%u isSf:%d sf:%lu h:%u w:%u isMr:%d md:%d ra:%d cs:%d p:x:%u y:%u w:%u h:%u g:0x%x",
                 static_cast<unsigned>(p.decFlag), p.inputId, static_cast<int>(p.sufaceFlag),
                 static_cast<unsigned long>(p.winHandle), p.srcHeight, p.srcWidth, static_cast<int>(p.mirror),
                 static_cast<int>(p.showMode), static_cast<int>(p.rotation), static_cast<int>(p.colorSpace),
                 p.basePicInfo.x, p.basePicInfo.y, p.basePicInfo.width, p.basePicInfo.height,
                 group_->GetParamGroupId());
    }
    return 0;
}

bool DisplayControl::IsSurfaceSupportMemc(const MediaRect& rect)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        DISP_LOG(LEVEL_ERROR, "no such id[%u] device info", GetDeviceId());
        return false;
    }
    const uint32_t width = port->GetFormat().first.width;
    const uint32_t height = port->GetFormat().first.height;
    if (width < 2u * static_cast<uint32_t>(rect.width) && height < 2u * static_cast<uint32_t>(rect.height)) {
        return true;
    }
    DISP_LOG(LEVEL_INFO, "Size no need set MEMC. w[%d] h[%d] screen[w[%d] h[%d]]", rect.width, rect.height,
             static_cast<int>(width), static_cast<int>(height));
    return false;
}

unsigned DisplayControl::GetVideoViewParam(const DisplayViewParam& view, NuviVideoSubPicParam& sub)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(view.type));
    if (media == nullptr) {
        DISP_LOG(LEVEL_ERROR, "media is null!");
        return DISPLAY_FAILED;
    }
    ZOrizaControl* control = media->GetControllerById(view.controlId);
    if (control == nullptr) {
        DISP_LOG(LEVEL_ERROR, "device %#x is null, type %#x!", view.controlId, view.type);
        return DISPLAY_FAILED;
    }
    if (GetControlParam(*control, sub, view) != 0) {
        DISP_LOG(LEVEL_ERROR, "GetControlParam failed!");
        return DISPLAY_FAILED;
    }
    NuviVideoSubPicFullParam& p = sub.fullParam;
    p.sufaceFlag = 1;
    p.winHandle = view.surface;
    p.mirror = view.mirror ? 1 : 0;
    p.showMode = MapShowMode(view.mode);
    p.rotation = MapAngle(view.angle);
    p.basePicInfo.x = static_cast<uint32_t>(view.rect.x > 0 ? view.rect.x : 0);
    p.basePicInfo.y = static_cast<uint32_t>(view.rect.y > 0 ? view.rect.y : 0);
    p.basePicInfo.width = static_cast<uint32_t>(view.rect.width);
    p.basePicInfo.height = static_cast<uint32_t>(view.rect.height);
    p.combinePicInfo = p.basePicInfo;
    if (p.showMode == kShowModeMemc && !IsSurfaceSupportMemc(view.rect)) {
        p.showMode = 0;
    }
    return 0;
}

unsigned DisplayControl::GetControlParam(ZOrizaControl& control, NuviVideoSubPicParam& sub, const DisplayViewParam& view)
{
    const unsigned type = static_cast<unsigned>(control.MediaType());
    if (type == DEVICE_PRESENTATION_SOURCE) {
        if (GetPresentationSourceParam(control, sub) != 0) {
            DISP_LOG(LEVEL_ERROR, "get GetPresentationSourceParam failed!");
            return DISPLAY_FAILED;
        }
        return 0;
    }
    if (type == DEVICE_VIDEO_SOURCE) {
        if (GetVideoSourceParam(control, sub) != 0) {
            DISP_LOG(LEVEL_ERROR, "get GetVideoSourceParam failed!");
            return DISPLAY_FAILED;
        }
        return 0;
    }
    if (type == DEVICE_VIRTUAL_IN) {
        if (GetVirtualImageParam(control, sub) != 0) {
            DISP_LOG(LEVEL_ERROR, "get GetVirtualImageParam failed!");
            return DISPLAY_FAILED;
        }
        return 0;
    }
    if (type == MEDIA_VIDEO_DECODER) {
        if (GetVideoDecParam(control, sub, view) != 0) {
            DISP_LOG(LEVEL_ERROR, "get GetVideoDecParam failed!");
            return DISPLAY_FAILED;
        }
        return 0;
    }
    if (IsCaptureType(type)) {
        if (GetVideoCaptureParam(control, sub) != 0) {
            DISP_LOG(LEVEL_ERROR, "get GetVideoCaptureParam failed!");
            return DISPLAY_FAILED;
        }
        return 0;
    }
    DISP_LOG(LEVEL_ERROR, "Unsupport media[0x%x]!", type);
    return DISPLAY_FAILED;
}

unsigned DisplayControl::GetVideoCaptureParam(ZOrizaControl& control, NuviVideoSubPicParam& sub)
{
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(&control);
    if (capture == nullptr) {
        DISP_LOG(LEVEL_ERROR, "get videoCapture  failed!");
        return DISPLAY_FAILED;
    }
    const unsigned width = capture->GetViWidth();
    const unsigned height = capture->GetViHeight();
    if (static_cast<unsigned>(control.MediaType()) == DEVICE_WIRLESS_IN && (width == 0 || height == 0)) {
        DISP_LOG(LEVEL_ERROR, "waitting resolution event");
        return DISPLAY_FAILED;
    }
    sub.fullParam.decFlag = 0;
    sub.fullParam.colorSpace = MapColorSpace(static_cast<int32_t>(capture->GetColorSpace()));
    sub.fullParam.inputId = capture->GetCaptureId();
    return 0;
}

unsigned DisplayControl::GetVirtualImageParam(ZOrizaControl& control, NuviVideoSubPicParam& sub)
{
    VirtualImageInterface* image = MediaInterface::InterfaceCast<VirtualImageInterface>(&control);
    if (image == nullptr) {
        DISP_LOG(LEVEL_ERROR, "virtualImage is nullptr!");
        return DISPLAY_FAILED;
    }
    ZOrizaControl* source = image->GetSource();
    if (MediaInterface::InterfaceCast<VideoCaptureInterface>(source) == nullptr) {
        DISP_LOG(LEVEL_ERROR, "videoCapture is nullptr!");
        return DISPLAY_FAILED;
    }
    return GetVideoCaptureParam(*source, sub);
}

/* The source of a video or presentation source: a placeholder image or a capture. */
unsigned DisplayControl::GetSourceParam(ZOrizaControl* source, NuviVideoSubPicParam& sub)
{
    if (source == nullptr) {
        DISP_LOG(LEVEL_ERROR, "GetSource failed!");
        return DISPLAY_FAILED;
    }
    if (static_cast<unsigned>(source->MediaType()) == DEVICE_VIRTUAL_IN) {
        return GetVirtualImageParam(*source, sub);
    }
    if (GetVideoCaptureParam(*source, sub) != 0) {
        DISP_LOG(LEVEL_ERROR, "GetVideoCaptureParam failed!");
        return DISPLAY_FAILED;
    }
    return 0;
}

unsigned DisplayControl::GetVideoSourceParam(ZOrizaControl& control, NuviVideoSubPicParam& sub)
{
    VideoSourceInterface* video = MediaInterface::InterfaceCast<VideoSourceInterface>(&control);
    if (video == nullptr) {
        DISP_LOG(LEVEL_ERROR, "videoSource is nullptr!");
        return DISPLAY_FAILED;
    }
    return GetSourceParam(video->GetSource(), sub);
}

unsigned DisplayControl::GetPresentationSourceParam(ZOrizaControl& control, NuviVideoSubPicParam& sub)
{
    PresentationSourceInterface* presentation = MediaInterface::InterfaceCast<PresentationSourceInterface>(&control);
    if (presentation == nullptr) {
        DISP_LOG(LEVEL_ERROR, "presentationSource is nullptr!");
        return DISPLAY_FAILED;
    }
    return GetSourceParam(presentation->GetSource(), sub);
}

unsigned DisplayControl::GetVideoDecParam(ZOrizaControl& control, NuviVideoSubPicParam& sub, const DisplayViewParam& view)
{
    MediaControl& decoder = static_cast<MediaControl&>(control);
    std::vector<MediaStream*> streams = decoder.GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        return DISPLAY_FAILED;
    }
    MediaStream* stream = streams.front();
    const ZOrizaStream::State state = stream->RunStatus();
    if (view.placeholder && static_cast<unsigned>(stream->StreamType()) == kVideoDecodeStream &&
        state != ZOrizaStream::RUNNING && state != ZOrizaStream::SUSPEND) {
        VirtualImageManagerInterface* images =
            MediaInterface::InterfaceCast<VirtualImageManagerInterface>(ZOriza::GetMedia(DEVICE_VIRTUAL_IN));
        if (images == nullptr) {
            DISP_LOG(LEVEL_ERROR, "virtualManger is nullptr");
            return DISPLAY_FAILED;
        }
        ZOrizaControl* placeholder = images->GetVirtualControl(kPlaceholderImage);
        if (placeholder == nullptr) {
            DISP_LOG(LEVEL_ERROR, "vir is nullptr");
            return DISPLAY_FAILED;
        }
        return GetVirtualImageParam(*placeholder, sub);
    }
    VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(&control);
    if (codec == nullptr) {
        DISP_LOG(LEVEL_ERROR, "get videoCodecInterface failed!");
        return DISPLAY_FAILED;
    }
    sub.fullParam.decFlag = 1;
    sub.fullParam.inputId = codec->GetInEngNo();
    sub.fullParam.srcWidth = kDecoderWidth;
    sub.fullParam.srcHeight = kDecoderHeight;
    return 0;
}

unsigned DisplayControl::TriggerSubmit(const NuviVideoOutMultiPic& record)
{
    u32 ret = SendRecord(engine_, record);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
        return DISPLAY_FAILED;
    }
    DISP_LOG(LEVEL_INFO, "engNo:%u", engine_);
    return 0;
}

unsigned DisplayControl::SubmitDisplay()
{
    DISP_NOTE;
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port != nullptr && !port->GetIsEnable()) {
        DISP_LOG(LEVEL_INFO, "device[%#x] can't submitDisplay", GetDeviceId());
        return 0;
    }
    if (engine_ == DISPLAY_ENGINE_NONE) {
        DISP_LOG(LEVEL_ERROR, "engineNo is not enabled! deviceId[%#x]", GetDeviceId());
        return DISPLAY_FAILED;
    }
    if (frozen_) {
        DISP_LOG(LEVEL_INFO, "engNo %u is freezing", engine_);
        return 0;
    }
    std::unique_ptr<NuviVideoOutMultiPic> record(new NuviVideoOutMultiPic());
    memset(record.get(), 0, sizeof(*record));
    if (GetUserDisplayParam(*record) != 0) {
        DISP_LOG(LEVEL_ERROR, "GetUserDisplayParam failed");
        return DISPLAY_FAILED;
    }
    return TriggerSubmit(*record);
}

unsigned DisplayControl::GetVideoCaptureId(unsigned sourceType, unsigned& captureId)
{
    if (group_ == nullptr) {
        return DISPLAY_FAILED;
    }
    for (const auto& entry : group_->GetDisplayParams()) {
        const DisplayViewParam& view = *entry.second;
        if (!view.display || view.type != sourceType) {
            continue;
        }
        ZOriza* media = ZOriza::GetMedia(static_cast<int>(view.type));
        if (media == nullptr) {
            DISP_LOG(LEVEL_ERROR, "media is null!");
            return DISPLAY_FAILED;
        }
        ZOrizaControl* control = media->GetControllerById(view.controlId);
        if (control == nullptr) {
            DISP_LOG(LEVEL_ERROR, "device is null!");
            return DISPLAY_FAILED;
        }
        VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
        if (capture == nullptr) {
            DISP_LOG(LEVEL_ERROR, "videoCapture is nullptr!");
            return DISPLAY_FAILED;
        }
        captureId = capture->GetCaptureId();
        DISP_LOG(LEVEL_INFO, "GetVideoCaptureId:%u.", captureId);
        return 0;
    }
    return DISPLAY_FAILED;
}

unsigned DisplayControl::ClearDisplay(unsigned sourceType)
{
    DISP_NOTE;
    unsigned captureId = 0;
    if (GetVideoCaptureId(sourceType, captureId) != 0) {
        return DISPLAY_FAILED;
    }
    DISP_LOG(LEVEL_INFO, "deviceType:%#x, capHandle:%#x, captureId:%u.", static_cast<unsigned>(MediaType()),
             sourceType, captureId);
    if (engine_ == DISPLAY_ENGINE_NONE) {
        DISP_LOG(LEVEL_ERROR, "engineNo is not enabled!");
        return DISPLAY_FAILED;
    }
    std::unique_ptr<NuviVideoOutMultiPic> record(new NuviVideoOutMultiPic());
    memset(record.get(), 0, sizeof(*record));
    if (GetUserDisplayParam(*record) != 0) {
        DISP_LOG(LEVEL_ERROR, "GetUserDisplayParam failed");
        return DISPLAY_FAILED;
    }
    for (uint32_t i = 0; i < record->picNum; ++i) {
        if (record->subPic[i].fullParam.inputId != captureId) {
            continue;
        }
        DISP_LOG(LEVEL_INFO, "find clear index:%u.", i);
        memmove(&record->subPic[i], &record->subPic[i + 1], (record->picNum - i - 1) * sizeof(NuviVideoSubPicParam));
        --record->picNum;
        memset(&record->subPic[record->picNum], 0, sizeof(NuviVideoSubPicParam));
        break;
    }
    u32 ret = SendRecord(engine_, *record);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
        return DISPLAY_FAILED;
    }
    DISP_LOG(LEVEL_INFO, "ClearDisplay succeed engNo = %u", engine_);
    return 0;
}
