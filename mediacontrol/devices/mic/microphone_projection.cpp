/*
 * Inputs that arrive through projection hardware: capture devices of HDMI
 * and Type-C inputs, whose abnormal audio situation is reported once per
 * plug, and the virtual speakerphone "NuviSpeakerphone", connected to the
 * local loop-back only while it is linked and a shown and permitted Type-C
 * or OPS input exists.
 */
#include "microphone_manager.h"

#include <list>

#include "media_capability.h"
#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_utils.h"
#include "nuvi_audio.h"

#define MIC_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MicrophoneManager", __LINE__, __VA_ARGS__)

namespace {

const int kLocalDisplayStreamType = 0x41A0000;
const unsigned kOutputModeReportOnly = 3;

std::list<PortInfo*> PortsOf(MediaDeviceType type)
{
    auto* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(static_cast<int>(type)));
    return device != nullptr ? device->GetDevicePort() : std::list<PortInfo*>();
}

} // namespace

/* ---- projection inputs ---- */

void MicrophoneManager::InitProjectionDevPlugStatus()
{
    std::list<PortInfo*> ports;
    if (ZOriza::GetMedia(static_cast<int>(DEVICE_HDMI_IN)) == nullptr) {
        MIC_LOG(LEVEL_ERROR, "get hdmiDevice error");
    } else {
        ports = PortsOf(DEVICE_HDMI_IN);
    }
    if (ZOriza::GetMedia(static_cast<int>(DEVICE_TYPE_C)) == nullptr) {
        MIC_LOG(LEVEL_ERROR, "get typecDevice error");
    } else {
        ports.splice(ports.end(), PortsOf(DEVICE_TYPE_C));
    }
    for (auto& entry : mics_) {
        MicInfo& info = entry.second;
        for (PortInfo* port : ports) {
            if (port == nullptr || port->GetDeviceName() != info.deviceName) {
                continue;
            }
            info.projPlugState = static_cast<uint32_t>(port->GetLinkState());
            info.abnormalReported = info.projPlugState != 0 ? 1 : 0;
            info.isProjectionDevice = true;
            MIC_LOG(LEVEL_INFO, "set projDevPlugState %s plugState=%u", info.deviceName.c_str(), info.projPlugState);
        }
    }
}

void MicrophoneManager::OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state)
{
    const unsigned type = static_cast<unsigned>(media.Type());
    if (type == DEVICE_HDMI_IN || type == DEVICE_TYPE_C) {
        OnProjecttionDevPlugin(media, deviceId, state);
    }
}

void MicrophoneManager::OnProjecttionDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state)
{
    if (MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(&media) == nullptr) {
        MIC_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", media.Type());
        return;
    }
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        MIC_LOG(LEVEL_ERROR, "get GetDeviceInfo failed, deviceId:%d", static_cast<int>(deviceId));
        return;
    }
    const std::string name = port->GetDeviceName();
    for (auto& entry : mics_) {
        if (entry.second.deviceName == name) {
            entry.second.projPlugState = static_cast<uint32_t>(state);
            entry.second.abnormalReported = 0;
            entry.second.isProjectionDevice = true;
            return;
        }
    }
    MIC_LOG(LEVEL_ERROR, "plug Not found %#x %s", deviceId, name.c_str());
}

bool MicrophoneManager::CheckProjectionDevIsPlugIn(const std::string& name) const
{
    for (const auto& entry : mics_) {
        const MicInfo& info = entry.second;
        if (info.deviceName == name &&
            !(info.isProjectionDevice && info.projPlugState != 0 && info.abnormalReported != 0)) {
            return true;
        }
    }
    return false;
}

void MicrophoneManager::SetProjecttionDevNotify(const std::string& name, uint8_t value)
{
    for (auto& entry : mics_) {
        MicInfo& info = entry.second;
        if (info.deviceName == name && info.isProjectionDevice) {
            if (info.projPlugState == 1) {
                info.abnormalReported = value;
            }
            return;
        }
    }
}

bool MicrophoneManager::IsVideoSourceDevice(const std::string& name) const
{
    auto* source = MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
        ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE)));
    if (source == nullptr) {
        MIC_LOG(LEVEL_ERROR, "no such media, DEVICE_VIDEO_SOURCE");
        return false;
    }
    PortInfo* port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MIC_LOG(LEVEL_ERROR, "no video source");
        return false;
    }
    return port->GetDeviceName() == name;
}

void MicrophoneManager::OnProjectionDeviceStatusChange(unsigned state, unsigned deviceId, const std::string& name)
{
    auto* speaker =
        MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER)));
    if (speaker == nullptr) {
        MIC_LOG(LEVEL_ERROR, "no such media, DEVICE_SPEAKER");
        return;
    }
    unsigned hdmiConnectState = 0;
    for (const auto& entry : speaker->GetSpeakerInfo()) {
        if (entry.second.audioDevType == 1) {
            hdmiConnectState = entry.second.plugStatus;
        }
    }
    const unsigned policy = static_cast<unsigned>(MediaConfigGetIntValue("MEDIACTRL.VO.DOUBLESCREENPOLICY"));
    const unsigned opsMode = static_cast<unsigned>(MediaConfigGetIntValue("DEVM.OPS.USEMODE"));
    const bool plugIn = CheckProjectionDevIsPlugIn(name);
    const bool isSource = IsVideoSourceDevice(name);
    MIC_LOG(LEVEL_DEBUG,
            "DOUBLESCREENPOLICY:%u,m_audioOutputMode:%u,linkState:%u,hdmiConnectState:%u opsMode=%u checkIsPlugIn=%u "
            "checkIsvieoSouce:%d",
            policy, outputMode_, state, hdmiConnectState, opsMode, plugIn ? 1u : 0u, isSource ? 1 : 0);
    if (state == 0 || policy != 1 || !plugIn || hdmiConnectState != 1) {
        return;
    }
    const int32_t abnormalType = MediaGetCapability("config_audio_output");
    if (abnormalType != 1 || opsMode == 0 || isSource) {
        return;
    }
    if (outputMode_ == kOutputModeReportOnly) {
        MediaAudioReportToGavlet(name.c_str(), false);
        return;
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["plugStatus"] = MediaJson(state);
    json["abnormalType"] = MediaJson(static_cast<int>(abnormalType));
    SetProjecttionDevNotify(name, static_cast<uint8_t>(abnormalType));
    const std::string text = json.ToStyledString();
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr) {
            notify->OnMicPlugStateNotify(0, text);
        }
    }
    MediaAudioReportToGavlet(name.c_str(), true);
}

unsigned MicrophoneManager::GetAvailableVirtualMicPortId(unsigned int deviceId)
{
    auto it = mics_.find(deviceId);
    if (it == mics_.end() || (it->second.deviceName != "NuviDovi" && it->second.deviceName != "Pontivar")) {
        return MIC_INVALID_ID;
    }
    return it->second.portId;
}

/* ---- virtual speakerphone ---- */

void MicrophoneManager::OnDeviceInitialized()
{
    if (initialized_) {
        MIC_LOG(LEVEL_INFO, "No need initialized.");
        return;
    }
    initialized_ = true;
    if (ZOriza::GetMedia(static_cast<int>(DEVICE_TYPE_C)) == nullptr) {
        MIC_LOG(LEVEL_ERROR, "can not support device type-c");
        return;
    }
    for (PortInfo* port : PortsOf(DEVICE_TYPE_C)) {
        if (port != nullptr) {
            lumo_.devices[static_cast<int32_t>(port->GetDeviceId())] = LumoAudioDeviceInfo();
        }
    }
    if (ZOriza::GetMedia(static_cast<int>(DEVICE_OPS_IN)) == nullptr) {
        MIC_LOG(LEVEL_ERROR, "can not support device ops");
        return;
    }
    for (PortInfo* port : PortsOf(DEVICE_OPS_IN)) {
        if (port != nullptr) {
            lumo_.devices[static_cast<int32_t>(port->GetDeviceId())] = LumoAudioDeviceInfo();
        }
    }
}

unsigned MicrophoneManager::SwitchLumoAudio(int type, unsigned int deviceId, bool state)
{
    const unsigned deviceType = MediaGetDeviceTypeById(deviceId);
    if (deviceType != DEVICE_TYPE_C && deviceType != DEVICE_OPS_IN) {
        MIC_LOG(LEVEL_ERROR, "type[%#x] isn't LumoAduioType", deviceType);
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "SwitchLumoAudio type[%#x], deviceId[%#x], state[%d]", static_cast<unsigned>(type), deviceId,
            state ? 1 : 0);
    const int32_t key = static_cast<int32_t>(deviceId);
    if (type == kLocalDisplayStreamType) {
        lumo_.devices[key].showing = state ? 1 : 0;
    } else if (static_cast<unsigned>(type) == DEVICE_UVC_OUT) {
        if (!state) {
            for (auto& entry : lumo_.devices) {
                entry.second.permission = 0;
            }
        }
        lumo_.devices[key].permission = state ? 1 : 0;
    }
    return TriggerLumoAudioUpdate();
}

void LumoAudioState::TrigerUpdate()
{
    for (const auto& entry : devices) {
        if (entry.second.IsAvailable()) {
            chosen = entry.first;
            enabled = linked;
            return;
        }
    }
    enabled = 0;
}

unsigned MicrophoneManager::TriggerLumoAudioUpdate()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    const uint8_t oldEnabled = lumo_.enabled;
    const int32_t oldChosen = lumo_.chosen;
    lumo_.TrigerUpdate();
    if (oldEnabled == lumo_.enabled && oldChosen == lumo_.chosen) {
        MIC_LOG(LEVEL_INFO, "old state[%d], new state[%d],old deviceId[%#x], new deviceId[%#x]",
                static_cast<int>(oldEnabled), static_cast<int>(lumo_.enabled), static_cast<unsigned>(oldChosen),
                static_cast<unsigned>(lumo_.chosen));
        return 0;
    }
    const unsigned port = GetPortId(MIC_NAME_SPEAKERPHONE);
    if (port == MIC_INVALID_ID) {
        return MIC_FAIL;
    }
    const bool enable = lumo_.enabled != 0;
    const u32 ret = enable ? NuviAudioStreamConnect(port, 0) : NuviAudioStreamDisconnect(port, 0);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "%s lumo audio[%x] failed! ret = %d", enable ? "enable" : "disable", port,
                static_cast<int>(ret));
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "%s lumo audio[%x]", enable ? "enable" : "disable", port);
    return 0;
}
