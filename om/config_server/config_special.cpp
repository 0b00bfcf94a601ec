/*
 * The few keys of the device-management and web modules that the manager
 * treats outside the generic item rules: at start-up the IP settings kept
 * across a factory reset, the one-time switch of the web login session mode
 * and the random suffix of the access point's default name; on import the
 * access-point switch that falls back to its default and the port block
 * list joined from two values. Each rule names its keys; no other key is
 * touched.
 */
#include <string.h>

#include <string>

#include "config_mgr.h"
#include "nuvi_encrypt.h"
#include "om_config_server_common.h"
#include "secbnd.h"

bool IsApEnableRestore(std::string key, ConfigItemMap &items);
bool BlocklistSpecialHandle(std::string key, std::string &value, ConfigItemMap &items);

namespace {

const char kFile[] = "config_special.cpp";

#define SPECIAL_LOG(level, ...) ConfigModuleLog((level), kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define SPECIAL_ERR(...) SPECIAL_LOG(CONFIG_LOG_ERROR, __VA_ARGS__)
#define SPECIAL_INFO(...) SPECIAL_LOG(CONFIG_LOG_INFO, __VA_ARGS__)

// The random suffix of the access point's name is below this bound.
const u32 kRandomBound = 1000000;

using RestoreHandler = bool (*)(std::string key, ConfigItemMap &items);
using ValueHandler = bool (*)(std::string key, std::string &value, ConfigItemMap &items);

struct RestoreRule {
    const char *key;
    RestoreHandler handler;
};

struct ValueRule {
    const char *key;
    ValueHandler handler;
};

const RestoreRule kRestoreDefaultTable[] = {
    { CONFIG_KEY_AP_ENABLE, IsApEnableRestore },
};

const ValueRule kSpecialValueTable[] = {
    { CONFIG_KEY_BLOCKLIST, BlocklistSpecialHandle },
};

}  // namespace

bool IsApEnableRestore(std::string key, ConfigItemMap &items)
{
    (void)key;
    auto it = items.find(CONFIG_KEY_AP_SSID);
    if (it == items.end()) {
        SPECIAL_INFO("find no ssid");
        return false;
    }
    const CConfigInfo *ssid = it->second;
    if (ssid == nullptr) {
        SPECIAL_ERR("tmpInfo is null");
        return false;
    }
    if (ssid->values.empty() || ssid->values[0].value.empty()) {
        SPECIAL_INFO("input ssid is empty");
        return true;
    }
    nuvi_config_mgr *mgr = nuvi_config_mgr::GetInstance();
    if (mgr == nullptr) {
        SPECIAL_ERR("configMgr is null");
        return false;
    }
    std::string pwd;
    (void)mgr->GetValue(CONFIG_KEY_AP_PASSWORD, pwd, false);
    if (pwd.empty()) {
        SPECIAL_INFO("pwd is empty");
        return true;
    }
    return false;
}

bool BlocklistSpecialHandle(std::string key, std::string &value, ConfigItemMap &items)
{
    (void)key;
    auto it = items.find(CONFIG_KEY_BLOCKLIST);
    if (it == items.end()) {
        SPECIAL_INFO("find no blocklist");
        return false;
    }
    const CConfigInfo *list = it->second;
    if (list == nullptr) {
        SPECIAL_ERR("tmpInfo is null");
        return false;
    }
    // The list is kept in two values; with fewer, the missing part is empty.
    std::string joined;
    for (size_t i = 0; i < 2 && i < list->values.size(); i++) {
        joined += list->values[i].value;
    }
    value = joined;
    return true;
}

bool nuvi_config_mgr::InitCheckIp()
{
    std::string path = NuviOmConfigGetResetSaveIpPath();
    std::map<std::string, std::string> rows;
    if (!ParseCsv(path, rows)) {
        SPECIAL_ERR("parse RESET_SAVE_IP_PATH failed");
        return false;
    }
    for (const auto &kv : rows) {
        CinfoBrief brief(kv.first, kv.second, m_items);
        if (CheckValue(brief) != CONFIG_OK) {
            continue;
        }
        auto it = m_items.find(brief.key);
        if (it == m_items.end() || it->second == nullptr ||
            static_cast<size_t>(brief.index) >= it->second->values.size()) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_itemLock);
        it->second->values[static_cast<size_t>(brief.index)].value = kv.second;
    }
    SPECIAL_INFO("Reset factory restore ip info success");
    if (!NuviOmConfigDeleteFile(path)) {
        SPECIAL_ERR("delete RESET_SAVE_IP_PATH failed");
        return false;
    }
    return true;
}

bool nuvi_config_mgr::InitCheckWebLoginSession()
{
    std::string marker = ConfigMntRootPath(CONFIG_WEB_SESSION_MARKER);
    if (IsFileExist(marker)) {
        return true;
    }
    auto it = m_items.find(CONFIG_KEY_WEB_SESSION);
    if (it == m_items.end() || it->second == nullptr || it->second->values.empty()) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_itemLock);
        it->second->values[0].value = "1";
    }
    SPECIAL_INFO("Change web login session mode to compatible");
    if (!WriteFile(marker, "")) {
        SPECIAL_ERR("create web_session_mode.txt failed");
        return false;
    }
    return true;
}

void nuvi_config_mgr::InitChangeDefault()
{
    std::string name;
    if (GetValue(CONFIG_KEY_AP_SSID, name, true) != CONFIG_OK) {
        return;
    }
    std::string renamed;
    GenerateRandom(name, renamed);
    CinfoBrief brief(CONFIG_KEY_AP_SSID, renamed, m_items);
    auto it = m_items.find(brief.key);
    if (brief.index < 0 || it == m_items.end() || it->second == nullptr ||
        static_cast<size_t>(brief.index) >= it->second->values.size()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_itemLock);
    VALUES &inst = it->second->values[static_cast<size_t>(brief.index)];
    inst.defaultValue = renamed;
    if (!g_configDbFound) {
        inst.value = renamed;
    }
}

void nuvi_config_mgr::GenerateRandom(std::string prefix, std::string &out)
{
    u8 bytes[sizeof(u32)] = { 0 };
    (void)NUVI_CPYPT_RealRandom(bytes, sizeof(bytes));
    u32 number = 0;
    (void)memcpy_s(&number, sizeof(number), bytes, sizeof(bytes));
    out = prefix + "_" + std::to_string(number % kRandomBound);
}

bool nuvi_config_mgr::IsRestoreDefaultValue(std::string key, ConfigItemMap &items)
{
    for (const RestoreRule &rule : kRestoreDefaultTable) {
        if (key == rule.key) {
            return rule.handler(key, items);
        }
    }
    return false;
}

bool nuvi_config_mgr::IsNeedSpecialHandle(std::string key, std::string &value, ConfigItemMap &items)
{
    for (const ValueRule &rule : kSpecialValueTable) {
        if (key == rule.key) {
            return rule.handler(key, value, items);
        }
    }
    return false;
}
