/*
 * Certificates and CA packages made by the certificate tests: key pairs,
 * certificates with a chosen issuer, validity and CA flag, and gzip tar
 * packages with any member (also the hostile ones) written with libarchive.
 */
#ifndef CERT_FACTORY_H
#define CERT_FACTORY_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "share_app_types.h"

#ifndef CERT_TEST_SOURCE_DIR
#error "CERT_TEST_SOURCE_DIR must name the tests folder"
#endif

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
    // The record the facade hands over for it, from address.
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

// A package member: a file, folder, hard link or symbolic link.
struct Member {
    enum Kind { File, Folder, HardLink, SymLink } kind = File;
    std::string name;
    QByteArray content;  // a file's data
    std::string target;  // a link's target
};

// Writes a gzip-compressed tar of the members; false on a write error.
bool WritePackage(const QString &path, const std::vector<Member> &members);

// The CA package server (ca_package_server.py beside the tests) on
// address:443; stopped when the object goes.
class PackageServer {
public:
    PackageServer(const std::string &address, const std::string &certPath, const std::string &keyPath,
                  const std::string &bodyPath, int status = 200, const std::string &mode = "serve");
    ~PackageServer();
    PackageServer(const PackageServer &) = delete;
    PackageServer &operator=(const PackageServer &) = delete;

    bool up() const { return m_up; }
    // Waits (bounded) until the server has printed n request lines in all.
    bool WaitRequests(size_t n, int boundMs);
    // The request lines read so far.
    std::vector<std::string> Requests();

private:
    void ReadLines(int boundMs);
    int m_pid = -1;
    int m_out = -1;
    bool m_up = false;
    std::string m_pending;
    std::vector<std::string> m_requests;
};

// A loopback address of this process alone, apart from the ranges of the
// other test programs.
std::string OwnAddress();

}  // namespace cert_test

#endif  // CERT_FACTORY_H
