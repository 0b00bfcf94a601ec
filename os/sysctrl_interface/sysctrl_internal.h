/*
 * Shared by the task runner and the service boot: their log macro and the
 * thread attributes of one task row.
 */
#ifndef SYSCTRL_INTERNAL_H
#define SYSCTRL_INTERNAL_H

#include <errno.h>
#include <pthread.h>
#include <sched.h>

#include "os_log.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"
#include "secbnd.h"

#define SYSCTRL_LOG(level, fmt, ...) \
    (void)OsLogPrintf((level), OS_SYSCTRL_LOG_TAG, "[%s][%d]:" fmt, __func__, __LINE__, ##__VA_ARGS__)

/* Prepares attr for one task row; on failure attr is left destroyed. */
static inline u32 SysctrlSetThreadAttr(pthread_attr_t *attr, const OsTaskInfo *task)
{
    int rc = OsPthreadAttrInit(attr);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "thread attr init fail ret = 0x%x", (u32)rc);
        return (u32)rc;
    }
    if (task->stackSize != 0) {
        rc = OsPthreadAttrSetStackSize(attr, task->stackSize);
        if (rc != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "thread attr set stacksize fail ret = 0x%x", (u32)rc);
            (void)OsPthreadAttrDestroy(attr);
            return (u32)rc;
        }
    }
    /*
     * A real-time row asks for its own scheduling; every other row keeps the
     * default inheritance and runs with its creator's scheduling.
     */
    if (task->priority != 0) {
        rc = pthread_attr_setinheritsched(attr, PTHREAD_EXPLICIT_SCHED);
        if (rc != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "thread attr set inheritsched fail ret = 0x%x", (u32)rc);
            (void)OsPthreadAttrDestroy(attr);
            return (u32)rc;
        }
    }
    rc = OsPthreadAttrSetSchedpolicy(attr, task->priority != 0 ? SCHED_FIFO : SCHED_OTHER);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "thread attr set taskpolicy fail ret = 0x%x", (u32)rc);
        (void)OsPthreadAttrDestroy(attr);
        return (u32)rc;
    }
    if (task->priority != 0) {
        struct sched_param param;
        (void)memset_s(&param, sizeof(param), 0, sizeof(param));
        param.sched_priority = (int)task->priority;
        rc = OsPthreadAttrSetSchedparam(attr, &param);
        if (rc != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "thread attr set schedparam fail ret = 0x%x", (u32)rc);
            (void)OsPthreadAttrDestroy(attr);
            return (u32)rc;
        }
    }
    return OS_SYSCTRL_OK;
}

/*
 * Runs fn(arg) on a detached thread with the attributes of one task row;
 * the row's name is logged on failure.
 */
static inline u32 SysctrlStartThreadAs(const OsTaskInfo *entry, OsTaskEntry fn, void *arg)
{
    pthread_attr_t attr;
    u32 ret = SysctrlSetThreadAttr(&attr, entry);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsSetThreadAttr fail ret = 0x%x", ret);
        return ret;
    }
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, &attr, fn, arg);
    if (rc == EPERM && entry->priority != 0) {
        /* Without the right to real-time scheduling the task runs as a normal one. */
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "task %s: no right to real-time priority %u, runs at normal priority",
                    entry->name, entry->priority);
        (void)OsPthreadAttrDestroy(&attr);
        OsTaskInfo normal = *entry;
        normal.priority = 0;
        ret = SysctrlSetThreadAttr(&attr, &normal);
        if (ret != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsSetThreadAttr fail ret = 0x%x", ret);
            return ret;
        }
        rc = OsPthreadCreate(&thread, &attr, fn, arg);
    }
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Create task thread fail ret = 0x%x", (u32)rc);
        (void)OsPthreadAttrDestroy(&attr);
        return (u32)rc;
    }
    rc = OsPthreadDetach(thread);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "detach task thread fail ret = 0x%x", (u32)rc);
    }
    rc = OsPthreadAttrDestroy(&attr);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "detach attr thread fail ret = 0x%x", (u32)rc);
        return (u32)rc;
    }
    return OS_SYSCTRL_OK;
}

/* Runs one task row's entry on a detached thread with the row as argument. */
static inline u32 SysctrlStartTaskThread(const OsTaskInfo *entry)
{
    return SysctrlStartThreadAs(entry, entry->entry, (void *)entry);
}

#endif /* SYSCTRL_INTERNAL_H */
