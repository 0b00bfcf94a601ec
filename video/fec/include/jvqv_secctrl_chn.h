/*
 * The per-channel FEC control that stream processing calls: a send
 * channel's encoder (create, delete, reset, rates, packets) and a receive
 * channel's decoder (create, delete, switches, protocol, packets).
 */
#ifndef JVQV_SECCTRL_CHN_H
#define JVQV_SECCTRL_CHN_H

#include "jvqv_stmproc.h"

NUVI_EXTERN_C_BEGIN

NUVI_API u32 JVQVStmSecRtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
NUVI_API void JVQVStmSec6SetFirstRtpSeqNum(u32 chnId, u16 seq);
NUVI_API u32 JVQVStmSecCreateEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecDeleteEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecDeleteSec6Enc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSec6ResetEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecRtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len);
NUVI_API u32 JVQVStmSec6RtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len);
NUVI_API u32 JVQVStmSecSetEncCap(JVQV_STMPROC_SEND_CHN_S *chn, u32 cap);
NUVI_API u32 JVQVStmSecDealLstRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost);
NUVI_API u32 JVQVStmProcUpdateDynamicRednRate(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecSetBitRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 bitRate);
NUVI_API u32 JVQVSecReportBitandFrmRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 flag, u32 flag2);
NUVI_API u32 JVQVStmSecCreateDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecDeleteDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecCtrlDecChn(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSecSetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on);
NUVI_API u32 JVQVStmSec6SetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on);
NUVI_API u32 JVQVStmSecSetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);
NUVI_API u32 JVQVStmSec6SetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);
NUVI_API u32 JVQVStmProcIsSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVSecSetDynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, u32 frameLen, u32 flag, u32 iFrame);

NUVI_EXTERN_C_END

#endif /* JVQV_SECCTRL_CHN_H */
