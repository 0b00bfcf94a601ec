/*
 * Cipher list of a TLS context from cipher-suite numbers, and the optional
 * Diffie-Hellman parameters read from a PEM file. The name table maps the
 * suites the product may name to OpenSSL's names; anonymous suites are
 * known by name but never put on a context, since they authenticate no peer.
 */
#include <stdio.h>
#include <string.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "nuvi_common.h"
#include "nuvi_encrypt.h"
#include "os_mem.h"
#include "secbnd.h"

#define NAME_SLOT 64u

typedef struct {
    u32 id;
    const char *name;
    int anonymous;
} CipherName;

#define ROW(iana, name) { NUVI_TLS_CIPHER_ID(iana), name, 0 }
#define ANON(iana, name) { NUVI_TLS_CIPHER_ID(iana), name, 1 }

static const CipherName kCipherNames[] = {
    ROW(0x3C, "AES128-SHA256"),
    ROW(0x3D, "AES256-SHA256"),
    ROW(0x40, "DHE-DSS-AES128-SHA256"),
    ROW(0x67, "DHE-RSA-AES128-SHA256"),
    ROW(0x6A, "DHE-DSS-AES256-SHA256"),
    ROW(0x6B, "DHE-RSA-AES256-SHA256"),
    ANON(0x6C, "ADH-AES128-SHA256"),
    ANON(0x6D, "ADH-AES256-SHA256"),
    ROW(0x9C, "AES128-GCM-SHA256"),
    ROW(0x9D, "AES256-GCM-SHA384"),
    ROW(0x9E, "DHE-RSA-AES128-GCM-SHA256"),
    ROW(0x9F, "DHE-RSA-AES256-GCM-SHA384"),
    ROW(0xA2, "DHE-DSS-AES128-GCM-SHA256"),
    ROW(0xA3, "DHE-DSS-AES256-GCM-SHA384"),
    ANON(0xA6, "ADH-AES128-GCM-SHA256"),
    ANON(0xA7, "ADH-AES256-GCM-SHA384"),
    ROW(0xC09C, "AES128-CCM"),
    ROW(0xC09D, "AES256-CCM"),
    ROW(0xC09E, "DHE-RSA-AES128-CCM"),
    ROW(0xC09F, "DHE-RSA-AES256-CCM"),
    ROW(0xC0A0, "AES128-CCM8"),
    ROW(0xC0A1, "AES256-CCM8"),
    ROW(0xC0A2, "DHE-RSA-AES128-CCM8"),
    ROW(0xC0A3, "DHE-RSA-AES256-CCM8"),
    ROW(0xC0A4, "PSK-AES128-CCM"),
    ROW(0xC0A5, "PSK-AES256-CCM"),
    ROW(0xC0A6, "DHE-PSK-AES128-CCM"),
    ROW(0xC0A7, "DHE-PSK-AES256-CCM"),
    ROW(0xC0A8, "PSK-AES128-CCM8"),
    ROW(0xC0A9, "PSK-AES256-CCM8"),
    ROW(0xC0AA, "DHE-PSK-AES128-CCM8"),
    ROW(0xC0AB, "DHE-PSK-AES256-CCM8"),
    ROW(0xC0AC, "ECDHE-ECDSA-AES128-CCM"),
    ROW(0xC0AD, "ECDHE-ECDSA-AES256-CCM"),
    ROW(0xC0AE, "ECDHE-ECDSA-AES128-CCM8"),
    ROW(0xC0AF, "ECDHE-ECDSA-AES256-CCM8"),
    ROW(0xC023, "ECDHE-ECDSA-AES128-SHA256"),
    ROW(0xC024, "ECDHE-ECDSA-AES256-SHA384"),
    ROW(0xC027, "ECDHE-RSA-AES128-SHA256"),
    ROW(0xC028, "ECDHE-RSA-AES256-SHA384"),
    ROW(0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256"),
    ROW(0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384"),
    ROW(0xC02F, "ECDHE-RSA-AES128-GCM-SHA256"),
    ROW(0xC030, "ECDHE-RSA-AES256-GCM-SHA384"),
    ROW(0xA8, "PSK-AES128-GCM-SHA256"),
    ROW(0xA9, "PSK-AES256-GCM-SHA384"),
    ROW(0xAA, "DHE-PSK-AES128-GCM-SHA256"),
    ROW(0xAB, "DHE-PSK-AES256-GCM-SHA384"),
    ROW(0xAC, "RSA-PSK-AES128-GCM-SHA256"),
    ROW(0xAD, "RSA-PSK-AES256-GCM-SHA384"),
    ROW(0xCCAA, "DHE-RSA-CHACHA20-POLY1305"),
    ROW(0xCCA8, "ECDHE-RSA-CHACHA20-POLY1305"),
    ROW(0xCCA9, "ECDHE-ECDSA-CHACHA20-POLY1305"),
    ROW(0xCCAB, "PSK-CHACHA20-POLY1305"),
    ROW(0xCCAC, "ECDHE-PSK-CHACHA20-POLY1305"),
    ROW(0xCCAD, "DHE-PSK-CHACHA20-POLY1305"),
    ROW(0xCCAE, "RSA-PSK-CHACHA20-POLY1305"),
};
NUVI_STATIC_ASSERT(sizeof(kCipherNames) / sizeof(kCipherNames[0]) == 57, "57 cipher-suite names");

static const CipherName *FindCipher(u32 id)
{
    for (size_t i = 0; i < sizeof(kCipherNames) / sizeof(kCipherNames[0]); i++) {
        if (kCipherNames[i].id == id) {
            return &kCipherNames[i];
        }
    }
    return NULL;
}

NUVI_API const char *NUVI_CPYPT_GetCypherNameById(u32 cipher_id)
{
    const CipherName *row = FindCipher(cipher_id);
    return row == NULL ? NULL : row->name;
}

/* Installs the DH parameters of a PEM file as the context's temporary ones. */
static void LoadDhParams(SSL_CTX *ctx, const char *dh_path)
{
    FILE *f = PLOV_Fopen(dh_path, "r");
    if (f == NULL) {
        encrypt_log("PEM_read_DHparams NULL");
        return;
    }
    BIO *bio = BIO_new_fp(f, BIO_NOCLOSE);
    if (bio != NULL) {
        EVP_PKEY *params = PEM_read_bio_Parameters(bio, NULL);
        if (params != NULL && EVP_PKEY_is_a(params, "DH")) {
            /* The context takes the parameters only when they meet its security level. */
            if (SSL_CTX_set0_tmp_dh_pkey(ctx, params) == 1) {
                params = NULL;
            }
        }
        EVP_PKEY_free(params);
        BIO_free(bio);
    }
    (void)PLOV_Fclose(f);
}

NUVI_API i32 fqz_set_tls_cipher_list(NuviSslCtx *ctx, i32 count, const u32 *ids, const char *dh_path)
{
    if (count <= 0 || ids == NULL || ctx == NULL) {
        return 0;
    }
    if ((u64)count * NAME_SLOT > 0x7fffffffull) {
        encrypt_log("malloc fail");
        return 1;
    }
    u32 size = (u32)count * NAME_SLOT;
    char *list = OsMemMallocSetNull(size);
    if (list == NULL) {
        encrypt_log("malloc fail");
        return 1;
    }
    for (i32 i = 0; i < count; i++) {
        const CipherName *row = FindCipher(ids[i]);
        if (row == NULL || row->anonymous || strlen(row->name) >= NAME_SLOT) {
            continue;
        }
        if ((list[0] != '\0' && strcat_s(list, size, ":") != 0) || strcat_s(list, size, row->name) != 0) {
            encrypt_log("strcat_s func fail");
        }
    }
    /* OpenSSL replaces the context's list before it finds it empty; an empty
     * list is refused here so that a refusal leaves the context as it was. */
    if (list[0] == '\0' || SSL_CTX_set_cipher_list(ctx, list) != 1) {
        encrypt_log("SSL_CTX_set_cipher_list fail");
        OsMemFree(list);
        return 1;
    }
    OsMemFree(list);
    /* The list names every suite the context may use: the separately kept
     * TLS 1.3 suites go too, so the context speaks exactly these. */
    if (SSL_CTX_set_ciphersuites(ctx, "") != 1) {
        encrypt_log("SSL_CTX_set_ciphersuites fail");
        return 1;
    }
    /* Key exchange on X25519 needs nothing here: it leads OpenSSL's default group list. */
    if (dh_path != NULL) {
        LoadDhParams(ctx, dh_path);
    }
    return 0;
}
