/*
 * Small shared pieces of the video OS layer: the overlay configuration
 * record that mirrors what the video link reports (and the master forwards
 * to the slave), semaphore wrappers and monotonic time stamps.
 */
#ifndef OS_VID_OVERLAY_H
#define OS_VID_OVERLAY_H

#include "nuvi_base.h"
#include "os_sem.h"

#define OSV_OVERLAY_NUM 15u
#define OSV_OVERLAY_TIME_LEN 64u
#define OSV_CAP_MOV_NUM 3u

typedef struct {
    u8 enable;
    u8 refreshData;
    u8 refreshParam;
    u32 reserved0[2];
    u32 width;
    u32 height;
    u32 left;
    u32 top;
    u32 right;
    u32 bottom;
    u32 reserved1[3];
} OsvOverlayParam;

typedef struct {
    u32 movType;
    u32 movSpeed;
} OsvCapMovParam;

typedef struct {
    u32 overlayVi;
    u32 overlayCfgCnt;
    OsvOverlayParam overlays[OSV_OVERLAY_NUM];
    char cfgTime[OSV_OVERLAY_TIME_LEN];
    OsSem sems[3];
    OsvCapMovParam capMov[OSV_CAP_MOV_NUM];
    OsvCapMovParam rollMidCap;
} OsvViblendCfg;

extern "C" {
NUVI_API u32 OsvInitViblendCfg(void);
NUVI_API OsvOverlayParam *OsvGetOverlayParamByIdx(u32 index);
NUVI_API u32 OsvGetOverlayVi(void);
NUVI_API u32 OSV_GetOverlayCfgCnt(void);
NUVI_API void VlinkAddOverlayCfgCnt(void);
NUVI_API void OSV_UpdateOverlayCfgTime(void);
NUVI_API void OSV_GetOverlayCfgTime(char *buffer, u32 length);
NUVI_API OsvCapMovParam *OsvGetCapMovParamByIdx(u32 index);
NUVI_API OsvCapMovParam *OsvGetRollMidCapParam(void);
NUVI_API u32 OsvSmCreate(OsSem *sem, int shared, u32 initial);
NUVI_API void OsvSmP(OsSem *sem);
NUVI_API void OsvSmV(OsSem *sem);
NUVI_API u64 OsvGetTimestampUs(void);
NUVI_API u32 OsvGetTimestampMs(void);
}

#endif /* OS_VID_OVERLAY_H */
