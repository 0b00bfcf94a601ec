/* The TLS client context of the library's two links to the endpoint: the
 * control channel (pc_tcp.cpp) and the app channel (pc_app_channel.cpp).
 * Each link keeps its own socket, handshake and log texts. */
#ifndef PC_TLS_H
#define PC_TLS_H

#include <openssl/ssl.h>

/* A TLS 1.2 client context offering only cipher, trusting every ".pem" of
 * caFolder (at most 32 files; null or empty: none), else the system store,
 * to a chain depth of 5, with verifyMode as SSL_CTX_set_verify takes it.
 * logPrefix heads the log line of a CA path that does not fit. nullptr
 * when the context cannot be made; nothing is left allocated then. */
SSL_CTX *PcTlsClientContext(const char *cipher, const char *caFolder, int verifyMode, const char *logPrefix);
/* After a failed handshake: logs why the peer's certificate was refused, if it was. */
void PcTlsLogVerifyResult(const SSL *ssl, const char *logPrefix);

#endif /* PC_TLS_H */
