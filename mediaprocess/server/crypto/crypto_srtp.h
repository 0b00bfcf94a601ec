/*
 * SRTP sessions for one SSRC (kind 3) and SRTCP sessions (kind 5): AES
 * counter mode with HMAC-SHA1 tags or AES-256-GCM, the optional
 * security-level byte and master keys chosen by MKI and rotated by lifetime.
 * The create parameter is an SrtpSecureCrypto. A session has no lock: its
 * owner serialises the calls.
 *
 * Output buffers hold the input length plus SRTP_OUT_MARGIN bytes: the level
 * byte, the MKI, the full HMAC digest and the rounding of the block cipher.
 */
#ifndef CRYPTO_SRTP_H
#define CRYPTO_SRTP_H

#include "crypto_rtp.h"
#include "mediaprocess_msg.h"

NUVI_EXTERN_C_BEGIN

#define SRTP_OUT_MARGIN (1u + MP_KEY_MAX_LEN + 32u + 16u)
/* Received packets whose index lies this far behind the newest are refused. */
#define SRTP_REPLAY_WINDOW 64u

/* Sources an SRTCP session keeps a replay window for; one that ended or went
 * idle gives its place to a new one. */
#define SRTCP_SOURCE_NUM 256u

/* The packet index state of an SRTP session: taken from the session of an
 * SSRC that gives up its slot and put into the next session of that SSRC, so
 * that its index goes on and its old packets stay refused. */
typedef struct {
    u32 ssrc;
    u32 roc;
    u16 maxSeq;
    u8 started;
    u8 replayStarted;
    u64 replayTop;
    u64 replayBits;
} SrtpIndexState;

u8 SrtpGetSecurityLevel(u32 level);
/* Why the SRTP (rtcp false) or SRTCP create refuses a configuration, as the
 * text of its trace line; null when it is usable: lengths the tables hold,
 * and algorithms whose packets this layer's receive side reads. */
const char *SrtpConfigFault(const SrtpSecureCrypto *cfg, bool rtcp);

u32 SrtpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SrtpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpDestory(CryptoSession **s);
u32 SrtpDisplayCtx(char *text, u32 size, const CryptoSession *s);
u32 SrtpConfigHw(CryptoSession *s, u32 value, u8 flag);
u32 SrtpGetSsrc(const CryptoSession *s);
u32 SrtpGetIndexState(const CryptoSession *s, SrtpIndexState *state);
u32 SrtpSetIndexState(CryptoSession *s, const SrtpIndexState *state);

u32 SrtcpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SrtcpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtcpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtcpDestory(CryptoSession **s);
u32 SrtcpDisplayCtx(char *text, u32 size, const CryptoSession *s);
/* The source ended: its replay window stays until another source needs the
 * place. 1 when the session has no window for ssrc. */
u32 SrtcpEndSsrc(CryptoSession *s, u32 ssrc);

NUVI_EXTERN_C_END

#endif
