/*
 * The per-channel FEC control that stream processing calls: the send
 * channels' coders (jvqv_secctrl_enc.h, jvqv_secctrl_fun.h), their loss
 * rate, and the receive channels' decoders (create, delete, switches,
 * protocol, packets).
 */
#ifndef JVQV_SECCTRL_CHN_H
#define JVQV_SECCTRL_CHN_H

#include "jvqv_secctrl_enc.h"
#include "jvqv_stmproc.h"

NUVI_EXTERN_C_BEGIN

NUVI_API u32 JVQVStmSecRtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
NUVI_API void JVQVStmSec6SetFirstRtpSeqNum(u32 chnId, u16 seq);
NUVI_API u32 JVQVStmSecDealLstRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost);
NUVI_API u32 JVQVStmSecCreateDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecDeleteDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecCtrlDecChn(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecSetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on);
NUVI_API u32 JVQVStmSec6SetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on);
NUVI_API u32 JVQVStmSecSetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);
NUVI_API u32 JVQVStmSec6SetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);

NUVI_EXTERN_C_END

#endif /* JVQV_SECCTRL_CHN_H */
