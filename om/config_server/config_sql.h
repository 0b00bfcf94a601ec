/*
 * CSQLOpt: the two SQLite connections of the configuration store (the
 * working database "config_bak.db" and the master copy "config.db") and
 * every SQL statement the server runs, all through the run-time binding of
 * om_config_store.h. The selector false is the working database, true the
 * master copy.
 *
 * One recursive lock guards both connections and their last result codes:
 * every operation takes it, and callers that must keep a sequence of
 * operations and file copies together (close, copy, reopen) hold it across
 * the sequence with Lock(). It is taken after the manager's locks, never
 * before them.
 */
#ifndef CONFIG_SQL_H
#define CONFIG_SQL_H

#include <map>
#include <mutex>
#include <string>

#include "config_item.h"

#define CONFIG_DB_PATH_SIZE 256u
/* A value read back by sqlite3_query: up to 1023 characters and the NUL. */
#define CONFIG_SQL_VALUE_SIZE 1024u
#define CONFIG_SQL_TABLE "Tblconfig"

#define CONFIG_SQL_WORKING false
#define CONFIG_SQL_MASTER true

/* The two file paths handed to the open: master copy first, working database second. */
struct DBObj {
    char dbPath[CONFIG_DB_PATH_SIZE];
    char dbBakPath[CONFIG_DB_PATH_SIZE];
};

class CSQLOpt {
public:
    /* The process-wide store; loads SQLite on every call (once). Null without memory. */
    static CSQLOpt *GetInstance(std::string libraryName);

    CSQLOpt() = default;
    /* Closes whatever is still open. */
    ~CSQLOpt();
    CSQLOpt(const CSQLOpt &) = delete;
    CSQLOpt &operator=(const CSQLOpt &) = delete;

    std::recursive_mutex &Lock() { return m_lock; }

    void *getDB(bool which);
    void deleteDB(bool which);

    /* Opens whichever connection is not open yet; 0 or the failed open's result. */
    int config_initsql(DBObj *paths);
    /* Opens one file (its folder made when missing); 0, -1 or -2. */
    int config_initsql(const char *path, void **db);

    int sqlite3_createTable(bool which);
    int sqlite3_insert(bool which, const char *name, const char *value);
    int sqlite3_update(bool which, const char *name, const char *column, const char *value);
    int sqlite3_update(bool which, const char *name, const char *value);
    /* Value of the row into a buffer of CONFIG_SQL_VALUE_SIZE bytes. */
    int sqlite3_query(bool which, const char *name, char *value);
    int sqlite3_delete(bool which, const char *name);
    int sqlite3_deleteAll(bool which);
    int sqlite3_getAllItems(bool which, std::map<std::string, std::string> &rows);
    /* name:value of every row in table order, nothing between rows. */
    int sqlite3_getAllItems(bool which, std::string &text);
    /* Every instance of every item in one transaction; rolled back on failure. */
    int sqlite3_flushAllItems(bool which, std::map<std::string, CConfigInfo *> items);
    int sqlite3_closedb(bool which);
    bool sqlite3_isDbExist(bool which);

    /* SQLite result code of the last operation on the connection: SQLITE_OK
     * after a success, the failure's code after a -1 (negative when the
     * operation found no connection or no argument). Read it under Lock()
     * together with the operation it explains. */
    int lastError(bool which);

private:
    void *&Slot(bool which) { return which ? m_master : m_working; }
    int &ErrorSlot(bool which) { return which ? m_masterError : m_workingError; }
    /* Record the outcome of an operation; -1 and 0, the operation's result. */
    int Fail(bool which, int code);
    int Done(bool which);

    std::recursive_mutex m_lock;
    void *m_working = nullptr;   /* guarded by m_lock */
    void *m_master = nullptr;    /* guarded by m_lock */
    int m_workingError = 0;      /* guarded by m_lock */
    int m_masterError = 0;       /* guarded by m_lock */
};

/* A result code of a file another connection holds (busy, locked): worth
 * waiting for, never a sign of damage. */
bool ConfigSqlIsBusy(int code);
/* A result code that says the file itself is damaged (corrupt, not a
 * database, I/O error): the working database is rebuilt from the master. */
bool ConfigSqlIsDamage(int code);

/* Writes the instances of one item of count other than 1 with the prepared
 * insert statement; 0 / -1 (the statement is finalized on failure). */
int Sqlite3FlushAllMutiItems(void *db, void *stmt, CConfigInfo &item, std::string &key);

#endif /* CONFIG_SQL_H */
