// What the session calls of the mirror, handed to it when the library loads:
// the mirror's handlers of the endpoint's control messages go into the
// dispatch table, whose entries for them the session leaves open.
#include "pc_mirror.h"

#include "pc_dispatch.h"

u32 PcMirrorRegister(void)
{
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
