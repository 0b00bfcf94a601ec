/*
 * The OS_ entry layer's forwarders to the slave CPU.
 */
#ifndef OS_VID_ENTRY_H
#define OS_VID_ENTRY_H

#include "jvqv_base.h"
#include "nuvi_base.h"
#include "os_vid_param.h"

struct OsvEptzBoundaryState;

/* The capture descriptor of the input/output task. */
typedef struct {
    u64 data;
    u32 length;
    u32 reserved0;
    void *header;
    u64 words64[2];
    u32 cpuId;
    u32 format;
} OsvCaptureDesc;

extern "C" {
/* The overlay callback registered with the video link: forwards an overlay
 * of engine 0 to the slave (0xa008); 1 for another engine. */
NUVI_API u32 OsvSetOverlayConfig(u32 inEngNo, void *overlay);
NUVI_API u32 OsvOverlayConfig2Slave(const void *overlay);

/* Entries of the input/output control. */
NUVI_API u32 OS_SetViConfig(u32 viPort, tagOS_S_VI_PARAM *rec);
NUVI_API u32 OS_SetVoConfig(u32 voPort, tagOS_S_VO_PARAM *rec);
NUVI_API u32 OS_SetOutputDisplayMode(u32 mode, u32 frame);
/* Asks the slave to run its pass (0xa003), then runs the master pass,
 * whose result is the answer whatever the slave send gave. */
NUVI_API u32 OS_EnableConfig(void);
NUVI_API u32 OsvEnableConfig2Slave(void);
NUVI_API u32 OsvGetEnableConfigFailCnt(void);
NUVI_API u32 OS_ReportEncError(u32 encPort, i32 error);
NUVI_API u32 OS_ChangeCameraStatus(u32 viPort, u32 enable);
/* Stops rendering into a destroyed window: 0, or 1 for a null handle, an
 * output above 64 or an output without a node. */
NUVI_API u32 OsvVoNotifyWindowDestroyed(u32 voPort, u64 winHandle);
NUVI_API u32 OS_GetEptzAbsParam(u32 a, void *b);
NUVI_API u32 OS_GetCurrentCamera(void);
/* A default picture on an output; a capture of an input into desc. */
NUVI_API u32 OS_VoSetDefaultImage(u32 vo, u64 arg, const char *image);
NUVI_API u32 OS_CaptureImage(u32 viPort, const OsvCaptureDesc *desc);
NUVI_API u32 OS_NotifyPrivacyCoverReady(void);
/* The configuration sends to the slave, counted without the all-ones value. */
NUVI_API u32 OsvGetViConfigSendCnt(void);
NUVI_API u32 OsvGetVoConfigSendCnt(void);
NUVI_API void OsvSetConfigSendCnt(u32 vi, u32 vo);
/* A pool buffer of type, zeroed whole, holding len bytes of record; null
 * when the pool has none. */
NUVI_API void *OsvFilledBuffer(u32 type, const void *record, u32 len);
/* Sends msg from VIO to the slave chip's task; the send's result. */
NUVI_API u32 OsvSendToSlave(u32 task, TagJvqvSmsg *msg);

/* Pan-tilt-zoom: the value, move and speed entries tell the slave's input
 * 67 only while the slave answers its heartbeat. */
NUVI_API u32 OS_SetEptzPanTiltParam(u32 viPort, u32 value);
NUVI_API u32 OS_SetEptzZoomParam(u32 viPort, u32 value);
NUVI_API u32 OS_SetEptzMove(u32 viPort, u32 toSlave, u32 move);
NUVI_API u32 OS_SetEptzMoveSpeed(u32 viPort, u32 speed);
NUVI_API u32 OS_GetEptzBoundaryState(u32 viPort, struct OsvEptzBoundaryState *state);
/* Shows or hides a cursor: on the master, or on the slave (routing CPU 5)
 * as a copy of the rectangle record while the slave answers. */
NUVI_API u32 OS_SetMouseSfRect(u32 mouseId, const void *rect);
/* Decoder anti-jitter through the video link; while the slave answers, it
 * is told too and its send's result is the answer. */
NUVI_API u32 OS_SetDecAntiJitterSwitch(u32 decPort, u32 status);
/* The cut-out of an input from the first region of cutOut, and the current
 * one read back into it as its only region. */
NUVI_API u32 OS_SetCutoutSrcRect(u32 viPort, const tagOS_S_CUTOUT_PARAM *cutOut);
NUVI_API u32 OS_GetCurrentLocation(u32 viPort, tagOS_S_CUTOUT_PARAM *cutOut);
}

#endif /* OS_VID_ENTRY_H */
