/*
 * The device-out base: MediaDeviceOut, the base of every device whose ports
 * are video outputs of the video engine (the screen device, the virtual
 * camera output). It turns the engine's output port records into port
 * records, listens to five configuration keys per port, settles the format
 * each port runs at from the configured values and the port's capabilities,
 * names the audio output device of a port and forwards plug, resolution and
 * configuration changes to its MediaDeviceNotify observers.
 *
 * The notify operations hold the device's recursive lock while they call
 * observers; configuration changes run on the configuration client's thread
 * and take no lock. The audio device cache is shared by every instance and
 * guarded by a lock of its own.
 */
#ifndef MEDIA_DEVICE_OUT_H
#define MEDIA_DEVICE_OUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media_device.h"
#include "media_device_notify.h"
#include "media_json.h"
#include "nuvi_base.h"
#include "nuvi_video.h"
#include "port_info.h"

/* Output ports the engine may describe in one query. */
#define MEDIA_DEVICE_OUT_MAX_VO 55u
/* The device update flags of a configured format that no capability supports. */
#define MEDIA_DEVICE_OUT_UNSUPPORTED_FORMAT_FLAGS 23u
/* Audio output devices read at most; a larger count is refused. */
#define MEDIA_DEVICE_OUT_MAX_AUDIO_DEVS 64u
/* Sub-devices of one audio output device at most. */
#define MEDIA_DEVICE_OUT_MAX_SUB_DEVS 32u

class NUVI_API MediaDeviceOut : public MediaDevice {
public:
    MediaDeviceOut(int type, const std::string& name);
    ~MediaDeviceOut() override;

    std::string PrintDeviceInfo() override;
    void RefreshInfo() override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDevice::SerializeInfo;
    /* event: the address of a NuviVideoOutPortInfo; 0 gives an empty text. */
    std::string SerializeVideoInfo(unsigned long event) override;
    std::string SerializePluginInfo(unsigned long event) override;
    std::string SerializeResolutionInfo(unsigned long event) override;
    std::string SerializePluginNotifyInfo(unsigned deviceId) override;
    std::string SerializeResolutionNotifyInfo(unsigned deviceId) override;
    void OnLinkStateNotify(PortInfo& port) override;
    void OnResolutionNotify(PortInfo& port) override;
    void OnConfigNotify(PortInfo& port, unsigned flags) override;
    void OnResolutionChange(PortInfo& port) override;
    void ListenConfig(PortInfo& port) override;
    int GetConfigVideoPort(std::string key) override;
    void UpdateConfigValue(PortInfo& port, std::string key, unsigned& flags) override;
    void UpdateConfigValue(PortInfo& port) override;
    void InitDevice() override;

    void SetRealFormat(PortInfo& port);
    bool CheckConfigValue(PortInfo& port);
    /* Adds "supportAudioId", "supportAudio" and "subDevice" of the port. */
    void GetSupportAudioState(PortInfo& port, MediaJson& json) const;

private:
    bool QueryVoPorts(std::vector<NuviVideoOutPortInfo>& records, u32& count);
    template <class Call> void EachObserver(Call call);
};

#endif /* MEDIA_DEVICE_OUT_H */
