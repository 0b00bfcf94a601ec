/*
 * What the auto-mixer calls of the encode sites' control messages
 * (defined in enc/auds_enctask_msg.cpp).
 */
#ifndef AUDS_AM_ENC_H
#define AUDS_AM_ENC_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* One control message for the encode sites; 0 when they took it. */
u32 AudEncProCtrlMsg(AudioMsg *msg);
/* MSG_RTCP_STREAM for the encode sites. */
u32 AudRecvRtcpMsg(AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUDS_AM_ENC_H */
