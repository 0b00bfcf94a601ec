/*
 * Debug-shell client without a shell: no state, no task, no thread. Command
 * tables, replies and traces handed in are dropped.
 */
#include "om_ssh_client.h"

#include <stddef.h>
#include <string.h>

u32 NuviOmSshInit(const char *name)
{
    if (name == NULL || strnlen(name, NUVI_SSH_NAME_MAX + 1) > NUVI_SSH_NAME_MAX) {
        return NUVI_SSH_ERR;
    }
    return NUVI_SSH_OK;
}

u32 NuviOmSshDeinit(void) { return NUVI_SSH_OK; }
u32 NuviOmSshGetVersion(void) { return 0; }
void NuviOmSshRegisterCmd() {}
void NuviOmSshSend() {}
u32 NuviOmSshRecv() { return 0; }
u32 NuviOmSshRecvPwd() { return 1; }
void NuviOmSshTracePrintf() {}
void NuviOmSshTraceSwitch() {}
void ClientSendCmdRegMsg() {}

u32 ClientMsgHandler(TagMsgBlock *msg)
{
    return msg == NULL ? NUVI_SSH_ERR : NUVI_SSH_OK;
}
