/*
 * ScreenInManager: the screen ids of the cast-in ports, the screen-in
 * source control of the selected screen and its moves to another screen,
 * capture window filters, and the cast-in device's events under the
 * screen-in device's own name.
 */
#include "screen_manager.h"

#include <new>

#include "media_json.h"
#include "media_logger.h"
#include "media_utils.h"
#include "screen_in_source.h"
#include "video_capture.h"

#define SIN_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "ScreenInManager", __LINE__, __VA_ARGS__)
#define SIN_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "ScreenInManager", __LINE__, __VA_ARGS__)

static_assert(sizeof(unsigned long) == sizeof(u64), "window ids are 64-bit");

namespace {

const unsigned kScreenInMainAuxType = 1;

ZOrizaDevice* DeviceOf(int type)
{
    return MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(Media::GetRegisterMedia(type));
}

} // namespace

ScreenInManager::ScreenInManager() : MediaDevice(static_cast<int>(DEVICE_SCREEN_IN), "ScreenInManager")
{
    Media* castIn = Media::GetRegisterMedia(static_cast<int>(DEVICE_CAST_IN));
    if (castIn != nullptr) {
        Listen(*castIn, MediaObserverInfo::ObserverInfo());
    }
}

ScreenInManager::~ScreenInManager()
{
    Media* castIn = Media::GetRegisterMedia(static_cast<int>(DEVICE_CAST_IN));
    if (castIn != nullptr) {
        Quit(*castIn);
    }
}

MediaInterface::AsInterface* ScreenInManager::Interfaces() { return static_cast<ScreenInManagerInterface*>(this); }

void ScreenInManager::OnRegisterMedia(const Parameters&)
{
    UpdateVideoPorts();
    InitScreenPortMap();
    SIN_LOG(LEVEL_INFO, "On register ScreenInManager.");
}

void ScreenInManager::onMediaLoad(Media& other)
{
    if (static_cast<unsigned>(other.Type()) == DEVICE_DISPLAY) {
        InitScreenPortMap();
    }
}

void ScreenInManager::OnDeregisterMedia() { ClearController(); }

void ScreenInManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

std::list<PortInfo*> ScreenInManager::GetCastInDevice()
{
    ZOrizaDevice* castIn = DeviceOf(static_cast<int>(DEVICE_CAST_IN));
    return castIn == nullptr ? std::list<PortInfo*>() : castIn->GetDevicePort();
}

void ScreenInManager::UpdateVideoPorts()
{
    std::vector<unsigned> ports;
    for (PortInfo* port : GetCastInDevice()) {
        if (port != nullptr) {
            ports.push_back(port->GetVideoPort());
        }
    }
    if (ports.empty()) {
        SIN_LOG(LEVEL_ERROR, "cannot get device port");
        return;
    }
    videoPorts_ = ports;
}

void ScreenInManager::InitScreenPortMapByLayout()
{
    const unsigned base = videoPorts_.front();
    ZOrizaDevice* screen = DeviceOf(static_cast<int>(DEVICE_SCREEN));
    if (screen != nullptr) {
        for (PortInfo* port : screen->GetDevicePort()) {
            if (port != nullptr) {
                m_screenPortMap[port->GetScreenId()] = base + port->GetVideoPort();
            }
        }
    }
    ZOrizaDevice* hdmiOut = DeviceOf(static_cast<int>(DEVICE_HDMI_OUT));
    if (hdmiOut == nullptr) {
        return;
    }
    std::map<unsigned, unsigned> groupPorts;
    std::vector<std::pair<unsigned, unsigned>> pending; /* (screen id, group) */
    for (PortInfo* port : hdmiOut->GetDevicePort()) {
        if (port == nullptr) {
            continue;
        }
        const unsigned p = base + port->GetVideoPort();
        bool known = false;
        for (unsigned v : videoPorts_) {
            known = known || v == p;
        }
        if (known) {
            if (port->GetGroupId() != 0) {
                groupPorts[port->GetGroupId()] = p;
            }
            m_screenPortMap[port->GetScreenId()] = p;
        } else {
            pending.emplace_back(port->GetScreenId(), port->GetGroupId());
        }
    }
    for (const auto& entry : pending) {
        auto group = groupPorts.find(entry.second);
        if (group != groupPorts.end()) {
            m_screenPortMap[entry.first] = group->second;
        } else {
            SIN_LOG(LEVEL_ERROR, "invalid screenId[%#x] group[%u].", entry.first, entry.second);
        }
    }
}

void ScreenInManager::InitScreenPortMap()
{
    if (videoPorts_.empty()) {
        SIN_LOG(LEVEL_ERROR, "get videoPort failed.");
        return;
    }
    if (MediaIsMultiProcess()) {
        InitScreenPortMapByLayout();
    }
    for (size_t i = 0; i < videoPorts_.size(); ++i) {
        m_screenPortMap[static_cast<unsigned>(i)] = videoPorts_[i];
    }
}

unsigned ScreenInManager::GetScreenIdByPort(unsigned videoPort)
{
    for (const auto& entry : m_screenPortMap) {
        if (entry.second == videoPort) {
            return entry.first;
        }
    }
    return SCREEN_ID_NONE;
}

unsigned ScreenInManager::GetTargetVideoPort()
{
    auto entry = m_screenPortMap.find(m_screenId);
    if (entry == m_screenPortMap.end()) {
        SIN_LOG(LEVEL_ERROR, "invalid screenId[%#x].", m_screenId);
        return SCREEN_FAILED;
    }
    return entry->second;
}

/* The cast-in media and the device id of the chosen screen's input;
 * nullptr (logged) when either is missing. */
Media* ScreenInManager::CastInOfScreen(unsigned& deviceId)
{
    const unsigned videoPort = GetTargetVideoPort();
    PortInfo* port = videoPort == SCREEN_FAILED ? nullptr : ZOrizaDevice::GetPortIn(videoPort);
    if (port == nullptr) {
        SIN_LOG(LEVEL_ERROR, "invalid videoPort for screenId[%#x].", m_screenId);
        return nullptr;
    }
    Media* castIn = Media::GetRegisterMedia(static_cast<int>(DEVICE_CAST_IN));
    if (castIn == nullptr) {
        SIN_LOG(LEVEL_ERROR, "Get media failed!");
        return nullptr;
    }
    deviceId = port->GetDeviceId();
    return castIn;
}

MediaControl* ScreenInManager::OpenSourceControl()
{
    unsigned deviceId = 0;
    Media* castIn = CastInOfScreen(deviceId);
    return castIn == nullptr ? nullptr : castIn->OpenControlById(deviceId);
}

ZOrizaControl* ScreenInManager::GetSourceControl()
{
    unsigned deviceId = 0;
    Media* castIn = CastInOfScreen(deviceId);
    if (castIn == nullptr) {
        return nullptr;
    }
    std::list<ZOrizaControl*> controls = castIn->GetControllerByDeviceId(deviceId);
    if (controls.empty()) {
        SIN_LOG(LEVEL_ERROR, "Get controllers failed!");
        return nullptr;
    }
    return controls.front();
}

MediaControl* ScreenInManager::CreateControl(unsigned id)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (videoPorts_.empty()) {
        SIN_LOG(LEVEL_ERROR, "no cast in device");
        return nullptr;
    }
    if (m_screenPortMap.empty()) {
        SIN_LOG(LEVEL_ERROR, "m_screenPortMap empty");
        return nullptr;
    }
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(id);
    if (port != nullptr) {
        const unsigned screenId = GetScreenIdByPort(port->GetVideoPort());
        if (screenId != SCREEN_ID_NONE) {
            m_screenId = screenId;
        }
        SIN_LOG(LEVEL_INFO, "get m_screenId[%#x] by portId[%#x]", m_screenId, id);
    } else if (m_screenPortMap.find(id) != m_screenPortMap.end()) {
        m_screenId = id;
        SIN_LOG(LEVEL_INFO, "get m_screenId[%#x] by id[%#x]", m_screenId, id);
    } else {
        m_screenId = m_screenPortMap.begin()->first;
        SIN_LOG(LEVEL_INFO, "get default m_screenId[%#x]", m_screenId);
    }
    MediaControl* capture = OpenSourceControl();
    if (capture == nullptr) {
        SIN_LOG(LEVEL_ERROR, "update source failed.");
        return nullptr;
    }
    ScreenInSource* source = new (std::nothrow) ScreenInSource(*this, *capture);
    if (source == nullptr) {
        capture->CloseSelf();
        SIN_LOG(LEVEL_ERROR, "create screen In failed.");
        return nullptr;
    }
    SIN_TRACE(LEVEL_INFO, "create screen In succeed. port cnt [%u]. screenId [%#x]",
              static_cast<unsigned>(videoPorts_.size()), m_screenId);
    return source;
}

unsigned ScreenInManager::ReplaceController()
{
    for (ZOrizaControl* control : GetController()) {
        MediaControl* capture = OpenSourceControl();
        if (capture == nullptr) {
            SIN_LOG(LEVEL_ERROR, "get source controller failed.");
            return SCREEN_FAILED;
        }
        ScreenInSourceInterface* source = MediaInterface::InterfaceCast<ScreenInSourceInterface>(control);
        if (source == nullptr) {
            capture->CloseSelf();
            SIN_LOG(LEVEL_ERROR, "get sourceInterface failed.");
            return SCREEN_FAILED;
        }
        (void)source->ReplaceSource(*capture);
    }
    return 0;
}

unsigned ScreenInManager::UpdateSource(unsigned screenId)
{
    if (screenId == m_screenId) {
        SIN_LOG(LEVEL_INFO, "same screenId [%#x].", screenId);
        return 0;
    }
    /* The selection follows the capture: a failed move keeps the old screen. */
    const unsigned previous = m_screenId;
    m_screenId = screenId;
    if (ReplaceController() != 0) {
        m_screenId = previous;
        return SCREEN_FAILED;
    }
    return 0;
}

unsigned ScreenInManager::SetFilterWindow(unsigned count, unsigned long* windows, bool add)
{
    ZOrizaControl* control = GetSourceControl();
    if (control == nullptr) {
        SIN_LOG(LEVEL_ERROR, "sourceControl is nullptr");
        return SCREEN_FAILED;
    }
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
    if (capture == nullptr) {
        SIN_LOG(LEVEL_ERROR, "videoCapture is nullptr");
        return SCREEN_FAILED;
    }
    const u64* ids = reinterpret_cast<const u64*>(windows);
    u32 ret = add ? NuviVideoAddFilterWindows(capture->GetCaptureId(), count, ids)
                  : NuviVideoDeleteFilterWindows(capture->GetCaptureId(), count, ids);
    if (ret != 0) {
        SIN_LOG(LEVEL_ERROR, "NuviVideoSetFilterWindows err ret[%#x].", ret);
    }
    return 0;
}

unsigned ScreenInManager::GetScreenInDeviceId(unsigned screenId)
{
    std::list<PortInfo*> ports = GetCastInDevice();
    if (ports.empty()) {
        SIN_LOG(LEVEL_ERROR, "cannot get device port");
        return SCREEN_FAILED;
    }
    auto entry = m_screenPortMap.find(screenId);
    if (entry == m_screenPortMap.end()) {
        return SCREEN_FAILED;
    }
    for (PortInfo* port : ports) {
        if (port != nullptr && port->GetVideoPort() == entry->second) {
            return port->GetDeviceId();
        }
    }
    return SCREEN_FAILED;
}

void ScreenInManager::RecvSourceState(unsigned event, unsigned data)
{
    MediaJson json;
    json["event"] = MediaJson(static_cast<int>(event));
    json["data"] = MediaJson(static_cast<int>(data));
    const std::string text = json.ToStyledString();
    ForEachObserver<MediaDeviceNotify>([&text](MediaDeviceNotify& notify) { notify.OnRecvPortEvent(text); });
}

void ScreenInManager::OnDevPlugin(ZOriza&, unsigned deviceId, PortLinkState state)
{
    ForEachObserver<MediaDeviceNotify>(
        [this, deviceId, state](MediaDeviceNotify& notify) { notify.OnDevPlugin(*this, deviceId, state); });
}

void ScreenInManager::OnDevResolution(ZOriza&, unsigned deviceId, std::pair<MediaResolution, unsigned> format)
{
    ForEachObserver<MediaDeviceNotify>(
        [this, deviceId, format](MediaDeviceNotify& notify) { notify.OnDevResolution(*this, deviceId, format); });
}

std::string ScreenInManager::SerializeInfo(unsigned)
{
    MediaJson json;
    MediaJson list;
    unsigned count = 0;
    for (PortInfo* port : GetCastInDevice()) {
        if (port == nullptr) {
            continue;
        }
        const PortInfo::Format format = port->GetFormat();
        MediaJson item;
        item["deviceId"] = MediaJson(port->GetDeviceId());
        item["screenId"] = MediaJson(GetScreenIdByPort(port->GetVideoPort()));
        item["linkState"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
        item["resolution"]["width"] = MediaJson(format.first.width);
        item["resolution"]["height"] = MediaJson(format.first.height);
        item["fps"] = MediaJson(format.second);
        item["isSupportCursorCaptrue"] = MediaJson(port->GetIsSupportCursorCaptrue());
        item["posX"] = MediaJson(port->GetPosition().first);
        item["posY"] = MediaJson(port->GetPosition().second);
        list.Append(item);
        ++count;
    }
    json["deviceInfo"] = list;
    json["deviceNum"] = MediaJson(count);
    return json.ToStyledString();
}

std::string ScreenInManager::SerializePluginNotifyInfo(unsigned deviceId)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson("SCREENIN");
    json["mainAuxType"] = MediaJson(kScreenInMainAuxType);
    return json.ToStyledString();
}

std::string ScreenInManager::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson("SCREENIN");
    return json.ToStyledString();
}
