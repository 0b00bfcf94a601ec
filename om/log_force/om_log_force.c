/*
 * Forced log properties: written once, before the services that read them
 * start, so no lock guards the record.
 */
#include "om_log_force.h"

#include <string.h>

#include "os_file.h"
#include "secbnd.h"

NuviOmLogForceProperties g_config;
u8 g_isInitConfig;

u32 NuviOmLogForceSetProperties(const NuviOmLogForceProperties *properties)
{
    char canonical[NUVI_OM_LOG_FORCE_DIR_LEN];

    if (properties == NULL || properties->logDir[0] == '\0' || g_isInitConfig != 0) {
        return 1;
    }
    if (strnlen(properties->logDir, NUVI_OM_LOG_FORCE_DIR_LEN) >= NUVI_OM_LOG_FORCE_DIR_LEN) {
        return 1;
    }
    if (OsRelPath(properties->logDir, canonical, (int)sizeof(canonical)) != 0 || OsAccess(canonical, 0) != 0) {
        return 1;
    }
    if (memcpy_s(&g_config, sizeof(g_config), properties, sizeof(*properties)) != 0) {
        return 1;
    }
    if (g_config.logLevel == 0 && g_config.reserved1 == 0 && g_config.reserved2 == 0) {
        g_config.logLevel = NUVI_OM_LOG_FORCE_DEFAULT_LEVEL;
    }
    if (strcpy_s(g_config.logDir, sizeof(g_config.logDir), canonical) != 0) {
        return 1;
    }
    g_isInitConfig = 1;
    return 0;
}

u32 NuviOmLogForceGetProperties(NuviOmLogForceProperties *properties)
{
    if (properties == NULL) {
        return 2;
    }
    if (g_isInitConfig == 0) {
        return 1;
    }
    if (memcpy_s(properties, sizeof(*properties), &g_config, sizeof(g_config)) != 0) {
        return 1;
    }
    return 0;
}
