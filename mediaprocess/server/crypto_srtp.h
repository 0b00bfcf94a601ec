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

u8 SrtpGetSecurityLevel(u32 level);

u32 SrtpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SrtpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpDestory(CryptoSession **s);
u32 SrtpDisplayCtx(char *text, u32 size, const CryptoSession *s);
u32 SrtpConfigHw(CryptoSession *s, u32 value, u8 flag);
u32 SrtpGetSsrc(const CryptoSession *s);

u32 SrtcpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SrtcpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtcpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtcpDestory(CryptoSession **s);
u32 SrtcpDisplayCtx(char *text, u32 size, const CryptoSession *s);

NUVI_EXTERN_C_END

#endif
