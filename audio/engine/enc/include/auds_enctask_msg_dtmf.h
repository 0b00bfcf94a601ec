/*
 * The DTMF queues MSG_AUTH_DTMF_NO hands its dial record to (the record's
 * head is AudEncDialHead; the caller checked its site, type and length).
 * auds_enctask_msg_dtmf_seam.cpp holds weak forms that stand until the DTMF
 * sending defines them.
 */
#ifndef AUDS_ENCTASK_MSG_DTMF_H
#define AUDS_ENCTASK_MSG_DTMF_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* In-band digits; 0 when queued. */
u32 AudSaveDtmfNo(const void *dial);
/* RFC 2833 event digits; 0 when queued. */
u32 AudPro2833DtmfInfo(const void *dial);

NUVI_EXTERN_C_END

#endif /* AUDS_ENCTASK_MSG_DTMF_H */
