/*
 * The wired source manager: the source table of the wired input ports, the
 * occupation of ports by the main and auxiliary streams (through the
 * mutual-exclusion device for ports that exclude each other), the sources
 * chosen in configuration, and the loader that the init module calls.
 *
 * Ports belong to their devices. A watched device may be released while
 * the manager lives, so every operation first forgets the ports that are
 * no longer in the process-wide port list.
 */
#include "wired_source_manager.h"

#include <algorithm>
#include <new>

#include "media_config.h"
#include "media_logger.h"
#include "media_parameters.h"
#include "secbnd.h"

#define WS_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define WS_TRACE(level, ...) MediaLogger::TracePrint(MediaLogger::level, __func__, __FILE__, __LINE__, __VA_ARGS__)

namespace {

/* The observer type that MediaDeviceNotify gives itself. */
const int kDeviceNotifyObserverType = 0;
/* Port stream type that no stream may use; such ports stay out of the table. */
const uint32_t kStreamTypeUnused = 3;
const size_t kPrintLineSize = 256;

/* Watched device types, in the order OnRegisterMedia looks for them. */
const unsigned kWiredDeviceTypes[] = {DEVICE_HDMI_IN, DEVICE_TYPE_C, DEVICE_CAMERA, DEVICE_USB_IN};

bool IsWiredDevice(unsigned type)
{
    return std::find(std::begin(kWiredDeviceTypes), std::end(kWiredDeviceTypes), type) != std::end(kWiredDeviceTypes);
}

/* Stream types 6 and 7: ports that either stream may take. */
bool IsSharedStreamType(uint32_t streamType) { return streamType == 6 || streamType == 7; }

uint32_t StreamTypeOf(const PortInfo& port) { return static_cast<uint32_t>(port.GetStreamType()); }

uint32_t AvailabilityOf(const PortInfo& port)
{
    uint32_t streamType = StreamTypeOf(port);
    switch (streamType) {
    case 0:
        return WIRED_SOURCE_AVAIL_MAIN;
    case 1:
        return WIRED_SOURCE_AVAIL_AUX;
    case 2:
    case 4:
    case 5:
        return WIRED_SOURCE_AVAIL_BOTH;
    case 6:
    case 7: {
        uint32_t state = static_cast<uint32_t>(port.GetStreamState());
        return state != 0 ? state : WIRED_SOURCE_AVAIL_BOTH;
    }
    default:
        return WIRED_SOURCE_AVAIL_NONE;
    }
}

uint32_t TypeBit(MediaDeviceType type)
{
    if (type == DEVICE_VIDEO_SOURCE) {
        return WIRED_SOURCE_AVAIL_MAIN;
    }
    if (type == DEVICE_PRESENTATION_SOURCE) {
        return WIRED_SOURCE_AVAIL_AUX;
    }
    return WIRED_SOURCE_AVAIL_NONE;
}

/* True when port is still a live record (in the port list) of that id. */
bool IsLivePort(const PortInfo* port, uint32_t deviceId)
{
    const std::list<PortInfo*>& ports = MediaDevice::g_RegisterInfo;
    return port != nullptr && std::find(ports.begin(), ports.end(), port) != ports.end() &&
           port->GetDeviceId() == deviceId;
}

MutexInterface* GetMutexDevice()
{
    return MediaInterface::InterfaceCast<MutexInterface>(Media::GetRegisterMedia(DEVICE_MUTEXC));
}

PortInfo::StreamState State(uint32_t bits) { return static_cast<PortInfo::StreamState>(bits); }

} // namespace

WiredSourceInterface::~WiredSourceInterface() = default;

WiredSourceManager::WiredSourceManager() : MediaDevice(DEVICE_WIRED_SOURCE, WIRED_SOURCE_NAME) {}

WiredSourceManager::~WiredSourceManager() = default;

MediaInterface::AsInterface* WiredSourceManager::Interfaces() { return static_cast<WiredSourceInterface*>(this); }

void WiredSourceManager::OnRegisterMedia(const Parameters&)
{
    for (unsigned type : kWiredDeviceTypes) {
        Media* media = Media::GetRegisterMedia(static_cast<int>(type));
        if (media != nullptr) {
            onMediaLoad(*media);
        }
    }
}

void WiredSourceManager::onMediaLoad(Media& media)
{
    unsigned type = static_cast<unsigned>(media.Type());
    if (IsWiredDevice(type)) {
        MediaObserverInfo::ObserverInfo info;
        info.flexible = false;
        info.priority = 2;
        info.ownerId = DEVICE_WIRED_SOURCE;
        Listen(media, info);
        InitWiredSourceTable(type);
    }
    UpdateSourceList();
}

void WiredSourceManager::OnDeregisterMedia()
{
    curMainSource_ = nullptr;
    curAuxSource_ = nullptr;
    sourceTable_.clear();
}

void WiredSourceManager::DropVanishedPorts()
{
    if (curMainSource_ != nullptr && !IsLivePort(curMainSource_, curMainDeviceId_)) {
        curMainSource_ = nullptr;
    }
    if (curAuxSource_ != nullptr && !IsLivePort(curAuxSource_, curAuxDeviceId_)) {
        curAuxSource_ = nullptr;
    }
    sourceTable_.erase(std::remove_if(sourceTable_.begin(), sourceTable_.end(),
                                      [](const SourceEntry& entry) {
                                          return entry.port != nullptr && !IsLivePort(entry.port, entry.deviceId);
                                      }),
                       sourceTable_.end());
}

void WiredSourceManager::InitWiredSourceTable(unsigned deviceType)
{
    ZOrizaDevice* device =
        MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(Media::GetRegisterMedia(static_cast<int>(deviceType)));
    if (device != nullptr) {
        for (PortInfo* port : device->GetDevicePort()) {
            if (port == nullptr || StreamTypeOf(*port) == kStreamTypeUnused || !port->IsNeedNotify()) {
                continue;
            }
            sourceTable_.push_back(SourceEntry{port, WIRED_SOURCE_AVAIL_NONE, port->GetDeviceId()});
            WS_LOG(LEVEL_INFO, "Add %s into WiredsrcManager", port->GetDeviceName().c_str());
        }
    }
    UpdateSourceTableByPolicy(false);
}

void WiredSourceManager::UpdateSourceTableByPolicy(bool notify)
{
    DropVanishedPorts();
    std::vector<SourceEntry> previous = sourceTable_;
    for (SourceEntry& entry : sourceTable_) {
        if (entry.port != nullptr) {
            entry.availability = AvailabilityOf(*entry.port);
        }
    }
    if (notify) {
        CheckWireSourceListChange(previous);
    }
}

std::list<PortInfo*> WiredSourceManager::Candidates(MediaDeviceType type, const std::vector<SourceEntry>& table) const
{
    uint32_t bit = TypeBit(type);
    std::list<PortInfo*> list;
    for (const SourceEntry& entry : table) {
        if (entry.availability == WIRED_SOURCE_AVAIL_BOTH || entry.availability == bit) {
            list.push_back(entry.port);
        }
    }
    return list;
}

std::list<PortInfo*> WiredSourceManager::GetWiredSourceDevices(MediaDeviceType type)
{
    DropVanishedPorts();
    return Candidates(type, sourceTable_);
}

bool WiredSourceManager::IsSourceListUpdate(MediaDeviceType type, const std::vector<SourceEntry>& previous)
{
    std::list<PortInfo*> current = Candidates(type, sourceTable_);
    std::list<PortInfo*> before = Candidates(type, previous);
    if (current.size() != before.size()) {
        return true;
    }
    for (PortInfo* old : before) {
        unsigned id = old != nullptr ? old->GetDeviceId() : 0;
        bool found = std::any_of(current.begin(), current.end(), [id](PortInfo* port) {
            return port != nullptr && port->GetDeviceId() == id;
        });
        if (!found) {
            return true;
        }
    }
    return false;
}

void WiredSourceManager::CheckWireSourceListChange(const std::vector<SourceEntry>& previous)
{
    for (MediaDeviceType type : {DEVICE_VIDEO_SOURCE, DEVICE_PRESENTATION_SOURCE}) {
        if (IsSourceListUpdate(type, previous)) {
            NotifyWiredSourceListChange(type);
        }
    }
}

unsigned WiredSourceManager::MainSourceValue()
{
    unsigned value = static_cast<unsigned>(MediaConfigGetIntValue(WIRED_SOURCE_MAIN_KEY));
    return value == autoValue_ ? mainSourcePolicy_ : value;
}

std::list<PortInfo*> WiredSourceManager::GetAvailableDevices(MediaDeviceType type)
{
    std::list<PortInfo*> list = GetWiredSourceDevices(type);
    unsigned otherValue;
    PortInfo* otherSource;
    if (type == DEVICE_VIDEO_SOURCE) {
        otherValue = static_cast<unsigned>(MediaConfigGetIntValue(WIRED_SOURCE_AUX_KEY));
        otherSource = curAuxSource_;
    } else if (type == DEVICE_PRESENTATION_SOURCE) {
        otherValue = MainSourceValue();
        otherSource = curMainSource_;
    } else {
        return list;
    }
    if (otherSource != nullptr && otherValue == autoValue_ && IsSharedStreamType(StreamTypeOf(*otherSource))) {
        AddMutexPorts(list, otherSource);
    }
    return list;
}

void WiredSourceManager::AddMutexPorts(std::list<PortInfo*>& list, PortInfo* port)
{
    if (port->GetGroupId() == 0) {
        list.push_back(port);
        return;
    }
    MutexInterface* mutex = GetMutexDevice();
    if (mutex == nullptr) {
        WS_LOG(LEVEL_ERROR, "no such mutex type media");
        return;
    }
    for (PortInfo* member : mutex->GetMutexPorts(port->GetGroupId())) {
        if (member != nullptr && IsSharedStreamType(StreamTypeOf(*member))) {
            list.push_back(member);
        }
    }
}

PortInfo* WiredSourceManager::GetCurDevice(MediaDeviceType type)
{
    DropVanishedPorts();
    if (type == DEVICE_VIDEO_SOURCE) {
        return curMainSource_;
    }
    if (type == DEVICE_PRESENTATION_SOURCE) {
        return curAuxSource_;
    }
    return nullptr;
}

void WiredSourceManager::UpdateSourcePolicy(MediaDeviceType type, unsigned value)
{
    if (type == DEVICE_VIDEO_SOURCE) {
        mainSourcePolicy_ = value;
    }
}

void WiredSourceManager::OccupyPortInfo(PortInfo::StreamState state, PortInfo* port, bool on)
{
    if (port == nullptr) {
        WS_LOG(LEVEL_ERROR, "device is nullptr");
        return;
    }
    port->SetStreamState(state, on);
    UpdateMutexDevice(state, port, on);
}

void WiredSourceManager::UpdateMutexDevice(PortInfo::StreamState state, PortInfo* port, bool on)
{
    if (port == nullptr || port->GetGroupId() == 0) {
        return;
    }
    MutexInterface* mutex = GetMutexDevice();
    if (mutex == nullptr) {
        WS_LOG(LEVEL_ERROR, "no such mutex type media");
        return;
    }
    for (PortInfo* member : mutex->GetMutexPorts(port->GetGroupId())) {
        if (member != nullptr && member->GetDeviceId() != port->GetDeviceId()) {
            member->SetStreamState(state, on);
        }
    }
}

void WiredSourceManager::FixCurDeviceStreamState(MediaDeviceType type, PortInfo* port)
{
    if (port == nullptr || !IsSharedStreamType(StreamTypeOf(*port))) {
        return;
    }
    uint32_t state = static_cast<uint32_t>(port->GetStreamState());
    if (type == DEVICE_VIDEO_SOURCE) {
        if (state != WIRED_SOURCE_STATE_MAIN) {
            OccupyPortInfo(State(WIRED_SOURCE_STATE_AUX), port, false);
        }
    } else if (state != WIRED_SOURCE_STATE_AUX) {
        OccupyPortInfo(State(WIRED_SOURCE_STATE_MAIN), port, false);
    }
}

void WiredSourceManager::SetSourceDevice(MediaDeviceType type, PortInfo* port)
{
    if (port == nullptr) {
        WS_LOG(LEVEL_ERROR, "targetDevice nullptr");
        return;
    }
    DropVanishedPorts();
    if ((type == DEVICE_VIDEO_SOURCE && port == curMainSource_) ||
        (type == DEVICE_PRESENTATION_SOURCE && port == curAuxSource_)) {
        WS_TRACE(LEVEL_INFO, "no need to update!");
        return;
    }
    WS_LOG(LEVEL_INFO, "occupy %s by %s.", port->GetDeviceName().c_str(),
           type == DEVICE_VIDEO_SOURCE ? "MAIN" : "AUX");
    FixCurDeviceStreamState(type, port);

    uint32_t state = 0;
    PortInfo* previous = nullptr;
    if (type == DEVICE_VIDEO_SOURCE) {
        state = WIRED_SOURCE_STATE_MAIN;
        previous = curMainSource_;
        curMainSource_ = port;
        curMainDeviceId_ = port->GetDeviceId();
    } else if (type == DEVICE_PRESENTATION_SOURCE) {
        state = WIRED_SOURCE_STATE_AUX;
        previous = curAuxSource_;
        curAuxSource_ = port;
        curAuxDeviceId_ = port->GetDeviceId();
    }
    if (previous != nullptr && previous != port) {
        OccupyPortInfo(State(state), previous, false);
    }
    OccupyPortInfo(State(state), port, true);
    UpdateSourceTableByPolicy(true);
    NotifyWiredSourceChange(type);
}

void WiredSourceManager::UpdateSourceList()
{
    DropVanishedPorts();
    unsigned mainValue = MainSourceValue();
    if (mainValue != autoValue_ && (curMainSource_ == nullptr || curMainSource_->GetVideoPort() != mainValue)) {
        PortInfo* port = ZOrizaDevice::GetPortIn(mainValue);
        FixCurDeviceStreamState(DEVICE_VIDEO_SOURCE, port);
        OccupyPortInfo(State(WIRED_SOURCE_STATE_MAIN), port, true);
    }
    unsigned auxValue = static_cast<unsigned>(MediaConfigGetIntValue(WIRED_SOURCE_AUX_KEY));
    if (auxValue != autoValue_ && (curAuxSource_ == nullptr || curAuxSource_->GetVideoPort() != auxValue)) {
        PortInfo* port = ZOrizaDevice::GetPortIn(auxValue);
        FixCurDeviceStreamState(DEVICE_PRESENTATION_SOURCE, port);
        OccupyPortInfo(State(WIRED_SOURCE_STATE_AUX), port, true);
    }
    UpdateSourceTableByPolicy(true);
}

void WiredSourceManager::UpdateAutoSourceList(MediaDeviceType type)
{
    if (MainSourceValue() == autoValue_ &&
        static_cast<unsigned>(MediaConfigGetIntValue(WIRED_SOURCE_AUX_KEY)) == autoValue_) {
        NotifyWiredSourceChange(type);
    }
}

void WiredSourceManager::ReleaseCurDevice(PortInfo::StreamState state, PortInfo* port)
{
    DropVanishedPorts();
    OccupyPortInfo(state, port, false);
    UpdateSourceTableByPolicy(true);
}

void WiredSourceManager::SetObserverPriority(unsigned deviceId)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        WS_LOG(LEVEL_ERROR, "get MediaDevice failed, devid:0x%x", deviceId);
        return;
    }
    uint32_t streamType = StreamTypeOf(*port);
    switch (streamType) {
    case 0:
    case 2:
    case 4:
    case 6:
        ModifyFlexPriority(DEVICE_VIDEO_SOURCE, 2);
        ModifyFlexPriority(DEVICE_PRESENTATION_SOURCE, 1);
        break;
    case 1:
    case 5:
    case 7:
        ModifyFlexPriority(DEVICE_PRESENTATION_SOURCE, 2);
        ModifyFlexPriority(DEVICE_VIDEO_SOURCE, 1);
        break;
    default:
        WS_LOG(LEVEL_ERROR, "no support streamtype %d", static_cast<int>(streamType));
        break;
    }
}

/* The subject's pattern: its lock held, a copy of the ordered list walked;
 * only device-notify observers are called. */
template <class Call> void WiredSourceManager::ForEachDeviceNotify(Call call)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOriza>::GetLock());
    ForEachObserver<MediaDeviceNotify>([&call](MediaDeviceNotify& notify) {
        if (notify.GetObserverType() == kDeviceNotifyObserverType) {
            call(notify);
        }
    });
}

void WiredSourceManager::OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state)
{
    SetObserverPriority(deviceId);
    ForEachDeviceNotify([&](MediaDeviceNotify& notify) { notify.OnDevPlugin(media, deviceId, state); });
}

void WiredSourceManager::OnDevResolution(ZOriza& media, unsigned deviceId,
                                         std::pair<MediaResolution, unsigned> format)
{
    SetObserverPriority(deviceId);
    ForEachDeviceNotify([&](MediaDeviceNotify& notify) { notify.OnDevResolution(media, deviceId, format); });
}

void WiredSourceManager::NotifyWiredSourceChange(MediaDeviceType type)
{
    ForEachDeviceNotify([type](MediaDeviceNotify& notify) { notify.OnWiredSourceChange(type); });
}

void WiredSourceManager::NotifyWiredSourceListChange(MediaDeviceType type)
{
    ForEachDeviceNotify([type](MediaDeviceNotify& notify) { notify.OnWireSourceListChange(type); });
}

std::string WiredSourceManager::PrintDeviceInfo()
{
    DropVanishedPorts();
    if (curMainSource_ == nullptr || curAuxSource_ == nullptr) {
        return std::string();
    }
    char head[kPrintLineSize];
    if (sprintf_s(head, sizeof(head),
                  "curMainSource: %-20s deviceId:  0x%-8x\ncurAuxSource: %-20s deviceId:  0x%-8x\n",
                  curMainSource_->GetDeviceName().c_str(), curMainSource_->GetDeviceId(),
                  curAuxSource_->GetDeviceName().c_str(), curAuxSource_->GetDeviceId()) < 0) {
        return "Get device Info failed!";
    }
    std::string out = head;
    for (const SourceEntry& entry : sourceTable_) {
        if (entry.port == nullptr) {
            continue;
        }
        char line[kPrintLineSize];
        if (sprintf_s(line, sizeof(line),
                      "deviceName: %-20s avaliableDevice: %-8x streamState: %-8x streamType: %-8x\n",
                      entry.port->GetDeviceName().c_str(), entry.availability,
                      static_cast<unsigned>(entry.port->GetStreamState()), StreamTypeOf(*entry.port)) < 0) {
            out += "sprintf_s error\n";
            continue;
        }
        out += line;
    }
    return out;
}

int WiredSourceLoader::WireSourceModuleLoad(ModuleInterface::LoadInf* load)
{
    if (load == nullptr || Media::GetRegisterMedia(DEVICE_WIRED_SOURCE) != nullptr) {
        return -1;
    }
    WiredSourceManager* manager = new (std::nothrow) WiredSourceManager();
    if (manager == nullptr) {
        WS_LOG(LEVEL_ERROR, "create WiredSourceManager failed.");
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    load->types.push_back(static_cast<int>(DEVICE_WIRED_SOURCE));
    return 0;
}

void WiredSourceLoader::WireSourceModuleUnload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    WS_LOG(LEVEL_INFO, "DEVICE_WIRED_SOUCE deregister success.");
}
