/*
 * Ed25519 check of the boot file through OpenSSL. The public key comes from
 * the generated boot_public_key.h; there is no way to skip the check.
 */
#include "os_verify_signature.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "boot_public_key.h"
#include "secbnd.h"

/* Reads a detached signature from disk and checks the caller's in-memory content against it with
   the built-in public key. Initialisation has to succeed first, because it sets the flag below,
   which a check tests once its arguments have passed. The path only locates the signature file;
   the signed file itself is not opened here, so the verdict covers just the bytes passed in. */
static volatile int s_ready;

u32 OsVerifySignatureInit(const char *cfgRoot, u32 cfgRootLen)
{
    if (cfgRoot == NULL || cfgRootLen == 0 || cfgRootLen > OS_VERIFY_PATH_MAX) {
        return OS_VERIFY_ERR_PARAM;
    }
    s_ready = 1;
    return OS_VERIFY_OK;
}

/* Reads exactly OS_VERIFY_SIG_LEN bytes from "<path>.sig". */
static u32 ReadSignature(const char *path, unsigned char *sig)
{
    char sigPath[OS_VERIFY_PATH_MAX + sizeof(OS_VERIFY_SIG_SUFFIX)];
    if (snprintf_s(sigPath, sizeof(sigPath), sizeof(sigPath) - 1, "%s%s", path, OS_VERIFY_SIG_SUFFIX) !=
        (int)(strlen(path) + strlen(OS_VERIFY_SIG_SUFFIX))) {
        return OS_VERIFY_ERR_PARAM;
    }
    int fd = open(sigPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return OS_VERIFY_ERR_NO_SIG;
    }
    /* One spare byte exposes an over-long file: 65 bytes give got = 65 and fail the length test,
       while a 64-byte buffer would hide the excess. */
    unsigned char buf[OS_VERIFY_SIG_LEN + 1];
    size_t got = 0;
    while (got < sizeof(buf)) {
        ssize_t n = read(fd, buf + got, sizeof(buf) - got);
        if (n < 0) {
            close(fd);
            return OS_VERIFY_ERR_NO_SIG;
        }
        if (n == 0) {
            break;
        }
        got += (size_t)n;
    }
    close(fd);
    if (got != OS_VERIFY_SIG_LEN) {
        return OS_VERIFY_ERR_SIG_LEN;
    }
    return memcpy_s(sig, OS_VERIFY_SIG_LEN, buf, OS_VERIFY_SIG_LEN) == EOK ? OS_VERIFY_OK : OS_VERIFY_ERR_PARAM;
}

u32 OsVerifySignature(const char *path, u32 pathLen, const char *content, u32 size)
{
    /* strnlen stops at pathLen, so an unterminated path is not read beyond it. */
    if (path == NULL || content == NULL || pathLen == 0 || pathLen > OS_VERIFY_PATH_MAX ||
        strnlen(path, pathLen) + 1 != pathLen) {
        return OS_VERIFY_ERR_PARAM;
    }
    if (!s_ready) {
        return OS_VERIFY_ERR_NOT_INIT;
    }
    unsigned char sig[OS_VERIFY_SIG_LEN];
    u32 rc = ReadSignature(path, sig);
    if (rc != OS_VERIFY_OK) {
        return rc;
    }
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, NULL, kBootPublicKey, sizeof(kBootPublicKey));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    rc = OS_VERIFY_ERR_CRYPTO;
    if (key != NULL && ctx != NULL && EVP_DigestVerifyInit(ctx, NULL, NULL, NULL, key) == 1) {
        int ok = EVP_DigestVerify(ctx, sig, sizeof(sig), (const unsigned char *)content, size);
        /* Only 1 means valid; 0 and negative results are both refused. */
        rc = ok == 1 ? OS_VERIFY_OK : OS_VERIFY_ERR_MISMATCH;
    }
    /* Both free calls accept NULL, so this exit also serves a failed allocation. */
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return rc;
}
