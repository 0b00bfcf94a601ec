/*
 * The encode sites' control messages: the dispatch table AUDAM passes its
 * messages from AUDCTRL (and the two total-delay messages from AUDDEC)
 * through, and the RTCP feedback entry. AUDAM thread only.
 */
#ifndef AUDS_ENCTASK_MSG_H
#define AUDS_ENCTASK_MSG_H

#include "aud_msg_head.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ENC_CTRL_MSG_ROWS 22u

/* 0 for every id of the table whatever its handler did; 0xef002 for an id
 * not in it, 0xef00a for a null message. */
u32 AudEncProCtrlMsg(AudioMsg *msg);
/* MSG_RTCP_STREAM: data {u32 site index, u32 length, RTCP packet}. */
u32 AudRecvRtcpMsg(AudioMsg *msg);

/* MSG_AAC_LD_PKT_INFO's data. */
typedef struct {
    u32 siteIndex;
    u32 clockValue;
    u32 frameLen;
    u32 divisor;
} AudEncAacLdPktInfo;

/* MSG_FEC_ENC_CTRL's data; command 0 reads enable and make mode into it. */
#define AUD_ENC_FEC_CTRL_GET 0u
#define AUD_ENC_FEC_CTRL_SET 1u
typedef struct {
    u32 siteIndex;
    u32 command;
    u32 fecEnable;
    u32 makeMode;
} AudEncFecCtrlInfo;

/* Head of MSG_AUTH_DTMF_NO's dial record; the digit characters follow. */
typedef struct {
    u32 reserved;
    u32 siteIndex;
    u32 numLen;
    u32 payloadType;
    u32 enDialUpType; /* 0 in-band, 1 RFC 2833 */
} AudEncDialHead;
#define AUD_ENC_DIAL_MAX_DIGITS 64u

/* MSG_RTCP_STREAM's head; the RTCP packet follows. */
typedef struct {
    u32 siteIndex;
    u32 length;
} AudEncRtcpHead;

NUVI_EXTERN_C_END

#endif /* AUDS_ENCTASK_MSG_H */
