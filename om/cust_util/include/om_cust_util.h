/*
 * The two roots from which services build their file paths: the read-only
 * configuration root and the writable storage root. Both are set at
 * start-up, before the service boot, and mostly only read afterwards.
 */
#ifndef OM_CUST_UTIL_H
#define OM_CUST_UTIL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_OM_CUST_PATH_SIZE 192u

#define NUVI_OM_CUST_OK 0u
#define NUVI_OM_CUST_NULL_PATH 4u
#define NUVI_OM_CUST_REFUSED 5u /* length, resolution, existence or copy */

/* pathLen is only compared with the 192-byte limit; the text is read to its terminator.
 * The stored root is canonical: absolute, links resolved, no trailing slash. */
NUVI_API u32 NuviOmCustUtilSetCfgPath(const char *path, u32 pathLen);
NUVI_API u32 NuviOmCustUtilSetStoragePath(const char *path, u32 pathLen);

/* The stored root ("" while unset) in the getter's own buffer for the calling
 * thread, overwritten by that thread's next call of the same getter and gone
 * with the thread; null when the copy fails. Copy the text at once. Safe from
 * any thread, also while a setter runs. */
NUVI_API const char *NuviOmCustUtilGetCfgPath(void);
NUVI_API const char *NuviOmCustUtilGetStoragePath(void);

NUVI_EXTERN_C_END

#endif /* OM_CUST_UTIL_H */
