/*
 * The table loader of os_dlibrary.h: one open, one look-up per entry, and
 * one way back out when a required entry is missing.
 */
#define _GNU_SOURCE /* dladdr */
#include "os_dlibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "os_file.h"

/* A null return has two causes, told apart by missing: it stays OS_DLIBRARY_NONE_MISSING when the
   arguments are bad or the library did not open, and holds an index when a required entry was
   absent. */
void *OsDLibraryOpenTable(const char *path, const OsDLibraryTable *table, void **addresses, i32 *missing)
{
    i32 firstMissing = OS_DLIBRARY_NONE_MISSING;
    void *handle = NULL;
    /* The index of a missing entry is reported as an i32, so the count must fit in one. */
    if (table == NULL || table->count > (u32)INT32_MAX ||
        (table->count != 0 && (table->entries == NULL || addresses == NULL))) {
        goto out;
    }
    handle = OsDLibraryOpen(path);
    if (handle == NULL) {
        goto out;
    }
    for (u32 i = 0; i < table->count; i++) {
        const OsDLibraryEntry *entry = &table->entries[i];
        (void)OsDLibraryError(); /* a stale text would stand for this entry's */
        addresses[i] = OsDLibrarySym(handle, entry->name);
        if (addresses[i] != NULL) {
            continue;
        }
        if (table->onMissing != NULL) {
            const char *error = OsDLibraryError();
            table->onMissing(table->context, entry, error != NULL ? error : "");
        }
        /* Only the first index is kept, but the loop goes on so that onMissing hears of the later
           ones too. */
        if (entry->required && firstMissing == OS_DLIBRARY_NONE_MISSING) {
            firstMissing = (i32)i;
        }
    }
    if (firstMissing != OS_DLIBRARY_NONE_MISSING) {
        /* Addresses already found would point into unloaded code once the handle is closed. */
        for (u32 i = 0; i < table->count; i++) {
            addresses[i] = NULL;
        }
        (void)OsDLibraryClose(handle);
        handle = NULL;
    }
out:
    if (missing != NULL) {
        *missing = firstMissing;
    }
    return handle;
}

int OsDLibraryFolderOf(const void *address, char *folder, u32 size)
{
    Dl_info info;
    if (address == NULL || folder == NULL || size == 0 || dladdr(address, &info) == 0 || info.dli_fname == NULL) {
        return -1;
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == NULL || resolved[0] != '/') {
        return -1;
    }
    char *slash = strrchr(resolved, '/');
    /* "/lib/x.so" gives "/lib" (4 characters, so size must be at least 5), while "/x.so" keeps its
       slash and gives "/". */
    size_t length = slash == resolved ? 1 : (size_t)(slash - resolved);
    if (length >= size) {
        return -1;
    }
    memcpy(folder, resolved, length);
    folder[length] = '\0';
    return 0;
}
