/*
 * Main control's calls to its neighbours (the input/output control, the
 * codec control adapter, the switch, the configuration adapters), one entry
 * each in JvqvMcSeams, and to the device manager in JvqvMcDeviceManager; a test puts a double into the
 * entries it scripts. Three entries reach work no part does yet
 * (JVQV_McSetSubSysCpu, JVQV_SetMasterDecoderMainStm,
 * VioDbgSetSlaveDisplayParam): they trace "not built" and fail.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_ctrl_adp_ops.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_dec.h"
#include "mc_internal.h"
#include "jvqv_m_enc_stm.h"
#include "nuvi_video_vdm.h"
#include "swhv.h"
#include "vio_interface.h"

namespace {

// The device manager is built: its call is the default.
u32 VideoVdmSetViMainStreamSrcCall(u32 index) { return VideoVdmSetViMainStreamSrc(index, 0); }
u32 VdmSetPtzfCtrlParamCall(u32 camera, const void *param) { return VdmSetPtzfCtrlParam(static_cast<int>(camera), param); }
u32 VdmGetPtzfCtrlParamCall(u32 port, void *param) { return VdmGetPtzfCtrlParam(static_cast<int>(port), param); }
u32 VdmGetPtzfLimitParamCall(u32 port, void *minMax) { return VdmGetPtzfLimitParam(static_cast<int>(port), minMax); }
// The device manager's movement queries answer without a running flag: it stays as the caller set it.
u32 VdmJudgePtRunningCall(u32 camera, bool *) { return VdmJudgePtRunning(camera); }
u32 VdmJudgeAfRunningCall(u32 camera, bool *) { return VdmJudgeAfRunning(camera); }
u32 VioGetEptzCutStateCall(u32 port, u32 state[6]) { return VIO_GetCurrentEptzCutState(port, state); }
u32 VioSetEptzMoveSpeedCall(u32 port, u32 speed)
{
    VIO_SetEptzMoveSpeed(port, speed);
    return 0;
}

u32 UvcDeinitCall(void) { return VideoServer::NuviVideoUvcDeinit(); }
// The input/output control's interface. Its output set-up rewrites the
// record's format, so it gets a copy of main control's record.
u32 VioSetVoParamCall(u32 outEngNo, const VioOutputSet *param)
{
    if (param == nullptr) {
        return VIO_SetVoParam(outEngNo, nullptr);
    }
    VioOutputSet copy = *param;
    return VIO_SetVoParam(outEngNo, &copy);
}
u32 VioSetVoSrcCall(u32 outEngNo, const u8 *record)
{
    return VIO_SetVoSrc(outEngNo, reinterpret_cast<const VIO_S_VO_MULTIPIC *>(record));
}
// The adapter's stream tables are built.
const u8 *EncStmInfoCall(u32 encStmNo) { return reinterpret_cast<const u8 *>(JVQV_StmEnc_GetStmInfoPtr(encStmNo)); }
// The encoder parameters as the get-parameters request reads them.
u32 EncoderGetParamCall(u32 encStmNo, u8 *param)
{
    NuviVideoEncParam out;
    std::memset(&out, 0, sizeof(out));
    const u32 ret = VideoServer::NuviVideoEncoderGetParam(encStmNo, &out);
    std::memcpy(param, &out, sizeof(out));
    return ret;
}
// The decoder branch's discard mode is built; it answers nothing.
u32 DiscardModeCall(u32 mode)
{
    JVQV_McDealSetDecodeDiscardMode(mode);
    return 0;
}
void SubSysCpuModeNotBuilt(u32, u32, u32) { McNotBuilt("JVQV_McSetSubSysCpu"); }
void MasterDecNotBuilt(u32) { McNotBuilt("JVQV_SetMasterDecoderMainStm"); }
// The conference's local loop is built; its close finds the loop's receive stream itself.
u32 CloseLocLoopCall(u32 encStmNo, u32) { return JVQV_McCloseLocLoopInConf(encStmNo); }
// The adapter's encoder deletion is built; its flag is a byte.
u32 DeleteEncCall(u32 stmNo, u32 flag) { return JVQV_MC_DeleteEnc(stmNo, static_cast<u8>(flag)); }
// The codec adapter's decoder side is built.
u32 DeleteDecCall(u32 stmNo, u32 flag) { return JVQV_MC_DeleteDec(stmNo, static_cast<u8>(flag != 0)); }
// The adapter's statistics take a handle: the address of the stream number.
u32 EncStatCall(u32 encStmNo, JVQ_V_ENC_STATISTICS *out) { return JVQ_V_Encoder_GetStatistics(&encStmNo, out); }
u32 EncChrCall(u32 encStmNo, JVQ_V_ENC_CHR_STATISTICS *out) { return JVQ_V_Encoder_GetChrStatistics(&encStmNo, out); }
u32 DecStatCall(u32 decStmNo, JVQ_V_DEC_RECV_STATISTICS *out) { return JVQ_V_Decoder_GetRecvStatistics(&decStmNo, out); }
u32 DecChrCall(u32 decStmNo, JVQ_V_DEC_CHR_STATISTICS *out) { return JVQ_V_Decoder_GetChrStatistics(&decStmNo, out); }
u32 SlaveDisplayNotBuilt(u32, const VioSlaveDisplayParam *) { McNotBuilt("VioDbgSetSlaveDisplayParam"); return VIDEO_ERR; }
// The switch is built: the client's 40-byte callback set goes to it whole.
u32 SwhvSetCallbackCall(const NuviVideoCallback *cb)
{
    static_assert(sizeof(NuviVideoCallback) == sizeof(SWHV_CALLBACK_S), "one callback set");
    if (cb == nullptr) {
        return SwhvSetCallback(nullptr);
    }
    SWHV_CALLBACK_S set;
    std::memcpy(&set, cb, sizeof(set));
    return SwhvSetCallback(&set);
}
u32 VioLocalMouseSetParamCall(u32 mouseStmNo, const NuviVideoMouseParam *param)
{
    VIO_S_MOUSE_PARAM vio{ param->fps, param->shape };
    return VIO_LocalMouseSetParam(mouseStmNo, &vio);
}
// NuviVideoVoDisplayParamInit answers a u8.
u32 VoDisplayParamInitCall(void) { return NuviVideoVoDisplayParamInit(); }

const JvqvMcSeams kNeighbours = {
    .confStart = JVQ_V_Conf_Start,
    .confEnd = JVQ_V_Conf_End,
    .swhvSetCallback = SwhvSetCallbackCall,
    .vioDeleteMouseQueHandle = VIO_DeleteMouseQueHandle,
    .vioStopCopyRemoteMousePosition = VioStopCopyRemoteMousePosition,
    .closeAllUvcPort = NuviVideoCloseAllUvcPort,
    .uvcDeinit = UvcDeinitCall,
    .vioOpenViPort = VIO_OpenViPort,
    .vioCloseViPort = VIO_CloseViPort,
    .vioSetViParam = VIO_SetViParam,
    .vioSetCallback = VIO_SetCallback,
    .vioSetAppParam = NuviVideoVioSetAppParam,
    .vioGetQueHandle = NuviVideoVioGetQueHandle,
    .vioGetInputIndexByVideo = VIO_GetInputIndexByVideo,
    .vioSetVoParam = VioSetVoParamCall,
    .vioVoNotifyWindowDestroyed = VIO_VoNotifyWindowDestroyed,
    .vioVoSetDefaultImage = NuviVideoVioVoSetDefaultImage,
    .vioSetOutputDisplayMode = VIO_SetOutputDisplayMode,
    .vioSetCaptureConnect = VIO_SetCaptureConnect,
    .vioSetCaptureDisconnect = VIO_SetCaptureDisconnect,
    .vioSetStmIn = VIO_SetStmIn,
    .vioStartViPort = VIO_StartViPort,
    .vioStopViPort = VIO_StopViPort,
    .vioViFreeze = NuviVideoVioViFreeze,
    .vioSetSrEnable = NuviVideoVioSetSrEnable,
    .vioAddFilterWindow = NuviVideoVioAddFilterWindow,
    .vioDeleteFilterWindow = NuviVideoVioDeleteFilterWindow,
    .adpStmIsEnabled = JVQV_Stm_IsEnabled,
    .adpEncStmInfo = EncStmInfoCall,
    .encoderGetParam = EncoderGetParamCall,
    .vioSetVoSrc = VioSetVoSrcCall,
    .setDecodeDiscardMode = DiscardModeCall,
    .setSubSysCpuMode = SubSysCpuModeNotBuilt,
    .getIsAuxDelay = JVQV_GetIsAuxDelay,
    .voDisplayParamInit = VoDisplayParamInitCall,
    .setMasterDecoderMainStm = MasterDecNotBuilt,
    .openLocLoopInConf = JVQV_McOpenLocLoopInConf,
    .vioNotifyPrivacyCoverReady = VIO_NotifyPrivacyCoverReady,
    .stopLoop = VideoStopLoop,
    .deleteEnc = DeleteEncCall,
    .deleteDec = DeleteDecCall,
    .stmEncInitial = JVQV_StmEnc_Initial,
    .stmDecInitial = JVQV_StmDec_Initial,
    .delAllSwhvRoute = JVQV_McDelAllSwhvRoute,
    .adpEncGetStatistics = EncStatCall,
    .adpEncGetChrStatistics = EncChrCall,
    .adpDecGetRecvStatistics = DecStatCall,
    .adpDecGetChrStatistics = DecChrCall,
    .configStringGet = NuviVideoStringGet,
    .configStringGetDefault = NuviVideoStringGetDefault,
    .configStringSet = NuviVideoConfigStringSet,
    .vioSetSlaveDisplayParam = SlaveDisplayNotBuilt,
    .configGetVoMonitorParam = VideoConfigGetVoMonitorParamOm,
    .vioSetEncStart = VIO_SetEncStart,
    .vioRecordEncParam = NuviVideoRecordEncParam,
    .vioOpenDecPort = VIO_OpenDecPort,
    .vioCloseDecPort = VIO_CloseDecPort,
    .vioSetDecMoveState = VIO_SetDecMoveState,
    .vioSetMouseState = VIO_SetMouseState,
    .vioSetDataAuxShareScreenInfo = VIO_SetDataAuxShareScreenInfo,
    .vioLocalMouseStart = VIO_LocalMouseStart,
    .vioLocalMouseStop = VIO_LocalMouseStop,
    .vioLocalMouseShowEnable = VIO_LocalMouseShowEnable,
    .vioLocalMouseSetIndependent = VIO_LocalMouseSetIndependent,
    .vioLocalMouseSetParam = VioLocalMouseSetParamCall,
    .vioLocalMouseAttach = VIO_LocalMouseAttach,
    .vioSetLocalMouseQueHandle = VIO_SetLocalMouseQueHandle,
    .vioRemoteMouseConnect = VIO_RemoteMouseConnect,
    .vioRemoteMouseDisconnectFromVi = VIO_RemoteMouseDisconnectFromVi,
    .vioSetViPortCutoutParams = VIO_SetViPortCutoutParams,
    .vioGetViPortCurCutoutParams = VIO_GetViPortCurCutoutParams,
    .vioChangeCamStatus = VIO_ChangeCamStatus,
    .vioGetCurrentEptzCutState = VioGetEptzCutStateCall,
    .vioSetEptzMoveSpeed = VioSetEptzMoveSpeedCall,
    .closeLocLoopInConf = CloseLocLoopCall,
    .vioOverlayChannelCreate = VIO_OverlayChannelCreate,
    .vioOverlayChannelDestroy = VIO_OverlayChannelDestroy,
    .vioOverlayChannelEnable = VIO_OverlayChannelEnable,
    .vioOverlayChannelSetParam = VIO_OverlayChannelSetParam,
    .vioSetAnnotationStatus = NuviVideoVioSetAnnotationStatus,
    .vioGetLabelCaptureImg = VIO_GetLabelCaptureImg,
    .vioVerifyImage = VIO_VerifyImage,
    .vioSetDynamicWallpapersStm = VIO_SetDynamicWallpapersStm,
};

static_assert(sizeof(JvqvMcSeams) == 83 * sizeof(void *), "every neighbour entry has its default");

std::mutex g_seamMutex;
JvqvMcSeams g_seams = kNeighbours;            // guarded by g_seamMutex while written
std::atomic<const JvqvMcSeams *> g_inUse{&kNeighbours};

template <typename F>
void Take(F &slot, F given, F fallback)
{
    slot = given != nullptr ? given : fallback;
}

}  // namespace

extern "C" void JvqvMcSetSeams(const JvqvMcSeams *seams)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (seams == nullptr) {
        g_inUse.store(&kNeighbours);
        return;
    }
    Take(g_seams.confStart, seams->confStart, kNeighbours.confStart);
    Take(g_seams.confEnd, seams->confEnd, kNeighbours.confEnd);
    Take(g_seams.swhvSetCallback, seams->swhvSetCallback, kNeighbours.swhvSetCallback);
    Take(g_seams.vioDeleteMouseQueHandle, seams->vioDeleteMouseQueHandle, kNeighbours.vioDeleteMouseQueHandle);
    Take(g_seams.vioStopCopyRemoteMousePosition, seams->vioStopCopyRemoteMousePosition,
         kNeighbours.vioStopCopyRemoteMousePosition);
    Take(g_seams.closeAllUvcPort, seams->closeAllUvcPort, kNeighbours.closeAllUvcPort);
    Take(g_seams.uvcDeinit, seams->uvcDeinit, kNeighbours.uvcDeinit);
    Take(g_seams.vioOpenViPort, seams->vioOpenViPort, kNeighbours.vioOpenViPort);
    Take(g_seams.vioCloseViPort, seams->vioCloseViPort, kNeighbours.vioCloseViPort);
    Take(g_seams.vioSetViParam, seams->vioSetViParam, kNeighbours.vioSetViParam);
    Take(g_seams.vioSetCallback, seams->vioSetCallback, kNeighbours.vioSetCallback);
    Take(g_seams.vioSetAppParam, seams->vioSetAppParam, kNeighbours.vioSetAppParam);
    Take(g_seams.vioGetQueHandle, seams->vioGetQueHandle, kNeighbours.vioGetQueHandle);
    Take(g_seams.vioGetInputIndexByVideo, seams->vioGetInputIndexByVideo, kNeighbours.vioGetInputIndexByVideo);
    Take(g_seams.vioSetVoParam, seams->vioSetVoParam, kNeighbours.vioSetVoParam);
    Take(g_seams.vioVoNotifyWindowDestroyed, seams->vioVoNotifyWindowDestroyed, kNeighbours.vioVoNotifyWindowDestroyed);
    Take(g_seams.vioVoSetDefaultImage, seams->vioVoSetDefaultImage, kNeighbours.vioVoSetDefaultImage);
    Take(g_seams.vioSetOutputDisplayMode, seams->vioSetOutputDisplayMode, kNeighbours.vioSetOutputDisplayMode);
    Take(g_seams.vioSetCaptureConnect, seams->vioSetCaptureConnect, kNeighbours.vioSetCaptureConnect);
    Take(g_seams.vioSetCaptureDisconnect, seams->vioSetCaptureDisconnect, kNeighbours.vioSetCaptureDisconnect);
    Take(g_seams.vioSetStmIn, seams->vioSetStmIn, kNeighbours.vioSetStmIn);
    Take(g_seams.vioStartViPort, seams->vioStartViPort, kNeighbours.vioStartViPort);
    Take(g_seams.vioStopViPort, seams->vioStopViPort, kNeighbours.vioStopViPort);
    Take(g_seams.vioViFreeze, seams->vioViFreeze, kNeighbours.vioViFreeze);
    Take(g_seams.vioSetSrEnable, seams->vioSetSrEnable, kNeighbours.vioSetSrEnable);
    Take(g_seams.vioAddFilterWindow, seams->vioAddFilterWindow, kNeighbours.vioAddFilterWindow);
    Take(g_seams.vioDeleteFilterWindow, seams->vioDeleteFilterWindow, kNeighbours.vioDeleteFilterWindow);
    Take(g_seams.adpStmIsEnabled, seams->adpStmIsEnabled, kNeighbours.adpStmIsEnabled);
    Take(g_seams.adpEncStmInfo, seams->adpEncStmInfo, kNeighbours.adpEncStmInfo);
    Take(g_seams.encoderGetParam, seams->encoderGetParam, kNeighbours.encoderGetParam);
    Take(g_seams.vioSetVoSrc, seams->vioSetVoSrc, kNeighbours.vioSetVoSrc);
    Take(g_seams.setDecodeDiscardMode, seams->setDecodeDiscardMode, kNeighbours.setDecodeDiscardMode);
    Take(g_seams.setSubSysCpuMode, seams->setSubSysCpuMode, kNeighbours.setSubSysCpuMode);
    Take(g_seams.getIsAuxDelay, seams->getIsAuxDelay, kNeighbours.getIsAuxDelay);
    Take(g_seams.voDisplayParamInit, seams->voDisplayParamInit, kNeighbours.voDisplayParamInit);
    Take(g_seams.setMasterDecoderMainStm, seams->setMasterDecoderMainStm, kNeighbours.setMasterDecoderMainStm);
    Take(g_seams.openLocLoopInConf, seams->openLocLoopInConf, kNeighbours.openLocLoopInConf);
    Take(g_seams.vioNotifyPrivacyCoverReady, seams->vioNotifyPrivacyCoverReady, kNeighbours.vioNotifyPrivacyCoverReady);
    Take(g_seams.stopLoop, seams->stopLoop, kNeighbours.stopLoop);
    Take(g_seams.deleteEnc, seams->deleteEnc, kNeighbours.deleteEnc);
    Take(g_seams.deleteDec, seams->deleteDec, kNeighbours.deleteDec);
    Take(g_seams.stmEncInitial, seams->stmEncInitial, kNeighbours.stmEncInitial);
    Take(g_seams.stmDecInitial, seams->stmDecInitial, kNeighbours.stmDecInitial);
    Take(g_seams.delAllSwhvRoute, seams->delAllSwhvRoute, kNeighbours.delAllSwhvRoute);
    Take(g_seams.adpEncGetStatistics, seams->adpEncGetStatistics, kNeighbours.adpEncGetStatistics);
    Take(g_seams.adpEncGetChrStatistics, seams->adpEncGetChrStatistics, kNeighbours.adpEncGetChrStatistics);
    Take(g_seams.adpDecGetRecvStatistics, seams->adpDecGetRecvStatistics, kNeighbours.adpDecGetRecvStatistics);
    Take(g_seams.adpDecGetChrStatistics, seams->adpDecGetChrStatistics, kNeighbours.adpDecGetChrStatistics);
    Take(g_seams.configStringGet, seams->configStringGet, kNeighbours.configStringGet);
    Take(g_seams.configStringGetDefault, seams->configStringGetDefault, kNeighbours.configStringGetDefault);
    Take(g_seams.configStringSet, seams->configStringSet, kNeighbours.configStringSet);
    Take(g_seams.vioSetSlaveDisplayParam, seams->vioSetSlaveDisplayParam, kNeighbours.vioSetSlaveDisplayParam);
    Take(g_seams.configGetVoMonitorParam, seams->configGetVoMonitorParam, kNeighbours.configGetVoMonitorParam);
    Take(g_seams.vioSetEncStart, seams->vioSetEncStart, kNeighbours.vioSetEncStart);
    Take(g_seams.vioRecordEncParam, seams->vioRecordEncParam, kNeighbours.vioRecordEncParam);
    Take(g_seams.vioOpenDecPort, seams->vioOpenDecPort, kNeighbours.vioOpenDecPort);
    Take(g_seams.vioCloseDecPort, seams->vioCloseDecPort, kNeighbours.vioCloseDecPort);
    Take(g_seams.vioSetDecMoveState, seams->vioSetDecMoveState, kNeighbours.vioSetDecMoveState);
    Take(g_seams.vioSetMouseState, seams->vioSetMouseState, kNeighbours.vioSetMouseState);
    Take(g_seams.vioSetDataAuxShareScreenInfo, seams->vioSetDataAuxShareScreenInfo, kNeighbours.vioSetDataAuxShareScreenInfo);
    Take(g_seams.vioLocalMouseStart, seams->vioLocalMouseStart, kNeighbours.vioLocalMouseStart);
    Take(g_seams.vioLocalMouseStop, seams->vioLocalMouseStop, kNeighbours.vioLocalMouseStop);
    Take(g_seams.vioLocalMouseShowEnable, seams->vioLocalMouseShowEnable, kNeighbours.vioLocalMouseShowEnable);
    Take(g_seams.vioLocalMouseSetIndependent, seams->vioLocalMouseSetIndependent, kNeighbours.vioLocalMouseSetIndependent);
    Take(g_seams.vioLocalMouseSetParam, seams->vioLocalMouseSetParam, kNeighbours.vioLocalMouseSetParam);
    Take(g_seams.vioLocalMouseAttach, seams->vioLocalMouseAttach, kNeighbours.vioLocalMouseAttach);
    Take(g_seams.vioSetLocalMouseQueHandle, seams->vioSetLocalMouseQueHandle, kNeighbours.vioSetLocalMouseQueHandle);
    Take(g_seams.vioRemoteMouseConnect, seams->vioRemoteMouseConnect, kNeighbours.vioRemoteMouseConnect);
    Take(g_seams.vioRemoteMouseDisconnectFromVi, seams->vioRemoteMouseDisconnectFromVi, kNeighbours.vioRemoteMouseDisconnectFromVi);
    Take(g_seams.vioSetViPortCutoutParams, seams->vioSetViPortCutoutParams, kNeighbours.vioSetViPortCutoutParams);
    Take(g_seams.vioGetViPortCurCutoutParams, seams->vioGetViPortCurCutoutParams, kNeighbours.vioGetViPortCurCutoutParams);
    Take(g_seams.vioChangeCamStatus, seams->vioChangeCamStatus, kNeighbours.vioChangeCamStatus);
    Take(g_seams.vioGetCurrentEptzCutState, seams->vioGetCurrentEptzCutState, kNeighbours.vioGetCurrentEptzCutState);
    Take(g_seams.vioSetEptzMoveSpeed, seams->vioSetEptzMoveSpeed, kNeighbours.vioSetEptzMoveSpeed);
    Take(g_seams.closeLocLoopInConf, seams->closeLocLoopInConf, kNeighbours.closeLocLoopInConf);
    Take(g_seams.vioOverlayChannelCreate, seams->vioOverlayChannelCreate, kNeighbours.vioOverlayChannelCreate);
    Take(g_seams.vioOverlayChannelDestroy, seams->vioOverlayChannelDestroy, kNeighbours.vioOverlayChannelDestroy);
    Take(g_seams.vioOverlayChannelEnable, seams->vioOverlayChannelEnable, kNeighbours.vioOverlayChannelEnable);
    Take(g_seams.vioOverlayChannelSetParam, seams->vioOverlayChannelSetParam, kNeighbours.vioOverlayChannelSetParam);
    Take(g_seams.vioSetAnnotationStatus, seams->vioSetAnnotationStatus, kNeighbours.vioSetAnnotationStatus);
    Take(g_seams.vioGetLabelCaptureImg, seams->vioGetLabelCaptureImg, kNeighbours.vioGetLabelCaptureImg);
    Take(g_seams.vioVerifyImage, seams->vioVerifyImage, kNeighbours.vioVerifyImage);
    Take(g_seams.vioSetDynamicWallpapersStm, seams->vioSetDynamicWallpapersStm, kNeighbours.vioSetDynamicWallpapersStm);
    g_inUse.store(&g_seams);
}

const JvqvMcSeams *McSeams(void)
{
    return g_inUse.load();
}

namespace {

const JvqvMcDeviceManager kDeviceManager = {
    .setViMainStreamSrc = VideoVdmSetViMainStreamSrcCall,
    .setPtzfCtrlParam = VdmSetPtzfCtrlParamCall,
    .setFocusInfo = VdmSetFocusInfo,
    .getPtzfCtrlParam = VdmGetPtzfCtrlParamCall,
    .getPtzfLimitParam = VdmGetPtzfLimitParamCall,
    .judgePtRunning = VdmJudgePtRunningCall,
    .judgeAfRunning = VdmJudgeAfRunningCall,
};

static_assert(sizeof(JvqvMcDeviceManager) == 7 * sizeof(void *), "every device manager entry has its default");

JvqvMcDeviceManager g_vdm = kDeviceManager;  // guarded by g_seamMutex while written
std::atomic<const JvqvMcDeviceManager *> g_vdmInUse{&kDeviceManager};

}  // namespace

extern "C" void JvqvMcSetDeviceManager(const JvqvMcDeviceManager *vdm)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (vdm == nullptr) {
        g_vdmInUse.store(&kDeviceManager);
        return;
    }
    Take(g_vdm.setViMainStreamSrc, vdm->setViMainStreamSrc, kDeviceManager.setViMainStreamSrc);
    Take(g_vdm.setPtzfCtrlParam, vdm->setPtzfCtrlParam, kDeviceManager.setPtzfCtrlParam);
    Take(g_vdm.setFocusInfo, vdm->setFocusInfo, kDeviceManager.setFocusInfo);
    Take(g_vdm.getPtzfCtrlParam, vdm->getPtzfCtrlParam, kDeviceManager.getPtzfCtrlParam);
    Take(g_vdm.getPtzfLimitParam, vdm->getPtzfLimitParam, kDeviceManager.getPtzfLimitParam);
    Take(g_vdm.judgePtRunning, vdm->judgePtRunning, kDeviceManager.judgePtRunning);
    Take(g_vdm.judgeAfRunning, vdm->judgeAfRunning, kDeviceManager.judgeAfRunning);
    g_vdmInUse.store(&g_vdm);
}

const JvqvMcDeviceManager *McVdm(void)
{
    return g_vdmInUse.load();
}

namespace {

// The adapter's encoder and decoder calls.
const JvqvMcCodecAdapter kAdapter = {
    .encCreate = JVQ_V_Encoder_Create,
    .encDelete = JVQ_V_Encoder_Delete,
    .encSetParams = JVQ_V_Encoder_SetParams,
    .encSetPreProcessParams = JVQ_V_Encoder_SetPreProcessParams,
    .encSetH263Params = JVQ_V_Encoder_SetH263Params,
    .encSetH264Params = JVQ_V_Encoder_SetH264Params,
    .encSetH265Params = JVQ_V_Encoder_SetH265Params,
    .encSetParamsEx = JVQ_V_Encoder_SetParamsEx,
    .encGetParams = JVQ_V_Encoder_GetParams,
    .encGetH263Params = JVQ_V_Encoder_GetH263Params,
    .encGetH264Params = JVQ_V_Encoder_GetH264Params,
    .encGetH265Params = JVQ_V_Encoder_GetH265Params,
    .encGetParamsEx = JVQ_V_Encoder_GetParamsEx,
    .encSetQueHandle = JVQ_V_Encoder_SetQueHandle,
    .encStop = JVQ_V_Encoder_Stop,
    .encForceKeyFrame = JVQ_V_Encoder_ForceKeyFrame,
    .encSetFecParams = JVQ_V_Encoder_SetFecParams,
    .encModifyFR = JVQ_V_Encoder_ModifyFR,
    .decCreate = JVQ_V_Decoder_Create,
    .decDelete = JVQ_V_Decoder_Delete,
    .decSetParams = JVQ_V_Decoder_SetParams,
    .decSetParamsEx = JVQ_V_Decoder_SetParamsEx,
    .decSetQueHandle = JVQ_V_Decoder_SetQueHandle,
    .decGetParams = JVQ_V_Decoder_GetParams,
    .decPause = JVQ_V_Decoder_Pause,
};
static_assert(sizeof(JvqvMcCodecAdapter) == 25 * sizeof(void *), "every adapter entry has its default");

JvqvMcCodecAdapter g_adp = kAdapter;  // guarded by g_seamMutex while written
std::atomic<const JvqvMcCodecAdapter *> g_adpInUse{&kAdapter};

}  // namespace

extern "C" void JvqvMcSetCodecAdapter(const JvqvMcCodecAdapter *adapter)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (adapter == nullptr) {
        g_adpInUse.store(&kAdapter);
        return;
    }
    // Entry by entry: a null one keeps its default.
    using Entry = void (*)(void);
    static_assert(sizeof(Entry) == sizeof(void *), "entries are plain function pointers");
    Entry to[sizeof(JvqvMcCodecAdapter) / sizeof(Entry)];
    Entry from[sizeof(to) / sizeof(Entry)];
    Entry fallback[sizeof(to) / sizeof(Entry)];
    std::memcpy(from, adapter, sizeof(from));
    std::memcpy(fallback, &kAdapter, sizeof(fallback));
    for (size_t i = 0; i < sizeof(to) / sizeof(Entry); i++) {
        to[i] = from[i] != nullptr ? from[i] : fallback[i];
    }
    std::memcpy(&g_adp, to, sizeof(g_adp));
    g_adpInUse.store(&g_adp);
}

const JvqvMcCodecAdapter *McCodecAdp(void)
{
    return g_adpInUse.load();
}

void McNotBuilt(const char *what)
{
    MC_WARN_TRACE("%s: not built", what);
}
