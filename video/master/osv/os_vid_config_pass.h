/*
 * The master side of the port configuration: records are stored under the
 * configuration lock, with their defaults applied; test inputs have their
 * picture checked first.
 */
#ifndef OS_VID_CONFIG_PASS_H
#define OS_VID_CONFIG_PASS_H

#include <mutex>

#include "os_vid_param.h"

#define OSV_TEST_VI_FIRST 17u
#define OSV_TEST_VI_LAST 25u
#define OSV_VO0_MAX_SUB_IMG 25u

/* Held while a record is stored and for a whole configuration pass; not recursive. */
NUVI_API std::mutex &OsvGetConfigLock();

extern "C" {
NUVI_API u32 OSV_SetViConfig(u32 viPort, tagOS_S_VI_PARAM *rec);
NUVI_API u32 OSV_SetVoConfig(u32 voPort, tagOS_S_VO_PARAM *rec);
NUVI_API u32 OsvCheckTestImgIsVaild(u32 viPort, tagOS_S_VI_PARAM *rec);
NUVI_API u32 OSV_SetOutputDisplayMode(u32 mode, u32 frame);
/* One configuration pass under the configuration lock. */
NUVI_API u32 OS_EnableViVoConfig(void);
/* The pass itself and its rebuild steps; the caller holds the lock. */
NUVI_API u32 OsvEnableConfig(void);
NUVI_API u32 OsvEnableConfigProc(void);
/* Passes that took 3 seconds or more. */
NUVI_API u32 OsvGetCfgTimeOutCnt(void);
}

#endif /* OS_VID_CONFIG_PASS_H */
