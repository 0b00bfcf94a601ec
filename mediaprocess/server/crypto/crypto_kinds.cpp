/*
 * The session kinds: the table of each kind's calls that the crypto
 * sessions dispatch through, and the calls that only some kinds have.
 */
#include "crypto_ciphers.h"
#include "crypto_rtp.h"
#include "crypto_srtp.h"

// Routes calls to the right session kind in two ways. Calls in every kind's interface go through a
// row of g_astCryptoCtx, which CryptoSessionCreate finds by its kind field, so row order carries
// no meaning; a null slot makes the matching Crypto call fail or do nothing. Calls only some kinds
// have are chosen here by comparing s->hdr.kind, which must therefore hold the kind of the
// session's real type.
NUVI_EXTERN_C_BEGIN

const CryptoCtx g_astCryptoCtx[CRYPTO_CTX_NUM] = {
    {CRYPTO_EN_SEC, SecEncrypt, SecDecrypt, nullptr, nullptr, SecCreate, SecDestory, SecDisplayCtx, SecConfigHw},
    {CRYPTO_EN_SEC_SYNCH, SecSynchEncrypt, SecSynchDecrypt, SecSynchAsyncEncrypt, SecSynchAsyncDecrypt, SecSynchCreate,
     SecSynchDestory, SecSynchDisplayCtx, nullptr},
    {CRYPTO_EN_SRTP, SrtpEncrypt, SrtpDecrypt, nullptr, nullptr, SrtpCreate, SrtpDestory, SrtpDisplayCtx, SrtpConfigHw},
    {CRYPTO_EN_SRTP_MP, SrtpMpEncrypt, SrtpMpDecrypt, SrtpMpAsyncEncrypt, SrtpMpAsyncDecrypt, SrtpMpCreate,
     SrtpMpDestory, SrtpMpDisplayCtx, nullptr},
    {CRYPTO_EN_SRTCP, SrtcpEncrypt, SrtcpDecrypt, nullptr, nullptr, SrtcpCreate, SrtcpDestory, SrtcpDisplayCtx,
     nullptr},
    {CRYPTO_EN_ZIR, ZirEncrypt, ZirDecrypt, nullptr, nullptr, ZirCreate, ZirDestory, ZirDisplayCtx, nullptr},
};

NUVI_EXTERN_C_END

u32 CryptoSetAsyncState(CryptoSession *s, bool on)
{
    if (s == nullptr) {
        return 1;
    }
    if (s->hdr.kind == CRYPTO_EN_SEC_SYNCH) {
        return SecSynchSetAsyncState(s, on);
    }
    if (s->hdr.kind == CRYPTO_EN_SRTP_MP) {
        return SrtpMpSetAsyncState(s, on);
    }
    // Kinds without asynchronous calls refuse the switch even when on is false.
    return 1;
}

u32 CryptoSetRestrictSsrc(CryptoSession *s, u32 maxSsrc, u32 minSsrc)
{
    if (s == nullptr || s->hdr.kind != CRYPTO_EN_SRTP_MP) {
        return 1;
    }
    return SrtpMpSetRestrict(s, maxSsrc, minSsrc);
}

// Passes on the result of the kind's own call; a null session or a kind that keeps no state per
// SSRC gets 1.
u32 CryptoEndSsrc(CryptoSession *s, u32 ssrc)
{
    if (s == nullptr) {
        return 1;
    }
    if (s->hdr.kind == CRYPTO_EN_SRTP_MP) {
        return SrtpMpEndSsrc(s, ssrc);
    }
    if (s->hdr.kind == CRYPTO_EN_SRTCP) {
        return SrtcpEndSsrc(s, ssrc);
    }
    return 1;
}
