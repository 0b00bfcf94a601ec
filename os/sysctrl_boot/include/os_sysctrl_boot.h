/*
 * Service boot. Called once at start-up with the configuration root: starts
 * the timer engines and the message system under the process name
 * "sysctrl", registers the service controller's task "sysctrl", reads the
 * signed boot file "<root>/os/bootfile", and starts the listed services one
 * after another, each task main on a detached thread of its own, waiting up
 * to 5 seconds for each service's created notice.
 *
 * Boot file: one service per line, fields separated by spaces, tabs or
 * carriage returns: service name (1..15 characters, the name the service
 * notifies under), library base name (no "/"; "<name>.so" is loaded from the
 * folder that holds this library), task main symbol, type (1..6), priority.
 * Status codes are those of os_sysctrl_interface.h.
 */
#ifndef OS_SYSCTRL_BOOT_H
#define OS_SYSCTRL_BOOT_H

#include "nuvi_base.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

NUVI_EXTERN_C_BEGIN

#define OS_SYSCTRL_BOOT_FILE "/os/bootfile"   /* under the configuration root */
#define OS_SYSCTRL_PATH_MAX 256u              /* boot file path and root length */
#define OS_SYSCTRL_LINE_MAX 510u              /* characters of one boot file line */
#define OS_SYSCTRL_LIB_NAME_MAX 255u          /* "<library>.so" */
#define OS_SYSCTRL_TYPE_MIN 1
#define OS_SYSCTRL_TYPE_MAX 6
#define OS_SYSCTRL_NOTIFY_WAIT_MS 5000u       /* wait for one service's created notice */
#define OS_SYSCTRL_BOOT_FAILED 1u             /* missing or unusable boot file, verifier start-up */
#define OS_SYSCTRL_STOP_TIMEOUT 2u            /* a stopped service's task main did not return in time */

/* Controller states while a service starts. */
#define OS_SYSCTRL_STAT_WAITING 1u
#define OS_SYSCTRL_STAT_CREATED 2u

/*
 * Boots once; a later call switches the OS log recording on and returns 0.
 * cfgRootLen is the root's length (at most 256), handed to the verifier.
 * 0 also when a service did not report in time.
 */
NUVI_API u32 OsSysctrlSystemBoot(const char *cfgRoot, u32 cfgRootLen);
/*
 * Ends the service name that the boot started: its logical process's main
 * task is removed, and the call waits up to timeoutMs for the service's task
 * main to return (its end runs there). 0 when it returned or the boot runs
 * no such service, OS_SYSCTRL_STOP_TIMEOUT when it still runs.
 */
NUVI_API u32 OsSysctrlStopService(const char *name, u32 timeoutMs);
/* Switches the OS log recording off; 0. */
NUVI_API u32 OsSysctrlSystemUninit(void);

/* Steps of the boot. */
NUVI_API u32 SysctrlInit(void);
NUVI_API u32 SysctrParseBootFile(const char *path);
NUVI_API u32 SysctrStartStaticService(void);
/* Loads "<library>.so" from this library's folder and resolves symbol; null
 * on failure. bootFilePath is not used. */
NUVI_API OsTaskEntry SysctrlGetTaskMain(const char *bootFilePath, const char *library, const char *symbol);
/* Handler of the controller's task. */
NUVI_API u32 SysctrlMsgHandle(const TagMsgBlock *block);
/* The created notice: ends the current wait when it comes from the service awaited. */
NUVI_API u32 SysctrlProcCreateNotify(const TagMsgBlock *block);

/* Monotonic clock in milliseconds. */
NUVI_API u64 OSGetTimestampMs(void);

/* Controller operations that do nothing on this platform; each returns 0. */
NUVI_API u32 SysctrlGetPcbInfo(void);
NUVI_API u32 SysctrlSignalChildHandle(void);
NUVI_API u32 SysctrlServiceTimeout(void);
NUVI_API u32 SysctrlStartService(void);
NUVI_API u32 SysctrlStopService(void);
NUVI_API u32 SysctrlGetProcStat(void);
NUVI_API u32 SysctrlReboot(void);

NUVI_EXTERN_C_END

#endif /* OS_SYSCTRL_BOOT_H */
