/*
 * The encoder operations of the codec adapter: what VIO and main control's
 * video server call to start, stop, recreate and retune an encoder. Most
 * check the stream and post a message to VCTL; the setters store a value in
 * the send-stream record for the next creation; JVQ_V_Encoder_Start starts
 * the encoder directly. The setters take no lock.
 */
#ifndef JVQV_CTRL_ADP_OPS_H
#define JVQV_CTRL_ADP_OPS_H

#include "jvqv_base.h"

NUVI_EXTERN_C_BEGIN

#define JVQV_OPS_ENC_STM_INVALID 0x70000801u
#define JVQV_OPS_ENC_RECREATE_FAIL 0x70000809u
#define JVQV_ENC_CPU_ID_MAX 6u

NUVI_API u32 JVQ_V_Encoder_ReCreate(u32 encStmNo);
/* region: uiPosX, uiPosY, uiWidth, uiHeight. */
NUVI_API u32 JVQ_V_Encoder_SetEncRegion(u32 encStmNo, const u32 *pstEncRegion, u32 linkNum);
NUVI_API u32 JVQ_V_Encoder_SetEncAnnoPageSrcFlag(u32 encStmNo, u32 flag);
NUVI_API u32 JVQ_V_Encoder_Start(u32 encStmNo, u32 bUpdateEnc);
NUVI_API u32 JVQ_V_Encoder_Stop(u32 encStmNo);
NUVI_API u32 JVQ_V_Encoder_ModifyFR(u32 encStmNo, u32 frameRate);
NUVI_API u32 JVQ_V_Encoder_SetCpuId(u32 encStmNo, u32 cpuId);
NUVI_API u32 JVQ_V_Encoder_SetRecreateFlag(u32 encStmNo);
NUVI_API u32 JVQ_V_Set_EncStart(u32 encStmNo);

NUVI_EXTERN_C_END

#endif /* JVQV_CTRL_ADP_OPS_H */
