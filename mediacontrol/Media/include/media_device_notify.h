/*
 * Observer of device events: what device managers, the layout and the init
 * module report to the server and to the wired source manager. Every
 * operation does nothing unless a derived class overrides it.
 */
#ifndef MEDIA_DEVICE_NOTIFY_H
#define MEDIA_DEVICE_NOTIFY_H

#include <string>
#include <utility>

#include "media_module_interfaces.h"
#include "media_subject.h"
#include "port_info.h"
#include "nuvi_base.h"

typedef PortInfo::LinkState PortLinkState;

class NUVI_API MediaDeviceNotify : public MediaNotify {
public:
    MediaDeviceNotify();
    ~MediaDeviceNotify() override;

    virtual void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state);
    virtual void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format);
    virtual void OnDevUpdate(ZOriza& media, unsigned deviceId, unsigned value);
    virtual void OnSourceChange(ZOriza& media, unsigned deviceId, unsigned value);
    virtual void OnWiredSourceChange(MediaDeviceType type);
    virtual void OnWireSourceListChange(MediaDeviceType type);
    virtual void OnLayoutEvent(LayoutInterface::Event event, const std::string& json);
    virtual void OnAvailability(ZOriza& media, unsigned deviceId, PortInfo::Availability availability);
    virtual void OnMute(ZOriza& media, unsigned deviceId, bool mute);
    virtual void OnLayoutStreamOperation(const std::string& json);
    virtual void OnRecvErrorEvent(unsigned deviceId, unsigned code);
    virtual void OnRecvPortEvent(const std::string& json);
    virtual void OnVideoCapbilityUpdateEvent();
    virtual void OnInnerCameratEvent(const std::string& json);
};

#endif /* MEDIA_DEVICE_NOTIFY_H */
