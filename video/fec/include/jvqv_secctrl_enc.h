/*
 * FEC of the send channels of stream processing: the RTP buffer functions
 * that the EC codec and the Sec6 coders call back, the memory records of an
 * EC codec instance, the life of each send channel's EC encoder or Sec6
 * sender (create, switch, change of EC mode, bit rate, delete) and the
 * per-packet send path through it.
 *
 * Locks: every call into an EC encoder or a Sec6 sender, and every test of
 * a channel's encoder handle that leads to one, holds g_stVidSecSem;
 * deletion clears the handle under it, so the send task never calls a codec
 * that the control task is freeing.
 */
#ifndef JVQV_SECCTRL_ENC_H
#define JVQV_SECCTRL_ENC_H

#include "jvqv_secctrl_fun.h"
#include "jvqv_sec6_enc.h"

NUVI_EXTERN_C_BEGIN

/* Longest packet a send buffer takes with its 12-byte trailer behind it. */
#define JVQV_SEC_SEND_MAX_LEN (VID_EC_RTP_BUF_LEN - JVQV_STMPROC_TRAILER_LEN)
#define JVQV_SEC_SEND_MIN_LEN 13u
#define JVQV_SEC_RECV_MAX_LEN VID_EC_RTP_BUF_LEN
#define JVQV_SEC_MEM_RECS 5u
/* First callback channel number of the receive channels. */
#define JVQV_SEC_RECV_CHN_BASE 12u
/* Encode calls above this many milliseconds are counted as over time. */
#define JVQV_SEC_OVER_TIME_MS 10u

/* ---- memory records ---- */
NUVI_API u32 JVQVStmSecMallocSechandle(TagVidEcMemRec *records, u32 count, u32 maxCount);
NUVI_API u32 JVQVStmSecFreeSecHandle(TagVidEcMemRec *records, u32 count);

/* ---- buffer functions of the coders ---- */
NUVI_API u32 JVQVSecEncGetFreeRtpBuf(u32 chnNo, u8 **buf, u32 *len);
NUVI_API u32 JVQVStmEncSendFullRtpBuf(u32 chnNo, u8 *packet, u32 len);
NUVI_API u32 JVQVSecDecGetFreeRtpBuf(u32 chnNo, u8 **buf, u32 *len);
NUVI_API u32 JVQVStmDecRtnfreeRtpBuf(u32 chnNo, u8 *buf, u32 len);
/* New FEC failures of the channel's decoder since the last call (called inside the decoder's call). */
NUVI_API u32 JvqvSecGetSecFailInfo(JVQV_STMPROC_RECV_CHN_S *chn, u32 chnNo);
/* 1 when the channel's current frame is among its decoder's five recorded failures. */
NUVI_API u32 JVQVSecGetEcDecErrTampArrayState(const JVQV_STMPROC_RECV_CHN_S *chn);
/* Send packets refused for leaving no room for their trailer. */
NUVI_API extern u32 g_udwSecLongRtpDrop;

/* ---- send-channel encoder control ---- */
NUVI_API u32 JVQVStmSecCreateEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSec123CreateEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSec6CreateEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSetSec6IntialParam(const JVQV_STMPROC_SEND_CHN_S *chn, TagSec6EncInitialParam *param);
NUVI_API u32 JVQVStmSecDeleteEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecDeleteSec6Enc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSec6ResetEnc(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSecSetEncCap(JVQV_STMPROC_SEND_CHN_S *chn, u32 cap);
NUVI_API u32 JVQVStmSecSetEncSwitch(JVQV_STMPROC_SEND_CHN_S *chn, u32 on);
NUVI_API u32 JVQVStmSecSetBitRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 bitRate);
NUVI_API u32 JVQVStmProcSetMaxSliceSize(JVQV_STMPROC_SEND_CHN_S *chn, u32 unused);
NUVI_API void JVQVStmSec3SetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API void JVQVStmSec6SetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API void JVQVStmSecProcIfOpenSec(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmSec6LookUpLostLevel(u32 lostRate, u32 constLost);
/* The channel's Sec6 sender object (one per send channel), null for a number above 11. */
NUVI_API JvqvSec6EncAdapt *JVQVStmProcGetOneSec6Chn(u32 chnNo);

/* The FEC state of the send channels that the control task changes and the send task's
 * dynamic-parameter step reads and writes: each side holds this lock for its whole step
 * (recursive; taken before g_stVidSecSem, never inside it). */
NUVI_API void JVQVSecChnStateLock(void);
NUVI_API void JVQVSecChnStateUnlock(void);

/* ---- send path ---- */
NUVI_API u32 JVQVStmSecRtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len);
NUVI_API u32 JVQVStmSec6RtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len);
NUVI_API void JVQVStmSec6ErrSendRtp(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len);
NUVI_API void JVQVStmStatisticSec6Time(JVQV_STMPROC_SEND_CHN_S *chn, u32 len,
                                       const TagJvqvSec6EncStatusParam *status, u32 dt);

NUVI_EXTERN_C_END

#endif /* JVQV_SECCTRL_ENC_H */
