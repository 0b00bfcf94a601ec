/*
 * Permission hooks of the platform. This platform keeps no package
 * registry: every task runs inside the one program, whose messages carry
 * uid 0 or the program's own uid, so only those two uids are granted.
 */
#ifndef OS_PERMISSION_H
#define OS_PERMISSION_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_PERMISSION_GRANTED 1u
#define OS_PERMISSION_REFUSED 0u

/*
 * 1 when uid may act as one of the named packages: here exactly when uid is
 * 0 or the calling process's uid. The package list is not read.
 */
NUVI_API u32 OsCheckPackagesValidByUid(u32 uid, const char **packages, u32 count);
NUVI_API u32 OsCheckPackagesValidByUidAdapt(u32 uid, const char **packages, u32 count);

/* A further permission hook; always 1 here. */
NUVI_API u32 OsCheckPermission(u32 uid, const char *permission);
NUVI_API u32 OsCheckPermissionAdapt(u32 uid, const char *permission);

NUVI_EXTERN_C_END

#endif /* OS_PERMISSION_H */
