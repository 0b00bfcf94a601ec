/*
 * Camera tracking requests: cut-out (EPTZ) and PTZF parameters are kept per
 * camera and carried out by the tracking execution, which moves the
 * cameras through the device manager and hands the checked cut-out to the
 * input/output control; the current cut-out can be read back. VCTL thread
 * only; the tracking state is not locked.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "mc_internal.h"

namespace {

constexpr u32 kEptzCameraMax = 2;
constexpr u32 kPtzfCameraMax = 4;
constexpr u32 kRoiMax = 15;
constexpr u32 kAreaMax = 15;
constexpr u64 kPictureWidth = 3840;
constexpr u64 kPictureHeight = 2160;
constexpr u32 kEptzCap = 0x10111;

// {x, y, width, height} in the client's records.
struct ClientRect {
    u32 x, y, width, height;
};
struct ClientRoi {
    ClientRect roi;
    ClientRect second;
    ClientRect face;
    u8 flag1;
    u8 flag2;
    u8 pad[2];
};
static_assert(sizeof(ClientRoi) == 52, "a client cut-out entry is 52 bytes");

struct NuviVideoEptzCtrlParam {
    u32 roiNum;
    ClientRoi rois[kRoiMax];
    u8 tracking;
    u8 pad[3];
};
static_assert(sizeof(NuviVideoEptzCtrlParam) == 788, "NuviVideoEptzCtrlParam is 788 bytes");

struct NuviVideoPtzfCtrlParam {
    i32 panPos;
    i32 tiltPos;
    i32 zoomPos;
    i32 zoomDistance;
    u32 speed;
    u32 areaNum;
    ClientRect areas[kAreaMax];
    u32 areaValues[kAreaMax];
    u8 flagA;
    u8 flagB;
    u8 pad[2];
};
static_assert(sizeof(NuviVideoPtzfCtrlParam) == 328, "NuviVideoPtzfCtrlParam is 328 bytes");

struct VioCutoutEntry {
    u32 camera;
    VdmRect roi;
    VdmRect second;
    VdmRect face;
    u8 flag1;
    u8 flag2;
    u8 pad[2];
};
struct VioCutout {
    u32 roiNum;
    VioCutoutEntry rois[kRoiMax];
};
static_assert(sizeof(VioCutout) == 4 + 15 * 56, "the cut-out record of the input/output control");

// The focus records and the PTZF queue are the engine's (g_vdmFocusInfos, g_vdmPtzfCtrlQueue).
VioCutout g_pendingCutout;

VdmRect ToEngine(const ClientRect &r)
{
    return VdmRect{ r.width, r.height, r.x, r.y };
}

ClientRect ToClient(const VdmRect &r)
{
    return ClientRect{ r.x, r.y, r.width, r.height };
}

void BothLogsErr(const char *text, u32 value)
{
    MC_ERR_TRACE(text, value);
    MC_LOG_ERR(text, value);
}

VdmFocusInfo &Focus(u32 camera)
{
    auto it = g_vdmFocusInfos.find(camera);
    if (it == g_vdmFocusInfos.end()) {
        VdmFocusInfo zero;
        std::memset(&zero, 0, sizeof(zero));
        it = g_vdmFocusInfos.emplace(camera, zero).first;
    }
    return it->second;
}

void ClearPending()
{
    std::memset(&g_pendingCutout, 0, sizeof(g_pendingCutout));
}

// Sums in 64 bits: a corner past the picture is refused, never wrapped inside it.
bool RectIsValid(u32 camera, const VdmRect &r)
{
    if (camera > kEptzCameraMax) {
        BothLogsErr("Camera Index [%u] is Invalid!", camera);
        return false;
    }
    if (r.width == 0 || r.height == 0 || u64{ r.x } + r.width > kPictureWidth ||
        u64{ r.y } + r.height > kPictureHeight) {
        MC_ERR_TRACE("OS Cutout Roi Param is abnormal! l_t_w_h[%u_%u_%u_%u]", r.x, r.y, r.width, r.height);
        MC_LOG_ERR("OS Cutout Roi Param is abnormal! l_t_w_h[%u_%u_%u_%u]", r.x, r.y, r.width, r.height);
        return false;
    }
    return true;
}

bool RectIsContained(const VdmRect &roi, const VdmRect &face)
{
    const bool inside = face.x >= roi.x && face.y >= roi.y &&
                        u64{ face.x } + face.width <= u64{ roi.x } + roi.width &&
                        u64{ face.y } + face.height <= u64{ roi.y } + roi.height;
    if (!inside) {
        MC_ERR_TRACE("contain check fail, roi[%u_%u_%u_%u], face[%u_%u_%u_%u]", roi.x, roi.y, roi.width, roi.height,
                     face.x, face.y, face.width, face.height);
        MC_LOG_ERR("contain check fail, roi[%u_%u_%u_%u], face[%u_%u_%u_%u]", roi.x, roi.y, roi.width, roi.height,
                   face.x, face.y, face.width, face.height);
    }
    return inside;
}

u32 NuviVideoCheckEptzParams(const VioCutout &c)
{
    if (c.roiNum < 1 || c.roiNum > kRoiMax) {
        BothLogsErr("roiNum[%u] invalid.", c.roiNum);
        return VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < c.roiNum; i++) {
        const VioCutoutEntry &e = c.rois[i];
        if (!RectIsValid(e.camera, e.roi)) {
            BothLogsErr("NuviVideoCheckRectIsValid roi[%u] fail", i);
            return VIDEO_ERR_PARAM;
        }
        const bool hasFace = e.face.x != 0 || e.face.y != 0 || e.face.width != 0 || e.face.height != 0;
        if (!hasFace) {
            continue;
        }
        if (!RectIsValid(e.camera, e.face)) {
            BothLogsErr("NuviVideoCheckRectIsValid roi[%u] fail", i);
            return VIDEO_ERR_PARAM;
        }
        if (!RectIsContained(e.roi, e.face)) {
            BothLogsErr("NuviVideoCheckRectIsContain roi[%u] fail", i);
            return VIDEO_ERR_PARAM;
        }
    }
    return VIDEO_OK;
}

}  // namespace

namespace VideoServer {

u32 NuviVideoSetViPortEptzParam(u32 port, const NuviVideoEptzCtrlParam *p)
{
    if (!VideoCameraInRange(port, kEptzCameraMax)) {
        return VIDEO_ERR_CAM_RANGE;
    }
    if (p == nullptr) {
        MC_NULL_TRACE("eptzParams");
        MC_LOG_ERR("%s is NULL!", "eptzParams");
        return VIDEO_ERR_PARAM;
    }
    if (p->roiNum < 1 || p->roiNum > kRoiMax) {
        BothLogsErr("roiNum[%u] invalid!", p->roiNum);
        return VIDEO_ERR;
    }
    const u32 camera = port - VIDEO_CAMERA_PORT_BASE;
    VdmFocusInfo &focus = Focus(camera);
    focus.roiNum = p->roiNum;
    focus.tracking = p->tracking;
    for (u32 i = 0; i < p->roiNum; i++) {
        focus.roi[i] = ToEngine(p->rois[i].roi);
    }
    if (p->tracking == 0) {
        return VIDEO_OK;
    }
    for (u32 i = 0; i < p->roiNum && g_pendingCutout.roiNum < kRoiMax; i++) {
        VioCutoutEntry &e = g_pendingCutout.rois[g_pendingCutout.roiNum++];
        e.camera = camera;
        e.roi = ToEngine(p->rois[i].roi);
        e.second = ToEngine(p->rois[i].second);
        e.face = ToEngine(p->rois[i].face);
        e.flag1 = p->rois[i].flag1;
        e.flag2 = p->rois[i].flag2;
    }
    JVQV_DEBUG_LOG("Set VI port eptz param, inEngNo[%u] success!", port);
    return VIDEO_OK;
}

u32 NuviVideoSetViPortPtzfParam(u32 port, const NuviVideoPtzfCtrlParam *p)
{
    if (!VideoCameraInRange(port, kPtzfCameraMax)) {
        return VIDEO_ERR_CAM_RANGE;
    }
    if (p == nullptr) {
        MC_NULL_TRACE("ptzfParams");
        MC_LOG_ERR("%s is NULL!", "ptzfParams");
        return VIDEO_ERR_PARAM;
    }
    const u32 camera = port - VIDEO_CAMERA_PORT_BASE;
    g_vdmPtzfCtrlQueue.push(VdmPtzfCtrlParam{ p->panPos, p->tiltPos, p->zoomPos, 0, p->zoomDistance, camera, p->speed });
    VdmFocusInfo &focus = Focus(camera);
    focus.areaNum = p->areaNum;
    focus.flagA = p->flagA;
    focus.flagB = p->flagB;
    for (u32 i = 0; i < p->areaNum && i < kAreaMax; i++) {
        focus.area[i] = ToEngine(p->areas[i]);
        focus.areaValue[i] = p->areaValues[i];
    }
    JVQV_DEBUG_LOG("Set VI port ptzf param success, inEngNo[%u] panPos[%d] tiltPos[%d] zoomPos[%d] zoomDistance[%d], "
                   "speed[%d]",
                   port, p->panPos, p->tiltPos, p->zoomPos, p->zoomDistance, static_cast<int>(p->speed));
    return VIDEO_OK;
}

u32 NuviVideoExecutViPortTrackingParam(u32 port)
{
    if (!VideoCameraInRange(port, kPtzfCameraMax)) {
        return VIDEO_ERR_CAM_RANGE;
    }
    MC_LOG_INFO("Enter NuviVideoExecutViPortTrackingParam ViPort:%u, roiNum:%u, PtzfNum:%zu", port,
                g_pendingCutout.roiNum, g_vdmPtzfCtrlQueue.size());
    for (size_t n = g_vdmPtzfCtrlQueue.size(); n > 0; n--) {
        const VdmPtzfCtrlParam entry = g_vdmPtzfCtrlQueue.front();
        if (McVdm()->setPtzfCtrlParam(entry.camIdx, &entry) != 0) {
            g_vdmPtzfCtrlQueue = std::queue<VdmPtzfCtrlParam>();
            g_vdmFocusInfos.clear();
            ClearPending();
            BothLogsErr("Execut VI port ptzf param, inEngNo[%u] failed!", port);
            return VIDEO_ERR;
        }
        g_vdmPtzfCtrlQueue.pop();
        auto it = g_vdmFocusInfos.find(entry.camIdx);
        if (it != g_vdmFocusInfos.end() && it->second.roiNum != 0) {
            const VdmFocusInfo info = it->second;
            g_vdmFocusInfos.erase(it);
            if (McVdm()->setFocusInfo(entry.camIdx, &info) != 0) {
                BothLogsErr("Execut VI port Focus Info, inEngNo[%u] failed!", port);
            }
        }
    }
    if (g_pendingCutout.roiNum == 0) {
        return VIDEO_OK;
    }
    const u32 check = NuviVideoCheckEptzParams(g_pendingCutout);
    if (check != VIDEO_OK) {
        ClearPending();
        BothLogsErr("NuviVideoCheckEptzParams param error inEngNo[%u] failed!", port);
        return check;
    }
    const u32 ret = McVio()->setViPortCutoutParams(VIDEO_CAMERA_PORT_BASE, &g_pendingCutout);
    ClearPending();
    if (ret != 0) {
        BothLogsErr("Execut VI port eptz param, inEngNo[%u] failed!", port);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoGetViPortEptzParam(u32 port, NuviVideoEptzCtrlParam *out)
{
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", port, "VIO_E_IN_ENG_INDEX_BUTT",
                     VIDEO_IN_PORT_NUM);
        return VIDEO_ERR_CAM_RANGE;
    }
    if (out == nullptr) {
        MC_NULL_TRACE("eptzParams");
        MC_LOG_ERR("%s is NULL!", "eptzParams");
        return VIDEO_ERR_PARAM;
    }
    const u32 cap = JVQV_GetInnerCameraPtzCap();
    if (cap != kEptzCap) {
        MC_WARN_TRACE("cur Ptz type[%u], not suppot to get eptz params", cap);
        return VIDEO_OK;
    }
    VioCutout rec;
    std::memset(&rec, 0, sizeof(rec));
    if (McVio()->getViPortCurCutoutParams(port, &rec) != 0) {
        BothLogsErr("Get VI port eptz param, inEngNo[%u] failed!", port);
        return VIDEO_ERR;
    }
    if (NuviVideoCheckEptzParams(rec) != VIDEO_OK) {
        BothLogsErr("NuviVideoCheckEptzParams param error inEngNo[%u] failed!", port);
        return VIDEO_ERR_PARAM;
    }
    out->roiNum = rec.roiNum;
    for (u32 i = 0; i < rec.roiNum && i < kRoiMax; i++) {
        ClientRoi &c = out->rois[i];
        c.roi = ToClient(rec.rois[i].roi);
        c.second = ToClient(rec.rois[i].second);
        c.face = ToClient(rec.rois[i].face);
        c.flag1 = rec.rois[i].flag1;
        c.flag2 = rec.rois[i].flag2;
        MC_INFO_TRACE("Get VI port roi param[%u], inEngNo[%u] height[%u] width[%u] x[%u] y[%u]", i, port,
                      c.roi.height, c.roi.width, c.roi.x, c.roi.y);
        MC_INFO_TRACE("Get VI port face param[%u], inEngNo[%u] height[%u] width[%u] x[%u] y[%u]", i, port,
                      c.face.height, c.face.width, c.face.x, c.face.y);
    }
    return VIDEO_OK;
}

}  // namespace VideoServer

namespace {

template <typename T, u32 (*Op)(u32, const T *)>
void SetRequest(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen,
                const char *entryText, const char *failText)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 port = jvqvMsg->usSubMsgID;
    MC_INFO_TRACE(entryText, port);
    u32 ret = VideoCamPortReady(port, "engNo[%u] out of range");
    if (ret == VIDEO_OK && dataLen != sizeof(T)) {
        MC_LOG_ERR("engNo[%u] invalid datalen, dataLen [%u], reqLen [%zu]", port, dataLen, sizeof(T));
        ret = VIDEO_ERR_PARAM;
    }
    if (ret == VIDEO_OK) {
        T param;
        std::memcpy(&param, data, sizeof(param));
        ret = Op(port, &param);
        if (ret != VIDEO_OK) {
            MC_ERR_TRACE("%s", failText);
        }
    }
    VideoSyncMsgResult(inMsg, ret, nullptr, 0);
}

}  // namespace

void VideoDealSetViCutoutParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    SetRequest<NuviVideoEptzCtrlParam, VideoServer::NuviVideoSetViPortEptzParam>(
        inMsg, jvqvMsg, data, dataLen, "##### set vi cutout param, inEngNo=%u #####",
        "video NuviVideoSetViPortEptzParam failed");
}

void VideoDealSetViPtzfParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    SetRequest<NuviVideoPtzfCtrlParam, VideoServer::NuviVideoSetViPortPtzfParam>(
        inMsg, jvqvMsg, data, dataLen, "##### set vi ptzf param, inEngNo=%u #####",
        "video NuviVideoSetViPortPtzfParam failed");
}

void VideoDealExecutViTrackingParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 ret = VideoServer::NuviVideoExecutViPortTrackingParam(jvqvMsg->usSubMsgID);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoExecutViPortTrackingParam failed");
    }
    VideoAnswerSync(inMsg, ret);
}

void VideoDealGetViCutoutParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 port = jvqvMsg->usSubMsgID;
    NuviVideoEptzCtrlParam out;
    std::memset(&out, 0, sizeof(out));
    u32 ret = VideoCamPortReady(port, "inEngNo[%u] out of range");
    if (ret == VIDEO_OK) {
        ret = VideoServer::NuviVideoGetViPortEptzParam(port, &out);
        if (ret != VIDEO_OK) {
            MC_ERR_TRACE("video NuviVideoGetViPortEptzParam failed");
        }
    }
    VideoSyncMsgResult(inMsg, ret, &out, sizeof(out));
}
