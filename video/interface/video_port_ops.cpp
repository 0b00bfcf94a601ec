// Video input, output and camera operations. Each operation checks its
// arguments, fills one head for the engine's control task and sends it
// through the send modes of video_msg.cpp; records travel as copies in the
// message data. Nothing here keeps state, so any thread may call.

#include <cinttypes>
#include <cstring>

#include "jvqv_trace.h"
#include "nuvi_video_port.h"
#include "os_thread.h"

namespace {

// One request: the operation and message names its log lines carry and the
// head fields it fills.
struct Request {
    const char *op;
    u16 msgId;
    const char *msgName;
    u16 sub = 0;
    u64 param1 = 0;
    u32 param2 = 0;
};

#define VIDEO_REQ(op, id) Request{(op), (id), #id}

JVQV_S_MESSAGE HeadOf(const Request &req)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.msgId = req.msgId;
    head.uwSubMsgID = req.sub;
    head.ulParam1 = req.param1;
    head.ulParam2 = req.param2;
    return head;
}

u32 Refuse(const char *op, const char *arg, u32 status)
{
    JVQV_TRACE(JVQV_TRACE_ERROR, "%s: %s is NULL!", op, arg);
    JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", op, arg);
    return status;
}

u32 Finish(const Request &req, u32 ret)
{
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s failed[%d].", req.op, static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", req.op, static_cast<int>(ret));
        return ret;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s msg[%d]#####", req.msgName, static_cast<int>(ret));
    return NUVI_VIDEO_OK;
}

// Mode S: the engine's status only.
u32 SendS(const Request &req, const void *data = nullptr, u32 dataLen = 0)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s start#####", req.msgName);
    const JVQV_S_MESSAGE head = HeadOf(req);
    return Finish(req, NuviVideoSendSyncMsgWithoutResponse(&head, data, dataLen));
}

// Mode R: the reply is copied into reply only when it has exactly replyLen bytes.
u32 SendR(const Request &req, void *reply, u32 replyLen)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s start#####", req.msgName);
    const JVQV_S_MESSAGE head = HeadOf(req);
    return Finish(req, NuviVideoSendSyncMsg(&head, nullptr, 0, reply, replyLen));
}

// count records of size bytes as one length; false when it does not fit in
// 32 bits, which no message can carry.
bool ArrayLen(u32 count, u32 size, u32 *len)
{
    const u64 total = static_cast<u64>(count) * size;
    if (total > UINT32_MAX) {
        return false;
    }
    *len = static_cast<u32>(total);
    return true;
}

u32 RefuseCount(const char *op, u32 count)
{
    JVQV_TRACE(JVQV_TRACE_ERROR, "%s: count[%u] too large", op, count);
    JVQV_LOG(JVQV_LOG_ERROR, "%s: count[%u] too large", op, count);
    return NUVI_VIDEO_ERR_PARAM;
}

u32 SendWindows(Request req, u32 count, const u64 *windows)
{
    u32 len = 0;
    if (!ArrayLen(count, sizeof(u64), &len)) {
        return RefuseCount(req.op, count);
    }
    return SendS(req, windows, len);
}

}  // namespace

extern "C" {

NUVI_API u32 NuviVideoCamGetPresetCount(u32 *count)
{
    const Request req = VIDEO_REQ("NuviVideoCamGetPresetCount", NUVI_VIDEO_MSG_GET_PRESET_COUNT);
    if (count == nullptr) {
        return Refuse(req.op, "count", NUVI_VIDEO_ERR);
    }
    return SendR(req, count, sizeof(*count));
}

NUVI_API u32 NuviVideoCamQueryPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo, u32 count)
{
    Request req = VIDEO_REQ("NuviVideoCamQueryPreset", NUVI_VIDEO_MSG_QUERY_PRESET);
    if (presetInfo == nullptr) {
        return Refuse(req.op, "presetInfo", NUVI_VIDEO_ERR);
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*presetInfo), &len)) {
        return RefuseCount(req.op, count);
    }
    req.param1 = engNo;
    req.param2 = count;
    return SendR(req, presetInfo, len);
}

NUVI_API u32 NuviVideoCamControl(u32 inEngNo, NuviVideoCamCtrlCmd cmdType, u8 *data, u32 len)
{
    Request req = VIDEO_REQ("NuviVideoCamControl", NUVI_VIDEO_MSG_CAMERA_CONTROL);
    if (cmdType > NUVI_VIDEO_CAM_CTRL_MAX) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "wrong ctrl param[%d]", static_cast<int>(cmdType));
        JVQV_LOG(JVQV_LOG_ERROR, "wrong ctrl param[%d]", static_cast<int>(cmdType));
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.param1 = inEngNo;
    req.param2 = cmdType;
    if (cmdType == NUVI_VIDEO_CAM_CTRL_READ) {
        return SendR(req, data, len);
    }
    return SendS(req, data, len);
}

NUVI_API u32 NuviVideoCamSetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo)
{
    Request req = VIDEO_REQ("NuviVideoCamSetPreset", NUVI_VIDEO_MSG_SET_PRESET);
    if (presetInfo == nullptr) {
        return Refuse(req.op, "presetInfo", NUVI_VIDEO_ERR);
    }
    // The engine's control task has no handler for this id: a request would
    // only wait out the whole time-out and end as a transport failure, so the
    // caller gets that status at once and nothing is sent.
    JVQV_TRACE(JVQV_TRACE_ERROR, "%s: msg[%u] has no engine handler, engNo[%u] presetId[%u] not sent", req.op,
               static_cast<unsigned>(req.msgId), engNo, presetInfo->presetId);
    JVQV_LOG(JVQV_LOG_ERROR, "%s: msg[%u] has no engine handler, engNo[%u] presetId[%u] not sent", req.op,
             static_cast<unsigned>(req.msgId), engNo, presetInfo->presetId);
    return Finish(req, NUVI_VIDEO_ERR);
}

NUVI_API u32 NuviVideoCamGetBoundaryState(u32 inEngNo, NuviVideoCamBoundaryState *boundaryState)
{
    Request req = VIDEO_REQ("NuviVideoCamGetBoundaryState", NUVI_VIDEO_MSG_GET_BOUNDARY_STATE);
    if (boundaryState == nullptr) {
        return Refuse(req.op, "boundaryState", NUVI_VIDEO_ERR);
    }
    req.sub = static_cast<u16>(inEngNo);
    return SendR(req, boundaryState, sizeof(*boundaryState));
}

NUVI_API u32 NuviVideoGetViCount(u32 *count)
{
    const Request req = VIDEO_REQ("NuviVideoGetViCount", NUVI_VIDEO_MSG_GET_VI_COUNT);
    if (count == nullptr) {
        return Refuse(req.op, "count", NUVI_VIDEO_ERR);
    }
    return SendR(req, count, sizeof(*count));
}

NUVI_API u32 NuviVideoGetViPort(NuviVideoInPortInfo *viPortInfo, u32 count)
{
    Request req = VIDEO_REQ("NuviVideoGetViPort", NUVI_VIDEO_MSG_GET_VI_PORT);
    if (viPortInfo == nullptr || count == 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "param error, viPortInfo is null or count is 0");
        JVQV_LOG(JVQV_LOG_ERROR, "param error, viPortInfo is null or count is 0");
        return NUVI_VIDEO_ERR_PARAM;
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*viPortInfo), &len)) {
        return RefuseCount(req.op, count);
    }
    req.param1 = count;
    return SendR(req, viPortInfo, len);
}

NUVI_API u32 NuviVideoGetVoCount(u32 *count)
{
    const Request req = VIDEO_REQ("NuviVideoGetVoCount", NUVI_VIDEO_MSG_GET_VO_COUNT);
    if (count == nullptr) {
        return Refuse(req.op, "count", NUVI_VIDEO_ERR);
    }
    return SendR(req, count, sizeof(*count));
}

NUVI_API u32 NuviVideoGetVoPort(NuviVideoOutPortInfo *voPortInfo, u32 count)
{
    Request req = VIDEO_REQ("NuviVideoGetVoPort", NUVI_VIDEO_MSG_GET_VO_PORT);
    if (voPortInfo == nullptr) {
        return Refuse(req.op, "voPortInfo", NUVI_VIDEO_ERR);
    }
    u32 len = 0;
    if (!ArrayLen(count, sizeof(*voPortInfo), &len)) {
        return RefuseCount(req.op, count);
    }
    req.param1 = count;
    // A count of 0 asks for no reply bytes, which the send refuses.
    return SendR(req, voPortInfo, len);
}

NUVI_API u32 NuviVideoViOpen(u32 viPort, u32 *inEngNo)
{
    Request req = VIDEO_REQ("NuviVideoViOpen", NUVI_VIDEO_MSG_OPEN_VI_PORT);
    if (inEngNo == nullptr) {
        return Refuse(req.op, "inEngNo", NUVI_VIDEO_ERR);
    }
    req.param1 = viPort;
    return SendR(req, inEngNo, sizeof(*inEngNo));
}

NUVI_API u32 NuviVideoViGetQueHandle(u32 inEngNo, u32 *queHandle)
{
    Request req = VIDEO_REQ("NuviVideoViGetQueHandle", NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE);
    if (queHandle == nullptr) {
        return Refuse(req.op, "queHandle", NUVI_VIDEO_ERR);
    }
    req.param1 = inEngNo;
    // The engine creates an input's queue some time after the input starts;
    // only a missing queue is worth asking again.
    u32 ret = NUVI_VIDEO_ERR;
    for (u32 attempt = 0; attempt < NUVI_VIDEO_QUE_HANDLE_TRIES; ++attempt) {
        ret = SendR(req, queHandle, sizeof(*queHandle));
        if (ret == NUVI_VIDEO_OK || ret == NUVI_VIDEO_ERR_PARAM || ret == NUVI_VIDEO_ERR_ENG_NO ||
            ret == NUVI_VIDEO_ERR_NOT_READY) {
            return ret;
        }
        (void)OsSleepMs(NUVI_VIDEO_QUE_HANDLE_RETRY_MS);
    }
    JVQV_TRACE(JVQV_TRACE_ERROR, "get queHandle is fail timeout, inEngNo[%d]", static_cast<int>(inEngNo));
    JVQV_LOG(JVQV_LOG_ERROR, "get queHandle is fail timeout, inEngNo[%d]", static_cast<int>(inEngNo));
    return ret;
}

NUVI_API u32 NuviVideoViClose(u32 inEngNo)
{
    Request req = VIDEO_REQ("NuviVideoViClose", NUVI_VIDEO_MSG_CLOSE_VI_PORT);
    req.param1 = inEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViSetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam)
{
    Request req = VIDEO_REQ("NuviVideoViSetParam", NUVI_VIDEO_MSG_SET_VI_PARAM);
    if (viPortParam == nullptr) {
        return Refuse(req.op, "viPortParam", NUVI_VIDEO_ERR);
    }
    req.param1 = inEngNo;
    return SendS(req, viPortParam, sizeof(*viPortParam));
}

NUVI_API u32 NuviVideoViGetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam)
{
    Request req = VIDEO_REQ("NuviVideoViGetParam", NUVI_VIDEO_MSG_GET_VI_PARAM);
    if (viPortParam == nullptr) {
        return Refuse(req.op, "viPortParam", NUVI_VIDEO_ERR);
    }
    req.param1 = inEngNo;
    return SendR(req, viPortParam, sizeof(*viPortParam));
}

NUVI_API u32 NuviVideoViConnect(u32 inEngNo, u32 stmNo)
{
    Request req = VIDEO_REQ("NuviVideoViConnect", NUVI_VIDEO_MSG_SET_VI_CONNECT);
    req.param1 = inEngNo;
    req.param2 = stmNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViDisconnect(u32 inEngNo, u32 stmNo)
{
    Request req = VIDEO_REQ("NuviVideoViDisconnect", NUVI_VIDEO_MSG_SET_VI_DISCONNECT);
    req.param1 = inEngNo;
    req.param2 = stmNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViStart(u32 inEngNo)
{
    Request req = VIDEO_REQ("NuviVideoViStart", NUVI_VIDEO_MSG_VI_START);
    req.param1 = inEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViStop(u32 inEngNo)
{
    Request req = VIDEO_REQ("NuviVideoViStop", NUVI_VIDEO_MSG_VI_STOP);
    req.param1 = inEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViModifyInput(u32 inEngNo, u32 stmNo)
{
    Request req = VIDEO_REQ("NuviVideoViModifyInput", NUVI_VIDEO_MSG_VI_MODIFY_INPUT);
    req.param1 = inEngNo;
    req.param2 = stmNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoViFreeze(u32 inEngNo, bool flag, NuviVideoDefreezeStrategy *strategies, u32 length)
{
    Request req = VIDEO_REQ("NuviVideoViFreeze", NUVI_VIDEO_MSG_ENCODER_FREEZE);
    req.param1 = inEngNo;
    req.param2 = flag ? 1u : 0u;
    return SendS(req, strategies, length);
}

NUVI_API u32 NuviVideoViSetEptzMoveSpeed(u32 inEngNo, NuviVideoEptzMoveSpeed speed)
{
    Request req = VIDEO_REQ("NuviVideoViSetEptzMoveSpeed", NUVI_VIDEO_MSG_VI_SET_EPTZ_MOVE_SPEED);
    req.param1 = inEngNo;
    req.param2 = speed;
    return SendS(req);
}

NUVI_API u32 NuviVideoViEnable(u32 viPort)
{
    Request req = VIDEO_REQ("NuviVideoViEnable", NUVI_VIDEO_MSG_VI_ENABLE);
    req.param1 = viPort;
    return SendS(req);
}

NUVI_API u32 NuviVideoViDisable(u32 viPort)
{
    Request req = VIDEO_REQ("NuviVideoViDisable", NUVI_VIDEO_MSG_VI_DISABLE);
    req.param1 = viPort;
    return SendS(req);
}

NUVI_API u32 NuviVideoSetVirtualViSrc(u32 virtualEngNo, const char *filePath)
{
    Request req = VIDEO_REQ("NuviVideoSetVirtualViSrc", NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM);
    if (filePath == nullptr) {
        return Refuse(req.op, "filePath", NUVI_VIDEO_ERR);
    }
    const size_t len = strnlen(filePath, NUVI_VIDEO_MAX_PATH_LEN + 1);
    if (len > NUVI_VIDEO_MAX_PATH_LEN) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "the length of filePath is too long");
        JVQV_LOG(JVQV_LOG_ERROR, "the length of filePath is too long");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.param1 = virtualEngNo;
    return SendS(req, filePath, static_cast<u32>(len + 1));
}

NUVI_API u32 NuviVideoSetAppCaptureParam(u32 inEngNo, NuviVideoInAppParam *appInParam)
{
    Request req = VIDEO_REQ("NuviVideoSetAppCaptureParam", NUVI_VIDEO_MSG_SET_APP_CAPTURE_PARAM);
    if (appInParam == nullptr) {
        return Refuse(req.op, "appInParam", NUVI_VIDEO_ERR_PARAM);
    }
    if (appInParam->taskHandle == 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "taskHandle is null");
        JVQV_LOG(JVQV_LOG_ERROR, "taskHandle is null");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.param1 = inEngNo;
    return SendS(req, appInParam, sizeof(*appInParam));
}

NUVI_API u32 NuviVideoAddFilterWindows(u32 inEngNo, u32 count, const u64 *windows)
{
    Request req = VIDEO_REQ("NuviVideoAddFilterWindows", NUVI_VIDEO_MSG_ADD_WINDOW);
    req.param1 = inEngNo;
    req.param2 = count;
    return SendWindows(req, count, windows);
}

NUVI_API u32 NuviVideoDeleteFilterWindows(u32 inEngNo, u32 count, const u64 *windows)
{
    Request req = VIDEO_REQ("NuviVideoDeleteFilterWindows", NUVI_VIDEO_MSG_DELETE_WINDOW);
    req.param1 = inEngNo;
    req.param2 = count;
    return SendWindows(req, count, windows);
}

NUVI_API u32 NuviVideoVoOpen(u32 voPort, u32 *outEngNo)
{
    Request req = VIDEO_REQ("NuviVideoVoOpen", NUVI_VIDEO_MSG_OPEN_VO_PORT);
    if (outEngNo == nullptr) {
        return Refuse(req.op, "outEngNo", NUVI_VIDEO_ERR);
    }
    req.param1 = voPort;
    return SendR(req, outEngNo, sizeof(*outEngNo));
}

NUVI_API u32 NuviVideoVoSetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam)
{
    Request req = VIDEO_REQ("NuviVideoVoSetParam", NUVI_VIDEO_MSG_SET_VO_PARAM);
    if (voPortParam == nullptr) {
        return Refuse(req.op, "voPortParam", NUVI_VIDEO_ERR);
    }
    req.param1 = outEngNo;
    return SendS(req, voPortParam, sizeof(*voPortParam));
}

NUVI_API u32 NuviVideoVoSetQueHandle(u32 outEngNo, u32 queHandle)
{
    Request req = VIDEO_REQ("NuviVideoVoSetQueHandle", NUVI_VIDEO_MSG_SET_VO_QUE_HANDLE);
    req.param1 = outEngNo;
    req.param2 = queHandle;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoGetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam)
{
    Request req = VIDEO_REQ("NuviVideoVoGetParam", NUVI_VIDEO_MSG_GET_VO_PARAM);
    if (voPortParam == nullptr) {
        return Refuse(req.op, "voPortParam", NUVI_VIDEO_ERR);
    }
    req.param1 = outEngNo;
    return SendR(req, voPortParam, sizeof(*voPortParam));
}

NUVI_API u32 NuviVideoVoSetSrc(u32 outEngNo, NuviVideoOutMultiPic *voMultiPicParam)
{
    Request req = VIDEO_REQ("NuviVideoVoSetSrc", NUVI_VIDEO_MSG_SET_VO_SRC);
    if (voMultiPicParam == nullptr) {
        return Refuse(req.op, "voMultiPicParam", NUVI_VIDEO_ERR);
    }
    if (voMultiPicParam->picNum > NUVI_VIDEO_MAX_SUBPIC_NUM) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "Set picNum[%d] > NUVI_VIDEO_MAX_SUBPIC_NUM",
                   static_cast<int>(voMultiPicParam->picNum));
        JVQV_LOG(JVQV_LOG_ERROR, "Set picNum[%d] > NUVI_VIDEO_MAX_SUBPIC_NUM", static_cast<int>(voMultiPicParam->picNum));
        return NUVI_VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < voMultiPicParam->picNum; ++i) {
        const NuviVideoSubPicFullParam &p = voMultiPicParam->subPic[i].fullParam;
        JVQV_TRACE(JVQV_TRACE_INFO,
                   "subPic[%u]: decFlag[%u] inputId[%u] sufaceFlag[%u] winHandle[%#" PRIx64
                   "] colorSpace[%u] bas-width[%u] bas-height[%u] showMode[%u] mirror[%u]",
                   i, static_cast<unsigned>(p.decFlag), p.inputId, static_cast<unsigned>(p.sufaceFlag), p.winHandle,
                   p.colorSpace, p.basePicInfo.width, p.basePicInfo.height, p.showMode,
                   static_cast<unsigned>(p.mirror));
    }
    req.param1 = outEngNo;
    return SendS(req, voMultiPicParam, sizeof(*voMultiPicParam));
}

NUVI_API u32 NuviVideoVoSetOffset(u32 outEngNo, i32 xOffset, i32 yOffset)
{
    Request req = VIDEO_REQ("NuviVideoVoSetOffset", NUVI_VIDEO_MSG_SET_SCREEN_OFFSET);
    req.param1 = outEngNo;
    const i32 offset[2] = {xOffset, yOffset};
    return SendS(req, offset, sizeof(offset));
}

NUVI_API u32 NuviVideoVoStart(u32 outEngNo)
{
    Request req = VIDEO_REQ("NuviVideoVoStart", NUVI_VIDEO_MSG_VO_START);
    req.param1 = outEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoStop(u32 outEngNo)
{
    Request req = VIDEO_REQ("NuviVideoVoStop", NUVI_VIDEO_MSG_VO_STOP);
    req.param1 = outEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoClose(u32 outEngNo)
{
    Request req = VIDEO_REQ("NuviVideoVoClose", NUVI_VIDEO_MSG_VO_CLOSE);
    req.param1 = outEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoNotifyWindowDestroyed(u32 outEngNo, u64 winHandle)
{
    Request req = VIDEO_REQ("NuviVideoVoNotifyWindowDestroyed", NUVI_VIDEO_MSG_VO_WINDOW_DESTROY);
    req.param1 = winHandle;
    req.param2 = outEngNo;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoSetDisplayMode(NuviVideoOutDisplayInfo *displayInfo)
{
    const Request req = VIDEO_REQ("NuviVideoVoSetDisplayMode", NUVI_VIDEO_MSG_SET_DISPLAY_MODE);
    if (displayInfo == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "param displayInfo is null");
        JVQV_LOG(JVQV_LOG_ERROR, "param displayInfo is null");
        return NUVI_VIDEO_ERR_PARAM;
    }
    if (displayInfo->displayMode > NUVI_VIDEO_MAX_DISPLAY_MODE) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "displayMode [%d] invalid", static_cast<int>(displayInfo->displayMode));
        JVQV_LOG(JVQV_LOG_ERROR, "displayMode [%d] invalid", static_cast<int>(displayInfo->displayMode));
        return NUVI_VIDEO_ERR_PARAM;
    }
    return SendS(req, displayInfo, sizeof(*displayInfo));
}

NUVI_API u32 NuviVideoVoSetDefaultImage(u32 outEngNo, u32 imageParam, const char *filePath)
{
    Request req = VIDEO_REQ("NuviVideoVoSetDefaultImage", NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE);
    const size_t len = filePath == nullptr ? 0 : strnlen(filePath, NUVI_VIDEO_MAX_PATH_LEN);
    if (filePath == nullptr || len >= NUVI_VIDEO_MAX_PATH_LEN) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "the length of filePath is nullptr or too long");
        JVQV_LOG(JVQV_LOG_ERROR, "the length of filePath is nullptr or too long");
        return NUVI_VIDEO_ERR_PARAM;
    }
    req.param1 = outEngNo;
    req.param2 = imageParam;
    return SendS(req, filePath, static_cast<u32>(len + 1));
}

NUVI_API u32 NuviVideoVoSetDoviSrEnable(bool enable)
{
    Request req = VIDEO_REQ("NuviVideoVoSetDoviSrEnable", NUVI_VIDEO_MSG_SET_SR_ENABLE);
    req.param1 = enable ? 1u : 0u;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoEnable(u32 voPort)
{
    Request req = VIDEO_REQ("NuviVideoVoEnable", NUVI_VIDEO_MSG_VO_ENABLE);
    req.param1 = voPort;
    return SendS(req);
}

NUVI_API u32 NuviVideoVoDisable(u32 voPort)
{
    Request req = VIDEO_REQ("NuviVideoVoDisable", NUVI_VIDEO_MSG_VO_DISABLE);
    req.param1 = voPort;
    return SendS(req);
}

NUVI_API u32 NuviVideoGetOrientation(u32 viPort, u32 *orientation)
{
    (void)viPort;
    (void)orientation;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoCamGetPreset(u32 engNo, NuviVideoCamPresetInfo *presetInfo)
{
    (void)engNo;
    (void)presetInfo;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoCamGetPosition(u32 engNo, void *position)
{
    (void)engNo;
    (void)position;
    return NUVI_VIDEO_OK;
}

NUVI_API u32 NuviVideoReplaceInput(u32 inEngNo, u32 viPort)
{
    (void)inEngNo;
    (void)viPort;
    return NUVI_VIDEO_OK;
}

}  // extern "C"
