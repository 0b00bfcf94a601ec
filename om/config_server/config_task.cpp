/* Filled in by its own step. */
#include "config_server_internal.h"

int StartConfigMain()
{
    return -1;
}
