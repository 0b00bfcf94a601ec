/*
 * What the message handlers ask of the manager for single keys: reads of
 * values, instance lists, subtrees and attributes; the checks of a write
 * (the item's own range check, then a custom checker); single and batch
 * writes with the notify lists they hand back; the hand-off of changed
 * items to the update task; watches; custom checkers; and the import of a
 * whole configuration text.
 *
 * Everything here runs on the message task, the only writer of item values
 * and notify lists. It takes m_itemLock just for the moment a value or a
 * list changes, so that other threads can snapshot the items consistently,
 * and never holds it across a custom check or a message send. The update
 * task gets copies of the changed items, taken under m_queueLock.
 */
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cassert>

#include "config_mgr.h"
#include "om_config_server_common.h"
#include "os_msg.h"
#include "secbnd.h"

namespace {

const char kFile[] = "config_access.cpp";

#define ACCESS_LOG(level, ...) ConfigModuleLog((level), kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define ACCESS_ERR(...) ACCESS_LOG(CONFIG_LOG_ERROR, __VA_ARGS__)
#define ACCESS_INFO(...) ACCESS_LOG(CONFIG_LOG_INFO, __VA_ARGS__)

// Log type of the general log used for change lines.
const u16 kSystemLogType = 1;
// Items with this many value entries or more are not imported.
const size_t kImportMaxValues = 501;
// Shown instead of the value of a secret in the change log.
const char kHiddenValue[] = "******";

CConfigInfo *FindItem(const ConfigItemMap &items, const std::string &name)
{
    auto it = items.find(name);
    return it == items.end() ? nullptr : it->second;
}

// True for items whose values must not appear in a log.
bool IsSecretItem(const CConfigInfo &item)
{
    return item.encrypted;
}

// The instance a resolved key names, or null.
VALUES *InstanceOf(const ConfigItemMap &items, const CinfoBrief &brief)
{
    CConfigInfo *item = FindItem(items, brief.key);
    if (item == nullptr || brief.index < 0 || static_cast<size_t>(brief.index) >= item->values.size()) {
        return nullptr;
    }
    return &item->values[static_cast<size_t>(brief.index)];
}

}  // namespace

// ---- reads ----

int nuvi_config_mgr::CalculateInvalidIndex(CinfoBrief brief, std::string key)
{
    CConfigInfo *item = FindItem(m_items, brief.key);
    if (item == nullptr) {
        ACCESS_ERR("InValid index to int failed, key %s", key.c_str());
        return -1;
    }
    if (item->count <= 1) {
        return 0;
    }
    size_t dot = key.rfind('.');
    std::string suffix = dot == std::string::npos ? key : key.substr(dot + 1);
    int index = 0;
    if (!String2Int(suffix, index)) {
        ACCESS_ERR("InValid index to int failed, key %s", key.c_str());
    }
    return index;
}

u32 nuvi_config_mgr::GetValue(std::string key, std::string &value, bool wantDefault)
{
    CinfoBrief brief(key, "", m_items);
    const VALUES *inst = InstanceOf(m_items, brief);
    if (inst == nullptr) {
        return CONFIG_INVALID_KEY;
    }
    value = wantDefault ? inst->defaultValue : inst->value;
    return CONFIG_OK;
}

u32 nuvi_config_mgr::GetValue(std::vector<std::pair<std::string, std::string>> &pairs, bool wantDefault)
{
    for (auto &pair : pairs) {
        u32 rc = GetValue(pair.first, pair.second, wantDefault);
        if (rc != CONFIG_OK) {
            return rc;
        }
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::GetValue(std::string key, std::vector<std::string> &values, bool wantDefault)
{
    values.clear();
    key = GetUpper(key);
    std::string shorter = key.empty() ? key : key.substr(0, key.size() - 1);
    CConfigInfo *item = FindItem(m_items, key);
    if (item == nullptr) {
        ACCESS_ERR("CONFIG_INVALID_KEY: %s,%s", key.c_str(), shorter.c_str());
        return CONFIG_INVALID_KEY;
    }
    if (item->values.size() == 1) {
        ACCESS_ERR("not instance key: %s,%s", key.c_str(), shorter.c_str());
        return CONFIG_INVALID_KEY;
    }
    for (const VALUES &v : item->values) {
        values.push_back(wantDefault ? v.defaultValue : v.value);
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::GetValue(std::string prefix, ConfigInstMap &items, bool wantDefault)
{
    items.clear();
    std::string upper = GetUpper(prefix);
    std::string p = upper + ".";
    for (auto it = m_items.lower_bound(p); it != m_items.end() && it->first.compare(0, p.size(), p) == 0; ++it) {
        const CConfigInfo *item = it->second;
        if (item == nullptr) {
            continue;
        }
        std::vector<std::pair<signed char, std::string>> list;
        if (item->values.size() == 1) {
            const VALUES &v = item->values[0];
            list.emplace_back(static_cast<signed char>(-1), wantDefault ? v.defaultValue : v.value);
        } else {
            for (size_t i = 0; i < item->values.size(); i++) {
                const VALUES &v = item->values[i];
                list.emplace_back(static_cast<signed char>(i), wantDefault ? v.defaultValue : v.value);
            }
        }
        items[it->first] = std::move(list);
    }
    if (items.empty()) {
        ACCESS_ERR("CONFIG_INVALID_KEY:  %s", upper.c_str());
        return CONFIG_INVALID_KEY;
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::GetEncrypted(std::string key, bool &encrypted)
{
    CinfoBrief brief(key, "", m_items);
    const CConfigInfo *item = FindItem(m_items, brief.key);
    if (item == nullptr) {
        return CONFIG_INVALID_KEY;
    }
    encrypted = item->encrypted;
    return CONFIG_OK;
}

u32 nuvi_config_mgr::CheckAttribute(std::string key, tagNuviOmConfigAttribute &attr)
{
    CinfoBrief brief(key, "", m_items);
    const CConfigInfo *item = FindItem(m_items, brief.key);
    if (item == nullptr) {
        return CONFIG_INVALID_KEY;
    }
    (void)memset_s(&attr, sizeof(attr), 0, sizeof(attr));
    attr.validCount = 1;
    attr.encrypted = item->encrypted ? 1u : 0u;
    if (item->count > 1) {
        attr.isInstance = 1;
        size_t n = std::min(static_cast<size_t>(item->count), item->values.size());
        for (size_t i = 0; i < n; i++) {
            if (item->values[i].defaultValue != item->values[i].value) {
                attr.validCount = static_cast<u32>(i + 1);
            }
        }
    }
    if (strcpy_s(attr.group, sizeof(attr.group), item->group.c_str()) != 0) {
        ACCESS_ERR("CheckAttribute: group of %s does not fit", brief.key.c_str());
        return CONFIG_RESOLVE_ERR;
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::Dkey2KeyIndex(std::string key, std::string &item, int &index)
{
    CinfoBrief brief(key, "", m_items);
    if (brief.index == -1) {
        ACCESS_ERR("bug: Dkey2KeyIndex: %s", key.c_str());
        return CONFIG_RESOLVE_ERR;
    }
    item = brief.key;
    index = brief.fullKey != brief.key ? brief.index : -1;
    return CONFIG_OK;
}

// ---- checks ----

bool nuvi_config_mgr::CheckItem(CinfoBrief brief)
{
    CConfigInfo *item = FindItem(m_items, brief.key);
    if (item == nullptr) {
        return false;
    }
    if (!item->HasCheck()) {
        return true;
    }
    return item->CheckValue(brief.value);
}

u32 nuvi_config_mgr::CheckValue(CinfoBrief brief)
{
    if (brief.index == -1) {
        ACCESS_ERR("checkValue,CONFIG_INVALID_KEY: %s", brief.key.c_str());
        return CONFIG_INVALID_KEY;
    }
    if (!CheckItem(brief)) {
        ACCESS_ERR("checkValue,CONFIG_INVALID_VALUE");
        return CONFIG_INVALID_VALUE;
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::SingleCheckValue(std::string key, std::string value, CinfoBrief &brief)
{
    (void)key;
    (void)value;
    u32 rc = CheckValue(brief);
    if (rc == CONFIG_OK) {
        rc = CustomCheck(brief);
    }
    if (rc != CONFIG_OK) {
        return rc;
    }
    const CConfigInfo *item = FindItem(m_items, brief.key);
    if (item != nullptr && item->access == E_RW_READONLY) {
        return CONFIG_READ_ONLY;
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::InstanceCheckValue(std::map<std::string, std::string> items, std::vector<CinfoBrief> &valid,
                                        bool lenient)
{
    for (const auto &kv : items) {
        CinfoBrief brief(kv.first, kv.second, m_items);
        u32 rc = CheckValue(brief);
        if (rc != CONFIG_OK) {
            if (!lenient) {
                return rc;
            }
            continue;
        }
        rc = CustomCheck(brief);
        if (rc != CONFIG_OK) {
            if (!lenient) {
                return rc;
            }
            ConfigLog(CONFIG_LOG_ERROR, kSystemLogType, kFile, (u8)(sizeof(kFile) - 1), __LINE__,
                      "Configuration has changed failed, configName:%s", brief.key.c_str());
            continue;
        }
        const CConfigInfo *item = FindItem(m_items, brief.key);
        if (item != nullptr && item->access == E_RW_READONLY) {
            if (!lenient) {
                return CONFIG_READ_ONLY;
            }
            continue;
        }
        valid.push_back(brief);
    }
    return CONFIG_OK;
}

// ---- writes ----

u32 nuvi_config_mgr::SetValue(std::string key, std::string value, std::vector<std::string> &notifyModules)
{
    assert(OnMsgTask());  // the only writer of item values
    CinfoBrief brief(key, value, m_items);
    u32 rc = SingleCheckValue(key, value, brief);
    if (rc != CONFIG_OK) {
        return rc;
    }
    notifyModules.clear();
    CConfigInfo *item = FindItem(m_items, brief.key);
    VALUES *inst = InstanceOf(m_items, brief);
    if (item == nullptr || inst == nullptr) {
        return CONFIG_INVALID_KEY;
    }
    if (inst->value == value) {
        return CONFIG_OK;
    }
    {
        std::lock_guard<std::mutex> lock(m_itemLock);
        inst->value = value;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_changedItems[brief.key] = item;
    }
    notifyModules.assign(item->notifyModules.begin(), item->notifyModules.end());
    ConfigSendMsgToThread();
    return CONFIG_OK;
}

u32 nuvi_config_mgr::SetValue(std::map<std::string, std::string> items, ConfigNotifyMap &notifications, bool lenient)
{
    std::vector<CinfoBrief> valid;
    u32 rc = InstanceCheckValue(std::move(items), valid, lenient);
    if (rc != CONFIG_OK) {
        return rc;
    }
    notifications.clear();
    for (const CinfoBrief &brief : valid) {
        const VALUES *inst = InstanceOf(m_items, brief);
        if (inst != nullptr && inst->value != brief.value) {
            SetValue(brief, notifications);
        }
    }
    ConfigSendMsgToThread();
    return CONFIG_OK;
}

void nuvi_config_mgr::SetValue(CinfoBrief brief, ConfigNotifyMap &notifications)
{
    assert(OnMsgTask());  // the only writer of item values
    CConfigInfo *item = FindItem(m_items, brief.key);
    VALUES *inst = InstanceOf(m_items, brief);
    if (item == nullptr || inst == nullptr) {
        ACCESS_ERR("SetValue: %s does not resolve", brief.fullKey.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_itemLock);
        inst->value = brief.value;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_changedItems[brief.key] = item;
    }
    for (const std::string &module : item->notifyModules) {
        notifications[module].emplace_back(brief.fullKey, brief.value);
    }
}

void nuvi_config_mgr::ConfigSendMsgToThread()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return;
    }
    {
        // Copies by value: the update task never reads the live items.
        std::lock_guard<std::mutex> lock(m_queueLock);
        ConfigItemCopies copies;
        for (const auto &kv : m_changedItems) {
            if (kv.second != nullptr) {
                copies.emplace(kv.first, *kv.second);
            }
        }
        m_changedItems.clear();
        m_updateQueue.push(std::move(copies));
    }
    u32 rc = ConfigAsynSendMsgtoThread(0, nullptr, 0, nullptr, 0, CONFIG_UPDATE_TASK);
    if (rc != 0) {
        ACCESS_ERR("ConfigAsynSendMsgtoThread failed, ret : %d", (int)rc);
    }
}

u32 nuvi_config_mgr::Restore(ConfigNotifyMap &notifications)
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    std::map<std::string, std::string> rows;
    if (!ParseCsv(NuviOmConfigGetUserBackupPath(), rows)) {
        return CONFIG_NO_BACKUP;
    }
    return SetValue(std::move(rows), notifications, true);
}

// ---- watches ----

u32 nuvi_config_mgr::Watch(std::string key, std::string module)
{
    std::string m = GetUpper(module);
    if (m_modules.find(m) == m_modules.end()) {
        ACCESS_ERR("watch: module invalid : %s", m.c_str());
        return CONFIG_INVALID_MODULE;
    }
    std::set<std::string> names = GetKeys(key);
    if (names.empty()) {
        ACCESS_ERR("watch: key invalid : %s", key.c_str());
        return CONFIG_INVALID_KEY;
    }
    std::lock_guard<std::mutex> lock(m_itemLock);
    for (const std::string &name : names) {
        CConfigInfo *item = FindItem(m_items, name);
        if (item != nullptr) {
            item->notifyModules.insert(m);
        }
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::Unwatch(std::string key, std::string module)
{
    std::string m = GetUpper(module);
    if (m_modules.find(m) == m_modules.end()) {
        return CONFIG_INVALID_MODULE;
    }
    std::set<std::string> names = GetKeys(key);
    if (names.empty()) {
        return CONFIG_INVALID_KEY;
    }
    std::lock_guard<std::mutex> lock(m_itemLock);
    for (const std::string &name : names) {
        CConfigInfo *item = FindItem(m_items, name);
        if (item != nullptr) {
            item->notifyModules.erase(m);
        }
    }
    return CONFIG_OK;
}

// ---- custom checkers ----

u32 nuvi_config_mgr::RegCustomChecker(const tagNuviOmConfigKey &key, const ConfigCheckerMsg &checker)
{
    std::string name(key.name, strnlen(key.name, sizeof(key.name)));
    std::string k = GetUpper(name);
    auto it = m_checkers.find(k);
    if (it != m_checkers.end()) {
        ACCESS_ERR("configKey belongs to some checker, proc name : %s", it->second.procName.c_str());
        return CONFIG_OK;
    }
    m_checkers.emplace(k, checker);
    ACCESS_INFO("configKey [%s] add checker, proc name : [%s]", k.c_str(), checker.procName.c_str());
    return CONFIG_OK;
}

u32 nuvi_config_mgr::CustomCheck(const CinfoBrief &brief)
{
    auto it = m_checkers.find(brief.key);
    if (it == m_checkers.end()) {
        return CONFIG_OK;
    }
    // A guarded key is refused whenever its checker cannot give a verdict.
    const ConfigCheckerMsg &checker = it->second;
    NuviOmConfigItem record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    if (strcpy_s(record.key.name, sizeof(record.key.name), brief.key.c_str()) != 0 ||
        strcpy_s(record.value.text, sizeof(record.value.text), brief.value.c_str()) != 0) {
        ACCESS_ERR("Custom Checks, record of %s cannot be built", brief.key.c_str());
        return CONFIG_CHECKER_UNREACHABLE;
    }
    u32 payloadLen = 0;
    void *payload = PackageData(checker.procName, &record, sizeof(record), payloadLen);
    if (payload == nullptr) {
        ACCESS_ERR("Custom Checks, payload of %s cannot be built", brief.key.c_str());
        return CONFIG_CHECKER_UNREACHABLE;
    }
    TagMsgBlock msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    if (strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), checker.procName.c_str()) != 0 ||
        strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), checker.taskName.c_str()) != 0) {
        ACCESS_ERR("Custom Checks, checker of %s cannot be addressed", brief.key.c_str());
        free(payload);
        return CONFIG_CHECKER_UNREACHABLE;
    }
    msg.msgId = CONFIG_CHECK_MSG_ID;
    msg.recvCpuId = 0;
    (void)ConvertMsgData(&msg, payload, payloadLen);

    TagMsgBlock *resp = nullptr;
    u32 rc = OsMsgSynSend(&msg, &resp, CONFIG_CHECK_TIMEOUT_MS);
    free(payload);
    if (rc != 0) {
        ACCESS_ERR("Custom Checks, OsMsgSynSend fail, ret = %d", (int)rc);
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return CONFIG_CHECKER_UNREACHABLE;
    }
    if (resp == nullptr || resp->data == nullptr || resp->dataLen < sizeof(u32)) {
        ACCESS_ERR("Custom Checks, no verdict for %s", brief.key.c_str());
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return CONFIG_CHECKER_UNREACHABLE;
    }
    u32 verdict = 0;
    (void)memcpy_s(&verdict, sizeof(verdict), resp->data, sizeof(verdict));
    (void)OsMsgSynRespFree(resp);
    ACCESS_INFO("config %s custom check result : %d", brief.key.c_str(), (int)verdict);
    return verdict;
}

// ---- import ----

u32 nuvi_config_mgr::ImportFile(const char *text, ConfigNotifyMap &notifications)
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    CConfigXml *xml = m_xml != nullptr ? m_xml : CConfigXml::GetInstance();
    if (xml == nullptr) {
        ACCESS_ERR("ImportFile failed: no reader");
        return CONFIG_XML_LOAD_FAILED;
    }
    ConfigItemMap parsed;
    std::string version;
    u32 rc = text == nullptr ? CONFIG_XML_NOT_WELL_FORMED : xml->ParseCfgFile(text, version, parsed);
    if (rc != CONFIG_XML_OK) {
        ConfigLog(CONFIG_LOG_ERROR, kSystemLogType, kFile, (u8)(sizeof(kFile) - 1), __LINE__, "ImportFile failed: %d",
                  (int)rc);
        ConfigFreeItems(parsed);
        return rc;
    }
    std::map<std::string, std::string> changes;
    for (const auto &kv : parsed) {
        const std::string &name = kv.first;
        const CConfigInfo *item = kv.second;
        if (item == nullptr) {
            continue;
        }
        size_t n = item->values.size();
        if (n >= kImportMaxValues) {
            ACCESS_ERR("ImportFile config value size is invalid,this key:%s value size: %u.", name.c_str(), (u32)n);
            continue;
        }
        std::string special;
        if (IsNeedSpecialHandle(name, special, parsed)) {
            changes.emplace(name, special);
            continue;
        }
        if (m_nonExportable.count(name) != 0) {
            continue;
        }
        bool restore = IsRestoreDefaultValue(name, parsed);
        for (size_t i = 0; i < n; i++) {
            std::string v = item->values[i].value;
            if (restore) {
                (void)GetValue(name, v, true);
            }
            changes.emplace(n == 1 ? name : name + "." + std::to_string(i), v);
        }
    }
    ConfigFreeItems(parsed);
    return CheckImportChange(std::move(changes), notifications);
}

u32 nuvi_config_mgr::CheckImportChange(std::map<std::string, std::string> changes, ConfigNotifyMap &notifications)
{
    std::vector<CinfoBrief> valid;
    (void)InstanceCheckValue(std::move(changes), valid, true);
    for (const CinfoBrief &brief : valid) {
        const CConfigInfo *item = FindItem(m_items, brief.key);
        const VALUES *inst = InstanceOf(m_items, brief);
        if (item == nullptr || inst == nullptr || inst->value == brief.value) {
            continue;
        }
        ConfigLog(CONFIG_LOG_INFO, kSystemLogType, kFile, (u8)(sizeof(kFile) - 1), __LINE__,
                  "Configuration has changed, configName:%s, configValue:%s.", brief.fullKey.c_str(),
                  IsSecretItem(*item) ? kHiddenValue : brief.value.c_str());
        SetValue(brief, notifications);
    }
    ConfigSendMsgToThread();
    return CONFIG_OK;
}
