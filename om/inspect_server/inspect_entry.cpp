/*
 * The server's program entry: the full task table, with the heartbeat task
 * and the system-log backup. Kept out of the shared core so that programs
 * linking the core keep their own main.
 */
#include "inspect_server_internal.h"

NUVI_API int main()
{
    (void)InitTimer();
    (void)OsMsgSetLogLevel(INSPECT_LEVEL_INFO);
    return (int)OsTaskRun(INSPECT_SERVER_PROC_NAME, g_inspectFullTasks, INSPECT_FULL_TASK_NUM);
}
