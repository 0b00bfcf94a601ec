/*
 * PortInfo: field defaults, configuration keys, stream-state bits and the
 * reader of the device-info JSON text.
 */
#include "port_info.h"

#include "media.h"
#include "media_json.h"

PortInfo::PortInfo(unsigned deviceId)
    : deviceType_(MediaGetDeviceTypeById(deviceId)), deviceId_(deviceId), configKeys_(PORT_INFO_CONFIG_KEYS)
{
}

void PortInfo::SetFormat(const Format& format)
{
    resolution_ = format.first;
    frameRate_ = format.second;
}

void PortInfo::SetPosition(unsigned x, unsigned y)
{
    positionX_ = x;
    positionY_ = y;
}

void PortInfo::SetConfigKey(ConfigType type, std::string key)
{
    if (type >= 0 && type < PORT_INFO_CONFIG_KEYS) {
        configKeys_[static_cast<size_t>(type)].first = std::move(key);
    }
}

void PortInfo::SetConfigValue(ConfigType type, int value)
{
    if (type >= 0 && type < PORT_INFO_CONFIG_KEYS) {
        configKeys_[static_cast<size_t>(type)].second = value;
    }
}

std::pair<std::string, int> PortInfo::GetConfigValueKey(ConfigType type) const
{
    if (type >= 0 && type < PORT_INFO_CONFIG_KEYS) {
        return configKeys_[static_cast<size_t>(type)];
    }
    return std::make_pair(std::string(), 0);
}

void PortInfo::SetStreamState(StreamState bits, bool on)
{
    if (!on) {
        streamState_ = static_cast<StreamState>(streamState_ & ~static_cast<uint32_t>(bits));
    } else if (streamState_ == 0) {
        streamState_ = bits;
    }
}

void PortInfo::DeserializeColorSpace(const MediaJson& json)
{
    if (json.IsMember("colorSpace")) {
        colorSpace_ = json["colorSpace"].AsInt();
    }
}

void PortInfo::UpdateDeviceInfo(const std::string& text)
{
    MediaJson parsed;
    if (GetJsonValue(text, parsed) != 0) {
        parsed = MediaJson(); /* reads as an empty object */
    }
    const MediaJson& json = parsed;
    auto readU = [&json](const char* name, uint32_t& field) {
        if (json.IsMember(name)) {
            field = json[name].AsUInt();
        }
    };
    auto readB = [&json](const char* name, bool& field) {
        if (json.IsMember(name)) {
            field = json[name].AsBool();
        }
    };

    readU("videoPort", videoPort_);
    if (json.IsMember("deviceName")) {
        deviceName_ = deviceType_ == MEDIA_DEVICE_TYPE_WIRELESS ? std::string("WIRELESS") : json["deviceName"].AsString();
    }
    if (json.IsMember("groupName")) {
        groupName_ = json["groupName"].AsString();
    }
    readB("isSlavePort", isSlavePort_);
    readU("PCIEPort", pciePort_);
    readB("needNotify", needNotify_);
    readB("isSupportDisable", supportDisable_);
    readU("cameraDeviceType", cameraDeviceType_);
    if (json.IsMember("linkState")) {
        linkState_ = static_cast<LinkState>(json["linkState"].AsUInt());
    }
    if (json.IsMember("format")) {
        const MediaJson& format = json["format"];
        resolution_.width = format["width"].AsUInt();
        resolution_.height = format["height"].AsUInt();
        resolution_.reserved = 0;
        resolution_.isProgressive = format["isProgressive"].AsBool();
        frameRate_ = format["fps"].AsUInt();
        positionX_ = format["x"].AsUInt();
        positionY_ = format["y"].AsUInt();
    }
    if (json.IsMember("streamType")) {
        streamType_ = static_cast<StreamType>(json["streamType"].AsUInt());
    }
    readU("mutexGroup", groupId_);
    if (json.IsMember("capbility")) {
        capability_.clear();
        const MediaJson& list = json["capbility"];
        for (uint32_t i = 0; i < list.Size(); i++) {
            const MediaJson& item = list[static_cast<int32_t>(i)];
            MediaResolution resolution;
            resolution.width = item["width"].AsUInt();
            resolution.height = item["height"].AsUInt();
            resolution.isProgressive = item["isProgressive"].AsBool();
            capability_.emplace_back(resolution, item["fps"].AsUInt());
        }
    }
    ctrlCapability_.clear();
    if (json.IsMember("ctrlParamNum")) {
        ctrlParamNum_ = json["ctrlParamNum"].AsUInt();
        if (json.IsMember("ctrlParamType")) {
            ctrlParamType_ = json["ctrlParamType"].AsUInt();
            if (json.IsMember("ctrlParam")) {
                const MediaJson& list = json["ctrlParam"];
                for (uint32_t i = 0; i < list.Size(); i++) {
                    const MediaJson& item = list[static_cast<int32_t>(i)];
                    CtrlParam param;
                    param.paramName = item["paramName"].AsString();
                    param.option = item["option"].AsString();
                    param.defaultValue = item["defaultValue"].AsUInt();
                    ctrlCapability_.push_back(param);
                }
            }
        }
    }
    if (json.IsMember("camCtrlPortType")) {
        camCtrlPortType_ = json["camCtrlPortType"].AsInt();
    }
    readU("camCtrlPortNum", camCtrlPortNum_);
    readB("isSupportOpenness", supportOpenness_);
    readU("camModuleType", camModuleType_);
    readB("isSupportPrivacyCover", supportPrivacyCover_);
    if (json.IsMember("camCtrlPortCap")) {
        camCtrlPortCap_.clear();
        const MediaJson& list = json["camCtrlPortCap"];
        for (uint32_t i = 0; i < list.Size(); i++) {
            const MediaJson& item = list[static_cast<int32_t>(i)];
            MediaCamCtrlPortCap cap;
            cap.portId = item["portId"].AsUInt();
            cap.camCtrlType = item["camCtrlType"].AsInt();
            cap.portName = item["portName"].AsString();
            camCtrlPortCap_.push_back(cap);
        }
    }
    readB("isSupportGUI", supportGui_);
    readU("displayCap", voDisplayCap_);
    readB("isSupportDestroyHWC", supportDestroyHwc_);
    readU("ptzfCap", ptzfCap_);
    readB("isSupportCursorCaptrue", supportCursorCapture_);
    readU("videoPortType", videoPortType_);
}
