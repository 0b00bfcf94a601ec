/*
 * The configuration server's service entry: the service boot finds
 * NuviConfigTaskMain by name and runs it on a thread of its own; it runs the
 * logical process "omconfig" and returns only when that process ends.
 */
#ifndef OM_CONFIG_SERVER_H
#define OM_CONFIG_SERVER_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

NUVI_API void *NuviConfigTaskMain(void *arg);

NUVI_EXTERN_C_END

#endif /* OM_CONFIG_SERVER_H */
