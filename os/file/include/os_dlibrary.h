/*
 * Libraries loaded by name through one table of their exports. Every entry
 * is resolved at open; a library that lacks a required one is closed again
 * and refused, and the caller learns which entry it lacked. Only the
 * loader functions of os_file.h are called, so whatever stands in for them
 * serves here too.
 *
 * A static library: it is linked into each library that loads another by
 * name, and its names stay inside that library (none is exported).
 */
#ifndef OS_DLIBRARY_H
#define OS_DLIBRARY_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* One export of a library loaded by name. */
typedef struct {
    const char *name;
    int required; /* nonzero: a library without it is refused */
} OsDLibraryEntry;

/* Told of each entry the library lacks, required or optional, in table
 * order, with the loader's text for it ("" when it gives none). */
typedef void (*OsDLibraryMissingFn)(void *context, const OsDLibraryEntry *entry, const char *error);

/* The exports to resolve; onMissing may be null. */
typedef struct {
    const OsDLibraryEntry *entries;
    u32 count;
    OsDLibraryMissingFn onMissing;
    void *context;
} OsDLibraryTable;

/* *missing when no required entry is missing. */
#define OS_DLIBRARY_NONE_MISSING (-1)

/*
 * Opens path with OsDLibraryOpen and resolves every entry of table into
 * addresses[i] (table->count slots), null where the library lacks it.
 * Returns the handle (released with OsDLibraryClose), or null when:
 * - the library does not open: *missing is OS_DLIBRARY_NONE_MISSING and
 *   OsDLibraryError gives the loader's text;
 * - it lacks a required entry: it is closed again, every slot is null and
 *   *missing is the index of the first required entry it lacks;
 * - table is null, or entries or addresses is null while count is not 0:
 *   nothing is opened and *missing is OS_DLIBRARY_NONE_MISSING.
 * missing may be null.
 */
void *OsDLibraryOpenTable(const char *path, const OsDLibraryTable *table, void **addresses, i32 *missing);

/*
 * The folder of the loaded file that holds address (a function or object of
 * the caller's own library), resolved to an absolute path without a
 * trailing slash ("/" for the root), into folder (size bytes with the
 * terminator). 0, or -1 when it is unknown or does not fit.
 */
int OsDLibraryFolderOf(const void *address, char *folder, u32 size);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <cstring>

/* An address that OsDLibraryOpenTable resolved, as the function type F. */
template <typename F>
F OsDLibraryFunction(void *address)
{
    static_assert(sizeof(F) == sizeof(address), "function and object pointers differ in size");
    F fn;
    std::memcpy(&fn, &address, sizeof(fn));
    return fn;
}
#endif

#endif /* OS_DLIBRARY_H */
