/*
 * Process supervision hooks: nothing supervises processes on this platform,
 * so registration and heartbeats are accepted and dropped.
 */
#include "os_monitor_interface.h"

#include <string.h>

#define NAME_LEN 16u

static int NameOk(const char *name) { return name != NULL && name[0] != '\0' && strnlen(name, NAME_LEN) < NAME_LEN; }

u32 OsMonitorProReg(const char *name, u32 timeoutMs)
{
    (void)timeoutMs;
    return NameOk(name) ? OS_MONITOR_OK : OS_MONITOR_ERR_PARAM;
}

u32 OsMonitorProUnreg(const char *name) { return NameOk(name) ? OS_MONITOR_OK : OS_MONITOR_ERR_PARAM; }

u32 OsMonitorProActivate(const char *name) { return NameOk(name) ? OS_MONITOR_OK : OS_MONITOR_ERR_PARAM; }

u32 OsMonitorProSupervised(void) { return 0; }
