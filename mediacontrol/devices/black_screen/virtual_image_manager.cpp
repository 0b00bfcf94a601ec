/*
 * VirtualImageManager: the placeholder image device. It keeps one record per
 * virtual input port of the engine, binds the built-in pictures to ports of
 * matching height, lends free ports to caller-given pictures and attaches a
 * capture of the chosen port to each placeholder control. Also the module's
 * entry points.
 */
#include "virtual_image.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>

#include "media_config.h"
#include "media_device_notify.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_parameters.h"
#include "media_utils.h"
#include "om_cust_util.h"
#include "video_capture.h"

#define VIMGM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualImageManager", __LINE__, __VA_ARGS__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const unsigned kDoviPort = 19;

struct BuiltinImage {
    unsigned type;
    const char* file;
};

/* Built when the library loads. */
const BuiltinImage kBuiltinImages[] = {
    {MediaVirtualImage::BLACK, "blackscreen_1080p.yuv"},
    {MediaVirtualImage::MUTED, "mainisclosed_1080p.yuv"},
    {MediaVirtualImage::DISCONNECTED, "auxisinvalid_1080p.yuv"},
    {MediaVirtualImage::OPS_DISCONNECTED, "ops_disconnect_1080p.yuv"},
    {MediaVirtualImage::DOVI_OPS, "dovi_720p.yuv"},
    {MediaVirtualImage::TRANSITION, "transition_1080P.yuv"},
    {MediaVirtualImage::AUDIO_REMOTE, "audio_rem_main_1080p.yuv"},
};

/* Registered whatever the UVC output device answers. */
bool AlwaysRegistered(unsigned type)
{
    return type == MediaVirtualImage::MUTED || type == MediaVirtualImage::DOVI_OPS;
}

const char* BuiltinFile(unsigned type)
{
    for (const BuiltinImage& image : kBuiltinImages) {
        if (image.type == type) {
            return image.file;
        }
    }
    return nullptr;
}

bool IsBuiltinFile(const std::string& path)
{
    for (const BuiltinImage& image : kBuiltinImages) {
        if (path == image.file) {
            return true;
        }
    }
    return false;
}

} // namespace

/* ---- names and pictures ---- */

const char* VirtualImageManager::PrintImageType(unsigned type)
{
    static const char* const names[] = {"BLACK", "COLOR", "MUTED", "DISCONNECTED", "OPS_DISCONNECTED",
                                        "USER_SPECIFY", "DOVI_OPS", "TRANSITION", "AUDIO_REMOTE"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "UNKNOWN";
}

void VirtualImageManager::SyncImage(MediaVirtualImage::ImageInfo& info)
{
    if (info.imageType == MediaVirtualImage::BY_PATH && !info.path.empty()) {
        info.imageType = MediaVirtualImage::USER_SPECIFY;
        for (const BuiltinImage& image : kBuiltinImages) {
            if (info.path.find(image.file) != std::string::npos) {
                info.imageType = image.type;
                break;
            }
        }
    }
    if (info.path.empty()) {
        const char* file = BuiltinFile(info.imageType);
        if (file != nullptr) {
            info.path = file;
        }
    }
}

bool VirtualImageManager::HeightOfName(const std::string& name, uint32_t& height)
{
    height = 0;
    const size_t underscore = name.rfind('_');
    size_t end = name.rfind('p');
    if (end == std::string::npos) {
        end = name.rfind('P');
    }
    if (underscore == std::string::npos || end == std::string::npos) {
        return true;
    }
    const std::string digits = end > underscore ? name.substr(underscore + 1, end - underscore - 1) : std::string();
    char* stop = nullptr;
    errno = 0;
    const long value = strtol(digits.c_str(), &stop, 10);
    if (digits.empty() || errno != 0 || stop == nullptr || *stop != '\0' || value < 0 || value > UINT32_MAX) {
        VIMGM_LOG(LEVEL_ERROR, "strtol (%s) failed", digits.c_str());
        return false;
    }
    height = static_cast<uint32_t>(value);
    return true;
}

/* ---- the device ---- */

VirtualImageManager::VirtualImageManager() : MediaDevice(VIRTUAL_IMAGE_MEDIA_ID, VIRTUAL_IMAGE_MEDIA_NAME)
{
    MediaConfigAddValueListener(VIRTUAL_IMAGE_PATH_KEY, *this);
}

VirtualImageManager::~VirtualImageManager() = default;

MediaInterface::AsInterface* VirtualImageManager::Interfaces()
{
    return static_cast<VirtualImageManagerInterface*>(this);
}

void VirtualImageManager::OnValueChange(std::string key, std::string value)
{
    (void)key;
    (void)value;
}

std::string VirtualImageManager::SerializeVideoInfo(const NuviVideoInPortInfo& port)
{
    MediaJson json;
    json["deviceName"] = std::string(port.deviceName, strnlen(port.deviceName, sizeof(port.deviceName)));
    json["videoPort"] = static_cast<unsigned>(port.videoPort);
    return json.ToStyledString();
}

void VirtualImageManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    u32 count = 0;
    if (NuviVideoGetViCount(&count) != 0 || count > VIRTUAL_IMAGE_MAX_VI) {
        VIMGM_LOG(LEVEL_ERROR, "NuviVideoGetViCount failed.");
        return;
    }
    std::vector<NuviVideoInPortInfo> ports(VIRTUAL_IMAGE_MAX_VI);
    memset(ports.data(), 0, ports.size() * sizeof(NuviVideoInPortInfo));
    if (NuviVideoGetViPort(ports.data(), count) != 0) {
        VIMGM_LOG(LEVEL_ERROR, "NuviVideoGetViPort failed.");
        return;
    }
    int virtualPorts = 0;
    for (u32 i = 0; i < count; i++) {
        const NuviVideoInPortInfo& port = ports[i];
        if (static_cast<u32>(port.videoPortType) != VIRTUAL_IMAGE_PORT_TYPE) {
            continue;
        }
        const unsigned deviceId = GenerateDeviceId(port.videoPort, VIRTUAL_IMAGE_PORT_TYPE);
        VirtualInInfo info;
        info.videoPort = port.videoPort;
        info.width = port.width;
        info.height = port.height;
        info.path = VIRTUAL_IMAGE_BLANK_PATH;
        devices_[deviceId] = info;
        videoPorts_[port.videoPort] = deviceId;
        PortInfo* record = AddDevicePort(deviceId);
        if (record != nullptr) {
            record->UpdateDeviceInfo(SerializeVideoInfo(port));
        }
        virtualPorts++;
    }
    VIMGM_LOG(LEVEL_INFO, "black_screen num=%d", virtualPorts);
}

void VirtualImageManager::onMediaLoad(Media& other)
{
    if (static_cast<unsigned>(other.Type()) != DEVICE_UVC_OUT) {
        return;
    }
    RegisterVirtualControl(MediaVirtualImage::TRANSITION);
    RegisterVirtualControl(MediaVirtualImage::DOVI_OPS);
}

void VirtualImageManager::OnDeregisterMedia() { ClearController(); }

MediaControl* VirtualImageManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> lock(GetLock());
    VirtualImage* control = new (std::nothrow) VirtualImage(*this);
    if (control == nullptr) {
        VIMGM_LOG(LEVEL_ERROR, "create controller failed.");
    }
    return control;
}

void VirtualImageManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> lock(GetLock());
    ClearControllerInfo(control);
    auto entry = devices_.find(control.GetDeviceId());
    if (entry != devices_.end()) {
        if (entry->second.isFree == 0) {
            entry->second.path = VIRTUAL_IMAGE_BLANK_PATH;
            entry->second.isFree = 1;
        }
        if (entry->second.control == &control) {
            entry->second.control = nullptr;
        }
    }
    delete &control;
}

bool VirtualImageManager::BusyDevice(unsigned deviceId) const
{
    for (ZOrizaControl* control : GetControllerByDeviceId(deviceId)) {
        if (control != nullptr && control->ControlStatus() == ZOrizaControl::RUNNING) {
            return true;
        }
    }
    return false;
}

void VirtualImageManager::OnControlStatusUpdate(unsigned controlId)
{
    unsigned deviceId = 0;
    auto availability = static_cast<PortInfo::Availability>(0u);
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        ZOrizaControl* control = GetControllerById(controlId);
        if (control == nullptr) {
            return;
        }
        deviceId = control->GetDeviceId();
        availability = static_cast<PortInfo::Availability>(BusyDevice(deviceId) ? 1u : 0u);
    }
    /* The observers are called without the media lock (a stream takes its
     * own lock first). */
    ForEachObserver<MediaDeviceNotify>([this, deviceId, availability](MediaDeviceNotify& notify) {
        notify.OnAvailability(*this, deviceId, availability);
    });
}

std::string VirtualImageManager::SerializeInfo(unsigned deviceId)
{
    auto entry = devices_.find(deviceId);
    if (entry == devices_.end()) {
        return std::string();
    }
    MediaJson json;
    json["format"]["width"] = entry->second.width;
    json["format"]["height"] = entry->second.height;
    json["isBusy"] = BusyDevice(deviceId);
    return json.ToStyledString();
}

std::string VirtualImageManager::PrintDeviceInfo()
{
    std::string text;
    for (const auto& entry : devices_) {
        const VirtualInInfo& port = entry.second;
        char line[512];
        const int n = snprintf(line, sizeof(line),
                               "name: %-20s\ndeviceId: 0x%-8x phyId: %-10u type: %-2d\nwidth:    %-4u height: %-4u\n",
                               port.path.c_str(), entry.first, port.videoPort, static_cast<int>(port.imageType),
                               port.width, port.height);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
            text += "Get device Info failed!";
            break;
        }
        text += line;
    }
    return text;
}

/* ---- queries ---- */

std::vector<MediaStream*> VirtualImageManager::GetOrignalStream(unsigned sourceDeviceId) const
{
    std::vector<MediaStream*> streams;
    for (ZOrizaControl* control : GetController()) {
        VirtualImage* image = dynamic_cast<VirtualImage*>(control);
        if (image != nullptr && image->GetSourceDeviceId() == sourceDeviceId) {
            const std::vector<MediaStream*> own = image->GetOrignalStream();
            streams.insert(streams.end(), own.begin(), own.end());
        }
    }
    return streams;
}

ZOrizaControl* VirtualImageManager::GetVirtualControl(MediaVirtualImage::ImageType type) const
{
    for (const auto& entry : devices_) {
        if (entry.second.imageType == type && entry.second.control != nullptr) {
            return entry.second.control;
        }
    }
    return nullptr;
}

unsigned VirtualImageManager::GetImageType(unsigned deviceId)
{
    auto entry = devices_.find(deviceId);
    return entry == devices_.end() ? static_cast<unsigned>(MediaVirtualImage::BY_PATH) : entry->second.imageType;
}

unsigned VirtualImageManager::GetVerifyImageResult(const char* path, MediaImageRequirement requirement)
{
    uint32_t words[7];
    memcpy(words, requirement.bytes, sizeof(words));
    NuviVideoImageRequirement video;
    static_assert(sizeof(video) == sizeof(words), "seven words");
    uint32_t reordered[7] = {words[1], words[2], words[3], words[4], words[5], words[6], words[0]};
    memcpy(&video, reordered, sizeof(video));
    return NuviVideoVerifyImage(path, &video);
}

/* ---- binding pictures ---- */

bool VirtualImageManager::IsImageTypeRegister(unsigned type) const
{
    UvcOutInterface* uvc = MediaInterface::InterfaceCast<UvcOutInterface>(ZOriza::GetMedia(DEVICE_UVC_OUT));
    if (uvc == nullptr) {
        VIMGM_LOG(LEVEL_ERROR, "uvcinterface is null");
        return true;
    }
    return uvc->IsSlaveChip() || AlwaysRegistered(type);
}

void VirtualImageManager::RegisterImageInfo(const MediaVirtualImage::ImageInfo& info)
{
    if (!IsImageTypeRegister(info.imageType)) {
        return;
    }
    const char* file = BuiltinFile(info.imageType);
    if (file == nullptr) {
        return;
    }
    for (const auto& entry : devices_) {
        if (entry.second.imageType == info.imageType) {
            return;
        }
    }
    uint32_t height = 0;
    if (!HeightOfName(file, height)) {
        return;
    }
    for (auto& entry : devices_) {
        VirtualInInfo& port = entry.second;
        const bool unbound = port.isFree == 1 && port.imageType == MediaVirtualImage::USER_SPECIFY;
        bool fits;
        if (info.imageType == MediaVirtualImage::DOVI_OPS) {
            /* Only its own port, and only while no other picture holds it. */
            fits = port.videoPort == kDoviPort && unbound;
        } else {
            fits = unbound && (info.imageType == MediaVirtualImage::BLACK || port.height == height);
        }
        if (fits) {
            port.imageType = info.imageType;
            port.path = info.path;
            VIMGM_LOG(LEVEL_INFO, "register image type[%d] success", static_cast<int>(info.imageType));
            return;
        }
    }
    VIMGM_LOG(LEVEL_ERROR, "register image info error, image path[%s]", info.path.c_str());
}

unsigned VirtualImageManager::GetImageId(const MediaVirtualImage::ImageInfo& info)
{
    for (auto& entry : devices_) {
        VirtualInInfo& port = entry.second;
        if (port.imageType != info.imageType) {
            continue;
        }
        if (port.isFree == 1) {
            if (port.imageType == MediaVirtualImage::USER_SPECIFY) {
                port.isFree = 0;
                port.path = info.path;
            }
            return port.videoPort;
        }
        if (port.imageType == MediaVirtualImage::USER_SPECIFY && port.path == info.path) {
            return port.videoPort;
        }
    }
    VIMGM_LOG(LEVEL_ERROR, "GetImageId error.");
    return kFail;
}

unsigned VirtualImageManager::SetVirtualImage(ZOrizaControl& control, MediaVirtualImage::ImageInfo info)
{
    InvokeNote note("VirtualImageManager", __func__, __LINE__);
    VirtualImage* image = dynamic_cast<VirtualImage*>(MediaInterface::InterfaceCast<VirtualImageInterface>(&control));
    if (image == nullptr) {
        VIMGM_LOG(LEVEL_ERROR, "controller[%#x] get virtual interface error", control.GetControlId());
        return kFail;
    }
    if (!info.path.empty() && !IsBuiltinFile(info.path)) {
        std::string resolved;
        if (MediaResolveAllowedPath(info.path, resolved) != MEDIA_PATH_INSIDE) {
            VIMGM_LOG(LEVEL_ERROR, "image path[%s] is not in the picture folders", info.path.c_str());
            return kFail;
        }
        info.path = resolved;
    }
    SyncImage(info);
    RegisterImageInfo(info);
    const unsigned videoPort = GetImageId(info);
    if (videoPort == kFail) {
        VIMGM_LOG(LEVEL_ERROR, "get video port error, type[%d]", static_cast<int>(info.imageType));
        return kFail;
    }
    std::unique_ptr<VideoCapture> capture(new (std::nothrow) VideoCapture(*this, videoPort));
    if (capture == nullptr) {
        VIMGM_LOG(LEVEL_ERROR, "create virtual capture failed, videoPort[%u]", videoPort);
        return kFail;
    }
    capture->SetDeviceId(videoPorts_[videoPort]);
    (void)capture->OnCreate();
    if (NuviVideoSetVirtualViSrc(capture->GetCaptureId(), info.path.c_str()) != 0) {
        VIMGM_LOG(LEVEL_ERROR, "Set virtual in src failed, engNo:%u", capture->GetCaptureId());
        capture->OnDestroy();
        return kFail;
    }
    image->AttachCapture(info.imageType, std::move(capture));
    return 0;
}

void VirtualImageManager::RegisterVirtualControl(unsigned type)
{
    if (!IsImageTypeRegister(type)) {
        return;
    }
    MediaControl* control = OpenControlById(0);
    if (control == nullptr) {
        VIMGM_LOG(LEVEL_ERROR, "CreateControl fail, type %d", static_cast<int>(type));
        return;
    }
    MediaVirtualImage::ImageInfo info;
    info.imageType = type;
    if (SetVirtualImage(*control, info) != 0) {
        CloseControl(*control);
        VIMGM_LOG(LEVEL_ERROR, "SetVirtualImage fail, type %d", static_cast<int>(type));
        return;
    }
    auto entry = devices_.find(control->GetDeviceId());
    if (entry != devices_.end()) {
        entry->second.control = control;
    }
    control->Start();
}

void VirtualImageManager::CloseBoundControls()
{
    for (auto& entry : devices_) {
        ZOrizaControl* control = entry.second.control;
        if (control != nullptr) {
            entry.second.control = nullptr;
            control->Stop();
            CloseControl(*control);
        }
    }
}

/* ---- module entries ---- */

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(static_cast<int>(VIRTUAL_IMAGE_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr || ZOriza::GetMedia(static_cast<int>(VIRTUAL_IMAGE_MEDIA_ID)) != nullptr) {
        return -1;
    }
    VirtualImageManager* manager = new (std::nothrow) VirtualImageManager();
    if (manager == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    load->types.push_back(static_cast<int>(VIRTUAL_IMAGE_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    VirtualImageManager* manager = dynamic_cast<VirtualImageManager*>(Media::GetRegisterMedia(id));
    if (manager != nullptr) {
        manager->CloseBoundControls();
    }
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    VIMGM_LOG(LEVEL_INFO, "DEVICE_VIRTUAL_IN deregister success.");
}
