/*
 * The CA package side of the certificate tests: gzip tar packages with any
 * member (also the hostile ones), written with libarchive, and the package
 * server on an endpoint's address.
 */
#ifndef CA_PACKAGE_PEER_H
#define CA_PACKAGE_PEER_H

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

#ifndef CERT_TEST_SOURCE_DIR
#error "CERT_TEST_SOURCE_DIR must name the tests folder"
#endif

namespace cert_test {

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
    // Waits (bounded) until the server has printed n request lines in all
    // (in the mode "silent", connections, each an empty path).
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

}  // namespace cert_test

#endif  // CA_PACKAGE_PEER_H
