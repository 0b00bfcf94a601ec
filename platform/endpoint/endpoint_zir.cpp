// The zir cipher on OpenSSL's EVP interface.
#include "endpoint_zir.h"

#include <openssl/evp.h>

namespace endpoint {
namespace zir {

namespace {

constexpr size_t kGcmTag = 16;
constexpr size_t kBlock = 16;

const EVP_CIPHER *Cbc(const MediaKeys &k)
{
    return k.key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
}

// GCM set up for k in the given direction (1 seal, 0 open), the additional
// data taken in.
bool GcmInit(EVP_CIPHER_CTX *ctx, const MediaKeys &k, int seal)
{
    int len = 0;
    return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, seal) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(k.iv.size()), nullptr) == 1 &&
           EVP_CipherInit_ex(ctx, nullptr, nullptr, k.key.data(), k.iv.data(), seal) == 1 &&
           (k.aad.empty() ||
            EVP_CipherUpdate(ctx, nullptr, &len, k.aad.data(), static_cast<int>(k.aad.size())) == 1);
}

// Runs step on a fresh cipher context; false when there is none or step fails.
template <typename Step>
bool WithContext(Step step)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return false;
    }
    const bool ok = step(ctx);
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

}  // namespace

bool Usable(const MediaKeys &k)
{
    if (k.algorithm == kZirAlgAesGcm256) {
        return k.key.size() == 32 && !k.iv.empty() && k.iv.size() <= 128;
    }
    return k.algorithm == kZirAlgAesCbc && (k.key.size() == 16 || k.key.size() == 32) && k.iv.size() == kBlock;
}

bool Open(const MediaKeys &k, const uint8_t *in, size_t n, uint8_t *out, size_t *outLen)
{
    int len = 0;
    int fin = 0;
    const bool ok = WithContext([&](EVP_CIPHER_CTX *ctx) {
        if (k.algorithm == kZirAlgAesGcm256) {
            return n >= kGcmTag && GcmInit(ctx, k, 0) &&
                   EVP_DecryptUpdate(ctx, out, &len, in, static_cast<int>(n - kGcmTag)) == 1 &&
                   EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTag),
                                       const_cast<uint8_t *>(in + n - kGcmTag)) == 1 &&
                   EVP_DecryptFinal_ex(ctx, out + len, &fin) == 1;
        }
        // Whole blocks, then the padding checked: the last byte names it.
        return n != 0 && n % kBlock == 0 && EVP_DecryptInit_ex(ctx, Cbc(k), nullptr, k.key.data(), k.iv.data()) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx, 1) == 1 &&
               EVP_DecryptUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
               EVP_DecryptFinal_ex(ctx, out + len, &fin) == 1;
    });
    *outLen = ok ? static_cast<size_t>(len + fin) : 0;
    return ok;
}

bool Seal(const MediaKeys &k, const uint8_t *in, size_t n, uint8_t *out, size_t *outLen)
{
    int len = 0;
    int fin = 0;
    const bool ok = Usable(k) && WithContext([&](EVP_CIPHER_CTX *ctx) {
        if (k.algorithm == kZirAlgAesGcm256) {
            const bool sealed = GcmInit(ctx, k, 1) && EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
                                EVP_EncryptFinal_ex(ctx, out + len, &fin) == 1 &&
                                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTag),
                                                    out + len + fin) == 1;
            fin += static_cast<int>(kGcmTag);
            return sealed;
        }
        return EVP_EncryptInit_ex(ctx, Cbc(k), nullptr, k.key.data(), k.iv.data()) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx, 1) == 1 &&
               EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
               EVP_EncryptFinal_ex(ctx, out + len, &fin) == 1;
    });
    *outLen = ok ? static_cast<size_t>(len + fin) : 0;
    return ok;
}

}  // namespace zir
}  // namespace endpoint
