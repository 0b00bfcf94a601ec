/*
 * Certificates made by the certificate tests: key pairs and certificates
 * with a chosen issuer, validity and CA flag (OpenSSL).
 */
#ifndef CERT_FACTORY_H
#define CERT_FACTORY_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "share_app_types.h"


namespace cert_test {

// One certificate with its key.
struct Issued {
    std::shared_ptr<void> key;   // EVP_PKEY
    std::shared_ptr<void> cert;  // X509
    QByteArray pem() const;
    QByteArray keyPem() const;
    QByteArray der() const;
    // SHA-256 of the DER form, lower-case hex.
    QString fingerprint() const;
    // The record the facade hands over for it, from address: the common
    // names of subject and issuer, the validity's UTC date and time.
    device::nuvi::CertInfo info(const std::string &address) const;
};

struct CertSpec {
    CertSpec(std::string name, bool isCa, long from = -3600, long to = 2L * 24 * 3600, std::string ip = {})
        : commonName(std::move(name)), ca(isCa), fromSeconds(from), toSeconds(to), ipAddress(std::move(ip))
    {
    }
    std::string commonName;
    bool ca;
    long fromSeconds;       // validity start, relative to now
    long toSeconds;         // validity end, relative to now
    std::string ipAddress;  // subject alternative name when set
};

// Signed by issuer, or self-signed when issuer is null.
Issued MakeCert(const CertSpec &spec, const Issued *issuer);

// Writes the certificate and its key as PEM files "cert.pem" and "key.pem"
// in folder; their paths.
std::pair<std::string, std::string> WritePair(const Issued &issued, const std::string &folder);

// A loopback address of this process alone, apart from the ranges of the
// other test programs.
std::string OwnAddress();

}  // namespace cert_test

#endif  // CERT_FACTORY_H
