/*
 * The language write through the configuration client. The client library
 * is bound when the process has it loaded (every service that writes
 * configuration links it); without it the write fails with 1.
 */
#include "om_devm_client.h"

#include <stddef.h>

#include "om_devm_internal.h"
#include "om_log_client.h"
#include "secbnd.h"

#define DEVM_LOG(level, ...) \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, __FILE__, (u8)sizeof(__FILE__), __LINE__, __VA_ARGS__)

extern u32 NuviOmConfigcopyStr2Key(DevmConfigKey *key, const char *text) __attribute__((weak));
extern u32 NuviOmConfigsetIntValue(DevmConfigVal *val, long long value) __attribute__((weak));
extern u32 NuviOmConfigStringSet(DevmConfigItem *item) __attribute__((weak));

u32 DevmClientSaveIntConfig(const char *key, i32 value)
{
    if (NuviOmConfigcopyStr2Key == NULL || NuviOmConfigsetIntValue == NULL || NuviOmConfigStringSet == NULL) {
        DEVM_LOG(NUVI_OM_LOG_LEVEL_ERROR, "Set item to config failed, ret:%u.", NUVI_DEVM_ERR);
        return NUVI_DEVM_ERR;
    }
    DevmConfigItem item;
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    u32 ret = NuviOmConfigcopyStr2Key(&item.key, key);
    if (ret != 0) {
        DEVM_LOG(NUVI_OM_LOG_LEVEL_ERROR, "Set item to key of config failed, ret:%d.", (int)ret);
        return ret;
    }
    ret = NuviOmConfigsetIntValue(&item.val, value);
    if (ret != 0) {
        DEVM_LOG(NUVI_OM_LOG_LEVEL_ERROR, "Set item to value of config failed, ret:%d.", (int)ret);
        return ret;
    }
    ret = NuviOmConfigStringSet(&item);
    if (ret != 0) {
        DEVM_LOG(NUVI_OM_LOG_LEVEL_ERROR, "Set item to config failed, ret:%u.", ret);
    }
    return ret;
}
