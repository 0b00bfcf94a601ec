// Certificates of the certificate tests (OpenSSL).
#include "cert_factory.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <ctime>

#include <QFile>

namespace cert_test {

namespace {

// Builds RSA keys and X.509 certificates with OpenSSL and hands them out as PEM, DER, a
// fingerprint or the facade's record. MakeCert keeps both objects as shared void pointers with
// OpenSSL deleters, so copies of an Issued share one key and certificate; the two casts here turn
// them back for the encoders. An issuer has to be finished before it signs another certificate,
// because its subject, key identifier and private key are read at that moment.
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
    // The pointer leads into the BIO's own memory, so the bytes are copied before the BIO is
    // freed.
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, static_cast<int>(n));
    BIO_free(bio);
    return out;
}

// The context tells OpenSSL whose key "hash" and "keyid" refer to. A value it cannot parse adds no
// extension. X509_add_ext stores a copy, so ext is freed here.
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

// Date and time as the facade reports them (UTC parts of the certificate's time).
device::nuvi::CertTime TimeOf(const ASN1_TIME *t)
{
    struct tm tm {};
    ASN1_TIME_to_tm(t, &tm);
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return { tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec };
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
    // A null out makes i2d_X509 allocate the buffer, which is then ours to free.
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
    X509_NAME_get_text_by_NID(X509_get_subject_name(X(*this)), NID_commonName, text, sizeof(text));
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
    // RSA, as the endpoint's cipher suites need.
    EVP_PKEY *key = EVP_RSA_gen(2048);
    out.key = std::shared_ptr<void>(key, [](void *k) { EVP_PKEY_free(static_cast<EVP_PKEY *>(k)); });
    X509 *cert = X509_new();
    out.cert = std::shared_ptr<void>(cert, [](void *c) { X509_free(static_cast<X509 *>(c)); });
    // The field holds the version less one: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof(serial));
    // With the top bit clear the serial's DER integer fits 16 bytes and needs no leading zero.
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
    // A self-signed certificate names itself as issuer, so its subject must be filled in before
    // this point.
    X509 *signer = issuer != nullptr ? X(*issuer) : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    AddExt(cert, signer, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "CA:FALSE");
    // This comes before the authority identifier, which for a self-signed certificate is taken
    // from this very extension.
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
    // The signature covers all fields and extensions, so it comes last.
    X509_sign(cert, issuer != nullptr ? K(*issuer) : key, EVP_sha256());
    return out;
}

std::pair<std::string, std::string> WritePair(const Issued &issued, const std::string &folder)
{
    const std::string cert = folder + "/cert.pem";
    const std::string key = folder + "/key.pem";
    QFile c(QString::fromStdString(cert));
    QFile k(QString::fromStdString(key));
    if (c.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        c.write(issued.pem());
    }
    if (k.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The permissions are narrowed while the file is still empty, before the key is written.
        k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        k.write(issued.keyPem());
    }
    return { cert, key };
}

std::string OwnAddress()
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(32 + ((pid >> 16) & 31)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

}  // namespace cert_test
