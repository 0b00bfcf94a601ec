/*
 * The configuration client's source compiled into its fuzz target, with two
 * entries to its internals: the client task's handler and the module table,
 * which the library keeps to itself. Nothing else is changed.
 */
#include "../om/config_client/config_client.c"

u32 FuzzConfigClientHandle(TagMsgBlock *msg)
{
    return NuviOmMsgProcess(msg);
}

/* Registers a module in the table as NuviOmConfigInit would, with the given
 * callbacks, without starting the client task or telling the server. */
u32 FuzzConfigClientRegister(const char *module, const char *proc, NuviOmConfigNotifyFunc notify,
                             NuviOmConfigCheckFunc checker)
{
    ModuleInfo info = CreateModuleInfo(module, 0, proc, NUVI_OM_CONFIG_CLIENT_TASK, NUVI_OM_CONFIG_CLIENT_TASK);
    u32 rc = AssignSlot(&info);
    if (rc != 0) {
        return rc;
    }
    char upper[NUVI_OM_CONFIG_NAME_SIZE];
    rc = UpperName(module, upper);
    if (rc != 0) {
        return rc;
    }
    OsMutexLock(&g_tableLock);
    ModuleSlot *slot = FindModuleLocked(upper);
    if (slot != NULL) {
        slot->notify = notify;
        slot->checker = checker;
    }
    OsMutexUnLock(&g_tableLock);
    return slot != NULL ? 0u : NUVI_OM_CONFIG_NOT_FOUND;
}
