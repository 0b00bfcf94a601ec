/*
 * Crypto helpers on OpenSSL: base64 with an allocated result, SHA-256
 * digests, AES-CBC on binary data and on texts, random bytes with a
 * replaceable generator, protection of a secret text under a fresh random
 * key, hex conversions, RSA private-key file checks and re-encryption, the
 * cipher list of a TLS context, and the library's two log sinks.
 *
 * Results: the NUVI_CPYPT_ and NUVI_Common functions give 0 for success and
 * 1 for failure; the digest functions 1 for success and 0 for failure; the
 * base64 functions a length, 0 for failure.
 */
#ifndef NUVI_ENCRYPT_H
#define NUVI_ENCRYPT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Digest ids: only the low 16 bits count. */
#define NUVI_CRYPT_DIGEST_SHA256 0u
/* Cipher ids: only the low 16 bits count. PKCS#7 padding. */
#define NUVI_CRYPT_CIPHER_AES256_CBC 0u
#define NUVI_CRYPT_CIPHER_AES128_CBC 1u

#define NUVI_CRYPT_BLOCK_SIZE 16u
#define NUVI_CRYPT_IV_SIZE 16u
#define NUVI_COMMON_CIPHER_KEY_SIZE 32u
#define NUVI_COMMON_CIPHER_IV_SIZE 16u

/* An OpenSSL digest context and TLS context, seen from here without OpenSSL's headers. */
typedef struct evp_md_ctx_st NuviDigestCtx;
typedef struct ssl_ctx_st NuviSslCtx;

/* ---- base64 (standard alphabet, "=" padding, no line breaks) ---- */

/* New zero-terminated text in *out; its length, or 0 with *out null. */
NUVI_API i32 NUVI_BASE64Encode(const void *data, u32 len, char **out);
/* New buffer in *out holding the bytes and a zero that is not counted; the
 * byte count, or 0 with *out null. "-" and "_" stand for "+" and "/"; "=",
 * CR, LF and zero bytes are skipped; any other foreign character fails. */
NUVI_API i32 NUVI_BASE64Decode(const char *text, u32 len, char **out);
/* Frees *p (from the two functions above) and sets it to null. */
NUVI_API void NUVI_BASE64Free(char **p);

/* ---- digests ---- */

/* 32 for SHA-256, -1 for an unknown id. */
NUVI_API i32 NUVI_CRYPT_MD_size(u32 id);
/* md must hold NUVI_CRYPT_MD_size(id) bytes. */
NUVI_API i32 NUVI_CRYPT_digest(u32 id, const void *data, u32 len, u8 *md, u32 *md_len);
NUVI_API i32 NUVI_CRYPT_digestInit(NuviDigestCtx **ctx, u32 id);
NUVI_API i32 NUVI_CRYPT_digestUpdate(NuviDigestCtx *ctx, const void *data, u32 len);
/* Frees the context and sets *ctx to null, whether it succeeds or not. */
NUVI_API i32 NUVI_CRYPT_digestFinal(NuviDigestCtx **ctx, u8 *md, u32 *md_len);
/* Frees *ctx; the pointer is left as it is. */
NUVI_API void NUVI_CRYPT_digestFree(NuviDigestCtx **ctx);
/* Back to the state before initialisation; 1 on success. */
NUVI_API i32 NUVI_CRYPT_digestReset(NuviDigestCtx *ctx);

/* ---- AES-CBC ----
 * key must hold the cipher's key length and iv 16 bytes; key_len and iv_len
 * are checked against them. The binary forms take no output size: out must
 * hold in_len + 16 bytes. */
NUVI_API u32 NUVI_CPYPT_EncryptForBinary(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                         const u8 *in, u32 in_len, u8 *out, u32 *out_len);
NUVI_API u32 NUVI_CPYPT_DecryptForBinary(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                         const u8 *in, u32 in_len, u8 *out, u32 *out_len);
/* Encrypts the text with its terminating zero (text_len + 1 bytes); size is
 * out's capacity and must hold the padded length. */
NUVI_API u32 NUVI_CPYPT_Encrypt(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                const char *text, u32 text_len, u8 *out, u32 *out_len, u32 size);
/* Decrypts a text made by NUVI_CPYPT_Encrypt; size is out's capacity and must
 * hold in_len bytes; *out_len is the text length without its zero. */
NUVI_API u32 NUVI_CPYPT_Decrypt(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                const u8 *in, u32 in_len, char *out, u32 *out_len, u32 size);
/* Both give the key length (32, 16, or 0 for an unknown id). */
NUVI_API u32 NUVI_CRYPT_GetkeyLen(u32 id);
NUVI_API u32 NUVI_CRYPT_GetivLen(u32 id);
/* 16, or 0 for an unknown id. */
NUVI_API u32 NUVI_CRYPT_GetblockSize(u32 id);

/* ---- random bytes ---- */

/* A generator returns 0 on success. */
typedef i32 (*NuviGenRandomFunc)(u8 *buf, u32 len);
NUVI_API u32 NUVI_CPYPT_RealRandom(u8 *buf, u32 len);
/* Installs fn, or with null goes back to OpenSSL's generator. */
NUVI_API void NUVI_CPYPT_SetGenRandomCallBack(NuviGenRandomFunc fn);
NUVI_API void NUVI_CPYPT_Cleanup(void);

/* ---- a secret text under a fresh random key (AES-256-CBC) ---- */

/* A secret kept only in enciphered form, with its own key and IV. */
typedef struct {
    u8 *cipher;  /* the caller's buffer */
    u32 len;     /* in: the buffer's capacity; out: the ciphertext length */
    u8 key[NUVI_COMMON_CIPHER_KEY_SIZE];
    u8 iv[NUVI_COMMON_CIPHER_IV_SIZE];
} NuviCommonCipher;

/* Draws key (key_len >= 32) and iv (iv_len >= 16) and encrypts the text with
 * its zero into out; *out_len is out's capacity in, the ciphertext length out. */
NUVI_API u32 NUVI_CommonEncrypt(const char *text, u32 text_len, u8 *key, u32 key_len, u8 *iv, u32 iv_len,
                                u8 *out, u32 *out_len, u32 size);
/* out (size bytes) must hold in_len bytes; *out_len is the text length. */
NUVI_API u32 NUVI_CommonDecrypt(const u8 *in, u32 in_len, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                char *out, u32 *out_len, u32 size);
NUVI_API u32 NUVI_CommonEncryptEx(const char *text, u32 text_len, NuviCommonCipher *rec, u32 size);
NUVI_API u32 NUVI_CommonDecryptEx(const NuviCommonCipher *rec, char *out, u32 *out_len, u32 size);

/* ---- hex ---- */

/* Lowercase hex of len bytes into out as one text; when out_size is too
 * small the text ends after the last whole pair that fits. */
NUVI_API void fqz_cvt_hex(const u8 *data, u32 len, char *out, u32 out_size);
/* Pairs of hex digits of the first hex_len characters into out_len bytes;
 * bytes without a readable pair are 0. */
NUVI_API void fqz_cvt_bin(const char *hex, u32 hex_len, u8 *out, u32 out_len);

/* ---- RSA private-key files (PEM) ---- */

NUVI_API u32 NUVI_Pkey_Plaintext_Check(const char *path, u32 *is_plain);
NUVI_API u32 NUVI_Pkey_Ciphertext_Passwd_Check(const char *path, const char *password, u32 reserved, u32 *ok);
/* Writes the clear key of in_path to out_path, encrypted with cipher id and
 * the first password_len characters of password. */
NUVI_API u32 NUVI_Pkey_Plaintext_Encode(const char *in_path, const char *password, u32 password_len, u32 id,
                                        const char *out_path);

/* ---- TLS cipher list ---- */

/* Cipher ids are 0x03000000 plus the IANA cipher-suite number. */
#define NUVI_TLS_CIPHER_ID(iana) (0x03000000u + (u32)(iana))

/* OpenSSL's name of a known suite, null for other ids. */
NUVI_API const char *NUVI_CPYPT_GetCypherNameById(u32 cipher_id);
/* Sets the TLS 1.2 cipher list of ctx to the known suites among ids (anonymous
 * suites are left out) and, with dh_path, the DH parameters read from that PEM
 * file. 0 on success and for bad arguments, 1 when OpenSSL takes no suite. */
NUVI_API i32 fqz_set_tls_cipher_list(NuviSslCtx *ctx, i32 count, const u32 *ids, const char *dh_path);

/* ---- log sinks: none at load, nothing is logged without one ---- */

typedef void (*NuviEncryptLogFunc)(const char *text);
NUVI_API void NUVI_EncryptRegisterLog(NuviEncryptLogFunc fn);
NUVI_API void NUVI_ENCRYPT_RegisterLogFunc(NuviEncryptLogFunc fn);
NUVI_API void EncryptBlankPrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
NUVI_API void encrypt_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

NUVI_EXTERN_C_END

#endif /* NUVI_ENCRYPT_H */
