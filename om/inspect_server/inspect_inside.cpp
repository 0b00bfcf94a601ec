/*
 * The server's own inspection item "nuvi_om_get_log_dir", registered through
 * the engine client like any other service's item, and the handlers of the
 * file-transfer and slave requests, which this platform does not support.
 */
#include <stdlib.h>

#include "inspect_server_internal.h"
#include "om_inspect_engine_client.h"
#include "secbnd.h"

#define INSIDE_SRC "inspect_inside_linux"
#define INSIDE_CLIENT_NAME "inside_check"
#define INSIDE_LOG_DIR_NAME "/com.varnok.pontivar"
#define INSIDE_SYSLOG_DEFAULT "/var/log"

namespace {

/* The system-log root: NUVI_SYSLOG_ROOT when set and non-empty. */
std::string SyslogRoot()
{
    const char *root = getenv("NUVI_SYSLOG_ROOT");
    return root != nullptr && root[0] != '\0' ? std::string(root) : std::string(INSIDE_SYSLOG_DEFAULT);
}

u32 InspectGetLogDirHandler(const char *, u32, tagNuviOmInspectionResult *result)
{
    if (result == nullptr) {
        return 1;
    }
    if (strcpy_s(result->state, sizeof(result->state), INSPECT_STATE_TEXT_SUCCESS) != 0) {
        return 1;
    }
    std::string dir = SyslogRoot() + INSIDE_LOG_DIR_NAME;
    if (strcpy_s(result->text, sizeof(result->text), dir.c_str()) != 0) {
        return 1;
    }
    INSPECT_LOG(INSPECT_LEVEL_INFO, INSIDE_SRC, "get log dir diag success");
    return 0;
}

}  // namespace

u32 InitInspectInside(void)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, INSIDE_SRC, ">>> InitInspectInside \n");
    u32 ret = InspectClientInit(INSIDE_CLIENT_NAME);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, INSIDE_SRC, "Inside Inspect Init fail.");
        return ret;
    }
    NuviOmInspectItem item;
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    (void)strcpy_s(item.name, sizeof(item.name), INSPECT_INSIDE_ITEM_NAME);
    item.handler = InspectGetLogDirHandler;
    item.timeout = INSPECT_INSIDE_TIMEOUT_MS;
    ret = InspectRegHandler(&item, 1);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, INSIDE_SRC, "Reg Inside Inspect Init fail.\n");
    }
    return ret;
}

u32 InspectTransCreateFile(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

u32 InspectTransWriteFile(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

u32 InspectTransCloseFile(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

u32 InspectSlaveProcess(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

u32 InspectSlaveReadVersion(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}
