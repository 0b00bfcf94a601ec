// The table of the control-message handlers: every id the endpoint sends
// on the control channel with the handler of the module it belongs to. The
// mirror's ids have no handler here: the mirror registers its handlers with
// the dispatch (PcRegisterTcpMsgHandler) when the library loads.
#include "pc_dispatch.h"

#include "pc_caps.h"
#include "pc_devices.h"
#include "pc_diagnosis.h"
#include "pc_encoder_ctrl.h"
#include "pc_share.h"
#include "pc_trust.h"

namespace {

// Searched in this order; ids 21003 and 21004 are rewritten or preceded
// before the lookup (see ProjectionClientDealTcpMsgProc).
const ProjectionClientTcpMsgEntry kTcpMsgHandlers[] = {
    {PROJECTION_C_TCP_SRV_2_CLT_CONNECT, ProjectionClientConnectResult},
    {PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT, ProjectionClientHeartBeatRsp},
    {PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, ProjectionClientTokenReqResult},
    {PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, ProjectionClientSubmitDataResult},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, ProjectionClientSendAuxResult},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND, ProjectionClientSendAuxInd},
    {PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND, ProjectionClientStopAuxInd},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, ProjectionClientChangeMtu},
    {PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT, ProjectionClientMulticastInspectResult},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, ProjectionClientTcpConferenceUpdate},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, ProjectionClientTcpConferenceSetResult},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, ProjectionClientTcpConferenceQueryResult},
    {PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, ProjectionClientTcpReverseCtrlData},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, ProjectionClientTcpConferenceState},
    {PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND, ProjectionClientVideoFastUpdate},
    {PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, ProjectionClientRecreateEncode},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, ProjectionClientChangeFrameCodeRate},
    {PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, ProjectionClientMouseHiddenState},
    {PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT, ProjectionClientReconnectAck},
    {PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND, ProjectionClientCloseEncoder},
    {PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND, ProjectionClientQuitConnection},
    {PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, ProjectionClientRspVersionInfo},
    {PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, ProjectionClientTcpRemoteDevCapbility},
    {PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, ProjectionClientDealMediaCapsResult},
    {PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, ProjectionClientConnectingClientList},
    {PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, ProjectionClientUpdateProjectionCode},
    {PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, ProjectionClientAuthIndication},
    {PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, ProjectionTrustResult},
    {PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, nullptr},  // the mirror: RemoteDeviceStatusNotice
    {PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE, nullptr},  // the mirror: MirrorCastKeyUpdateNotify
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, nullptr},  // the mirror: MirrorCastResultNotify
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, nullptr},  // the mirror: MirrorCastReleaseNotify
    {PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE, nullptr},  // the mirror: ProjectionBoardNoticeImageCtlNeedClickTrust
    {PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, nullptr},  // the mirror: BoardNoticeDevicesStatus
    {PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES, nullptr},  // the mirror: ProjectionClientAnnotationStates
};
NUVI_STATIC_ASSERT(sizeof(kTcpMsgHandlers) / sizeof(kTcpMsgHandlers[0]) == 35, "35 control-message handlers");

}  // namespace

const ProjectionClientTcpMsgEntry *PcTcpMsgTable(u32 *count)
{
    *count = static_cast<u32>(sizeof(kTcpMsgHandlers) / sizeof(kTcpMsgHandlers[0]));
    return kTcpMsgHandlers;
}
