/*
 * Share settings inner controller: maps each ShareConfigId onto its
 * configuration key and reads or writes the text value through the
 * configuration client, which serialises the requests.
 */
#include "pontivar_inner_controller.h"

#include <cstring>

#include "nuvi_om_config.h"
#include "pontivar_sdk_log.h"

// Keeps six settings reachable by id, with the controller object itself serving as the id-to-key
// table. The first GetInstance call builds the object, which fills the table and then opens the
// configuration client. Reads and writes then take the same route: look the key up, copy it into a
// zeroed item, and make one client call. The first step that fails logs its code and ends the
// operation with an empty text or -1.
PontivarInnerController *PontivarInnerController::instance_ = nullptr;

PontivarInnerController *PontivarInnerController::GetInstance()
{
    if (instance_ == nullptr) {
        instance_ = new PontivarInnerController();
    }
    return instance_;
}

PontivarInnerController::PontivarInnerController()
{
    emplace(SHARE_CONFIG_LANGUAGE, "share.language");
    emplace(SHARE_CONFIG_CLOSE_BUTTON, "share.close.button");
    emplace(SHARE_CONFIG_HIDE_WINDOW, "share.hide.window");
    emplace(SHARE_CONFIG_HARD_ACCELERATE, "share.dataHardAccelerate");
    emplace(SHARE_CONFIG_CURSOR_CHOICE, "share.cursorChoice");
    emplace(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, "AUDIO.ULTRASOUND_FIND_SWITCH");

    // A failed init is only logged and not retried, since the instance stays in place; later reads
    // then give an empty text and writes give -1.
    u32 ret = NuviOmConfigInit(0, PONTIVAR_INNER_CONFIG_PROC, PONTIVAR_INNER_CONFIG_MODULE);
    if (ret == 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "config init succ");
    } else {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "[NuviOmDiagTaskEntry]inti config client error, ret:%d", (int)ret);
    }
}

// The returned pointer refers into the table and stays valid because no entry changes after
// construction. An id such as 6 or -1 finds no entry and gives null, so both callers stop before
// they contact the service.
const std::string *PontivarInnerController::KeyOf(ShareConfigId id) const
{
    auto it = find(static_cast<int>(id));
    if (it == end()) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "config id not support");
        return nullptr;
    }
    return &it->second;
}

// A stored empty text and a failure look the same to the caller; only the log tells them apart.
std::string PontivarInnerController::GetShareConfig(ShareConfigId id)
{
    const std::string *key = KeyOf(id);
    if (key == nullptr) {
        return std::string();
    }
    NuviOmConfigItem item;
    memset(&item, 0, sizeof(item));
    u32 ret = NuviOmConfigcopyStr2Key(&item.key, key->c_str());
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NuviOmConfigcopyStr2Key ret = %d", (int)ret);
        return std::string();
    }
    ret = NuviOmConfigStringGet(&item);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NuviOmConfigStringGet ret = %d", (int)ret);
        return std::string();
    }
    /* The server's answer fills the field; never read past it. */
    return std::string(item.value.text, strnlen(item.value.text, sizeof(item.value.text)));
}

int PontivarInnerController::SetShareConfig(ShareConfigId id, std::string value)
{
    const std::string *key = KeyOf(id);
    if (key == nullptr) {
        return -1;
    }
    NuviOmConfigItem item;
    memset(&item, 0, sizeof(item));
    u32 ret = NuviOmConfigcopyStr2Key(&item.key, key->c_str());
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NuviOmConfigcopyStr2Key ret = %d", (int)ret);
        return -1;
    }
    // Length is checked here, before any request: 1024 characters fail at this step, whereas a
    // short but out-of-range "7" for the close button is refused by the set call below.
    ret = NuviOmConfigcopyStr2Val(&item.value, value.c_str());
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NuviOmConfigcopyStr2Val ret = %d", (int)ret);
        return -1;
    }
    ret = NuviOmConfigStringSet(&item);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NuviOmConfigStringSet ret = %d", (int)ret);
        return -1;
    }
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "config[%s] set succ", key->c_str());
    return 0;
}
