/*
 * Requests of the input/output control to the OS video layer: pan-tilt-zoom
 * moves and values, cut-outs and their read-back, camera open and close,
 * cursor surfaces, the output display mode, encoder errors, and the node
 * requests of the video link (queue handles, filter windows, default
 * images, freezing, annotation, application position, overlays). Each
 * checks the VIO port, translates it with the maps of the OS adaptation
 * (vio_os_adapt.cpp), reshapes the record where the layers differ, makes one
 * OS call and reports the outcome. They run in the caller's task; the only
 * state is the built-in camera's open flag.
 */
#include <mutex>
#include <vector>

#include "nuvi_video_vlink_api.h"
#include "os_vid_api.h"
#include "os_vid_entry.h"
#include "os_vid_vi_process.h"
#include "vio_logic_request.h"

namespace {

constexpr u32 kInnerCameraPort = 0;

std::mutex g_innerCameraLock;
bool g_isInnerCameraOpen = true;  // guarded by g_innerCameraLock

const VioSeams &Seams()
{
    return *VioSeamsInUse();
}

// The VIO port check: inputs 0..91.
bool PortOk(u32 viPort, const char *name)
{
    if (viPort >= VIO_E_INPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE(name, viPort, "VIO_E_INPUT_INDEX_BUTT");
        return false;
    }
    return true;
}

// The OS input of a VIO port, or OS_E_VI_BUTT with the limit trace.
u32 OsInput(u32 viPort, const char *name)
{
    const u32 osIn = VIO_GetInputIndexByVideo(viPort);
    if (osIn >= OS_E_VI_BUTT) {
        VIO_LIMIT_TRACE(name, osIn, "OS_E_VI_BUTT");
    }
    return osIn;
}

// {w, h, x, y} of the VIO and {x, y, w, h} of the OS layer, both ways.
tagOS_S_CUTOUT_RECT ToOsRect(const VIO_S_RECT &r)
{
    return tagOS_S_CUTOUT_RECT{ r.left, r.top, r.width, r.height };
}

VIO_S_RECT ToVioRect(const tagOS_S_CUTOUT_RECT &r)
{
    return VIO_S_RECT{ r.width, r.height, r.left, r.top };
}

// The read-back of a cut-out: a count the OS record cannot hold is refused.
u32 VIO_GetViPortEptzParam(const tagOS_S_CUTOUT_PARAM &os, VIO_S_CUTOUT_PARAM *vio)
{
    if (os.num < 1 || os.num > OS_CUTOUT_REGION_MAX) {
        VIO_ERR_TRACE("roiNum[%u] invalid", os.num);
        VIO_DBG_ERR("roiNum[%u] invalid", os.num);
        return VIO_ERR;
    }
    vio->roiNum = os.num;
    for (u32 i = 0; i < os.num; i++) {
        const tagOS_S_CUTOUT_REGION &from = os.region[i];
        VIO_S_CUTOUT_REGION &to = vio->region[i];
        to.id = from.id;
        for (u32 k = 0; k < 3; k++) {
            to.rect[k] = ToVioRect(from.rect[k]);
        }
        to.flag[0] = from.flag[0];
        to.flag[1] = from.flag[1];
    }
    return VIO_OK;
}

}  // namespace

// ---- pan-tilt-zoom and cut-out ----

u32 VIO_SetOsViPortEptzParams(u32 viPort, const u32 *rect4, i32 move)
{
    if (!PortOk(viPort, "ulEptzPort")) {
        return VIO_ERR;
    }
    if (move >= VIO_EPTZ_MOVE_BUTT) {
        VIO_LIMIT_TRACE("enMoveEPTZ", move, "VIO_EPTZ_MOVE_BUTT");
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "ulInputNo");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    TagOsSMoveEptz os{};
    if (rect4 != nullptr) {
        VIO_S_RECT r{};
        std::memcpy(&r, rect4, sizeof(r));
        os = TagOsSMoveEptz{ r.left, r.top, r.left + r.width, r.top + r.height, 0 };
    }
    VIO_TestDotAdd(117);
    const u32 ret = Seams().os.osSetEptzMove(osIn, rect4 != nullptr ? &os : nullptr,
                                          VIO_GetOsMoveEPTZ(static_cast<u32>(move)));
    if (ret != VIO_OK) {
        VIO_TestDotAdd(118);
        VIO_ERR_TRACE("Set OS InputNo[%u] enMove[%d] failed!", osIn, move);
        VIO_DBG_ERR("Set OS InputNo[%u] enMove[%d] failed!", osIn, move);
        return VIO_ERR;
    }
    VIO_TestDotAdd(119);
    VIO_INFO_TRACE("Set OS InputNo[%u] enMove[%d], ret[%d]", osIn, move, static_cast<int>(ret));
    return VIO_OK;
}

u32 VIO_SetOsViPortCutoutParams(u32 viPort, const void *cutOut)
{
    if (cutOut == nullptr) {
        VIO_NULL_TRACE("cutOutParam");
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "enOSInPort");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    VIO_S_CUTOUT_PARAM vio{};
    std::memcpy(&vio, cutOut, sizeof(vio));
    // The OS record holds six regions.
    if (vio.roiNum > OS_CUTOUT_REGION_MAX) {
        VIO_LIMIT_TRACE("roiNum", vio.roiNum, "OS_CUTOUT_REGION_MAX");
        VIO_DBG_ERR("Set OS InputNo[%u] Cutout Param refused, roiNum[%u]", osIn, vio.roiNum);
        return VIO_ERR;
    }
    tagOS_S_CUTOUT_PARAM os{};
    os.num = vio.roiNum;
    for (u32 i = 0; i < vio.roiNum; i++) {
        os.region[i].id = vio.region[i].id;
        for (u32 k = 0; k < 3; k++) {
            os.region[i].rect[k] = ToOsRect(vio.region[i].rect[k]);
        }
        os.region[i].flag[0] = vio.region[i].flag[0];
        os.region[i].flag[1] = vio.region[i].flag[1];
    }
    const tagOS_S_CUTOUT_RECT &first = os.region[0].rect[0];
    VIO_DebugLog(__func__, __LINE__, "INFO: Set OS InputNo[%u] Cutout Param, left[%u] top[%u] Width[%u] Height[%u]",
                 osIn, first.left, first.top, first.width, first.height);
    VIO_TestDotAdd(120);
    if (Seams().os.osSetCutoutSrcRect(osIn, &os) != VIO_OK) {
        VIO_TestDotAdd(121);
        VIO_ERR_TRACE("Set OS InputNo[%u] Cutout Param failed! left[%u] top[%u] width[%u] height[%u]", osIn,
                      first.left, first.top, first.width, first.height);
        VIO_DBG_ERR("Set OS InputNo[%u] Cutout Param failed! left[%u] top[%u] width[%u] height[%u]", osIn, first.left,
                    first.top, first.width, first.height);
        return VIO_ERR;
    }
    VIO_TestDotAdd(122);
    return VIO_OK;
}

u32 VIO_GetViPortCurrentLocation(u32 viPort, void *cutOut)
{
    if (cutOut == nullptr) {
        VIO_NULL_TRACE("cutOutParam");
        return VIO_ERR;
    }
    if (!PortOk(viPort, "ulViPort")) {
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "enOSInPort");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    tagOS_S_CUTOUT_PARAM os{};
    VIO_TestDotAdd(123);
    if (Seams().os.osGetCurrentLocation(osIn, &os) != VIO_OK) {
        VIO_TestDotAdd(124);
        VIO_ERR_TRACE("Get OS InputNo[%u] OS_GetCurrentLocation failed!", osIn);
        VIO_DBG_ERR("Get OS InputNo[%u] OS_GetCurrentLocation failed!", osIn);
        return VIO_ERR;
    }
    VIO_S_CUTOUT_PARAM vio{};
    std::memcpy(&vio, cutOut, sizeof(vio));
    if (VIO_GetViPortEptzParam(os, &vio) != VIO_OK) {
        VIO_TestDotAdd(124);
        VIO_ERR_TRACE("Get OS InputNo[%u] VIO_GetViPortEptzParam failed!", osIn);
        VIO_DBG_ERR("Get OS InputNo[%u] VIO_GetViPortEptzParam failed!", osIn);
        return VIO_ERR;
    }
    std::memcpy(cutOut, &vio, sizeof(vio));
    VIO_TestDotAdd(125);
    const tagOS_S_CUTOUT_RECT &first = os.region[0].rect[0];
    VIO_INFO_TRACE("Set OS InputNo[%d] Cutout Param, left[%u] top[%u] width[%u] height[%u]", static_cast<int>(osIn),
                   first.left, first.top, first.width, first.height);
    return VIO_OK;
}

u32 VIO_SetOsEptzMoveSpeed(u32 viPort, u32 speed)
{
    if (!PortOk(viPort, "udwViPort")) {
        return VIO_ERR;
    }
    const i32 signedSpeed = static_cast<i32>(speed);
    if (signedSpeed >= VIO_EPTZ_MOVE_SPEED_BUTT) {
        VIO_LIMIT_TRACE("enEptzMoveSpeed", speed, "VIO_EPTZ_MOVE_SPEED_BUTT");
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "enOSInPort");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    VIO_TestDotAdd(151);
    if (Seams().os.osSetEptzMoveSpeed(osIn, VIO_GetOsColorSpaceByVideo(speed)) != VIO_OK) {
        VIO_TestDotAdd(152);
        VIO_DBG_ERR("Set OS InputNo[%d] enSpeed[%u] failed!", static_cast<int>(osIn), speed);
        return VIO_ERR;
    }
    VIO_TestDotAdd(153);
    return VIO_OK;
}

namespace {

// The pan-tilt and zoom values: the same checks and reports.
u32 EptzValue(u32 viPort, u32 value, u32 (*call)(u32, u32), const u32 dots[3], const char *what)
{
    if (!PortOk(viPort, "viPort")) {
        return 1;
    }
    const u32 osIn = OsInput(viPort, "inputNo");
    if (osIn >= OS_E_VI_BUTT) {
        return 1;
    }
    VIO_TestDotAdd(dots[0]);
    if (call(osIn, value) != VIO_OK) {
        VIO_TestDotAdd(dots[1]);
        VIO_DBG_ERR("Set OS InputNo[%d] %s[%u] failed!", static_cast<int>(osIn), what, value);
        return 1;
    }
    VIO_TestDotAdd(dots[2]);
    return VIO_OK;
}

}  // namespace

u32 VIO_SetOsEptzPanTiltParam(u32 viPort, u32 value)
{
    static const u32 dots[3] = { 130, 131, 132 };
    return EptzValue(viPort, value, Seams().os.osSetEptzPanTiltParam, dots, "panTiltValue");
}

u32 VIO_SetOsEptzZoomParam(u32 viPort, u32 value)
{
    static const u32 dots[3] = { 145, 146, 147 };
    return EptzValue(viPort, value, Seams().os.osSetEptzZoomParam, dots, "zoomValue");
}

u32 VIO_GetOsEptzAbsParam(u32 viPort, void *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("vidParam");
        return 1;
    }
    if (!PortOk(viPort, "viPort")) {
        return 1;
    }
    const u32 osIn = OsInput(viPort, "inputNo");
    if (osIn >= OS_E_VI_BUTT) {
        return 1;
    }
    u8 got[VIO_EPTZ_ABS_PARAM_LEN] = {};
    VIO_TestDotAdd(163);
    if (OS_GetEptzAbsParam(osIn, got) != VIO_OK) {
        VIO_TestDotAdd(164);
        VIO_DBG_ERR("Get OS InputNo[%d] OS_S_EPTZAbsParam failed!", static_cast<int>(osIn));
        return 1;
    }
    std::memcpy(param, got, sizeof(got));
    VIO_TestDotAdd(165);
    VIO_INFO_TRACE("VIO_GetOsEptzAbsParam SUCCESS!");
    return VIO_OK;
}

u32 VIO_GetOsCurrentEptzState(u32 viPort, void *state)
{
    if (!PortOk(viPort, "udwViPort")) {
        return VIO_ERR;
    }
    if (state == nullptr) {
        VIO_NULL_TRACE("penEptzState");
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "enOSInPort");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    u32 got[VIO_EPTZ_STATE_LEN / sizeof(u32)] = {};
    VIO_TestDotAdd(154);
    if (Seams().os.osGetEptzBoundaryState(osIn, got) != VIO_OK) {
        VIO_TestDotAdd(155);
        VIO_DBG_ERR("Get OS InputNo[%d] enEptzState failed!", static_cast<int>(osIn));
        return VIO_ERR;
    }
    std::memcpy(state, got, sizeof(got));
    VIO_TestDotAdd(156);
    VIO_INFO_TRACE("JVQV_VIO_GetCurrentEptzState udwViPort:%u enOSInPort:%u bBottom:%u bLeft:%u bMax:%u bMin:%u "
                   "bRight:%u bTop:%u",
                   viPort, osIn, got[3], got[0], got[4], got[5], got[2], got[1]);
    return VIO_OK;
}

// ---- camera ----

u32 VIO_OSChangeCamStatus(u32 viPort, u32 open)
{
    if (!PortOk(viPort, "viPort")) {
        return VIO_ERR;
    }
    const u32 osIn = OsInput(viPort, "inputNo");
    if (osIn >= OS_E_VI_BUTT) {
        return VIO_ERR;
    }
    const u32 ret = Seams().os.osChangeCameraStatus(osIn, open);
    if (ret != VIO_OK) {
        VIO_DBG_ERR("Set OS InputNo[%u] enableOpen[%d] failed!", osIn, static_cast<int>(open));
        return VIO_ERR;
    }
    if (viPort == kInnerCameraPort) {
        std::lock_guard<std::mutex> lock(g_innerCameraLock);
        g_isInnerCameraOpen = open != 0;
        VIO_LOG_INFO("Change g_isInnerCameraOpen=%d", g_isInnerCameraOpen ? 1 : 0);
    }
    VIO_INFO_TRACE("Set OS InputNo[%u] enableOpen[%d], ret[%d]", osIn, static_cast<int>(open), static_cast<int>(ret));
    return VIO_OK;
}

u32 VIO_OSNotifyPrivacyCoverReady(void) { return OS_NotifyPrivacyCoverReady(); }
u32 VIO_GetOsCurrentCamera(void) { return OS_GetCurrentCamera(); }
// The OS layer's correction and preset entries take nothing of the caller.
u32 VioAdaptSetCorrectionParam(u32, const void *) { return VioSetVlinkCorrectionParam(); }
u32 VioAdaptSetPresetNotify(u32, const void *) { return VlinkPresetNotify(); }

// ---- node requests, by the VIO image type of the node ----

u32 NuviVideoGetOsQueHandle(u32 imgType, u32 *queHandle)
{
    return NuviVideoGetQueHandleDataAuxInNode(imgType, queHandle);
}

u32 VIO_SrEnable(bool enable)
{
    SetSrEnable(enable);
    return VIO_OK;
}

u32 VIO_AddFilterWindow(u32 imgType, u32 count, const u64 *windows)
{
    return OS_AddFilterWindow(imgType, count, const_cast<u64 *>(windows));
}

u32 VIO_DeleteFilterWindow(u32 imgType, u32 count, const u64 *windows)
{
    return OS_DeleteFilterWindow(imgType, count, const_cast<u64 *>(windows));
}

u32 VIO_VoSetDefaultImage(u32 imgType, u64 value, const char *path)
{
    return OS_VoSetDefaultImage(imgType, value, path);
}

u32 VIO_ViFreeze(u32 imgType, bool freeze, const void *strategies, u32 count)
{
    std::vector<NuviVideoDefreezeStrategy> list;
    if (strategies != nullptr && count != 0) {
        const auto *first = static_cast<const NuviVideoDefreezeStrategy *>(strategies);
        list.assign(first, first + count);
    }
    return NuviVideoViFreezeAppShareNode(imgType, freeze, list);
}

u32 VIO_SetAnnotationStatus(u32 imgType, u32 state, u32 flag)
{
    return NuviVideoSetAnnotationStatusAppShareNode(imgType, static_cast<int>(state), flag != 0);
}

u32 VIO_SetAppParam(u32 imgType, const u32 *position16)
{
    tagNuviVideoAppPositionParam param{};
    if (position16 != nullptr) {
        std::memcpy(&param, position16, sizeof(param));
    }
    return NuviVideoReFreshAppShareNodeParam(imgType, position16 != nullptr ? &param : nullptr);
}

extern "C" {

u32 VIO_OverlayParamCreate(u32 node, u32 channel, u32 *channelWord, u32 overlayType)
{
    return Seams().os.overlayCreate(node, channel, channelWord, overlayType);
}

u32 VIO_OverlayParamDestroy(u32 channel) { return Seams().os.overlayDestroy(channel); }
u32 VIO_OverlayParamEnable(u32 channel, u8 enable) { return Seams().os.overlayEnable(channel, enable); }
u32 VIO_OverlayParamSet(u32 channel, const void *overlayHeader) { return Seams().os.overlayUpdate(channel, overlayHeader); }

// ---- cursor, display mode, encoder errors ----

u32 VIO_SetOsMouseRect(u32 mouseImgId, const u32 *w)
{
    if (w == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return 1;
    }
    u32 o[VIO_OS_MOUSE_RECT_WORDS] = {};
    o[0] = w[0];
    for (u32 i = 0; i < 4; i++) {
        o[2 + i] = w[3 + i];
    }
    o[6] = w[7];
    o[7] = w[1];
    o[8] = VIO_GetInputIndexByVideo(w[2]);
    o[10] = w[8];
    o[11] = w[9];
    o[12] = w[10];
    for (u32 i = 0; i < 8; i++) {
        o[13 + i] = w[11 + i];
    }
    VIO_TestDotAdd(160);
    if (Seams().os.osSetMouseSfRect(mouseImgId, o) != VIO_OK) {
        VIO_TestDotAdd(161);
        VIO_ERR_TRACE("VIO_SetOsMouseRect ulMouseImgID:%u error!", mouseImgId);
        return 1;
    }
    VIO_TestDotAdd(162);
    return VIO_OK;
}

u32 VIO_SetOsOutputDisplayMode(u32 displayMode, u32 frame)
{
    VIO_INFO_TRACE("VIO_SetOsOutputDisplayMode displayMode[%u] frame[%u] enter", displayMode, frame);
    const u32 osMode = VIO_GetOsOutputDisplayMode(displayMode);
    VIO_INFO_TRACE("VIO_SetOsOutputDisplayMode osDisplayMode:[%u]", osMode);
    const u32 ret = Seams().os.osSetOutputDisplayMode(osMode, frame);
    if (ret != VIO_OK) {
        VIO_DBG_ERR("Set OS OutputDisplayMode failed! osDisplayMode:[%u] frame:[%u].", osMode, frame);
        return ret;
    }
    VIO_INFO_TRACE("Set OS OutputDisplayMode success! osDisplayMode:[%u] frame:[%u]", osMode, frame);
    return VIO_OK;
}

u32 VIO_ReportEncError(const void *encImgInfo, i32 error)
{
    if (encImgInfo == nullptr) {
        VIO_NULL_TRACE("encImgInfo");
        return VIO_ERR;
    }
    u32 imgType = 0;
    std::memcpy(&imgType, encImgInfo, sizeof(imgType));
    const VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("encImgInfo");
        return VIO_ERR;
    }
    const u32 osOut = VIO_GetOutputIndexByVideo(img->udwEngIdx);
    if (Seams().os.osReportEncError(osOut, error) != VIO_OK) {
        VIO_DBG_ERR("encPort[%d] ReportEncError failed!", static_cast<int>(osOut));
        return VIO_ERR;
    }
    return VIO_OK;
}

u32 VioGetInnerCameraOpenState(void)
{
    std::lock_guard<std::mutex> lock(g_innerCameraLock);
    return g_isInnerCameraOpen ? 1 : 0;
}

}  // extern "C"
