/*
 * Payload wrapping shared by the configuration client and server. Payloads
 * up to the inline limit travel in the message; a longer one is copied into
 * a named shared block whose name travels instead (flag word 1). The block
 * belongs to the receiver, which maps it by name and releases it.
 */
#include <string.h>
#include <sys/mman.h>

#include "config_internal.h"
#include "secbnd.h"

static const char *g_procName;
/* Name of the block last wrapped; per thread, so that concurrent senders of
 * one process never overwrite each other's name before their send. */
static _Thread_local char g_sharedMem[OS_SHAREMEM_FULL_NAME_LEN];

void SetProcName(const char *name)
{
    g_procName = name;
}

u32 ConvertData(TagMsgBlock *msg, void **data, u32 *length)
{
    if (msg == NULL || data == NULL || length == NULL) {
        CFG_ERR("ConvertData param is null");
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    if (*length <= NUVI_OM_CONFIG_INLINE_MAX) {
        msg->flag = NUVI_OM_CONFIG_FLAG_INLINE;
        return 0;
    }
    OsSharememReq req;
    (void)memset(&req, 0, sizeof(req));
    errno_t rc = strcpy_s(req.name, sizeof(req.name), g_procName != NULL ? g_procName : "");
    if (rc != 0 || req.name[0] == '\0') {
        CFG_ERR("ConvertData proc name unset or too long, %d", (int)rc);
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    req.size = *length;
    OsShmInfo info;
    (void)memset(&info, 0, sizeof(info));
    int st = OsSharememCreate(&req, &info);
    if (st != 0) {
        CFG_ERR("OsSharememCreate failed, %d", st);
        return (u32)st;
    }
    rc = memcpy_s(info.address, info.size, *data, *length);
    if (rc == 0) {
        rc = strcpy_s(g_sharedMem, sizeof(g_sharedMem), info.name);
    }
    if (rc != 0) {
        CFG_ERR("ConvertData copy failed, %d", (int)rc);
        (void)OsSharememFree(&info);
        return (u32)rc;
    }
    /* The receiver maps the block by name; the sender's own mapping is not
     * needed any more and would otherwise stay for the life of the process. */
    (void)munmap(info.address, info.size);
    msg->flag = NUVI_OM_CONFIG_FLAG_SHARED;
    *data = g_sharedMem;
    *length = (u32)strlen(g_sharedMem) + 1;
    return 0;
}

u32 ConvertMsgData(TagMsgBlock *msg, void *data, u32 length)
{
    if (msg == NULL) {
        return 0;
    }
    msg->flag = NUVI_OM_CONFIG_FLAG_INLINE;
    if (length > NUVI_OM_CONFIG_INLINE_MAX) {
        /* A block that cannot be made leaves the payload inline; the message
         * system then refuses the send. */
        (void)ConvertData(msg, &data, &length);
    }
    msg->data = data;
    msg->dataLen = length;
    return 0;
}

void ResMsg(TagMsgBlock *msg, void *data, u32 length, u32 *sendStatus)
{
    if (msg == NULL || data == NULL) {
        CFG_ERR("ResMsg param is null");
        return;
    }
    msg->flag = NUVI_OM_CONFIG_FLAG_INLINE;
    if (length > NUVI_OM_CONFIG_INLINE_MAX) {
        (void)ConvertData(msg, &data, &length);
    }
    u32 st = OsMsgSynSendResp(msg, data, length);
    if (sendStatus != NULL) {
        *sendStatus = st;
    }
}

/* A block name as ConvertData makes it: "<base>_ashmem#<unique>", with a
 * non-empty base, no path characters, NUL-terminated where the length says. */
static bool BlockNameValid(const char *name, u32 length)
{
    if (length < 2 || length > OS_SHAREMEM_FULL_NAME_LEN || name[length - 1] != '\0' ||
        strlen(name) != length - 1) {
        return false;
    }
    const char *mark = strstr(name, OS_SHAREMEM_NAME_MARK);
    if (mark == NULL || mark == name || mark[sizeof(OS_SHAREMEM_NAME_MARK) - 1] == '\0') {
        return false;
    }
    return strchr(name, '/') == NULL;
}

u32 GetMsgData(const TagMsgBlock *msg, OsShmInfo *descriptor)
{
    if (msg == NULL || descriptor == NULL) {
        CFG_ERR("GetMsgData param is null");
        return 0;
    }
    (void)memset(descriptor, 0, sizeof(*descriptor));
    if (msg->flag == NUVI_OM_CONFIG_FLAG_INLINE) {
        descriptor->address = msg->data;
        descriptor->size = msg->dataLen;
        return 0;
    }
    const char *name = (const char *)msg->data;
    if (name == NULL || !BlockNameValid(name, msg->dataLen)) {
        CFG_ERR("GetMsgData bad block name, len %u", msg->dataLen);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    OsShmInfo mapped;
    (void)memset(&mapped, 0, sizeof(mapped));
    int st = OsSharememGetHandle(name, &mapped);
    if (st != 0) {
        CFG_ERR("OsSharememGetHandle failed, %d", st);
        return st > 0 ? (u32)st : NUVI_OM_CONFIG_NO_MEM;
    }
    /* Only a block larger than the inline limit is a wrapped payload (and is
     * released by FreeMsgData); any other region is left to its owner. */
    if (mapped.size <= NUVI_OM_CONFIG_INLINE_MAX) {
        CFG_ERR("GetMsgData block too small, %u", mapped.size);
        (void)munmap(mapped.address, mapped.size);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    errno_t rc = strcpy_s(mapped.name, sizeof(mapped.name), name);
    if (rc != 0) {
        (void)munmap(mapped.address, mapped.size);
        return (u32)rc;
    }
    *descriptor = mapped;
    return 0;
}

u32 FreeMsgData(OsShmInfo *descriptor)
{
    /* An inline payload (no block name) belongs to the message system, even
     * one of the largest length it carries. */
    if (descriptor == NULL || descriptor->size <= NUVI_OM_CONFIG_INLINE_MAX || descriptor->name[0] == '\0') {
        return 0;
    }
    int st = OsSharememFree(descriptor);
    if (st != 0) {
        CFG_ERR("OsSharememFree failed, %d", st);
    }
    (void)memset(descriptor, 0, sizeof(*descriptor));
    return (u32)st;
}
