// What the upper layers hand the lower ones: registered once when the
// library is loaded, before any of its functions can run.
#include "pc_app_channel.h"
#include "pc_cfg_links.h"
#include "pc_devices.h"
#include "pc_media_face.h"
#include "pc_mirror.h"

namespace {

const ProjectionMediaHost kMediaHost = {
    IsSupportDovi,
    ProjectionClientSetMoveState,
    ProjectionClientGetRemoteDevCap,
    ProjectionClientEditRemoteDevCap,
    ProjectionClientGetRemoteSerialNumber,
    ProjectionDoviOpenDevice,
    ProjectionDoviCloseDevice,
    ProjectionClientInitMirrorBasic,
    syncMirrorRequest,
};

const ProjectionClientCfgLinks kCfgLinks = {
    NuviChannelUpdateCa,
    UpdateDisplayScreen,
};

__attribute__((constructor)) void RegisterLayerLinks()
{
    ProjectionClientSetMediaHost(&kMediaHost);
    ProjectionClientSetCfgLinks(&kCfgLinks);
}

}  // namespace
