/*
 * The logic control's operations shared by its modules: input engines,
 * input port records and parameters, the logic tick and execution, capture
 * connections and encoder formats. All run on the VIO task unless noted.
 */
#ifndef VIO_LOGIC_H
#define VIO_LOGIC_H

#include <vector>

#include "vio_internal.h"
#include "vio_logic_ctrl.h"

/* ---- vio_input_engine.cpp ---- */
extern "C" {
NUVI_API u32 VIO_InEngCtrlOpen(u32 inEngNo);
NUVI_API u32 VIO_InEngCtrlClose(u32 inEngNo, u32 imgNo, const CpuIdArrMgr *cpus);
NUVI_API u32 VIO_InEngCtrlGetState(u32 inEngNo, u32 *state);
NUVI_API u32 VIO_InEngCtrlCheckIsParamsChanged(u32 inEngNo, const VioCaptureParams *next);
NUVI_API u32 VIO_InEngCtrlCheckIsPortTypeChanged(u32 inEngNo, const VioCaptureParams *next);
NUVI_API u32 VIO_InEngCtrlCheckIsAdaptModeChanged(u32 inEngNo, u32 mode);
NUVI_API u32 VIO_InEngCtrlSetParams(u32 inEngNo, const VioCaptureParams *params);
NUVI_API u32 VIO_InEngCtrlSetAdaptMode(u32 inEngNo, u32 mode);
NUVI_API u32 VIO_InEngCtrlGetInputHandle(u32 inEngNo, u64 *handle);
NUVI_API u32 VIO_InEngCtrlSetInputHandle(u32 inEngNo, u32 decStmNo, u32 mouseIndepFlag, u32 mouseDelayMs);
NUVI_API u8 VIO_InEngCtrlGetEnable(u32 inEngNo);
NUVI_API void VIO_InEngCtrlSetEnable(u32 inEngNo, u8 enable);
NUVI_API u32 VIO_InEngCtrlGetEngineNoByImgType(u32 imgType);
NUVI_API u32 VIO_InEngCtrlGetEngNoByStmNo(u32 stmNo);
/* The engine table as text through the debug channel. */
NUVI_API u32 VIO_InEngCtrlDebugGetInEngInfo(u32 connA, u32 connB);
}

/* ---- vio_logic_exec.cpp: the tick, executions, engine application ---- */
extern "C" {
NUVI_API void VIO_LogicCtrlSetTimeoutCount(void);
/* Ticks since the start, with the periods the stopped tick did not run. */
NUVI_API u32 VIO_LogicCtrlGetTimeoutCount(void);
/* The tick: armed for work, stopped by the tick that finds none; its id, 0
 * while stopped. */
NUVI_API bool VIO_LogicCtrlKickTimer(void);
NUVI_API void VIO_LogicCtrlTimerIdle(void);
NUVI_API u64 VIO_LogicCtrlTimerId(void);
NUVI_API u32 VIO_LogicCtrlGetReqLocEncIFrameTimeInterval(void);
NUVI_API u32 VIO_LogicCtrlGetReqRemoteIFrameTimeInterval(void);
/* The two key-frame periods in ticks, 0 = off (the default). */
NUVI_API void VIO_LogicCtrlSetReqIFrameTimeInterval(u32 localTicks, u32 remoteTicks);
NUVI_API void VIO_LogicCtrlDealIFrameReqMsg(void);
NUVI_API void VioLogicCtrlSetLogicEnableDo(void);
NUVI_API void VIO_LogicCtrlEnableLogicCfg(void);
NUVI_API void VIO_LogicCtrlSetSetVoSrcType(u32 type);
NUVI_API u32 VIO_LogicCtrlGetSetVoSrcType(void);
NUVI_API void VIO_LogicCtrlSetSetViParamType(u32 type);
NUVI_API u32 VIO_LogicCtrlGetSetViParamType(void);
NUVI_API void VioLogicCtrlSetLogicExecute(void);
NUVI_API void VioLogicCtrlFreshVideoLinke(void);
NUVI_API u32 VIO_LogicCtrlExecute(void);
NUVI_API void VioLogicCtrlSetLogicExecuteDelay(void);
NUVI_API void VioLogicCtrlSetLogicNoEnable(void);
NUVI_API void VIO_LogicCtrlSetInEngine(void);
/* The caller holds s_SemVioEngine. */
NUVI_API void VIO_LogicCtrlSetOutEngine(u32 encLinkUpdate, u32 encEngNo);
NUVI_API u32 VIO_LogicCtrlVioFmtToVideoFmt(u32 format);
NUVI_API u32 VIO_LogicCtrlJudgeIfNeedReConfigOutEng(u32 updateFlag, u32 encEngNo, u32 outEngNo);
NUVI_API u32 VIO_LogicCtrlConfigOsParams(VIO_S_VO_CFG *cfg, const VioImage *image, u32 outEngNo,
                                         const VioImage *realOut);
}
/* s_SemVioEngine around fn; a failed wait or post is traced and fn still runs. */
void VioWithEngineSem(void (*fn)(void *), void *arg);

/* ---- vio_logic_input.cpp: input port records, opening, parameters, closing ---- */
/* A format number with the size of its row in the format table. */
struct VioFormatWH {
    u8 format;
    u16 width;
    u16 height;
};
extern "C" {
/* 0xFFFFFFFF and out unchanged for a format not in the table. */
NUVI_API u32 VIO_LogicCtrlFormatToWH(u32 format, VioFormatWH *out);
NUVI_API u32 NuviLogicCtrlCopyParams(VIO_S_VI_CFG *cfg, u32 inNo, const VioImage *image);
NUVI_API u32 NuviLogicCtrlSetInEngine(VIO_S_VI_CFG *cfg, u32 inNo, u32 ignored, u32 *imgType);
NUVI_API u32 NuviLogicCtrlIudegParams(VIO_S_VI_CFG *cfg, u32 inEngNo, VioImage *image);
NUVI_API u32 VIO_LogicCtrlSetLocalInEngine(u32 inEngNo, const VioImage *image);
NUVI_API u32 VIO_LogicCtrlCheckImageFormat(const VioImage *image);
NUVI_API u32 VIO_LogicCtrlGetLocalInputCpuId(u32 inEngNo, CpuIdArrMgr *cpus);
NUVI_API u32 VioLogicCtlGetEncoderLocationByInEngNo(u32 inEngNo);
NUVI_API u32 VIO_LogicCtrlOpenViPort(u32 viPort);
NUVI_API u32 VIO_LogicCtrlIfReConfigViParam(u32 viPort, const VIO_S_INPUT_SET *param);
NUVI_API u32 VIO_LogicCtrlClearViParam(u32 viPort);
/* A wallpaper input follows the main output's frame rate. */
NUVI_API void VIO_SetWallPaperInputPortFrameRate(u32 viPort, u32 frameRate);
NUVI_API u32 VIO_LogicCtrlSetViParam(u32 viPort, VIO_S_INPUT_SET *param);
NUVI_API u32 VIO_LogicCtrlCloseViPort(u32 viPort);
}

/* ---- vio_enc_start.cpp ---- */
extern "C" {
/* Sets the start flag of a send stream (255: none): 0, or 0xFFFFFFFF. */
NUVI_API u32 VIO_LogicCtrlSetEncStart(u32 encStrmNo);
}

/* ---- vio_capture_connect.cpp ---- */
/* Forgets every capture connection (the engine's end). */
void VioClearAllCapConInfo(void);
extern "C" {
NUVI_API u32 VIO_LogicCtrlSetCaptureConnect(const VIO_S_CONNECT *param, u32 recreateFlag);
NUVI_API u32 VIO_LogicCtrlSetCaptureDisconnect(const VIO_S_CONNECT *param);
NUVI_API u32 VIO_LogicCtrlSetStmIn(const VIO_S_CONNECT *param);
/* The table's entries now, for inspection. */
NUVI_API u32 VioCapConInfoCount(void);
/* The dump of the table through send (the debug channel's writer). */
NUVI_API u32 DownCaptureConnectInfo(u32 connA, u32 connB);
}
struct VioCapConInfo {
    u8 Enable;
    u8 StreamType;
    u32 ImgType;
    u32 CapHandle;
    u32 EncHandle;
};
/* A copy of the table taken under its lock (the VIO task inserts while the
 * debug thread reads). */
std::vector<VioCapConInfo> VioCapConInfoCopy(void);
extern "C" {
/* The same copy into out, at most max entries; the count copied. */
NUVI_API u32 VioCapConInfoGet(VioCapConInfo *out, u32 max);
}

/* ---- vio_enc_format.cpp ---- */
extern "C" {
NUVI_API u32 VIO_LogicCtrlSetEncFormat(u64 encHandle, u64 capHandle, const VIO_S_ENC_FORMAT *format);
NUVI_API u32 VIO_LogicCtrlDealEncIsUpdate(u64 encHandle);
NUVI_API u32 VIO_LogicCtrlDisconnectEncEngine(u64 encHandle);
/* 1 for stream type 0, 2 for types 1 and 3, else 0. */
NUVI_API u32 VIO_LogicCtrlGetPortTypeByStmNo(u32 encStm);
}
/* What the output configuration of an encoder image carries from its format. */
struct VioEncOutWords {
    u32 linkNum;
    u32 portType;
    u32 updateEnc;
    u32 carried[3];
    u32 codecType;
};
/* False when imgType is not an encoder image. */
bool VioEncOutWordsOf(u32 imgType, VioEncOutWords *out);

#endif /* VIO_LOGIC_H */
