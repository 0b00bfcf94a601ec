// Pinned endpoint certificates: a table of at most PONTIVAR_MAX_PINS
// (address, SHA-256 of the leaf) under one lock, filled through
// PontivarSetTrustedCertificate and asked by the TLS links to the endpoint
// (pc_https.cpp for the HTTPS interface, pc_tls.cpp for the control and app
// channels) when a chain does not verify. A pin names one address and one
// certificate: it never applies to another peer, and the connection still
// needs a full handshake, so only the holder of the certificate's key gets in.
//
// Addresses are compared as numbers (an IPv4-mapped IPv6 address as the
// IPv4 one), never as texts. The log names addresses masked only and never
// a fingerprint.
#include "pc_pin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "nuvi_base.h"
#include "nuvi_hex.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_util.h"
#include "pontivar_client.h"
#include "secbnd.h"

namespace {

constexpr size_t kDigestLen = 32;
constexpr size_t kHexLen = 2 * kDigestLen;
static_assert(PONTIVAR_CERT_FINGERPRINT_LEN == kHexLen + 1, "a fingerprint text is 64 hex digits and its NUL");

// An address as a number: 4 bytes for IPv4, 16 for IPv6.
struct PeerAddress {
    int family = AF_UNSPEC;
    u8 bytes[16] = {};
};

struct Pin {
    bool used = false;
    PeerAddress address;
    u8 digest[kDigestLen] = {};
};

std::mutex g_pinLock;
Pin g_pins[PONTIVAR_MAX_PINS]; // guarded by g_pinLock

const u8 kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// An IPv4-mapped IPv6 address becomes the IPv4 address it carries.
void Normalise(PeerAddress *a)
{
    if (a->family == AF_INET6 && std::memcmp(a->bytes, kMappedPrefix, sizeof(kMappedPrefix)) == 0) {
        u8 v4[4];
        std::memcpy(v4, a->bytes + sizeof(kMappedPrefix), sizeof(v4));
        std::memset(a->bytes, 0, sizeof(a->bytes));
        std::memcpy(a->bytes, v4, sizeof(v4));
        a->family = AF_INET;
    }
}

size_t SizeOf(const PeerAddress &a)
{
    return a.family == AF_INET ? 4u : 16u;
}

bool SameAddress(const PeerAddress &a, const PeerAddress &b)
{
    return a.family == b.family && std::memcmp(a.bytes, b.bytes, SizeOf(a)) == 0;
}

// A numeric IPv4 or IPv6 text, NUL-terminated within PONTIVAR_ADDR_LEN bytes.
bool ParseAddressText(const char *text, PeerAddress *out)
{
    if (text == nullptr || strnlen(text, PONTIVAR_ADDR_LEN) >= PONTIVAR_ADDR_LEN) {
        return false;
    }
    if (inet_pton(AF_INET, text, out->bytes) == 1) {
        out->family = AF_INET;
    } else if (inet_pton(AF_INET6, text, out->bytes) == 1) {
        out->family = AF_INET6;
    } else {
        return false;
    }
    Normalise(out);
    return true;
}

// Exactly 64 hex digits of either case, then the NUL.
bool ParseFingerprint(const char *text, u8 out[kDigestLen])
{
    if (strnlen(text, kHexLen + 1) != kHexLen) {
        return false;
    }
    for (size_t i = 0; i < kDigestLen; i++) {
        int high = NuviHexDigit(text[2 * i]);
        int low = NuviHexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<u8>((high << 4) | low);
    }
    return true;
}

bool PeerOf(const SSL *ssl, PeerAddress *out)
{
    int fd = ssl != nullptr ? SSL_get_fd(ssl) : -1;
    if (fd < 0) {
        return false;
    }
    struct sockaddr_storage peer;
    socklen_t len = sizeof(peer);
    std::memset(&peer, 0, sizeof(peer));
    if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &len) != 0) {
        return false;
    }
    if (peer.ss_family == AF_INET && len >= sizeof(struct sockaddr_in)) {
        const auto *v4 = reinterpret_cast<const struct sockaddr_in *>(&peer);
        out->family = AF_INET;
        std::memcpy(out->bytes, &v4->sin_addr, 4);
    } else if (peer.ss_family == AF_INET6 && len >= sizeof(struct sockaddr_in6)) {
        const auto *v6 = reinterpret_cast<const struct sockaddr_in6 *>(&peer);
        out->family = AF_INET6;
        std::memcpy(out->bytes, &v6->sin6_addr, 16);
    } else {
        return false;
    }
    Normalise(out);
    return true;
}

bool Digest(X509 *cert, u8 out[kDigestLen])
{
    unsigned int len = 0;
    return cert != nullptr && X509_digest(cert, EVP_sha256(), out, &len) == 1 && len == kDigestLen;
}

// The masked form of an address for the log.
void MaskedText(const char *address, char *out, u32 outSize)
{
    out[0] = '\0';
    u32 len = static_cast<u32>(strnlen(address, PONTIVAR_ADDR_LEN));
    if (MarkIpString(address, len, out, outSize) != 0) {
        (void)strcpy_s(out, outSize, "***");
    }
}

SSL *ConnectionOf(X509_STORE_CTX *storeContext)
{
    int index = SSL_get_ex_data_X509_STORE_CTX_idx();
    return (storeContext != nullptr && index >= 0)
               ? static_cast<SSL *>(X509_STORE_CTX_get_ex_data(storeContext, index))
               : nullptr;
}

} // namespace

bool PcPinFingerprint(X509 *cert, char *out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return false;
    }
    out[0] = '\0';
    u8 digest[kDigestLen];
    if (outSize < kHexLen + 1 || !Digest(cert, digest)) {
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < kDigestLen; i++) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    out[kHexLen] = '\0';
    return true;
}

bool PcPinPeerAddress(const SSL *ssl, char *out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return false;
    }
    out[0] = '\0';
    PeerAddress peer;
    if (!PeerOf(ssl, &peer)) {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {0};
    if (inet_ntop(peer.family, peer.bytes, text, sizeof(text)) == nullptr) {
        return false;
    }
    return strcpy_s(out, outSize, text) == 0;
}

bool PcPinAccepts(const SSL *ssl, X509 *leaf)
{
    PeerAddress peer;
    u8 digest[kDigestLen];
    if (!PeerOf(ssl, &peer) || !Digest(leaf, digest)) {
        return false;
    }
    PcLockGuard<std::mutex> guard(g_pinLock, PC_LOCK_PIN);
    for (const Pin &pin : g_pins) {
        if (pin.used && SameAddress(pin.address, peer)) {
            return CRYPTO_memcmp(pin.digest, digest, kDigestLen) == 0;
        }
    }
    return false;
}

bool PcPinAcceptsChain(X509_STORE_CTX *storeContext)
{
    SSL *ssl = ConnectionOf(storeContext);
    X509 *leaf = storeContext != nullptr ? X509_STORE_CTX_get0_cert(storeContext) : nullptr;
    if (ssl == nullptr || leaf == nullptr || !PcPinAccepts(ssl, leaf)) {
        return false;
    }
    int error = X509_STORE_CTX_get_error(storeContext);
    X509_STORE_CTX_set_error(storeContext, X509_V_OK);
    char address[PONTIVAR_ADDR_LEN] = {0};
    char masked[PC_MASK_BUF_LEN] = {0};
    if (PcPinPeerAddress(ssl, address, sizeof(address))) {
        MaskedText(address, masked, sizeof(masked));
    }
    PC_LOG(PC_LOG_INFO, "certificate of %s accepted by its pin (chain check: %s)", masked,
           X509_verify_cert_error_string(error));
    return true;
}

int PcPinVerifyCallback(int preverified, X509_STORE_CTX *storeContext)
{
    if (preverified != 0) {
        return 1;
    }
    return PcPinAcceptsChain(storeContext) ? 1 : 0;
}

u32 PontivarSetTrustedCertificate(const char *address, const char *fingerprint)
{
    PeerAddress key;
    if (!ParseAddressText(address, &key)) {
        PC_LOG(PC_LOG_ERR, "PontivarSetTrustedCertificate: not a numeric address");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    char masked[PC_MASK_BUF_LEN] = {0};
    MaskedText(address, masked, sizeof(masked));
    const bool remove = fingerprint == nullptr || fingerprint[0] == '\0';
    u8 digest[kDigestLen] = {};
    if (!remove && !ParseFingerprint(fingerprint, digest)) {
        PC_LOG(PC_LOG_ERR, "PontivarSetTrustedCertificate: bad fingerprint for %s", masked);
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    PcLockGuard<std::mutex> guard(g_pinLock, PC_LOCK_PIN);
    Pin *slot = nullptr;
    Pin *freeSlot = nullptr;
    for (Pin &pin : g_pins) {
        if (pin.used && SameAddress(pin.address, key)) {
            slot = &pin;
        } else if (!pin.used && freeSlot == nullptr) {
            freeSlot = &pin;
        }
    }
    if (remove) {
        if (slot != nullptr) {
            *slot = Pin();
        }
        PC_LOG(PC_LOG_INFO, "certificate pin of %s removed", masked);
        return PROJECTION_E_OK;
    }
    if (slot == nullptr) {
        slot = freeSlot;
    }
    if (slot == nullptr) {
        PC_LOG(PC_LOG_ERR, "certificate pin of %s refused: %u addresses pinned", masked, PONTIVAR_MAX_PINS);
        return PROJECTION_E_ERROR;
    }
    slot->used = true;
    slot->address = key;
    std::memcpy(slot->digest, digest, sizeof(digest));
    PC_LOG(PC_LOG_INFO, "certificate pin of %s set", masked);
    return PROJECTION_E_OK;
}
