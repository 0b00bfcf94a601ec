/*
 * The manager's database policy: the thin operations on the working
 * database, the digest file, the repair of a damaged working database from
 * the master copy, the flushes after start-up and after changes, and the
 * whole-configuration operations (factory reset, user backup, export and the
 * diagnosis copy).
 *
 * Every write goes to the working database first; then its digest is
 * written (replaced whole), and only then is the working file copied over
 * the master copy, with the master connection closed (RefreshMasterCopy).
 * So at every instant the digest file names the working database or the
 * master copy, and a process killed anywhere in a write starts again with
 * one of them matching. A working database that another connection holds
 * (a backup, the sqlite3 tool) is waited for, never taken for damage; only
 * a corrupt file, a file that is no database or an I/O error is rebuilt.
 *
 * Sequences of store operations and file copies hold the store's lock from
 * start to end, so another thread never sees a connection closed or a file
 * half replaced. Work off the message task reads the items through copies
 * (SnapshotItems).
 */
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

#include "config_mgr.h"
#include "nuvi_encrypt.h"
#include "om_config_server_common.h"
#include "os_thread.h"
#include "os_time.h"

namespace {

const char kFile[] = "config_mgr_db.cpp";

#define DB_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define DB_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
/* The digest comparisons go to the general log, type 2. */
#define DB_CMP_LOG(level, ...) ConfigLog(level, 2, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const char kTimeFormat[] = "%Y%m%d%H%M%S";
const size_t kSha256Size = 32;

/* Error copies saved in this process run. */
std::atomic<u32> g_errCopies{0};

using StoreLock = std::unique_lock<std::recursive_mutex>;

/* The store's lock, or nothing when there is no store. */
StoreLock LockStore(CSQLOpt *sql)
{
    return sql != nullptr ? StoreLock(sql->Lock()) : StoreLock();
}

bool HasLineBreak(const std::string &text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

/* What may leave the server as a file or text: exportable and not encrypted. */
bool MayLeave(const CConfigInfo &item)
{
    return item.exportable && !item.encrypted;
}

std::string LocalTimeText()
{
    time_t now = time(nullptr);
    struct tm tmNow;
    memset(&tmNow, 0, sizeof(tmNow));
    char text[32] = { 0 };
    if (OsLocalTimeS(&tmNow, &now) == nullptr || OsStrFtime(text, sizeof(text), kTimeFormat, &tmNow) == 0) {
        return std::string();
    }
    return text;
}

}  // namespace

// ---- store operations on the working database ----

u32 nuvi_config_mgr::InitCurrentDB()
{
    if (m_sql == nullptr) {
        DB_ERR("InitCurrentDB(): config_initsql failed:%d", -1);
        return CONFIG_DB_OPEN_ERR;
    }
    int rc = m_sql->config_initsql(&m_dbObj);
    if (rc != 0) {
        DB_ERR("InitCurrentDB(): config_initsql failed:%d", rc);
        return CONFIG_DB_OPEN_ERR;
    }
    if (m_sql->sqlite3_createTable(CONFIG_SQL_WORKING) != 0) {
        DB_ERR("InitCurrentDB(): sqlite3_createTable failed");
        return CONFIG_TABLE_ERR;
    }
    return CONFIG_OK;
}

int nuvi_config_mgr::QueryFromDb(const char *name, char *value)
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_query(CONFIG_SQL_WORKING, name, value);
}

int nuvi_config_mgr::UpdateToDb(const char *name, const char *value)
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_update(CONFIG_SQL_WORKING, name, value);
}

int nuvi_config_mgr::InsertToDb(const char *name, const char *value)
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_insert(CONFIG_SQL_WORKING, name, value);
}

int nuvi_config_mgr::DeleteItemFromDb(const char *name)
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_delete(CONFIG_SQL_WORKING, name);
}

int nuvi_config_mgr::DeleteAllFromDb()
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_deleteAll(CONFIG_SQL_WORKING);
}

int nuvi_config_mgr::GetAllfromDB(std::map<std::string, std::string> &rows)
{
    if (m_sql == nullptr) {
        return -1;
    }
    return m_sql->sqlite3_getAllItems(CONFIG_SQL_WORKING, rows) == 0 ? 0 : -1;
}

int nuvi_config_mgr::GetAllfromDB(bool which, std::string &text)
{
    if (m_sql == nullptr) {
        return -1;
    }
    return m_sql->sqlite3_getAllItems(which, text) == 0 ? 0 : -1;
}

int nuvi_config_mgr::CloseDb()
{
    return m_sql == nullptr ? -1 : m_sql->sqlite3_closedb(CONFIG_SQL_WORKING);
}

bool nuvi_config_mgr::CheckDbVersion()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return true;
    }
    char version[CONFIG_SQL_VALUE_SIZE] = { 0 };
    if (QueryFromDb(CONFIG_DB_VERSION_KEY, version) != 0) {
        return false;
    }
    m_dbVersion = version;
    if (m_dbVersion == m_fileVersion) {
        return true;
    }
    DB_ERR("CheckDbVersion mismatch: [%s]-[%s]", m_fileVersion.c_str(), m_dbVersion.c_str());
    return false;
}

// ---- digest ----

std::string nuvi_config_mgr::CalDbSha256(bool which)
{
    StoreLock store = LockStore(m_sql);
    std::string text;
    if (GetAllfromDB(which, text) != 0) {
        DB_ERR("get config from db failed.");
        return std::string();
    }
    u8 md[kSha256Size] = { 0 };
    u32 mdLen = sizeof(md);
    if (NUVI_CRYPT_digest(NUVI_CRYPT_DIGEST_SHA256, text.c_str(), static_cast<u32>(strlen(text.c_str())), md,
                          &mdLen) != 1 ||
        mdLen != kSha256Size) {
        DB_ERR("config sha256 NUVI_CRYPT_digest fail.");
        return std::string();
    }
    char hex[2 * kSha256Size + 1] = { 0 };
    fqz_cvt_hex(md, mdLen, hex, sizeof(hex));
    return hex;
}

bool nuvi_config_mgr::SaveDigest(bool which)
{
    StoreLock store = LockStore(m_sql);
    std::string digest = CalDbSha256(which);
    // An empty digest would match neither database: the file keeps the last one.
    if (digest.empty() || !WriteFile(NuviOmConfigGetDbVerifyPath(), digest)) {
        DB_ERR(which ? "wirite db sha256 failed." : "wirite bak db sha256 failed.");
        return false;
    }
    return true;
}

void nuvi_config_mgr::CalAndSaveSha256(CONFIG_RST result)
{
    (void)SaveDigest(result != CONFIG_OK);
}

void nuvi_config_mgr::DbSecurityVerify()
{
    const std::string verifyPath = NuviOmConfigGetDbVerifyPath();
    if (!IsFileExist(verifyPath)) {
        DB_ERR("Config verify file is not exit.");
        return;
    }
    StoreLock store = LockStore(m_sql);
    std::string saved = ReadFile(verifyPath);
    std::string working = CalDbSha256(CONFIG_SQL_WORKING);
    if (!working.empty() && strcasecmp(working.c_str(), saved.c_str()) == 0) {
        DB_CMP_LOG(CONFIG_LOG_INFO, "The sha256 is same as bak db, integrity check success.");
        return;
    }
    DB_CMP_LOG(CONFIG_LOG_ERROR, "The sha256 is different from bak db, integrity check failed.");
    std::string master = CalDbSha256(CONFIG_SQL_MASTER);
    if (master.empty()) {
        DB_ERR("Failed to obtain sha256 from master db.");
    } else if (strcasecmp(master.c_str(), saved.c_str()) == 0) {
        DB_CMP_LOG(CONFIG_LOG_INFO, "The sha256 is same as master db, integrity check success.");
    } else {
        DB_CMP_LOG(CONFIG_LOG_ERROR, "The sha256 is different from master db, integrity check failed.");
    }
}

// ---- repair and flushes ----

bool nuvi_config_mgr::RefreshMasterCopy()
{
    if (m_sql == nullptr) {
        return NuviOmConfigCopyFile(m_dbObj.dbBakPath, m_dbObj.dbPath);
    }
    StoreLock store = LockStore(m_sql);
    if (m_sql->getDB(CONFIG_SQL_MASTER) != nullptr) {
        (void)m_sql->sqlite3_closedb(CONFIG_SQL_MASTER);
    }
    bool copied = NuviOmConfigCopyFile(m_dbObj.dbBakPath, m_dbObj.dbPath);
    // A master file that is still missing stays closed: opening it would create an empty one.
    if (!IsFileExist(m_dbObj.dbPath)) {
        return false;
    }
    int rc = m_sql->config_initsql(&m_dbObj);
    if (rc != 0) {
        DB_ERR("RefreshMasterCopy reopen failed:%d", rc);
    }
    return copied && rc == 0;
}

ConfigStoreFault nuvi_config_mgr::WorkingFault()
{
    if (m_sql == nullptr || m_sql->getDB(CONFIG_SQL_WORKING) == nullptr) {
        return ConfigStoreFault::kDamage;  // only a rebuild opens it again
    }
    const int code = m_sql->lastError(CONFIG_SQL_WORKING);
    if (ConfigSqlIsBusy(code)) {
        return ConfigStoreFault::kBusy;
    }
    return ConfigSqlIsDamage(code) ? ConfigStoreFault::kDamage : ConfigStoreFault::kOther;
}

u32 nuvi_config_mgr::WriteWorking(ConfigItemMap items)
{
    StoreLock store = LockStore(m_sql);
    if (Update2DB(items) != 0) {
        switch (WorkingFault()) {
        case ConfigStoreFault::kBusy:
            return CONFIG_DB_BUSY;  // the caller decides how long to wait; it logs
        case ConfigStoreFault::kDamage: {
            DB_ERR("Update2DB failed, restore backup database");
            u32 rc = RestoreDatabaseAndFlush();
            if (rc != CONFIG_OK) {
                return rc;
            }
            break;
        }
        case ConfigStoreFault::kOther:
            DB_ERR("Update2DB failed: %d", m_sql != nullptr ? m_sql->lastError(CONFIG_SQL_WORKING) : -1);
            return CONFIG_DB_WRITE_ERR;
        }
    }
    // The working database now differs from the digest; until the master copy
    // follows it, the master still matches the digest it replaces.
    return SaveDigest(CONFIG_SQL_WORKING) ? CONFIG_OK : CONFIG_FILE_ERR;
}

u32 nuvi_config_mgr::RestoreDatabase()
{
    StoreLock store = LockStore(m_sql);
    (void)CloseDb();
    if (g_errCopies.load() <= CONFIG_ERR_COPY_MAX) {
        std::string errCopy =
            std::string(NuviOmConfigGetDbFolderPath()) + CONFIG_ERR_COPY_PREFIX + LocalTimeText() + ".db";
        if (!NuviOmConfigCopyFile(m_dbObj.dbBakPath, errCopy.c_str())) {
            DB_ERR("Save err database failed");
        }
        g_errCopies++;
    }
    if (!NuviOmConfigDeleteFile(m_dbObj.dbBakPath)) {
        DB_ERR("Restore backup delete file failed");
    }
    if (!NuviOmConfigCopyFile(m_dbObj.dbPath, m_dbObj.dbBakPath)) {
        DB_ERR("Restore backup database failed");
        return CONFIG_DB_COPY_ERR;
    }
    u32 rc = InitCurrentDB();
    if (rc != CONFIG_OK) {
        DB_INFO("Restore db, init db failed");
    } else {
        DB_INFO("Restore backup database success");
    }
    return rc;
}

u32 nuvi_config_mgr::RestoreDatabaseAndFlush()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    StoreLock store = LockStore(m_sql);
    u32 rc = RestoreDatabase();
    if (rc != CONFIG_OK) {
        return rc;
    }
    ConfigItemCopies copies = SnapshotItems();
    if (Flush2DB(ConfigItemPointers(copies)) != CONFIG_OK) {
        DB_ERR("Flush to db failed");
        return CONFIG_DB_WRITE_ERR;
    }
    DB_INFO("flush success");
    return CONFIG_OK;
}

u32 nuvi_config_mgr::Flush2DB(ConfigItemMap items)
{
    if (!NuviOmConfigGetIsUseDb() || m_sql == nullptr) {
        return CONFIG_OK;
    }
    StoreLock store = LockStore(m_sql);
    (void)InsertToDb(CONFIG_DB_VERSION_KEY, m_fileVersion.c_str());
    if (m_sql->sqlite3_flushAllItems(CONFIG_SQL_WORKING, items) != 0) {
        return CONFIG_DB_WRITE_ERR;
    }
    return CONFIG_OK;
}

void nuvi_config_mgr::Memoryflush2DB()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return;
    }
    StoreLock store = LockStore(m_sql);
    u32 rc = CONFIG_DB_WRITE_ERR;
    int busyWaits = 0;
    for (int attempt = 0; attempt < CONFIG_FLUSH_ATTEMPTS;) {
        ConfigItemCopies copies = SnapshotItems();
        rc = Flush2DB(ConfigItemPointers(copies));
        if (rc == CONFIG_OK) {
            // Digest before master copy: the digest always names one of the two.
            if (!SaveDigest(CONFIG_SQL_WORKING)) {
                return;
            }
            if (!RefreshMasterCopy()) {
                DB_ERR("Memoryflush2DB() copyfile failed");
            }
            return;
        }
        ConfigStoreFault fault = WorkingFault();
        if (fault == ConfigStoreFault::kBusy && busyWaits++ < CONFIG_BUSY_ATTEMPTS) {
            continue;  // the flush is one transaction: nothing of it was written
        }
        attempt++;
        if (fault == ConfigStoreFault::kDamage) {
            DB_ERR("Flush2DB failed, restore backup database");
            (void)RestoreDatabaseAndFlush();
        } else {
            DB_ERR("Flush2DB failed: %d", m_sql != nullptr ? m_sql->lastError(CONFIG_SQL_WORKING) : -1);
        }
    }
    CalAndSaveSha256(rc);
}

u32 nuvi_config_mgr::Update2DB(ConfigItemMap items)
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    StoreLock store = LockStore(m_sql);
    u32 result = 0;
    for (const auto &kv : items) {
        const CConfigInfo *item = kv.second;
        if (item == nullptr) {
            continue;
        }
        // Insert or replace: an instance without a row yet is stored too. The
        // first failure ends the write, so the store's last result code is the
        // failure's; the callers write every item again or rebuild.
        size_t n = item->count == 1 ? std::min<size_t>(1, item->values.size()) : item->values.size();
        for (size_t i = 0; i < n; i++) {
            result |= static_cast<u32>(InsertToDb(ConfigInstanceKey(*item, i).c_str(), item->values[i].value.c_str()));
            if (result != 0) {
                return result;
            }
        }
    }
    return result;
}

u32 nuvi_config_mgr::FlushAndCheckDb(ConfigItemMap items)
{
    if (!NuviOmConfigGetIsUseDb() || m_sql == nullptr) {
        return CONFIG_OK;
    }
    StoreLock store = LockStore(m_sql);
    u32 rc = WriteWorking(items);
    if (rc != CONFIG_OK) {
        return rc;
    }
    if (!m_sql->sqlite3_isDbExist(CONFIG_SQL_WORKING)) {
        int open = -1;
        // Opening a missing master would create it empty; the next refresh makes it.
        if (m_sql->getDB(CONFIG_SQL_MASTER) != nullptr || IsFileExist(m_dbObj.dbPath)) {
            open = m_sql->config_initsql(&m_dbObj);
        }
        if (open != 0) {
            DB_ERR("flushAndCheckDb: config_initsql failed:%d", open);
            return CONFIG_DB_OPEN_ERR;
        }
    } else if (!RefreshMasterCopy()) {
        DB_ERR("FlushAndCheckDb() copyfile failed");
        return CONFIG_DB_COPY_ERR;
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::BackUpandFlush(ConfigItemMap items)
{
    if (!NuviOmConfigGetIsUseDb() || items.empty()) {
        return CONFIG_OK;
    }
    u32 rc;
    {
        StoreLock store = LockStore(m_sql);
        if (IsFileExist(m_dbObj.dbPath) && !IsFileExist(m_dbObj.dbBakPath)) {
            (void)CloseDb();
            if (!NuviOmConfigCopyFile(m_dbObj.dbPath, m_dbObj.dbBakPath)) {
                DB_ERR("BackUpandFlush, from db to bak failed, due to copy file failed");
            }
            rc = InitCurrentDB();
            if (rc != CONFIG_OK) {
                return rc;
            }
        }
        rc = FlushAndCheckDb(items);
    }
    if (rc == CONFIG_DB_BUSY) {
        return rc;  // nothing was written
    }
    // Every file above was replaced through fsync and rename; the folder is
    // flushed once more outside the store's lock.
    const char *folder = NuviOmConfigGetDbFolderPath();
    SyncFile(folder);
    OsSleepMs(CONFIG_SYNC_PAUSE_MS);
    SyncFile(folder);
    return rc;
}

void nuvi_config_mgr::Flush2DBAndSaveVerifyInfo(ConfigItemMap items)
{
    if (!NuviOmConfigGetIsUseDb()) {
        return;
    }
    u32 rc = CONFIG_OK;
    bool waiting = false;
    for (int attempt = 0; attempt < CONFIG_FLUSH_ATTEMPTS;) {
        rc = BackUpandFlush(items);
        if (rc == CONFIG_DB_BUSY) {
            // Another connection holds the working file: wait for it to let go,
            // with the store's lock free between two busy waits. Changes queued
            // meanwhile are merged into the next write.
            if (!waiting) {
                DB_INFO("the working database is busy, the write waits for it");
                waiting = true;
            }
            OsSleepMs(CONFIG_BUSY_PAUSE_MS);
            continue;
        }
        if (rc == CONFIG_OK) {
            break;
        }
        attempt++;
    }
    if (waiting) {
        DB_INFO("the working database is free again, write result %u", rc);
    }
    if (rc != CONFIG_OK) {
        // Whatever the failed attempts left in the working database, the
        // master copy is the one the digest can name.
        CalAndSaveSha256(rc);
    }
}

void nuvi_config_mgr::DevCtrlEventRebootHandler()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return;
    }
    ConfigItemCopies copies = SnapshotItems();
    for (int busyWaits = 0; busyWaits < CONFIG_BUSY_ATTEMPTS; busyWaits++) {
        if (BackUpandFlush(ConfigItemPointers(copies)) != CONFIG_DB_BUSY) {
            break;
        }
        OsSleepMs(CONFIG_BUSY_PAUSE_MS);
    }
}

// ---- reset, backup, export ----

u32 nuvi_config_mgr::CopyDefault2Current(std::map<std::string, std::string> &changed, bool includeReserved)
{
    assert(OnMsgTask());  // the only writer of item values
    changed.clear();
    std::lock_guard<std::mutex> guard(m_itemLock);
    for (auto &kv : m_items) {
        CConfigInfo *item = kv.second;
        if (item == nullptr || (item->reserved && !includeReserved)) {
            continue;
        }
        for (size_t i = 0; i < item->values.size(); i++) {
            VALUES &v = item->values[i];
            if (v.value != v.defaultValue) {
                v.value = v.defaultValue;
                changed[ConfigInstanceKey(*item, i)] = v.value;
            }
        }
    }
    return CONFIG_OK;
}

u32 nuvi_config_mgr::Reset()
{
    assert(OnMsgTask());
    std::map<std::string, std::string> changed;
    (void)CopyDefault2Current(changed, false);
    bool masterDeleted;
    {
        StoreLock store = LockStore(m_sql);
        if (NuviOmConfigGetIsUseDb() && m_sql != nullptr) {
            // Like any change: the working database first, then its digest.
            u32 rc = WriteWorking(m_items);
            for (int busyWaits = 0; rc == CONFIG_DB_BUSY && busyWaits < CONFIG_BUSY_ATTEMPTS; busyWaits++) {
                rc = WriteWorking(m_items);
            }
            if (rc != CONFIG_OK) {
                // The master copy and the user backup stay: they are what is
                // left to rebuild or restore from.
                DB_ERR("Reset: writing the defaults failed: %u", rc);
                return rc == CONFIG_FILE_ERR ? CONFIG_FILE_ERR : CONFIG_DB_WRITE_ERR;
            }
        }
        // Closed until the next refresh copies the working file over it; the
        // digest names the working database meanwhile.
        if (m_sql != nullptr && m_sql->getDB(CONFIG_SQL_MASTER) != nullptr) {
            (void)m_sql->sqlite3_closedb(CONFIG_SQL_MASTER);
        }
        masterDeleted = NuviOmConfigDeleteFile(NuviOmConfigGetDbPath());
    }
    bool backupDeleted = NuviOmConfigDeleteFile(NuviOmConfigGetUserBackupPath());
    return masterDeleted && backupDeleted ? CONFIG_OK : CONFIG_FILE_ERR;
}

u32 nuvi_config_mgr::BackUp()
{
    assert(OnMsgTask());  // reads the live items
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    std::map<std::string, std::string> records;
    for (const auto &kv : m_items) {
        const CConfigInfo *item = kv.second;
        if (item == nullptr || item->access == E_RW_READONLY || item->encrypted) {
            continue;
        }
        for (size_t i = 0; i < item->values.size(); i++) {
            const std::string key = ConfigInstanceKey(*item, i);
            if (HasLineBreak(item->values[i].value)) {
                DB_ERR("BackUp skips %s: line break in value", key.c_str());
                continue;
            }
            records[key] = item->values[i].value;
        }
    }
    return SaveCsv(NuviOmConfigGetUserBackupPath(), records, false) ? CONFIG_OK : CONFIG_FILE_ERR;
}

u32 nuvi_config_mgr::Recoverable()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    return IsFileExist(NuviOmConfigGetUserBackupPath()) ? CONFIG_OK : CONFIG_NO_BACKUP;
}

u32 nuvi_config_mgr::ExportFile(std::string &text)
{
    assert(OnMsgTask());  // reads the live items
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    if (m_xml == nullptr) {
        return CONFIG_NOT_INIT;
    }
    ConfigItemMap items;
    for (const auto &kv : m_items) {
        if (kv.second != nullptr && MayLeave(*kv.second)) {
            items.emplace(kv.first, kv.second);
        }
    }
    return m_xml->GenerateXmlFile(text, m_fileVersion, items);
}

u32 nuvi_config_mgr::SaveConfigFile()
{
    if (!NuviOmConfigGetIsUseDb()) {
        return CONFIG_OK;
    }
    if (m_xml == nullptr) {
        return CONFIG_NOT_INIT;
    }
    ConfigItemCopies copies = SnapshotItems();
    ConfigItemMap items;
    for (auto &kv : copies) {
        if (MayLeave(kv.second)) {
            items.emplace(kv.first, &kv.second);
        }
    }
    const std::string path = ConfigDataRootPath(CONFIG_DIAG_FILE);
    if (!CreateFolderForPath(path)) {
        return CONFIG_FILE_ERR;
    }
    return m_xml->SaveConfigXmlFile(m_fileVersion, items, path) == CONFIG_OK ? CONFIG_OK : CONFIG_FILE_ERR;
}

u32 nuvi_config_mgr::ImportFileErr(std::string &key)
{
    if (NuviOmConfigGetIsUseDb() && m_xml != nullptr) {
        key = m_xml->FailedItem();
    }
    return CONFIG_OK;
}
