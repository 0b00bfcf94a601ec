/* What the sources of the configuration client share; nobody else may use it. */
#ifndef CONFIG_INTERNAL_H
#define CONFIG_INTERNAL_H

#include "nuvi_om_config.h"
#include "om_log_client.h"

#define CFG_IFACE_FILE "nuvi_om_config_interface"
#define CFG_RECORD_FILE "nuvi_om_config"
#define CFG_COMMON_FILE "nuvi_om_config_common"

/* Client calls log through the storm-suppressed debug log. */
#define CFG_LOG(level, ...) \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, CFG_IFACE_FILE, (u8)(sizeof(CFG_IFACE_FILE) - 1), \
                            __LINE__, __VA_ARGS__)
#define CFG_ERR(...) CFG_LOG(NUVI_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define CFG_INFO(...) CFG_LOG(NUVI_OM_LOG_LEVEL_INFO, __VA_ARGS__)

/* Helper argument failures go to the general log, level 1, type 1. */
#define CFG_HELPER_LOG(file, ...) \
    NuviOmLogGeneralLogRecord(NUVI_OM_LOG_LEVEL_ERROR, NUVI_OM_LOG_TYPE_SYSTEM, (file), (u8)(sizeof(file) - 1), \
                              __LINE__, __VA_ARGS__)

#endif /* CONFIG_INTERNAL_H */
