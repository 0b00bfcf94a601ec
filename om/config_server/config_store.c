/*
 * Run-time binding of SQLite for the configuration store.
 *
 * The library is opened by name through the table loader, which resolves
 * its thirteen functions by symbol name into one table; the wrappers call
 * through that table and fall back to a logged failure value while a
 * function is unbound. Loading and unloading are serialised by one lock;
 * the wrappers read their binding atomically so that a call racing an
 * unload sees either the function or the failure value, never a torn
 * pointer.
 */
#include "om_config_store.h"

#include <string.h>

#include "om_log_client.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_lock.h"

#define STORE_LOG(...) \
    NuviOmLogStormLogRecord(NUVI_OM_LOG_LEVEL_ERROR, NUVI_OM_LOG_TYPE_DEBUG, __FILE__, (u8)sizeof(__FILE__), \
                            __LINE__, __VA_ARGS__)

/* Slots of the binding table, in the order the symbols are resolved. */
enum {
    FN_OPEN_V2,
    FN_ERRMSG,
    FN_PREPARE,
    FN_PREPARE_V2,
    FN_FINALIZE,
    FN_BIND_TEXT,
    FN_STEP,
    FN_COLUMN_TEXT,
    FN_FREE,
    FN_EXEC,
    FN_NEXT_STMT,
    FN_CLOSE,
    FN_RESET,
    FN_COUNT
};

/* Every symbol is required. */
static const OsDLibraryEntry g_bindings[FN_COUNT] = {
    {"sqlite3_open_v2", 1},
    {"sqlite3_errmsg", 1},
    {"sqlite3_prepare", 1},
    {"sqlite3_prepare_v2", 1},
    {"sqlite3_finalize", 1},
    {"sqlite3_bind_text", 1},
    {"sqlite3_step", 1},
    {"sqlite3_column_text", 1},
    {"sqlite3_free", 1},
    {"sqlite3_exec", 1},
    {"sqlite3_next_stmt", 1},
    {"sqlite3_close", 1},
    {"sqlite3_reset", 1},
};

/* Logged by a wrapper whose slot is not bound. */
static const char *const g_unboundLogs[FN_COUNT] = {
    "g_dynSqlite3OpenV2 is null",
    "g_dynSqlite3Errmsg is null",
    "g_dynSqlite3Prepare is null",
    "g_dynSqlite3PrepareV2 is null",
    "g_dynSqlite3Finalize is null",
    "g_dynSqlite3BindText is null",
    "g_dynSqlite3Step is null",
    "g_dynSqlite3ColumnText is null",
    "g_dynSqlite3Free is null",
    "g_dynSqlite3Exec is null",
    "Sqlite3NextStmt is null",
    "Sqlite3Close is null",
    "Sqlite3Reset is null",
};

typedef int (*OpenV2Fn)(const char *, void **, int, const char *);
typedef const char *(*ErrmsgFn)(void *);
typedef int (*PrepareFn)(void *, const char *, int, void **, const char **);
typedef int (*StmtFn)(void *);
typedef int (*BindTextFn)(void *, int, const char *, int, Sqlite3Destructor);
typedef const unsigned char *(*ColumnTextFn)(void *, int);
typedef void (*FreeFn)(void *);
typedef int (*ExecFn)(void *, const char *, Sqlite3ExecCallback, void *, char **);
typedef void *(*NextStmtFn)(void *, void *);
typedef int (*CloseFn)(void *);

static OsMutex g_loaderLock = OS_MUTEX_INITIALIZER;
static void *g_sqlliteLib = NULL;
static void *g_functions[FN_COUNT];

/* The bound address of a slot, or null (logged) when it is not bound. */
static void *Bound(int slot)
{
    void *fn = __atomic_load_n(&g_functions[slot], __ATOMIC_ACQUIRE);
    if (fn == NULL) {
        STORE_LOG("%s", g_unboundLogs[slot]);
    }
    return fn;
}

/* Object pointers from the loader become function pointers by copy, the
 * form POSIX gives for dlsym results. */
#define CALL_AS(type, slot, fallback, ...)          \
    do {                                            \
        void *raw_ = Bound(slot);                   \
        type fn_;                                   \
        if (raw_ == NULL) {                         \
            return fallback;                        \
        }                                           \
        memcpy(&fn_, &raw_, sizeof(fn_));           \
        return fn_(__VA_ARGS__);                    \
    } while (0)

static void ClearBindingsLocked(void)
{
    for (int i = 0; i < FN_COUNT; i++) {
        __atomic_store_n(&g_functions[i], NULL, __ATOMIC_RELEASE);
    }
    if (g_sqlliteLib != NULL) {
        (void)OsDLibraryClose(g_sqlliteLib);
        g_sqlliteLib = NULL;
    }
}

static void LogMissing(void *context, const OsDLibraryEntry *entry, const char *error)
{
    (void)context;
    STORE_LOG("load sqllite3 fuc[%s] failed, error: %s", entry->name, error);
}

/* The library with every slot resolved into addresses, or null: *missing
 * tells a library that lacks a symbol (each one logged) from one that did
 * not open. */
static void *OpenLibrary(const char *libraryName, void **addresses, i32 *missing)
{
    static const OsDLibraryTable table = {g_bindings, FN_COUNT, LogMissing, NULL};
    void *lib = OsDLibraryOpenTable(libraryName, &table, addresses, missing);
    if (lib == NULL && *missing == OS_DLIBRARY_NONE_MISSING &&
        strcmp(libraryName, OM_CONFIG_SQLITE_LIBRARY_NAME) == 0) {
        lib = OsDLibraryOpenTable(OM_CONFIG_SQLITE_LIBRARY_FALLBACK, &table, addresses, missing);
    }
    return lib;
}

int SqlLiteLibInit(const char *libraryName)
{
    int ret = 0;
    (void)OsMutexLock(&g_loaderLock);
    if (g_sqlliteLib != NULL) {
        goto out;
    }
    if (libraryName == NULL) {
        STORE_LOG("libraryName is null");
        ret = -1;
        goto out;
    }
    void *addresses[FN_COUNT];
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    g_sqlliteLib = OpenLibrary(libraryName, addresses, &missing);
    if (g_sqlliteLib == NULL) {
        if (missing == OS_DLIBRARY_NONE_MISSING) {
            const char *err = OsDLibraryError();
            STORE_LOG("load sqllite3 library failed, error: %s", err != NULL ? err : "");
        }
        ret = -1;
        goto out;
    }
    for (int i = 0; i < FN_COUNT; i++) {
        __atomic_store_n(&g_functions[i], addresses[i], __ATOMIC_RELEASE);
    }
out:
    (void)OsMutexUnLock(&g_loaderLock);
    return ret;
}

int SqlLiteLibUninit(void)
{
    (void)OsMutexLock(&g_loaderLock);
    ClearBindingsLocked();
    (void)OsMutexUnLock(&g_loaderLock);
    return 0;
}

int Sqlite3OpenV2(const char *filename, void **db, int flags, const char *vfs)
{
    CALL_AS(OpenV2Fn, FN_OPEN_V2, -1, filename, db, flags, vfs);
}

const char *Sqlite3Errmsg(void *db)
{
    CALL_AS(ErrmsgFn, FN_ERRMSG, OM_CONFIG_SQLITE_ERRMSG_UNBOUND, db);
}

int Sqlite3Prepare(void *db, const char *sql, int bytes, void **stmt, const char **tail)
{
    CALL_AS(PrepareFn, FN_PREPARE, -1, db, sql, bytes, stmt, tail);
}

int Sqlite3PrepareV2(void *db, const char *sql, int bytes, void **stmt, const char **tail)
{
    CALL_AS(PrepareFn, FN_PREPARE_V2, -1, db, sql, bytes, stmt, tail);
}

int Sqlite3Finalize(void *stmt)
{
    CALL_AS(StmtFn, FN_FINALIZE, -1, stmt);
}

int Sqlite3BindText(void *stmt, int index, const char *text, int bytes, Sqlite3Destructor destructor)
{
    CALL_AS(BindTextFn, FN_BIND_TEXT, -1, stmt, index, text, bytes, destructor);
}

int Sqlite3Step(void *stmt)
{
    CALL_AS(StmtFn, FN_STEP, -1, stmt);
}

const unsigned char *Sqlite3ColumnText(void *stmt, int column)
{
    CALL_AS(ColumnTextFn, FN_COLUMN_TEXT, NULL, stmt, column);
}

void Sqlite3Free(void *data)
{
    void *raw = Bound(FN_FREE);
    FreeFn fn;
    if (raw == NULL) {
        return;
    }
    memcpy(&fn, &raw, sizeof(fn));
    fn(data);
}

int Sqlite3Exec(void *db, const char *sql, Sqlite3ExecCallback callback, void *arg, char **errmsg)
{
    CALL_AS(ExecFn, FN_EXEC, -1, db, sql, callback, arg, errmsg);
}

void *Sqlite3NextStmt(void *db, void *stmt)
{
    CALL_AS(NextStmtFn, FN_NEXT_STMT, NULL, db, stmt);
}

int Sqlite3Close(void *db)
{
    CALL_AS(CloseFn, FN_CLOSE, -1, db);
}

int Sqlite3Reset(void *stmt)
{
    CALL_AS(StmtFn, FN_RESET, -1, stmt);
}
