// Encoder and stream control while a share runs: what the endpoint asks of
// the encoder (re-creation, I-frame, frame and bit rate, MTU, cursor shown
// or hidden), the application's encode mode and cursor shape mode, and the
// 4K support announcement. Each request is checked here and handed to the
// media worker (the receive thread posts and goes on; an application request
// waits for it); a refused request changes nothing.
#include "pc_encoder_ctrl.h"

#include <cstring>

#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share.h"
#include "pc_share_internal.h"
#include "secbnd.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kMouseHiddenMax = 1;  // 0 hidden, 1 shown

// The codec records the encode mode asks for; every other field is zero.
constexpr ZirInCodecInfoS ModeRecord(u32 proto, u32 level, u32 profile, u32 format, u32 fps, u32 bw)
{
    ZirInCodecInfoS info{};
    info.proto = proto;
    info.level = level;
    info.profile = profile;
    info.format = format;
    info.fps = fps;
    info.bw = bw;
    return info;
}
constexpr ZirInCodecInfoS kSoftwareRecord = ModeRecord(2, 85, 8, 57, 30, 4096);
constexpr ZirInCodecInfoS kHardwareRecord = ModeRecord(6, 113, 8, 77, 30, 10240);

tagProjectionCConnectCGlbMngrT *Record()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

// The media steps of a re-creation (21008, or the encode mode with its own
// record), on the media worker.
void RecreateMedia(const ZirInCodecInfoS &info)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    bool flowCtrl = info.fps == 0 && info.profile == 0 && info.bw != 0;
    u32 mediaId = PcWordGet(record->mediaSessionId);
    u32 confState = PcWordGet(record->conferenceState);
    if (ProjectionClientApplyCodecInfo(mediaId, confState, &info, true) != 0) {
        return;
    }
    if (flowCtrl) {
        u32 ret = ProjectionClientUpdateMediaChannel(mediaId, confState);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "update or open media channel fail: bIsFlowCtrl(%d), 0x%x", 1, ret);
        }
    }
}

void RequestIFrame()
{
    const tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    u32 ret = ProjectionClientForceSendIFrame(PcWordGet(record->mediaSessionId));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_ForceSendIFrame fail: 0x%x", ret);
    }
}

void ChangeRates(u32 frameRate, u32 codeRate)
{
    const tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    u32 mediaId = PcWordGet(record->mediaSessionId);
    u32 confState = PcWordGet(record->conferenceState);
    PC_LOG(PC_LOG_INFO, "Receive FrameCode FrameRate: %u, udwCodeRate: %u, mediaid: %u", frameRate, codeRate, mediaId);
    u32 ret = ProjectionClientFlowControl(mediaId, codeRate, confState);
    if (ret != 0) {
        // The frame rate stays as it is when the bit rate could not change.
        PC_LOG(PC_LOG_ERR, "ZirCM_FlowControl fail: %d", static_cast<int>(ret));
        return;
    }
    ret = ProjectionClientFrameControl(mediaId, frameRate, confState);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_FrameControl fail: %d", static_cast<int>(ret));
    }
}

}  // namespace

// ---- Message handlers (receive thread) ----

void ProjectionClientRecreateEncode(const u8 *body, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "need re-create enc");
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    if (body == nullptr || length == 0 || length > PC_CODEC_INFO_RECREATE_MAX) {
        PC_LOG(PC_LOG_ERR, "the restart encode data is null, datalen:%u", length);
        return;
    }
    if (length > PC_CODEC_INFO_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientRecreateEncode pGetData CAST_MALLOC failed.");
        return;
    }
    if (length == 1) {
        ProjectionClientLogCodecErrCode(body, length);
        return;
    }
    ZirInCodecInfoS info;
    (void)ProjectionClientCopyCodecInfo(body, length, &info);
    if (length >= PC_CODEC_INFO_EXT_MIN) {
        ZirInCodecInfoExt ext;
        (void)ParseCodecInfoExt(body, length, &ext);
        PcWordSet(record->multicastFlag, ext.isMultiCast != 0 ? 1 : 0);
    }
    ProjectionClientNotifyCodecInfo(body, length);
    (void)ProjectionMediaWorker::Post([info] { RecreateMedia(info); });
}

void ProjectionClientVideoFastUpdate(const u8 *, u32, u32, u32)
{
    u32 ret = ProjectionClientMsgSend(PONTIVAR_ON_REQUEST_IFRAME, 0, 0, 0, 0, nullptr, 0, PC_TASK_NOTIFY, 0,
                                      PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_ForceSendIFrame 2 fail: 0x%x", ret);
        return;
    }
    const tagProjectionCConnectCGlbMngrT *record = Record();
    u32 status = GetZirStatus();
    if (record == nullptr || (status != PC_STATUS_SEND && status != PC_STATUS_CONNECT)) {
        PC_LOG(PC_LOG_ERR, "ZirStatus is not PROJECTION_C_STATUS_SEND and PROJECTION_C_STATUS_CONNECT: %d",
               static_cast<int>(status));
        return;
    }
    PC_LOG(PC_LOG_INFO, "Dev Send I Frame Request");
    (void)ProjectionMediaWorker::Post(RequestIFrame);
}

void ProjectionClientChangeFrameCodeRate(const u8 *, u32, u32 param1, u32 param2)
{
    (void)ProjectionMediaWorker::Post([param1, param2] { ChangeRates(param1, param2); });
}

void ProjectionClientChangeMtu(const u8 *, u32, u32, u32)
{
    u32 ret = ProjectionClientMtuControl();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientMtuControl fail: %u", ret);
    }
}

void ProjectionClientMouseHiddenState(const u8 *, u32, u32 param1, u32)
{
    if (param1 > kMouseHiddenMax) {
        PC_LOG(PC_LOG_WARN, "Invalid param");
    }
    PC_LOG(PC_LOG_INFO, "mouse state:%u(0:hidden, 1:show)", param1);
    ProjectionSetMouseHiddenState(param1);
}

// ---- Application requests ----

void ProjectionClientSetEncodeMode(u32 mode)
{
    PC_LOG(PC_LOG_INFO, "Enter Set Recreate Encode, encodeMode %u", mode);
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (cfg == nullptr || record == nullptr) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return;
    }
    u32 old = PcWordSwap(cfg->encodeMode, mode);
    if (old != mode) {
        UpdateVideoEncCap(true);
        UpdateCustomFormat();
    }
    if (GetZirStatus() != PC_STATUS_SEND) {
        PC_LOG(PC_LOG_INFO, "The current status is not presentation sending. ");
        return;
    }
    ZirInCodecInfoS info = mode == 0 ? kSoftwareRecord : kHardwareRecord;
    info.enableEmptyFrame = 1;
    info.reverseCtrl = 1;
    info.mouseCapIsExist = cfg->cursorStreamSwitch;
    info.mouseCapMaxFps = cfg->cursorFrameRate;
    ProjectionClientNotifyCodecInfo(&info, sizeof(info));
    ProjectionMediaWorker::Run([&info] {
        RecreateMedia(info);
        (void)ProjectionClientCapUpdateVidCodecParam();
    });
    PC_LOG(PC_LOG_INFO, "out Set Recreate Encode ");
}

u32 ProjectionClientUpdateMouseShape(u32 msgId, const void *data, u32 size)
{
    (void)msgId;
    u32 mode = 0;
    if (data == nullptr || size != sizeof(mode)) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientUpdateMouseShape param error, size %u", size);
        return 1;
    }
    std::memcpy(&mode, data, sizeof(mode));
    const tagProjectionCConnectCGlbMngrT *record = Record();
    u32 features = record != nullptr ? PcWordGet(record->serverFeature) : 0;
    bool needsFeature = mode == PC_MOUSE_SHAPE_FEATURE_MODE_A || mode == PC_MOUSE_SHAPE_FEATURE_MODE_B;
    if (needsFeature && (features & PC_SERVER_FEATURE_MOUSE) == 0) {
        PC_LOG(PC_LOG_WARN, "ProjectionClientUpdateMouseShape:%u,%u", 0u, mode);
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientUpdateMouseShape:%u", mode);
    return ProjectionClientSetMouseShape(mode);
}

// Handler of API message 15: 40003 carries the 4K-at-30 flag as its sub id.
u32 ProjectionClientSend4KSupport(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    u32 support = GetIsSupport4K();
    u32 ret = ProjectionClientSendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30, support, 0, nullptr, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%d] send 4k30: 0x%x",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30), ret);
    } else {
        PC_LOG(PC_LOG_INFO, "send support 4k %d", static_cast<int>(support));
    }
    return 0;
}
