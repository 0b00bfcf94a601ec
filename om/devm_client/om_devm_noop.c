/*
 * Device operations that have no meaning on this platform. Each ignores
 * its arguments, writes nothing and returns a fixed value, so that the
 * services calling them link and run unchanged.
 */
#include "om_devm_client.h"

#include <stddef.h>

#define DEFINE_ZERO(name) u32 name() { return 0; }
#define DEFINE_ONE(name) u32 name() { return 1; }
#define DEFINE_NULL(name) const char *name() { return NULL; }
#define DEFINE_VOID(name) void name() {}
#define DEFINE_CHECKED(name) i32 name(void *record) { return record == NULL ? -1 : 0; }

NUVI_DEVM_NOOP_ZERO(DEFINE_ZERO)
NUVI_DEVM_NOOP_ONE(DEFINE_ONE)
NUVI_DEVM_NOOP_NULL(DEFINE_NULL)
NUVI_DEVM_NOOP_VOID(DEFINE_VOID)
NUVI_DEVM_NOOP_CHECKED(DEFINE_CHECKED)
