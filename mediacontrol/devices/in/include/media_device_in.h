/*
 * The device-in base: MediaDeviceIn, the base of every device whose ports
 * are video inputs of the video engine (cast-in, external capture), and
 * MediaDeviceInPolicy, a rule set that picks one input among candidates.
 *
 * MediaDeviceIn turns the engine's input port records into port records,
 * listens to three configuration keys per port, wakes the system when a
 * source is plugged in, stops the speaker test tone, refreshes capture
 * controls on a resolution change and forwards plug, resolution and error
 * events to its MediaDeviceNotify observers. It takes no lock of its own:
 * engine events run on the server task, configuration changes on the
 * configuration client's thread; observers are called on a copy of the list.
 *
 * MediaDeviceInPolicy never owns the ports it points to and takes no lock;
 * its owner keeps the ports alive and serialises the calls.
 */
#ifndef MEDIA_DEVICE_IN_H
#define MEDIA_DEVICE_IN_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "media_device.h"
#include "media_device_notify.h"
#include "nuvi_base.h"
#include "nuvi_video.h"
#include "port_info.h"

/* Input ports the engine may describe in one query. */
#define MEDIA_DEVICE_IN_MAX_VI 82u
/* Camera control ports that a port's JSON lists at most. */
#define MEDIA_DEVICE_IN_MAX_CAM_CTRL_PORTS 5u

class NUVI_API MediaDeviceIn : public MediaDevice {
public:
    /* Bits of the keys a configuration change touched. */
    enum CONFIG_FLAG : uint32_t {
        CAMSPEED = 1,
        ADAPTMODE = 2,
        RESETPREPOS = 4,
        ISMIRROR = 8,
    };

    MediaDeviceIn(int type, const std::string& name);
    ~MediaDeviceIn() override;

    void RefreshInfo() override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDevice::SerializeInfo;
    void OnRecvErrorEvent(unsigned first, unsigned second) override;
    /* event: the address of a NuviVideoInPortInfo; 0 gives an empty text. */
    std::string SerializeVideoInfo(unsigned long event) override;
    std::string SerializePluginInfo(unsigned long event) override;
    std::string SerializeResolutionInfo(unsigned long event) override;
    std::string SerializePluginNotifyInfo(unsigned deviceId) override;
    std::string SerializeResolutionNotifyInfo(unsigned deviceId) override;
    void OnLinkStateNotify(PortInfo& port) override;
    void OnResolutionNotify(PortInfo& port) override;
    void OnConfigNotify(PortInfo& port, unsigned flags) override;
    void OnLinkStateChange(PortInfo& port) override;
    void OnResolutionChange(PortInfo& port) override;
    void ListenConfig(PortInfo& port) override;
    int GetConfigVideoPort(std::string key) override;
    void UpdateConfigValue(PortInfo& port, std::string key, unsigned& flags) override;
    void UpdateConfigValue(PortInfo& port) override;
    void InitDevice() override;
    virtual void OnAudioTest(PortInfo& port);

    void UpdateConfigParam(PortInfo& port);
    bool IsCurMutexDevice(PortInfo& port);
    bool CheckAwakeState(PortInfo& port);
    void OnWakeUp(PortInfo& port);
    void OnVideoCaptureResolutinoChange(PortInfo& port);
    /* Index 0 to 3 of the first set colour-space flag; 4 when none is set. */
    int GetColorSpace(const NuviVideoInPortInfo& info);

protected:
    /* (device id, link state last seen), one per port InitDevice registered,
     * in registration order. */
    std::vector<std::pair<unsigned, PortLinkState>> lastLinkState;

private:
    /* Reads the engine's input records; false (logged) on a failed query. */
    bool QueryViPorts(std::vector<NuviVideoInPortInfo>& records, u32& count, bool refresh);
};

class NUVI_API MediaDeviceInPolicy {
public:
    enum PolicyType : uint32_t {
        NO_PREFERENCE = 0,
        MAIN_PREFERRED = 1,
        AUX_PREFERRED = 2,
    };

    explicit MediaDeviceInPolicy(PolicyType type);
    ~MediaDeviceInPolicy();
    MediaDeviceInPolicy(const MediaDeviceInPolicy&) = delete;
    MediaDeviceInPolicy& operator=(const MediaDeviceInPolicy&) = delete;

    PortInfo* GetCurChoice() const { return m_curChoice; }
    void ForceUpdate(PortInfo& port) { m_curChoice = &port; }
    void SetPriorityDevice(PortInfo& port) { m_priorityDevice = &port; }
    bool IsAutoPolicy() const;
    void AddCandidateDevice(PortInfo& port);
    void DelCandidataDevice(PortInfo& port);
    void OnPlugin(PortInfo& port);
    void OnPlugout(const PortInfo& port);
    void OnResolution(PortInfo& port);
    void OnUserPolicyChange(unsigned policy);
    void TriggerForcedUpdate(bool keepOrder);
    void TriggerUpdateWithRecommand(PortInfo& port);
    /* True when a goes before b. */
    bool JudgePriorityWithSameState(PortInfo* a, PortInfo* b, PortInfo* previous, bool keepOrder);
    bool IsCurChoiceUsing();

    unsigned GetUserPolicy() const { return m_userPolicy; }
    unsigned GetWaitResolutionDevice() const { return m_waitResolutionDevice; }
    const std::vector<PortInfo*>& GetCandidates() const { return m_candidates; }

private:
    void HandleOperableProductPlugin(PortInfo& port);
    void HandleViewableProductPlugin(PortInfo& port);
    void HandleOperableProductPlugout(const PortInfo& port);
    void HandleViewableProductPlugout(const PortInfo& port);
    void HandlePlugin(PortInfo& port, const char* noChoiceText);
    /* True when a goes before b in the candidate order. */
    bool Before(PortInfo* a, PortInfo* b, PortInfo* previous, bool keepOrder);

    const PolicyType m_policyType;
    unsigned m_userPolicy = 255;
    bool m_isOperable;
    PortInfo* m_curChoice = nullptr;
    PortInfo* m_priorityDevice = nullptr;
    std::vector<PortInfo*> m_candidates; /* unique by device id */
    unsigned m_waitResolutionDevice = 0;
};

#endif /* MEDIA_DEVICE_IN_H */
