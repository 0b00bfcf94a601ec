/*
 * The FEC decoder of the receive channels: control (jvqv_secctrl_dec.cpp)
 * and the receive path through it (jvqv_secctrl_decproc.cpp), their error
 * kinds and the packet sink they hand the decoders.
 */
#ifndef JVQV_SECCTRL_DEC_H
#define JVQV_SECCTRL_DEC_H

#include "jvqv_sec6_dec_adapt.h"
#include "jvqv_secctrl_enc_internal.h"
#include "vid_ec.h"

/* Kinds of decoder behind SecCtrlDecMng.pSecDecHandle. */
#define JVQV_SEC_DEC_KIND_NONE 0u
#define JVQV_SEC_DEC_KIND_EC 1u   /* EC decoder of EC modes 1-3, under g_stVidSecSem */
#define JVQV_SEC_DEC_KIND_SEC6 2u /* Sec6 receiver, under g_stVidSec6DecSem */

/* The Sec6 receiver semaphore, created by stream processing at start. */
extern OsSem g_stVidSec6DecSem;

NUVI_EXTERN_C_BEGIN

/* jvqv_secctrl_dec.cpp */
NUVI_API void *JVQVSecDecHandle(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVSecDecInitFlg(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVSecDecKind(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSec123CreateDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSec6CreateDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSec6InitDec(JvqvSec6DecAdapt *o, JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSec123DeleteDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSec6DeleteDec(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmSetSecDecChnOpenFlag(JVQV_STMPROC_RECV_CHN_S *chn);

/* jvqv_secctrl_decproc.cpp */
NUVI_API u32 JVQVStmSec123RtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
NUVI_API u32 JVQVStmSec6RtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcProcessRtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
NUVI_API JvqvSec6DecAdapt *JVQVStmProcGetOneSec6DecChn(u32 idx);

/* jvqv_secctrl_buf.cpp, inside a call of the channel's decoder: a new decoder's failure count
 * starts at 0; a failure of the current frame goes into the decoder's ring of five failed
 * frame stamps (once per frame) and its complete-I-frame flag is cleared. */
NUVI_API void JVQVSecResetFailCount(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API void JVQVSecKeepEcDecErr(JVQV_STMPROC_RECV_CHN_S *chn);

/* A packet leaving the FEC decoder of receive channel chnNo (12..61) to the
 * depacketiser; the buffer is taken over whatever the result. */
NUVI_API u32 JVQVStmDecSndFullRtpBuf(u32 chnNo, u8 *rtp, u32 len, u32 flag);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* Holds g_stVidSec6DecSem for its scope. */
class Sec6DecSemGuard {
public:
    Sec6DecSemGuard() { JVQVStmProcAdaptSmP(&g_stVidSec6DecSem, 0); }
    ~Sec6DecSemGuard() { JVQVStmProcAdaptSmV(&g_stVidSec6DecSem); }
    Sec6DecSemGuard(const Sec6DecSemGuard &) = delete;
    Sec6DecSemGuard &operator=(const Sec6DecSemGuard &) = delete;
};
#endif

#endif /* JVQV_SECCTRL_DEC_H */
