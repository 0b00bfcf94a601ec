/*
 * The configuration store's connections and statements. CSQLOpt keeps the
 * working database and the master copy open and runs every SQL statement of
 * the server on them, always through the run-time SQLite binding of
 * om_config_store.h: this file never includes or links SQLite itself.
 *
 * Every text travels as a bound parameter; no statement is built from a name
 * or a value. Every operation holds the object's recursive lock, so the
 * threads that reach the store (message task, update task, device events)
 * never use one connection at the same time, and a caller can hold the lock
 * across a sequence of operations.
 */
#include "config_sql.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <initializer_list>
#include <new>

#include "om_config_server_common.h"
#include "om_config_store.h"
#include "os_file.h"
#include "secbnd.h"

namespace {

const char kFile[] = "config_sql.cpp";

#define SQL_LOG(level, ...) ConfigModuleLog((level), kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define SQL_ERR(...) SQL_LOG(CONFIG_LOG_ERROR, __VA_ARGS__)
#define SQL_INFO(...) SQL_LOG(CONFIG_LOG_INFO, __VA_ARGS__)

const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
const char kInsert[] = "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES(?,?);";
const char kUpdate[] = "UPDATE Tblconfig SET value=? WHERE name=?;";
const char kQuery[] = "SELECT value FROM Tblconfig WHERE name = ?;";
const char kDelete[] = "DELETE FROM Tblconfig WHERE name = ?;";
const char kDeleteAll[] = "DELETE FROM Tblconfig ;";
const char kSelectAll[] = "SELECT name,value FROM Tblconfig;";
// How long a statement waits for a lock another connection holds.
const char kBusyTimeoutSql[] = "PRAGMA busy_timeout = 1000;";
const char kBegin[] = "begin;";
const char kCommit[] = "commit;";
const char kRollback[] = "rollback;";
const char kUpdatableColumn[] = "value";

constexpr int kWholeText = -1;
// The failure code of an operation that found no connection (or no text):
// no SQLite code, so neither busy nor damage.
constexpr int kNoConnection = -1;
constexpr int kOpenFlags = OM_CONFIG_SQLITE_OPEN_READWRITE | OM_CONFIG_SQLITE_OPEN_CREATE;
// SQLite's static binding: the text outlives the step that reads it.
const Sqlite3Destructor kStaticText = nullptr;

bool StepDone(int rc)
{
    return rc == OM_CONFIG_SQLITE_DONE || rc == OM_CONFIG_SQLITE_OK;
}

// The result code behind a failed step: a statement of the legacy prepare
// answers only SQLITE_ERROR from the step and the real code from the reset.
int StepError(void *stmt, int rc)
{
    if (rc != OM_CONFIG_SQLITE_ERROR || stmt == nullptr) {
        return rc;
    }
    int real = Sqlite3Reset(stmt);
    return real != OM_CONFIG_SQLITE_OK ? real : rc;
}

// Binds a text with its measured length; the flush binds this way.
int BindMeasured(void *stmt, int index, const std::string &text)
{
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return -1;
    }
    return Sqlite3BindText(stmt, index, text.c_str(), static_cast<int>(text.size()), kStaticText);
}

// Binds the texts in order as parameters 1, 2, ...; the first failure's code, else SQLITE_OK.
int BindAll(void *stmt, std::initializer_list<const char *> texts)
{
    int index = 1;
    for (const char *text : texts) {
        int rc = Sqlite3BindText(stmt, index++, text, kWholeText, kStaticText);
        if (rc != OM_CONFIG_SQLITE_OK) {
            return rc;
        }
    }
    return OM_CONFIG_SQLITE_OK;
}

// Ends the flush's transaction after a failure, so the connection is not
// left inside it.
void Rollback(void *db)
{
    if (Sqlite3Exec(db, kRollback, nullptr, nullptr, nullptr) != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Flush2DB() rollback error: %s", Sqlite3Errmsg(db));
    }
}

// Makes the folder of a database file when it cannot be opened.
bool EnsureFolder(const char *folder)
{
    DIR *dir = OsOpenDir(folder);
    if (dir != nullptr) {
        (void)OsCloseDir(dir);
        return true;
    }
    if (!NuviOmConfigSupportMkMultiDir()) {
        (void)CreateFolderForPath(folder);
    }
    SQL_ERR("filePath is not exist");
    u32 mode = NuviOmConfigGetDefaultDirMode();
    int rc = OsMkDir(folder, static_cast<mode_t>(mode));
    if (rc != 0) {
        SQL_ERR("mkdir failed mode%u ret:%d errno:%d", mode, rc, errno);
        return false;
    }
    return true;
}

}  // namespace

CSQLOpt *CSQLOpt::GetInstance(std::string libraryName)
{
    static std::mutex createLock;
    static CSQLOpt *instance = nullptr;
    CSQLOpt *store;
    {
        std::lock_guard<std::mutex> guard(createLock);
        if (instance == nullptr) {
            instance = new (std::nothrow) CSQLOpt();
        }
        store = instance;
    }
    (void)SqlLiteLibInit(libraryName.c_str());
    return store;
}

CSQLOpt::~CSQLOpt()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_working != nullptr) {
        (void)sqlite3_closedb(CONFIG_SQL_WORKING);
    }
    if (m_master != nullptr) {
        (void)sqlite3_closedb(CONFIG_SQL_MASTER);
    }
}

void *CSQLOpt::getDB(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Slot(which);
}

void CSQLOpt::deleteDB(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Slot(which) = nullptr;
}

int CSQLOpt::config_initsql(DBObj *paths)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (paths == nullptr) {
        SQL_ERR("Open Databases failed. param is NULL");
        return -1;
    }
    if (m_master == nullptr) {
        int rc = config_initsql(paths->dbPath, &m_master);
        if (rc != 0) {
            SQL_ERR("config_initsql master db init failed:%d", rc);
            return rc;
        }
    }
    if (m_working != nullptr) {
        return 0;
    }
    int rc = config_initsql(paths->dbBakPath, &m_working);
    if (rc != 0) {
        SQL_ERR("config_initsql master db init failed:%d", rc);
        return rc;
    }
    if (m_working == nullptr) {
        SQL_ERR("config_initsql failed. configDB is NULL");
        return -1;
    }
    return 0;
}

int CSQLOpt::config_initsql(const char *path, void **db)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SQL_INFO("Open Databases");
    if (path == nullptr || db == nullptr) {
        SQL_ERR("Open Databases failed. param is NULL");
        return -1;
    }
    // A path that does not fit is refused rather than cut, so the folder
    // made below is always the folder of the file opened.
    char folder[CONFIG_DB_PATH_SIZE];
    int n = sprintf_s(folder, sizeof(folder), "%s", path);
    if (n < 0) {
        SQL_ERR("sprintf_s filePath failed:%d", n);
        return -1;
    }
    char *slash = strrchr(folder, NuviOmConfigGetSplitChar());
    if (slash == nullptr) {
        SQL_ERR("strrchr find dbPath is null %d", n);
        return -1;
    }
    // A file right under the file-system root keeps "/" as its folder.
    slash[slash == folder ? 1 : 0] = '\0';
    if (!EnsureFolder(folder)) {
        return -1;
    }
    void *handle = nullptr;
    if (Sqlite3OpenV2(path, &handle, kOpenFlags, nullptr) != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("error : dbobj %s", Sqlite3Errmsg(handle));
        if (handle != nullptr) {
            (void)Sqlite3Close(handle);
        }
        return -2;
    }
    // Without a busy wait, a reader of the file (another connection, the sqlite3
    // tool) would make a write fail at once, and the failure is taken for damage.
    char *err = nullptr;
    if (Sqlite3Exec(handle, kBusyTimeoutSql, nullptr, nullptr, &err) != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("busy timeout not set: %s", err != nullptr ? err : "");
    }
    Sqlite3Free(err);
    *db = handle;
    return 0;
}

int CSQLOpt::sqlite3_createTable(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr) {
        SQL_ERR("Create Databases failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    char *err = nullptr;
    int rc = Sqlite3Exec(db, kCreateTable, nullptr, nullptr, &err);
    if (err != nullptr) {
        Sqlite3Free(err);
    }
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("CreateTable Tblconfig failed. ErrorMsg: %s", Sqlite3Errmsg(db));
        return Fail(which, rc);
    }
    return Done(which);
}

int CSQLOpt::sqlite3_insert(bool which, const char *name, const char *value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr || name == nullptr || value == nullptr) {
        SQL_ERR("Insert Databases failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    void *stmt = nullptr;
    int rc = Sqlite3PrepareV2(db, kInsert, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Insert name: %s  failed(Sqlite3Prepare). ErrorMsg: %s", name, Sqlite3Errmsg(db));
        (void)Sqlite3Finalize(stmt);
        return Fail(which, rc);
    }
    rc = BindAll(stmt, { name, value });
    if (rc == OM_CONFIG_SQLITE_OK) {
        rc = Sqlite3Step(stmt);
    }
    int result = Done(which);
    if (rc != OM_CONFIG_SQLITE_DONE) {
        SQL_ERR("Insert name: %s,  failed. ErrorMsg: %s", name, Sqlite3Errmsg(db));
        result = Fail(which, StepError(stmt, rc));
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

int CSQLOpt::sqlite3_update(bool which, const char *name, const char *column, const char *value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr || name == nullptr || column == nullptr || value == nullptr) {
        SQL_ERR("Update Databases failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    if (strcmp(column, kUpdatableColumn) != 0) {
        SQL_ERR("invalue para! error! %s", column);
        return Fail(which, OM_CONFIG_SQLITE_ERROR);
    }
    void *stmt = nullptr;
    int rc = Sqlite3PrepareV2(db, kUpdate, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("update name: %s,  failed(Sqlite3Prepare).ErrorMsg: %s", name, Sqlite3Errmsg(db));
        (void)Sqlite3Finalize(stmt);
        return Fail(which, rc);
    }
    rc = BindAll(stmt, { value, name });
    if (rc == OM_CONFIG_SQLITE_OK) {
        rc = Sqlite3Step(stmt);
    }
    int result = Done(which);
    if (rc != OM_CONFIG_SQLITE_DONE) {
        SQL_ERR("updata name: %s,  failed.ErrorMsg: %s", name, Sqlite3Errmsg(db));
        result = Fail(which, StepError(stmt, rc));
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

int CSQLOpt::sqlite3_update(bool which, const char *name, const char *value)
{
    return sqlite3_update(which, name, kUpdatableColumn, value);
}

int CSQLOpt::sqlite3_query(bool which, const char *name, char *value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr || name == nullptr || value == nullptr) {
        SQL_ERR("Query Databases failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    void *stmt = nullptr;
    int rc = Sqlite3PrepareV2(db, kQuery, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Query name: %s failed(Sqlite3Prepare).ErrCode: %s", name, Sqlite3Errmsg(db));
        (void)Sqlite3Finalize(stmt);
        return Fail(which, rc);
    }
    int result = -1;
    rc = BindAll(stmt, { name });
    if (rc == OM_CONFIG_SQLITE_OK) {
        rc = Sqlite3Step(stmt);
    }
    (void)Done(which);
    if (rc != OM_CONFIG_SQLITE_ROW) {
        SQL_ERR("Query name: %s failed. ErrCode: %s", name, Sqlite3Errmsg(db));
        // A name without a row is no store failure.
        if (rc != OM_CONFIG_SQLITE_DONE) {
            (void)Fail(which, StepError(stmt, rc));
        }
    } else if (const unsigned char *text = Sqlite3ColumnText(stmt, 0); text == nullptr) {
        SQL_ERR("Query name: %s failed(NULL == pText 0).", name);
    } else {
        // A value longer than the buffer is refused whole, never cut.
        const char *chars = reinterpret_cast<const char *>(text);
        errno_t err = strncpy_s(value, CONFIG_SQL_VALUE_SIZE, chars, strlen(chars));
        if (err != EOK) {
            SQL_ERR("strncpy_s : failed %d", err);
        } else {
            result = 0;
        }
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

int CSQLOpt::sqlite3_delete(bool which, const char *name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr || name == nullptr) {
        SQL_ERR("Delete Databases failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    void *stmt = nullptr;
    int rc = Sqlite3Prepare(db, kDelete, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return Fail(which, rc);
    }
    rc = BindAll(stmt, { name });
    if (rc == OM_CONFIG_SQLITE_OK) {
        rc = Sqlite3Step(stmt);
    }
    int result = Done(which);
    if (rc != OM_CONFIG_SQLITE_DONE) {
        SQL_ERR("Delete name: %s failed. ErrCode: %s!!", name, Sqlite3Errmsg(db));
        result = Fail(which, StepError(stmt, rc));
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

int CSQLOpt::sqlite3_deleteAll(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr) {
        return Fail(which, kNoConnection);
    }
    void *stmt = nullptr;
    int rc = Sqlite3Prepare(db, kDeleteAll, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return Fail(which, rc);
    }
    rc = Sqlite3Step(stmt);
    int result = Done(which);
    if (rc != OM_CONFIG_SQLITE_DONE) {
        SQL_ERR("Delete name: failed. ErrCode: %s!!", Sqlite3Errmsg(db));
        result = Fail(which, StepError(stmt, rc));
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

namespace {

// Runs the read-all select and hands every row to take; SQLITE_OK or the
// failure's result code (SQLITE_ERROR for a row without name or value).
template <typename Take>
int ReadAllRows(void *db, Take take)
{
    void *stmt = nullptr;
    int rc = Sqlite3Prepare(db, kSelectAll, kWholeText, &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return rc;
    }
    int result = OM_CONFIG_SQLITE_OK;
    for (;;) {
        rc = Sqlite3Step(stmt);
        if (rc == OM_CONFIG_SQLITE_DONE) {
            break;
        }
        if (rc != OM_CONFIG_SQLITE_ROW) {
            SQL_ERR("sqlite3_getAllItems failed. ErrorMsg: %s", Sqlite3Errmsg(db));
            result = StepError(stmt, rc);
            break;
        }
        const unsigned char *name = Sqlite3ColumnText(stmt, 0);
        const unsigned char *value = Sqlite3ColumnText(stmt, 1);
        if (name == nullptr || value == nullptr) {
            result = OM_CONFIG_SQLITE_ERROR;
            break;
        }
        take(reinterpret_cast<const char *>(name), reinterpret_cast<const char *>(value));
    }
    (void)Sqlite3Finalize(stmt);
    return result;
}

// Writes the instances of one item of count other than 1 with the prepared
// insert; SQLITE_OK, or the failure's code with the statement finalized.
int FlushInstances(void *db, void *stmt, CConfigInfo &item, std::string &key)
{
    // The item's count says how many instances it has; a shorter value list
    // is refused instead of read past its end.
    if (item.count > 0 && item.values.size() < static_cast<size_t>(item.count)) {
        SQL_ERR("Flush2DB() item %s has %zu values for count %d", item.name.c_str(), item.values.size(),
                item.count);
        (void)Sqlite3Finalize(stmt);
        return OM_CONFIG_SQLITE_ERROR;
    }
    for (i32 i = 0; i < item.count; i++) {
        key = item.name + "." + std::to_string(i);
        int rc = BindMeasured(stmt, 1, key);
        if (rc == OM_CONFIG_SQLITE_OK) {
            rc = BindMeasured(stmt, 2, item.values[static_cast<size_t>(i)].value);
        }
        if (rc == OM_CONFIG_SQLITE_OK) {
            rc = Sqlite3Step(stmt);
        }
        if (!StepDone(rc)) {
            SQL_ERR("Flush2DB() Sqlite3Step error: %s, ret: %d", Sqlite3Errmsg(db), rc);
            (void)Sqlite3Finalize(stmt);
            return rc;
        }
        (void)Sqlite3Reset(stmt);
    }
    return OM_CONFIG_SQLITE_OK;
}

}  // namespace

int CSQLOpt::sqlite3_getAllItems(bool which, std::map<std::string, std::string> &rows)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    rows.clear();
    void *db = Slot(which);
    if (db == nullptr) {
        SQL_ERR("Get all items failed. param is NULL!!");
        return Fail(which, kNoConnection);
    }
    int rc = ReadAllRows(db, [&rows](const char *name, const char *value) { rows[name] = value; });
    return rc == OM_CONFIG_SQLITE_OK ? Done(which) : Fail(which, rc);
}

int CSQLOpt::sqlite3_getAllItems(bool which, std::string &text)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr) {
        SQL_ERR("Get all items failed. param is NULL!!");
        return Fail(which, kNoConnection);
    }
    int rc = ReadAllRows(db, [&text](const char *name, const char *value) {
        text += name;
        text += ':';
        text += value;
    });
    return rc == OM_CONFIG_SQLITE_OK ? Done(which) : Fail(which, rc);
}

int Sqlite3FlushAllMutiItems(void *db, void *stmt, CConfigInfo &item, std::string &key)
{
    return FlushInstances(db, stmt, item, key) == OM_CONFIG_SQLITE_OK ? 0 : -1;
}

int CSQLOpt::sqlite3_flushAllItems(bool which, std::map<std::string, CConfigInfo *> items)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr) {
        SQL_ERR("Flush2DB() failed. param is NULL");
        return Fail(which, kNoConnection);
    }
    (void)Sqlite3Exec(db, kBegin, nullptr, nullptr, nullptr);
    void *stmt = nullptr;
    int rc = Sqlite3PrepareV2(db, kInsert, static_cast<int>(sizeof(kInsert) - 1), &stmt, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Flush2DB() Sqlite3PrepareV2 error: %s, ret: %d", Sqlite3Errmsg(db), rc);
        (void)Sqlite3Finalize(stmt);
        Rollback(db);
        return Fail(which, rc);
    }
    std::string key;
    for (auto &entry : items) {
        CConfigInfo *item = entry.second;
        if (item == nullptr) {
            SQL_ERR("Flush2DB() item %s is null", entry.first.c_str());
            (void)Sqlite3Finalize(stmt);
            Rollback(db);
            return Fail(which, OM_CONFIG_SQLITE_ERROR);
        }
        (void)Sqlite3Reset(stmt);
        if (item->count != 1) {
            rc = FlushInstances(db, stmt, *item, key);
            if (rc != OM_CONFIG_SQLITE_OK) {
                Rollback(db);
                return Fail(which, rc);
            }
            continue;
        }
        rc = item->values.empty() ? OM_CONFIG_SQLITE_ERROR : BindMeasured(stmt, 1, item->name);
        if (rc == OM_CONFIG_SQLITE_OK) {
            rc = BindMeasured(stmt, 2, item->values[0].value);
        }
        if (rc == OM_CONFIG_SQLITE_OK) {
            rc = Sqlite3Step(stmt);
        }
        if (!StepDone(rc)) {
            SQL_ERR("Flush2DB() Sqlite3Step error: %s, ret: %d", Sqlite3Errmsg(db), rc);
            (void)Sqlite3Finalize(stmt);
            Rollback(db);
            return Fail(which, rc);
        }
    }
    (void)Sqlite3Finalize(stmt);
    // A commit that does not go through (a reader holding the file) leaves
    // the transaction open: end it and report the failure.
    rc = Sqlite3Exec(db, kCommit, nullptr, nullptr, nullptr);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Flush2DB() commit error: %s, ret: %d", Sqlite3Errmsg(db), rc);
        Rollback(db);
        return Fail(which, rc);
    }
    return Done(which);
}

int CSQLOpt::lastError(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ErrorSlot(which);
}

int CSQLOpt::Fail(bool which, int code)
{
    ErrorSlot(which) = code;
    return -1;
}

int CSQLOpt::Done(bool which)
{
    ErrorSlot(which) = OM_CONFIG_SQLITE_OK;
    return 0;
}

bool ConfigSqlIsBusy(int code)
{
    const int primary = OM_CONFIG_SQLITE_PRIMARY(code);
    return code >= 0 && (primary == OM_CONFIG_SQLITE_BUSY || primary == OM_CONFIG_SQLITE_LOCKED);
}

bool ConfigSqlIsDamage(int code)
{
    const int primary = OM_CONFIG_SQLITE_PRIMARY(code);
    return code >= 0 && (primary == OM_CONFIG_SQLITE_CORRUPT || primary == OM_CONFIG_SQLITE_NOTADB ||
                         primary == OM_CONFIG_SQLITE_IOERR);
}

int CSQLOpt::sqlite3_closedb(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    void *db = Slot(which);
    if (db == nullptr) {
        SQL_ERR("Close Databases failed. param is NULL!!");
        return -1;
    }
    if (void *stmt = Sqlite3NextStmt(db, nullptr); stmt != nullptr) {
        (void)Sqlite3Finalize(stmt);
    }
    // Statements still open keep the connection busy. Finalizing destroys a
    // statement whatever it answers (its answer is its last step's error), so
    // each one left is finalized and the close retried until none is left.
    int rc = Sqlite3Close(db);
    while (rc == OM_CONFIG_SQLITE_BUSY) {
        void *stmt = Sqlite3NextStmt(db, nullptr);
        if (stmt == nullptr) {
            break;
        }
        (void)Sqlite3Finalize(stmt);
        rc = Sqlite3Close(db);
    }
    const char *err = rc != OM_CONFIG_SQLITE_OK ? Sqlite3Errmsg(db) : nullptr;
    deleteDB(which);
    if (rc != OM_CONFIG_SQLITE_OK) {
        SQL_ERR("Close Databases failed. ErrorMsg: %s", err);
        return -1;
    }
    return 0;
}

bool CSQLOpt::sqlite3_isDbExist(bool which)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (Slot(which) == nullptr) {
        SQL_ERR("sqlite3_isDbExist configDB is null");
        return false;
    }
    return true;
}
