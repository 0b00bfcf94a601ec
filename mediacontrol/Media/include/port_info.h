/*
 * PortInfo: one port of a device (ids, link state, format, capabilities,
 * camera-control capabilities, configuration keys). Devices own their port
 * records; UpdateDeviceInfo reads the device-info JSON that the device and
 * video engines send.
 */
#ifndef PORT_INFO_H
#define PORT_INFO_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "nuvi_base.h"

class MediaJson;
class ZOrizaControl;

struct MediaResolution {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reserved = 0; /* only copied */
    bool isProgressive = true;
};

#define MEDIA_DEVICE_TYPE_WIRELESS 0x1120000u
#define PORT_INFO_CONFIG_KEYS 10

class NUVI_API PortInfo {
public:
    struct CtrlParam {
        std::string paramName;
        std::string option;
        uint32_t defaultValue = 0;
    };
    struct MediaCamCtrlPortCap {
        uint32_t portId = 0;
        int32_t camCtrlType = 0;
        std::string portName;
    };
    enum ConfigType : int32_t {};
    /* Values are the device modules'. */
    enum LinkState : uint32_t {};
    enum StreamType : uint32_t {};
    enum StreamState : uint32_t {}; /* a set of bits */
    enum Availability : uint32_t {};

    typedef std::pair<MediaResolution, unsigned int> Format;

    explicit PortInfo(unsigned deviceId);

    unsigned GetDeviceType() const { return deviceType_; }
    unsigned GetDeviceId() const { return deviceId_; }
    unsigned GetVideoPort() const { return videoPort_; }
    std::string GetDeviceName() const { return deviceName_; }
    bool IsSlavePort() const { return isSlavePort_; }
    unsigned GetPCIEPort() const { return pciePort_; }
    bool IsNeedNotify() const { return needNotify_; }
    void SetIsOutput(bool on) { isOutputPort_ = on; }
    bool IsOutPutPort() const { return isOutputPort_; }
    void SetLinkState(const LinkState& state) { linkState_ = state; }
    LinkState GetLinkState() const { return linkState_; }
    void SetFormat(const Format& format);
    Format GetFormat() const { return Format(resolution_, frameRate_); }
    void SetPosition(unsigned x, unsigned y);
    std::pair<unsigned, unsigned> GetPosition() const { return std::make_pair(positionX_, positionY_); }
    void SetEngineNo(unsigned engine) { engineNo_ = static_cast<int32_t>(engine); }
    int GetEngineNo() const { return engineNo_; }
    void SetVirtualFormat(const MediaResolution& format) { virtualFormat_ = format; }
    MediaResolution GetVirtualFormat() const { return virtualFormat_; }
    void SetStreamType(const StreamType& type) { streamType_ = type; }
    StreamType GetStreamType() const { return streamType_; }
    void SetGroupId(const unsigned& id) { groupId_ = id; }
    unsigned GetGroupId() const { return groupId_; }
    std::string GetGroupName() const { return groupName_; }
    void SetColorSpace(int space) { colorSpace_ = space; }
    int GetColorSpace() const { return colorSpace_; }
    void SetMutexGroupId(unsigned id) { mutexGroupId_ = id; }
    unsigned GetMutexGroupId() const { return mutexGroupId_; }
    void SetVoDisplayCap(unsigned cap) { voDisplayCap_ = cap; }
    unsigned GetVoDisplayCap() const { return voDisplayCap_; }
    void SetIsSupportCursorCaptrueCap(unsigned cap) { supportCursorCapture_ = cap != 0; }
    bool GetIsSupportCursorCaptrue() const { return supportCursorCapture_; }
    void SetVideoPortType(unsigned type) { videoPortType_ = type; }
    unsigned GetVideoPortType() const { return videoPortType_; }
    void SetIsSupportDestroyHWC(bool on) { supportDestroyHwc_ = on; }
    bool GetIsSupportDestroyHWC() const { return supportDestroyHwc_; }
    void SetPtzfCap(unsigned cap) { ptzfCap_ = cap; }
    unsigned GetPtzfCap() const { return ptzfCap_; }
    void SetIsSupportGUI(bool on) { supportGui_ = on; }
    bool GetIsSupportGUI() const { return supportGui_; }
    void Enable(bool on) { enabled_ = on; }
    bool GetIsEnable() const { return enabled_; }
    void SetLogicLinkState(int state) { logicLinkState_ = state; }
    int GetLogicLinkState() const { return logicLinkState_; }
    void SetScreenId(unsigned id) { screenId_ = id; }
    unsigned GetScreenId() const { return screenId_; }
    void SetCamModuleType(unsigned type) { camModuleType_ = type; }
    unsigned GetCamModuleType() const { return camModuleType_; }
    void SetIsSupportPrivacyCover(bool on) { supportPrivacyCover_ = on; }
    bool GetIsSupportPrivacyCover() const { return supportPrivacyCover_; }
    void RegisterController(ZOrizaControl& control) { controller_ = &control; }
    void DeRegisterController() { controller_ = nullptr; }
    ZOrizaControl* GetController() const { return controller_; }
    bool GetIsSupportDisable() const { return supportDisable_; }
    unsigned GetCameraDeviceType() const { return cameraDeviceType_; }
    bool GetSupportOpenness() const { return supportOpenness_; }
    unsigned GetCtrlParamType() const { return ctrlParamType_; }
    unsigned GetCtrlParamNum() const { return ctrlParamNum_; }
    int GetCamCtrlPortType() const { return camCtrlPortType_; }
    unsigned GetCamCtrlPortNum() const { return camCtrlPortNum_; }
    std::vector<Format> GetCapability() const { return capability_; }
    std::vector<CtrlParam> GetCtrlCapability() const { return ctrlCapability_; }
    std::vector<MediaCamCtrlPortCap> GetCamCtrlPortCap() const { return camCtrlPortCap_; }

    /* Types outside 0..9 are ignored; the getter then gives ("", 0). */
    void SetConfigKey(ConfigType type, std::string key);
    void SetConfigValue(ConfigType type, int value);
    std::pair<std::string, int> GetConfigValueKey(ConfigType type) const;

    /* on false clears bits; on true sets the state to bits only when it is 0. */
    void SetStreamState(StreamState bits, bool on);
    StreamState GetStreamState() const { return streamState_; }

    /* Text that does not parse reads as an empty object. */
    void UpdateDeviceInfo(const std::string& json);
    void DeserializeColorSpace(const MediaJson& json);

private:
    uint32_t deviceType_;
    uint32_t videoPort_ = 0;
    uint32_t deviceId_;
    bool isSlavePort_ = false;
    uint32_t pciePort_ = 0;
    bool needNotify_ = true;
    bool isOutputPort_ = false;
    LinkState linkState_ = LinkState(0);
    MediaResolution resolution_;
    uint32_t positionX_ = 0;
    uint32_t positionY_ = 0;
    uint32_t frameRate_ = 0;
    std::string deviceName_;
    StreamType streamType_ = StreamType(3);
    uint32_t groupId_ = 0;
    int32_t colorSpace_ = 0;
    std::vector<Format> capability_;
    std::vector<CtrlParam> ctrlCapability_;
    uint32_t ctrlParamType_ = 0;
    uint32_t ctrlParamNum_ = 0;
    uint32_t camCtrlPortNum_ = 0;
    int32_t camCtrlPortType_ = 0;
    std::vector<MediaCamCtrlPortCap> camCtrlPortCap_;
    uint32_t ptzfCap_ = 0;
    bool supportOpenness_ = false;
    ZOrizaControl* controller_ = nullptr;
    std::string groupName_;
    std::vector<std::pair<std::string, int32_t>> configKeys_;
    StreamState streamState_ = StreamState(0);
    uint32_t mutexGroupId_ = 0;
    int32_t logicLinkState_ = 1;
    bool supportGui_ = false;
    uint32_t voDisplayCap_ = 0;
    MediaResolution virtualFormat_;
    bool supportDestroyHwc_ = false;
    bool supportDisable_ = false;
    bool enabled_ = true;
    uint32_t cameraDeviceType_ = 0;
    uint32_t screenId_ = 0xFFFFFFFFu;
    uint32_t camModuleType_ = 0;
    bool supportCursorCapture_ = false;
    int32_t engineNo_ = -1;
    bool supportPrivacyCover_ = false;
    uint32_t videoPortType_ = 0;
};

#endif /* PORT_INFO_H */
