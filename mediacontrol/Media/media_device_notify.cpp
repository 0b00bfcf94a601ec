/*
 * Supplies an empty body for each device observer callback, so a subclass overrides just the
 * events it cares about and the others are dropped without effect. The constructor tags the object
 * with its observer type, and the callbacks neither read nor change any state.
 */
#include "media_device_notify.h"

namespace {
const int32_t kDeviceNotifyType = 0;
}

// RtpManagerNotify and VideoCodecNotify put 4 and 5 in their observerType_, so 0 keeps this kind
// distinct from both.
MediaDeviceNotify::MediaDeviceNotify() { observerType_ = kDeviceNotifyType; }
MediaDeviceNotify::~MediaDeviceNotify() = default;

void MediaDeviceNotify::OnDevPlugin(ZOriza&, unsigned, PortLinkState) {}
void MediaDeviceNotify::OnDevResolution(ZOriza&, unsigned, std::pair<MediaResolution, unsigned>) {}
void MediaDeviceNotify::OnDevUpdate(ZOriza&, unsigned, unsigned) {}
void MediaDeviceNotify::OnSourceChange(ZOriza&, unsigned, unsigned) {}
void MediaDeviceNotify::OnWiredSourceChange(MediaDeviceType) {}
void MediaDeviceNotify::OnWireSourceListChange(MediaDeviceType) {}
void MediaDeviceNotify::OnLayoutEvent(LayoutInterface::Event, const std::string&) {}
void MediaDeviceNotify::OnAvailability(ZOriza&, unsigned, PortInfo::Availability) {}
void MediaDeviceNotify::OnMute(ZOriza&, unsigned, bool) {}
void MediaDeviceNotify::OnLayoutStreamOperation(const std::string&) {}
void MediaDeviceNotify::OnRecvErrorEvent(unsigned, unsigned) {}
void MediaDeviceNotify::OnRecvPortEvent(const std::string&) {}
void MediaDeviceNotify::OnVideoCapbilityUpdateEvent() {}
void MediaDeviceNotify::OnInnerCameratEvent(const std::string&) {}
