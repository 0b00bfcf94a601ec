// TLS of the stand-in: certificates made per run, the server context (TLS
// 1.2 only, as the endpoint speaks it) and one connection on a non-blocking
// socket whose TLS calls are serialised by a lock.
#include "endpoint_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace endpoint {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

std::string SslError()
{
    char text[256];
    unsigned long e = ERR_get_error();
    if (e == 0) {
        return "no OpenSSL error";
    }
    ERR_error_string_n(e, text, sizeof(text));
    ERR_clear_error();
    return text;
}

bool AddExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

CertPtr NewCert(EVP_PKEY *key, const std::string &commonName)
{
    CertPtr cert(X509_new(), X509_free);
    if (!cert) {
        return cert;
    }
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof(serial));
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Endpoint stand-in"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0);
    return cert;
}

bool WritePem(const std::string &path, const std::function<int(FILE *)> &write, mode_t mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    FILE *f = fdopen(fd, "w");
    if (f == nullptr) {
        close(fd);
        return false;
    }
    bool ok = write(f) == 1;
    return fclose(f) == 0 && ok;
}

int HelloCallback(SSL *ssl, int *, void *)
{
    auto *session = static_cast<TlsSession *>(SSL_get_app_data(ssl));
    if (session == nullptr) {
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    session->helloLegacyVersion = static_cast<uint16_t>(SSL_client_hello_get0_legacy_version(ssl));
    const unsigned char *ext = nullptr;
    size_t extLen = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &ext, &extLen) == 1 && extLen >= 1) {
        size_t listLen = ext[0];
        for (size_t i = 1; i + 1 < extLen && i + 1 <= listLen; i += 2) {
            session->helloVersions.push_back(static_cast<uint16_t>((ext[i] << 8) | ext[i + 1]));
        }
    }
    const unsigned char *suites = nullptr;
    size_t suitesLen = SSL_client_hello_get0_ciphers(ssl, &suites);
    for (size_t i = 0; i + 1 < suitesLen; i += 2) {
        const SSL_CIPHER *c = SSL_CIPHER_find(ssl, suites + i);
        char hex[8];
        std::snprintf(hex, sizeof(hex), "0x%02X%02X", suites[i], suites[i + 1]);
        session->helloCiphers.push_back(c != nullptr ? SSL_CIPHER_get_name(c) : hex);
    }
    return SSL_CLIENT_HELLO_SUCCESS;
}

// A socket BIO that sends with MSG_NOSIGNAL: a peer that has gone must not
// raise SIGPIPE in the process that hosts the stand-in.
int SockWrite(BIO *bio, const char *data, int len)
{
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n = send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(n);
}

int SockRead(BIO *bio, char *data, int len)
{
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(fd, data, static_cast<size_t>(len), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(n);
}

long SockCtrl(BIO *, int cmd, long, void *)
{
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int SockCreate(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD *SockMethod()
{
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "endpoint socket");
        BIO_meth_set_write(m, SockWrite);
        BIO_meth_set_read(m, SockRead);
        BIO_meth_set_ctrl(m, SockCtrl);
        BIO_meth_set_create(m, SockCreate);
        return m;
    }();
    return method;
}

}  // namespace

bool MakeTestCertificates(const std::string &dir, const std::string &address, std::string *error)
{
    KeyPtr caKey(EVP_RSA_gen(2048), EVP_PKEY_free);
    KeyPtr key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!caKey || !key) {
        *error = "key generation failed: " + SslError();
        return false;
    }
    CertPtr ca = NewCert(caKey.get(), "Endpoint stand-in CA " + address);
    CertPtr leaf = NewCert(key.get(), address);
    if (!ca || !leaf) {
        *error = "certificate allocation failed";
        return false;
    }
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    std::string san = "IP:" + address;
    bool ok = AddExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") &&
              AddExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
              AddExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
              AddExt(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
              AddExt(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
              AddExt(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
              AddExt(leaf.get(), ca.get(), NID_subject_alt_name, san.c_str()) &&
              AddExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    ok = ok && X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0 && X509_sign(leaf.get(), caKey.get(), EVP_sha256()) > 0;
    if (!ok) {
        *error = "certificate signing failed: " + SslError();
        return false;
    }
    std::string caDir = dir + "/ca";
    if (mkdir(caDir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + caDir;
        return false;
    }
    X509 *caRaw = ca.get();
    X509 *leafRaw = leaf.get();
    EVP_PKEY *keyRaw = key.get();
    ok = WritePem(caDir + "/ca.pem", [caRaw](FILE *f) { return PEM_write_X509(f, caRaw); }, 0644) &&
         WritePem(dir + "/server.pem", [leafRaw](FILE *f) { return PEM_write_X509(f, leafRaw); }, 0644) &&
         WritePem(dir + "/server.key",
                  [keyRaw](FILE *f) { return PEM_write_PrivateKey(f, keyRaw, nullptr, nullptr, 0, nullptr, nullptr); },
                  0600);
    if (!ok) {
        *error = "cannot write the certificates under " + dir;
    }
    return ok;
}

bool MakeCaPackage(const std::string &pemPath, std::string *package, std::string *error)
{
    std::FILE *f = std::fopen(pemPath.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + pemPath;
        return false;
    }
    std::string pem;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        pem.append(chunk, got);
    }
    std::fclose(f);
    std::vector<char> out(pem.size() + 64 * 1024);
    size_t used = 0;
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
    bool ok = a != nullptr && e != nullptr && archive_write_add_filter_gzip(a.get()) == ARCHIVE_OK &&
              archive_write_set_format_ustar(a.get()) == ARCHIVE_OK &&
              archive_write_open_memory(a.get(), out.data(), out.size(), &used) == ARCHIVE_OK;
    if (ok) {
        archive_entry_set_pathname(e.get(), "newCA/ca.pem");
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(pem.size()));
        ok = archive_write_header(a.get(), e.get()) == ARCHIVE_OK &&
             archive_write_data(a.get(), pem.data(), pem.size()) == static_cast<la_ssize_t>(pem.size()) &&
             archive_write_close(a.get()) == ARCHIVE_OK;
    }
    if (!ok) {
        *error = std::string("cannot pack the CA: ") + (a != nullptr ? archive_error_string(a.get()) ?: "" : "");
        return false;
    }
    package->assign(out.data(), used);
    return true;
}

SSL_CTX *MakeServerContext(const std::string &certFile, const std::string &keyFile, std::string *error)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) {
        *error = SslError();
        return nullptr;
    }
    bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256") == 1 &&
              SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_check_private_key(ctx) == 1;
    if (!ok) {
        *error = "server context: " + SslError();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_client_hello_cb(ctx, HelloCallback, nullptr);
    return ctx;
}

TlsConn::TlsConn(int fd, SSL_CTX *ctx, int number)
    : fd_(fd), number_(number), ssl_(SSL_new(ctx))
{
    int flags = fcntl(fd_, F_GETFL, 0);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    BIO *bio = ssl_ != nullptr ? BIO_new(SockMethod()) : nullptr;
    if (bio != nullptr) {
        BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd_)));
        SSL_set_bio(ssl_, bio, bio);
        SSL_set_app_data(ssl_, &hello_);
    } else if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
}

TlsConn::~TlsConn()
{
    {
        std::lock_guard<std::mutex> guard(io_);
        if (ssl_ != nullptr) {
            SSL_set_app_data(ssl_, nullptr);
            SSL_free(ssl_);
        }
    }
    close(fd_);
}

namespace {

// Waits for the socket to be ready for what the last TLS call wanted.
bool WaitReady(int fd, int sslError, int timeoutMs)
{
    pollfd p{fd, static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    int n = poll(&p, 1, timeoutMs);
    return n > 0;
}

}  // namespace

bool TlsConn::Handshake(const std::atomic<bool> &stop, std::chrono::milliseconds bound)
{
    if (ssl_ == nullptr) {
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!stop && !closed_ && std::chrono::steady_clock::now() < deadline) {
        int err;
        {
            std::lock_guard<std::mutex> guard(io_);
            int r = SSL_accept(ssl_);
            if (r == 1) {
                return true;
            }
            err = SSL_get_error(ssl_, r);
        }
        ERR_clear_error();
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            return false;
        }
        WaitReady(fd_, err, 100);
    }
    return false;
}

int TlsConn::Read(uint8_t *buf, size_t size, std::chrono::milliseconds wait)
{
    if (closed_) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(io_);
        if (SSL_pending(ssl_) == 0) {
            // Nothing decoded yet: fall through to the poll below.
        } else {
            int r = SSL_read(ssl_, buf, static_cast<int>(size));
            if (r > 0) {
                return r;
            }
        }
    }
    pollfd p{fd_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (n == 0 || closed_) {
        return closed_ ? -1 : 0;
    }
    std::lock_guard<std::mutex> guard(io_);
    int r = SSL_read(ssl_, buf, static_cast<int>(size));
    if (r > 0) {
        return r;
    }
    int err = SSL_get_error(ssl_, r);
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        return 0;
    }
    closed_ = true;
    return -1;
}

bool TlsConn::Write(const uint8_t *data, size_t size)
{
    std::lock_guard<std::mutex> whole(send_);
    return WriteRecord(data, size);
}

bool TlsConn::WriteParts(const std::vector<std::vector<uint8_t>> &parts, const std::function<void()> &pause)
{
    std::lock_guard<std::mutex> whole(send_);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            pause();
        }
        if (!WriteRecord(parts[i].data(), parts[i].size())) {
            return false;
        }
    }
    return true;
}

bool TlsConn::WriteRecord(const uint8_t *data, size_t size)
{
    std::lock_guard<std::mutex> guard(io_);
    size_t done = 0;
    int waits = 0;
    while (done < size) {
        if (closed_) {
            return false;
        }
        int r = SSL_write(ssl_, data + done, static_cast<int>(size - done));
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        int err = SSL_get_error(ssl_, r);
        ERR_clear_error();
        if ((err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) && waits++ < 50) {
            WaitReady(fd_, err, 100);
            continue;
        }
        return false;
    }
    return true;
}

void TlsConn::Describe(TlsSession *session, bool handshakeDone)
{
    std::lock_guard<std::mutex> guard(io_);
    session->helloLegacyVersion = hello_.helloLegacyVersion;
    session->helloVersions = hello_.helloVersions;
    session->helloCiphers = hello_.helloCiphers;
    if (handshakeDone && ssl_ != nullptr) {
        session->version = SSL_get_version(ssl_);
        const SSL_CIPHER *c = SSL_get_current_cipher(ssl_);
        session->cipher = c != nullptr ? SSL_CIPHER_get_name(c) : "";
    }
}

void TlsConn::Close()
{
    bool was = closed_.exchange(true);
    if (!was && ssl_ != nullptr && !reset_) {
        std::lock_guard<std::mutex> guard(io_);
        SSL_shutdown(ssl_);
        ERR_clear_error();
        shutdown(fd_, SHUT_RDWR);
    }
}

void TlsConn::Reset()
{
    reset_ = true;
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    closed_ = true;
    // Wakes a reader in poll without sending anything; the close in the
    // destructor then sends the reset.
    shutdown(fd_, SHUT_RD);
}

std::string Base64(const std::string &bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                            reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace endpoint
