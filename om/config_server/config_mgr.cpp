/*
 * The configuration manager object and its start-up: the singleton, the
 * module table, key expansion, the small message helpers, the hand-over of
 * copies between the message task and the update task, and the start-up
 * sequence that builds the item table from the default file and then lets
 * the working database and the upgrade file override its values. The
 * database policy (flush, repair, reset, backup, export) lives in
 * config_mgr_db.cpp.
 */
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

#include "config_mgr.h"
#include "om_config_server_common.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

const char kFile[] = "config_mgr.cpp";

#define MGR_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define MGR_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const char *const kInitStateNames[] = { "INIT_FROM_DB", "INIT_UPGRADE_DEGRADE", "INIT_FROM_DEFAULT" };

const char *const kModules[] = {
    "CONF", "Audio", "Video", "Web", "Datap", "Mediactrl", "Mediapro", "Address", "Login", "Extsrv",
    "Datac", "Ai", "Security", "Iom", "Devm", "Alarm", "Ssh", "Upgrade", "Cert", "Nms",
    "Snmp", "Cwmp", "Keym", "Sitename", "Caption", "Mail", "WallPaper", "UI", "GloWin", "WbService",
    "Setting", "Launcher", "Connect", "WebApp", "Pontivar", "NuviMeeting", "Upgradectrl", "DevmService",
    "RemoteControl", "AiTech", "Coop", "Inspect",
};
static_assert(sizeof(kModules) / sizeof(kModules[0]) == 42, "the module table holds 42 names");

/* Result of a message block that cannot be zeroed. */
const u32 kMsgBlockFailed = 15;

/* Name field in front of a packaged payload. */
const size_t kPackageNameSize = 16;

const char kDefaultDataRoot[] = "/data";
const char kDefaultMntRoot[] = "/mnt";

std::recursive_mutex g_instanceLock;
nuvi_config_mgr *g_instance = nullptr;

std::string RootPath(const char *envName, const char *fallback, const char *relative)
{
    const char *root = getenv(envName);
    std::string path = (root != nullptr && root[0] != '\0') ? root : fallback;
    path += "/";
    path += relative != nullptr ? relative : "";
    return path;
}

/* Bounded copy of a path into a DBObj field; false (and the field empty) when it does not fit. */
bool SetDbPath(char (&field)[CONFIG_DB_PATH_SIZE], const char *path)
{
    if (path == nullptr) {
        field[0] = '\0';
        return false;
    }
    int n = snprintf_s(field, sizeof(field), sizeof(field) - 1, "%s", path);
    if (n < 0 || static_cast<size_t>(n) != strlen(path)) {
        field[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

bool g_configDbFound = true;

std::string ConfigDataRootPath(const char *relative)
{
    return RootPath("NUVI_DATA_ROOT", kDefaultDataRoot, relative);
}

std::string ConfigMntRootPath(const char *relative)
{
    return RootPath("NUVI_MNT_ROOT", kDefaultMntRoot, relative);
}

ConfigItemMap ConfigItemPointers(ConfigItemCopies &copies)
{
    ConfigItemMap items;
    for (auto &kv : copies) {
        items.emplace(kv.first, &kv.second);
    }
    return items;
}

// ---- the object ----

nuvi_config_mgr *nuvi_config_mgr::GetInstance()
{
    std::lock_guard<std::recursive_mutex> guard(g_instanceLock);
    if (g_instance != nullptr) {
        return g_instance;
    }
    nuvi_config_mgr *mgr = new (std::nothrow) nuvi_config_mgr();
    if (mgr == nullptr) {
        return nullptr;
    }
    g_instance = mgr;
    u32 rc = mgr->Init();
    if (rc == CONFIG_OK) {
        mgr->m_initialised = true;
    } else {
        MGR_ERR("****pInstance->Init() failed: %d", static_cast<int>(rc));
    }
    return mgr;
}

void nuvi_config_mgr::SetInstance(nuvi_config_mgr *mgr)
{
    std::lock_guard<std::recursive_mutex> guard(g_instanceLock);
    g_instance = mgr;
}

nuvi_config_mgr::~nuvi_config_mgr()
{
    {
        std::lock_guard<std::recursive_mutex> guard(g_instanceLock);
        if (g_instance == this) {
            g_instance = nullptr;
        }
    }
    m_changedItems.clear();
    for (auto &kv : m_items) {
        delete kv.second;
    }
    m_items.clear();
}

bool nuvi_config_mgr::OnMsgTask() const
{
    return !OsTaskOwnerIsSet(&m_msgTask) || OsRunsOnTask(&m_msgTask);
}

ConfigItemCopies nuvi_config_mgr::SnapshotItems()
{
    ConfigItemCopies copies;
    std::lock_guard<std::mutex> guard(m_itemLock);
    for (const auto &kv : m_items) {
        if (kv.second != nullptr) {
            copies.emplace(kv.first, *kv.second);
        }
    }
    return copies;
}

bool nuvi_config_mgr::PopUpdate(ConfigItemCopies &out)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_updateQueue.empty()) {
        return false;
    }
    // Every map waiting is written at once: one store write then covers all the
    // changes queued while the previous one ran, and the newest copy of an item wins.
    out = std::move(m_updateQueue.front());
    m_updateQueue.pop();
    for (; !m_updateQueue.empty(); m_updateQueue.pop()) {
        for (auto &entry : m_updateQueue.front()) {
            out[entry.first] = std::move(entry.second);
        }
    }
    return true;
}

void nuvi_config_mgr::InitModule()
{
    m_modules.clear();
    for (const char *name : kModules) {
        m_modules.insert(GetUpper(name));
    }
}

std::set<std::string> nuvi_config_mgr::GetKeys(std::string key)
{
    std::set<std::string> keys;
    key = GetUpper(key);
    if (m_items.count(key) != 0) {
        keys.insert(key);
        return keys;
    }
    const std::string prefix = key + ".";
    for (auto it = m_items.lower_bound(prefix); it != m_items.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        keys.insert(it->first);
    }
    return keys;
}

u32 nuvi_config_mgr::ConfigAsynSendMsgtoThread(u32 msgId, u8 *data, u32 dataLen, u32 *words, u32 wordCount,
                                               const char *taskName)
{
    TagMsgBlock block;
    errno_t err = memset_s(&block, sizeof(block), 0, sizeof(block));
    if (err != 0) {
        MGR_ERR("MsgStrMget:failed memcpy_s, %d", static_cast<int>(err));
        return kMsgBlockFailed;
    }
    block.msgId = msgId;
    block.sendCpuId = 0;
    block.recvCpuId = 0;
    err = strcpy_s(block.recvProcName, sizeof(block.recvProcName), CONFIG_SERVER_PROC);
    if (err != 0) {
        return static_cast<u32>(err);
    }
    err = strcpy_s(block.recvTaskName, sizeof(block.recvTaskName), taskName);
    if (err != 0) {
        return static_cast<u32>(err);
    }
    block.flag = wordCount;
    block.dataLen = dataLen;
    block.data = data;
    if (wordCount != 0 && words != nullptr) {
        // The service words run from the option word to the end of the reserved bytes.
        const size_t room = sizeof(block.option) + sizeof(block.reserved);
        err = memcpy_s(&block.option, room, words, static_cast<size_t>(wordCount) * sizeof(u32));
        if (err != 0) {
            MGR_ERR("MsgStrMget:failed memcpy_s, %d", static_cast<int>(err));
            return static_cast<u32>(err);
        }
    }
    return OsMsgAsynSend(&block);
}

void *nuvi_config_mgr::PackageData(std::string name, void *data, u32 len, u32 &outLen)
{
    char field[kPackageNameSize];
    memset(field, 0, sizeof(field));
    if (strcpy_s(field, sizeof(field), name.c_str()) != 0) {
        return nullptr;
    }
    size_t size = kPackageNameSize + len;
    u8 *buf = static_cast<u8 *>(malloc(size));
    if (buf == nullptr) {
        MGR_ERR("PackageData malloc failed %u", static_cast<unsigned>(size));
        return nullptr;
    }
    if (memcpy_s(buf, size, field, sizeof(field)) != 0 ||
        (len != 0 && memcpy_s(buf + kPackageNameSize, size - kPackageNameSize, data, len) != 0)) {
        MGR_ERR("memcpy_s failed %u", static_cast<unsigned>(size));
        free(buf);
        return nullptr;
    }
    MGR_ERR("PackageData %s", field);
    outLen = len + static_cast<u32>(kPackageNameSize);
    return buf;
}

// ---- start-up ----

u32 nuvi_config_mgr::Init()
{
    MGR_INFO("nuvi_config_mgr::Init()");
    // The message task runs Init before it serves its first request.
    OsTaskOwnerSetSelf(&m_msgTask);
    if (m_xml == nullptr) {
        m_xml = CConfigXml::GetInstance();
    }
    if (m_sql == nullptr) {
        m_sql = CSQLOpt::GetInstance(NuviOmConfigGetDbLibraryName());
    }
    if (m_xml == nullptr || m_sql == nullptr) {
        return CONFIG_DB_OPEN_ERR;
    }
    InitPath();
    InitModule();

    MGR_INFO("1.Load default config file");
    u32 rc = LoadDefaultFile();
    if (rc != CONFIG_OK) {
        return rc;
    }
    if (!NuviOmConfigGetIsUseDb()) {
        MGR_INFO("2.No Need Init DB");
        return CONFIG_OK;
    }
    MGR_INFO("2.Init DB");
    if (InitDB() == CONFIG_DB_OPEN_ERR) {
        return CONFIG_DB_OPEN_ERR;
    }
    MGR_INFO("3.Verifying database security");
    DbSecurityVerify();
    MGR_INFO("4.Init memory");
    (void)InitMemory();
    MGR_INFO("5.Init check save Ip Address");
    (void)InitCheckIp();
    MGR_INFO("6.Init check save login session mode");
    (void)InitCheckWebLoginSession();
    MGR_INFO("7.Ssid random change");
    InitChangeDefault();
    MGR_INFO("8.Memory flush to DB");
    Memoryflush2DB();
    return CONFIG_OK;
}

void nuvi_config_mgr::InitPath()
{
    if (!SetDbPath(m_dbObj.dbPath, NuviOmConfigGetDbPath())) {
        MGR_ERR("DB create failed");
    }
    if (!SetDbPath(m_dbObj.dbBakPath, NuviOmConfigGetDbBakPath())) {
        MGR_ERR("Bak DB create failed");
    }
    m_defaultFilePath = NuviOmConfigGetDefaultConfigPath();
}

u32 nuvi_config_mgr::LoadDefaultFile()
{
    char *text = ReadFileAllBytes(m_defaultFilePath.c_str());
    if (text == nullptr) {
        MGR_ERR("Read default File failed");
        return CONFIG_XML_LOAD_FAILED;
    }
    u32 rc;
    {
        std::lock_guard<std::mutex> guard(m_itemLock);
        m_changedItems.clear();
        rc = m_xml->ParseCfgFile(static_cast<const char *>(text), m_fileVersion, m_items);
        m_nonExportable.clear();
        for (const auto &kv : m_items) {
            if (kv.second != nullptr && !kv.second->exportable) {
                m_nonExportable.insert(kv.first);
            }
        }
    }
    OSMemTypeFreeMon(text, 0, 0, __LINE__, kFile);
    return rc;
}

u32 nuvi_config_mgr::InitDB()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_DB_PREPARED;
    }
    std::unique_lock<std::recursive_mutex> store;
    if (m_sql != nullptr) {
        store = std::unique_lock<std::recursive_mutex>(m_sql->Lock());
    }
    m_initState = INIT_FROM_DB;
    const bool working = IsFileExist(m_dbObj.dbBakPath);
    const bool master = IsFileExist(m_dbObj.dbPath);
    if (working && !master) {
        if (!RefreshMasterCopy()) {
            MGR_ERR("InitDB, from bak db to db failed, due to copy file failed");
            m_initState = INIT_FROM_DEFAULT;
        }
    } else if (!working && master) {
        if (!NuviOmConfigCopyFile(m_dbObj.dbPath, m_dbObj.dbBakPath)) {
            MGR_ERR("InitDB, from db to bak db failed, due to copy file failed");
            m_initState = INIT_FROM_DEFAULT;
        }
    } else if (!working && !master) {
        g_configDbFound = false;
        m_initState = INIT_FROM_DEFAULT;
    }
    // Only a damaged working database is rebuilt, as after start-up: one that
    // another connection holds is waited for, and kept as it is when it stays held.
    u32 open = InitCurrentDB();
    for (int busyWaits = 0; open != CONFIG_OK && WorkingFault() == ConfigStoreFault::kBusy; busyWaits++) {
        if (busyWaits == CONFIG_BUSY_ATTEMPTS) {
            MGR_ERR("InitDB, the working database stays busy, kept as it is");
            return CONFIG_DB_OPEN_ERR;
        }
        if (busyWaits == 0) {
            MGR_INFO("InitDB, the working database is busy, start-up waits for it");
        }
        OsSleepMs(CONFIG_BUSY_PAUSE_MS);
        open = InitCurrentDB();
    }
    if (open != CONFIG_OK && WorkingFault() == ConfigStoreFault::kOther) {
        MGR_ERR("InitDB, working database not usable: %d, kept as it is", m_sql->lastError(CONFIG_SQL_WORKING));
        return open;
    }
    if (open != CONFIG_OK) {
        u32 rc = RestoreDatabase();
        if (rc != CONFIG_OK) {
            return rc;
        }
    }
    if (m_initState != INIT_FROM_DEFAULT && !CheckDbVersion()) {
        m_initState = INIT_UPGRADE_DEGRADE;
    }
    MGR_INFO("InitDB state %s", kInitStateNames[m_initState]);
    return CONFIG_DB_PREPARED;
}

bool nuvi_config_mgr::InitMemory()
{
    if (m_initState == INIT_FROM_DEFAULT) {
        return true;
    }
    bool ok = UpdateFromDB(true) == 0;
    if (!ok) {
        MGR_ERR("UpdateFromDB() failed");
    }
    if (m_initState == INIT_UPGRADE_DEGRADE) {
        (void)InitDBUpDeg();
    }
    return ok;
}

int nuvi_config_mgr::UpdateFromDB(bool check)
{
    if (!NuviOmConfigGetIsUseDb()) {
        return 0;
    }
    std::map<std::string, std::string> rows;
    if (GetAllfromDB(rows) != 0) {
        return -1;
    }
    std::vector<CinfoBrief> apply;
    for (const auto &row : rows) {
        CinfoBrief brief(row.first, row.second, m_items);
        if (brief.index == -1) {
            continue;
        }
        if (check && !CheckItem(brief)) {
            MGR_ERR("CheckItem inValid val, key: %s", row.first.c_str());
            continue;
        }
        apply.push_back(brief);
    }
    std::lock_guard<std::mutex> guard(m_itemLock);
    for (const CinfoBrief &brief : apply) {
        auto it = m_items.find(brief.key);
        if (it != m_items.end() && it->second != nullptr &&
            static_cast<size_t>(brief.index) < it->second->values.size()) {
            it->second->values[static_cast<size_t>(brief.index)].value = brief.value;
        }
    }
    return 0;
}

u32 nuvi_config_mgr::InitDBUpDeg()
{
    (void)UpdateFromNewValue();
    return CONFIG_DB_PREPARED;
}

u32 nuvi_config_mgr::UpdateFromNewValue()
{
    return UpdateCurFromfile(NuviOmConfigGetUpdateDataPath());
}

u32 nuvi_config_mgr::UpdateCurFromfile(std::string path)
{
    std::map<std::string, std::string> lines;
    if (!ParseCsv(path, lines)) {
        return CONFIG_OK;
    }
    for (const auto &line : lines) {
        CinfoBrief brief(line.first, line.second, m_items);
        if (CheckValue(brief) != CONFIG_OK) {
            continue;
        }
        std::lock_guard<std::mutex> guard(m_itemLock);
        auto it = m_items.find(brief.key);
        if (it != m_items.end() && it->second != nullptr &&
            static_cast<size_t>(brief.index) < it->second->values.size()) {
            it->second->values[static_cast<size_t>(brief.index)].value = brief.value;
        }
    }
    return CONFIG_OK;
}
