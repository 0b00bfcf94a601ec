/*
 * The media crypto layer of the media-process server: the session-kind
 * table through which every crypto session dispatches, the cipher and
 * authentication algorithms over OpenSSL's EVP, the AES-CM key derivation,
 * the crypto trace, the RTP header lengths and the address mask for logs.
 *
 * Key material lives only in algorithm records and sessions; both are
 * overwritten with zeroes before they are freed and never traced.
 */
#ifndef CRYPTO_RTP_H
#define CRYPTO_RTP_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define CRYPTO_OK 0u
#define CRYPTO_FAIL 1u

/* ---- session kinds ---- */
#define CRYPTO_EN_SEC 1u
#define CRYPTO_EN_SEC_SYNCH 2u
#define CRYPTO_EN_SRTP 3u
#define CRYPTO_EN_SRTP_MP 4u
#define CRYPTO_EN_SRTCP 5u
#define CRYPTO_EN_ZIR 7u
#define CRYPTO_CTX_NUM 6u

/* ---- algorithm ids ---- */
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
#define CRYPTO_ALG_NUM 12u

#define CRYPTO_KEY_MAX 128u
#define CRYPTO_ADD_MAX 128u
#define CRYPTO_GCM_TAG_LEN 16u
#define CRYPTO_BLOCK_LEN 16u
/* Room an authentication call writes at the tag pointer (the full digest). */
#define CRYPTO_AUTH_DIGEST_MAX 32u

/* Packet mode of an algorithm record. */
#define CRYPTO_MODE_PLAIN 0u
#define CRYPTO_MODE_BLOCKS 1u /* generic: whole blocks, no padding */
#define CRYPTO_MODE_PACKET 2u /* GCM: the packet header is the additional data */
#define CRYPTO_MODE_SEC 3u

typedef struct CryptoAlgorithm CryptoAlgorithm;
typedef struct CryptoSession CryptoSession;
typedef struct CryptoCtx CryptoCtx;

typedef u32 (*CryptoCipherFn)(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
                              u32 *outLen);
typedef u32 (*CryptoAuthFn)(CryptoAlgorithm *a, const u8 *data, u32 length, u8 *tag, u32 *tagLen);
typedef u32 (*CryptoHwEntryFn)(CryptoAlgorithm *a, u32 value, u8 flag);

/* One per use; made from the table by CryptoCreateAlgorithm. */
struct CryptoAlgorithm {
    u32 id;
    const char *name;
    CryptoCipherFn encrypt;
    CryptoCipherFn decrypt;
    CryptoAuthFn auth;
    CryptoHwEntryFn hwEntry;
    u64 hwHandle;
    u32 keyLen;
    u8 key[CRYPTO_KEY_MAX];
    u32 addLen;
    u8 add[CRYPTO_ADD_MAX];
    u8 rtcpFlag;
    u32 rtcpIndex;
    u32 mode;
    /* EVP contexts kept with the record, keyed once per key and dropped
     * when the key changes; one call at a time on a record (the stream
     * layer serialises the calls on a session). */
    void *encCtx;
    void *decCtx;
    void *macCtx;
    u8 encKeyed;
    u8 decKeyed;
    u8 macKeyed;
};

typedef void (*CryptoDoneFn)(void *context, u32 result);
typedef u32 (*CryptoRunFn)(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen);
typedef u32 (*CryptoAsyncRunFn)(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out,
                                u32 *outLen);
typedef u32 (*CryptoCreateFn)(const CryptoCtx *entry, const void *param, CryptoSession **out);
/* Destroys *s and clears it. */
typedef u32 (*CryptoDestroyFn)(CryptoSession **s);
typedef u32 (*CryptoDisplayFn)(char *text, u32 size, const CryptoSession *s);
typedef u32 (*CryptoCfgHwFn)(CryptoSession *s, u32 value, u8 flag);

/* One entry of the kind table; every session begins with a copy of it. */
struct CryptoCtx {
    u32 kind;
    CryptoRunFn encrypt;
    CryptoRunFn decrypt;
    CryptoAsyncRunFn asyncEncrypt;
    CryptoAsyncRunFn asyncDecrypt;
    CryptoCreateFn create;
    CryptoDestroyFn destroy;
    CryptoDisplayFn display;
    CryptoCfgHwFn cfgHw;
};

struct CryptoSession {
    CryptoCtx hdr;
};

extern const CryptoCtx g_astCryptoCtx[CRYPTO_CTX_NUM];

/* ---- sessions (0 success, 1 failure) ---- */
u32 CryptoSessionCreate(u32 kind, const void *param, CryptoSession **out);
/* Clears *s, then destroys the session it named; null or unset: 0. */
u32 CryptoSessionDestory(CryptoSession **s);
u32 CryptoEncrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 CryptoDecrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 CryptoAsyncEncrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out,
                       u32 *outLen);
u32 CryptoAsyncDecrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out,
                       u32 *outLen);
u32 CryptoSetAsyncState(CryptoSession *s, bool on);
u32 CryptoSetRestrictSsrc(CryptoSession *s, u32 maxSsrc, u32 minSsrc);
/* The source ssrc ended (an RTCP BYE): its slot in a session of kind 4 or 5
 * is free for another source, its index state kept for a return. 1 for other
 * kinds and for an SSRC the session does not hold. */
u32 CryptoEndSsrc(CryptoSession *s, u32 ssrc);

/* ---- source ageing ---- */
/* A source that sent nothing for this long gives up its slot when a new one
 * needs it. */
#define CRYPTO_SOURCE_IDLE_MS 30000u
typedef u32 (*CryptoClockFn)(void);
/* Milliseconds of the clock the ageing reads: the stack's monotonic clock
 * unless another was set. */
u32 CryptoNowMs(void);
/* Sets that clock; null restores the stack's. */
void CryptoSetClock(CryptoClockFn clock);
/* Whether a source last seen at lastMs has been idle long enough at now. */
static inline bool CryptoSourceIdle(u32 lastMs, u32 now)
{
    return (u32)(now - lastMs) >= CRYPTO_SOURCE_IDLE_MS;
}

/* Dispatch through the session's header (callers check session and operation). */
u32 RtpEncrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 RtpDecrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 RtpAsyncEncrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 RtpAsyncDecrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 RtpCfgEncryptHw(CryptoSession *s, u32 value, u8 flag);
/* Characters written. */
u32 CryptoDisplay(char *text, u32 size, const CryptoSession *s);
/* 0 for a null session, else CryptoDisplay. */
u32 CryptoDbgDisplay(char *text, u32 size, const CryptoSession *s);
/* Kinds with a configure-hardware operation only; others: nothing. */
void CryptoEnableHw(CryptoSession *s, u32 value, u8 flag);

/* ---- algorithms ---- */
u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out);
/* Wipes the record (keys, additional data, contexts), frees it, clears *a. */
void CryptoDestoryAlgorithm(CryptoAlgorithm **a);
/* Length above 128 or null: 1, the previous value kept. */
u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 length);
u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 length);
u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen);
u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen);
/* Writes the full digest (up to CRYPTO_AUTH_DIGEST_MAX) at tag; *tagLen is the
 * truncated tag length callers use. */
u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 length, u8 *tag, u32 *tagLen);
u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a);
u32 CipherHwAlign(const void *p, u32 length, u32 block);

u32 CipherEncryptSoftCommon(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
                            u32 *outLen);
u32 CipherDecryptSoftCommon(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
                            u32 *outLen);
/* Packet mode: in is the packet, its first addLen bytes (8 with the RTCP
 * flag) the additional data, the length bytes after them the text; the
 * result goes to out. Encryption appends the 16-byte tag; decryption takes
 * it from the end of the text and verifies it. */
u32 CipherEncryptSoftGcm256(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
                            u32 *outLen);
u32 CipherDecryptSoftGcm256(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
                            u32 *outLen);
u32 AuthSoft(CryptoAlgorithm *a, const u8 *data, u32 length, u8 *tag, u32 *tagLen);

/* AES-CM key derivation with key derivation rate 0: the master salt (at most
 * 16 bytes) with the label at byte 7 is the counter, the master key keys
 * AES-256-CTR for cipher ids 5 and 11, else AES-128-CTR; out gets outLen
 * bytes of key stream. */
u32 CryptoAesCmKdf(u32 cipherId, const u8 *masterKey, u32 keyLen, const u8 *salt, u32 saltLen, u8 label, u8 *out,
                   u32 outLen);

/* ---- hardware entries ---- */
void AlgorithmSetHwEntry(u32 id, CryptoHwEntryFn entry);
u32 AlgorithmConfigHw(CryptoAlgorithm *a, u32 value, u8 flag);
/* A session's cipher, then its authentication record: each present one with
 * a hardware entry is configured. */
void CryptoConfigHwPair(CryptoAlgorithm *cipher, CryptoAlgorithm *auther, u32 value, u8 flag);

/* ---- trace ---- */
/* Shaped like printf; printing to standard output until one is set. */
typedef void (*CryptoTraceFn)(const char *format, ...);
void CryptoSetDbgTrace(CryptoTraceFn trace);
void CryptoDbgTrace(const char *level, const char *format, ...) __attribute__((format(printf, 2, 3)));
#define CRYPTO_TRACE(level, fmt, ...) CryptoDbgTrace((level), "[%s][%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)
#define CRYPTO_ERR(fmt, ...) CRYPTO_TRACE("ERROR", fmt, ##__VA_ARGS__)
/* An error traced under the name fn of the step it belongs to. */
#define CRYPTO_ERR_IN(fn, fmt, ...) CryptoDbgTrace("ERROR", "[%s][%d] " fmt, (fn), __LINE__, ##__VA_ARGS__)
void CryptoDebugSwitch(u8 on);
extern u8 g_stDebugInfo[4097];
/* Characters a display wrote into text of size bytes, given snprintf's n. */
static inline u32 CryptoTextLen(int n, u32 size)
{
    if (n < 0 || size == 0) {
        return 0;
    }
    return (u32)n < size ? (u32)n : size - 1u;
}
/* Two lower-case hex digits per byte; 0 when they do not fit. */
u32 CryptoHexPrint(char *text, u32 size, const u8 *data, u32 length);

/* ---- RTP header lengths ---- */
u32 RtpExtensionHdrLen(const u8 *hdr);
u32 RptCsrcLen(const u8 *hdr);
/* The extension's length word in packet byte order; 0 with X clear. */
u32 RtpExtensionLen(const u8 *hdr);
/* Bytes before the protected part: 8 for RTCP, else the RTP header with its
 * CSRC list and extension; 0 when length does not hold them. */
u32 CryptoRtpHdrLen(const u8 *hdr, u32 length, u8 rtcpFlag);
/* The SSRCs the BYE packets of an RTCP compound name, in order, at most max
 * of them into ssrcs; their number. The walk stops at the first packet whose
 * length word does not fit the compound. */
u32 CryptoRtcpByeSsrcs(const u8 *rtcp, u32 length, u32 *ssrcs, u32 max);

/* ---- byte order ---- */
u32 IsBigEndian(void);
void MediaByteOrderConversion(const u8 *src, u8 *dst, u32 n);

NUVI_EXTERN_C_END

#endif
