/*
 * MediaDevice: the base of every device manager. A media object that owns
 * its port records, registers them in the process-wide port list, updates a
 * port on plug, resolution and configuration events and describes itself as
 * JSON. ZOrizaDevice is its device interface and offers static lookups of
 * ports across all devices.
 *
 * The port lists have no lock: ports are added and read on the server task.
 */
#ifndef MEDIA_DEVICE_H
#define MEDIA_DEVICE_H

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "media.h"
#include "media_config.h"
#include "port_info.h"
#include "nuvi_base.h"

#define MEDIA_CONFIG_PORT_INVALID 0xFFFFFFFFu
#define MEDIA_CONFIG_PORT_MAX 15u

class NUVI_API ZOrizaDevice : public MediaInterface::AsInterface {
public:
    virtual std::list<PortInfo*> GetDevicePort() const = 0;
    virtual PortInfo* GetDevicePortById(unsigned deviceId) const = 0;
    virtual PortInfo* GetDevicePortByVideo(unsigned videoPort) const = 0;
    virtual void RefreshInfo() = 0;
    virtual void RecvPluginEvent(unsigned long event) = 0;
    virtual void RecvResolutionEvent(unsigned long event) = 0;
    virtual void OnRecvErrorEvent(unsigned first, unsigned second) = 0;
    virtual std::string SerializeInfo() = 0;
    virtual std::string SerializeInfo(unsigned value) = 0;
    virtual std::string SerializePluginNotifyInfo(unsigned value) = 0;
    virtual std::string SerializeResolutionNotifyInfo(unsigned value) = 0;
    virtual void OnChipInitialized() = 0;

    /* From every device's ports: by device id; input or output by video port. */
    static PortInfo* GetDeviceInfo(unsigned deviceId);
    static PortInfo* GetPortIn(unsigned videoPort);
    static PortInfo* GetPortOut(unsigned videoPort);
};

/* Configuration changes of the keys it listens to arrive through its
 * ConfigListener part, on the server task. */
class NUVI_API MediaDevice : public Media, public ZOrizaDevice, public ConfigListener {
public:
    MediaDevice(int id, const std::string& name);
    /* Removes its ports from the process-wide list and deletes them. */
    ~MediaDevice() override;

    MediaInterface::AsInterface* DeviceInterface() override;
    std::string PrintDeviceInfo() override;

    std::list<PortInfo*> GetDevicePort() const override;
    PortInfo* GetDevicePortById(unsigned deviceId) const override;
    PortInfo* GetDevicePortByVideo(unsigned videoPort) const override;
    void RefreshInfo() override;
    void RecvPluginEvent(unsigned long event) override;
    void RecvResolutionEvent(unsigned long event) override;
    std::string SerializeInfo(unsigned value) override;
    std::string SerializeInfo() override;
    void OnChipInitialized() override;
    void OnRecvErrorEvent(unsigned first, unsigned second) override;
    virtual std::string SerializeVideoInfo(unsigned long event);
    virtual std::string SerializePluginInfo(unsigned long event);
    virtual std::string SerializeResolutionInfo(unsigned long event);
    std::string SerializePluginNotifyInfo(unsigned value) override;
    std::string SerializeResolutionNotifyInfo(unsigned value) override;
    virtual void OnLinkStateNotify(PortInfo& port);
    virtual void OnResolutionNotify(PortInfo& port);
    virtual void OnConfigNotify(PortInfo& port, unsigned mask);
    virtual void OnLinkStateChange(PortInfo& port);
    virtual void OnResolutionChange(PortInfo& port);
    virtual void ListenConfig(PortInfo& port);
    void OnValueChange(std::string key, std::string value) override;
    /* Pairs are grouped by the port of each key; each port gets its own mask
     * and one OnConfigNotify. */
    void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> pairs) override;
    virtual int GetConfigVideoPort(std::string key);
    virtual void UpdateConfigValue(PortInfo& port, std::string key, unsigned& mask);
    virtual void UpdateConfigValue(PortInfo& port);
    virtual void InitDevice();
    virtual unsigned GenerateDeviceId(unsigned index, int unused);
    virtual bool IsVideoTypeMatch(int type);

    /* Null when the record cannot be allocated. */
    PortInfo* AddDevicePort(unsigned deviceId);
    PortInfo* GetDevicePort(const std::string& json);
    /* "videoPort" of the text, or 0xFFFFFFFF. */
    unsigned DeserializeVideoPort(const std::string& json);
    void ClearControllerInfo(MediaControl& control);
    unsigned GetConfigViVideoPort(const std::string& key);
    unsigned GetConfigVoVideoPort(const std::string& key);

    static PortInfo* GetRegisterDeviceInfo(unsigned deviceId);
    static PortInfo* GetRegisterPortIn(unsigned videoPort);
    static PortInfo* GetRegisterPortOut(unsigned videoPort);

    static std::list<PortInfo*> g_RegisterInfo;

protected:
    bool isOutput_ = false; /* "IOType"; the output base sets it */
    bool reserved_ = false;

private:
    unsigned ConfigPortNumber(const std::string& key, const std::string& prefix, const char* function);

    std::list<PortInfo*> ports_; /* owned, in order added */
};

#endif /* MEDIA_DEVICE_H */
