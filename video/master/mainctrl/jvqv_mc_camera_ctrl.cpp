/*
 * Camera control requests: PTZF read-back, movement and focus state, the
 * face-detection queue, camera commands and presets, boundary states, the
 * EPTZ move speed and the UVC device. The device manager's camera getters
 * fill nothing on this platform: their out records are cleared first.
 * VCTL thread only.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr u32 kPtzfCameraMax = 4;
constexpr u32 kPtzfCap = 0x11111;
constexpr u32 kPtzfSpeedRead = 3;
constexpr u32 kFaceQuePortLimit = 15;
constexpr u32 kCmdInvalid = 23;
constexpr u32 kCmdCloseCam = 9;
constexpr u32 kCmdOpenCam = 10;
constexpr u32 kCmdPreset = 14;
constexpr u32 kCmdDoviSource = 21;
constexpr u32 kPresetMax = 32;
constexpr u32 kMoveSpeedMax = 2;
constexpr u32 kPtzfPortType = 22;

struct NuviVideoPtzfCtrlParamHead {
    i32 panPos;
    i32 tiltPos;
    i32 zoomPos;
    i32 zoomDistance;
    u32 speed;
};
constexpr u32 kPtzfRecordLen = 328;

struct NuviVideoCamPresetInfoRec {
    u8 valid;
    u8 pad[3];
    u32 presetId;
};
static_assert(sizeof(NuviVideoCamPresetInfoRec) == 8, "a preset entry is 8 bytes");

using BoundaryState = u8[8];

u32 MapCmd(u64 raw)
{
    if (raw == 15 || raw == 16 || raw >= 22) {
        return kCmdInvalid;
    }
    return static_cast<u32>(raw);
}

bool PtzfCapable(const char *what)
{
    const u32 cap = JVQV_GetInnerCameraPtzCap();
    if (cap != kPtzfCap) {
        MC_WARN_TRACE(what, cap);
        return false;
    }
    return true;
}

// PT (af false) or AF movement state: status true once the movement has finished.
u32 MovementStatus(u32 port, bool af, bool &status)
{
    status = false;
    if (!VideoCameraInRange(port, kPtzfCameraMax)) {
        return VIDEO_ERR_CAM_RANGE;
    }
    if (!PtzfCapable(af ? "cur Ptz type[%u], not suppot to get Af Status"
                        : "cur Ptz type[%u], not suppot to get ptzf params")) {
        return VIDEO_OK;
    }
    const u32 camera = port - VIDEO_CAMERA_PORT_BASE;
    bool running = false;
    const u32 ret = af ? McVdm()->judgeAfRunning(camera, &running) : McVdm()->judgePtRunning(camera, &running);
    if (ret != 0) {
        MC_ERR_TRACE(af ? "Get VI port Af Status, inEngNo[%u] failed!" : "Get VI port Pt Status, inEngNo[%u] failed!",
                     port);
        MC_LOG_ERR(af ? "Get VI port Af Status, inEngNo[%u] failed!" : "Get VI port Pt Status, inEngNo[%u] failed!",
                   port);
        return VIDEO_ERR;
    }
    status = !running;
    MC_INFO_TRACE(af ? "Get Af Status, inEngNo[%u] afStatus[%d]" : "Get Pt Status, inEngNo[%u] ptStatus[%d]", port,
                  status ? 1 : 0);
    return VIDEO_OK;
}

}  // namespace

namespace VideoServer {

u32 NuviVideoGetViPortPtzfParam(u32 port, u8 *out)
{
    if (!VideoCameraInRange(port, kPtzfCameraMax)) {
        return VIDEO_ERR_CAM_RANGE;
    }
    if (out == nullptr) {
        MC_NULL_TRACE("ptzfParams");
        MC_LOG_ERR("%s is NULL!", "ptzfParams");
        return VIDEO_ERR_PARAM;
    }
    if (!PtzfCapable("cur Ptz type[%u], not suppot to get ptzf params")) {
        return VIDEO_OK;
    }
    VdmPtzfCtrlParam entry;
    std::memset(&entry, 0, sizeof(entry));
    if (McVdm()->getPtzfCtrlParam(port - VIDEO_CAMERA_PORT_BASE, &entry) != 0) {
        MC_ERR_TRACE("Get VI port ptzf param, inEngNo[%u] failed!", port);
        MC_LOG_ERR("Get VI port ptzf param, inEngNo[%u] failed!", port);
        return VIDEO_ERR;
    }
    const NuviVideoPtzfCtrlParamHead head{ entry.panPos, entry.tiltPos, entry.zoomPos, entry.zoomDistance,
                                           kPtzfSpeedRead };
    std::memcpy(out, &head, sizeof(head));
    MC_INFO_TRACE("Get ptzf param, inEngNo[%u] panPos[%d] tiltPos[%d] zoomPos[%d] zoomDistance[%d]", port,
                  entry.panPos, entry.tiltPos, entry.zoomPos, entry.zoomDistance);
    return VIDEO_OK;
}

u32 NuviVideoGetViPortPtStatus(u32 port, bool &status)
{
    MC_INFO_TRACE("Start Get PT Status");
    return MovementStatus(port, false, status);
}

u32 NuviVideoGetViPortAFStatus(u32 port, bool &status)
{
    MC_INFO_TRACE("Start Get Af Status");
    return MovementStatus(port, true, status);
}

u32 NuviVideoSetViFaceQueHandle(u32 port, u32 queueId)
{
    MC_INFO_TRACE("Start NuviVideoSetViFaceQueHandle");
    if (port >= kFaceQuePortLimit) {
        MC_ERR_TRACE("invalid %s: %u.", "inEngNo", port);
        return VIDEO_ERR_CAM_RANGE;
    }
    MC_INFO_TRACE("set vi face queHandle in, camera %u, queId %u\r\n", port, queueId);
    (void)VdmSetViFaceQueHandle(port, queueId);
    return VIDEO_OK;
}

u32 NuviVideoCameraChangeStatus(u32 port, u32 cmd)
{
    if (cmd != kCmdCloseCam && cmd != kCmdOpenCam) {
        JVQV_DEBUG_LOG("Err camera control type [%u] for changing camera status !", cmd);
        MC_ERR_TRACE("Err camera control type [%u] for changing camera status !", cmd);
        MC_LOG_ERR("Err camera control type [%u] for changing camera status !", cmd);
        return VIDEO_ERR;
    }
    if (McVio()->changeCamStatus(port, cmd == kCmdOpenCam ? 1 : 0) != 0) {
        JVQV_DEBUG_LOG("NuviVideoCameraChangeStatus err, inEngNo[%u], Type[%u]", port, cmd);
        MC_ERR_TRACE("NuviVideoCameraChangeStatus err, inEngNo[%u], Type[%u]", port, cmd);
        MC_LOG_ERR("NuviVideoCameraChangeStatus err, inEngNo[%u], Type[%u]", port, cmd);
        return VIDEO_ERR;
    }
    JVQV_DEBUG_LOG("NuviVideoCameraChangeStatus call success, inEngNo [%u], cmdType [%u]!", port, cmd);
    return VIDEO_OK;
}

u32 NuviVideoCamControl(u32 port, u32 cmd, const u8 *data, u32 dataLen)
{
    MC_LOG_INFO("VideoCameraControl inEngNo[%u] cmdType[%d]", port, static_cast<int>(cmd));
    if (cmd >= kCmdInvalid) {
        MC_LOG_ERR("wrong cam ctrl param[%d]", static_cast<int>(cmd));
        return VIDEO_ERR_PARAM;
    }
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("engNo[%u] out of range", port);
        return VIDEO_ERR_CAM_RANGE;
    }
    if (!IsExternalCamera(port) && !VideoCheckInPortOpenState(port)) {
        MC_LOG_ERR("engNo[%u] not ready", port);
        return VIDEO_ERR_CAM_NOT_OPEN;
    }
    u32 preset = 0;
    if (cmd == kCmdPreset) {
        if (data == nullptr || dataLen != sizeof(preset)) {
            MC_LOG_ERR("data param error");
            return VIDEO_ERR_PARAM;
        }
        std::memcpy(&preset, data, sizeof(preset));
        if (preset >= kPresetMax) {
            MC_LOG_ERR("data param error");
            return VIDEO_ERR_PARAM;
        }
        bool valid = false;
        if (VideoConfigPreposIsValid(0, preset, &valid) != JVQV_OK || !valid) {
            MC_LOG_ERR("Video changePreset invalid");
            return VIDEO_ERR;
        }
    }
    if (cmd == kCmdCloseCam || cmd == kCmdOpenCam) {
        return NuviVideoCameraChangeStatus(port, cmd);
    }
    const u32 record[3] = { port, cmd, preset };
    return VideoNotifyVdmCamCtrl(record);
}

u32 NuviVideoCamGetPresetCount(u32 *count)
{
    if (count == nullptr) {
        MC_LOG_ERR("count is nullptr");
        return VIDEO_ERR_PARAM;
    }
    *count = NuviVideoConfigGetPresetCount();
    return VIDEO_OK;
}

u32 NuviVideoCamQueryPreset(u32 port, u8 *out, u32 count)
{
    if (out == nullptr || count > kPresetMax || port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("engNo[%u] out of range", port);
        return VIDEO_ERR_PARAM;
    }
    if (count == 0) {
        return VIDEO_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        bool valid = false;
        if (VideoConfigPreposIsValid(0, i, &valid) != JVQV_OK) {
            JVQV_DEBUG_LOG("NuviVideoConfigPresetIsValid failed");
            MC_ERR_TRACE("NuviVideoConfigPresetIsValid failed");
            MC_LOG_ERR("NuviVideoConfigPresetIsValid failed");
            return VIDEO_ERR;
        }
        NuviVideoCamPresetInfoRec entry{};
        entry.valid = valid ? 1 : 0;
        entry.presetId = i;
        std::memcpy(out + i * sizeof(entry), &entry, sizeof(entry));
    }
    return VIDEO_OK;
}

u32 NuviVideoCamGetEptzBoundaryState(u32 port, u8 *state)
{
    if (state == nullptr) {
        MC_NULL_TRACE("boundaryState");
        MC_LOG_ERR("%s is NULL!", "boundaryState");
        return VIDEO_ERR_PARAM;
    }
    u32 s[6] = {};
    const u32 ret = McVio()->getCurrentEptzCutState(port, s);
    if (ret != 0) {
        MC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return VIDEO_ERR;
    }
    const u32 order[6] = { 0, 2, 1, 3, 4, 5 };
    for (u32 i = 0; i < 6; i++) {
        state[i] = s[order[i]] != 0 ? 1 : 0;
    }
    return VIDEO_OK;
}

u32 NuviVideoCamGetPtzfBoundaryState(u32 port, u8 *state)
{
    if (state == nullptr) {
        MC_NULL_TRACE("boundaryState");
        MC_LOG_ERR("%s is NULL!", "boundaryState");
        return VIDEO_ERR_PARAM;
    }
    if (port >= VIDEO_IN_PORT_NUM || g_inPortCfgInfo[port].videoPortType != static_cast<i32>(kPtzfPortType)) {
        return VIDEO_OK;
    }
    std::memset(state, 0, sizeof(BoundaryState));
    VdmPtzfCtrlParam limits[2];
    VdmPtzfCtrlParam current;
    std::memset(limits, 0, sizeof(limits));
    std::memset(&current, 0, sizeof(current));
    if (McVdm()->getPtzfLimitParam(port, limits) != 0 || McVdm()->getPtzfCtrlParam(port, &current) != 0) {
        return VIDEO_ERR;
    }
    const VdmPtzfCtrlParam &lo = limits[0];
    const VdmPtzfCtrlParam &hi = limits[1];
    if (current.zoomPos == lo.zoomPos) {
        state[0] = state[1] = state[2] = state[3] = state[5] = 1;
        return VIDEO_OK;
    }
    state[4] = current.zoomPos == hi.zoomPos;
    state[0] = current.panPos == lo.panPos;
    state[1] = current.panPos == hi.panPos;
    state[3] = current.tiltPos == lo.tiltPos;
    state[2] = current.tiltPos == hi.tiltPos;
    return VIDEO_OK;
}

u32 NuviVideoCamGetBoundaryState(u32 port, u8 *state)
{
    if (port >= VIDEO_IN_PORT_NUM || state == nullptr) {
        MC_LOG_ERR("engNo[%u] out of range", port);
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckInPortOpenState(port)) {
        MC_LOG_INFO("inEngNo[%u] not ready", port);
        return VIDEO_ERR_CAM_NOT_OPEN;
    }
    if (IsEptzInnerCamera(port)) {
        return NuviVideoCamGetEptzBoundaryState(port, state);
    }
    if (IsExternalCamera(port) || IsPtzfInnerCamera(port)) {
        return NuviVideoCamGetPtzfBoundaryState(port, state);
    }
    MC_WARN_TRACE("not supported camCtrl viPort[%u]!", port);
    return VIDEO_OK;
}

u32 NuviVideoViSetEptzMoveSpeed(u32 port, u32 speed)
{
    MC_LOG_INFO("VideoDealViSetEptzMoveSpeed viPort[%u], mvSpeed[%u]", port, speed);
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_INFO("engNo[%u] out of range", port);
        return VIDEO_ERR_CAM_RANGE;
    }
    if (speed > kMoveSpeedMax) {
        MC_LOG_INFO("speed[%u] out of range", speed);
        return VIDEO_ERR_PARAM;
    }
    if (!VideoCheckInPortOpenState(port)) {
        MC_LOG_ERR("inEngNo[%u] not ready", port);
        return VIDEO_ERR_CAM_NOT_OPEN;
    }
    if (IsEptzInnerCamera(port)) {
        return McVio()->setEptzMoveSpeed(port, speed) != 0 ? VIDEO_ERR : VIDEO_OK;
    }
    if (IsExternalCamera(port) || IsPtzfInnerCamera(port)) {
        return NuviVideoSetCamSpeed(port, speed) != 0 ? VIDEO_ERR : VIDEO_OK;
    }
    MC_LOG_WARN("not supported camCtrl viPort[%u]!", port);
    return VIDEO_ERR;
}

u32 NuviVideoUvcInit(void)
{
    const u32 ret = VideoInitUvcDevice();
    MC_DEBUG_TRACE("VideoInitUvcDevice ret = %d", static_cast<int>(ret));
    return ret;
}

u32 NuviVideoUvcDeinit(void)
{
    const u32 ret = VideoDeInitUvcDevice();
    MC_DEBUG_TRACE("VideoDeInitUvcDevice ret = %d", static_cast<int>(ret));
    return ret;
}

}  // namespace VideoServer

void VideoDealGetViPtzfParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 port = jvqvMsg->usSubMsgID;
    u8 out[kPtzfRecordLen] = {};
    u32 ret = VideoCamPortReady(port, "inEngNo[%u] out of range");
    if (ret == VIDEO_OK) {
        ret = VideoServer::NuviVideoGetViPortPtzfParam(port, out);
        if (ret != VIDEO_OK) {
            MC_ERR_TRACE("video NuviVideoGetViPortPtzfParam failed");
        }
    }
    VideoSyncMsgResult(inMsg, ret, out, sizeof(out));
}

namespace {

void StatusRequest(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen, bool af)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 port = jvqvMsg->usSubMsgID;
    bool status = false;
    u32 ret = VideoCamPortReady(port, "inEngNo[%u] out of range");
    if (ret == VIDEO_OK) {
        ret = af ? VideoServer::NuviVideoGetViPortAFStatus(port, status)
                 : VideoServer::NuviVideoGetViPortPtStatus(port, status);
        if (ret != VIDEO_OK) {
            MC_ERR_TRACE(af ? "video NuviVideoGetViPortPtzfParam failed" : "video NuviVideoGetViPortPtStatus failed");
        }
    }
    const u8 byte = status ? 1 : 0;
    VideoSyncMsgResult(inMsg, ret, &byte, sizeof(byte));
}

}  // namespace

void VideoDealGetViPtStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    StatusRequest(inMsg, jvqvMsg, dataLen, false);
}

void VideoDealGetViAfStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    StatusRequest(inMsg, jvqvMsg, dataLen, true);
}

void VideoSetFaceQueueIdToCamera(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 port = jvqvMsg->usSubMsgID;
    const u32 queueId = VideoParam1(jvqvMsg);
    MC_INFO_TRACE("VideoSetFaceQueueIdToCamera inEngNo %u, queueId %u in \r\n", port, queueId);
    if (VideoCamPortReady(port, "inEngNo[%u] out of range") == VIDEO_OK) {
        (void)VideoServer::NuviVideoSetViFaceQueHandle(port, queueId);
    }
}

void VideoDealCameraControl(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (inMsg == nullptr) {
        MC_NULL_TRACE("inMsg");
        return;
    }
    if (jvqvMsg == nullptr) {
        MC_NULL_TRACE("jvqvMsg");
        VideoSyncMsgResult(inMsg, VIDEO_ERR_PARAM, nullptr, 0);
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 cmd = MapCmd(jvqvMsg->ulParam2);
    const u32 port = VideoParam1(jvqvMsg);
    MC_LOG_INFO("VideoCameraControl engNo[%u] cmdType[%d]", port, static_cast<int>(cmd));
    const u32 ret = cmd == kCmdDoviSource ? VideoVdmSetDOVISrcDevice(port)
                                          : VideoServer::NuviVideoCamControl(port, cmd, data, dataLen);
    VideoSyncMsgResult(inMsg, ret, nullptr, 0);
}

void VideoDealCamGetPresetCount(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    u32 count = 0;
    const u32 ret = VideoServer::NuviVideoCamGetPresetCount(&count);
    VideoSyncMsgResult(inMsg, ret, &count, sizeof(count));
}

void VideoDealCamQueryPreset(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 count = jvqvMsg->ulParam2 > kPresetMax ? kPresetMax : jvqvMsg->ulParam2;
    const u32 port = VideoParam1(jvqvMsg);
    u8 out[kPresetMax * sizeof(NuviVideoCamPresetInfoRec)] = {};
    u32 ret = VIDEO_ERR_PARAM;
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("engNo[%u] out of range", port);
    } else {
        ret = VideoServer::NuviVideoCamQueryPreset(port, out, count);
    }
    // An empty list goes as the head alone, so the client never waits out its time-out.
    const u32 len = count * static_cast<u32>(sizeof(NuviVideoCamPresetInfoRec));
    VideoSyncMsgResult(inMsg, ret, len != 0 ? out : nullptr, len);
}

void VideoDealCamGetBdSt(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 port = jvqvMsg->usSubMsgID;
    MC_LOG_INFO("msgId[%u] subMsg[%d] param1[%llu] param2[%u] len[%u]", static_cast<u32>(jvqvMsg->usMsgID),
                static_cast<int>(port), static_cast<unsigned long long>(jvqvMsg->ulParam1), jvqvMsg->ulParam2, dataLen);
    BoundaryState state = {};
    u32 ret = VIDEO_OK;
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("engNo[%u] out of range", port);
        ret = VIDEO_ERR_CAM_RANGE;
    } else if (!VideoCheckInPortOpenState(port)) {
        MC_LOG_INFO("inEngNo[%u] not ready", port);
        ret = VIDEO_ERR_CAM_NOT_OPEN;
    } else {
        ret = VideoServer::NuviVideoCamGetBoundaryState(port, state);
        if (ret != VIDEO_OK) {
            MC_LOG_ERR("Video MC get cam boundary state failed, ret[%d].", static_cast<int>(ret));
        }
    }
    VideoSyncMsgResult(inMsg, ret, state, sizeof(state));
}

void VideoDealViSetEptzMoveSpeed(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 port = VideoParam1(jvqvMsg);
    MC_LOG_INFO("VideoDealViSetEptzMoveSpeed viPort[%u], mvSpeed[%u]", port, jvqvMsg->ulParam2);
    VideoSyncMsgResult(inMsg, VideoServer::NuviVideoViSetEptzMoveSpeed(port, jvqvMsg->ulParam2), nullptr, 0);
}

void VideoDealUvcInitDevice(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoUvcInit());
}

void VideoDealUvcDeInitDevice(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    VideoAnswerSync(inMsg, VideoServer::NuviVideoUvcDeinit());
}
