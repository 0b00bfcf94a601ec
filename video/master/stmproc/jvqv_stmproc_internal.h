/*
 * What the sources of stream processing share and nobody else uses: the
 * trace shorthands, the adapt calls, the later parts' seams
 * (jvqv_stmproc_later_parts.cpp) and the send path's last step.
 */
#ifndef JVQV_STMPROC_INTERNAL_H
#define JVQV_STMPROC_INTERNAL_H

#include "jvqv_base_trace.h"
#include "jvqv_secctrl_chn.h"
#include "jvqv_stmproc.h"

#define JVQV_STMPROC_MAX_CPU 6u
/* Where the engine's same-CPU send stores the buffer type in the message block. */
#define JVQV_STMPROC_BLOCK_BUF_TYPE_AT 152u

NUVI_EXTERN_C_BEGIN

/* ---- jvqv_stmproc_adapt.cpp ---- */
u32 JVQVStmProcAdaptSmCreate(OsSem *sem, int shared, u32 value);
u32 JVQVStmProcAdaptGetTime(void);
void JVQVStmProcAdaptMsg(const JVQV_S_MESSAGE *in, JVQV_STMPROC_MSG_S *out);
u32 JVQVStmProcAdaptParseMsg(const TagMsgBlock *block, JVQV_STMPROC_MSG_S *out);

/* ---- jvqv_stmproc_func_send.cpp ---- */
u32 RFC3984SendChnSendFullRTPBuf(u32 chn, u8 *buf, i32 len);
/* Packets dropped for want of room for their trailer. */
NUVI_API extern u32 g_udwStmProcLongRtpDrop;

/* ---- jvqv_stmproc_dec_rules.cpp ---- */

/* ---- jvqv_stmproc_packetproc_dec.cpp ---- */
u32 JVQVStmProcUnpackH264Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
u32 JVQVStmProcUnpackH265Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
u32 JVQVStmProcUnpackGetFrameEndFlag(const JVQV_STMPROC_RECV_CHN_S *chn, u32 marker);
void DropWrongFrame(JVQV_STMPROC_RECV_CHN_S *chn);

/* ---- jvqv_stmproc_legacy_recv.cpp: H.263, UC264 and RTV receive; each disposes of its packet ---- */
NUVI_API u32 JVQVStmProcUnPackUC264Stm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
/* One H.263 packet's data: SBIT/EBIT bits of its first/last byte are not its own. */
typedef struct {
    u32 udwSbit;
    u32 udwEbit;
    u32 udwDataLen;
    u32 udwF;
    u32 udwP;
    u32 bLost;
    u8 *pucData;
} JvqvH263InParam;
u32 JVQVStmProcUnpackH263Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, JvqvH263InParam *in);
/* 1 when the UC264 packet of len bytes carries an SPS, PPS or IDR unit. */
u32 JVQVStmProcIsUC264IFrame(const u8 *pkt, u32 len);

/* ---- jvqv_stmproc_legacy_pack.cpp: the UC264 (5) and RTV (4) packers ---- */
u32 JVQVStmProcPackOtherRawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen);
u32 JVQVStmProcPackUC264RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen);
u32 JVQVStmProcPackRTVRawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen);
/* The index of the next 00 00 00 01 at or after from, len when none; *hdr the byte behind it. */
u32 CHY_findNalStartCode(const u8 *data, u32 from, u32 len, u8 *hdr);
/* Packets the UC264 packer dropped: a unit too big for its packet buffer. */
NUVI_API extern u32 g_udwStmProcUc264LongUnitDrop;

/* ---- codec control ---- */
/* The codec's complete-I-frame flag of a decoder. */
u32 JVQV_GetCodecRecvFullIFrameFlag(u32 decNo);
/* Debug test value i of codec control (10 = 1: trace the receive sequence numbers). */
u32 JVQV_CodecGetTestValue(u32 i);

NUVI_EXTERN_C_END

#ifdef __cplusplus
namespace stmproc {

/* The payload record of a control message, null when it is missing or short. */
template <typename T>
inline T *PayloadOf(JVQV_STMPROC_MSG_S *msg)
{
    return (msg == nullptr || msg->ulParam1 == 0 || msg->ulParam2 < sizeof(T)) ? nullptr
                                                                              : reinterpret_cast<T *>(msg->ulParam1);
}

inline void ReturnPayload(JVQV_STMPROC_MSG_S *msg)
{
    if (msg->udwHasBuf == 1 && msg->ulParam1 != 0) {
        JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufId);
    }
}

/* A copy of the message and of size payload bytes to the codec on cpu. */
inline u32 PassToCodec(const JVQV_STMPROC_MSG_S *msg, const void *payload, u32 size, u32 cpu)
{
    JVQV_STMPROC_MSG_S out = *msg;
    out.udwSenderTaskId = TASKIDX_VSPC;
    out.udwReceiverTaskId = TASKIDX_VCODEC;
    return JVQVStmProcAdaptSendMsg(&out, cpu, payload, size);
}

}  // namespace stmproc
#endif

#endif /* JVQV_STMPROC_INTERNAL_H */
