/*
 * What the adapter's files share and nobody else may use.
 */
#ifndef AUD_MSG_INTERNAL_H
#define AUD_MSG_INTERNAL_H

#include "aud_msg.h"
#include "aud_msg_trace.h"

NUVI_EXTERN_C_BEGIN

/* The adapter's error trace. */
#define AUD_MSG_ERR_TRACE(...) AudMsgTracePrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
/* The refusal of a null pointer, as every engine function writes it. */
#define AUD_MSG_NULL_TRACE(name) AUD_MSG_ERR_TRACE("[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

#define AUD_MSG_COPY_FAILED_TEXT "Secure Function Check Failed  !. \r\n"

/* aud_msg_pack.cpp */
/* Copies a name of at most 15 characters into a 16-byte field (zeroed
 * first); false when it is null or does not fit, the field then empty. */
bool AudMsgCopyName(char *field, const char *name);

/* aud_msg_send.cpp */
/* One asynchronous send: msg's own source id is sent as it is. procName
 * null: "AUDIO_MAIN". The send result, OS_MSG_ERR_OVERSIZE for data the
 * message system cannot carry. */
u32 AudMsgSendAsyn(u32 dstCpu, const char *procName, u32 dst, const AudioMsg *msg, u32 withData);

NUVI_EXTERN_C_END

#endif /* AUD_MSG_INTERNAL_H */
