/*
 * DTMF sending of the encode sites: in-band tones that replace a site's
 * audio, and RFC 2833 telephone-event packets in the site's RTP stream.
 * Per-site digit queues, the tone table, the tone fetch and the event
 * packet builder. AUDAM thread only (the encode path and its control
 * messages); no lock.
 */
#ifndef AUDS_ENC_DTMF_H
#define AUDS_ENC_DTMF_H

#include "auds_enc_site.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_DTMF_QUEUE_NUM 64u  /* queue entries, sites 0..29 used */
#define AUD_DTMF_MAX_DIGITS 64u /* digits of one request, tones of an in-band queue */
#define AUD_DTMF_2833_MAX_QUEUED 63u
#define AUD_DTMF_TONE_NUM 16u
#define AUD_DTMF_TONE_SAMPLES 1600u /* 200 ms at 8 kHz: 100 ms tone, 100 ms quiet */
#define AUD_DTMF_2833_PKT_BYTES 16u
#define AUD_DTMF_2833_SENDS 6u /* packets per digit */

#define AUD_DTMF_DIAL_INBAND 0u
#define AUD_DTMF_DIAL_2833 1u

/* Results. */
#define AUD_DTMF_ERR_NULL 0xEF000u
#define AUD_DTMF_ERR_PARAM 0xEF001u
#define AUD_DTMF_ERR_INDEX 0xEF002u
#define AUD_DTMF_ERR_CODE 0xEF003u
#define AUD_DTMF_ERR_ALLOC 0xEF004u
#define AUD_DTMF_ERR_SEND 0xEF007u
#define AUD_DTMF_ERR_COPY 1u

/* MSG_AUTH_DTMF_NO's data (little-endian words, then the digits). */
typedef struct {
    u32 reserved;
    u32 siteIndex;
    u32 numLen;       /* digits in dialNum, at most AUD_DTMF_MAX_DIGITS */
    u32 payloadType;  /* of the RFC 2833 packets */
    u32 enDialUpType; /* AUD_DTMF_DIAL_INBAND or AUD_DTMF_DIAL_2833 */
    char dialNum[AUD_DTMF_MAX_DIGITS];
} AudDialNumInfo;
NUVI_STATIC_ASSERT(sizeof(AudDialNumInfo) == 20 + AUD_DTMF_MAX_DIGITS, "AudDialNumInfo is 84 bytes");

/* In-band queue of a site. */
typedef struct {
    u32 active;
    u32 dialNumLen; /* tones queued */
    const i16 *tones[AUD_DTMF_MAX_DIGITS];
    char dialNum[AUD_DTMF_MAX_DIGITS];
    u32 CurrDialNumLen; /* current tone */
    u32 offset;         /* sample offset inside the current tone */
} AudDtmfInfo;

/* RFC 2833 queue of a site. */
typedef struct {
    u32 eventTimeStamp;
    u32 active;
    u32 currIndex; /* current digit */
    u32 sendTimes; /* packets sent of the current digit */
    u32 payloadType;
    u32 dialNumLen;
    char dialNum[AUD_DTMF_MAX_DIGITS];
} Aud2833DtmfInfo;

extern AudDtmfInfo g_dtmfInfo[AUD_DTMF_QUEUE_NUM];
extern Aud2833DtmfInfo g_2833DtmfInfo[AUD_DTMF_QUEUE_NUM];

/* Tone index (0..15, key order "0123456789ABCD*#"): 1600 samples; null above 15. */
const i16 *GetKeyTones(u32 index);

/* Clear a site's in-band or event queue (site creation); 0xEF001 above 29. */
u32 AudInitDtmfInfo(u32 siteIndex);
u32 AudInit2833Info(u32 siteIndex);

/* Queue in-band digits. A full queue refuses the request with 0, nothing queued. */
u32 AudSaveDtmfNo(const AudDialNumInfo *dial);
/* Queue RFC 2833 digits; a full queue refuses the request (0xEF001). */
u32 AudPro2833DtmfInfo(const AudDialNumInfo *dial);

/* The tone of a key character ('0'..'9', 'A'..'D', '*', '#'). */
u32 AudGetDtmfCode(char key, const i16 **toneOut);
/* Copies the next count (1..1600) 8 kHz tone samples of the site's queue;
 * *doneOut 1 when the queue ran out (cleared). */
u32 AudGetDtmfData(u32 siteIndex, u32 count, i16 *outBuf, u32 *doneOut);

/* One send frame of the site (planar work buffer of the frame pipeline)
 * filled with tone samples; on failure the frame is silence and EncStatus
 * is cleared. */
u32 AudEncGetDtmfCode(AudEncSiteInfo *site, i16 *frame);
/* Builds and sends one RFC 2833 packet of the site's queue. */
u32 AudEncPro2833Pkt(AudEncSiteInfo *site);

NUVI_EXTERN_C_END

#endif /* AUDS_ENC_DTMF_H */
