/*
 * The input/output control's calls to its neighbours (the codec control
 * adapter, main control, the OS layer, its own logic control), one entry
 * each in VioSeams; a test puts a double into the entries it scripts. A
 * failed request of the share's road goes back to main control.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_adapter.h"
#include "os_vid_entry.h"
#include "os_vid_mouse.h"
#include "vio_logic_output.h"
#include "os_vid_vi_process.h"
#include "vio_logic.h"
#include "vio_logic_request.h"
#include "vio_logic_mouse.h"
#include "vio_mouse.h"

namespace {

u32 OsSetViConfigCall(u32 port, void *rec) { return OS_SetViConfig(port, static_cast<tagOS_S_VI_PARAM *>(rec)); }
u32 OsSetVoConfigCall(u32 port, void *rec) { return OS_SetVoConfig(port, static_cast<tagOS_S_VO_PARAM *>(rec)); }
// The display parameters of the OS layer.
u32 OsVidSetDispParam(u32 display, u32 width, u32 height, u32 frameRate)
{
    const u32 r = OSV_SetDispParam(display, width, height, frameRate);
    if (r != 0) {
        VIO_ERR_TRACE("OSV_SetDispParam failed!");
    }
    return r;
}
u32 ReportEncErrorCall(u64 encImgInfo, u32 error)
{
    return VIO_ReportEncError(reinterpret_cast<const void *>(static_cast<uintptr_t>(encImgInfo)), static_cast<i32>(error));
}
u32 DisplayModeCall(u32 mode, u8 frame) { return VIO_LogicCtrlSetOutputDisplayMode(static_cast<i32>(mode), frame); }

// The remote cursor after a deferred logic run.
u32 CurrMouseInfoCfgCall(void)
{
    VIO_LogicCtrlCurrMouseInfoCfg();
    return VIO_OK;
}
// The codec control adapter.

// The local mouse's entries of the OS layer.
u32 OsSetLocalMouseParamCall(u32 stm, const void *param)
{
    VIO_S_MOUSE_PARAM p{};
    std::memcpy(&p, param, sizeof(p));
    const OsvLocalMouseParam given{ p.fps, p.shape };
    return OSV_SetLocalMouseParam(stm, &given);
}
// The local mouse's queue, handed to the pipeline.
u32 OsSetLocalMouseQueHandleCall(u32 stm, u32 que)
{
    const u32 r = OSV_UploadLocalMouse(stm, que);
    if (r != 0) {
        VIO_ERR_TRACE("OSV_UploadLocalMouse failed!");
    }
    return r;
}

// The OS layer's request entries, on the seams' plain records.
u32 OsSetEptzMoveCall(u32 osIn, const void *, u32 move)
{
    // The OS entry takes no rectangle: the move goes to the master's own
    // pan-tilt-zoom, which refuses the rectangle code 8 rather than drop it.
    return OS_SetEptzMove(osIn, 0, move);
}
u32 OsSetCutoutCall(u32 osIn, const void *c) { return OS_SetCutoutSrcRect(osIn, static_cast<const tagOS_S_CUTOUT_PARAM *>(c)); }
u32 OsGetLocationCall(u32 osIn, void *c) { return OS_GetCurrentLocation(osIn, static_cast<tagOS_S_CUTOUT_PARAM *>(c)); }
u32 OsEptzStateCall(u32 osIn, void *s) { return OS_GetEptzBoundaryState(osIn, static_cast<OsvEptzBoundaryState *>(s)); }
u32 OverlayCreateCall(u32 node, u32 channel, u32 *word, u32 type)
{
    return NuviVideoOverlayParamCreateNode(node, channel, word, type);
}
u32 OverlayEnableCall(u32 channel, u8 enable) { return NuviVideoOverlayParamEnableNode(channel, enable != 0); }
u32 OverlayUpdateCall(u32 channel, const void *h)
{
    return NuviVideoOverlayParamUpdateNode(channel, static_cast<const NuviVideoOverlayHeader *>(h));
}

// The codec control adapter's capture calls, on VIO's record types (the same layouts).
static_assert(sizeof(VioCaptureParams) == sizeof(JvqvCaptureParams), "capture parameter layouts agree");
static_assert(sizeof(VioCaptureParamsEx) == sizeof(JvqvCaptureParamsEx), "extended capture parameter layouts agree");
static_assert(sizeof(VioWallpaperStart) == sizeof(JvqvWallpaperDecStartParams), "wallpaper start layouts agree");

u32 EnumCamera(u32 index, void *block)
{
    return JvqvCaptureEnumCamera(index, static_cast<JvqvCaptureCameraInfo *>(block));
}

u32 GetParams(u32 inEng, VioCaptureParams *params)
{
    JvqvCaptureParams got{};
    const u32 ret = JvqvCaptureGetParams(inEng, params != nullptr ? &got : nullptr);
    if (ret == JVQV_OK) {
        std::memcpy(params, &got, sizeof(got));
    }
    return ret;
}

u32 SetParams(u32 inEng, const VioCaptureParams *params)
{
    if (params == nullptr) {
        return JvqvCaptureSetParams(inEng, nullptr);
    }
    JvqvCaptureParams given{};
    std::memcpy(&given, params, sizeof(given));
    return JvqvCaptureSetParams(inEng, &given);
}

u32 GetParamsEx(u32 inEng, VioCaptureParamsEx *params)
{
    JvqvCaptureParamsEx got{};
    const u32 ret = JvqvCaptureGetParamsEx(inEng, params != nullptr ? &got : nullptr);
    if (ret == JVQV_OK) {
        params->eAdaptMode = got.eAdaptMode;
    }
    return ret;
}

u32 SetParamsEx(u32 inEng, const VioCaptureParamsEx *params)
{
    if (params == nullptr) {
        return JvqvCaptureSetParamsEx(inEng, nullptr);
    }
    const JvqvCaptureParamsEx given{ params->eAdaptMode };
    return JvqvCaptureSetParamsEx(inEng, &given);
}

u32 WallpaperCreate(u64 *handle, u8 location, const VioWallpaperStart *start, u32 imgType)
{
    if (handle == nullptr || start == nullptr) {
        return JvqvWallpaperDecoderCreate(nullptr, location, nullptr, imgType);
    }
    JvqvWallpaperDecStartParams given{};
    std::memcpy(&given, start, sizeof(given));
    VIDEO_S_STREAM_INFO *made = nullptr;
    const u32 ret = JvqvWallpaperDecoderCreate(&made, location, &given, imgType);
    if (made != nullptr) {
        *handle = reinterpret_cast<u64>(made);
    }
    return ret;
}

u32 WallpaperDelete(u64 handle) { return JvqvWallpaperDecoderDelete(reinterpret_cast<VIDEO_S_STREAM_INFO *>(handle)); }

// Decoder ports: the adapter's decoder calls on VIO's record types.
static_assert(sizeof(VioDecStart) == sizeof(JVQ_V_DEC_START_PARAMS), "decoder start layouts agree");
u32 DecoderSetStartParams(u32 decStm, const VioDecStart *start)
{
    if (start == nullptr) {
        return JVQ_V_Decoder_SetStartParams(decStm, nullptr);
    }
    JVQ_V_DEC_START_PARAMS given{};
    std::memcpy(&given, start, sizeof(given));
    return JVQ_V_Decoder_SetStartParams(decStm, &given);
}
u32 StmDecIsScc(u32 decStm) { return JvqvStmDecIsSccStream(decStm) ? 1 : 0; }
// The labelled capture's OS entry.
u32 OsCaptureImageCall(u32 osIn, const void *desc) { return OS_CaptureImage(osIn, static_cast<const OsvCaptureDesc *>(desc)); }

const VioSeams kDefaults = {
    JvqvEngineSetMsgCallbackByVio, JVQV_StmDec_GetImageType, JvqvCaptureGetCameraCount, EnumCamera,
    OsSetViConfigCall,     OsSetVoConfigCall,       OS_EnableConfig,       OS_SetDecAntiJitterSwitch,
    OsvVoNotifyWindowDestroyed,
    VIO_LogicCtrlSetEncFormat,  VIO_LogicCtrlUpdateMouseInfo,     ReportEncErrorCall,    VIO_LogicCtrlOpenViPort,
    VIO_LogicCtrlClearViParam,  VIO_LogicCtrlCloseViPort,     DisplayModeCall,       VIO_InEngCtrlGetEngineNoByImgType,
    JVQV_CLK_getltime,
    GetParams,             SetParams,               GetParamsEx,           SetParamsEx,
    JvqvCaptureConnect,    JvqvCaptureDisconnect,   JvqvSetEncoderConnect,
    JVQ_V_Encoder_Start,   JVQ_V_Encoder_ReCreate,  JVQ_V_Encoder_SetRecreateFlag, JVQ_V_Encoder_SetCpuId,
    JVQ_V_Encoder_SetEncRegion, JVQ_V_Encoder_SetEncAnnoPageSrcFlag, JvqvForceEncOrDecReqIFrame,
    JVQV_StmEnc_GetImageType, JVQV_StmEnc_GetStreamType, JVQV_StmEnc_GetCodecType, JVQV_StmEnc_GetProtocol,
    JVQV_StmEnc_IsConnectd, JVQV_Stm_IsEnabled,     JVQV_StmDec_GetStreamType,
    WallpaperCreate,       WallpaperDelete,         JVQ_V_SetWallpaperDecState,
    CurrMouseInfoCfgCall,  VIO_LogicCtrlSetMouseConfig,
    // decoder ports
    DecoderSetStartParams, JVQ_V_Decoder_Start,     JVQ_V_Decoder_Pause,
    JVQV_StmDec_IsH265Main10, JVQV_StmDec_GetColorGamut, JVQV_StmDec_IsDataAux, JVQV_StmDec_IsLocLoopInConf,
    StmDecIsScc,           JVQV_IsSvcConf,          JVQV_McDealDecReportLoopFmt,       VIO_LogicCtrlHideDecMouse,
    // the output parameters
    JVQ_V_SetWallpaperOutputFrameRate, OsVidSetDispParam,
    // The OS-layer requests.
    OsSetEptzMoveCall,     OsSetCutoutCall,         OsGetLocationCall,     OS_SetEptzMoveSpeed,
    OS_SetEptzPanTiltParam, OS_SetEptzZoomParam,    OsEptzStateCall,       OS_ChangeCameraStatus,
    OS_SetMouseSfRect,     OS_SetOutputDisplayMode, OS_ReportEncError,     OverlayCreateCall,
    NuviVideoOverlayParamDestroyNode, OverlayEnableCall, OverlayUpdateCall,
    // the remote cursor and the local mouse
    OSV_SetMouseDisplay,   OSV_ShowLocalMouse,      OSV_SetLocalMouseIndependent, OsSetLocalMouseParamCall,
    OSV_AttachLocalMouse2Vi, OSV_OpenMouse,         OSV_CloseMouse,        OsSetLocalMouseQueHandleCall,
    // the labelled capture
    OsCaptureImageCall,
};

std::mutex g_seamMutex;
VioSeams g_seams = kDefaults;  // written under g_seamMutex, before the tasks that read it run
std::atomic<const VioSeams *> g_inUse{&kDefaults};

template <typename F>
void Take(F &slot, F given, F fallback)
{
    slot = given != nullptr ? given : fallback;
}

}  // namespace

extern "C" void VioSetSeams(const VioSeams *seams)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (seams == nullptr) {
        g_inUse.store(&kDefaults);
        return;
    }
    Take(g_seams.setMsgCallbackByVio, seams->setMsgCallbackByVio, kDefaults.setMsgCallbackByVio);
    Take(g_seams.stmDecGetImageType, seams->stmDecGetImageType, kDefaults.stmDecGetImageType);
    Take(g_seams.captureGetCameraCount, seams->captureGetCameraCount, kDefaults.captureGetCameraCount);
    Take(g_seams.captureEnumCamera, seams->captureEnumCamera, kDefaults.captureEnumCamera);
    Take(g_seams.osSetViConfig, seams->osSetViConfig, kDefaults.osSetViConfig);
    Take(g_seams.osSetVoConfig, seams->osSetVoConfig, kDefaults.osSetVoConfig);
    Take(g_seams.osEnableConfig, seams->osEnableConfig, kDefaults.osEnableConfig);
    Take(g_seams.osSetDecAntiJitterSwitch, seams->osSetDecAntiJitterSwitch, kDefaults.osSetDecAntiJitterSwitch);
    Take(g_seams.osvVoNotifyWindowDestroyed, seams->osvVoNotifyWindowDestroyed,
         kDefaults.osvVoNotifyWindowDestroyed);
    Take(g_seams.logicCtrlSetEncFormat, seams->logicCtrlSetEncFormat, kDefaults.logicCtrlSetEncFormat);
    Take(g_seams.logicCtrlUpdateMouseInfo, seams->logicCtrlUpdateMouseInfo, kDefaults.logicCtrlUpdateMouseInfo);
    Take(g_seams.reportEncError, seams->reportEncError, kDefaults.reportEncError);
    Take(g_seams.logicCtrlOpenViPort, seams->logicCtrlOpenViPort, kDefaults.logicCtrlOpenViPort);
    Take(g_seams.logicCtrlClearViParam, seams->logicCtrlClearViParam, kDefaults.logicCtrlClearViParam);
    Take(g_seams.logicCtrlCloseViPort, seams->logicCtrlCloseViPort, kDefaults.logicCtrlCloseViPort);
    Take(g_seams.logicCtrlSetOutputDisplayMode, seams->logicCtrlSetOutputDisplayMode,
         kDefaults.logicCtrlSetOutputDisplayMode);
    Take(g_seams.inEngCtrlGetEngineNoByImgType, seams->inEngCtrlGetEngineNoByImgType,
         kDefaults.inEngCtrlGetEngineNoByImgType);
    Take(g_seams.clockMs, seams->clockMs, kDefaults.clockMs);
    Take(g_seams.captureGetParams, seams->captureGetParams, kDefaults.captureGetParams);
    Take(g_seams.captureSetParams, seams->captureSetParams, kDefaults.captureSetParams);
    Take(g_seams.captureGetParamsEx, seams->captureGetParamsEx, kDefaults.captureGetParamsEx);
    Take(g_seams.captureSetParamsEx, seams->captureSetParamsEx, kDefaults.captureSetParamsEx);
    Take(g_seams.captureConnect, seams->captureConnect, kDefaults.captureConnect);
    Take(g_seams.captureDisconnect, seams->captureDisconnect, kDefaults.captureDisconnect);
    Take(g_seams.setEncoderConnect, seams->setEncoderConnect, kDefaults.setEncoderConnect);
    Take(g_seams.encoderStart, seams->encoderStart, kDefaults.encoderStart);
    Take(g_seams.encoderReCreate, seams->encoderReCreate, kDefaults.encoderReCreate);
    Take(g_seams.encoderSetRecreateFlag, seams->encoderSetRecreateFlag, kDefaults.encoderSetRecreateFlag);
    Take(g_seams.encoderSetCpuId, seams->encoderSetCpuId, kDefaults.encoderSetCpuId);
    Take(g_seams.encoderSetEncRegion, seams->encoderSetEncRegion, kDefaults.encoderSetEncRegion);
    Take(g_seams.encoderSetAnnoPageSrcFlag, seams->encoderSetAnnoPageSrcFlag, kDefaults.encoderSetAnnoPageSrcFlag);
    Take(g_seams.forceEncOrDecReqIFrame, seams->forceEncOrDecReqIFrame, kDefaults.forceEncOrDecReqIFrame);
    Take(g_seams.stmEncGetImageType, seams->stmEncGetImageType, kDefaults.stmEncGetImageType);
    Take(g_seams.stmEncGetStreamType, seams->stmEncGetStreamType, kDefaults.stmEncGetStreamType);
    Take(g_seams.stmEncGetCodecType, seams->stmEncGetCodecType, kDefaults.stmEncGetCodecType);
    Take(g_seams.stmEncGetProtocol, seams->stmEncGetProtocol, kDefaults.stmEncGetProtocol);
    Take(g_seams.stmEncIsConnected, seams->stmEncIsConnected, kDefaults.stmEncIsConnected);
    Take(g_seams.stmIsEnabled, seams->stmIsEnabled, kDefaults.stmIsEnabled);
    Take(g_seams.stmDecGetStreamType, seams->stmDecGetStreamType, kDefaults.stmDecGetStreamType);
    Take(g_seams.wallpaperDecoderCreate, seams->wallpaperDecoderCreate, kDefaults.wallpaperDecoderCreate);
    Take(g_seams.wallpaperDecoderDelete, seams->wallpaperDecoderDelete, kDefaults.wallpaperDecoderDelete);
    Take(g_seams.setWallpaperDecState, seams->setWallpaperDecState, kDefaults.setWallpaperDecState);
    Take(g_seams.logicCtrlCurrMouseInfoCfg, seams->logicCtrlCurrMouseInfoCfg, kDefaults.logicCtrlCurrMouseInfoCfg);
    Take(g_seams.logicCtrlSetMouseConfig, seams->logicCtrlSetMouseConfig, kDefaults.logicCtrlSetMouseConfig);
    // decoder ports
    Take(g_seams.decoderSetStartParams, seams->decoderSetStartParams, kDefaults.decoderSetStartParams);
    Take(g_seams.decoderStart, seams->decoderStart, kDefaults.decoderStart);
    Take(g_seams.decoderPause, seams->decoderPause, kDefaults.decoderPause);
    Take(g_seams.stmDecIsH265Main10, seams->stmDecIsH265Main10, kDefaults.stmDecIsH265Main10);
    Take(g_seams.stmDecGetColorGamut, seams->stmDecGetColorGamut, kDefaults.stmDecGetColorGamut);
    Take(g_seams.stmDecIsDataAux, seams->stmDecIsDataAux, kDefaults.stmDecIsDataAux);
    Take(g_seams.stmDecIsLocLoopInConf, seams->stmDecIsLocLoopInConf, kDefaults.stmDecIsLocLoopInConf);
    Take(g_seams.stmDecIsScc, seams->stmDecIsScc, kDefaults.stmDecIsScc);
    Take(g_seams.isSvcConf, seams->isSvcConf, kDefaults.isSvcConf);
    Take(g_seams.mcDealDecReportLoopFmt, seams->mcDealDecReportLoopFmt, kDefaults.mcDealDecReportLoopFmt);
    Take(g_seams.logicCtrlHideDecMouse, seams->logicCtrlHideDecMouse, kDefaults.logicCtrlHideDecMouse);
    // the output parameters
    Take(g_seams.setWallpaperOutputFrameRate, seams->setWallpaperOutputFrameRate,
         kDefaults.setWallpaperOutputFrameRate);
    Take(g_seams.osVidSetDispParam, seams->osVidSetDispParam, kDefaults.osVidSetDispParam);
    // The OS-layer requests.
    Take(g_seams.osSetEptzMove, seams->osSetEptzMove, kDefaults.osSetEptzMove);
    Take(g_seams.osSetCutoutSrcRect, seams->osSetCutoutSrcRect, kDefaults.osSetCutoutSrcRect);
    Take(g_seams.osGetCurrentLocation, seams->osGetCurrentLocation, kDefaults.osGetCurrentLocation);
    Take(g_seams.osSetEptzMoveSpeed, seams->osSetEptzMoveSpeed, kDefaults.osSetEptzMoveSpeed);
    Take(g_seams.osSetEptzPanTiltParam, seams->osSetEptzPanTiltParam, kDefaults.osSetEptzPanTiltParam);
    Take(g_seams.osSetEptzZoomParam, seams->osSetEptzZoomParam, kDefaults.osSetEptzZoomParam);
    Take(g_seams.osGetEptzBoundaryState, seams->osGetEptzBoundaryState, kDefaults.osGetEptzBoundaryState);
    Take(g_seams.osChangeCameraStatus, seams->osChangeCameraStatus, kDefaults.osChangeCameraStatus);
    Take(g_seams.osSetMouseSfRect, seams->osSetMouseSfRect, kDefaults.osSetMouseSfRect);
    Take(g_seams.osSetOutputDisplayMode, seams->osSetOutputDisplayMode, kDefaults.osSetOutputDisplayMode);
    Take(g_seams.osReportEncError, seams->osReportEncError, kDefaults.osReportEncError);
    Take(g_seams.overlayCreate, seams->overlayCreate, kDefaults.overlayCreate);
    Take(g_seams.overlayDestroy, seams->overlayDestroy, kDefaults.overlayDestroy);
    Take(g_seams.overlayEnable, seams->overlayEnable, kDefaults.overlayEnable);
    Take(g_seams.overlayUpdate, seams->overlayUpdate, kDefaults.overlayUpdate);
    // the remote cursor
    Take(g_seams.osSetMouseDisplay, seams->osSetMouseDisplay, kDefaults.osSetMouseDisplay);
    Take(g_seams.osMouseShowEnable, seams->osMouseShowEnable, kDefaults.osMouseShowEnable);
    Take(g_seams.osSetLocalMouseIndependent, seams->osSetLocalMouseIndependent,
         kDefaults.osSetLocalMouseIndependent);
    Take(g_seams.osSetLocalMouseParam, seams->osSetLocalMouseParam, kDefaults.osSetLocalMouseParam);
    Take(g_seams.osAttachLocalMouse2Vi, seams->osAttachLocalMouse2Vi, kDefaults.osAttachLocalMouse2Vi);
    Take(g_seams.osMouseStart, seams->osMouseStart, kDefaults.osMouseStart);
    Take(g_seams.osMouseStop, seams->osMouseStop, kDefaults.osMouseStop);
    Take(g_seams.osSetLocalMouseQueHandle, seams->osSetLocalMouseQueHandle, kDefaults.osSetLocalMouseQueHandle);
    // the labelled capture
    Take(g_seams.osCaptureImage, seams->osCaptureImage, kDefaults.osCaptureImage);
    g_inUse.store(&g_seams);
}

const VioSeams *VioSeamsInUse(void)
{
    return g_inUse.load();
}

void VioReportRequestFailed(u16 requestId, u64 portOrStream, u32 code)
{
    TagJvqvSmsg rec{};
    rec.routeWord = VIO_SERVICE_WORD;
    rec.usMsgID = VIDEO_VIO_REQUEST_FAILED;
    rec.usSubMsgID = requestId;
    rec.ulParam1 = portOrStream;
    // The message carries no negative word: such a code would arrive as 0.
    rec.ulParam2 = code > 0x7FFFFFFFu ? JVQV_ERR : code;
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, &rec);
    if (ret != JVQV_OK) {
        VIO_DBG_ERR("report request[%#x] failure to VCTL failed, ret[%u]", static_cast<unsigned>(requestId), ret);
    }
}

