/*
 * Seams to the engine parts that main control calls but that are not built
 * yet: the input/output control, the codec control adapter, the switch, the
 * second share of main control and the later request families. Every call
 * traces "not built" and fails; a test puts its own script into the entries
 * of JvqvMcSeams. Each part that lands replaces its calls here.
 */
#include <atomic>
#include <mutex>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

// The device manager is built: its call is the default.
u32 VideoVdmSetViMainStreamSrcCall(u32 index) { return VideoVdmSetViMainStreamSrc(index, 0); }

u32 ConfStartNotBuilt(u32) { McNotBuilt("JVQ_V_Conf_Start"); return VIDEO_ERR; }
u32 ConfEndNotBuilt(void) { McNotBuilt("JVQ_V_Conf_End"); return VIDEO_ERR; }
u32 SwhvSetCallbackNotBuilt(const NuviVideoCallback *) { McNotBuilt("SwhvSetCallback"); return VIDEO_ERR; }
u32 VioDeleteMouseQueNotBuilt(u32, u32) { McNotBuilt("VIO_DeleteMouseQueHandle"); return VIDEO_ERR; }
void VioStopCopyNotBuilt(void) { McNotBuilt("VioStopCopyRemoteMousePosition"); }
u32 CloseAllUvcNotBuilt(void) { McNotBuilt("NuviVideoCloseAllUvcPort"); return VIDEO_ERR; }
u32 UvcDeinitNotBuilt(void) { McNotBuilt("NuviVideoUvcDeinit"); return VIDEO_ERR; }
u32 VioOpenNotBuilt(u32) { McNotBuilt("VIO_OpenViPort"); return VIDEO_ERR; }
u32 VioCloseNotBuilt(u32) { McNotBuilt("VIO_CloseViPort"); return VIDEO_ERR; }
u32 VioSetViParamNotBuilt(u32, const VioInputSet *) { McNotBuilt("VIO_SetViParam"); return VIDEO_ERR; }
u32 VioSetCallbackNotBuilt(u32, const void *) { McNotBuilt("VIO_SetCallback"); return VIDEO_ERR; }
u32 VioSetAppParamNotBuilt(u32, const u32 *) { McNotBuilt("NuviVideoVioSetAppParam"); return VIDEO_ERR; }
u32 VioGetQueHandleNotBuilt(u32, u32 *) { McNotBuilt("NuviVideoVioGetQueHandle"); return VIDEO_ERR; }
// No input of the table: 101.
u32 VioInputIndexNotBuilt(u32) { McNotBuilt("VIO_GetInputIndexByVideo"); return 101; }
u32 VioSetVoParamNotBuilt(u32, const VioOutputSet *) { McNotBuilt("VIO_SetVoParam"); return VIDEO_ERR; }
u32 VioWindowDestroyedNotBuilt(u32, u64) { McNotBuilt("VIO_VoNotifyWindowDestroyed"); return VIDEO_ERR; }
u32 VioDefaultImageNotBuilt(u32, u64, const char *) { McNotBuilt("NuviVideoVioVoSetDefaultImage"); return VIDEO_ERR; }
u32 VioDisplayModeNotBuilt(u32, u8) { McNotBuilt("VIO_SetOutputDisplayMode"); return VIDEO_ERR; }
u32 VioCapConnectNotBuilt(u32, u32, u8) { McNotBuilt("VIO_SetCaptureConnect"); return JVQV_INVALID_U32; }
u32 VioCapDisconnectNotBuilt(u32, u32, u8) { McNotBuilt("VIO_SetCaptureDisconnect"); return VIDEO_ERR; }
u32 VioStmInNotBuilt(u32, u32, u8) { McNotBuilt("VIO_SetStmIn"); return VIDEO_ERR; }
u32 VioStartNotBuilt(u32) { McNotBuilt("VIO_StartViPort"); return VIDEO_ERR; }
u32 VioStopNotBuilt(u32) { McNotBuilt("VIO_StopViPort"); return VIDEO_ERR; }
u32 VioFreezeNotBuilt(u32, bool, const void *, u32) { McNotBuilt("NuviVideoVioViFreeze"); return VIDEO_ERR; }
u32 VioSrNotBuilt(bool) { McNotBuilt("NuviVideoVioSetSrEnable"); return VIDEO_ERR; }
u32 VioAddWindowNotBuilt(u32, u32, const u64 *) { McNotBuilt("NuviVideoVioAddFilterWindow"); return VIDEO_ERR; }
u32 VioDelWindowNotBuilt(u32, u32, const u64 *) { McNotBuilt("NuviVideoVioDeleteFilterWindow"); return VIDEO_ERR; }
u32 StmIsEnabledNotBuilt(u32) { McNotBuilt("JVQV_Stm_IsEnabled"); return 0; }
const u8 *EncStmInfoNotBuilt(u32) { McNotBuilt("JVQV_StmEnc_GetStmInfoPtr"); return nullptr; }
u32 EncoderGetParamNotBuilt(u32, u8 *) { McNotBuilt("NuviVideoEncoderGetParam"); return VIDEO_ERR; }
u32 SwitchMultiPicNotBuilt(const u8 *, u8 *) { McNotBuilt("VideoSwitchVoMultiPicInfo"); return VIDEO_ERR; }
u32 VioSetVoSrcNotBuilt(u32, const u8 *) { McNotBuilt("VIO_SetVoSrc"); return VIDEO_ERR; }
u32 DiscardModeNotBuilt(u32) { McNotBuilt("JVQV_McDealSetDecodeDiscardMode"); return VIDEO_ERR; }

const JvqvMcSeams kNotBuilt = {
    ConfStartNotBuilt,      ConfEndNotBuilt,        SwhvSetCallbackNotBuilt, VioDeleteMouseQueNotBuilt,
    VioStopCopyNotBuilt,    CloseAllUvcNotBuilt,    UvcDeinitNotBuilt,
    VioOpenNotBuilt,        VioCloseNotBuilt,       VioSetViParamNotBuilt,   VioSetCallbackNotBuilt,
    VioSetAppParamNotBuilt, VioGetQueHandleNotBuilt, VioInputIndexNotBuilt,  VioSetVoParamNotBuilt,
    VioWindowDestroyedNotBuilt, VioDefaultImageNotBuilt, VioDisplayModeNotBuilt, VioCapConnectNotBuilt,
    VioCapDisconnectNotBuilt, VioStmInNotBuilt, VioStartNotBuilt, VioStopNotBuilt, VioFreezeNotBuilt, VioSrNotBuilt,
    VioAddWindowNotBuilt, VioDelWindowNotBuilt, StmIsEnabledNotBuilt, EncStmInfoNotBuilt, EncoderGetParamNotBuilt,
    SwitchMultiPicNotBuilt, VioSetVoSrcNotBuilt, DiscardModeNotBuilt, VideoVdmSetViMainStreamSrcCall,
};

std::mutex g_seamMutex;
JvqvMcSeams g_seams = kNotBuilt;            // guarded by g_seamMutex while written
std::atomic<const JvqvMcSeams *> g_inUse{&kNotBuilt};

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
        g_inUse.store(&kNotBuilt);
        return;
    }
    Take(g_seams.confStart, seams->confStart, kNotBuilt.confStart);
    Take(g_seams.confEnd, seams->confEnd, kNotBuilt.confEnd);
    Take(g_seams.swhvSetCallback, seams->swhvSetCallback, kNotBuilt.swhvSetCallback);
    Take(g_seams.vioDeleteMouseQueHandle, seams->vioDeleteMouseQueHandle, kNotBuilt.vioDeleteMouseQueHandle);
    Take(g_seams.vioStopCopyRemoteMousePosition, seams->vioStopCopyRemoteMousePosition,
         kNotBuilt.vioStopCopyRemoteMousePosition);
    Take(g_seams.closeAllUvcPort, seams->closeAllUvcPort, kNotBuilt.closeAllUvcPort);
    Take(g_seams.uvcDeinit, seams->uvcDeinit, kNotBuilt.uvcDeinit);
    Take(g_seams.vioOpenViPort, seams->vioOpenViPort, kNotBuilt.vioOpenViPort);
    Take(g_seams.vioCloseViPort, seams->vioCloseViPort, kNotBuilt.vioCloseViPort);
    Take(g_seams.vioSetViParam, seams->vioSetViParam, kNotBuilt.vioSetViParam);
    Take(g_seams.vioSetCallback, seams->vioSetCallback, kNotBuilt.vioSetCallback);
    Take(g_seams.vioSetAppParam, seams->vioSetAppParam, kNotBuilt.vioSetAppParam);
    Take(g_seams.vioGetQueHandle, seams->vioGetQueHandle, kNotBuilt.vioGetQueHandle);
    Take(g_seams.vioGetInputIndexByVideo, seams->vioGetInputIndexByVideo, kNotBuilt.vioGetInputIndexByVideo);
    Take(g_seams.vioSetVoParam, seams->vioSetVoParam, kNotBuilt.vioSetVoParam);
    Take(g_seams.vioVoNotifyWindowDestroyed, seams->vioVoNotifyWindowDestroyed, kNotBuilt.vioVoNotifyWindowDestroyed);
    Take(g_seams.vioVoSetDefaultImage, seams->vioVoSetDefaultImage, kNotBuilt.vioVoSetDefaultImage);
    Take(g_seams.vioSetOutputDisplayMode, seams->vioSetOutputDisplayMode, kNotBuilt.vioSetOutputDisplayMode);
    Take(g_seams.vioSetCaptureConnect, seams->vioSetCaptureConnect, kNotBuilt.vioSetCaptureConnect);
    Take(g_seams.vioSetCaptureDisconnect, seams->vioSetCaptureDisconnect, kNotBuilt.vioSetCaptureDisconnect);
    Take(g_seams.vioSetStmIn, seams->vioSetStmIn, kNotBuilt.vioSetStmIn);
    Take(g_seams.vioStartViPort, seams->vioStartViPort, kNotBuilt.vioStartViPort);
    Take(g_seams.vioStopViPort, seams->vioStopViPort, kNotBuilt.vioStopViPort);
    Take(g_seams.vioViFreeze, seams->vioViFreeze, kNotBuilt.vioViFreeze);
    Take(g_seams.vioSetSrEnable, seams->vioSetSrEnable, kNotBuilt.vioSetSrEnable);
    Take(g_seams.vioAddFilterWindow, seams->vioAddFilterWindow, kNotBuilt.vioAddFilterWindow);
    Take(g_seams.vioDeleteFilterWindow, seams->vioDeleteFilterWindow, kNotBuilt.vioDeleteFilterWindow);
    Take(g_seams.adpStmIsEnabled, seams->adpStmIsEnabled, kNotBuilt.adpStmIsEnabled);
    Take(g_seams.adpEncStmInfo, seams->adpEncStmInfo, kNotBuilt.adpEncStmInfo);
    Take(g_seams.encoderGetParam, seams->encoderGetParam, kNotBuilt.encoderGetParam);
    Take(g_seams.switchVoMultiPicInfo, seams->switchVoMultiPicInfo, kNotBuilt.switchVoMultiPicInfo);
    Take(g_seams.vioSetVoSrc, seams->vioSetVoSrc, kNotBuilt.vioSetVoSrc);
    Take(g_seams.setDecodeDiscardMode, seams->setDecodeDiscardMode, kNotBuilt.setDecodeDiscardMode);
    Take(g_seams.vdmSetViMainStreamSrc, seams->vdmSetViMainStreamSrc, kNotBuilt.vdmSetViMainStreamSrc);
    g_inUse.store(&g_seams);
}

const JvqvMcSeams *McSeams(void)
{
    return g_inUse.load();
}

void McNotBuilt(const char *what)
{
    MC_WARN_TRACE("%s: not built", what);
}

void VideoDealNotBuilt(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_WARN_TRACE("msg[%u]: not built", inMsg->msgId);
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, VIDEO_ERR, nullptr, 0);
    }
}

void McEngineNotBuilt(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    MC_WARN_TRACE("engine msg[%#x]: not built", static_cast<unsigned>(head->usMsgID));
}

u32 JvqvInitCommAdp(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_InitMcCamara(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JvqvInitStm(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_McInitSubsysCheck(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_StmInit(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 McUvcInit(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JvqvStmWallpaperDecInitial(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQ_V_MC_EnableSecHP10Per(u32) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 RegisterJvqvToVlinkFunc(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 VideoStopLoop(void) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_MC_DeleteEnc(u32, u32) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_MC_DeleteDec(u32, u32) { McNotBuilt(__func__); return VIDEO_ERR; }
u32 JVQV_McDelAllSwhvRoute(void) { McNotBuilt(__func__); return VIDEO_ERR; }
