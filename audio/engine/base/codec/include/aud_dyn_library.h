/*
 * The codec-library manager: the table of the codec libraries the engine
 * loaded at start, each under the codec name its file name gives, with the
 * operation table its entry function handed out; and the handles of the two
 * HAL libraries the slave control task opened (the adapt load information).
 *
 * Libraries are opened only by an absolute path in the folder the caller
 * names, never through the loader's search path or the working directory.
 * Registration and deletion run on one engine task before (after) the codec
 * tasks run; lookups read the table without a lock.
 */
#ifndef AUD_DYN_LIBRARY_H
#define AUD_DYN_LIBRARY_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Room of every text of the manager (folder, file name, path, library name,
 * entry symbol), the terminator included. */
#define DYN_LIB_NAME_SIZE 260
/* Libraries the table holds. */
#define DYN_LIB_MAX_NUM 30
/* Characters of a library file name ahead of its codec name; a file name
 * must be longer than this. */
#define DYN_LIB_FILE_PREFIX_LEN 14

/* Results of the registration functions. */
#define DYN_LIB_OK 0u
#define DYN_LIB_ERR_NULL 1u          /* null argument, missing entry symbol, no table handed out */
#define DYN_LIB_ERR_LOAD 2u          /* the library did not load */
#define DYN_LIB_ERR_NAME_EMPTY 7u    /* a library name of length 0 */
#define DYN_LIB_ERR_NAME_SIZE 8u     /* a text that does not fit in DYN_LIB_NAME_SIZE */
#define DYN_LIB_ERR_TABLE_FULL 9u    /* a new name while the table holds DYN_LIB_MAX_NUM libraries */
#define DYN_LIB_ERR_BUILD_NAME 0xFFFFFFFFu /* relative folder, short or non-bare file name, path too long */

/* Result of the adapt load information functions for a null record. */
#define AUD_ADAPT_LOAD_ERR_NULL 0xFFFFFFFFu

/* One registered library. */
typedef struct {
    char name[DYN_LIB_NAME_SIZE]; /* codec name, e.g. "G722x1C" */
    void *handle;                 /* the dynamic loader's handle */
    void *opTable;                /* the library's AcmCodecOp table */
} DynLibEntry;
NUVI_STATIC_ASSERT(sizeof(DynLibEntry) == 280, "DynLibEntry is 280 bytes");

/* The table g_dynLibManage: count, then the entries in registration order. */
typedef struct {
    i32 count;
    DynLibEntry entry[DYN_LIB_MAX_NUM];
} DynLibManage;
NUVI_STATIC_ASSERT(sizeof(DynLibManage) == 8 + DYN_LIB_MAX_NUM * 280, "DynLibManage layout");

/* Entry function JVQ_<NAME>_GetAddr of a codec library: stores the address
 * of its AcmCodecOp table in *cell (which the manager sets to null first). */
typedef void (*DynLibGetAddrFunc)(void **cell);

/* The HAL library handles, written by the slave control task after it
 * opened both libraries and read by the capture and playback tasks. */
typedef struct {
    void *aiLibHandle; /* libnuvi_audio_halai */
    void *aoLibHandle; /* libnuvi_audio_halao */
} AudAdaptLoadInfo;
NUVI_STATIC_ASSERT(sizeof(AudAdaptLoadInfo) == 16, "AudAdaptLoadInfo is 16 bytes");

/* Registers the codec library fileName of folder. DYN_LIB_ERR_NAME_SIZE for
 * a null argument or a text of DYN_LIB_NAME_SIZE characters or more, else
 * the result of RegisterDynLibrary. */
u32 DynLibraryMgrCreate(const char *folder, const char *fileName);

/*
 * Opens folder/fileName (folder read within folderSize bytes), calls its
 * entry function and enters the library in the table under its codec name:
 * the file name from its fifteenth character, lower-case letters other than
 * 'x' in upper case, cut at the first '.'. The entry symbol is
 * "JVQ_" NAME "_GetAddr". A library that is not entered is closed again.
 * DYN_LIB_OK; DYN_LIB_ERR_NULL for a null argument, a missing entry symbol
 * or an entry that handed out no table; DYN_LIB_ERR_BUILD_NAME for a
 * folder that is not absolute, a file name of DYN_LIB_FILE_PREFIX_LEN
 * characters or fewer or with a '/', or a text that does not fit;
 * DYN_LIB_ERR_LOAD when the library does not load; else RegisterLibrary's.
 */
u32 RegisterDynLibrary(const char *folder, u32 folderSize, const char *fileName);

/* Enters (name of nameLength characters, handle, operationTable), or, for a
 * name already in the table, closes the handle the entry held and keeps the
 * new one. DYN_LIB_OK; DYN_LIB_ERR_NULL for a null argument;
 * DYN_LIB_ERR_NAME_EMPTY for a length of 0 (or an empty name);
 * DYN_LIB_ERR_NAME_SIZE for a length of DYN_LIB_NAME_SIZE or more;
 * DYN_LIB_ERR_TABLE_FULL for a new name while the table is full (the table
 * stays as it was and the caller keeps the handle). */
u32 RegisterLibrary(void *operationTable, void *handle, const char *name, u32 nameLength);

/* *out = the operation table of the last entry named exactly name; *out
 * stays as it was when none is; nothing for a null out or name. */
void DynLibraryGetAddrByName(void **out, const char *name);

/* Closes every registered library and empties the table. */
void DynLibraryMgrDelete(void);

/* The table, for the debug commands. */
const DynLibManage *GetDynLibMgrTableHandle(void);

/* Ends text at its first '.' among its first maxLength characters; a text
 * without one there, or null, is left as it is. */
void ChangeStringPointToSpace(char *text, u32 maxLength);

/* Copy the adapt load information in or out: 0, or AUD_ADAPT_LOAD_ERR_NULL. */
u32 AudDynLibrarySetAdaptLoadInfo(const AudAdaptLoadInfo *record);
u32 AudDynLibraryGetAdaptLoadInfo(AudAdaptLoadInfo *recordOut);

NUVI_EXTERN_C_END

#endif /* AUD_DYN_LIBRARY_H */
