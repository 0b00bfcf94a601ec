/*
 * The configuration server's diagnosis item for the inspection service:
 * "nuvi_config_save_file" saves the current configuration into the diagnosis
 * folder, from which the inspection service collects it. Registered at start
 * and again whenever the inspection service restarts.
 */
#include <string.h>

#include "config_server_internal.h"
#include "om_config_server_common.h"
#include "om_inspect_client.h"
#include "secbnd.h"

namespace {

const char kFile[] = "config_inspect.cpp";

#define INSPECT_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define INSPECT_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const char kSuccess[] = "success";
const char kFail[] = "fail";

void SetState(tagNuviOmInspectionResult *result, const char *state)
{
    errno_t rc = memcpy_s(result->state, sizeof(result->state), state, strlen(state) + 1);
    if (rc != 0) {
        INSPECT_ERR("memcpy_s fail, errno = %d", (int)rc);
    }
}

u32 ConfigInspectSaveConfigFile(const char *, u32, tagNuviOmInspectionResult *result)
{
    if (result == nullptr) {
        INSPECT_ERR("inspectionMsg is null!");
        return 0;
    }
    errno_t rc = memcpy_s(result->state, sizeof(result->state), kSuccess, sizeof(kSuccess));
    if (rc != 0) {
        INSPECT_ERR("memcpy_s fail, errno = %d", (int)rc);
        return 0;
    }
    nuvi_config_mgr *mgr = nuvi_config_mgr::GetInstance();
    if (mgr == nullptr || mgr->SaveConfigFile() != 0) {
        INSPECT_ERR("Save config file error!");
        SetState(result, kFail);
    }
    INSPECT_INFO("Inspect the config file successfully.");
    return 0;
}

const NuviOmInspectItem g_inspectItem = { CONFIG_INSPECT_ITEM_NAME, ConfigInspectSaveConfigFile,
                                          CONFIG_INSPECT_ITEM_MODE };

}  // namespace

void ConfigInspectRegister()
{
    u32 rc = NuviOmInspectClientInit(CONFIG_INSPECT_CLIENT_NAME);
    if (rc != 0) {
        INSPECT_ERR("NuviOmInspectClientInit error:%d", (int)rc);
        return;
    }
    rc = NuviOmInspectRegHandler(&g_inspectItem, 1);
    if (rc != 0) {
        INSPECT_ERR("NuviOmInspectRegHandler error:%d", (int)rc);
        return;
    }
    INSPECT_INFO("ConfigInspectRegister OK");
}

void ConfigReinitInspect()
{
    INSPECT_INFO("ConfigReinitInspect");
    const char *const names[] = { CONFIG_INSPECT_ITEM_NAME };
    u32 rc = NuviOmInspectUnRegHandler(names, 1);
    if (rc != 0) {
        INSPECT_ERR("UnRegHandler error: %u", rc);
    }
    /* The inspection client's task "inspect_client" serves every service of
     * the program and its library never registers it again once it was
     * initialised, so it is kept; renewing the item is what the restarted
     * inspection server needs. */
    ConfigInspectRegister();
}
