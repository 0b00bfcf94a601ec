/*
 * Crypto session kinds over the layer of crypto_rtp.h:
 * crypto_srtp_mp.cpp SRTP over several SSRCs (kind 4),
 * crypto_sec.cpp the sec cipher (kinds 1 and 2),
 * crypto_zir_srtp.cpp the zir cipher (kind 7).
 * Sessions have no lock: the stream layer serialises the calls on each.
 * Keys, salts and IVs are wiped with their session and never traced.
 */
#ifndef CRYPTO_CIPHERS_H
#define CRYPTO_CIPHERS_H

#include "crypto_rtp.h"
#include "crypto_srtp.h"
#include "mediaprocess_msg.h"

NUVI_EXTERN_C_BEGIN

/* ---- SRTP over several SSRCs (crypto_srtp_mp.cpp) ---- */
#define SRTP_MP_MAP_NUM 128u
/* Index states kept of SSRCs that gave up their slot (ended or idle). */
#define SRTP_MP_RETIRED_NUM 256u

typedef struct {
    u8 used;
    u32 ssrc;
    CryptoSession *srtp;
    u32 lastMs; /* the clock at its last packet */
} SrtpMpMapEntry;

typedef struct {
    u8 used;
    u32 retiredMs;
    SrtpIndexState state;
} SrtpMpRetired;

typedef struct {
    CryptoCtx hdr;
    u32 mapped;
    u32 minSsrc;
    u32 maxSsrc;
    SrtpSecureCrypto cfg;
    u32 newDecErrCnt;
    u8 async;
    SrtpMpMapEntry map[SRTP_MP_MAP_NUM];
    SrtpMpRetired retired[SRTP_MP_RETIRED_NUM];
} SrtpMpSession;

u32 SrtpMpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SrtpMpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpDestory(CryptoSession **s);
u32 SrtpMpDisplayCtx(char *buf, u32 size, const CryptoSession *s);
u32 SrtpMpSetRestrict(CryptoSession *s, u32 maxSsrc, u32 minSsrc);
u32 SrtpMpSetAsyncState(CryptoSession *s, bool on);
/* Frees the slot of ssrc, keeping its index state for a return; 1 when the
 * SSRC has no slot. */
u32 SrtpMpEndSsrc(CryptoSession *s, u32 ssrc);
u32 SrtpMpGetMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry);
u32 SrtpMpGetFristMapCtx(SrtpMpSession *s, SrtpMpMapEntry **entry);
bool SrtpMpCheckVaildSsrc(const SrtpMpSession *s, u32 ssrc);
u32 SrtpMpAllocMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry);
void SrtpMpFreeMapCtx(SrtpMpSession *s, SrtpMpMapEntry *entry);

/* ---- the sec cipher (crypto_rtp.cpp) ---- */
typedef struct {
    CryptoCtx hdr;
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auther;
    SecSecureItem item;
    u32 roc;
    u32 maxSeq;
    u32 ssrc;
    u8 seen; /* the index state holds a packet */
} SecSession;

typedef struct {
    CryptoSession *sec;
    SecSecureItem item;
} SecSynchSlot;

typedef struct {
    CryptoCtx hdr;
    SecSynchSlot slots[MP_SEC_ITEM_MAX];
    SecSynchSlot *cur;
    u8 async;
} SecSynchSession;

u32 SecCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SecEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecDestory(CryptoSession **s);
u32 SecDisplayCtx(char *buf, u32 size, const CryptoSession *s);
u32 SecConfigHw(CryptoSession *s, u32 value, u8 flag);
u32 SecSynchCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 SecSynchEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchDestory(CryptoSession **s);
u32 SecSynchDisplayCtx(char *buf, u32 size, const CryptoSession *s);
u32 SecSynchSetAsyncState(CryptoSession *s, bool on);
u32 SecSynchGetCryptoByPt(SecSynchSession *s, u8 pt, SecSynchSlot **slot);

/* ---- the zir cipher (crypto_zir_srtp.cpp) ---- */
typedef struct {
    CryptoCtx hdr;
    CryptoAlgorithm *alg[MP_ZIR_KEY_MAX];
    ZirSecureCrypto cfg;
} ZirSession;

u32 ZirCreate(const CryptoCtx *entry, const void *param, CryptoSession **out);
u32 ZirEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 ZirDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 ZirDestory(CryptoSession **s);
u32 ZirDisplayCtx(char *buf, u32 size, const CryptoSession *s);

NUVI_EXTERN_C_END

#endif
