// Certificates and packages of the certificate tests (OpenSSL, libarchive).
#include "cert_factory.h"

#include <archive.h>
#include <archive_entry.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <ctime>

namespace cert_test {

namespace {

X509 *X(const Issued &i)
{
    return static_cast<X509 *>(i.cert.get());
}

EVP_PKEY *K(const Issued &i)
{
    return static_cast<EVP_PKEY *>(i.key.get());
}

QByteArray FromBio(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, static_cast<int>(n));
    BIO_free(bio);
    return out;
}

void AddExt(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext != nullptr) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

device::nuvi::CertTime TimeOf(const ASN1_TIME *t)
{
    struct tm tm {};
    ASN1_TIME_to_tm(t, &tm);
    // The facade reports local dates.
    time_t utc = timegm(&tm);
    struct tm local {};
    localtime_r(&utc, &local);
    return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec };
}

}  // namespace

QByteArray Issued::pem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, X(*this));
    return FromBio(bio);
}

QByteArray Issued::keyPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, K(*this), nullptr, nullptr, 0, nullptr, nullptr);
    return FromBio(bio);
}

QByteArray Issued::der() const
{
    unsigned char *out = nullptr;
    const int n = i2d_X509(X(*this), &out);
    QByteArray der(reinterpret_cast<const char *>(out), n);
    OPENSSL_free(out);
    return der;
}

QString Issued::fingerprint() const
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    X509_digest(X(*this), EVP_sha256(), md, &len);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(len)).toHex());
}

device::nuvi::CertInfo Issued::info(const std::string &address) const
{
    device::nuvi::CertInfo c;
    char text[256];
    X509_NAME_oneline(X509_get_subject_name(X(*this)), text, sizeof(text));
    c.subject = text;
    X509_NAME_get_text_by_NID(X509_get_issuer_name(X(*this)), NID_commonName, text, sizeof(text));
    c.issuer = text;
    c.validFrom = TimeOf(X509_get0_notBefore(X(*this)));
    c.validTo = TimeOf(X509_get0_notAfter(X(*this)));
    c.fingerprint = fingerprint().toStdString();
    c.address = address;
    return c;
}

Issued MakeCert(const CertSpec &spec, const Issued *issuer)
{
    Issued out;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    out.key = std::shared_ptr<void>(key, [](void *k) { EVP_PKEY_free(static_cast<EVP_PKEY *>(k)); });
    X509 *cert = X509_new();
    out.cert = std::shared_ptr<void>(cert, [](void *c) { X509_free(static_cast<X509 *>(c)); });
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof(serial));
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), spec.fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), spec.toSeconds);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(spec.commonName.c_str()), -1, -1, 0);
    X509 *signer = issuer != nullptr ? X(*issuer) : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    AddExt(cert, signer, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "CA:FALSE");
    AddExt(cert, signer, NID_subject_key_identifier, "hash");
    AddExt(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (spec.ca) {
        AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    if (!spec.ipAddress.empty()) {
        AddExt(cert, signer, NID_subject_alt_name, "IP:" + spec.ipAddress);
    }
    X509_sign(cert, issuer != nullptr ? K(*issuer) : key, EVP_sha256());
    return out;
}

bool WritePackage(const QString &path, const std::vector<Member> &members)
{
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    bool ok = archive_write_open_filename(a, path.toLocal8Bit().constData()) == ARCHIVE_OK;
    for (const Member &m : members) {
        if (!ok) {
            break;
        }
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, 0644);
        switch (m.kind) {
        case Member::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, m.content.size());
            break;
        case Member::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case Member::HardLink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, m.target.c_str());
            break;
        case Member::SymLink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.target.c_str());
            break;
        }
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && m.kind == Member::File && !m.content.isEmpty()) {
            ok = archive_write_data(a, m.content.constData(), m.content.size()) == m.content.size();
        }
        archive_entry_free(e);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

PackageServer::PackageServer(const std::string &address, const std::string &certPath, const std::string &keyPath,
                             const std::string &bodyPath, int status, const std::string &mode)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    const std::string script = std::string(CERT_TEST_SOURCE_DIR) + "/ca_package_server.py";
    const std::string statusText = std::to_string(status);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("python3", "python3", script.c_str(), address.c_str(), certPath.c_str(), keyPath.c_str(),
               bodyPath.c_str(), statusText.c_str(), mode.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    m_out = pipeFds[0];
    if (m_pid < 0) {
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_up && std::chrono::steady_clock::now() < end) {
        ReadLines(200);
    }
}

PackageServer::~PackageServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

void PackageServer::ReadLines(int boundMs)
{
    struct pollfd p = { m_out, POLLIN, 0 };
    if (m_out < 0 || poll(&p, 1, boundMs) <= 0) {
        return;
    }
    char buffer[512];
    const ssize_t n = read(m_out, buffer, sizeof(buffer));
    if (n <= 0) {
        return;
    }
    m_pending.append(buffer, static_cast<size_t>(n));
    size_t at;
    while ((at = m_pending.find('\n')) != std::string::npos) {
        const std::string line = m_pending.substr(0, at);
        m_pending.erase(0, at + 1);
        if (line == "listening") {
            m_up = true;
        } else if (line.rfind("request ", 0) == 0) {
            m_requests.push_back(line.substr(8));
        }
    }
}

bool PackageServer::WaitRequests(size_t n, int boundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (m_requests.size() < n && std::chrono::steady_clock::now() < end) {
        ReadLines(50);
    }
    return m_requests.size() >= n;
}

std::vector<std::string> PackageServer::Requests()
{
    ReadLines(0);
    return m_requests;
}

std::string OwnAddress()
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(32 + ((pid >> 16) & 31)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

}  // namespace cert_test
