/*
 * Crypto sessions of the media-process server: the session header and the
 * algorithm record every kind is built on, and the kinds of this list:
 * crypto_srtp_mp.cpp SRTP over several SSRCs (kind 4),
 * crypto_rtp.cpp the sec cipher (kinds 1 and 2),
 * crypto_zir_srtp.cpp the zir cipher (kind 7).
 * Sessions have no lock: the stream layer serialises the calls on each.
 * Keys, salts and IVs are wiped with their session and never traced.
 */
#ifndef CRYPTO_CIPHERS_H
#define CRYPTO_CIPHERS_H

#include <string.h>

#include "mediaprocess_msg.h"

/* Sets the calling contract for the packet ciphers. A CryptoCtxEntry describes a session kind by
   its function pointers; create copies it to the head of the new session, so generic code can work
   through a CryptoSession pointer without knowing the concrete struct behind it. The sec and zir
   sessions point to CryptoAlgorithm records, which carry the key bytes and the primitive
   functions. The multi-SSRC session instead owns further sessions of kind 3, made with
   CryptoSessionCreate and run through CryptoEncrypt, CryptoDecrypt and their asynchronous forms. */
NUVI_EXTERN_C_BEGIN

#define CRYPTO_OK 0u
#define CRYPTO_FAIL 1u

/* Session kinds. */
#define CRYPTO_EN_SEC 1u
#define CRYPTO_EN_SEC_SYNCH 2u
#define CRYPTO_EN_SRTP 3u
#define CRYPTO_EN_SRTP_MP 4u
#define CRYPTO_EN_SRTCP 5u
#define CRYPTO_EN_ZIR 7u

/* Algorithm ids. */
#define CRYPTO_ALG_AES_CBC_1024 0u
#define CRYPTO_ALG_AES_CBC_4096 1u
#define CRYPTO_ALG_HMAC_SHA1_96 2u
#define CRYPTO_ALG_SM4_CTR 3u
#define CRYPTO_ALG_AES_CTR_128 4u
#define CRYPTO_ALG_AES_CTR_256 5u
#define CRYPTO_ALG_HMAC_SHA1_80 6u
#define CRYPTO_ALG_HMAC_SHA1_32 7u
#define CRYPTO_ALG_HMAC_SM3_80 8u
#define CRYPTO_ALG_AES_CBC_256 9u
#define CRYPTO_ALG_AES_GCM_256 11u
#define CRYPTO_ALG_AES_EOFB_128 12u

#define CRYPTO_KEY_MAX 128u
#define CRYPTO_GCM_TAG_LEN 16u
#define CRYPTO_BLOCK_LEN 16u

typedef struct CryptoSession CryptoSession;
typedef struct CryptoCtxEntry CryptoCtxEntry;

/* No output capacity is passed, so the callee cannot check it: the caller must size out
   beforehand, for SRTP the input length plus SRTP_OUT_MARGIN. */
typedef u32 (*CryptoPktFunc)(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
/* ctx is handed back untouched. A result of 0 reports success, the value SrtpMpAsyncDecrypt
   passes. */
typedef void (*CryptoDoneFunc)(void *ctx, u32 result);
typedef u32 (*CryptoAsyncFunc)(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len,
                               u8 *out, u32 *outLen);
/* The kind decides what param points to. Kinds 3 and 4 take an SrtpSecureCrypto, and the void
   pointer means the compiler cannot catch a mismatch. */
typedef u32 (*CryptoCreateFunc)(const CryptoCtxEntry *entry, const void *param, CryptoSession **out);
/* Takes the address of the caller's pointer so that it can be set to null, which makes a second
   destroy through the same pointer harmless in SrtpMpDestory. */
typedef u32 (*CryptoDestroyFunc)(CryptoSession **s);
/* Returns the number of characters written, without the terminator. SrtpMpDisplayCtx adds it to
   its write position, so a larger value would push the next write past the text. */
typedef u32 (*CryptoDisplayFunc)(char *buf, u32 size, const CryptoSession *s);
typedef u32 (*CryptoConfigHwFunc)(CryptoSession *s, void *hw);

/* One entry of the session-kind table; every session starts with a copy. */
struct CryptoCtxEntry {
    u32 kind;
    CryptoPktFunc encrypt;
    CryptoPktFunc decrypt;
    CryptoAsyncFunc asyncEncrypt;
    CryptoAsyncFunc asyncDecrypt;
    CryptoCreateFunc create;
    CryptoDestroyFunc destroy;
    /* May be null; SrtpMpDisplayCtx tests it before calling. */
    CryptoDisplayFunc display;
    CryptoConfigHwFunc configHw;
};

struct CryptoSession {
    /* Has to stay the first member here and in every concrete session struct, because sessions are
       cast between CryptoSession and their own type and hdr is then read at offset 0. */
    CryptoCtxEntry hdr;
};

typedef struct CryptoAlgorithm CryptoAlgorithm;
typedef u32 (*CryptoCipherFunc)(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                                u32 *outLen);
typedef u32 (*CryptoAuthFunc)(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen);

/* Algorithm record, a private copy of one entry of the algorithm table. */
struct CryptoAlgorithm {
    u32 id;
    const char *name;
    CryptoCipherFunc encrypt;
    CryptoCipherFunc decrypt;
    CryptoAuthFunc auth;
    void *hwEntry;
    void *hwHandle;
    /* Number of valid bytes in key, at most CRYPTO_KEY_MAX. */
    u32 keyLen;
    /* The bytes lie inside the record, not behind a pointer, so a struct copy duplicates the
       secret and each copy needs its own wipe. */
    u8 key[CRYPTO_KEY_MAX];
    u32 addLen;
    u8 add[CRYPTO_KEY_MAX];
    u8 rtcpFlag;
    u32 rtcpIndex;
    u32 mode;
};

/* ---- the session and algorithm layer (crypto_rtp's table, trace) ---- */
u32 CryptoSessionCreate(u32 kind, const void *param, CryptoSession **out);
u32 CryptoSessionDestory(CryptoSession **s);
u32 CryptoEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 CryptoDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 CryptoAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen);
u32 CryptoAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen);
u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out);
u32 CryptoDestoryAlgorithm(CryptoAlgorithm **a);
u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 len);
u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 len);
u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen);
u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a);
u32 CipherHwAlign(const void *p, u32 len, u32 block);
/* The attribute makes the compiler check the arguments from the third on against format; level is
   outside that check. */
void CryptoDbgTrace(const char *level, const char *format, ...) __attribute__((format(printf, 2, 3)));
typedef int (*CryptoTraceFunc)(const char *format, ...);
void CryptoSetDbgTrace(CryptoTraceFunc out);

/* Overwrites the key and additional data of a record before it is destroyed. */
static inline void CryptoWipeAlgorithm(CryptoAlgorithm *a)
{
    /* Null is accepted, so cleanup can call this for a record that was not created. The record
       itself stays allocated and still has to go to CryptoDestoryAlgorithm. */
    if (a != NULL) {
        /* explicit_bzero rather than memset: the compiler may drop a memset of memory that is
           about to be freed. */
        explicit_bzero(a->key, sizeof(a->key));
        explicit_bzero(a->add, sizeof(a->add));
        a->keyLen = 0;
        a->addLen = 0;
    }
}

/* fmt must be a string literal, since it is joined to the prefix at compile time. The function and
   line are those of the place where the macro stands, so a shared helper would log its own name. */
#define CRYPTO_ERR(fmt, ...) CryptoDbgTrace("ERROR", "[%s][%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)

/* ---- SRTP over several SSRCs (crypto_srtp_mp.cpp) ---- */
#define SRTP_MP_MAP_NUM 128u

typedef struct {
    /* A separate flag is needed because 0 is a possible SSRC and a cleared entry also has ssrc 0. */
    u8 used;
    u32 ssrc;
    CryptoSession *srtp;
} SrtpMpMapEntry;

typedef struct {
    CryptoCtxEntry hdr;
    /* Equals the number of used entries in map; the alloc and free functions keep it in step. */
    u32 mapped;
    /* 0 means no restriction. Otherwise it is also the base of the slot numbers, so changing it
       means placing the entries anew. */
    u32 minSsrc;
    u32 maxSsrc;
    /* Kept for the whole life of the session, because an SSRC's own session is created when its
       first packet arrives. */
    SrtpSecureCrypto cfg;
    /* Counts packets of unmapped SSRCs that failed in SrtpMpDecrypt. */
    u32 newDecErrCnt;
    u8 async;
    /* Limits a restriction to 128 usable SSRCs: with minimum 0x1000 and maximum 0x10ff, SSRC
       0x1080 passes the range check but would need slot 128, which does not exist. */
    SrtpMpMapEntry map[SRTP_MP_MAP_NUM];
} SrtpMpSession;

u32 SrtpMpCreate(const CryptoCtxEntry *entry, const void *param, CryptoSession **out);
u32 SrtpMpEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SrtpMpAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen);
u32 SrtpMpAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen);
u32 SrtpMpDestory(CryptoSession **s);
u32 SrtpMpDisplayCtx(char *buf, u32 size, const CryptoSession *s);
/* Mind the order: the maximum comes before the minimum, and swapped arguments still compile. */
u32 SrtpMpSetRestrict(CryptoSession *s, u32 maxSsrc, u32 minSsrc);
u32 SrtpMpSetAsyncState(CryptoSession *s, bool on);
u32 SrtpMpGetMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry);
u32 SrtpMpGetFristMapCtx(SrtpMpSession *s, SrtpMpMapEntry **entry);
bool SrtpMpCheckVaildSsrc(const SrtpMpSession *s, u32 ssrc);
/* The entry comes back with a null srtp; the caller must fill it or free the entry again. */
u32 SrtpMpAllocMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry);
void SrtpMpFreeMapCtx(SrtpMpSession *s, SrtpMpMapEntry *entry);

/* ---- the sec cipher (crypto_rtp.cpp) ---- */
typedef struct {
    CryptoCtxEntry hdr;
    /* Cipher and auther are separate records, each with its own key bytes to wipe. */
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
    CryptoCtxEntry hdr;
    SecSynchSlot slots[MP_SEC_ITEM_MAX];
    SecSynchSlot *cur;
    u8 async;
} SecSynchSession;

u32 SecCreate(const CryptoCtxEntry *entry, const void *param, CryptoSession **out);
u32 SecEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecDestory(CryptoSession **s);
u32 SecDisplayCtx(char *buf, u32 size, const CryptoSession *s);
u32 SecConfigHw(CryptoSession *s, void *hw);
u32 SecSynchCreate(const CryptoCtxEntry *entry, const void *param, CryptoSession **out);
u32 SecSynchEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 SecSynchAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                         u32 *outLen);
u32 SecSynchAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                         u32 *outLen);
u32 SecSynchDestory(CryptoSession **s);
u32 SecSynchDisplayCtx(char *buf, u32 size, const CryptoSession *s);
u32 SecSynchSetAsyncState(CryptoSession *s, bool on);
u32 SecSynchGetCryptoByPt(SecSynchSession *s, u8 pt, SecSynchSlot **slot);

/* ---- the zir cipher (crypto_zir_srtp.cpp) ---- */
typedef struct {
    CryptoCtxEntry hdr;
    /* Each record pointed to holds key bytes of its own, so CryptoWipeAlgorithm has to run per
       record and not once per session. */
    CryptoAlgorithm *alg[MP_ZIR_KEY_MAX];
    ZirSecureCrypto cfg;
} ZirSession;

u32 ZirCreate(const CryptoCtxEntry *entry, const void *param, CryptoSession **out);
u32 ZirEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 ZirDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 ZirDestory(CryptoSession **s);
u32 ZirDisplayCtx(char *buf, u32 size, const CryptoSession *s);

NUVI_EXTERN_C_END

#endif
