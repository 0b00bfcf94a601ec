/*
 * Media of the device event tests:
 *
 *   USB in 0x1180000   ports 0x1180001, 0x1180002; a plug or resolution
 *                      event (RecvPluginEvent / RecvResolutionEvent with a
 *                      port id) is reported to every observer of type 0, as
 *                      a device monitor does. Its plug text for a port is
 *                      {"deviceId", "plugStatus": 1}, its resolution text
 *                      {"deviceId", "width": 1920, "height": 1080}; an
 *                      unknown id gives empty texts.
 *
 * Every report and OnDeviceInitialized log "device_test usb in ...".
 */
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "device_test_module.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "media_json.h"

namespace {

const int kUsbIn = 0x1180000;
const int kDeviceObserverType = 0;

class UsbInDevice : public MediaDevice {
public:
    UsbInDevice() : MediaDevice(kUsbIn, "DeviceTestUsbIn")
    {
        (void)AddDevicePort(0x1180001u);
        (void)AddDevicePort(0x1180002u);
    }
    bool Complete() const { return GetDevicePort().size() == 2; }

    void RecvPluginEvent(unsigned long event) override
    {
        unsigned id = static_cast<unsigned>(event);
        DeviceTestLog("RecvPluginEvent", "usb in plug %#x", id);
        for (MediaDeviceNotify* observer : DeviceObservers()) {
            observer->OnDevPlugin(*this, id, static_cast<PortLinkState>(1));
        }
    }
    void RecvResolutionEvent(unsigned long event) override
    {
        unsigned id = static_cast<unsigned>(event);
        DeviceTestLog("RecvResolutionEvent", "usb in resolution %#x", id);
        std::pair<MediaResolution, unsigned> format{};
        for (MediaDeviceNotify* observer : DeviceObservers()) {
            observer->OnDevResolution(*this, id, format);
        }
    }
    std::string SerializePluginNotifyInfo(unsigned value) override
    {
        if (GetDevicePortById(value) == nullptr) {
            return std::string();
        }
        MediaJson json;
        json["deviceId"] = MediaJson(value);
        json["plugStatus"] = MediaJson(1);
        return json.ToStyledString();
    }
    std::string SerializeResolutionNotifyInfo(unsigned value) override
    {
        if (GetDevicePortById(value) == nullptr) {
            return std::string();
        }
        MediaJson json;
        json["deviceId"] = MediaJson(value);
        json["width"] = MediaJson(1920);
        json["height"] = MediaJson(1080);
        return json.ToStyledString();
    }
    void OnDeviceInitialized() override { DeviceTestLog("OnDeviceInitialized", "usb in OnDeviceInitialized"); }

private:
    /* The observers of type 0, copied under the list's lock. */
    std::vector<MediaDeviceNotify*> DeviceObservers()
    {
        std::vector<MediaDeviceNotify*> out;
        std::lock_guard<std::recursive_mutex> hold(Subject<ZOriza>::GetLock());
        for (Observer<ZOriza>* observer : GetObservers()) {
            if (observer->GetObserverType() == kDeviceObserverType) {
                out.push_back(static_cast<MediaDeviceNotify*>(observer));
            }
        }
        return out;
    }
};

} // namespace

int DeviceTestLoadEvents(ModuleInterface::LoadInf* info)
{
    return DeviceTestRegister(info, kUsbIn, []() -> Media* {
        UsbInDevice* device = new (std::nothrow) UsbInDevice();
        if (device != nullptr && !device->Complete()) {
            delete device;
            return nullptr;
        }
        return device;
    });
}
