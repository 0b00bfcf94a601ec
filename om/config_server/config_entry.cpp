/*
 * Task main of the configuration server, found by name by the service boot.
 */
#include "config_server_internal.h"
#include "om_config_server.h"

void *NuviConfigTaskMain(void *)
{
    (void)StartConfigMain();
    return nullptr;
}
