// What the upper layers hand the lower ones: registered once when the
// library is loaded, before any of its functions can run.
#include "pc_app_channel.h"
#include "pc_cfg_links.h"
#include "pc_connect.h"
#include "pc_devices.h"
#include "pc_glb.h"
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

// The manager's connect flag, for the session's connect and teardown.
u32 *ConnectFlagOfMngr()
{
    ProjectionClientGlbMngr *mngr = ProjectionClientGetGlbMngr();
    return mngr != nullptr ? &mngr->connectFlag : nullptr;
}

// Before any thread of the library runs, so no lower layer runs without
// them. A handler the dispatch refused shows as its error line for that id.
__attribute__((constructor)) void RegisterLayerLinks()
{
    ProjectionClientSetMediaHost(&kMediaHost);
    ProjectionClientSetCfgLinks(&kCfgLinks);
    (void)PcMirrorRegister();
    PcConnectSetFlagSource(ConnectFlagOfMngr);
}

}  // namespace
