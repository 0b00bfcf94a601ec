/*
 * The UVC streams of the logic control (vio_logic_ctrl_uvc.cpp) and the
 * preview-stream limit of their handlers (vio_uvc_handlers.cpp): eight
 * camera-like outputs fed from one input engine each, encoded by the codec
 * task. All run on the VIO task; the output words of the UVC images are
 * also read where an engine pass runs (under s_SemVioEngine).
 */
#ifndef VIO_LOGIC_UVC_H
#define VIO_LOGIC_UVC_H

#include "jvqv_mc_codec.h"
#include "vio_internal.h"

#define UVC_MAX_STM_NUM 8u

/* The client's UVC parameters as northParam of VIO_S_UVC_PARAM carries them
 * (main control's record). */
typedef NuviVideoUvcParam VioUvcNorthParam;
NUVI_STATIC_ASSERT(sizeof(VioUvcNorthParam) == VIO_NORTH_UVC_PARAM_LEN, "the UVC parameters are 64 bytes");
NUVI_STATIC_ASSERT(offsetof(VioUvcNorthParam, width) == VIO_NORTH_UVC_WIDTH_AT, "width at 20");
NUVI_STATIC_ASSERT(offsetof(VioUvcNorthParam, height) == VIO_NORTH_UVC_HEIGHT_AT, "height at 24");
NUVI_STATIC_ASSERT(offsetof(VioUvcNorthParam, isReverse) == 44, "isReverse at 44");
NUVI_STATIC_ASSERT(offsetof(VioUvcNorthParam, protoInfo) == 48, "the protocol words at 48");

/* The client's extended encoder parameters as northParamEx carries them. */
typedef struct {
    u32 lineBdw;
    u32 rtpFlowCtrlMode;
    u32 rcMode;
    u8 enSkipFrame;
    u8 enSurperFr;
    u8 enAuxDelay;
    u8 pad0;
    u32 adaptMode;
    u8 pad1[4];
} VioUvcNorthParamEx;
NUVI_STATIC_ASSERT(sizeof(VioUvcNorthParamEx) == VIO_NORTH_ENC_PARAM_EX_LEN, "the extended parameters are 24 bytes");
NUVI_STATIC_ASSERT(offsetof(VioUvcNorthParamEx, adaptMode) == 16, "adaptMode at 16");

/* The stream statuses. */
enum {
    VIO_UVC_PARAM_SET = 0,     /* parameters applied, not started */
    VIO_UVC_NEED_REBUILD = 1,  /* the link is rebuilt before the next start */
    VIO_UVC_NEED_UPDATE = 2,   /* codec parameters go out at the next start */
    VIO_UVC_STARTED_SAME = 3,  /* started, the last set changed nothing */
    VIO_UVC_OPEN = 4,          /* open, not started */
    VIO_UVC_STARTED = 5,
    VIO_UVC_NEED_RESET = 6,    /* frame rate changed: the output is re-set at the next start */
    VIO_UVC_NEVER_OPENED = 7,
};

/* The bit rate that marks the preview stream. */
#define VIO_UVC_PREVIEW_BITRATE 32000u

/* What a UVC output image gives its output configuration. */
typedef struct {
    u32 linkNum;
    u32 updateFlag;
    u32 mediaType;
    u32 displayWords[4];
} VioUvcOutWords;

extern "C" {
/* ---- vio_logic_ctrl_uvc.cpp ---- */
NUVI_API u32 VIO_LogicCtrlSetUvcInit(void);
NUVI_API void UVCInfoInit(void);
NUVI_API VIO_S_UVC_PARAM *VIO_LogicCtrlGetUVCPortInfoPtr(u32 uvcStmNo);
/* The stream's status; VIO_UVC_NEVER_OPENED for a number of 8 or more. */
NUVI_API u32 VIO_LogicCtrlGetUvcStmStatus(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlGetUvcStmFormat(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlOpenUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlCloseUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlSetUvcParam(VIO_S_UVC_PARAM *param);
NUVI_API u32 VIO_LogicCtrlSetUvcParamEx(VIO_S_UVC_PARAM *param);
NUVI_API u32 VIO_LogicCtrlStartUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlStopUVCPort(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlUvcReqIFrame(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlUvcLinkReconstruct(u32 uvcStmNo);
NUVI_API u32 VIO_LogicCtrlSetUvcParamFlag(u32 flag);
NUVI_API u32 VIO_LogicCtrlGetUvcParamFlag(void);
NUVI_API u32 GetUvcConferenceStmStartCount(void);
NUVI_API u32 GetUvcOpenStream(void);
NUVI_API u32 IsExsit4KUvcStream(u32 *uvcStmNo);

/* ---- vio_uvc_handlers.cpp: the preview stream ---- */
NUVI_API void VIO_LogicCtrlCheckPriviewStmInfo(VIO_S_UVC_PARAM *record);
NUVI_API u32 VIO_LogicCtrlResetPriviewStm(void);
NUVI_API u32 VIO_LogicCtrlResetPriviewParam(VIO_S_UVC_PARAM *record, u32 status);
}

/* False when imgType is not the output image of a routed UVC stream. */
bool VioUvcOutWordsOf(u32 imgType, VioUvcOutWords *out);

/* The northParam view of a record, copied out and back. */
inline VioUvcNorthParam VioUvcNorthOf(const VIO_S_UVC_PARAM &rec)
{
    VioUvcNorthParam north;
    std::memcpy(&north, rec.northParam, sizeof(north));
    return north;
}
inline void VioUvcSetNorth(VIO_S_UVC_PARAM &rec, const VioUvcNorthParam &north)
{
    std::memcpy(rec.northParam, &north, sizeof(north));
}

#endif /* VIO_LOGIC_UVC_H */
