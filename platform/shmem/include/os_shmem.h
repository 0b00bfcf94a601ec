/*
 * Named shared-memory regions. A creator asks for a region under a base
 * name; the library forms the region's full name "<base>_ashmem#<unique>"
 * and every other user maps the region by that full name. Regions are POSIX
 * shared-memory objects (mode 0600), so any process of the same user can map
 * them; a region lives until a user frees it.
 */
#ifndef OS_SHMEM_H
#define OS_SHMEM_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_SHAREMEM_BASE_NAME_LEN 32 /* base name field of a creation request, NUL included */
#define OS_SHAREMEM_FULL_NAME_LEN 96 /* full name field of OsShmInfo, NUL included */
/* Every full name holds this text right behind the base name. */
#define OS_SHAREMEM_NAME_MARK "_ashmem#"

/* Status values besides 0 (success). */
#define OS_SHAREMEM_NOT_FOUND 1     /* OsSharememGetHandle: no region of that name */
#define OS_SHAREMEM_ERR_PARAM (-1)  /* null argument, bad name or size */
#define OS_SHAREMEM_ERR_SYSTEM (-2) /* the system refused (open, size, map, unlink) */
#define OS_SHAREMEM_ERR_DENIED (-3) /* the installed check refused the region's owner */

/* Creation request: a NUL-terminated base name and the size in bytes. */
typedef struct {
    char name[OS_SHAREMEM_BASE_NAME_LEN];
    u32 size;
} OsSharememReq;
NUVI_STATIC_ASSERT(sizeof(OsSharememReq) == 36, "OsSharememReq is 36 bytes");

/* Descriptor of a region as mapped in the calling process. */
typedef struct {
    void *address;                         /* mapping in this process */
    u32 size;                              /* region size in bytes */
    char name[OS_SHAREMEM_FULL_NAME_LEN];  /* full name, NUL-terminated */
    u32 blockNumber;                       /* creator's serial of the region; 0 when mapped by name */
} OsShmInfo;
NUVI_STATIC_ASSERT(sizeof(OsShmInfo) == 112, "OsShmInfo is 112 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmInfo, size) == 8, "size at byte 8");
NUVI_STATIC_ASSERT(offsetof(OsShmInfo, name) == 12, "name at byte 12");
NUVI_STATIC_ASSERT(offsetof(OsShmInfo, blockNumber) == 108, "block number at byte 108");

/* Asked with the uid of a region's owner; true admits the region. */
typedef bool (*OsSharememCheckFunc)(u32 uid);

/*
 * Creates a zero-filled region of req->size bytes (1 or more) under the base
 * name req->name (NUL-terminated within its field, no "/" and no "..") and
 * maps it. 0 and a filled info, or a negative status with info->address null.
 */
NUVI_API int OsSharememCreate(const OsSharememReq *req, OsShmInfo *info);
/*
 * Maps the existing region of that full name. 0: found and mapped, info
 * filled; OS_SHAREMEM_NOT_FOUND: no such region; negative: an error,
 * OS_SHAREMEM_ERR_DENIED when the installed check refuses the region's owner.
 */
NUVI_API int OsSharememGetHandle(const char *fullName, OsShmInfo *info);
/*
 * Unmaps info's region from this process and releases its name, so nobody
 * can map it any more; mappings of other processes stay valid until they
 * end. A name already released by another user still counts as success.
 * 0, or a negative status.
 */
NUVI_API int OsSharememFree(OsShmInfo *info);
/*
 * Installs the peer check (null removes it). POSIX shared memory has no hook
 * at the moment another process maps a region, so the check is applied on
 * the mapping side: OsSharememGetHandle asks it with the uid that owns the
 * region and refuses the region when it answers false.
 */
NUVI_API void OsSharememSetCheckHandle(OsSharememCheckFunc check);

NUVI_EXTERN_C_END

#endif /* OS_SHMEM_H */
