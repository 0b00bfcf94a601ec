/*
 * What the files of the HTTP(S) client library share about its TLS layer and
 * nobody else may use: the layer's globals and the cipher-suite name table.
 */
#ifndef HTTPS_INTERNAL_H
#define HTTPS_INTERNAL_H

#include "jqw_https.h"

NUVI_EXTERN_C_BEGIN

/* Initialisation count of the TLS layer (under its own lock); 0 until the
 * first JQW_HTTPS_Init. */
extern u32 g_ulHttpsInitTimes;
/* Handshake time-out in seconds, one value for all parameter sets. */
extern u32 g_ulSSL_ShakeHand_Timeout;
/* Debug bits 2 to 5. */
extern u32 g_ulHTTPSClientDebugSwitch;

typedef struct {
    u32 id;           /* OpenSSL cipher id: 0x03000000 plus the suite number */
    const char *name; /* OpenSSL's name of the suite */
} JQW_HTTPS_S_CIPHER;

#define HTTPS_CIPHER_COUNT 46u
extern const JQW_HTTPS_S_CIPHER gstHttpsCiphers[HTTPS_CIPHER_COUNT];

NUVI_EXTERN_C_END

#endif /* HTTPS_INTERNAL_H */
