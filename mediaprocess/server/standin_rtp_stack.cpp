/*
 * Stand-in for the crypto sessions of the media-process server's RTP stack
 * until they are built: there are none, so creating one fails, destroying
 * one fails and no packet is ever encrypted or decrypted.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 CryptoSessionCreate(u32, const void *, CryptoSession **out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoSessionDestory(CryptoSession **s)
{
    if (s != nullptr) {
        *s = nullptr;
    }
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoEncrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoDecrypt(CryptoSession *, const u8 *, u32, u8 *, u32 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoAsyncEncrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoAsyncDecrypt(CryptoSession *, void *, CryptoDoneFn, const u8 *, u32, u8 *, u32 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoSetRestrictSsrc(CryptoSession *, u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 CryptoDbgDisplay(char *, u32, const CryptoSession *)
{
    return 0;
}
