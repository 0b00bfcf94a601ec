/*
 * File names and platform constants of the configuration server. Each path
 * function prefixes its relative name with one of the two roots of the
 * customisation-path client, so no other part of the server spells a path.
 * Every function keeps a per-thread buffer: the message task and the update
 * task can ask for the same path at once without overwriting each other.
 */
#include <string.h>

#include "om_config_server_common.h"
#include "om_cust_util.h"
#include "secbnd.h"

/* A root (at most NUVI_OM_CUST_PATH_SIZE) plus the longest relative name. */
#define CONFIG_PATH_SIZE 256u

static const char kFile[] = "config_paths.c";

const char *NuviOmConfigGetDbLibraryName(void)
{
    return NUVI_OM_CONFIG_DB_LIBRARY_NAME;
}

char NuviOmConfigGetSplitChar(void)
{
    return NUVI_OM_CONFIG_SPLIT_CHAR;
}

bool NuviOmConfigSupportMkMultiDir(void)
{
    return false;
}

u32 NuviOmConfigGetDefaultDirMode(void)
{
    return NUVI_OM_CONFIG_DEFAULT_DIR_MODE;
}

static const char *BuildPath(char *buf, const char *root, const char *relative)
{
    if (root == NULL || root[0] == '\0') {
        return relative;
    }
    size_t len = strlen(root);
    const char *sep = (root[len - 1] == '/' || root[len - 1] == '\\') ? "" : "/";
    if (snprintf_s(buf, CONFIG_PATH_SIZE, CONFIG_PATH_SIZE - 1, "%s%s%s", root, sep, relative) < 0 ||
        strlen(buf) != len + strlen(sep) + strlen(relative)) {
        buf[0] = '\0';
        ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, "build path %s failed",
                        relative);
    }
    return buf;
}

#define CONFIG_PATH_FUNC(name, getRoot, relative)         \
    const char *name(void)                                \
    {                                                     \
        static __thread char buf[CONFIG_PATH_SIZE];       \
        return BuildPath(buf, getRoot(), relative);       \
    }

CONFIG_PATH_FUNC(NuviOmConfigGetDbPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_DB_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetDbBakPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_DB_BAK_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetDbVerifyPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_DB_VERIFY_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetUserBackupPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_USER_BACKUP_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetDbFolderPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_DB_FOLDER)
CONFIG_PATH_FUNC(NuviOmConfigGetResetSaveIpPath, NuviOmCustUtilGetStoragePath, NUVI_OM_CONFIG_RESET_SAVE_IP_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetDefaultConfigPath, NuviOmCustUtilGetCfgPath, NUVI_OM_CONFIG_DEFAULT_CONFIG_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetUpdateDataPath, NuviOmCustUtilGetCfgPath, NUVI_OM_CONFIG_UPDATE_DATA_FILE)
CONFIG_PATH_FUNC(NuviOmConfigGetCapabilityPath, NuviOmCustUtilGetCfgPath, NUVI_OM_CONFIG_CAPABILITY_FILE)

const char *NuviOmConfigGetExportCopyPath(void)
{
    static __thread char buf[CONFIG_PATH_SIZE];
    const char *root = NuviOmCustUtilGetStoragePath();
    if (root == NULL || root[0] == '\0') {
        return "";
    }
    return BuildPath(buf, root, NUVI_OM_CONFIG_EXPORT_COPY_FILE);
}
