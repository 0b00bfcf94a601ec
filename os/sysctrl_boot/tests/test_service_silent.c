/*
 * Test services that never send their own created notice: one returns at
 * once, the other sends a notice under a name that is not its own.
 */
#include "os_sysctrl_interface.h"

NUVI_API void *TestServiceSilentMain(void *arg)
{
    (void)arg;
    return NULL;
}

NUVI_API void *TestServiceWrongNameMain(void *arg)
{
    (void)arg;
    (void)OsCreateServiceNotify("IMPOSTOR", 1);
    return NULL;
}
