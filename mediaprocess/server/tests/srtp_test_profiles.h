// The four SRTP profiles the layer shares with libsrtp2, for the tests that
// check our packets against it.
#ifndef SRTP_TEST_PROFILES_H
#define SRTP_TEST_PROFILES_H

#include <srtp2/srtp.h>

#include "crypto_rtp.h"

namespace srtp_test {

struct Profile {
    const char *name;
    u32 encAlg;
    u32 authAlg;
    u32 keyLen;
    u32 saltLen;
    u32 authKeyLen;
    void (*policy)(srtp_crypto_policy_t *);
};

inline const Profile kProfiles[] = {
    {"AES_CM_128_HMAC_SHA1_80", CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_80, 16, 14, 20,
     srtp_crypto_policy_set_rtp_default},
    {"AES_CM_128_HMAC_SHA1_32", CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_32, 16, 14, 20,
     srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32},
    {"AES_256_CM_HMAC_SHA1_80", CRYPTO_ALG_AES_CTR_256, CRYPTO_ALG_HMAC_SHA1_80, 32, 14, 20,
     srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80},
    {"AEAD_AES_256_GCM", CRYPTO_ALG_AES_GCM_256, 0, 32, 12, 0, srtp_crypto_policy_set_aes_gcm_256_16_auth},
};

inline bool IsGcm(const Profile &p)
{
    return p.encAlg == CRYPTO_ALG_AES_GCM_256;
}

}  // namespace srtp_test

#endif
