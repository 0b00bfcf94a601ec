/*
 * What the main-control sources share and nobody else uses: trace and log
 * shorthands, the north-handler form, the request families each file
 * serves and the seams in use.
 */
#ifndef MC_INTERNAL_H
#define MC_INTERNAL_H

#include <cstring>

#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"

#define MC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define MC_WARN_TRACE(...) JVQV_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)
#define MC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define MC_DEBUG_TRACE(...) JVQV_TRACE(JVQV_TRACE_DEBUG, __VA_ARGS__)
#define MC_LOG_ERR(...) JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__)
#define MC_LOG_WARN(...) JVQV_LOG(JVQV_LOG_WARNING, __VA_ARGS__)
#define MC_LOG_INFO(...) JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__)
/* A null argument: traced "%s is NULL!" with its name. */
#define MC_NULL_TRACE(name) MC_ERR_TRACE("%s is NULL!", (name))

/* A north request handler: the block, the head at the start of its data,
 * the bytes after the head and their count. */
typedef void (*VideoNorthHandler)(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                  u32 dataLen);
/* An engine-message handler of the branch tables. */
typedef void (*VideoEngineHandler)(const JVQV_S_MESSAGE *head);

/* True for kind 1 or 2 (a synchronous request or response). */
static inline bool VideoIsSync(const TagMsgBlock *inMsg)
{
    return inMsg->kind - 1u <= 1u;
}

/* Both the block and the head are there; else "%s is NULL!" naming the missing one. */
static inline bool VideoNorthGuard(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return false;
    }
    return true;
}

/* An encoder stream number, 96..107. */
static inline bool VideoEncStmInRange(u32 encStmNo)
{
    return encStmNo >= VIDEO_ENC_STM_FIRST && encStmNo < VIDEO_ENC_STM_FIRST + VIDEO_ENC_STM_NUM;
}

/* A request's stream number or value: the low 32 bits of ulParam1. */
static inline u32 VideoParam1(const JVQV_S_MESSAGE *jvqvMsg)
{
    return static_cast<u32>(jvqvMsg->ulParam1);
}

/* The result alone, to a synchronous request. */
static inline void VideoAnswerSync(const TagMsgBlock *inMsg, u32 result)
{
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

/* Request data of exactly sizeof(T) bytes, copied; else traced with (length, size) and false.
 * nullApart: missing data is traced "%s is NULL!" with "data" instead. */
template <typename T>
bool VideoTakeRecord(const u8 *data, u32 dataLen, T &copy, const char *format, bool nullApart)
{
    if (data == nullptr && nullApart) {
        MC_NULL_TRACE("data");
        return false;
    }
    if (data == nullptr || dataLen != sizeof(T)) {
        MC_ERR_TRACE(format, dataLen, sizeof(T));
        return false;
    }
    std::memcpy(&copy, data, sizeof(T));
    return true;
}

/* A create's answer: the stream number in ulParam1 and in a 4-byte record. */
void VideoAnswerCreate(const TagMsgBlock *inMsg, u32 result, u32 stmNo);

/* The entry trace of every request handler. */
void VideoDealTrace(const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen);
/* The entry trace and the "recv msgId[%u], dataLen[%u]" log. */
void VideoDealTraceLog(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen);

/* ---- jvqv_mc_lifecycle.cpp ---- */
void VideoDealInit(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealExit(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetAndroidObj(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetCallback(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCreateQueue(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDestroyQueue(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealAdvancedQueueClientInit(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealInitAndroidObjects(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetAndroidMediaProjection(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void JvqvDealMediaControlDiedEvent(const JVQV_S_MESSAGE *head);

/* ---- jvqv_mc_query.cpp ---- */
void VideoDealGetViCount(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetVoCount(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetViPort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetVoPort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetEncodeCapability(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetDecodeCapability(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetCapability(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetOrientation(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* Both port-selection requests: logged, never answered. */
void VideoDealSelectViPort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_vi.cpp ---- */
void VideoDealViOpen(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViSetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetAppCaptureParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetVirtualParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVioSetCallback(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViReplacePort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViGetQueueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViClose(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViGetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* The input close operation (also the reset's). */
u32 NuviVideoViClose(u32 inEngNo);
u32 NuviVideoViOpen(u32 viPort, u32 *inEngNo);
u32 NuviVideoViSetParam(u32 inEngNo, const NuviVideoInPortParam *viPortParam);
u32 NuviVideoViGetParam(u32 inEngNo, NuviVideoInPortParam *viPortParam);

/* ---- jvqv_mc_vo.cpp ---- */
u32 NuviVideoVoOpen(u32 voPort, u32 *outEngNo);
u32 NuviVideoVoSetParam(u32 outEngNo, const NuviVideoOutPortParam *voPortParam);
u32 NuviVideoVoGetParam(u32 outEngNo, NuviVideoOutPortParam *voPortParam);
u32 NuviVideoVoClose(u32 outEngNo);
void VideoDealVoOpen(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoSetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoSetQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoGetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoSetScreenOffset(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoClose(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoEnable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoDisable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoNotifyWindowDestroyed(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVoSetDefaultImage(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetDisplayMode(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_stream.cpp ---- */
void VideoDealViConnect(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViDisconnect(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViModifyInput(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViEnable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViDisable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViFreeze(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetSrEnable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealAddFilterWindow(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDeleteFilterWindow(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_vo_src.cpp ---- */
void VideoDealVoSetSrc(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* The output source operation (also the reset's); record: 4608 bytes. */
u32 NuviVideoVoSetSrc(u32 outEngNo, const u8 *voMultiPicParam);
void JvqvCreateMasterAiLink(const JVQV_S_MESSAGE *head);
void JvqvDeleteMasterAiLink(const JVQV_S_MESSAGE *head);

/* ---- jvqv_mc_codec_status.cpp ---- */
void VideoDealEncoderGetStatus(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderGetStatusInfos(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderGetChrStatistics(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderGetStatus(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderGetStatusInfos(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderGetChrStatistics(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_encoder.cpp, jvqv_mc_decoder.cpp ---- */
/* 0 when the stream is in range and created; else 11 (12 for decoders) or 8, logged. */
u32 VideoCheckEncStmNoUseState(u32 encStmNo);
u32 VideoCheckDecStmNoUseState(u32 decStmNo);
void VideoDealEncoderCreate(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderDelete(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderSetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderSetParamEx(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderGetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderGetParamEx(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderSetQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderForceKeyFrame(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderSetFecParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEncoderModifyFrameRate(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* The H.26x steps of set parameters; codec: the 4-word record at byte 40. */
extern "C" u32 JvqvEncoderSetH263Param(u32 encStmNo, const u32 *codec);
extern "C" u32 JvqvEncoderSetH264Param(u32 encStmNo, const u32 *codec);
extern "C" u32 JvqvEncoderSetH265Param(u32 encStmNo, const u32 *codec);

/* ---- jvqv_mc_decoder.cpp ---- */
void VideoDealDecoderCreate(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderDelete(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderSetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderSetParamEx(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderSetQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderGetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDecoderStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetDecMoveState(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_mouse.cpp ---- */
void VideoDealMouseOpen(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealMouseSetQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealMouseConnect(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealMouseStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealMouseStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealMouseClose(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealRemoteMouseSetBackgroundArea(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseOpen(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseStart(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseStop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseShowEnable(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseSetIndependent(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseSetParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseSetQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseAttach(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealLocalMouseClose(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_camera.cpp, jvqv_mc_camera_ctrl.cpp ---- */
#define VIDEO_CAMERA_PORT_BASE 36u  /* camera index = port - 36 */
#define VIDEO_ERR_CAM_RANGE 3u
#define VIDEO_ERR_CAM_NOT_OPEN 7u

/* A camera port whose index is at most maxCamera; else the camera-range trace. */
static inline bool VideoCameraInRange(u32 port, u32 maxCamera)
{
    if (port < VIDEO_CAMERA_PORT_BASE || port - VIDEO_CAMERA_PORT_BASE > maxCamera) {
        MC_ERR_TRACE("invalid %s: %u.", "inEngNo", port);
        return false;
    }
    return true;
}

/* The port test of the camera handlers: 0, 3 (rangeText logged) or 7. */
static inline u32 VideoCamPortReady(u32 port, const char *rangeText)
{
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR(rangeText, port);
        return VIDEO_ERR_CAM_RANGE;
    }
    if (!VideoCheckInPortOpenState(port)) {
        MC_LOG_ERR("inEngNo[%u] not ready", port);
        return VIDEO_ERR_CAM_NOT_OPEN;
    }
    return VIDEO_OK;
}

void VideoDealSetViCutoutParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetViPtzfParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetViCutoutParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealExecutViTrackingParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

void VideoDealGetViPtzfParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetViPtStatus(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetViAfStatus(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoSetFaceQueueIdToCamera(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCameraControl(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCamGetPresetCount(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCamQueryPreset(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCamGetBdSt(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealViSetEptzMoveSpeed(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealUvcInitDevice(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealUvcDeInitDevice(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
namespace VideoServer {
u32 NuviVideoUvcDeinit(void);
}  // namespace VideoServer

/* ---- jvqv_mc_loop.cpp ---- */
void VideoDealSetLoopMode(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealStartLoop(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* Under the loop lock; 0 or non-zero. */
u32 VideoStartLoop(void);
u32 VideoStopLoop(void);

/* ---- jvqv_mc_overlay.cpp ---- */
void VideoDealCreateOverlayParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetOverlayQueHandle(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetOverlayParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealDestroyOverlayParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealEnableOverlayParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

void VideoDealSetAnnotationStatus(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealGetSnapshot(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_picture.cpp ---- */
void VideoDealSetWallPaperInfo(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealVerifyImage(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);

/* ---- jvqv_mc_vi_report.cpp ---- */
void JVQV_DeviceViPlugStatus(const JVQV_S_MESSAGE *msg);
void JVQV_DeviceViPortInfo(const JVQV_S_MESSAGE *msg);

/* ---- jvqv_mc_vo_report.cpp ---- */
void JVQV_DeviceVoPlugStatus(const JVQV_S_MESSAGE *msg);
void JVQV_DeviceVoDdcInfo(const JVQV_S_MESSAGE *msg);
void VideoCheckLedLayoutMode(const JVQV_S_MESSAGE *msg);

/* ---- jvqv_mc_notify.cpp ---- */
void JVQV_HandleScreenCapStatus(const JVQV_S_MESSAGE *head);
void JVQV_HandleScreenViMotion(const JVQV_S_MESSAGE *head);
void JVQV_FrashFrameRequest(const JVQV_S_MESSAGE *head);
void JvqvDealPrivacyCoverError(const JVQV_S_MESSAGE *head);
void JvqvDealWinGetFirstFrame(const JVQV_S_MESSAGE *head);
void JvqvDealCamCtrlResult(const JVQV_S_MESSAGE *head);
/* A queued request of the input/output control failed: the client hears of it. */
void JvqvDealVioRequestFailed(const JVQV_S_MESSAGE *head);
void JvqvDealWinDestroyLink(const JVQV_S_MESSAGE *head);
void JvqvDealVideoproxyInitOk(const JVQV_S_MESSAGE *head);
void JVQV_DeviceUvcInfo(const JVQV_S_MESSAGE *head);
void JvqvDealVideoproxyDie(const JVQV_S_MESSAGE *head);
void VideoAnnotationReadyNotify(const JVQV_S_MESSAGE *head);
void VideoBgResourceInitReadyNotify(const JVQV_S_MESSAGE *head);
void JVQV_McDealSetCodecCapability(const JVQV_S_MESSAGE *head);
/* Sends and frees every pending notification, in order (Init). */
void VideoSendPendingNotify(void);
/* Copies the north address under its lock (Init). */
void VideoSetNorthAddr(const u8 names[2 * VIDEO_NORTH_NAME_LEN]);

/* ---- jvqv_main_ctrl.cpp ---- */
void JVQV_SendVideoInitOk2North(const JVQV_S_MESSAGE *head);
/* The capture records' and the conference state's semaphores (JVQV_InitMcSemaphore). */
extern OsSem m_stJvqvMcCapSem;
extern OsSem m_stJvqvMcConfSem;
/* The device manager's callbacks, for its start and its restart. */
u32 VideoDeviceStart(void);

/* ---- jvqv_mc_supervise.cpp ---- */
void JVQV_McCheckSubSysStateMsg(const JVQV_S_MESSAGE *head);
void JVQV_McDealSlaveDebugLogMsg(const JVQV_S_MESSAGE *head);
void JVQV_McDealCaptureCreateMsg(const JVQV_S_MESSAGE *head);
void JVQV_McDealCaptureDeleteMsg(const JVQV_S_MESSAGE *head);
void JVQV_McDealSetMasterDecoderMainMsg(const JVQV_S_MESSAGE *head);
void VideoMcDealStartLocalLoop(const JVQV_S_MESSAGE *head);
void JvqvDealPrivacyCoverReady(const JVQV_S_MESSAGE *head);

/* ---- the send side's commands to stream processing ---- */
/* Sends a command of len bytes (a message buffer, JVQV_BUFFER_MSG) to VSPC on cpu: the buffer goes with the
 * message, or back to its pool when the send fails (jvqv_mc_enc_send.cpp). */
u32 McSendVspcCmd(u32 cpu, u16 msgId, void *words, u32 len);
/* A plain message from VCTL on senderCpu to task on cpu: its value in the sub-message id, param1 as given. */
u32 McSendPlain(u32 senderCpu, u32 cpu, u32 task, u16 msgId, u16 sub, u64 param1);
/* The clock of main control's key-frame windows, in ms (JvqvMcSetClock; jvqv_mc_enc_request.cpp). */
u32 McNow(void);

/* Sends a 108-byte command of type 1 to VSPC on cpu, words set by fill; the buffer goes with the message, or
 * back to its pool when the send fails. noBuffer: the buffer could not be taken. */
template <typename Fill>
u32 McSendVspcCommand(u32 cpu, u16 msgId, Fill fill, bool *noBuffer)
{
    constexpr u32 kLen = 108;
    auto *words = static_cast<u32 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, kLen));
    if (words == nullptr) {
        *noBuffer = true;
        return JVQV_ERR;
    }
    *noBuffer = false;
    fill(words);
    return McSendVspcCmd(cpu, msgId, words, kLen);
}

/* ---- jvqv_mc_enc_rate.cpp (workers in jvqv_main_ctrl.h) ---- */
void JVQV_McDealSetEncBitRateMsg(const JVQV_S_MESSAGE *msg);
void JVQV_McDealSecSetZirAuxEncBitRateMsg(const JVQV_S_MESSAGE *msg);
void JVQV_McDealLostRateMsg(const JVQV_S_MESSAGE *msg);
void JVQV_McDealSetEncFrameRateMsg(const JVQV_S_MESSAGE *msg);
void JVQV_McDealSetFrAdaptModeMsg(const JVQV_S_MESSAGE *msg);

/* ---- the engine base's device-manager and configuration hooks (empty on this platform) ---- */
extern "C" u32 VideoNotifyVdmViPlugInfo(u32 port, u32 status, const char *deviceName);
extern "C" u32 VideoNotifyVdmPixelInfo(const void *format);
extern "C" u32 VideoNotifyVdmCamCtrl(const void *record);  /* {u32 port, u32 cmd, u32 preset} */
extern "C" u32 NuviVideoSetCamSpeed(u32 port, u32 speed);

/* ---- jvqv_mc_uvc.cpp ---- */
void VideoDealOpenUvcPort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetUvcParam(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealSetUvcParamEx(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealStartUvcStm(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealStopUvcStm(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealCloseUvcPort(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
void VideoDealForceKeyFrame(const TagMsgBlock *, const JVQV_S_MESSAGE *, const u8 *, u32);
/* The slot table, once per process; the VIO task is told. */
u32 McUvcInit(void);
/* Stops, then closes, every UVC stream; results are ignored (engine reset). */
u32 NuviVideoCloseAllUvcPort(void);
/* 0 for a record within its ranges, else 1. */
u32 NuviVideoCheckUvcParm(const NuviVideoUvcParam *p);
u32 NuviVideoCheckUvcParamEx(const NuviVideoEncParamEx *p);
namespace VideoServer {
u32 NuviVideoUvcOpen(u32 *uvcStmNo);
u32 NuviVideoUvcSetStmParam(u32 uvcStmNo, const NuviVideoUvcParam *uvcParam);
u32 NuviVideoUvcSetStmParamEx(u32 uvcStmNo, const NuviVideoEncParamEx *uvcParam);
u32 NuviVideoUvcStartStream(u32 uvcStmNo);
u32 NuviVideoUvcStopStream(u32 uvcStmNo);
u32 NuviVideoUvcForceKeyFrame(u32 uvcStmNo);
u32 NuviVideoUvcClose(u32 uvcStmNo);
}  // namespace VideoServer

/* ---- jvqv_mc_seams.cpp ---- */
/* The seams in use (never null entries). */
const JvqvMcSeams *McSeams(void);
/* The input/output control in use (never null entries). */
const JvqvMcVio *McVio(void);
/* The device manager in use (never null entries). */
const JvqvMcDeviceManager *McVdm(void);
/* The configuration adapters in use (never null entries). */
const JvqvMcConfig *McConfig(void);
/* The codec control adapter in use (never null entries). */
const JvqvMcCodecAdapter *McCodecAdp(void);
/* A call to a second video chip's work, which a terminal with one chip
 * refuses: traces the refusal. */
void McOneChip(const char *what);
/* Stream processing (video/master/stmproc). */
extern "C" void SetMaxNaluLenFromXml(u32 size);
/* A reader of a client record whose length the caller checked: every field
 * by offset, never a cast. */
class McRecord {
public:
    explicit McRecord(const u8 *p) : p_(p) {}
    u32 U32(size_t at) const
    {
        u32 v;
        std::memcpy(&v, p_ + at, sizeof(v));
        return v;
    }
    u64 U64(size_t at) const
    {
        u64 v;
        std::memcpy(&v, p_ + at, sizeof(v));
        return v;
    }
    u8 U8(size_t at) const { return p_[at]; }

private:
    const u8 *p_;
};

/* A cursor record as the debug page prints it (jvqv_mc_mouse.cpp); false for a stream that is no cursor's. */
struct McMouseRecord {
    u8 isUsed = 0;
    u8 isConfigured = 0;
    u8 isConnected = 0;
    u8 isStart = 0;
    u32 mouseStmNo = 0;
    u32 stmNo = 0;
    u32 queHandle = 0;
};
bool VideoReadMouseRecord(u32 mouseStmNo, McMouseRecord *out);
/* The shared-queue create (false) or destroy (true) record: count, next index, the five ids (jvqv_mc_lifecycle.cpp). */
extern "C" void VideoGetQueueRecord(bool destroyed, u32 *count, u32 *next, u32 ids[5]);
/* Hands the window-report handler to the video link library (jvqv_mc_notify.cpp). */
extern "C" void RegisterJvqvToVlinkFunc(void);

/* jvqv_mc_lifecycle.cpp: the lifecycle records at the engine's end. */
void NuviVideoLifecycleExit(void);

#endif /* MC_INTERNAL_H */
