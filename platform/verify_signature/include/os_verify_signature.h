/*
 * Boot-file signature check. A file is accepted when "<path>.sig" beside it
 * holds the 64-byte Ed25519 signature of its whole content, made with the
 * private key whose public half is built into this library.
 */
#ifndef OS_VERIFY_SIGNATURE_H
#define OS_VERIFY_SIGNATURE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_VERIFY_OK 0u
#define OS_VERIFY_ERR_PARAM 1u      /* null or over-long argument */
#define OS_VERIFY_ERR_NOT_INIT 2u   /* OsVerifySignatureInit not called */
#define OS_VERIFY_ERR_NO_SIG 3u     /* signature file missing or unreadable */
#define OS_VERIFY_ERR_SIG_LEN 4u    /* signature file is not 64 bytes */
#define OS_VERIFY_ERR_MISMATCH 5u   /* content and signature do not match */
#define OS_VERIFY_ERR_CRYPTO 6u     /* the crypto library failed */

#define OS_VERIFY_SIG_SUFFIX ".sig"
#define OS_VERIFY_SIG_LEN 64u
#define OS_VERIFY_PATH_MAX 256u

/* Prepares the check for one boot; cfgRootLen is the root's length, at most 256. */
NUVI_API u32 OsVerifySignatureInit(const char *cfgRoot, u32 cfgRootLen);

/* Checks content (size bytes) against the signature beside path; pathLen
 * counts the terminator. 0 means valid. */
NUVI_API u32 OsVerifySignature(const char *path, u32 pathLen, const char *content, u32 size);

NUVI_EXTERN_C_END

#endif /* OS_VERIFY_SIGNATURE_H */
