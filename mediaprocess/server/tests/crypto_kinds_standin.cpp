/*
 * Weak stand-ins of the session kinds built beside the crypto layer, so that
 * its test program links alone: every kind operation fails, and nothing is
 * ever created.
 */
#include "crypto_rtp.h"

// Defines the Sec, SecSynch, Srtp, SrtpMp, Srtcp and Zir functions as weak symbols with C linkage,
// so that a strong definition of the same name takes over at link time without a duplicate-symbol
// error. Every body is a constant return: 1 for failure, or 0 from the display functions. The
// parameters are unnamed because none is read, so no pointer is followed and no output is written.
// The functions keep no state and can be called in any order.
#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK u32 SecEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SecDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

// The session pointer is left as the caller set it, so a caller that starts from null still holds
// null after the failure.
NUVI_WEAK u32 SecCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

// Fails without clearing the pointer it is given; SecCreate above never produces a session that
// would need freeing.
NUVI_WEAK u32 SecDestory(CryptoSession **)
{
    return 1;
}

// Returns 0 rather than 1 because a display function gives back a count of characters, not a
// status. The buffer is not even terminated, so its old content stays.
NUVI_WEAK u32 SecDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

NUVI_WEAK u32 SecConfigHw(CryptoSession *, u32, u8)
{
    return 1;
}

NUVI_WEAK u32 SecSynchEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SecSynchDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

// The done function is not called, so the returned 1 is the final result and a caller must not
// wait for a completion.
NUVI_WEAK u32 SecSynchAsyncEncrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SecSynchAsyncDecrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SecSynchCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SecSynchDestory(CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SecSynchDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

NUVI_WEAK u32 SecSynchSetAsyncState(CryptoSession *, bool)
{
    return 1;
}

NUVI_WEAK u32 SrtpEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtpDestory(CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtpDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

NUVI_WEAK u32 SrtpConfigHw(CryptoSession *, u32, u8)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpAsyncEncrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpAsyncDecrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpDestory(CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

// Fails for both true and false, so a caller cannot take the asynchronous state as changed.
NUVI_WEAK u32 SrtpMpSetAsyncState(CryptoSession *, bool)
{
    return 1;
}

NUVI_WEAK u32 SrtpMpSetRestrict(CryptoSession *, u32, u32)
{
    return 1;
}

NUVI_WEAK u32 SrtcpEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtcpDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 SrtcpCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtcpDestory(CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 SrtcpDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

NUVI_WEAK u32 ZirEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 ZirDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return 1;
}

NUVI_WEAK u32 ZirCreate(const CryptoCtx *, const void *, CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 ZirDestory(CryptoSession **)
{
    return 1;
}

NUVI_WEAK u32 ZirDisplayCtx(char *, u32, const CryptoSession *)
{
    return 0;
}

NUVI_EXTERN_C_END
