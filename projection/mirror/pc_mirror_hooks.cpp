// What the session calls of the mirror, handed to it when the library loads:
// the mirror's handlers of the endpoint's control messages go into the
// dispatch table, whose entries for them the session leaves open, and the
// mirror's steps of the capability answer, the device capabilities, the
// trust result and the teardown go to the session modules that run them.
#include "pc_mirror.h"

#include "pc_caps.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_trust.h"

namespace {

// The mirror's part of a 31005 answer once it is parsed.
void TakeMediaCaps(const JsonPontivarMediaCapabilitys *record)
{
    InitMirrorCastCapabilities();
    MirrorCastCapabilities(record);
    SyncMirrorCaps31005();
}

}  // namespace

u32 PcMirrorRegister(void)
{
    PcCapsSetMirrorHooks({ParseMediaCapabilitiesMirrorCastInfo, TakeMediaCaps});
    PcDevicesSetImageControlReader(ParseDeviceInfoImageControl);
    const PcTrustMirrorHooks trust = {MirrorCastRequest, ProjectionStartMirrorCastErrorReason, DeleteMirrorSession};
    PcTrustSetMirrorHooks(&trust);
    const PcConnMirrorHooks conn = {CloseMirrorSession, DeleteMirrorSession};
    PcConnSetMirrorHooks(&conn);

    static const ProjectionClientTcpMsgEntry kHandlers[] = {
        {PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, RemoteDeviceStatusNotice},
        {PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE, MirrorCastKeyUpdateNotify},
        {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, MirrorCastResultNotify},
        {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, MirrorCastReleaseNotify},
        {PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE, ProjectionBoardNoticeImageCtlNeedClickTrust},
        {PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, BoardNoticeDevicesStatus},
        {PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES, ProjectionClientAnnotationStates},
    };
    u32 refused = 0;
    for (const ProjectionClientTcpMsgEntry &e : kHandlers) {
        refused |= PcRegisterTcpMsgHandler(e.id, e.handler);
    }
    return refused;
}
