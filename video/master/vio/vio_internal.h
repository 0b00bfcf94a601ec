/*
 * What the sources of the input/output control share and nobody else uses:
 * the trace and log shorthands of the module "VIO", the seams in use, and
 * the message handlers whose work comes with the later input/output parts
 * (vio_later_parts.cpp).
 */
#ifndef VIO_INTERNAL_H
#define VIO_INTERNAL_H

#include <cstring>

#include "jvqv_trace.h"
#include "vio_interface.h"

/* Error and any-level lines carry the module "VIO", info lines "JVQV". */
#define VIO_TRACE(level, ...) \
    JVQV_Trace(JVQV_GetVideoTracLevel(), (level), "VIO", __func__, (u32)__LINE__, __VA_ARGS__)
#define VIO_ERR_TRACE(...) VIO_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define VIO_ANY_TRACE(...) VIO_TRACE(JVQV_TRACE_ANY, __VA_ARGS__)
#define VIO_WARN_TRACE(...) VIO_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)
#define VIO_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define VIO_LOG_ERR(...) JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__)
#define VIO_LOG_WARN(...) JVQV_LOG(JVQV_LOG_WARNING, __VA_ARGS__)
#define VIO_LOG_INFO(...) JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__)
/* A debug-log line with "ERROR: " and an error record without it. */
#define VIO_DBG_ERR(fmt, ...)                                        \
    do {                                                             \
        VIO_DebugLog(__func__, (u32)__LINE__, "ERROR: " fmt, ##__VA_ARGS__); \
        VIO_LOG_ERR(fmt, ##__VA_ARGS__);                             \
    } while (0)
#define VIO_NULL_TRACE(name) VIO_ERR_TRACE("%s is NULL.", (name))
#define VIO_LIMIT_TRACE(name, value, bound) \
    VIO_ERR_TRACE("%s (%u) exceeds the limit (%s).", (name), (unsigned)(value), (bound))

/* ---- vio_later_parts.cpp: seams and handlers of the later parts ---- */
const VioSeams *VioSeamsInUse(void);
/* A queued request of the share's road failed: VCTL hears of it. */
void VioReportRequestFailed(u16 requestId, u64 portOrStream, u32 code);

void VIO_m_OpenViPort(u16 sub, u64 p1, u32 p2);
void VIO_m_CloseViPort(u16 sub, u64 p1, u32 p2);
void VIO_m_OpenDecPort(u16 sub, u64 p1, u32 p2);
void VIO_m_CloseDecPort(u16 sub, u64 p1, u32 p2);
void VIO_m_PauseDecPort(u16 sub, u64 p1, u32 p2);
void VIO_m_SetViParam(u16 sub, u64 p1, u32 p2);
void VIO_m_SetVoParam(u16 sub, u64 p1, u32 p2);
void VIO_m_SetVoSrc(u16 sub, u64 p1, u32 p2);
void VIO_m_SetCaptureConnect(u16 sub, u64 p1, u32 p2);
void VIO_m_SetCaptureDisconnect(u16 sub, u64 p1, u32 p2);
void VIO_m_SetEncStart(u16 sub, u64 p1, u32 p2);
void VIOSetMouseState(u16 sub, u64 p1, u32 p2);
void VIO_m_SetStmIn(u16 sub, u64 p1, u32 p2);
void VIO_m_SetEncFormatRecord(u16 sub, u64 p1, u32 p2);
void VIO_m_DecReportFormat(u16 sub, u64 p1, u32 p2);
void VIO_m_DecReportFrame(u16 sub, u64 p1, u32 p2);
void VIOMDecReportMoveState(u16 sub, u64 p1, u32 p2);
void VIO_m_DealLogicTimeout(u16 sub, u64 p1, u32 p2);
void VIO_m_DisconnectEncEngine(u16 sub, u64 p1, u32 p2);
void VIO_m_DealEncIsUpdate(u16 sub, u64 p1, u32 p2);
void VioMSetUvcInit(u16 sub, u64 p1, u32 p2);
void VioMOpenUvcPort(u16 sub, u64 p1, u32 p2);
void VioMSetParamForUVC(u16 sub, u64 p1, u32 p2);
void VioMSetExParamForUVC(u16 sub, u64 p1, u32 p2);
void VioMStartUVCStm(u16 sub, u64 p1, u32 p2);
void VioMStopUVCStm(u16 sub, u64 p1, u32 p2);
void VioMCloseUVCPort(u16 sub, u64 p1, u32 p2);
void VioMUvcReqIFrame(u16 sub, u64 p1, u32 p2);
void VIO_m_SetDynamicWallpapersStm(u16 sub, u64 p1, u32 p2);
void VIOLogicCtrlUpdateMouseInfo(u16 sub, u64 p1, u32 p2);
void VIOSetShareScreenInfo(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseShowEnable(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseSetIndependent(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseSetParam(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseAttach(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseStart(u16 sub, u64 p1, u32 p2);
void VIOLocalMouseStop(u16 sub, u64 p1, u32 p2);
void VIORemoteMouseConnect(u16 sub, u64 p1, u32 p2);
void VIORemoteMouseDisconnectFromVi(u16 sub, u64 p1, u32 p2);
void VIOSetLocalMouseQueHandle(u16 sub, u64 p1, u32 p2);
void VIO_m_ExecuteLogic(u16 sub, u64 p1, u32 p2);
void VioMainDeleteMouseQueHandle(u16 sub, u64 p1, u32 p2);
void VioMainRecordEncParam(u16 sub, u64 p1, u32 p2);
void VioDealStartLocalLoopMsg(u16 sub, u64 p1, u32 p2);
void VioDealDeleteEncoderMsg(u16 sub, u64 p1, u32 p2);
void VioDealSetPriviewLimitFlagMsg(u16 sub, u64 p1, u32 p2);
void VIO_m_DealVlinkFreshCheck(u16 sub, u64 p1, u32 p2);

/* Targets of the direct calls (vio_direct.cpp), owned by the later parts. */
u32 VIO_LogicCtrlStartViPort(u32 viPort);
u32 VIO_LogicCtrlStopViPort(u32 viPort);
extern "C" NUVI_API u32 VIO_LogicCtrlSetCallback(u32 viPort, const void *param);
/* rect4: a VIO rectangle {w, h, x, y}, or null for a move alone. */
extern "C" NUVI_API u32 VIO_SetOsViPortEptzParams(u32 viPort, const u32 *rect4, i32 move);
extern "C" NUVI_API u32 VIO_SetOsViPortCutoutParams(u32 viPort, const void *cutOut);
extern "C" NUVI_API u32 VIO_GetViPortCurrentLocation(u32 viPort, void *cutOut);
extern "C" NUVI_API u32 VIO_OSChangeCamStatus(u32 viPort, u32 open);
extern "C" NUVI_API u32 VIO_OSNotifyPrivacyCoverReady(void);
u32 VIO_LogicCtrlGetLabelCaptureImg(u32 decFlag, void *param, u32 value, u32 queId);
extern "C" NUVI_API u32 VIO_SetOsEptzMoveSpeed(u32 viPort, u32 speed);
extern "C" NUVI_API u32 VioAdaptSetCorrectionParam(u32 viPort, const void *param);
extern "C" NUVI_API u32 VioAdaptSetPresetNotify(u32 viPort, const void *param);
extern "C" NUVI_API u32 VIO_GetOsCurrentEptzState(u32 viPort, void *state);
extern "C" NUVI_API u32 VIO_SetOsEptzPanTiltParam(u32 viPort, u32 value);
extern "C" NUVI_API u32 VIO_SetOsEptzZoomParam(u32 viPort, u32 value);
extern "C" NUVI_API u32 VIO_GetOsEptzAbsParam(u32 viPort, void *param);
extern "C" NUVI_API u32 VIO_GetOsCurrentCamera(void);
u32 NuviVideoLogicCtrlGetQueHandle(u32 viPort, u32 *queHandle);
u32 NuviVideoLogicCtrlViFreeze(u32 viPort, bool freeze, const void *strategies, u32 count);
u32 NuviVideoLogicCtrlSetSrEnable(bool enable);
u32 NuviVideoLogicCtrlAddFilterWindow(u32 viPort, u32 count, const u64 *windows);
u32 NuviVideoLogicCtrlDeleteFilterWindow(u32 viPort, u32 count, const u64 *windows);
u32 NuviVideoLogicCtrlVoSetDefaultImage(u32 voPort, u64 value, const char *path);
u32 NuviVideoLogicCtrlSetAnnotationStatus(u32 viPort, u32 state, u32 flag);
u32 NuviVideoLogicCtrlSetAppParam(u32 viPort, const u32 *position);
/* The OS layer's forwarders behind the pass-through operations, by image type. */
u32 NuviVideoGetOsQueHandle(u32 imgType, u32 *queHandle);
u32 VIO_SrEnable(bool enable);
u32 VIO_AddFilterWindow(u32 imgType, u32 count, const u64 *windows);
u32 VIO_DeleteFilterWindow(u32 imgType, u32 count, const u64 *windows);
u32 VIO_VoSetDefaultImage(u32 imgType, u64 value, const char *path);
u32 VIO_ViFreeze(u32 imgType, bool freeze, const void *strategies, u32 count);
u32 VIO_SetAnnotationStatus(u32 imgType, u32 state, u32 flag);
u32 VIO_SetAppParam(u32 imgType, const u32 *position16);
u32 VIO_LogicCtrlOverlayParamCreate(u32 inEngNo, u32 channelId, u32 *queueId, u32 type);
u32 VIO_LogicCtrlOverlayParamDestroy(u32 channel);
u32 VIO_LogicCtrlOverlayParamEnable(u32 channel, u8 enable);
u32 VIO_LogicCtrlSetOverlayParam(u32 channel, const void *overlayHeader);
/* ImageUtils::VerifyImage of the OS layer's picture checks. */

/* ---- vio_input_engine.cpp, vio_output_engine.cpp: module starts of the engines ---- */
extern "C" {
NUVI_API u32 VIO_InEngCtrlInit(void);
NUVI_API u32 VIO_OutEngCtrlInit(void);
}

/* ---- the engine base's release of a shared-memory notice ---- */
extern "C" u32 NuviVideoFreeOsShmInfo(const TagMsgBlock *block);

/* A payload address as the message carries it. */
inline void *VioPayload(u64 param1)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(param1));
}

#endif /* VIO_INTERNAL_H */
