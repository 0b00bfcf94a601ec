// The TLS client context shared by the control channel and the app channel:
// protocol version, cipher suite, trust anchors and verification depth.
#include "pc_tls.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include <openssl/err.h>
#include <openssl/x509.h>

#include "nuvi_base.h"
#include "pc_log.h"
#include "pc_pin.h"

namespace {

const u32 kCaFilesMax = 32;
const u32 kCaPathMax = 255;
const u32 kVerifyDepth = 5;

// Loads every ".pem" of the CA folder as a trust anchor; the number loaded.
u32 LoadCaFolder(SSL_CTX *ctx, const char *folder, const char *logPrefix)
{
    if (folder == nullptr || folder[0] == '\0') {
        return 0;
    }
    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        return 0;
    }
    u32 loaded = 0;
    u32 listed = 0;
    struct dirent *entry = nullptr;
    while (listed < kCaFilesMax && (entry = readdir(dir)) != nullptr) {
        if (strstr(entry->d_name, ".pem") == nullptr) {
            continue;
        }
        char path[kCaPathMax + 1];
        int n = snprintf(path, sizeof(path), "%s/%s", folder, entry->d_name);
        if (n < 0 || static_cast<u32>(n) > kCaPathMax) {
            PC_LOG(PC_LOG_ERR, "%sget ca file error:%d", logPrefix, n);
            break;
        }
        ++listed;
        if (SSL_CTX_load_verify_locations(ctx, path, nullptr) == 1) {
            ++loaded;
        }
    }
    closedir(dir);
    ERR_clear_error();
    return loaded;
}

}  // namespace

SSL_CTX *PcTlsClientContext(const char *cipher, const char *caFolder, int verifyMode, const char *logPrefix)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        return nullptr;
    }
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_cipher_list(ctx, cipher) != 1) {
        ERR_clear_error();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    if (LoadCaFolder(ctx, caFolder, logPrefix) == 0) {
        (void)SSL_CTX_set_default_verify_paths(ctx);
    }
    SSL_CTX_set_verify_depth(ctx, kVerifyDepth);
    // A chain that does not verify passes only as the peer's pinned certificate.
    SSL_CTX_set_verify(ctx, verifyMode, PcPinVerifyCallback);
    return ctx;
}

void PcTlsLogVerifyResult(const SSL *ssl, const char *logPrefix)
{
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        PC_LOG(PC_LOG_ERR, "%sssl verify fail: %s", logPrefix, X509_verify_cert_error_string(verify));
    }
}
