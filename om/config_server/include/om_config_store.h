/*
 * SQLite binding of the configuration store.
 *
 * The configuration server does not link SQLite: it loads the library by
 * name at run time (SqlLiteLibInit) and reaches its functions only through
 * the wrappers below. Each wrapper has the signature of the SQLite function
 * it stands for, with opaque handles (a connection or a statement is a
 * void *). While the library is not loaded (or was unloaded), a wrapper logs
 * that its function is missing and returns its failure value: -1 for the
 * int results, null for pointers, a fixed text for Sqlite3Errmsg.
 */
#ifndef OM_CONFIG_STORE_H
#define OM_CONFIG_STORE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* SQLite result codes and open flags the store uses. */
#define OM_CONFIG_SQLITE_OK 0
#define OM_CONFIG_SQLITE_ERROR 1
#define OM_CONFIG_SQLITE_BUSY 5
#define OM_CONFIG_SQLITE_LOCKED 6
#define OM_CONFIG_SQLITE_IOERR 10
#define OM_CONFIG_SQLITE_CORRUPT 11
#define OM_CONFIG_SQLITE_NOTADB 26
/* Primary result code of a possibly extended one. */
#define OM_CONFIG_SQLITE_PRIMARY(rc) ((rc) & 0xff)
#define OM_CONFIG_SQLITE_ROW 100
#define OM_CONFIG_SQLITE_DONE 101
#define OM_CONFIG_SQLITE_OPEN_READWRITE 0x00000002
#define OM_CONFIG_SQLITE_OPEN_CREATE 0x00000004

/* Library loaded when the name given to SqlLiteLibInit cannot be loaded and
 * is the bare development name (Debian ships only the versioned file without
 * the -dev package). */
#define OM_CONFIG_SQLITE_LIBRARY_NAME "libsqlite3.so"
#define OM_CONFIG_SQLITE_LIBRARY_FALLBACK "libsqlite3.so.0"

/* Text Sqlite3Errmsg answers while sqlite3_errmsg is not bound. */
#define OM_CONFIG_SQLITE_ERRMSG_UNBOUND "sqlite3_errmsg fuc is null"

typedef int (*Sqlite3ExecCallback)(void *arg, int columns, char **values, char **names);
typedef void (*Sqlite3Destructor)(void *data);

/*
 * Loads the library and binds its thirteen functions: 0, or -1 when the name
 * is null, the library cannot be loaded or any function is missing (the
 * library is then unloaded again and nothing stays bound). A library that is
 * already loaded is not loaded again and answers 0.
 */
NUVI_API int SqlLiteLibInit(const char *libraryName);
/* Unloads the library when it is loaded and clears every binding; 0. */
NUVI_API int SqlLiteLibUninit(void);

NUVI_API int Sqlite3OpenV2(const char *filename, void **db, int flags, const char *vfs);
NUVI_API const char *Sqlite3Errmsg(void *db);
NUVI_API int Sqlite3Prepare(void *db, const char *sql, int bytes, void **stmt, const char **tail);
NUVI_API int Sqlite3PrepareV2(void *db, const char *sql, int bytes, void **stmt, const char **tail);
NUVI_API int Sqlite3Finalize(void *stmt);
NUVI_API int Sqlite3BindText(void *stmt, int index, const char *text, int bytes, Sqlite3Destructor destructor);
NUVI_API int Sqlite3Step(void *stmt);
NUVI_API const unsigned char *Sqlite3ColumnText(void *stmt, int column);
NUVI_API void Sqlite3Free(void *data);
NUVI_API int Sqlite3Exec(void *db, const char *sql, Sqlite3ExecCallback callback, void *arg, char **errmsg);
NUVI_API void *Sqlite3NextStmt(void *db, void *stmt);
NUVI_API int Sqlite3Close(void *db);
NUVI_API int Sqlite3Reset(void *stmt);

NUVI_EXTERN_C_END

#endif /* OM_CONFIG_STORE_H */
