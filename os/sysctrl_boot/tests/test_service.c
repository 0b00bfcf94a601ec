/*
 * A test service for the boot tests, built once per service name: its task
 * main runs the logical process TEST_SERVICE_NAME with one task,
 * TEST_SERVICE_NAME "_T", that answers every synchronous request with the
 * name of the boot entry it was started with. Once its process ended, the
 * task main waits TEST_SERVICE_END_MS (from the environment, none when
 * unset) and then writes the file "<TEST_SERVICE_END_DIR>/<name>", so a
 * test sees when the task main returns.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "os_msg.h"
#include "os_sysctrl_interface.h"

static const OsTaskInfo *g_bootEntry;

static u32 Handler(TagMsgBlock *block)
{
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        const char *name = g_bootEntry != NULL ? g_bootEntry->name : "";
        (void)OsMsgSynSendResp(block, name, (u32)strlen(name) + 1);
    }
    return 0;
}

static void *Routine(void *arg)
{
    (void)OsMsgTaskRoutineByName(((const OsTaskInfo *)arg)->name);
    return NULL;
}

static const OsTaskInfo g_tasks[] = {
    { TEST_SERVICE_NAME "_T", 0, 0, 0, 16, Handler, Routine },
};

NUVI_API void *TEST_SERVICE_MAIN(void *arg)
{
    g_bootEntry = (const OsTaskInfo *)arg;
    (void)OsTaskRun(TEST_SERVICE_NAME, g_tasks, 1);
    const char *ms = getenv("TEST_SERVICE_END_MS");
    const char *dir = getenv("TEST_SERVICE_END_DIR");
    if (ms != NULL) {
        long n = strtol(ms, NULL, 10);
        struct timespec hold = { n / 1000, (n % 1000) * 1000000L };
        (void)nanosleep(&hold, NULL);
    }
    if (dir != NULL) {
        char path[512];
        (void)snprintf(path, sizeof(path), "%s/%s", dir, TEST_SERVICE_NAME);
        FILE *f = fopen(path, "w");
        if (f != NULL) {
            (void)fclose(f);
        }
    }
    return NULL;
}
