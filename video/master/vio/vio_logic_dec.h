/*
 * Decoder ports of the logic control (input engines 62..89, image types
 * 150..177): opening, pause and close, the decoding CPU choice, the two
 * wallpaper decoders, and what the decoders report back (first format,
 * frame rate, camera move state). All run on the VIO task.
 */
#ifndef VIO_LOGIC_DEC_H
#define VIO_LOGIC_DEC_H

#include "vio_logic.h"

/* The media-control notification of the content stream's first format: the
 * sixth entry of the task's callback record (g_stVioState.stCallback). */
typedef void (*VioNotifyCPAnnoStatusFn)(u64 decHandle, u32 width, u32 height, u32 frameRate);
#define VIO_CALLBACK_CP_ANNO_AT 40u

/* Move states a decoder reports for its far-end camera. */
#define VIO_DEC_MOVE_STILL 0u
#define VIO_DEC_MOVE_MOVING 1u

/* ---- vio_logic_ctrl_dec.cpp: decoder ports, CPUs, wallpaper decoders ---- */
extern "C" {
NUVI_API u32 VIO_LogicCtrlOpenDecPort(u32 udwStreamNo);
/* Enable 1 and the stream in the slot of imgType; 0xFFFFFFFF when no slot has it. */
NUVI_API u32 VIO_LogicCtrlRecordDecHandle(u32 imgType, u32 decStmNo);
/* Frees the slot of the stream; 0xFFFFFFFF when no slot has it. */
NUVI_API u32 VIO_LogicCtrlClearDecHandle(u32 decStmNo);
NUVI_API u32 VIO_LogicCtrlIsMasterCpuDec(u32 streamNo);
/* The codec-selection request of the engine base's CPU choice. */
NUVI_API CpuSelectSt VIO_LogicCtrlCodecSelectRequest(u32 decFed, u32 streamType, u32 engine, u32 sccStream);
NUVI_API void VIO_LogicCtrlSimplifyAuxCpuArr(u32 streamNo, CpuIdArrMgr *cpuArr);
NUVI_API u32 VIO_LogicCtrlGetDisplayCpuSelectMode(const VioImage *imgInfo);
NUVI_API u32 VIO_LogicCtrlSetWallPaperDecHandle(u32 imgType, u64 handle);
NUVI_API u64 VIO_LogicCtrlGetWallPaperDecHandle(u32 imgType);
NUVI_API u32 VIO_LogicCtrlClearWallPaperDecHandle(u64 handle);
NUVI_API u32 VIO_LogicCtrlWallpaperDecoderDelete(u32 imageType);
NUVI_API u8 VIO_LogicCtrlGetWallpaperLocation(u32 inEngNo);
NUVI_API void VIO_AdjustWallpaperFrameRate(u32 inEngNo, VIO_S_INPUT_SET *pstParam);
/* The main output's frame rate the wallpaper inputs follow (60 at load). */
NUVI_API void VIO_LogicCtrlSetWallpaperOutputFrameRate(u32 frameRate);
NUVI_API u32 VIO_LogicCtrlGetWallpaperOutputFrameRate(void);
}

/* ---- vio_logic_ctrl_dec_report.cpp: pause, close and the decoders' reports ---- */
extern "C" {
NUVI_API u32 VIO_LogicCtrlPauseDecPort(u32 decStmNo);
NUVI_API u32 VIO_LogicCtrlCloseDecPort(u32 decStmNo);
NUVI_API void VIO_LogicCtrlSetDecReportStatusByStmNo(u32 decStmNo);
NUVI_API u32 VIO_LogicCtrlGetDecReportStatusByStmNo(u32 decStmNo);
NUVI_API u32 VIO_LogicCtrlDecReportFormatToCp(u64 decHandle, u32 width, u32 height, u32 frameRate);
NUVI_API u32 VIO_LogicMapMoveStateToAntiJitterSwitch(u32 moveState);
NUVI_API u32 VIO_LogicCtrlDecReportMoveState(u32 decStmNo, u32 viPort, u32 moveState);
NUVI_API u32 VIO_LogicCtrlDecReportFormat(const VIO_S_DEC_REPORT_FMT *decFormatInfo);
NUVI_API u32 VIO_LogicCtrlDecReportFrame(u64 hDecHandle, u32 frameRate);
}

#endif /* VIO_LOGIC_DEC_H */
