/*
 * Password rules for services that accept logins, and the weak-password
 * lists: the product list under the configuration root ("om/weakpsw.xml")
 * and the imported list under the storage root ("data/weakpsw/weakpsw.xml").
 * 0 means acceptable, 1 refused. Logs go to the EncryptBlankPrint sink.
 */
#ifndef NUVI_PWDCHECK_H
#define NUVI_PWDCHECK_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Reasons stored by NuviUserPwdCheck and NuviWeakListPwdCheck. */
#define NUVI_PWD_REASON_TOO_SHORT 0u
#define NUVI_PWD_REASON_TOO_LONG 2u
#define NUVI_PWD_REASON_FEW_CLASSES 3u
#define NUVI_PWD_REASON_USER_NAME 4u
#define NUVI_PWD_REASON_USER_NAME_REVERSED 5u
#define NUVI_PWD_REASON_REPEATED 6u
#define NUVI_PWD_REASON_WEAK_LIST 8u

/* Longest entry of a weak list. */
#define NUVI_WEAK_PSW_MAX_LEN 32u
/* n of NuviUserPwdCheck must stay below this. */
#define NUVI_PWD_USER_CHECK_N_LIMIT 80u

/* 8 to 64 characters of at least two classes. */
NUVI_API u32 NuviNormalPwdCheck(const char *pwd);
/* 8 to 32 characters, three classes, not the user name either way round, no
 * character three times in a row; the first failed rule sets *reason. */
NUVI_API u32 NuviUserPwdCheck(const char *pwd, const char *user, u32 n, u32 *reason);
/* Reads the product list from path (the product file for null). */
NUVI_API u32 NuviInitWeakPswList(const char *path);
/* Installs len bytes of XML text as the imported list when it parses. */
NUVI_API u32 NuviPwdCheckImportWeakPswFile(const char *data, u32 len);
/* Re-reads both lists; 1 with reason 8 for a listed password. */
NUVI_API u32 NuviWeakListPwdCheck(const char *pwd, u32 *reason);

NUVI_EXTERN_C_END

#endif /* NUVI_PWDCHECK_H */
