/*
 * Share start and stop: the conversation on the control channel that takes a
 * connected session to sending its screen and back (token request 30002 and
 * its answer 31002, the capability submission 20014/20004 and the endpoint's
 * codec information 21004, the start 20005 with its answers 21010/21006, the
 * pauses and stops 21007, 31003 and 20006) and the share time-out. The two
 * records exchanged with the endpoint (codec information, local capability
 * block) are the media side's, in pc_media.h.
 *
 * The play and stop requests run on task "process", the message handlers on
 * the control channel's receive thread, the time-out on the timer thread.
 * The flags and words they share live in the control-connection record
 * (pc_session.h) and are read and written through PcWordGet/PcWordSet.
 */
#ifndef PC_SHARE_H
#define PC_SHARE_H

#include <stddef.h>

#include "nuvi_base.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

#define PC_SHARE_TIMEOUT_MS 3000u
#define PC_CODEC_INFO_EXT_MIN 104u     /* bodies longer than 103 bytes may carry the extension */
#define PC_CODEC_INFO_BODY_MAX 102400u /* longer codec information is dropped */
#define PC_CODEC_INFO_RECREATE_MAX 1048576u
#define PC_ENC_PARAMS_LEN 1424u        /* the 20014 body */
#define PC_TOKEN_ALREADY_SHARING 2002u /* token result reported by a play request while sharing */
#define PC_ERROR_PROJECTION_NOT_AUTHORISED 41u

/* Members of the codec information extension (JSON after the record). */
typedef struct {
    u32 startCast;   /* 1 when absent */
    u32 isMultiCast; /* 0 when absent */
} ZirInCodecInfoExt;


/* API message 3: the application's play request. 0, or the error of the 30002 send. */
NUVI_API u32 ProjectionClientStartPlay(u32 msgId, const void *data, u32 length);
/* API message 4: the application's stop request, run on the media worker
 * (the caller waits). 0, 1 when not sharing, or the 20006 send error. */
NUVI_API u32 ProjectionClientStopPlay(u32 msgId, const void *data, u32 length);
/* Sends 20014 and 20004. 0; 1 without the records or outside status 3/4; or the 20004 send error. */
NUVI_API u32 ProjectionClientSendSubmitData(void);
/* Builds and sends 20014 (the audio and video encode parameters); the send's result. */
NUVI_API u32 ProjectionClientSendSubmitEnCode(void);
/* Handler of 31003; also closes the share the endpoint refused (21010). The
 * close runs on the media worker. */
NUVI_API void ProjectionClientCloseEncoder(const u8 *body, u32 length, u32 param1, u32 param2);
/* The 3000 ms share time-out: 0, or 1 when it cannot be made or started. */
NUVI_API u32 StartTimerForShareTimeout(void);
NUVI_API void CloseShareTimeoutTimer(void);
/* Reads the extension of a codec information body into ext (defaults when
 * absent). 1 when the body is too long or cannot be copied, otherwise 0. */
NUVI_API u32 ParseCodecInfoExt(const u8 *data, u32 length, ZirInCodecInfoExt *ext);

/* Message handlers (control-message calling convention). */
NUVI_API void ProjectionClientTokenReqResult(const u8 *body, u32 length, u32 param1, u32 param2);   /* 31002 */
NUVI_API void ProjectionClientSubmitDataResult(const u8 *body, u32 length, u32 param1, u32 param2); /* 21004 */
NUVI_API void ProjectionClientSendAuxResult(const u8 *body, u32 length, u32 param1, u32 param2);    /* 21010 */
NUVI_API void ProjectionClientSendAuxInd(const u8 *body, u32 length, u32 param1, u32 param2);       /* 21006 */
NUVI_API void ProjectionClientStopAuxInd(const u8 *body, u32 length, u32 param1, u32 param2);       /* 21007 */

/* Reverse control: 1 while the session is sending (status 5) a share that
 * submitted its capabilities and whose codec information granted reverse
 * control; the endpoint's input data (36102) is passed on only then. */
NUVI_API u32 ProjectionClientIsReverseCtrlAllowed(void);

NUVI_EXTERN_C_END

#endif /* PC_SHARE_H */
