/*
 * Message handlers of "MSG_TASK": the dispatcher checks the sender, unwraps
 * the payload and calls the handler of the message id; each handler checks
 * the request's size, forwards it to the manager, answers the requester and,
 * after a successful write, import or restore, notifies the watching modules
 * (after the answer, so the writer's call returns first).
 *
 * Everything runs on the "MSG_TASK" thread, one request at a time; the
 * module registry is touched nowhere else. Nothing here is exported.
 */
#include <string.h>
#include <unistd.h>

#include <cassert>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config_server_internal.h"
#include "config_xml.h"
#include "om_config_server_common.h"
#include "os_log.h"
#include "os_mem.h"
#include "secbnd.h"

std::map<std::string, ModuleInfo> g_moduleInfo;

bool ConfigOnMsgTask()
{
    return g_pMgr == nullptr || g_pMgr->OnMsgTask();
}

namespace {

const char kFile[] = "config_msg.cpp";

#define MSG_LEVEL_LOG(level, ...) ConfigModuleLog((level), kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define MSG_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define MSG_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const u32 kKeyRecord = sizeof(NuviOmConfigKey);   /* 129 */
const u32 kItemRecord = sizeof(NuviOmConfigItem); /* 1160 */
const u32 kNotifyNameSize = NUVI_OM_CONFIG_NAME_SIZE;
const u32 kStatusInvalidLen = NUVI_OM_CONFIG_INVALID_LEN; /* 15 */
const u32 kStatusNoAddress = NUVI_OM_CONFIG_NULL_PTR;     /* 16 */
const u32 kStatusNoMem = NUVI_OM_CONFIG_NO_MEM;           /* 14 */
const u32 kStatusNoModule = 8u;
const u32 kStatusHeaderFail = NUVI_OM_CONFIG_TASK_FAIL;   /* 18 */
const u32 kStatusCopyFail = NUVI_OM_CONFIG_NOT_FOUND;     /* 19 */
const char kVersion[] = NUVI_OM_CONFIG_VERSION;

/* ---- small helpers ---- */

/* The text at the start of a field of at most size bytes, never past it. */
std::string FieldText(const void *field, size_t size)
{
    const char *p = static_cast<const char *>(field);
    return std::string(p, strnlen(p, size));
}

std::string SenderProc(const TagMsgBlock *msg)
{
    return FieldText(msg->sendProcName, sizeof(msg->sendProcName));
}

void WipeString(std::string &s)
{
    if (!s.empty()) {
        (void)memset_s(&s[0], s.size(), 0, s.size());
    }
}

void WipeAndFree(void *p, size_t size)
{
    if (p != nullptr) {
        (void)memset_s(p, size, 0, size);
        (void)OsMemFree(p);
    }
}

bool WantsAnswer(const TagMsgBlock *msg)
{
    return msg->kind == OS_MSG_KIND_SYN_REQ;
}

void AnswerEmpty(TagMsgBlock *msg, int &sendStatus)
{
    if (WantsAnswer(msg)) {
        sendStatus = (int)OsMsgSynSendResp(msg, nullptr, 0);
    }
}

void AnswerData(TagMsgBlock *msg, const void *data, u32 length, int &sendStatus)
{
    if (WantsAnswer(msg)) {
        u32 st = 0;
        ResMsg(msg, const_cast<void *>(data), length, &st);
        sendStatus = (int)st;
    }
}

void AnswerStatus(TagMsgBlock *msg, u32 result, int &sendStatus)
{
    AnswerData(msg, &result, sizeof(result), sendStatus);
}

/* A data answer of a text with its NUL after success, else an empty answer. */
void AnswerText(TagMsgBlock *msg, u32 result, const std::string &text, int &sendStatus)
{
    if (result != 0) {
        AnswerEmpty(msg, sendStatus);
        return;
    }
    AnswerData(msg, text.c_str(), (u32)text.size() + 1, sendStatus);
}

/* A payload without address is answered at once; false stops the handler. */
bool MsgCheckNull(TagMsgBlock *msg, const OsShmInfo *data, int &sendStatus, u32 &result, bool dataAnswer)
{
    if (data->address != nullptr) {
        return true;
    }
    MSG_ERR("shmInfo->addr == nullptr");
    result = kStatusNoAddress;
    if (dataAnswer) {
        AnswerEmpty(msg, sendStatus);
    } else {
        AnswerStatus(msg, result, sendStatus);
    }
    return false;
}

const char *Base(const OsShmInfo *data)
{
    return static_cast<const char *>(data->address);
}

/* ---- forwarding onto the manager (internal twins of the client's C calls) ---- */

u32 NuviOmConfigWatch(std::string key, std::string module)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->Watch(key, module);
}

u32 NuviOmConfigUnwatch(std::string key, std::string module)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->Unwatch(key, module);
}

u32 NuviOmConfigStringGet(std::string key, std::string &value)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, value, false);
}

u32 NuviOmConfigStringGetDefault(std::string key, std::string &value)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, value, true);
}

u32 NuviOmConfigStringMget(std::vector<std::pair<std::string, std::string>> &pairs)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(pairs, false);
}

u32 NuviOmConfigStringMgetDefault(std::vector<std::pair<std::string, std::string>> &pairs)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(pairs, true);
}

u32 NuviOmConfigStringInstGet(std::string key, std::vector<std::string> &values)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, values, false);
}

u32 NuviOmConfigStringInstGetDefault(std::string key, std::vector<std::string> &values)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, values, true);
}

u32 NuviOmConfigGet(std::string key, ConfigInstMap &items)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, items, false);
}

u32 NuviOmConfigGetDefault(std::string key, ConfigInstMap &items)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->GetValue(key, items, true);
}

u32 NuviOmConfigGetAttribute(std::string key, tagNuviOmConfigAttribute &attribute)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->CheckAttribute(key, attribute);
}

u32 NuviOmConfigStringSet(NuviOmConfigItem item, std::vector<std::string> &modules)
{
    u32 rc = CONFIG_NOT_INIT;
    if (g_pMgr != nullptr) {
        std::string key = FieldText(item.key.name, sizeof(item.key.name));
        std::string value = FieldText(item.value.text, sizeof(item.value.text));
        rc = g_pMgr->SetValue(key, value, modules);
        WipeString(value);
    }
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    return rc;
}

u32 NuviOmConfigMset(ConfigValueMap &items, ConfigNotifyMap &notifications)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->SetValue(items, notifications, false);
}

u32 NuviOmConfigServerRegCustomChecker(const NuviOmConfigKey &key, const ConfigCheckerMsg &checker)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->RegCustomChecker(key, checker);
}

u32 NuviOmConfigImport(const char *text, ConfigNotifyMap &notifications)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->ImportFile(text, notifications);
}

u32 NuviOmConfigImportErr(std::string &text)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->ImportFileErr(text);
}

u32 NuviOmConfigExport(std::string &text)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->ExportFile(text);
}

u32 NuviOmConfigReset()
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->Reset();
}

u32 NuviOmConfigBackup()
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->BackUp();
}

u32 NuviOmConfigRecoverable()
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->Recoverable();
}

u32 NuviOmConfigRestore(ConfigNotifyMap &notifications)
{
    return g_pMgr == nullptr ? CONFIG_NOT_INIT : g_pMgr->Restore(notifications);
}

/* ---- handlers ---- */

void MsgInit(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    result = 0;
    sendStatus = 0;
    if (!MsgCheckNull(msg, data, sendStatus, result, false)) {
        return;
    }
    if (msg->dataLen < sizeof(ModuleInfo) || data->size != sizeof(ModuleInfo)) {
        return;
    }
    ModuleInfo info;
    (void)memcpy_s(&info, sizeof(info), data->address, sizeof(info));
    /* Names from the wire are used as texts: keep each inside its field. */
    info.name[sizeof(info.name) - 1] = '\0';
    info.procName[sizeof(info.procName) - 1] = '\0';
    info.taskName[sizeof(info.taskName) - 1] = '\0';
    info.taskNameAlias[sizeof(info.taskNameAlias) - 1] = '\0';
    std::string name = GetUpper(FieldText(info.name, sizeof(info.name)));
    assert(ConfigOnMsgTask());  // the registry has no lock
    (void)g_moduleInfo.emplace(name, info);
}

void MsgWatchUnwatch(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, false)) {
        return;
    }
    if (data->size < CONFIG_WATCH_MIN_LEN || data->size > CONFIG_WATCH_MAX_LEN) {
        MSG_ERR("NUVI_OM_CONFIG_WATCH, input len err:%zu", (size_t)data->size / kKeyRecord);
        result = kStatusInvalidLen;
    } else {
        std::string key = FieldText(Base(data), NUVI_OM_CONFIG_KEY_SIZE);
        std::string module = FieldText(Base(data) + offsetof(NuviOmConfigWatchReq, moduleName),
                                       data->size - offsetof(NuviOmConfigWatchReq, moduleName));
        result = msg->msgId == NUVI_OM_CONFIG_WATCH ? NuviOmConfigWatch(key, module) : NuviOmConfigUnwatch(key, module);
    }
    AnswerStatus(msg, result, sendStatus);
}

void MsgStrGet(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, true) || data->size <= NUVI_OM_CONFIG_KEY_SIZE) {
        return;
    }
    std::string key = FieldText(Base(data), NUVI_OM_CONFIG_KEY_SIZE);
    std::string value;
    result = msg->msgId == NUVI_OM_CONFIG_STRINGGET ? NuviOmConfigStringGet(key, value)
                                                    : NuviOmConfigStringGetDefault(key, value);
    AnswerText(msg, result, value, sendStatus);
    WipeString(value);
}


/* Zeroed value records filled from values; null (logged) on failure. The
 * caller wipes and frees them. */
NuviOmConfigVal *BuildValRecords(const std::vector<std::string> &values, const char *allocTag, const char *copyTag,
                                 u32 &result, u32 allocFailStatus)
{
    size_t bytes = values.size() * sizeof(NuviOmConfigVal);
    auto *records = static_cast<NuviOmConfigVal *>(OsMemMallocSetNull((u32)bytes));
    if (records == nullptr) {
        MSG_ERR("%s: OsMemMallocSetNull:%d failed", allocTag, (int)bytes);
        result = allocFailStatus;
        return nullptr;
    }
    for (size_t i = 0; i < values.size(); i++) {
        errno_t rc = memcpy_s(records[i].text, sizeof(records[i].text), values[i].c_str(), values[i].size() + 1);
        if (rc != 0) {
            MSG_ERR("%s:failed memcpy_s, %d", copyTag, (int)rc);
            WipeAndFree(records, bytes);
            return nullptr;
        }
        records[i].length = (u32)values[i].size();
    }
    return records;
}

void AnswerValRecords(TagMsgBlock *msg, std::vector<std::string> &values, const char *allocTag,
                      const char *copyTag, int &sendStatus, u32 &result, u32 allocFailStatus)
{
    NuviOmConfigVal *records = values.empty() ? nullptr
                                              : BuildValRecords(values, allocTag, copyTag, result, allocFailStatus);
    if (records == nullptr) {
        AnswerEmpty(msg, sendStatus);
    } else {
        size_t bytes = values.size() * sizeof(NuviOmConfigVal);
        AnswerData(msg, records, (u32)bytes, sendStatus);
        WipeAndFree(records, bytes);
    }
    for (std::string &v : values) {
        WipeString(v);
    }
}

void MsgStrMget(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, true) || data->size < kKeyRecord) {
        return;
    }
    u32 n = data->size / kKeyRecord;
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(n);
    for (u32 i = 0; i < n; i++) {
        pairs.emplace_back(FieldText(Base(data) + (size_t)kKeyRecord * i, NUVI_OM_CONFIG_KEY_SIZE), std::string());
    }
    result = msg->msgId == NUVI_OM_CONFIG_STRINGMGET ? NuviOmConfigStringMget(pairs)
                                                     : NuviOmConfigStringMgetDefault(pairs);
    if (result != 0) {
        AnswerEmpty(msg, sendStatus);
        return;
    }
    std::vector<std::string> values;
    values.reserve(pairs.size());
    for (auto &p : pairs) {
        values.push_back(std::move(p.second));
    }
    AnswerValRecords(msg, values, "NUVI_OM_CONFIG_STRINGMGET", "MsgStrMget", sendStatus, result, kStatusNoMem);
}

void MsgStrInsGet(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, true)) {
        return;
    }
    std::string key = FieldText(Base(data), data->size);
    std::vector<std::string> values;
    result = msg->msgId == NUVI_OM_CONFIG_STRINGINSGET ? NuviOmConfigStringInstGet(key, values)
                                                       : NuviOmConfigStringInstGetDefault(key, values);
    if (result != 0) {
        AnswerEmpty(msg, sendStatus);
        return;
    }
    AnswerValRecords(msg, values, "NUVI_OM_CONFIG_STRINGINSGET", "MsgStrInsGet", sendStatus, result,
                     kStatusNoAddress);
}

void MsgStrSet(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, false) || data->size < kItemRecord) {
        return;
    }
    NuviOmConfigItem item;
    (void)memcpy_s(&item, sizeof(item), data->address, sizeof(item));
    std::vector<std::string> modules;
    result = NuviOmConfigStringSet(item, modules);
    std::string sender = SenderProc(msg);
    MSG_INFO("MsgStrSet srcProcName[%s] key:[%s].", sender.c_str(),
             FieldText(item.key.name, sizeof(item.key.name)).c_str());
    AnswerStatus(msg, result, sendStatus);
    if (result == 0) {
        (void)Notify(&item, modules, GetModuleName(sender));
    }
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    (void)memset_s(data->address, data->size, 0, kItemRecord);
}

void MsgStrMInsSet(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, false) || data->size < kItemRecord) {
        return;
    }
    std::string sender = SenderProc(msg);
    u32 n = data->size / kItemRecord;
    ConfigValueMap items;
    for (u32 i = 0; i < n; i++) {
        const char *rec = Base(data) + (size_t)kItemRecord * i;
        std::string key = FieldText(rec, NUVI_OM_CONFIG_KEY_SIZE);
        std::string value = FieldText(rec + offsetof(NuviOmConfigItem, value), NUVI_OM_CONFIG_VAL_SIZE);
        (void)items.emplace(key, value);
        WipeString(value);
        MSG_INFO("MsgStrMInsSet srcProcName[%s] key:[%s].", sender.c_str(), key.c_str());
    }
    ConfigNotifyMap notifications;
    result = NuviOmConfigMset(items, notifications);
    AnswerStatus(msg, result, sendStatus);
    if (result == 0) {
        (void)Notify(notifications, GetModuleName(sender));
    }
    for (auto &kv : items) {
        WipeString(kv.second);
    }
    for (auto &m : notifications) {
        for (auto &kv : m.second) {
            WipeString(kv.second);
        }
    }
    (void)memset_s(data->address, data->size, 0, data->size);
}

void MsgGet(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, true) || data->size < kKeyRecord) {
        return;
    }
    std::string key = FieldText(Base(data), NUVI_OM_CONFIG_KEY_SIZE);
    ConfigInstMap items;
    result = msg->msgId == NUVI_OM_CONFIG_GET ? NuviOmConfigGet(key, items) : NuviOmConfigGetDefault(key, items);
    if (result != 0) {
        AnswerEmpty(msg, sendStatus);
        return;
    }
    size_t count = 0;
    for (const auto &kv : items) {
        count += kv.second.size();
    }
    size_t bytes = count * sizeof(NuviOmConfigItemWithIndex);
    auto *records = static_cast<NuviOmConfigItemWithIndex *>(count == 0 ? nullptr : OsMemMallocSetNull((u32)bytes));
    if (records == nullptr) {
        MSG_ERR("NUVI_OM_CONFIG_GET: OsMemMallocSetNull:%d failed", (int)bytes);
        result = kStatusNoMem;
        AnswerEmpty(msg, sendStatus);
        return;
    }
    size_t i = 0;
    bool copied = true;
    for (auto &kv : items) {
        for (auto &entry : kv.second) {
            NuviOmConfigItemWithIndex &r = records[i++];
            copied = copied && NuviOmConfigcopyStr2Key(&r.item.key, kv.first.c_str()) == 0 &&
                     NuviOmConfigcopyStr2Val(&r.item.value, entry.second.c_str()) == 0;
            /* The index travels in the lowest byte, the other three stay zero. */
            r.index = (u32)(u8)entry.first;
            WipeString(entry.second);
        }
    }
    if (!copied) {
        MSG_ERR("MsgGet:failed copy of %s", key.c_str());
        result = kStatusCopyFail;
        AnswerEmpty(msg, sendStatus);
    } else {
        AnswerData(msg, records, (u32)bytes, sendStatus);
    }
    WipeAndFree(records, bytes);
}

void MsgGetImportErr(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    std::string text;
    result = NuviOmConfigImportErr(text);
    if (result == 0) {
        MSG_INFO("NuviOmConfigImportErr errBuf:%s", text.c_str());
    }
    AnswerText(msg, result, text, sendStatus);
}

void MsgGetAttribute(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, true) || data->size <= NUVI_OM_CONFIG_KEY_SIZE) {
        return;
    }
    tagNuviOmConfigAttribute attribute;
    (void)memset_s(&attribute, sizeof(attribute), 0, sizeof(attribute));
    result = NuviOmConfigGetAttribute(FieldText(Base(data), NUVI_OM_CONFIG_KEY_SIZE), attribute);
    if (result != 0) {
        AnswerEmpty(msg, sendStatus);
        return;
    }
    AnswerData(msg, &attribute, sizeof(attribute), sendStatus);
}

void MsgGetVersion(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &)
{
    AnswerData(msg, kVersion, sizeof(kVersion), sendStatus);
}

void MsgRegChecker(TagMsgBlock *msg, OsShmInfo *data, int &, u32 &result)
{
    if (data->address == nullptr || data->size < CONFIG_CHECKER_MIN_LEN) {
        return;
    }
    NuviOmConfigKey first;
    (void)memcpy_s(&first, sizeof(first), data->address, sizeof(first));
    char procName[NUVI_OM_CONFIG_NAME_SIZE] = { 0 };
    errno_t rc = strcpy_s(procName, sizeof(procName), FieldText(first.name, sizeof(first.name)).c_str());
    if (rc != 0) {
        MSG_ERR("strcpy_s failed %u, len[%u]", (unsigned)rc, (unsigned)first.length);
        return;
    }
    ConfigCheckerMsg checker{ procName, FieldText(msg->sendTaskName, sizeof(msg->sendTaskName)) };
    u32 n = data->size / kKeyRecord;
    for (u32 i = 1; i < n; i++) {
        NuviOmConfigKey key;
        (void)memcpy_s(&key, sizeof(key), Base(data) + (size_t)kKeyRecord * i, sizeof(key));
        key.name[sizeof(key.name) - 1] = '\0';
        u32 rcReg = NuviOmConfigServerRegCustomChecker(key, checker);
        if (rcReg != 0) {
            result = rcReg;
        }
    }
}

void MsgImport(TagMsgBlock *msg, OsShmInfo *data, int &sendStatus, u32 &result)
{
    if (!MsgCheckNull(msg, data, sendStatus, result, false)) {
        return;
    }
    /* The document is read only up to the end of the payload. */
    std::string text = FieldText(data->address, data->size);
    ConfigNotifyMap notifications;
    result = NuviOmConfigImport(text.c_str(), notifications);
    AnswerStatus(msg, result, sendStatus);
    if (result == 0) {
        (void)Notify(notifications, GetModuleName(SenderProc(msg)));
    } else {
        MSG_ERR("MsgImport failed:%d", (int)result);
    }
    WipeString(text);
}

void MsgExport(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    std::string text;
    result = NuviOmConfigExport(text);
    AnswerText(msg, result, text, sendStatus);
    WipeString(text);
}

void MsgReset(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    result = NuviOmConfigReset();
    AnswerStatus(msg, result, sendStatus);
    if (result != 0) {
        MSG_ERR("NuviOmConfigReset failed:%d", (int)result);
    }
}

void MsgRecoverable(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    result = NuviOmConfigRecoverable();
    AnswerStatus(msg, result, sendStatus);
    if (result != 0) {
        MSG_ERR("NuviOmConfigRecoverable failed:%d", (int)result);
    }
}

void MsgBackup(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    result = NuviOmConfigBackup();
    if (NuviOmConfigGetIsUseDb()) {
        std::string folder = NuviOmConfigGetDbFolderPath();
        SyncFile(folder.c_str());
        (void)usleep(CONFIG_SYNC_PAUSE_MS * 1000u);
        SyncFile(folder.c_str());
    }
    AnswerStatus(msg, result, sendStatus);
    if (result != 0) {
        MSG_ERR("NuviOmConfigBackup failed:%d", (int)result);
    }
}

void MsgRestore(TagMsgBlock *msg, OsShmInfo *, int &sendStatus, u32 &result)
{
    ConfigNotifyMap notifications;
    result = NuviOmConfigRestore(notifications);
    AnswerStatus(msg, result, sendStatus);
    if (result == 0) {
        (void)Notify(notifications, GetModuleName(SenderProc(msg)));
    } else {
        MSG_ERR("NuviOmConfigRestore failed:%d", (int)result);
    }
}

const std::map<u32, ConfigMsgHandler> &HandlerTable()
{
    static const std::map<u32, ConfigMsgHandler> table = {
        { NUVI_OM_CONFIG_INIT, MsgInit },
        { NUVI_OM_CONFIG_WATCH, MsgWatchUnwatch },
        { NUVI_OM_CONFIG_UNWATCH, MsgWatchUnwatch },
        { NUVI_OM_CONFIG_IMPORT, MsgImport },
        { NUVI_OM_CONFIG_EXPORT, MsgExport },
        { NUVI_OM_CONFIG_RESET, MsgReset },
        { NUVI_OM_CONFIG_BACKUP, MsgBackup },
        { NUVI_OM_CONFIG_RESTORE, MsgRestore },
        { NUVI_OM_CONFIG_RECOVERABLE, MsgRecoverable },
        { NUVI_OM_CONFIG_STRINGGET, MsgStrGet },
        { NUVI_OM_CONFIG_STRINGGETDEFAULT, MsgStrGet },
        { NUVI_OM_CONFIG_STRINGMGET, MsgStrMget },
        { NUVI_OM_CONFIG_STRINGMGETDEFAULT, MsgStrMget },
        { NUVI_OM_CONFIG_STRINGINSGET, MsgStrInsGet },
        { NUVI_OM_CONFIG_STRINGINSGETDEFAULT, MsgStrInsGet },
        { NUVI_OM_CONFIG_STRINGSET, MsgStrSet },
        { NUVI_OM_CONFIG_STRINGMSET, MsgStrMInsSet },
        { NUVI_OM_CONFIG_SETCOLLECTIONS, MsgStrMInsSet },
        { NUVI_OM_CONFIG_GET, MsgGet },
        { NUVI_OM_CONFIG_GETDEFAULT, MsgGet },
        { NUVI_OM_CONFIG_GETIMPORTERR, MsgGetImportErr },
        { NUVI_OM_CONFIG_GETATTRIBUTE, MsgGetAttribute },
        { NUVI_OM_CONFIG_GETVERSION, MsgGetVersion },
        { NUVI_OM_CONFIG_REGCHECKER, MsgRegChecker },
    };
    return table;
}

/* Sends one prepared notification payload to a module; the send status. */
int SendNotification(const std::string &module, void *payload, u32 length, bool single, const char *key)
{
    TagMsgBlock msg;
    u32 rc = InitNotifyMsgBlock(&msg, module, payload, length);
    if (rc != 0) {
        return (int)rc;
    }
    u32 st = OsMsgAsynSend(&msg);
    if (st != 0) {
        MSG_ERR("%d,%s,%s", (int)msg.sendCpuId, msg.sendProcName, msg.sendTaskName);
        MSG_ERR("%d,%s,%s", (int)msg.recvCpuId, msg.recvProcName, msg.recvTaskName);
        MSG_ERR("notify sendMsg failed(module:%s) : %d", module.c_str(), (int)st);
    } else if (single) {
        MSG_INFO("Notify single change key: %s, msg to %s", key, module.c_str());
    } else {
        MSG_INFO("config change msg to %s", module.c_str());
    }
    return (int)st;
}

}  // namespace

// ---- dispatcher ----

u32 NuviOmMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        MSG_ERR("msg is NULL");
        return kStatusInvalidLen;
    }
    if (!ConfigCheckPackagesValidByUid(msg->uid)) {
        MSG_ERR("Check srcProcName[%s] uid:[%d] msgId:[%d], permission denied.", SenderProc(msg).c_str(),
                (int)msg->uid, (int)msg->msgId);
        return kStatusInvalidLen;
    }
    OsShmInfo data;
    (void)memset_s(&data, sizeof(data), 0, sizeof(data));
    if (GetMsgData(msg, &data) != 0) {
        return kStatusNoMem;
    }
    int sendStatus = 0;
    u32 result = 0;
    if (msg->msgId == CONFIG_REREGISTER_CMD_ID) {
        NuviOmCmdRegister();
    } else {
        const auto &table = HandlerTable();
        auto it = table.find(msg->msgId);
        if (it != table.end()) {
            it->second(msg, &data, sendStatus, result);
        }
    }
    (void)FreeMsgData(&data);
    if (sendStatus != 0 || result != 0) {
        // A service reading keys that do not exist meets this for each of
        // them at once (each key is logged by the store): one line a
        // second with the count.
        OS_LOG_REPEATED(MSG_LEVEL_LOG, CONFIG_LOG_ERROR, "id:%d ;Msgret: %d; ret : %d", (int)msg->msgId, sendStatus,
                        (int)result);
        return (u32)sendStatus;
    }
    return 0;
}

// ---- module registry and notifications ----

std::string GetModuleName(const std::string &procName)
{
    assert(ConfigOnMsgTask());
    for (const auto &kv : g_moduleInfo) {
        if (FieldText(kv.second.procName, sizeof(kv.second.procName)) == procName) {
            MSG_INFO("getMoudleName: %s", kv.first.c_str());
            return kv.first;
        }
    }
    return "";
}

u32 Item2Index(NuviOmConfigItemWithIndex &out, const NuviOmConfigItem &item)
{
    (void)memset_s(&out, sizeof(out), 0, sizeof(out));
    (void)NuviOmConfigcopyVal(&out.item.value, &item.value);
    std::string key = FieldText(item.key.name, sizeof(item.key.name));
    std::string name;
    int index = -1;
    if (g_pMgr == nullptr || g_pMgr->Dkey2KeyIndex(key, name, index) != 0) {
        MSG_ERR("Item2Index:%s", key.c_str());
        return kStatusInvalidLen;
    }
    (void)NuviOmConfigcopyStr2Key(&out.item.key, name.c_str());
    out.index = (u32)index;
    return 0;
}

u32 InitMsgBlock(TagMsgBlock *msg, u32 msgId, const std::string &moduleName, void *data, u32 length)
{
    assert(ConfigOnMsgTask());
    (void)memset_s(msg, sizeof(*msg), 0, sizeof(*msg));
    auto it = g_moduleInfo.find(moduleName);
    if (it == g_moduleInfo.end()) {
        MSG_ERR("cannot find the module: %s", moduleName.c_str());
        MSG_ERR("g_moduleInfo :");
        for (const auto &kv : g_moduleInfo) {
            MSG_ERR("%s, ", kv.first.c_str());
        }
        return kStatusNoModule;
    }
    const ModuleInfo &info = it->second;
    msg->msgId = msgId;
    msg->sendCpuId = (u32)g_cpuId;
    errno_t rc = memcpy_s(msg->sendProcName, sizeof(msg->sendProcName), CONFIG_SERVER_PROC, sizeof(CONFIG_SERVER_PROC));
    if (rc != 0) {
        MSG_ERR("InitMsgBlock memcpy_s failed:msg->sendProcName %d", (int)rc);
        return kStatusHeaderFail;
    }
    rc = memcpy_s(msg->sendTaskName, sizeof(msg->sendTaskName), CONFIG_MSG_TASK, sizeof(CONFIG_MSG_TASK));
    if (rc != 0) {
        MSG_ERR("InitMsgBlock memcpy_s failed:msg->sendTaskName %d", (int)rc);
        return kStatusHeaderFail;
    }
    msg->recvCpuId = (u32)info.cpuId;
    rc = memcpy_s(msg->recvProcName, sizeof(msg->recvProcName), info.procName, sizeof(info.procName));
    if (rc != 0) {
        MSG_ERR("InitMsgBlock memcpy_s failed:msg->recvProcName %d", (int)rc);
        return kStatusHeaderFail;
    }
    rc = memcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), info.taskName, sizeof(info.taskName));
    if (rc != 0) {
        MSG_ERR("InitMsgBlock memcpy_s failed:msg->recvTaskName %d", (int)rc);
        return kStatusHeaderFail;
    }
    (void)ConvertMsgData(msg, data, length);
    return 0;
}

u32 InitNotifyMsgBlock(TagMsgBlock *msg, const std::string &moduleName, void *data, u32 length)
{
    return InitMsgBlock(msg, NUVI_OM_CONFIG_NOTIFY, moduleName, data, length);
}

int Notify(const NuviOmConfigItem *item, const std::vector<std::string> &modules, const std::string &senderModule)
{
    if (item == nullptr) {
        MSG_ERR("Notify failed, param is null");
        return (int)kStatusHeaderFail;
    }
    if (modules.empty()) {
        return 0;
    }
    NuviOmConfigItem copy = *item;
    NuviOmConfigItemWithIndex record;
    u32 rc = Item2Index(record, copy);
    (void)memset_s(&copy, sizeof(copy), 0, sizeof(copy));
    if (rc != 0) {
        MSG_ERR("Item2Index : %s", FieldText(item->key.name, sizeof(item->key.name)).c_str());
        return (int)rc;
    }
    int status = 0;
    for (const std::string &module : modules) {
        if (module == senderModule) {
            continue;
        }
        u32 outLen = 0;
        void *packed = g_pMgr->PackageData(module, &record, sizeof(record), outLen);
        if (packed == nullptr) {
            MSG_ERR("PackageData failed");
            continue;
        }
        status = SendNotification(module, packed, outLen, true, record.item.key.name);
        (void)memset_s(packed, outLen, 0, outLen);
        free(packed);
    }
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    return status;
}

int Notify(const ConfigNotifyMap &notifications, const std::string &senderModule)
{
    int status = 0;
    for (const auto &entry : notifications) {
        const std::string &module = entry.first;
        if (module == senderModule || entry.second.empty()) {
            continue;
        }
        size_t n = entry.second.size();
        size_t bytes = n * sizeof(NuviOmConfigItemWithIndex);
        auto *records = static_cast<NuviOmConfigItemWithIndex *>(OsMemMallocSetNull((u32)bytes));
        if (records == nullptr) {
            MSG_ERR("Notify: OsMemMallocSetNull:%d failed", (int)bytes);
            return (int)kStatusNoMem;
        }
        for (size_t i = 0; i < n; i++) {
            const auto &pair = entry.second[i];
            NuviOmConfigItem item;
            (void)memset_s(&item, sizeof(item), 0, sizeof(item));
            errno_t rc = strcpy_s(item.key.name, sizeof(item.key.name), pair.first.c_str());
            if (rc != 0) {
                MSG_ERR("Notify:failed msg->data, %d", (int)rc);
            }
            item.key.length = (u8)strnlen(item.key.name, sizeof(item.key.name));
            rc = strcpy_s(item.value.text, sizeof(item.value.text), pair.second.c_str());
            if (rc != 0) {
                MSG_ERR("Notify:failed msg->data, %d", (int)rc);
                WipeAndFree(records, bytes);
                return (int)kStatusCopyFail;
            }
            item.value.length = (u32)pair.second.size();
            MSG_INFO("Notify item.key.buf: %s", item.key.name);
            u32 conv = Item2Index(records[i], item);
            (void)memset_s(&item, sizeof(item), 0, sizeof(item));
            if (conv != 0) {
                WipeAndFree(records, bytes);
                return (int)kStatusInvalidLen;
            }
        }
        u32 outLen = 0;
        void *packed = g_pMgr->PackageData(module, records, (u32)bytes, outLen);
        WipeAndFree(records, bytes);
        if (packed == nullptr) {
            MSG_ERR("PackageData failed");
            continue;
        }
        status = SendNotification(module, packed, outLen, false, nullptr);
        (void)memset_s(packed, outLen, 0, outLen);
        free(packed);
    }
    return status;
}
