// What the stand-in's sources share: the per-run certificates and one TLS
// connection on a non-blocking socket with a lock around every TLS call.
#ifndef ENDPOINT_INTERNAL_H
#define ENDPOINT_INTERNAL_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "endpoint_standin.h"

namespace endpoint {

/* endpoint_tls.cpp */

// Server context: TLS 1.2 only, ECDHE with RSA and AES-GCM, the given
// certificate and key; records each ClientHello into the TlsSession set as
// the connection's app data.
SSL_CTX *MakeServerContext(const std::string &certFile, const std::string &keyFile, std::string *error);

// The CA package an endpoint serves for a certificate update: a gzip'd tar
// holding the PEM file at pemPath as "newCA/ca.pem".
bool MakeCaPackage(const std::string &pemPath, std::string *package, std::string *error);

// One accepted TLS connection. Reads and writes may come from different
// threads; io_ serialises them.
class TlsConn {
public:
    TlsConn(int fd, SSL_CTX *ctx, int number);
    ~TlsConn();
    TlsConn(const TlsConn &) = delete;
    TlsConn &operator=(const TlsConn &) = delete;

    // Server handshake, bounded; stops early when stop turns true.
    bool Handshake(const std::atomic<bool> &stop, std::chrono::milliseconds bound);
    // Waits at most wait for data; >0 bytes read, 0 nothing yet, -1 closed or failed.
    int Read(uint8_t *buf, size_t size, std::chrono::milliseconds wait);
    // Writes every byte (one TLS record for up to 16 KiB); false when the peer is gone.
    bool Write(const uint8_t *data, size_t size);
    // Each part as its own record, pause(gap) between them; no other write
    // comes between the parts.
    bool WriteParts(const std::vector<std::vector<uint8_t>> &parts, const std::function<void()> &pause);
    // What the ClientHello offered, and, after a handshake that passed, the
    // negotiated version and suite, into session (the caller holds the
    // lock that guards it).
    void Describe(TlsSession *session, bool handshakeDone);
    // Makes the next Read return -1 and shuts the socket down.
    void Close();
    // As Close, but the peer gets a TCP reset when the socket closes.
    void Reset();
    bool closed() const { return closed_; }
    int fd() const { return fd_; }
    int number() const { return number_; }

private:
    bool WriteRecord(const uint8_t *data, size_t size);  // send_ held

    const int fd_;
    const int number_;
    SSL *ssl_;
    std::mutex send_;  // held across one whole write or one run of parts; taken before io_
    std::mutex io_;
    // The ClientHello as the hello callback saw it; written only during
    // Handshake, on the thread that runs it.
    TlsSession hello_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> reset_{false};
};

// Standard base64 of bytes.
std::string Base64(const std::string &bytes);

}  // namespace endpoint

#endif  // ENDPOINT_INTERNAL_H
