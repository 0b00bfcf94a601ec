/*
 * Run-time binding of SQLite for the configuration store.
 *
 * The library is opened by name and its thirteen functions are resolved by
 * symbol name into one table; the wrappers call through that table and fall
 * back to a logged failure value while a function is unbound. Loading and
 * unloading are serialised by one lock; the wrappers read their binding
 * atomically so that a call racing an unload sees either the function or
 * the failure value, never a torn pointer.
 */
#include "om_config_store.h"

#include <string.h>

#include "om_log_client.h"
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

typedef struct {
    const char *symbol;
    const char *unboundLog;
} BindingInfo;

static const BindingInfo g_bindings[FN_COUNT] = {
    {"sqlite3_open_v2", "g_dynSqlite3OpenV2 is null"},
    {"sqlite3_errmsg", "g_dynSqlite3Errmsg is null"},
    {"sqlite3_prepare", "g_dynSqlite3Prepare is null"},
    {"sqlite3_prepare_v2", "g_dynSqlite3PrepareV2 is null"},
    {"sqlite3_finalize", "g_dynSqlite3Finalize is null"},
    {"sqlite3_bind_text", "g_dynSqlite3BindText is null"},
    {"sqlite3_step", "g_dynSqlite3Step is null"},
    {"sqlite3_column_text", "g_dynSqlite3ColumnText is null"},
    {"sqlite3_free", "g_dynSqlite3Free is null"},
    {"sqlite3_exec", "g_dynSqlite3Exec is null"},
    {"sqlite3_next_stmt", "Sqlite3NextStmt is null"},
    {"sqlite3_close", "Sqlite3Close is null"},
    {"sqlite3_reset", "Sqlite3Reset is null"},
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
        STORE_LOG("%s", g_bindings[slot].unboundLog);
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

static void *OpenLibrary(const char *libraryName)
{
    void *lib = OsDLibraryOpen(libraryName);
    if (lib == NULL && strcmp(libraryName, OM_CONFIG_SQLITE_LIBRARY_NAME) == 0) {
        lib = OsDLibraryOpen(OM_CONFIG_SQLITE_LIBRARY_FALLBACK);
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
    g_sqlliteLib = OpenLibrary(libraryName);
    if (g_sqlliteLib == NULL) {
        const char *err = OsDLibraryError();
        STORE_LOG("load sqllite3 library failed, error: %s", err != NULL ? err : "");
        ret = -1;
        goto out;
    }
    int failed = 0;
    for (int i = 0; i < FN_COUNT; i++) {
        (void)OsDLibraryError(); /* a stale error text would hide a missing symbol's */
        void *fn = OsDLibrarySym(g_sqlliteLib, g_bindings[i].symbol);
        if (fn == NULL) {
            const char *err = OsDLibraryError();
            STORE_LOG("load sqllite3 fuc[%s] failed, error: %s", g_bindings[i].symbol, err != NULL ? err : "");
            failed = 1;
            continue;
        }
        __atomic_store_n(&g_functions[i], fn, __ATOMIC_RELEASE);
    }
    if (failed) {
        ClearBindingsLocked();
        ret = -1;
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
