/*
 * Permission hooks: the public functions forward to their Adapt twins, which
 * alone ask the platform.
 */
#include "os_permission.h"

#include <unistd.h>

u32 OsCheckPackagesValidByUidAdapt(u32 uid, const char **packages, u32 count)
{
    (void)packages;
    (void)count;
    return (uid == 0 || uid == (u32)getuid()) ? OS_PERMISSION_GRANTED : OS_PERMISSION_REFUSED;
}

u32 OsCheckPackagesValidByUid(u32 uid, const char **packages, u32 count)
{
    return OsCheckPackagesValidByUidAdapt(uid, packages, count);
}

u32 OsCheckPermissionAdapt(u32 uid, const char *permission)
{
    (void)uid;
    (void)permission;
    return OS_PERMISSION_GRANTED;
}

u32 OsCheckPermission(u32 uid, const char *permission) { return OsCheckPermissionAdapt(uid, permission); }
