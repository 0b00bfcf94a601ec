/*
 * Weak stand-in for the crypto layer's algorithm records and trace, over
 * OpenSSL's EVP ciphers and HMAC, so the SRTP sessions build and run alone;
 * the layer's own definitions win once they are linked in. The last trace
 * line is kept for the tests.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "crypto_srtp_algo.h"

// Builds CryptoAlgorithm records that carry their own key, additional data and function pointers,
// and runs them through OpenSSL. A caller creates a record by id, sets its key and, for GCM, its
// additional data, then calls the Algorithm functions, which dispatch through the pointers to
// Encrypt, Decrypt or Auth. Encrypt and Decrypt hand GCM to one helper and the counter modes to
// another, because GCM also handles a tag and additional data. The u32 functions return 0 for
// success and 1 for failure, apart from AlgorithmGetAuthLen, which returns a byte count.
#define NUVI_WEAK __attribute__((weak))

std::string g_srtpTestLastTrace;

namespace {

/* Fetched once: a fetch per call costs as much as a small packet's cipher. */
const EVP_CIPHER *Fetched(const char *name)
{
    return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

// The function statics are set on the first call and kept for the life of the process, so no
// caller may free the result. An id that is not a cipher, such as an HMAC, gives nullptr, which
// Common turns into a failure.
const EVP_CIPHER *CipherOf(u32 id)
{
    static const EVP_CIPHER *ctr128 = Fetched("AES-128-CTR");
    static const EVP_CIPHER *ctr256 = Fetched("AES-256-CTR");
    static const EVP_CIPHER *gcm256 = Fetched("AES-256-GCM");
    switch (id) {
    case CRYPTO_ALG_AES_CTR_128:
        return ctr128;
    case CRYPTO_ALG_AES_CTR_256:
        return ctr256;
    case CRYPTO_ALG_AES_GCM_256:
        return gcm256;
    default:
        return nullptr;
    }
}

// Doubles as the list of ids that can be created: CryptoCreateAlgorithm refuses an id that has no
// name here.
const char *NameOf(int id)
{
    switch (id) {
    case CRYPTO_ALG_AES_CTR_128:
        return "AES_CTR_128";
    case CRYPTO_ALG_AES_CTR_256:
        return "AES_CTR_256";
    case CRYPTO_ALG_HMAC_SHA1_80:
        return "HMAC_SHA1_80";
    case CRYPTO_ALG_HMAC_SHA1_32:
        return "HMAC_SHA1_32";
    case CRYPTO_ALG_AES_GCM_256:
        return "AES_GCM_256";
    default:
        return nullptr;
    }
}

// Encryption appends a 16-byte tag, so 100 bytes in give 116 out; decryption expects that tag at
// the end of len. outLen is written only on success, so callers must go by the return code.
u32 Gcm(CryptoAlgorithm *a, bool enc, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    const u8 *add = a->add;
    u32 addLen = a->addLen;
    // With mode set, the additional data lies directly before the payload in the input. The
    // pointer moves past it but len does not shrink, so len must count the payload alone, plus the
    // tag when decrypting.
    if (a->mode != 0) {
        add = in;
        in += a->addLen;
    }
    if (!enc && len < 16) {
        return 1;
    }
    const u32 n = enc ? len : len - 16;
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    if (c == nullptr) {
        return 1;
    }
    int l = 0;
    const EVP_CIPHER *gcm = CipherOf(CRYPTO_ALG_AES_GCM_256);
    // The order is fixed: cipher first, then the IV length, then key and IV, since OpenSSL has to
    // know the length before it reads the IV.
    int ok = (enc ? EVP_EncryptInit_ex(c, gcm, nullptr, nullptr, nullptr)
                  : EVP_DecryptInit_ex(c, gcm, nullptr, nullptr, nullptr)) == 1 &&
             EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) == 1 &&
             EVP_CipherInit_ex(c, nullptr, nullptr, a->key, iv, enc ? 1 : 0) == 1;
    if (ok && addLen != 0) {
        ok = EVP_CipherUpdate(c, nullptr, &l, add, static_cast<int>(addLen)) == 1;
    }
    // The RTCP index word is authenticated after the other additional data, high byte first:
    // 0x80000001 goes in as 80 00 00 01. Both ends must feed it in the same order or the tag will
    // not match.
    if (ok && a->rtcp != 0) {
        const u8 w[4] = {static_cast<u8>(a->rtcpIndex >> 24), static_cast<u8>(a->rtcpIndex >> 16),
                         static_cast<u8>(a->rtcpIndex >> 8), static_cast<u8>(a->rtcpIndex)};
        ok = EVP_CipherUpdate(c, nullptr, &l, w, 4) == 1;
    }
    // The expected tag must be set before the final call, because that call does the comparison
    // when decrypting. When encrypting, the tag exists only after the final call and is fetched
    // then.
    if (ok && !enc) {
        ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, const_cast<u8 *>(in + n)) == 1;
    }
    int l1 = 0;
    int l2 = 0;
    ok = ok && EVP_CipherUpdate(c, out, &l1, in, static_cast<int>(n)) == 1 && EVP_CipherFinal_ex(c, out + l1, &l2) == 1;
    if (ok && enc) {
        ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, out + l1 + l2) == 1;
    }
    EVP_CIPHER_CTX_free(c);
    if (!ok) {
        return 1;
    }
    *outLen = enc ? static_cast<u32>(l1 + l2) + 16 : static_cast<u32>(l1 + l2);
    return 0;
}

u32 Common(CryptoAlgorithm *a, bool enc, const u8 *iv, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    const EVP_CIPHER *ci = CipherOf(a->id);
    if (ci == nullptr) {
        return 1;
    }
    if (a->id == CRYPTO_ALG_AES_GCM_256) {
        return 1;
    }
    // With mode set, encryption runs over whole 16-byte blocks: a len of 20 is processed as 32,
    // while outLen still reports 20. Both buffers must therefore reach the rounded length.
    const u32 n = (enc && a->mode != 0 && len % 16 != 0) ? len + 16 - len % 16 : len;
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    if (c == nullptr) {
        return 1;
    }
    int l1 = 0;
    int l2 = 0;
    // OpenSSL takes as many key bytes as the cipher needs and a 16-byte IV; neither keyLen nor the
    // caller's ivLen is consulted on this path.
    int ok = EVP_CipherInit_ex(c, ci, nullptr, a->key, iv, enc ? 1 : 0) == 1 && EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
             EVP_CipherUpdate(c, out, &l1, in, static_cast<int>(n)) == 1 && EVP_CipherFinal_ex(c, out + l1, &l2) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!ok) {
        return 1;
    }
    *outLen = (enc && a->mode != 0) ? len : static_cast<u32>(l1 + l2);
    return 0;
}

u32 Encrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return a->id == CRYPTO_ALG_AES_GCM_256 ? Gcm(a, true, iv, ivLen, in, len, out, outLen)
                                           : Common(a, true, iv, in, len, out, outLen);
}

u32 Decrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return a->id == CRYPTO_ALG_AES_GCM_256 ? Gcm(a, false, iv, ivLen, in, len, out, outLen)
                                           : Common(a, false, iv, in, len, out, outLen);
}

// HMAC writes the full 20-byte SHA-1 digest into tag, and tagLen then tells how many leading bytes
// count, 10 or 4. The tag buffer must hold 20 bytes even for the short forms.
u32 Auth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen)
{
    if (a->id != CRYPTO_ALG_HMAC_SHA1_80 && a->id != CRYPTO_ALG_HMAC_SHA1_32) {
        return 1;
    }
    unsigned int n = 0;
    if (HMAC(EVP_sha1(), a->key, static_cast<int>(a->keyLen), data, len, tag, &n) == nullptr) {
        return 1;
    }
    *tagLen = AlgorithmGetAuthLen(a);
    return 0;
}

} // namespace

NUVI_WEAK u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out)
{
    const char *name = NameOf(id);
    if (name == nullptr || out == nullptr) {
        return 1;
    }
    // Zeroed memory means mode, rtcp and addLen start at 0, so a new GCM record has no additional
    // data until it is set.
    CryptoAlgorithm *a = static_cast<CryptoAlgorithm *>(calloc(1, sizeof(CryptoAlgorithm)));
    if (a == nullptr) {
        return 1;
    }
    a->id = static_cast<u32>(id);
    a->name = name;
    // Each record gets all three functions whatever its id; a cipher asked to authenticate, or an
    // HMAC asked to encrypt, is refused when called.
    a->encrypt = Encrypt;
    a->decrypt = Decrypt;
    a->auth = Auth;
    *out = a;
    return 0;
}

NUVI_WEAK u32 CryptoDestoryAlgorithm(CryptoAlgorithm **a)
{
    if (a == nullptr || *a == nullptr) {
        return 1;
    }
    // The record holds the key, so it is wiped before it is freed. The caller's pointer is then
    // cleared, and a second call returns 1.
    OPENSSL_cleanse(*a, sizeof(CryptoAlgorithm));
    free(*a);
    *a = nullptr;
    return 0;
}

NUVI_WEAK u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 len)
{
    if (a == nullptr || key == nullptr || len > CRYPTO_ALG_KEY_MAX) {
        return 1;
    }
    memcpy(a->key, key, len);
    a->keyLen = len;
    return 0;
}

// The bytes are copied and stay in force for later packets until replaced. A null pointer is
// refused even with a length of 0.
NUVI_WEAK u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 len)
{
    if (a == nullptr || data == nullptr || len > CRYPTO_ALG_ADD_MAX) {
        return 1;
    }
    memcpy(a->add, data, len);
    a->addLen = len;
    return 0;
}

NUVI_WEAK u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                               u32 *outLen)
{
    return (a == nullptr || a->encrypt == nullptr) ? 1u : a->encrypt(a, iv, ivLen, in, len, out, outLen);
}

NUVI_WEAK u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                               u32 *outLen)
{
    return (a == nullptr || a->decrypt == nullptr) ? 1u : a->decrypt(a, iv, ivLen, in, len, out, outLen);
}

NUVI_WEAK u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen)
{
    return (a == nullptr || a->auth == nullptr) ? 1u : a->auth(a, data, len, tag, tagLen);
}

// Gives the tag length in bytes: 80 bits are 10 and 32 bits are 4. A null record or an id without
// a case gives 0.
NUVI_WEAK u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a)
{
    if (a == nullptr) {
        return 0;
    }
    switch (a->id) {
    case 2:
        return 12;
    case CRYPTO_ALG_HMAC_SHA1_80:
        return 10;
    case CRYPTO_ALG_HMAC_SHA1_32:
        return 4;
    case 8:
        return 10;
    default:
        return 0;
    }
}

NUVI_WEAK void CryptoDbgTrace(const char *level, const char *format, ...)
{
    char msg[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(msg, sizeof(msg), format, ap);
    va_end(ap);
    // Text beyond 511 characters is cut off. An empty message or a formatting error leaves the
    // previous line in place.
    if (n > 0) {
        g_srtpTestLastTrace = std::string("[") + level + "]" + msg;
    }
}
