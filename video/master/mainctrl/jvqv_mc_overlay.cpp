/*
 * Overlay channels drawn over an input picture: create (a channel id of
 * main control's own and the queue the input/output control opens for it),
 * the queue look-up, parameters, enable and destroy. The channel map is the
 * engine's g_overlayQueHandles. Also the annotation status of an input and
 * its snapshot.
 * VCTL thread only.
 */
#include "jvqv_ctrl_records.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr u32 kOverlayTypeButt = 5;
constexpr u32 kChannelWrap = 0xFFFFFFFEu;
constexpr u32 kOverlayHeaderLen = 1080;  // NuviVideoOverlayHeader, read by the input/output control
constexpr u32 kAnnotationPortOffset = 62;
constexpr u32 kVioAnnotationFirst = 31;
constexpr u32 kVioAnnotationLast = 34;
constexpr u32 kCaptureTypeNum = 4;
constexpr i32 kCaptureApplication = 2;
u32 g_overlayChannelCounter = 0;

struct NuviVideoSnapshotParam {
    u32 inputId;
    i32 captureType;
    char appName[256];
    u32 taskId;
    i32 format;
    u32 width;
    u32 height;
};
static_assert(sizeof(NuviVideoSnapshotParam) == 280, "NuviVideoSnapshotParam is 280 bytes");

// Ids run 1, 2, ..., 0xFFFFFFFE, 0, 1, ...
u32 NextChannelId(void)
{
    if (g_overlayChannelCounter == kChannelWrap) {
        g_overlayChannelCounter = 0;
        return 0;
    }
    return ++g_overlayChannelCounter;
}

}  // namespace

namespace VideoServer {

u32 NuviVideoCreateOverlayChannel(u32 inEngNo, u32 type, u32 &channelId)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                     VIDEO_IN_PORT_NUM);
        return VIDEO_ERR_CAM_RANGE;
    }
    if (type >= kOverlayTypeButt) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "overlayType", type, "NUVI_VIDEO_OVERLAY_BUTT",
                     kOverlayTypeButt);
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("create overlay channel entry");
    channelId = NextChannelId();
    u32 queueId = 0;
    if (McVio()->overlayChannelCreate(inEngNo, channelId, &queueId, type) != 0) {
        MC_ERR_TRACE("create overlay channel queid is fail, inEngNo[%u] overlayType[%d]", inEngNo,
                     static_cast<int>(type));
        return VIDEO_ERR;
    }
    g_overlayQueHandles[channelId] = queueId;
    MC_INFO_TRACE("create overlay channel queid Success, inEngNo[%u] overlayType[%u] channelId[%u] queid[%u]", inEngNo,
                  type, channelId, queueId);
    MC_LOG_INFO("create overlay channel queid Success, inEngNo[%u] overlayType[%u] channelId[%u] queid[%u]", inEngNo,
                type, channelId, queueId);
    return VIDEO_OK;
}

u32 NuviVideoGetOverlayQueHandle(u32 channelId, u32 &queueId)
{
    auto it = g_overlayQueHandles.find(channelId);
    if (it == g_overlayQueHandles.end()) {
        MC_ERR_TRACE("fail to get queId for channel:%u", channelId);
        return VIDEO_ERR;
    }
    queueId = it->second;
    return VIDEO_OK;
}

u32 NuviVideoDestroyOverlayChannel(u32 channelId)
{
    if (McVio()->overlayChannelDestroy(channelId) != 0) {
        MC_ERR_TRACE("destroy overlay channel queid is fail, channelId[%u]", channelId);
        return VIDEO_ERR;
    }
    g_overlayQueHandles.erase(channelId);
    MC_INFO_TRACE("destroy overlay channel queid Success, channelId[%u]", channelId);
    MC_LOG_INFO("destroy overlay channel queid Success, channelId[%u]", channelId);
    return VIDEO_OK;
}

u32 NuviVideoEnableOverlay(u32 channelId, bool enable)
{
    if (McVio()->overlayChannelEnable(channelId, enable ? 1 : 0) != 0) {
        MC_ERR_TRACE("enable overlay channel queid is fail, channelId[%u], enable[%u]", channelId, enable ? 1u : 0u);
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("enable overlay channel queid Success, channelId[%u], enable[%u]", channelId, enable ? 1u : 0u);
    MC_LOG_INFO("enable overlay channel queid Success, channelId[%u], enable[%u]", channelId, enable ? 1u : 0u);
    return VIDEO_OK;
}

u32 NuviVideoSetAnnotationStatus(u32 port, u32 status, bool enable)
{
    const u32 effective = status == 1 ? port + kAnnotationPortOffset : port;
    const u32 ret = effective >= kVioAnnotationFirst && effective <= kVioAnnotationLast
                        ? McVio()->setAnnotationStatus(effective, status, enable ? 1 : 0)
                        : VideoVdmSetAnnotationStatus(status);
    MC_LOG_INFO("VideoSetAnnotationStatus ret = %d", static_cast<int>(ret));
    return ret;
}

u32 NuviVideoGetSnapshot(const NuviVideoSnapshotParam *param, u32 shmType, u32 word)
{
    if (param == nullptr) {
        MC_NULL_TRACE("param");
        MC_LOG_ERR("%s is NULL!", "param");
        return VIDEO_ERR;
    }
    if (param->captureType < 0 || static_cast<u32>(param->captureType) >= kCaptureTypeNum) {
        return VIDEO_ERR_PARAM;
    }
    char appName[sizeof(param->appName) + 1] = {};
    std::memcpy(appName, param->appName, sizeof(param->appName));
    MC_LOG_INFO("inputId[%u], captureType[%d], taskId[%u], appName[%s], width[%u], height[%u] format[%d], "
                "ShmMemType[%d]",
                param->inputId, param->captureType, param->taskId, appName, param->width, param->height,
                param->format, static_cast<int>(shmType));
    // The capture may write its request: it gets a copy.
    NuviVideoSnapshotParam request = *param;
    const u32 application = param->captureType == kCaptureApplication ? 1 : 0;
    return McVio()->getLabelCaptureImg(application, &request, shmType, word) != 0 ? VIDEO_ERR : VIDEO_OK;
}

}  // namespace VideoServer

void VideoDealGetSnapshot(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    MC_INFO_TRACE("Receive NUVI_VIDEO_MSG_GET_SNAPSHOT, snap begin!");
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    NuviVideoSnapshotParam param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealGetSnapshot dataLen=%u, requiredLen=%zu", true)) {
        if (data != nullptr) {
            VideoAnswerSync(inMsg, VIDEO_ERR_PARAM);
        }
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoGetSnapshot(&param, jvqvMsg->ulParam2, VideoParam1(jvqvMsg)));
}

void VideoDealSetAnnotationStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    MC_INFO_TRACE("[VIDEO DEAL] msgId[%u], submsg[%u], param1[%u], param2[%u], len[%u]",
                  static_cast<u32>(jvqvMsg->usMsgID), static_cast<u32>(jvqvMsg->usSubMsgID),
                  static_cast<u32>(jvqvMsg->ulParam1), jvqvMsg->ulParam2, dataLen);
    const u32 status = VideoParam1(jvqvMsg);
    const bool enable = jvqvMsg->ulParam2 != 0;
    const u32 ret = VideoServer::NuviVideoSetAnnotationStatus(jvqvMsg->usSubMsgID, status, enable);
    if (ret != VIDEO_OK) {
        MC_LOG_ERR("video NuviVideoSetAnnotationStatus failed");
    }
    VideoSyncMsgResult(inMsg, ret, nullptr, 0);
    if (status == 0 && enable) {
        VideoAnnotationReadyNotify(jvqvMsg);  // its first parameter: ulParam1, 0 here
    }
}

void VideoDealCreateOverlayParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 inEngNo = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("create overlay param info, inEngNo:[%u]", inEngNo);
    u32 channelId = 0;
    const u32 ret = VideoServer::NuviVideoCreateOverlayChannel(inEngNo, jvqvMsg->usSubMsgID, channelId);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("create overlay param info failed");
    }
    // A refused request carries 0; a failed create the id it used up.
    VideoSyncMsgResult(inMsg, ret, &channelId, sizeof(channelId));
}

void VideoDealGetOverlayQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    u32 queueId = 0;
    const u32 ret = VideoServer::NuviVideoGetOverlayQueHandle(VideoParam1(jvqvMsg), queueId);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("NuviVideoGetOverlayQueHandle fail!");
    }
    VideoSyncMsgResult(inMsg, ret, &queueId, sizeof(queueId));
}

void VideoDealSetOverlayParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    const u32 channelId = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("VideoDealSetOverlayParam, channelId:[%u]", channelId);
    // The record is read whole further on: a shorter one is refused here.
    if (dataLen != kOverlayHeaderLen) {
        MC_ERR_TRACE("VideoDealSetOverlayParam dataLen=%u, requiredLen=%u", dataLen, kOverlayHeaderLen);
        VideoAnswerSync(inMsg, VIDEO_ERR_PARAM);
        return;
    }
    const u32 ret = McVio()->overlayChannelSetParam(channelId, data);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("NuviVideoSetOverlayParam fail!");
    }
    VideoAnswerSync(inMsg, ret);
}

void VideoDealDestroyOverlayParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 channelId = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("destroy overlay channelId param info, channelId:[%u]", channelId);
    const u32 ret = VideoServer::NuviVideoDestroyOverlayChannel(channelId);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("destroy overlay channelId param info failed");
    }
    VideoAnswerSync(inMsg, ret);
}

void VideoDealEnableOverlayParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 channelId = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("Enable overlay param info, channelId:[%u], enable:[%u]", channelId, jvqvMsg->ulParam2);
    const u32 ret = VideoServer::NuviVideoEnableOverlay(channelId, jvqvMsg->ulParam2 != 0);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("Enable overlay channelId param info failed");
    }
    VideoAnswerSync(inMsg, ret);
}
