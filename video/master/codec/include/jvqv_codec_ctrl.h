/*
 * The codec control's task side: the VCODEC initialisation, the codec
 * timers, the start of the plug-ins with the codec thread pool, the
 * capability records sent to main control, the engine-to-plug-in codec type
 * map and the three codec dispatchers.
 */
#ifndef JVQV_CODEC_CTRL_H
#define JVQV_CODEC_CTRL_H

#include "jvqv_base.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_codec_thread_pool.h"
#include "nuvi_video_codec_plugin.h"

#define VIDEO_CODEC_MAIN_CAPABILITY 0x2031u
#define VIDEO_CODEC_100MS_TIMER 0x2034u
#define VIDEO_CODEC_1000MS_TIMER 0x2035u
#define JVQV_CODEC_ABILITY_NUM 16u
#define JVQV_CODEC_ABILITY_BYTES (JVQV_CODEC_ABILITY_NUM * sizeof(NuviVideoCodecAbility))
#define CODEC_LIB_PATH_TBL_NAME "nuvi_video_codec_lib.xml"

NUVI_API JvqvThreadPool *Jvqv_GetCodecThreadPool();

NUVI_EXTERN_C_BEGIN

NUVI_API extern u64 g_vbTblAddr;

NUVI_API void JVQV_CodecTaskInit(void);
/* Undoes the codec task's set-up when the engine ends (an exit step). */
NUVI_API void JVQV_CodecExit(void);
NUVI_API u32 JVQV_CodecMsgCtrl(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_EncImgMsgCtrl(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_DecStmMsgCtrl(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecCreateTimer(void);
/* Starts the 100 ms and 1 s ticks again: a codec record became active. */
NUVI_API void JVQV_CodecTimersKick(void);
/* True while the 100 ms tick runs. */
NUVI_API bool JVQV_CodecTickRunning(void);
NUVI_API u32 JVQV_CodecDeal100MsTimerMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDeal1000MsTimerMsg(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_CodecNewHandler(void);
NUVI_API u32 JVQV_CodecStartMediaResourceMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecStartMediaResource(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_GetCodecCapability(void);
NUVI_API u32 JVQV_CodecTypeTransform(u32 engineType);
NUVI_API u32 JVQV_CodeczOrizaGetInitFlag(void);
NUVI_API void JVQV_CodeczOrizaSetInitFlag(u32 flag);
NUVI_API u32 JVQV_GetCodecTaskInitFlag(void);
NUVI_API void JVQV_SetCodecTaskInitFlag(u32 flag);

NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_CTRL_H */
