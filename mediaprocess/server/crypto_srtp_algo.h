/*
 * What the SRTP and SRTCP sessions use of the crypto layer's core: the
 * session-kind entry that heads every session, the algorithm records over
 * OpenSSL's EVP ciphers and HMAC, and the crypto trace.
 */
#ifndef CRYPTO_SRTP_ALGO_H
#define CRYPTO_SRTP_ALGO_H

#include "nuvi_base.h"

/* Gives the SRTP and SRTCP sessions their view of the algorithm records and the session-kind
   entry. A session creates a record by id, sets its key and any additional data, then passes
   packets through the encrypt, decrypt and auth calls, and finally destroys the record. It defines
   the same struct tags as crypto_ciphers.h, so one source file cannot include both, and the two
   layouts must stay in step. */
NUVI_EXTERN_C_BEGIN

#define CRYPTO_ALG_AES_CTR_128 4
#define CRYPTO_ALG_AES_CTR_256 5
#define CRYPTO_ALG_HMAC_SHA1_80 6
#define CRYPTO_ALG_HMAC_SHA1_32 7
#define CRYPTO_ALG_AES_GCM_256 11

#define CRYPTO_ALG_KEY_MAX 128u
#define CRYPTO_ALG_ADD_MAX 128u
#define CRYPTO_GCM_TAG_LEN 16u

struct CryptoAlgorithm;
/* The IV comes with every call and has no field in the record, so the caller is responsible for a
   fresh one per packet. */
typedef u32 (*AlgCipherFunc)(struct CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                             u32 *outLen);
typedef u32 (*AlgAuthFunc)(struct CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen);
typedef u32 (*AlgHwFunc)(void *handle, u32 op, const void *in, u32 len, void *out);

typedef struct CryptoAlgorithm {
    u32 id;
    const char *name;
    AlgCipherFunc encrypt;
    AlgCipherFunc decrypt;
    AlgAuthFunc auth;
    AlgHwFunc hw;
    void *hwHandle;
    /* Valid bytes in key, at most CRYPTO_ALG_KEY_MAX; addLen does the same for add. */
    u32 keyLen;
    u8 key[CRYPTO_ALG_KEY_MAX];
    u32 addLen;
    u8 add[CRYPTO_ALG_ADD_MAX];
    u8 rtcp;
    u32 rtcpIndex;
    u32 mode;
} CryptoAlgorithm;

/* The head of every crypto session: a copy of its kind's entry. */
typedef struct CryptoCtxEntry {
    u32 kind;
    /* Sessions are void pointers in these callbacks, so the compiler does not notice when a
       session of another kind is passed. */
    u32 (*encrypt)(void *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
    u32 (*decrypt)(void *s, const u8 *in, u32 len, u8 *out, u32 *outLen);
    u32 (*asyncEncrypt)(void *s, void *ctx, void (*done)(void *, u32), const u8 *in, u32 len, u8 *out, u32 *outLen);
    u32 (*asyncDecrypt)(void *s, void *ctx, void (*done)(void *, u32), const u8 *in, u32 len, u8 *out, u32 *outLen);
    u32 (*create)(const struct CryptoCtxEntry *entry, const void *param, void **out);
    u32 (*destroy)(void **s);
    u32 (*display)(char *text, u32 size, void *s);
    u32 (*configHw)(void *s, void *hw);
} CryptoCtxEntry;

u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out);
u32 CryptoDestoryAlgorithm(CryptoAlgorithm **a);
u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 len);
u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 len);
u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen);
u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen);
u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a);

void CryptoDbgTrace(const char *level, const char *format, ...) __attribute__((format(printf, 2, 3)));

NUVI_EXTERN_C_END

#endif
