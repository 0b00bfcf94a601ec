/*
 * The wired source manager (media 0x1830000, "device_wired_source"): which
 * wired video input feeds the main and which the auxiliary stream.
 *
 * It watches the wired input devices (camera, HDMI in, Type-C, USB in),
 * keeps a table of their ports with the streams each port may feed, marks
 * ports occupied by the main or the auxiliary stream (and the other ports
 * of a port's mutual-exclusion group), applies the sources chosen in
 * configuration and tells its observers (the main and auxiliary source
 * devices) when the selection or the candidate list changes.
 *
 * Everything runs on the media-control server task; the manager takes no
 * lock of its own.
 */
#ifndef WIRED_SOURCE_MANAGER_H
#define WIRED_SOURCE_MANAGER_H

#include <stdint.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "media_device.h"
#include "media_device_notify.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "port_info.h"
#include "nuvi_base.h"

#define WIRED_SOURCE_NAME "device_wired_source"
#define WIRED_SOURCE_MAIN_KEY "MEDIACTRL.VI.MAINSTREAMSRC"
#define WIRED_SOURCE_AUX_KEY "MEDIACTRL.VI.AUXSTREAMSRC"
#define WIRED_SOURCE_AUTO 255u /* a configured source of 255: automatic */

/* Stream state bits of a port. */
#define WIRED_SOURCE_STATE_MAIN 1u
#define WIRED_SOURCE_STATE_AUX 2u

/* Availability of a table entry: which streams the port may feed. */
#define WIRED_SOURCE_AVAIL_NONE 0u
#define WIRED_SOURCE_AVAIL_MAIN 1u
#define WIRED_SOURCE_AVAIL_AUX 2u
#define WIRED_SOURCE_AVAIL_BOTH 3u

/* How other components reach the manager (InterfaceCast of 0x1830000).
 * Stream kinds are DEVICE_VIDEO_SOURCE (main) and DEVICE_PRESENTATION_SOURCE
 * (auxiliary). */
class NUVI_API WiredSourceInterface : public MediaInterface::AsInterface {
public:
    ~WiredSourceInterface() override;

    /* Makes port the current source of type and occupies it; notifies. */
    virtual void SetSourceDevice(MediaDeviceType type, PortInfo* port) = 0;
    /* The current main or aux source; null for any other type. */
    virtual PortInfo* GetCurDevice(MediaDeviceType type) = 0;
    /* The table's candidates for type, in table order. */
    virtual std::list<PortInfo*> GetWiredSourceDevices(MediaDeviceType type) = 0;
    /* The candidates plus, when the other stream is automatic, its shared
     * source's mutual-exclusion group. */
    virtual std::list<PortInfo*> GetAvailableDevices(MediaDeviceType type) = 0;
    /* Occupies the configured sources and refreshes the table. */
    virtual void UpdateSourceList() = 0;
    /* Sets the main source policy (used when the main key is automatic);
     * other types are ignored. */
    virtual void UpdateSourcePolicy(MediaDeviceType type, unsigned value) = 0;
    /* Notifies a source change of type when both sources are automatic. */
    virtual void UpdateAutoSourceList(MediaDeviceType type) = 0;
    /* Clears state on port (and its group); the current sources stay. */
    virtual void ReleaseCurDevice(PortInfo::StreamState state, PortInfo* port) = 0;
};

class NUVI_API WiredSourceManager : public MediaDevice, public WiredSourceInterface, public MediaDeviceNotify {
public:
    WiredSourceManager();
    ~WiredSourceManager() override;

    MediaInterface::AsInterface* Interfaces() override;
    /* Empty unless both current sources exist. */
    std::string PrintDeviceInfo() override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void onMediaLoad(Media& media) override;
    void OnDeregisterMedia() override;

    void SetSourceDevice(MediaDeviceType type, PortInfo* port) override;
    PortInfo* GetCurDevice(MediaDeviceType type) override;
    std::list<PortInfo*> GetWiredSourceDevices(MediaDeviceType type) override;
    std::list<PortInfo*> GetAvailableDevices(MediaDeviceType type) override;
    void UpdateSourceList() override;
    void UpdateSourcePolicy(MediaDeviceType type, unsigned value) override;
    void UpdateAutoSourceList(MediaDeviceType type) override;
    void ReleaseCurDevice(PortInfo::StreamState state, PortInfo* port) override;

    /* From the watched devices: reorders the source devices, then passes
     * the notification on to them. */
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override;
    void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override;

private:
    struct SourceEntry {
        PortInfo* port;
        uint32_t availability;
        uint32_t deviceId; /* the port's, to recognise it in the port list */
    };

    void OccupyPortInfo(PortInfo::StreamState state, PortInfo* port, bool on);
    void UpdateMutexDevice(PortInfo::StreamState state, PortInfo* port, bool on);
    void FixCurDeviceStreamState(MediaDeviceType type, PortInfo* port);
    void AddMutexPorts(std::list<PortInfo*>& list, PortInfo* port);
    void SetObserverPriority(unsigned deviceId);
    void InitWiredSourceTable(unsigned deviceType);
    void UpdateSourceTableByPolicy(bool notify);
    bool IsSourceListUpdate(MediaDeviceType type, const std::vector<SourceEntry>& previous);
    void CheckWireSourceListChange(const std::vector<SourceEntry>& previous);
    void NotifyWiredSourceChange(MediaDeviceType type);
    void NotifyWiredSourceListChange(MediaDeviceType type);

    unsigned MainSourceValue();
    std::list<PortInfo*> Candidates(MediaDeviceType type, const std::vector<SourceEntry>& table) const;
    /* Forgets ports whose device has gone (no longer in the port list). */
    void DropVanishedPorts();
    template <class Call> void ForEachDeviceNotify(Call call);

    const uint32_t autoValue_ = WIRED_SOURCE_AUTO;
    PortInfo* curMainSource_ = nullptr;
    uint32_t curMainDeviceId_ = 0;
    PortInfo* curAuxSource_ = nullptr;
    uint32_t curAuxDeviceId_ = 0;
    std::vector<SourceEntry> sourceTable_; /* order added */
    uint32_t mainSourcePolicy_ = WIRED_SOURCE_AUTO;
};

class NUVI_API WiredSourceLoader {
public:
    /* 0, or -1 when the manager is registered already, load is null or it
     * cannot be made; appends 0x1830000 to load->types. */
    static int WireSourceModuleLoad(ModuleInterface::LoadInf* load);
    static void WireSourceModuleUnload(int id);
};

#endif /* WIRED_SOURCE_MANAGER_H */
