/* Shared inside the device-management client only. */
#ifndef OM_DEVM_INTERNAL_H
#define OM_DEVM_INTERNAL_H

#include "nuvi_base.h"

/* Configuration item as the configuration client takes it (1160 bytes). */
typedef struct {
    char name[128];
    u8 len;
} DevmConfigKey;

typedef struct {
    char text[1024];
    u32 len;
} DevmConfigVal;

typedef struct {
    DevmConfigKey key;
    DevmConfigVal val;
} DevmConfigItem;

NUVI_STATIC_ASSERT(sizeof(DevmConfigKey) == 129, "key is 129 bytes");
NUVI_STATIC_ASSERT(sizeof(DevmConfigVal) == 1028, "value is 1028 bytes");
NUVI_STATIC_ASSERT(sizeof(DevmConfigItem) == 1160, "item is 1160 bytes");

#endif /* OM_DEVM_INTERNAL_H */
