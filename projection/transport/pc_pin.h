/* Pinned endpoint certificates: per numeric endpoint address, the SHA-256 of
 * the one leaf certificate the user chose to trust (PontivarSetTrustedCertificate).
 * The TLS links to the endpoint (its HTTPS interface, the control channel and
 * the app channel) ask here when OpenSSL's chain check fails; verification
 * itself is never switched off by a pin. */
#ifndef PC_PIN_H
#define PC_PIN_H

#include <cstddef>

#include <openssl/ssl.h>
#include <openssl/x509.h>

/* Lower-case hex SHA-256 of cert's DER encoding, NUL-terminated, into out
 * (at least PONTIVAR_CERT_FINGERPRINT_LEN bytes). False (out emptied when
 * it has room) when it cannot be computed or does not fit. */
bool PcPinFingerprint(X509 *cert, char *out, size_t outSize);

/* The numeric address of the peer of ssl's socket (an IPv4-mapped IPv6
 * address as IPv4), NUL-terminated, into out. False when ssl has no
 * connected socket or the text does not fit. */
bool PcPinPeerAddress(const SSL *ssl, char *out, size_t outSize);

/* Whether leaf is the certificate pinned for the peer address of ssl. */
bool PcPinAccepts(const SSL *ssl, X509 *leaf);

/* The check of a failed chain on a connection to the endpoint: true when the
 * store context's leaf is pinned for its connection's peer. The context's
 * error is then cleared, so the connection's verify result reads as passed. */
bool PcPinAcceptsChain(X509_STORE_CTX *storeContext);

/* OpenSSL verify callback of the endpoint's TLS channels: what OpenSSL
 * verified passes, a failed chain passes only through PcPinAcceptsChain. */
int PcPinVerifyCallback(int preverified, X509_STORE_CTX *storeContext);

#endif /* PC_PIN_H */
