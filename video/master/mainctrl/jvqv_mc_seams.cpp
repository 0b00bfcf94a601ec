/*
 * Main control's calls to its neighbours that a test can replace, one record
 * each: the input/output control (JvqvMcVio), the device manager
 * (JvqvMcDeviceManager), the configuration adapters (JvqvMcConfig), the codec
 * adapter's encoder and decoder requests (JvqvMcCodecAdapter) and the rest:
 * conference, switch, UVC, the adapter's streams, supervision, loops
 * (JvqvMcSeams). A test puts a double into the entries it scripts. Three
 * entries ask for a second video chip (JVQV_McSetSubSysCpu,
 * JVQV_SetMasterDecoderMainStm, VioDbgSetSlaveDisplayParam): they trace the
 * refusal and fail.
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
#include "jvqv_seams.h"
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
// A terminal with one video chip has no sub-system cpu and no master decoder.
void SubSysCpuModeOneChip(u32, u32, u32) { McOneChip("JVQV_McSetSubSysCpu"); }
void MasterDecOneChip(u32) { McOneChip("JVQV_SetMasterDecoderMainStm"); }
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
u32 SlaveDisplayOneChip(u32, const VioSlaveDisplayParam *) { McOneChip("VioDbgSetSlaveDisplayParam"); return VIDEO_ERR; }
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
    .closeAllUvcPort = NuviVideoCloseAllUvcPort,
    .uvcDeinit = UvcDeinitCall,
    .adpStmIsEnabled = JVQV_Stm_IsEnabled,
    .adpEncStmInfo = EncStmInfoCall,
    .encoderGetParam = EncoderGetParamCall,
    .setDecodeDiscardMode = DiscardModeCall,
    .setSubSysCpuMode = SubSysCpuModeOneChip,
    .getIsAuxDelay = JVQV_GetIsAuxDelay,
    .voDisplayParamInit = VoDisplayParamInitCall,
    .setMasterDecoderMainStm = MasterDecOneChip,
    .openLocLoopInConf = JVQV_McOpenLocLoopInConf,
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
    .closeLocLoopInConf = CloseLocLoopCall,
};

static_assert(sizeof(JvqvMcSeams) == 25 * sizeof(void *), "every neighbour entry has its default");

std::mutex g_seamMutex;
JvqvMcSeams g_seams = kNeighbours;            // guarded by g_seamMutex while written
std::atomic<const JvqvMcSeams *> g_inUse{&kNeighbours};

// Puts a test's record in use, entry by entry: a null entry keeps its
// default; a null record restores every default.
template <typename T>
void Install(T &copy, std::atomic<const T *> &inUse, const T *given, const T &defaults)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (given == nullptr) {
        inUse.store(&defaults);
        return;
    }
    jvqv::FillSeams(copy, *given, defaults);
    inUse.store(&copy);
}

}  // namespace

extern "C" void JvqvMcSetSeams(const JvqvMcSeams *seams)
{
    Install(g_seams, g_inUse, seams, kNeighbours);
}

const JvqvMcSeams *McSeams(void)
{
    return g_inUse.load();
}

namespace {

const JvqvMcVio kVio = {
    .deleteMouseQueHandle = VIO_DeleteMouseQueHandle,
    .stopCopyRemoteMousePosition = VioStopCopyRemoteMousePosition,
    .openViPort = VIO_OpenViPort,
    .closeViPort = VIO_CloseViPort,
    .setViParam = VIO_SetViParam,
    .setCallback = VIO_SetCallback,
    .setAppParam = NuviVideoVioSetAppParam,
    .getQueHandle = NuviVideoVioGetQueHandle,
    .getInputIndexByVideo = VIO_GetInputIndexByVideo,
    .setVoParam = VioSetVoParamCall,
    .voNotifyWindowDestroyed = VIO_VoNotifyWindowDestroyed,
    .voSetDefaultImage = NuviVideoVioVoSetDefaultImage,
    .setOutputDisplayMode = VIO_SetOutputDisplayMode,
    .setCaptureConnect = VIO_SetCaptureConnect,
    .setCaptureDisconnect = VIO_SetCaptureDisconnect,
    .setStmIn = VIO_SetStmIn,
    .startViPort = VIO_StartViPort,
    .stopViPort = VIO_StopViPort,
    .viFreeze = NuviVideoVioViFreeze,
    .setSrEnable = NuviVideoVioSetSrEnable,
    .addFilterWindow = NuviVideoVioAddFilterWindow,
    .deleteFilterWindow = NuviVideoVioDeleteFilterWindow,
    .setVoSrc = VioSetVoSrcCall,
    .notifyPrivacyCoverReady = VIO_NotifyPrivacyCoverReady,
    .setSlaveDisplayParam = SlaveDisplayOneChip,
    .setEncStart = VIO_SetEncStart,
    .recordEncParam = NuviVideoRecordEncParam,
    .openDecPort = VIO_OpenDecPort,
    .closeDecPort = VIO_CloseDecPort,
    .setDecMoveState = VIO_SetDecMoveState,
    .setMouseState = VIO_SetMouseState,
    .setDataAuxShareScreenInfo = VIO_SetDataAuxShareScreenInfo,
    .localMouseStart = VIO_LocalMouseStart,
    .localMouseStop = VIO_LocalMouseStop,
    .localMouseShowEnable = VIO_LocalMouseShowEnable,
    .localMouseSetIndependent = VIO_LocalMouseSetIndependent,
    .localMouseSetParam = VioLocalMouseSetParamCall,
    .localMouseAttach = VIO_LocalMouseAttach,
    .setLocalMouseQueHandle = VIO_SetLocalMouseQueHandle,
    .remoteMouseConnect = VIO_RemoteMouseConnect,
    .remoteMouseDisconnectFromVi = VIO_RemoteMouseDisconnectFromVi,
    .setViPortCutoutParams = VIO_SetViPortCutoutParams,
    .getViPortCurCutoutParams = VIO_GetViPortCurCutoutParams,
    .changeCamStatus = VIO_ChangeCamStatus,
    .getCurrentEptzCutState = VioGetEptzCutStateCall,
    .setEptzMoveSpeed = VioSetEptzMoveSpeedCall,
    .overlayChannelCreate = VIO_OverlayChannelCreate,
    .overlayChannelDestroy = VIO_OverlayChannelDestroy,
    .overlayChannelEnable = VIO_OverlayChannelEnable,
    .overlayChannelSetParam = VIO_OverlayChannelSetParam,
    .setAnnotationStatus = NuviVideoVioSetAnnotationStatus,
    .getLabelCaptureImg = VIO_GetLabelCaptureImg,
    .verifyImage = VIO_VerifyImage,
    .setDynamicWallpapersStm = VIO_SetDynamicWallpapersStm,
};
static_assert(sizeof(JvqvMcVio) == 54 * sizeof(void *), "every input/output control entry has its default");

JvqvMcVio g_vio = kVio;  // guarded by g_seamMutex while written
std::atomic<const JvqvMcVio *> g_vioInUse{&kVio};

}  // namespace

extern "C" void JvqvMcSetVio(const JvqvMcVio *vio)
{
    Install(g_vio, g_vioInUse, vio, kVio);
}

const JvqvMcVio *McVio(void)
{
    return g_vioInUse.load();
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
    Install(g_vdm, g_vdmInUse, vdm, kDeviceManager);
}

const JvqvMcDeviceManager *McVdm(void)
{
    return g_vdmInUse.load();
}

namespace {

const JvqvMcConfig kConfig = {
    .stringGet = NuviVideoStringGet,
    .stringGetDefault = NuviVideoStringGetDefault,
    .stringSet = NuviVideoConfigStringSet,
    .getVoMonitorParam = VideoConfigGetVoMonitorParamOm,
};
static_assert(sizeof(JvqvMcConfig) == 4 * sizeof(void *), "every configuration entry has its default");

JvqvMcConfig g_config = kConfig;  // guarded by g_seamMutex while written
std::atomic<const JvqvMcConfig *> g_configInUse{&kConfig};

}  // namespace

extern "C" void JvqvMcSetConfig(const JvqvMcConfig *config)
{
    Install(g_config, g_configInUse, config, kConfig);
}

const JvqvMcConfig *McConfig(void)
{
    return g_configInUse.load();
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
    Install(g_adp, g_adpInUse, adapter, kAdapter);
}

const JvqvMcCodecAdapter *McCodecAdp(void)
{
    return g_adpInUse.load();
}

void McOneChip(const char *what)
{
    MC_WARN_TRACE("%s: refused, this terminal has one video chip", what);
}
