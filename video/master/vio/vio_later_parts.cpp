/*
 * The input/output control's calls to its neighbours, one record each: the
 * OS layer (VioOsLayer), the codec control adapter (VioCodecAdapter), main
 * control (VioMainCtrl), its own logic control (VioLogicCtrl) and the engine
 * clock (VioClock), put in use together as VioSeams; a test puts a double
 * into the entries it scripts. A failed request of the share's road goes
 * back to main control.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_seams.h"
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
// The labelled capture's OS entry.
u32 OsCaptureImageCall(u32 osIn, const void *desc) { return OS_CaptureImage(osIn, static_cast<const OsvCaptureDesc *>(desc)); }

constexpr VioOsLayer kOsLayer = {
    .osSetViConfig = OsSetViConfigCall,
    .osSetVoConfig = OsSetVoConfigCall,
    .osEnableConfig = OS_EnableConfig,
    .osSetDecAntiJitterSwitch = OS_SetDecAntiJitterSwitch,
    .osvVoNotifyWindowDestroyed = OsvVoNotifyWindowDestroyed,
    .osVidSetDispParam = OsVidSetDispParam,
    .osSetEptzMove = OsSetEptzMoveCall,
    .osSetCutoutSrcRect = OsSetCutoutCall,
    .osGetCurrentLocation = OsGetLocationCall,
    .osSetEptzMoveSpeed = OS_SetEptzMoveSpeed,
    .osSetEptzPanTiltParam = OS_SetEptzPanTiltParam,
    .osSetEptzZoomParam = OS_SetEptzZoomParam,
    .osGetEptzBoundaryState = OsEptzStateCall,
    .osChangeCameraStatus = OS_ChangeCameraStatus,
    .osSetMouseSfRect = OS_SetMouseSfRect,
    .osSetOutputDisplayMode = OS_SetOutputDisplayMode,
    .osReportEncError = OS_ReportEncError,
    .overlayCreate = OverlayCreateCall,
    .overlayDestroy = NuviVideoOverlayParamDestroyNode,
    .overlayEnable = OverlayEnableCall,
    .overlayUpdate = OverlayUpdateCall,
    .osSetMouseDisplay = OSV_SetMouseDisplay,
    .osMouseShowEnable = OSV_ShowLocalMouse,
    .osSetLocalMouseIndependent = OSV_SetLocalMouseIndependent,
    .osSetLocalMouseParam = OsSetLocalMouseParamCall,
    .osAttachLocalMouse2Vi = OSV_AttachLocalMouse2Vi,
    .osMouseStart = OSV_OpenMouse,
    .osMouseStop = OSV_CloseMouse,
    .osSetLocalMouseQueHandle = OsSetLocalMouseQueHandleCall,
    .osCaptureImage = OsCaptureImageCall,
};
static_assert(sizeof(VioOsLayer) == 30 * sizeof(void *), "every OS layer entry has its default");

constexpr VioCodecAdapter kCodecAdapter = {
    .setMsgCallbackByVio = JvqvEngineSetMsgCallbackByVio,
    .stmDecGetImageType = JVQV_StmDec_GetImageType,
    .captureGetCameraCount = JvqvCaptureGetCameraCount,
    .captureEnumCamera = EnumCamera,
    .captureGetParams = GetParams,
    .captureSetParams = SetParams,
    .captureGetParamsEx = GetParamsEx,
    .captureSetParamsEx = SetParamsEx,
    .captureConnect = JvqvCaptureConnect,
    .captureDisconnect = JvqvCaptureDisconnect,
    .setEncoderConnect = JvqvSetEncoderConnect,
    .encoderStart = JVQ_V_Encoder_Start,
    .encoderReCreate = JVQ_V_Encoder_ReCreate,
    .encoderSetRecreateFlag = JVQ_V_Encoder_SetRecreateFlag,
    .encoderSetCpuId = JVQ_V_Encoder_SetCpuId,
    .encoderSetEncRegion = JVQ_V_Encoder_SetEncRegion,
    .encoderSetAnnoPageSrcFlag = JVQ_V_Encoder_SetEncAnnoPageSrcFlag,
    .forceEncOrDecReqIFrame = JvqvForceEncOrDecReqIFrame,
    .stmEncGetImageType = JVQV_StmEnc_GetImageType,
    .stmEncGetStreamType = JVQV_StmEnc_GetStreamType,
    .stmEncGetCodecType = JVQV_StmEnc_GetCodecType,
    .stmEncGetProtocol = JVQV_StmEnc_GetProtocol,
    .stmEncIsConnected = JVQV_StmEnc_IsConnectd,
    .stmIsEnabled = JVQV_Stm_IsEnabled,
    .stmDecGetStreamType = JVQV_StmDec_GetStreamType,
    .wallpaperDecoderCreate = WallpaperCreate,
    .wallpaperDecoderDelete = WallpaperDelete,
    .setWallpaperDecState = JVQ_V_SetWallpaperDecState,
    .decoderSetStartParams = DecoderSetStartParams,
    .decoderStart = JVQ_V_Decoder_Start,
    .decoderPause = JVQ_V_Decoder_Pause,
    .stmDecIsH265Main10 = JVQV_StmDec_IsH265Main10,
    .stmDecGetColorGamut = JVQV_StmDec_GetColorGamut,
    .stmDecIsDataAux = JVQV_StmDec_IsDataAux,
    .stmDecIsLocLoopInConf = JVQV_StmDec_IsLocLoopInConf,
    .setWallpaperOutputFrameRate = JVQ_V_SetWallpaperOutputFrameRate,
};
static_assert(sizeof(VioCodecAdapter) == 36 * sizeof(void *), "every codec control adapter entry has its default");

constexpr VioMainCtrl kMainCtrl = {
    .isSvcConf = JVQV_IsSvcConf,
    .mcDealDecReportLoopFmt = JVQV_McDealDecReportLoopFmt,
};
static_assert(sizeof(VioMainCtrl) == 2 * sizeof(void *), "every main control entry has its default");

constexpr VioLogicCtrl kLogicCtrl = {
    .logicCtrlSetEncFormat = VIO_LogicCtrlSetEncFormat,
    .logicCtrlUpdateMouseInfo = VIO_LogicCtrlUpdateMouseInfo,
    .reportEncError = ReportEncErrorCall,
    .logicCtrlOpenViPort = VIO_LogicCtrlOpenViPort,
    .logicCtrlClearViParam = VIO_LogicCtrlClearViParam,
    .logicCtrlCloseViPort = VIO_LogicCtrlCloseViPort,
    .logicCtrlSetOutputDisplayMode = DisplayModeCall,
    .inEngCtrlGetEngineNoByImgType = VIO_InEngCtrlGetEngineNoByImgType,
    .logicCtrlCurrMouseInfoCfg = CurrMouseInfoCfgCall,
    .logicCtrlSetMouseConfig = VIO_LogicCtrlSetMouseConfig,
    .logicCtrlHideDecMouse = VIO_LogicCtrlHideDecMouse,
};
static_assert(sizeof(VioLogicCtrl) == 11 * sizeof(void *), "every logic control entry has its default");

constexpr VioClock kClock = {
    .clockMs = JVQV_CLK_getltime,
};
static_assert(sizeof(VioClock) == 1 * sizeof(void *), "the clock has its default");

constexpr VioSeams kDefaults = {
    .os = kOsLayer,
    .adapter = kCodecAdapter,
    .mainCtrl = kMainCtrl,
    .logic = kLogicCtrl,
    .clock = kClock,
};

static_assert(sizeof(VioSeams) == 80 * sizeof(void *), "the neighbour records hold 80 entries");

std::mutex g_seamMutex;
VioSeams g_seams = kDefaults;  // written under g_seamMutex, before the tasks that read it run
std::atomic<const VioSeams *> g_inUse{&kDefaults};

}  // namespace

extern "C" void VioSetSeams(const VioSeams *seams)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (seams == nullptr) {
        g_inUse.store(&kDefaults);
        return;
    }
    jvqv::FillSeams(g_seams.os, seams->os, kDefaults.os);
    jvqv::FillSeams(g_seams.adapter, seams->adapter, kDefaults.adapter);
    jvqv::FillSeams(g_seams.mainCtrl, seams->mainCtrl, kDefaults.mainCtrl);
    jvqv::FillSeams(g_seams.logic, seams->logic, kDefaults.logic);
    jvqv::FillSeams(g_seams.clock, seams->clock, kDefaults.clock);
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

