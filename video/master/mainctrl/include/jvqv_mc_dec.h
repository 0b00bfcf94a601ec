/*
 * Main control's decoder stream control: the handlers of the decoder
 * messages the codec control adapter posts to VCTL (create, delete, pause,
 * recreate, protection), the recreate decision the adapter asks for new
 * parameters, the decoder freeze of a local loop and the decode discard
 * mode of the slave CPUs.
 *
 * Everything runs on VCTL. Create, delete, pause, recreate and protection
 * hold m_stJvqvMcConfSem around their work; the workers below take no lock
 * (their callers hold it where records change).
 */
#ifndef JVQV_MC_DEC_H
#define JVQV_MC_DEC_H

#include "jvqv_base.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_codec.h"

NUVI_EXTERN_C_BEGIN

/* Results of the decoder creation. */
#define JVQV_ERR_DEC_ONE_STM 0x70000661u        /* decoder stream above 27 */
#define JVQV_ERR_DEC_ONE_DISABLED 0x70000662u   /* stream not enabled */
#define JVQV_ERR_DEC_ONE_NO_INFO 0x70000663u    /* no decoder information */
#define JVQV_ERR_DEC_ONE_PORT 0x70000664u       /* the stream's decoder port is above 27 */
#define JVQV_ERR_DEC_ONE_PORT_INFO 0x80000006u  /* filling the decoder-port record failed */
#define JVQV_ERR_DEC_ONE_CREATE 0x70000671u     /* creating or updating the decoder failed */

/* The decode discard mode before any request. */
#define JVQV_DEC_DISCARD_MODE_INIT 2u

/* Creates the decoder of a receive stream: fills its decoder port, adds its receive route in the switch (not
 * for a recreation, isRecreate 1) and creates or updates the decoder on its CPUs. 0 or a code above. A route
 * this call added is removed again when the decoder step fails. */
NUVI_API u32 JVQV_McDealDecOneStm(u32 decStmNo, u32 isRecreate, u32 shareQHandle);
/* True when the new client parameters need a new decoder: another codec, or a larger picture than the
 * current non-zero maximum. */
NUVI_API bool JVQV_McGetDecRecreateFlag(const VIDEO_S_STM_DEC_INFO *current, const JVQ_V_DEC_PARAMS *newParams);
/* Freezes (1) or thaws a decoder port on each CPU of its list, in order; 0, or 1 at the first bad CPU id,
 * missing buffer or failed send (CPUs already told stay told). */
NUVI_API u32 JVQV_McFreezeDecoder(u32 decPortNo, u32 bFreeze);
/* Stores a changed mode and sends it to every slave-control CPU; a failed send is logged and the next CPU told. */
NUVI_API void JVQV_McDealSetDecodeDiscardMode(u32 mode);
/* The mode last stored (JVQV_DEC_DISCARD_MODE_INIT at start). */
NUVI_API u32 JVQV_McGetDecodeDiscardMode(void);
NUVI_API void JVQV_McSetSubSysDecDiscardMode(u32 cpuId, u32 mode);
/* The decoder protection of VIDEO_TND_CAPACITY_OC_DEC (stream in the sub-message id, mode in ulParam1): 0 or 1. */
NUVI_API u32 JVQV_McDealSetDecTNDCap(const JVQV_S_MESSAGE *msg);
/* 0, or 1 for a stream number of 255 or more or a failed send to the switch. */
NUVI_API u32 JVQV_McConfSetDecAnitLostPack(u32 decStmNo, u32 secCap);
/* Sends SWITCH_MSG_MODIFY_DEC_SEC_CAP; 0, or 1 when the send failed. */
NUVI_API u32 JVQV_McConfDoModifyDecSecCap(u32 streamNo, u8 isLocOrRem, u8 coderId, u8 value);
/* The re-decode mode flag (0 at start; the conference end clears it). */
NUVI_API void JVQV_SetReDecModeIcon(u32 flag);
NUVI_API u32 JVQV_GetReDecModeIcon(void);

/* Handlers of the main-control table; a null message is traced and ignored. */
NUVI_API void JVQV_McDealDecOneStmMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDelDecStmMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealPauseDecStmMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealDecReCreateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealSetDecTNDCapMsg(const JVQV_S_MESSAGE *msg);

NUVI_EXTERN_C_END

#endif /* JVQV_MC_DEC_H */
