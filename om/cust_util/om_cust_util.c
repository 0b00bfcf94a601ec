/*
 * Customisation paths: the two stored roots, guarded by one read-write
 * lock, and the handed-out copies in per-thread buffers. The roots are set
 * at start-up and read by every service thread afterwards; a set at any
 * later moment, or two threads reading at once, stays safe.
 */
#include "om_cust_util.h"

#include <string.h>

#include "om_log_client.h"
#include "os_file.h"
#include "os_lock.h"
#include "secbnd.h"

#define CUST_LOG(level, ...) \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, __FILE__, (u8)sizeof(__FILE__), __LINE__, __VA_ARGS__)

/* Guards s_cfgRoot and s_storageRoot. Never held while logging. */
static OsRwLock s_rootLock = PTHREAD_RWLOCK_INITIALIZER;
static char s_cfgRoot[NUVI_OM_CUST_PATH_SIZE];     /* guarded by s_rootLock */
static char s_storageRoot[NUVI_OM_CUST_PATH_SIZE]; /* guarded by s_rootLock */
/* The getters' out buffers: one per thread, so a caller's copy is never
 * overwritten by another thread's call. */
static __thread char s_cfgRootOut[NUVI_OM_CUST_PATH_SIZE];
static __thread char s_storageRootOut[NUVI_OM_CUST_PATH_SIZE];

static u32 SetRoot(char *root, const char *what, const char *path, u32 pathLen)
{
    CUST_LOG(NUVI_OM_LOG_LEVEL_INFO, "[DevmClient]set %s path[%u]", what, pathLen);
    if (path == NULL) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] Invalid para");
        return NUVI_OM_CUST_NULL_PATH;
    }
    if (pathLen > NUVI_OM_CUST_PATH_SIZE) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] Invalid pathLen");
        return NUVI_OM_CUST_REFUSED;
    }
    char resolved[NUVI_OM_CUST_PATH_SIZE] = {0};
    if (OsRelPath(path, resolved, (int)sizeof(resolved)) != 0) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] Invalid path");
        return NUVI_OM_CUST_REFUSED;
    }
    if (OsAccess(resolved, 0) != 0) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] file not exist");
        return NUVI_OM_CUST_REFUSED;
    }
    (void)OsRwLockWrLock(&s_rootLock);
    int rc = strncpy_s(root, NUVI_OM_CUST_PATH_SIZE, resolved, strlen(resolved));
    (void)OsRwLockUnLock(&s_rootLock);
    if (rc != EOK) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] strcpy failed");
        return NUVI_OM_CUST_REFUSED;
    }
    return NUVI_OM_CUST_OK;
}

static const char *GetRoot(char *out, const char *root)
{
    (void)OsRwLockRdLock(&s_rootLock);
    int rc = strncpy_s(out, NUVI_OM_CUST_PATH_SIZE, root, strlen(root));
    (void)OsRwLockUnLock(&s_rootLock);
    if (rc != EOK) {
        CUST_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[DevmClient] strcpy failed");
        return NULL;
    }
    return out;
}

u32 NuviOmCustUtilSetCfgPath(const char *path, u32 pathLen)
{
    return SetRoot(s_cfgRoot, "resource", path, pathLen);
}

u32 NuviOmCustUtilSetStoragePath(const char *path, u32 pathLen)
{
    return SetRoot(s_storageRoot, "storage", path, pathLen);
}

const char *NuviOmCustUtilGetCfgPath(void)
{
    return GetRoot(s_cfgRootOut, s_cfgRoot);
}

const char *NuviOmCustUtilGetStoragePath(void)
{
    return GetRoot(s_storageRootOut, s_storageRoot);
}
