/*
 * Seams of the input/output control: the neighbours it calls that are not
 * built yet (the codec control adapter, the logic control of the later input/output parts)
 * and the message handlers whose work those parts bring. Every seam traces
 * "not built" and fails; a handler seam releases the payload its message
 * carries, once, and a failed request of the share's road goes back to main
 * control. Each part that lands replaces its entries here.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_ctrl_adp.h"
#include "os_vid_entry.h"
#include "vio_logic.h"

namespace {

u32 OsSetViConfigCall(u32 port, void *rec) { return OS_SetViConfig(port, static_cast<tagOS_S_VI_PARAM *>(rec)); }
u32 OsSetVoConfigCall(u32 port, void *rec) { return OS_SetVoConfig(port, static_cast<tagOS_S_VO_PARAM *>(rec)); }
u32 UpdateMouseNotBuilt(u32, const void *) { VioNotBuilt("VIO_LogicCtrlUpdateMouseInfo"); return VIO_ERR; }
u32 ReportEncErrorNotBuilt(u64, u32) { VioNotBuilt("VIO_ReportEncError"); return VIO_ERR; }
u32 DisplayModeNotBuilt(u32, u8) { VioNotBuilt("VIO_LogicCtrlSetOutputDisplayMode"); return VIO_ERR; }

// The codec control adapter.
u32 MouseCfgNotBuilt(void) { VioNotBuilt("VIO_LogicCtrlCurrMouseInfoCfg"); return VIO_ERR; }
u32 MouseConfigNotBuilt(void) { VioNotBuilt("VIO_LogicCtrlSetMouseConfig"); return VIO_ERR; }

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

const VioSeams kDefaults = {
    JvqvEngineSetMsgCallbackByVio, JVQV_StmDec_GetImageType, JvqvCaptureGetCameraCount, EnumCamera,
    OsSetViConfigCall,     OsSetVoConfigCall,       OS_EnableConfig,       OS_SetDecAntiJitterSwitch,
    OsvVoNotifyWindowDestroyed,
    VIO_LogicCtrlSetEncFormat,  UpdateMouseNotBuilt,     ReportEncErrorNotBuilt, VIO_LogicCtrlOpenViPort,
    VIO_LogicCtrlClearViParam,  VIO_LogicCtrlCloseViPort,     DisplayModeNotBuilt,   VIO_InEngCtrlGetEngineNoByImgType,
    JVQV_CLK_getltime,
    GetParams,             SetParams,               GetParamsEx,           SetParamsEx,
    JvqvCaptureConnect,    JvqvCaptureDisconnect,   JvqvSetEncoderConnect,
    JVQ_V_Encoder_Start,   JVQ_V_Encoder_ReCreate,  JVQ_V_Encoder_SetRecreateFlag, JVQ_V_Encoder_SetCpuId,
    JVQ_V_Encoder_SetEncRegion, JVQ_V_Encoder_SetEncAnnoPageSrcFlag, JvqvForceEncOrDecReqIFrame,
    JVQV_StmEnc_GetImageType, JVQV_StmEnc_GetStreamType, JVQV_StmEnc_GetCodecType, JVQV_StmEnc_GetProtocol,
    JVQV_StmEnc_IsConnectd, JVQV_Stm_IsEnabled,     JVQV_StmDec_GetStreamType,
    WallpaperCreate,       WallpaperDelete,         JVQ_V_SetWallpaperDecState,
    MouseCfgNotBuilt,      MouseConfigNotBuilt,
};

std::mutex g_seamMutex;
VioSeams g_seams = kDefaults;  // written under g_seamMutex, before the tasks that read it run
std::atomic<const VioSeams *> g_inUse{&kDefaults};

template <typename F>
void Take(F &slot, F given, F fallback)
{
    slot = given != nullptr ? given : fallback;
}

// How often each handler seam ran, by the row's message id, for inspection.
constexpr u32 kCountedIds = 0x30;
std::atomic<u32> g_handlerCalls[kCountedIds + 1];

void Count(u16 msgId)
{
    const u32 slot = msgId >= VIO_E_MSG_OPEN_VI_PORT && msgId < VIO_E_MSG_OPEN_VI_PORT + kCountedIds
                         ? msgId - VIO_E_MSG_OPEN_VI_PORT
                         : kCountedIds;
    g_handlerCalls[slot]++;
}

void HandlerNotBuilt(u16 msgId, const char *what)
{
    Count(msgId);
    VioNotBuilt(what);
}

void FreeHeapRecord(u64 param1)
{
    VIO_McMntMemFreeMem(__func__, __LINE__, VioPayload(param1));
}

void ReturnMsgBuffer(u64 param1, u32 len)
{
    void *buf = VioPayload(param1);
    if (buf != nullptr) {
        (void)JVQV_ReturnBuffer(buf, len, JVQV_BUFFER_MSG);
    }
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
    g_inUse.store(&g_seams);
}

extern "C" u32 VioLaterPartsCalls(u16 msgId)
{
    if (msgId < VIO_E_MSG_OPEN_VI_PORT || msgId >= VIO_E_MSG_OPEN_VI_PORT + kCountedIds) {
        return g_handlerCalls[kCountedIds].load();
    }
    return g_handlerCalls[msgId - VIO_E_MSG_OPEN_VI_PORT].load();
}

const VioSeams *VioSeamsInUse(void)
{
    return g_inUse.load();
}

void VioNotBuilt(const char *what)
{
    VIO_WARN_TRACE("%s: not built", what);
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

// ---- handlers of the later parts: no work yet, the payload released once ----
// Heap records.
#define VIO_HEAP_SEAM(name, id)                 \
    void name(u16, u64 p1, u32)                 \
    {                                           \
        HandlerNotBuilt((id), __func__);        \
        FreeHeapRecord(p1);                     \
    }
VIO_HEAP_SEAM(VIO_m_SetVoParam, VIO_E_MSG_SET_VO_PARAM)
VIO_HEAP_SEAM(VIO_m_SetVoSrc, VIO_E_MSG_SET_VO_SRC)
VIO_HEAP_SEAM(VIO_m_DecReportFormat, VIO_E_MSG_DEC_REPORT_FORMAT)
VIO_HEAP_SEAM(VIOMDecReportMoveState, VIO_E_MSG_DEC_REPORT_MOVE_STATE)
VIO_HEAP_SEAM(VIO_m_SetDynamicWallpapersStm, VIO_E_MSG_SET_DYNAMICWP_STM)
#undef VIO_HEAP_SEAM

void VIOLocalMouseSetParam(u16, u64 p1, u32 p2)
{
    HandlerNotBuilt(VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, __func__);
    if (p2 != sizeof(VIO_S_MOUSE_PARAM)) {
        VIO_ERR_TRACE("mouse param length[%u] is invalid.", p2);
    }
    FreeHeapRecord(p1);
}

// Engine buffers of type 1.
void VIOLogicCtrlUpdateMouseInfo(u16, u64 p1, u32 p2)
{
    HandlerNotBuilt(VIO_E_MSG_UPDATE_MOUSE_INFO, __func__);
    ReturnMsgBuffer(p1, p2);
}
// Messages without a payload.
#define VIO_PLAIN_SEAM(name, id)                \
    void name(u16, u64, u32)                    \
    {                                           \
        HandlerNotBuilt((id), __func__);        \
    }
VIO_PLAIN_SEAM(VIO_m_OpenDecPort, VIO_E_MSG_OPEN_DEC_PORT)
VIO_PLAIN_SEAM(VIO_m_CloseDecPort, VIO_E_MSG_CLOSE_DEC_PORT)
VIO_PLAIN_SEAM(VIO_m_PauseDecPort, VIO_E_MSG_PAUSE_DEC_PORT)
VIO_PLAIN_SEAM(VIOSetMouseState, VIO_E_MSG_SET_MOUSE_STATE)
VIO_PLAIN_SEAM(VIO_m_DecReportFrame, VIO_E_MSG_DEC_REPORT_FRAME)
VIO_PLAIN_SEAM(VIOSetShareScreenInfo, VIO_E_MSG_SET_SHARE_SCREEN_INFO)
VIO_PLAIN_SEAM(VIOLocalMouseShowEnable, VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE)
VIO_PLAIN_SEAM(VIOLocalMouseSetIndependent, VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT)
VIO_PLAIN_SEAM(VIOLocalMouseAttach, VIO_E_MSG_LOCAL_MOUSE_ATTACH)
VIO_PLAIN_SEAM(VIOLocalMouseStart, VIO_E_MSG_LOCAL_MOUSE_START)
VIO_PLAIN_SEAM(VIOLocalMouseStop, VIO_E_MSG_LOCAL_MOUSE_STOP)
VIO_PLAIN_SEAM(VIORemoteMouseConnect, VIO_E_MSG_REMOTE_MOUSE_CONNECT)
VIO_PLAIN_SEAM(VIORemoteMouseDisconnectFromVi, VIO_E_MSG_REMOTE_MOUSE_DISCONNECT)
VIO_PLAIN_SEAM(VIOSetLocalMouseQueHandle, VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE)
VIO_PLAIN_SEAM(VioMainDeleteMouseQueHandle, VIO_E_MSG_DELETE_MOUSE_QUEHANDLE)
#undef VIO_PLAIN_SEAM

// ---- targets of the direct calls, owned by the later parts ----
#define VIO_LATER(name, ...)                    \
    u32 name(__VA_ARGS__)                       \
    {                                           \
        VioNotBuilt(#name);                     \
        return VIO_ERR;                         \
    }
VIO_LATER(VIO_LogicCtrlSetCallback, u32, const void *)
VIO_LATER(VIO_SetOsViPortEptzParams, u32, const void *)
VIO_LATER(VIO_SetOsViPortCutoutParams, u32, const void *)
VIO_LATER(VIO_GetViPortCurrentLocation, u32, void *)
VIO_LATER(VIO_OSChangeCamStatus, u32, u32)
VIO_LATER(VIO_OSNotifyPrivacyCoverReady, void)
VIO_LATER(VIO_LogicCtrlGetLabelCaptureImg, u32, void *, u32, u32)
VIO_LATER(VIO_SetOsEptzMoveSpeed, u32, u32)
VIO_LATER(VioAdaptSetCorrectionParam, u32, const void *)
VIO_LATER(VioAdaptSetPresetNotify, u32, const void *)
VIO_LATER(VIO_GetOsCurrentEptzState, u32, void *)
VIO_LATER(VIO_SetOsEptzPanTiltParam, u32, u32)
VIO_LATER(VIO_SetOsEptzZoomParam, u32, u32)
VIO_LATER(VIO_GetOsEptzAbsParam, u32, void *)
VIO_LATER(VIO_GetOsCurrentCamera, void)
// The OS layer's forwarders of the pass-through operations.
VIO_LATER(NuviVideoGetOsQueHandle, u32, u32 *)
VIO_LATER(VIO_SrEnable, bool)
VIO_LATER(VIO_AddFilterWindow, u32, u32, const u64 *)
VIO_LATER(VIO_DeleteFilterWindow, u32, u32, const u64 *)
VIO_LATER(VIO_VoSetDefaultImage, u32, u64, const char *)
VIO_LATER(VIO_ViFreeze, u32, bool, const void *, u32)
VIO_LATER(VIO_SetAnnotationStatus, u32, u32, u32)
VIO_LATER(VIO_SetAppParam, u32, const u32 *)
VIO_LATER(VIO_LogicCtrlOverlayParamCreate, u32, u32, u32 *, u32)
VIO_LATER(VIO_LogicCtrlOverlayParamDestroy, u32)
VIO_LATER(VIO_LogicCtrlOverlayParamEnable, u32, u8)
VIO_LATER(VIO_LogicCtrlSetOverlayParam, u32, const void *)
#undef VIO_LATER
