/*
 * MediaDevice: port records of a device manager, the process-wide port
 * list, plug/resolution/configuration events and the device JSON.
 */
#include "media_device.h"

#include <stdlib.h>

#include <algorithm>
#include <new>

#include "media_control.h"
#include "media_json.h"
#include "media_logger.h"
#include "secbnd.h"

std::list<PortInfo*> MediaDevice::g_RegisterInfo;

PortInfo* ZOrizaDevice::GetDeviceInfo(unsigned deviceId) { return MediaDevice::GetRegisterDeviceInfo(deviceId); }
PortInfo* ZOrizaDevice::GetPortIn(unsigned videoPort) { return MediaDevice::GetRegisterPortIn(videoPort); }
PortInfo* ZOrizaDevice::GetPortOut(unsigned videoPort) { return MediaDevice::GetRegisterPortOut(videoPort); }

MediaDevice::MediaDevice(int id, const std::string& name) : Media(id, name) {}

MediaDevice::~MediaDevice()
{
    for (PortInfo* port : ports_) {
        auto it = std::find(g_RegisterInfo.begin(), g_RegisterInfo.end(), port);
        if (it != g_RegisterInfo.end()) {
            g_RegisterInfo.erase(it);
        }
        delete port;
    }
    ports_.clear();
}

MediaInterface::AsInterface* MediaDevice::DeviceInterface() { return static_cast<ZOrizaDevice*>(this); }

std::list<PortInfo*> MediaDevice::GetDevicePort() const { return ports_; }

PortInfo* MediaDevice::GetDevicePortById(unsigned deviceId) const
{
    for (PortInfo* port : ports_) {
        if (port != nullptr && port->GetDeviceId() == deviceId) {
            return port;
        }
    }
    return nullptr;
}

PortInfo* MediaDevice::GetDevicePortByVideo(unsigned videoPort) const
{
    for (PortInfo* port : ports_) {
        if (port != nullptr && port->GetVideoPort() == videoPort) {
            return port;
        }
    }
    return nullptr;
}

void MediaDevice::RefreshInfo() {}
void MediaDevice::OnChipInitialized() {}
void MediaDevice::OnRecvErrorEvent(unsigned, unsigned) {}
std::string MediaDevice::SerializeInfo(unsigned) { return std::string(); }
std::string MediaDevice::SerializeVideoInfo(unsigned long) { return std::string(); }
std::string MediaDevice::SerializePluginInfo(unsigned long) { return std::string(); }
std::string MediaDevice::SerializeResolutionInfo(unsigned long) { return std::string(); }
std::string MediaDevice::SerializePluginNotifyInfo(unsigned) { return std::string(); }
std::string MediaDevice::SerializeResolutionNotifyInfo(unsigned) { return std::string(); }
void MediaDevice::OnLinkStateNotify(PortInfo&) {}
void MediaDevice::OnResolutionNotify(PortInfo&) {}
void MediaDevice::OnConfigNotify(PortInfo&, unsigned) {}
void MediaDevice::OnLinkStateChange(PortInfo&) {}
void MediaDevice::OnResolutionChange(PortInfo&) {}
void MediaDevice::ListenConfig(PortInfo&) {}
int MediaDevice::GetConfigVideoPort(std::string) { return -1; }
void MediaDevice::UpdateConfigValue(PortInfo&, std::string, unsigned&) {}
void MediaDevice::UpdateConfigValue(PortInfo&) {}
void MediaDevice::InitDevice() {}
bool MediaDevice::IsVideoTypeMatch(int) { return false; }

unsigned MediaDevice::GenerateDeviceId(unsigned index, int)
{
    return static_cast<unsigned>(Type()) | (index << 8);
}

PortInfo* MediaDevice::AddDevicePort(unsigned deviceId)
{
    PortInfo* port = new (std::nothrow) PortInfo(deviceId);
    if (port == nullptr) {
        return nullptr;
    }
    ports_.push_back(port);
    g_RegisterInfo.push_back(port);
    return port;
}

unsigned MediaDevice::DeserializeVideoPort(const std::string& text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return MEDIA_CONFIG_PORT_INVALID;
    }
    const MediaJson& root = json;
    if (!root.IsMember("videoPort")) {
        return MEDIA_CONFIG_PORT_INVALID;
    }
    return root["videoPort"].AsUInt();
}

PortInfo* MediaDevice::GetDevicePort(const std::string& json)
{
    return GetDevicePortByVideo(DeserializeVideoPort(json));
}

void MediaDevice::ClearControllerInfo(MediaControl& control)
{
    PortInfo* port = GetDevicePortById(control.GetDeviceId());
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "ClearControllerInfo", "MediaDevice", __LINE__,
                              "controller doesn't have portInfo, id[%u]", control.GetDeviceId());
        return;
    }
    port->DeRegisterController();
}

unsigned MediaDevice::ConfigPortNumber(const std::string& key, const std::string& prefix, const char* function)
{
    size_t prefixLength = prefix.size();
    if (key.size() <= prefixLength) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, function, "MediaDevice", __LINE__, "key[%s] has wrong length",
                              key.c_str());
        return MEDIA_CONFIG_PORT_INVALID;
    }
    std::string number = key.substr(prefixLength);
    number = number.substr(0, number.find('.'));
    /* text that is no number gives 0; an overflowing one reads as too large */
    unsigned long value = strtoul(number.c_str(), nullptr, 10);
    if (value > MEDIA_CONFIG_PORT_MAX) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, function, "MediaDevice", __LINE__, "wrong phyPort[%u]",
                              static_cast<unsigned>(std::min<unsigned long>(value, 0xFFFFFFFFul)));
        return MEDIA_CONFIG_PORT_INVALID;
    }
    return static_cast<unsigned>(value);
}

unsigned MediaDevice::GetConfigViVideoPort(const std::string& key)
{
    return ConfigPortNumber(key, viPortPrefix_, "GetConfigViVideoPort");
}

unsigned MediaDevice::GetConfigVoVideoPort(const std::string& key)
{
    return ConfigPortNumber(key, voPortPrefix_, "GetConfigVoVideoPort");
}

PortInfo* MediaDevice::GetRegisterDeviceInfo(unsigned deviceId)
{
    for (PortInfo* port : g_RegisterInfo) {
        if (port->GetDeviceId() == deviceId) {
            return port;
        }
    }
    return nullptr;
}

PortInfo* MediaDevice::GetRegisterPortIn(unsigned videoPort)
{
    for (PortInfo* port : g_RegisterInfo) {
        if (port->GetVideoPort() == videoPort && !port->IsOutPutPort()) {
            return port;
        }
    }
    return nullptr;
}

PortInfo* MediaDevice::GetRegisterPortOut(unsigned videoPort)
{
    for (PortInfo* port : g_RegisterInfo) {
        if (port->GetVideoPort() == videoPort && port->IsOutPutPort()) {
            return port;
        }
    }
    return nullptr;
}

void MediaDevice::RecvPluginEvent(unsigned long event)
{
    std::string text = SerializePluginInfo(event);
    PortInfo* port = GetDevicePort(text);
    if (port == nullptr) {
        return;
    }
    port->UpdateDeviceInfo(text);
    OnLinkStateChange(*port);
    OnLinkStateNotify(*port);
}

void MediaDevice::RecvResolutionEvent(unsigned long event)
{
    std::string text = SerializeResolutionInfo(event);
    PortInfo* port = GetDevicePort(text);
    if (port == nullptr) {
        return;
    }
    port->UpdateDeviceInfo(text);
    OnResolutionChange(*port);
    OnResolutionNotify(*port);
}

void MediaDevice::OnValueChange(std::string key, std::string value)
{
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "OnValueChange", "MediaDevice", __LINE__,
                          "%s receives config, key[%s]-value[%s]", Name().c_str(), key.c_str(), value.c_str());
    int videoPort = GetConfigVideoPort(key);
    PortInfo* port = GetDevicePortByVideo(static_cast<unsigned>(videoPort));
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "OnValueChange", "MediaDevice", __LINE__,
                              "%s doesn't find this videoPort[%u]", Name().c_str(), static_cast<unsigned>(videoPort));
        return;
    }
    unsigned mask = 0;
    UpdateConfigValue(*port, key, mask);
    OnConfigNotify(*port, mask);
}

void MediaDevice::OnMultiValueChange(std::vector<std::pair<std::string, std::string>> pairs)
{
    if (pairs.empty()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "OnMultiValueChange", "MediaDevice", __LINE__,
                              "%s gets empty keyValues", Name().c_str());
        return;
    }
    /* each key updates its own port: one mask and one notification per port,
     * ports in the order their first key arrives */
    std::vector<std::pair<PortInfo*, unsigned>> touched;
    for (const auto& pair : pairs) {
        int videoPort = GetConfigVideoPort(pair.first);
        PortInfo* port = GetDevicePortByVideo(static_cast<unsigned>(videoPort));
        if (port == nullptr) {
            MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "OnMultiValueChange", "MediaDevice", __LINE__,
                                  "%s doesn't find this videoPort[%u]", Name().c_str(),
                                  static_cast<unsigned>(videoPort));
            continue;
        }
        MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "OnMultiValueChange", "MediaDevice", __LINE__,
                              "%s receives config, key[%s]-value[%s]", Name().c_str(), pair.first.c_str(),
                              pair.second.c_str());
        auto it = std::find_if(touched.begin(), touched.end(),
                               [port](const std::pair<PortInfo*, unsigned>& t) { return t.first == port; });
        if (it == touched.end()) {
            touched.emplace_back(port, 0u);
            it = touched.end() - 1;
        }
        UpdateConfigValue(*port, pair.first, it->second);
    }
    for (auto& t : touched) {
        OnConfigNotify(*t.first, t.second);
    }
}

std::string MediaDevice::SerializeInfo()
{
    MediaJson json;
    MediaJson& list = json["deviceInfo"]; /* stays null when no port is listed */
    int count = 0;
    for (PortInfo* port : GetDevicePort()) {
        if (port == nullptr || !port->IsNeedNotify()) {
            continue;
        }
        MediaJson item;
        item["deviceId"] = MediaJson(port->GetDeviceId());
        list.Append(item);
        count++;
    }
    json["deviceType"] = MediaJson(Type());
    json["typeName"] = MediaJson(Name());
    json["IOType"] = MediaJson(isOutput_ ? 1 : 0);
    json["mediaType"] = MediaJson(1);
    json["deviceNum"] = MediaJson(count);
    return json.ToStyledString();
}

std::string MediaDevice::PrintDeviceInfo()
{
    std::string out;
    for (PortInfo* port : GetDevicePort()) {
        if (port == nullptr) {
            return "port is nullptr";
        }
        char text[1024];
        PortInfo::Format format = port->GetFormat();
        int n = snprintf_s(text, sizeof(text), sizeof(text) - 1,
                           "name: %-20s\ndeviceId:  0x%-8x phyId: %-10u streamType: %-10u group: %-10u\n"
                           "linkState: %-10d width: %-10u height:     %-10u isProgressive:   %-10u fps:   %-10u\n"
                           "isSlave:   %-10d PCIEPort: %-7u ptzfCap:    %-10u isSupportOpenness: %-10u "
                           "isSupportDisable: %d\n",
                           port->GetDeviceName().c_str(), port->GetDeviceId(), port->GetVideoPort(),
                           static_cast<unsigned>(port->GetStreamType()), port->GetGroupId(),
                           static_cast<int>(port->GetLinkState()), format.first.width, format.first.height,
                           static_cast<unsigned>(format.first.isProgressive), format.second,
                           static_cast<int>(port->IsSlavePort()), port->GetPCIEPort(), port->GetPtzfCap(),
                           static_cast<unsigned>(port->GetSupportOpenness()),
                           static_cast<int>(port->GetIsSupportDisable()));
        if (n < 0) {
            return "Get device Info failed!";
        }
        out += text;
        for (const PortInfo::Format& cap : port->GetCapability()) {
            char line[256];
            if (snprintf_s(line, sizeof(line), sizeof(line) - 1, "capWidth: %-10u capHeight: %-10u capFps: %-10u\n",
                           cap.first.width, cap.first.height, cap.second) < 0) {
                out += "sprintf_s error\n";
            } else {
                out += line;
            }
        }
    }
    return out;
}
