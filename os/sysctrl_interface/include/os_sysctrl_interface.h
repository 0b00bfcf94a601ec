/*
 * Task runner and service control interface.
 *
 * OsTaskRun turns a service's table of tasks into running threads inside the
 * one message system of the program: it registers the service's main task
 * (named like the service), starts one thread per table row and sends the
 * created notice that the service boot waits for before it starts the next
 * service. The other requests address the service controller, the task
 * "sysctrl" of process "sysctrl".
 *
 * Status codes 0x8001xxxx below are shared with the service boot; codes of
 * the message system (0x8002xxxx) and of the thread wrappers pass through.
 */
#ifndef OS_SYSCTRL_INTERFACE_H
#define OS_SYSCTRL_INTERFACE_H

#include <stddef.h>

#include "nuvi_base.h"
#include "os_msg.h"
#include "os_thread.h"

NUVI_EXTERN_C_BEGIN

/* ---- status codes ---- */
#define OS_SYSCTRL_OK 0u
#define OS_SYSCTRL_ERR_PARAM 0x80010001u      /* invalid parameter */
#define OS_SYSCTRL_ERR_NO_DATA 0x80010003u    /* no task table, or no response data */
#define OS_SYSCTRL_ERR_NOMEM 0x80010004u      /* allocation failure */
#define OS_SYSCTRL_ERR_TIMER 0x80010008u      /* timer start-up failure */
#define OS_SYSCTRL_ERR_BOOT_OPEN 0x8001000eu  /* boot file cannot be opened */
#define OS_SYSCTRL_ERR_BOOT_READ 0x8001000fu  /* boot file cannot be read or parsed */
#define OS_SYSCTRL_ERR_CTRL_TASK 0x80010019u  /* the controller's task cannot be registered or started */

/* ---- service control messages ---- */
#define OS_SYSCTRL_MSG_EXIT 0x200001u          /* exit request, to a runner's main task */
#define OS_SYSCTRL_MSG_START_SERVICE 0x200004u /* synchronous */
#define OS_SYSCTRL_MSG_STOP_SERVICE 0x200005u
#define OS_SYSCTRL_MSG_CREATED 0x200006u       /* the created notice */
#define OS_SYSCTRL_MSG_EXITED 0x200007u
#define OS_SYSCTRL_MSG_MONITOR_EVENT 0x200008u
#define OS_SYSCTRL_MSG_SERVICE_STATE 0x20000au /* synchronous */

/* ---- fixed names and limits ---- */
#define OS_SYSCTRL_NAME "sysctrl"              /* process and task of the controller */
#define OS_SYSCTRL_LOG_TAG "OS_SYSCTRL"
#define OS_SYSCTRL_NAME_LEN 16u                /* name fields, NUL included */
#define OS_SYSCTRL_VERSION "3.0.0.0"
#define OS_SYSCTRL_MAIN_TASK_DEPTH 256u        /* queue of a runner's main task */
#define OS_SYSCTRL_START_TIMEOUT_MS 30000u     /* OsStartService with time-out 0 */
#define OS_SYSCTRL_STATE_TIMEOUT_MS 10000u     /* OsGetServiceStat */
#define OS_SYSCTRL_DEBUG_TEXT_MAX 1024u        /* OsDebugLog text, NUL included */

/* Thread entry of a task; it receives a pointer to the task's own OsTaskInfo. */
typedef OsThreadEntry OsTaskEntry;

/*
 * One task of a service. A table of these is read, not copied, by OsTaskRun
 * and OsCreateTask and must outlive the threads.
 */
typedef struct {
    char name[OS_SYSCTRL_NAME_LEN]; /* 1..15 characters; also the task's queue name */
    u32 reserved;                   /* not read */
    u32 priority;                   /* 0: normal policy; else FIFO at this priority */
    u32 stackSize;                  /* bytes; 0: default */
    u32 depth;                      /* queue depth; 0: 1024 */
    OsMsgHandler handler;           /* null: the task gets no queue */
    OsTaskEntry entry;              /* runs the task, as a rule OsMsgTaskRoutineByName(name) */
} OsTaskInfo;

NUVI_STATIC_ASSERT(sizeof(OsTaskInfo) == 48, "OsTaskInfo is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, reserved) == 16, "reserved at 16");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, priority) == 20, "priority at 20");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, stackSize) == 24, "stackSize at 24");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, depth) == 28, "depth at 28");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, handler) == 32, "handler at 32");
NUVI_STATIC_ASSERT(offsetof(OsTaskInfo, entry) == 40, "entry at 40");

/* Payload of every service control message, 40 bytes. */
typedef struct {
    u32 value;                            /* sender's pid, event value, 0; in a response the result or state */
    char name[OS_SYSCTRL_NAME_LEN];       /* the service name */
    char nameAgain[OS_SYSCTRL_NAME_LEN];  /* the service name again */
    u32 param;                            /* time-out, success flag, event value, 0; in a start response the status */
} OsSysctrlMsg;

NUVI_STATIC_ASSERT(sizeof(OsSysctrlMsg) == 40, "OsSysctrlMsg is 40 bytes");
NUVI_STATIC_ASSERT(offsetof(OsSysctrlMsg, name) == 4, "name at 4");
NUVI_STATIC_ASSERT(offsetof(OsSysctrlMsg, nameAgain) == 20, "nameAgain at 20");
NUVI_STATIC_ASSERT(offsetof(OsSysctrlMsg, param) == 36, "param at 36");

/* Receives one debug text of this layer with its level (0..4). */
typedef void (*OsDebugFunc)(u32 level, const char *text);

/*
 * Runs the logical process procName: its main task, one thread per row of
 * tasks (null with count 0: the main task alone), then the created notice.
 * Returns only when the process ends or fails. A process named like the
 * message system ends with it (OsMsgMain); any other ends when its main task
 * is removed, or with the message system, and then sends the exited notice.
 * On its way out the runner removes the queues of its tasks and waits
 * (bounded) for their threads. On a failure the message system is ended
 * only when this call brought it up, and started tasks keep running.
 */
NUVI_API u32 OsTaskRun(const char *procName, const OsTaskInfo *tasks, int count);

/*
 * Registers and starts each task of the table, in order. 0x80010003 for a
 * null table or count 0, 0 for a negative count, 0x80010001 before anything
 * starts when a row is unusable or is named like the latest runner's process.
 * Tasks started before a failure keep running.
 */
NUVI_API u32 OsCreateTask(const OsTaskInfo *tasks, int count);

/* The created notice (message 0x200006 from name). */
NUVI_API u32 OsCreateServiceNotify(const char *name, u32 isSuccess);
/* The exited notice (message 0x200007 from name). */
NUVI_API u32 OsExitServiceNotify(const char *name);

/* Requests to the controller. *out gets the started service's value. */
NUVI_API u32 OsStartService(const char *self, const char *service, u32 *out, u32 timeoutMs);
NUVI_API u32 OsStopService(const char *self, const char *service);
NUVI_API u32 OsGetServiceStat(const char *self, const char *service, u32 *state);
NUVI_API u32 OsSysMonitorEventNotify(const char *name, u32 value);

/*
 * Zeroes the block and fills msgId, uid and pid; a non-null self becomes both
 * sender names, a non-null peer both receiver names.
 */
NUVI_API u32 OsSetMsgBlock(TagMsgBlock *block, const char *self, const char *peer, u32 msgId);

/* Copies OS_SYSCTRL_VERSION; len must be at least 8. */
NUVI_API u32 OsGetVersion(char *buf, u32 len);

/* The first function registered stays; a null one is refused. */
NUVI_API u32 OsRegDebugFunc(OsDebugFunc fn);
/* Formats "<FILE: name LINE:line> <LEVEL> " and the message for the registered function. */
NUVI_API void OsDebugLog(const char *file, u32 line, u32 level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* OS_SYSCTRL_INTERFACE_H */
