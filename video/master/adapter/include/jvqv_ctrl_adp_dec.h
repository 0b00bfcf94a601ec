/*
 * The decoder side of the codec control adapter: the adapter interface for
 * decoders that main control calls for client requests (jvqv_ctrl_adp_dec.cpp),
 * the decoder operations that post to main control (jvqv_ctrl_adp_dec_ops.cpp),
 * and the main-control decoder functions that fill a decoder port and send
 * create, update, pause and delete to VSPC (jvqv_m_main_dec_func.cpp).
 *
 * The interface functions hold the conference semaphore m_stJvqvMcConfSem
 * while they touch a receive-stream record; the main-control functions run
 * on VCTL and take no lock.
 */
#ifndef JVQV_CTRL_ADP_DEC_H
#define JVQV_CTRL_ADP_DEC_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_m_adapter.h"

NUVI_EXTERN_C_BEGIN

/* The decoder's extended parameters: two words, stored unchanged. */
typedef NuviVideoDecParamEx JVQ_V_DEC_PARAMS_EX;

/* JVQV_DEC_ACK_PARAMS_S: the engine base's record (jvqv_base.h). */
#define JVQV_DEC_ACK_RECREATE 15u

/* Where the decoder configuration keeps the words its named fields leave unnamed. */
#define JVQV_DEC_CFG_STM_NO_ADDR 38u      /* the stream-number address, words 38-39 */
#define JVQV_DEC_CFG_QWORD_AT 208u        /* ulCfgQword */
#define JVQV_DEC_CFG_LEN 216u

/* Decoder start parameters of JVQ_V_Decoder_SetStartParams. */
typedef struct {
    u32 ulOsDecPort;
    u32 udwDecCpuId[JVQV_CPU_LIST_MAX];
    u32 udwCpuCount;
} JVQ_V_DEC_START_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_DEC_START_PARAMS) == 72, "start parameters are 18 words");

/* Result codes of the decoder functions. */
#define JVQV_ERR_DEC_DEL_NO_STM 0x70000684u
#define JVQV_ERR_DEC_DEL_SEND 0x70000685u
#define JVQV_ERR_DEC_DELETE_STM 0x70000621u
#define JVQV_ERR_DEC_DELETE_DISABLED 0x70000622u
#define JVQV_ERR_DEC_DELETE_NOT_READY 0x70000624u
#define JVQV_ERR_DEC_PORT_STM 0x70000632u
#define JVQV_ERR_DEC_PORT_PORT 0x70000633u
#define JVQV_ERR_DEC_PORT_RECORD 0x70000634u
#define JVQV_ERR_DEC_PORT_CPUS 0x70000635u
#define JVQV_ERR_DEC_PORT_STM_RECORD 0x70000636u
#define JVQV_ERR_DEC_CREATE_PORT 0x70000665u
#define JVQV_ERR_DEC_CREATE_RECORD 0x70000666u
#define JVQV_ERR_DEC_CREATE_UPDATE 0x70000667u
#define JVQV_ERR_DEC_CREATE_RM_STM 0x70000668u
#define JVQV_ERR_DEC_CREATE_ZIR_AUX 0x70000669u
#define JVQV_ERR_DEC_CREATE_DEC 0x70000670u
#define JVQV_ERR_DEC_RECREATE_STM 0x70000691u
#define JVQV_ERR_DEC_RECREATE_PORT 0x70000692u
#define JVQV_ERR_DEC_RECREATE_NOT_READY 0x70000693u
#define JVQV_ERR_DEC_RECREATE_DELETE 0x70000695u
#define JVQV_ERR_DEC_RECREATE_CREATE 0x70000696u
#define JVQV_ERR_DEC_RECREATE_UPDATE 0x70000697u
#define JVQV_ERR_DEC_UPDATE_STM 0x70000851u
#define JVQV_ERR_DEC_UPDATE_STM_RECORD 0x70000852u
#define JVQV_ERR_DEC_UPDATE_PORT 0x70000853u
#define JVQV_ERR_DEC_UPDATE_PORT_INFO 0x70000854u
#define JVQV_ERR_DEC_UPDATE_SEND 0x70000856u

/* ---- the adapter interface for decoders (jvqv_ctrl_adp_dec.cpp) ---- */
NUVI_API u32 JVQ_V_Decoder_Create(u32 *decStmNo, u32 bExternalRecv);
NUVI_API u32 JVQ_V_Decoder_Delete(u32 decStmNo);
NUVI_API u32 JVQ_V_Decoder_SetParams(u32 decStmNo, const JVQ_V_DEC_PARAMS *params);
NUVI_API u32 JVQ_V_Decoder_SetParamsEx(u32 decStmNo, const JVQ_V_DEC_PARAMS_EX *params);
NUVI_API u32 JVQ_V_Decoder_SetQueHandle(u32 decStmNo, u32 queueHandle);
NUVI_API u32 JVQ_V_Decoder_GetParams(const u32 *hDecHandle, JVQ_V_DEC_PARAMS *params);
NUVI_API u32 JVQ_V_Decoder_GetRecvStatistics(const u32 *hDecHandle, JVQ_V_DEC_RECV_STATISTICS *stat);
NUVI_API u32 JVQ_V_Decoder_GetChrStatistics(const u32 *hDecHandle, JVQ_V_DEC_CHR_STATISTICS *stat);
/* Fills the head of a receive stream's record from its client parameters; 0, or 1 for a bad stream. */
NUVI_API u32 JVQV_StmDec_GetDecStmInfoAdapt(u32 decStmNo);

/* ---- decoder operations (jvqv_ctrl_adp_dec_ops.cpp) ---- */
NUVI_API u32 JVQ_V_Decoder_Start(u32 decStmNo);
NUVI_API u32 JVQ_V_Decoder_SetStartParams(u32 decStmNo, const JVQ_V_DEC_START_PARAMS *params);
NUVI_API u32 JVQ_V_Decoder_Pause(u32 decStmNo);
NUVI_API u32 JVQ_V_Decoder_ReCreate(const u32 *hDecHandle, u16 mode);

/* ---- main-control decoder functions (jvqv_m_main_dec_func.cpp) ---- */
NUVI_API u32 JVQV_SetDecPortInfo(u32 decStmNo);
NUVI_API u32 JVQV_McCodec_SetSPDecCfgInfo(void *payload, u32 decPortNo);
NUVI_API u32 JVQV_MC_CreateOneDec(u32 decPortNo, u8 bIsReCreate);
NUVI_API u32 JVQV_McCodec_CreateDec(u32 decPortNo, u8 bIsReCreate);
NUVI_API u32 JvqvMcCodecUpdateDec(u32 decPortNo);
NUVI_API u32 JVQV_McCodec_DeleteDec(u32 decPortNo, u8 bReCreateFlag);
NUVI_API void JVQV_MC_StopSendStream(u32 decStmNo, u32 decPortNo, u8 bReCreateFlag);
NUVI_API u32 JVQV_MC_DeleteDec(u32 decStmNo, u8 bReCreateFlag);
NUVI_API u32 JVQV_MC_PauseDec(u32 decStmNo);
NUVI_API u32 JVQV_McDealUpdateDec(u32 decStmNo);
NUVI_API u32 JVQV_McDealDecReCreate(u32 decStmNo, u8 bDelete);
NUVI_API u32 JVQV_McConfSetSwhvDecProto(u32 decStmNo, u32 decPortNo);
NUVI_API u32 JVQV_McConfDoModifySwhvDecVidPT(u32 strmNo, u8 isLocOrRem, u8 coderId, u8 vidPT);

NUVI_EXTERN_C_END

#endif /* JVQV_CTRL_ADP_DEC_H */
