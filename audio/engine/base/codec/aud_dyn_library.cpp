/*
 * The codec-library manager (aud_dyn_library.h). A codec library file is
 * named by the engine configuration, which is not signed: its name is taken
 * only as a bare file name and opened by its absolute path in the folder the
 * engine gives, so neither the loader's search path nor the working
 * directory can choose the library. Each library is opened through a table
 * of one required entry, its JVQ_<NAME>_GetAddr.
 */
#include "aud_dyn_library.h"

#include <cstdio>
#include <cstring>

#include "aud_log.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

/* Written by registration and deletion on one engine task, read by the codec
 * tasks after they start (no lock, see the header). */
DynLibManage g_dynLibManage;
/* Written by the slave control task before the capture and playback tasks
 * are released. */
AudAdaptLoadInfo g_adaptLoadInfo;

// A macro and not a function, so that __FILE__ and __LINE__ are those of the message's own place.
#define DYN_LIB_LOG(level, ...) AudioLog((level), __FILE__, __LINE__, __VA_ARGS__)

/* The three texts built from one library file. */
struct LibNames {
    char path[DYN_LIB_NAME_SIZE];
    char name[DYN_LIB_NAME_SIZE];
    char symbol[DYN_LIB_NAME_SIZE];
};

/* Length of text when it ends within size bytes, else size. */
size_t BoundedLength(const char *text, size_t size) { return strnlen(text, size); }

// Checks folder and file name, then builds the path, the codec name and the entry symbol. When the
// text after the prefix is aac.so, the name becomes AAC and the symbol JVQ_AAC_GetAddr. The
// contents of names count only with DYN_LIB_OK.
u32 BuildNames(const char *folder, u32 folderSize, const char *fileName, LibNames *names)
{
    const size_t folderBound = folderSize < DYN_LIB_NAME_SIZE ? folderSize : DYN_LIB_NAME_SIZE;
    const size_t folderLength = BoundedLength(folder, folderBound);
    // No terminator within the bound. A folderSize of 0 ends here too, before folder[0] is read.
    if (folderLength == folderBound) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library folder does not fit in %u bytes", __func__, (u32)folderBound);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    // Refuses the empty folder as well, so folderLength - 1 below cannot wrap.
    if (folder[0] != '/') {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library folder [%s] is not an absolute path, [%s] not loaded", __func__,
                    folder, fileName);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    const size_t fileLength = BoundedLength(fileName, DYN_LIB_NAME_SIZE);
    if (fileLength == DYN_LIB_NAME_SIZE) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library file name does not fit in %u bytes", __func__,
                    (u32)DYN_LIB_NAME_SIZE);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    if (fileLength <= DYN_LIB_FILE_PREFIX_LEN) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library file name [%s] has no codec name after its first %u characters",
                    __func__, fileName, (u32)DYN_LIB_FILE_PREFIX_LEN);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    // strchr needs a terminated text, which the length check above has established.
    if (std::strchr(fileName, '/') != nullptr) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library file name [%s] is not a bare file name", __func__, fileName);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    const char *separator = folder[folderLength - 1] == '/' ? "" : "/";
    int written = std::snprintf(names->path, sizeof(names->path), "%s%s%s", folder, separator, fileName);
    // snprintf returns the length it needed, so a value at or above the size means the path was
    // cut. A cut path could name another file.
    if (written < 0 || (size_t)written >= sizeof(names->path)) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library path of [%s] in [%s] does not fit in %u bytes", __func__,
                    fileName, folder, (u32)DYN_LIB_NAME_SIZE);
        return DYN_LIB_ERR_BUILD_NAME;
    }
    const char *codec = fileName + DYN_LIB_FILE_PREFIX_LEN;
    size_t i = 0;
    for (; codec[i] != '\0'; i++) {
        char c = codec[i];
        // Lower-case letters become capitals except x, which stays: xaac.so turns into xAAC.SO
        // before the cut at the dot. Digits and other characters pass unchanged. The name always
        // fits, being shorter than the file name it comes from.
        names->name[i] = (c >= 'a' && c <= 'z' && c != 'x') ? (char)(c - 'a' + 'A') : c;
    }
    names->name[i] = '\0';
    // Drops everything from the first dot, so SBC.SO.1 leaves SBC. It needs the terminator set
    // just above.
    ChangeStringPointToSpace(names->name, DYN_LIB_NAME_SIZE);
    written = std::snprintf(names->symbol, sizeof(names->symbol), "JVQ_%s_GetAddr", names->name);
    // The fixed parts add 12 characters, so a name that fits its own field may still be too long
    // as a symbol.
    if (written < 0 || (size_t)written >= sizeof(names->symbol)) {
        return DYN_LIB_ERR_BUILD_NAME;
    }
    return DYN_LIB_OK;
}

// A failed close is only logged, and the callers go on as if the handle were gone. The name serves
// the message alone.
void CloseLibrary(void *handle, const char *name)
{
    if (OsDLibraryClose(handle) != 0) {
        const char *error = OsDLibraryError();
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]close library [%s] failed: %s", __func__, name,
                    error != nullptr ? error : "");
    }
}

}  // namespace

// Copies both texts into full-size buffers so that RegisterDynLibrary may be told the buffer's
// size as its bound, however short the caller's folder text is. A null argument gives
// DYN_LIB_ERR_NAME_SIZE here, not the DYN_LIB_ERR_NULL of that function.
u32 DynLibraryMgrCreate(const char *folder, const char *fileName)
{
    if (folder == nullptr || fileName == nullptr) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                    folder == nullptr ? "folder" : "fileName");
        return DYN_LIB_ERR_NAME_SIZE;
    }
    char folderCopy[DYN_LIB_NAME_SIZE];
    char fileCopy[DYN_LIB_NAME_SIZE];
    const size_t folderLength = BoundedLength(folder, sizeof(folderCopy));
    const size_t fileLength = BoundedLength(fileName, sizeof(fileCopy));
    if (folderLength == sizeof(folderCopy) || fileLength == sizeof(fileCopy)) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]%s does not fit in %u bytes", __func__,
                    folderLength == sizeof(folderCopy) ? "folder" : "fileName", (u32)DYN_LIB_NAME_SIZE);
        return DYN_LIB_ERR_NAME_SIZE;
    }
    // The extra byte is the terminator, which the length check has shown to lie within the buffer.
    std::memcpy(folderCopy, folder, folderLength + 1);
    std::memcpy(fileCopy, fileName, fileLength + 1);
    return RegisterDynLibrary(folderCopy, sizeof(folderCopy), fileCopy);
}

// Opens the library, asks its one entry for the operation table and files both under the codec
// name. On success the table g_dynLibManage owns the handle; on each failure after the open it is
// closed here.
u32 RegisterDynLibrary(const char *folder, u32 folderSize, const char *fileName)
{
    if (folder == nullptr || fileName == nullptr) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                    folder == nullptr ? "folder" : "fileName");
        return DYN_LIB_ERR_NULL;
    }
    LibNames names;
    u32 ret = BuildNames(folder, folderSize, fileName, &names);
    if (ret != DYN_LIB_OK) {
        return ret;
    }
    const OsDLibraryEntry entry = {names.symbol, 1};
    const OsDLibraryTable table = {&entry, 1, nullptr, nullptr};
    void *address = nullptr;
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    (void)OsDLibraryError(); /* a stale text would stand for this open's */
    void *handle = OsDLibraryOpenTable(names.path, &table, &address, &missing);
    if (handle == nullptr) {
        // Tells a library without the expected entry from one that did not load. There is no
        // handle to close in either case.
        if (missing != OS_DLIBRARY_NONE_MISSING) {
            DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library [%s] has no entry [%s]", __func__, names.path, names.symbol);
            return DYN_LIB_ERR_NULL;
        }
        const char *error = OsDLibraryError();
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]load library [%s] failed: %s", __func__, names.path,
                    error != nullptr ? error : "");
        return DYN_LIB_ERR_LOAD;
    }
    // Null before the call, so an entry that writes nothing is noticed below.
    void *cell = nullptr;
    OsDLibraryFunction<DynLibGetAddrFunc>(address)(&cell);
    if (cell == nullptr) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]entry [%s] of [%s] gave no operation table", __func__, names.symbol,
                    names.path);
        CloseLibrary(handle, names.path);
        return DYN_LIB_ERR_NULL;
    }
    ret = RegisterLibrary(cell, handle, names.name, (u32)std::strlen(names.name));
    if (ret != DYN_LIB_OK) {
        CloseLibrary(handle, names.path);
        return ret;
    }
    DYN_LIB_LOG(AUD_LOG_INFO, "[%s]library [%s] registered as [%s]", __func__, names.path, names.name);
    return DYN_LIB_OK;
}

// Takes the handle over only when it returns DYN_LIB_OK; with any other result it still belongs to
// the caller. A name already in the table gets its handle and operation table replaced in place.
u32 RegisterLibrary(void *operationTable, void *handle, const char *name, u32 nameLength)
{
    if (operationTable == nullptr || handle == nullptr || name == nullptr) {
        return DYN_LIB_ERR_NULL;
    }
    if (nameLength >= DYN_LIB_NAME_SIZE) {
        return DYN_LIB_ERR_NAME_SIZE;
    }
    /* A shorter text than its length says is taken up to its terminator. */
    const size_t length = strnlen(name, nameLength);
    if (length == 0) {
        return DYN_LIB_ERR_NAME_EMPTY;
    }
    DynLibManage *table = &g_dynLibManage;
    for (i32 i = 0; i < table->count; i++) {
        DynLibEntry *entry = &table->entry[i];
        // Equal over length characters and ending there too: AAC must not match an entry named
        // AACP, whose fourth character is no terminator.
        if (std::strncmp(entry->name, name, length) == 0 && entry->name[length] == '\0') {
            /* The loader counts every open: the same file opened again
             * gives the same handle, and the older count goes here too. */
            if (entry->handle != nullptr) {
                CloseLibrary(entry->handle, entry->name);
            }
            // An operation table fetched by name before this point is not updated; a caller has to
            // look the name up again to get the new one.
            entry->handle = handle;
            entry->opTable = operationTable;
            return DYN_LIB_OK;
        }
    }
    // Tested after the search, so a full table still accepts a new library for a name it already
    // has.
    if (table->count >= DYN_LIB_MAX_NUM) {
        DYN_LIB_LOG(AUD_LOG_ERROR, "[%s]library table full (%d of %d), [%.*s] not registered", __func__,
                    table->count, DYN_LIB_MAX_NUM, (int)length, name);
        return DYN_LIB_ERR_TABLE_FULL;
    }
    DynLibEntry *entry = &table->entry[table->count];
    std::memcpy(entry->name, name, length);
    entry->name[length] = '\0';
    entry->handle = handle;
    entry->opTable = operationTable;
    // Raised last, once the entry is complete, because the lookups go by count.
    table->count++;
    return DYN_LIB_OK;
}

// Leaves *out untouched when the name is not found, so the caller sets it to null beforehand to
// tell. The comparison is case-sensitive against the stored form, capitals except x.
void DynLibraryGetAddrByName(void **out, const char *name)
{
    if (out == nullptr || name == nullptr) {
        return;
    }
    const DynLibManage *table = &g_dynLibManage;
    // Runs on after a match, which changes nothing, as RegisterLibrary keeps each name once.
    for (i32 i = 0; i < table->count; i++) {
        if (std::strcmp(table->entry[i].name, name) == 0) {
            *out = table->entry[i].opTable;
        }
    }
}

// Closes each library first and clears the table afterwards, because CloseLibrary may still log
// the entry's name. Operation tables handed out earlier must no longer be used.
void DynLibraryMgrDelete(void)
{
    DynLibManage *table = &g_dynLibManage;
    for (i32 i = 0; i < table->count; i++) {
        if (table->entry[i].handle != nullptr) {
            CloseLibrary(table->entry[i].handle, table->entry[i].name);
        }
    }
    // Also sets count to 0, so registration can start again from the first entry.
    std::memset(table, 0, sizeof(*table));
}

// Gives the live table and not a copy, so later registrations and deletions show through the
// pointer.
const DynLibManage *GetDynLibMgrTableHandle(void) { return &g_dynLibManage; }

// Cuts the text in place at its first dot and leaves a text without one as it is.
void ChangeStringPointToSpace(char *text, u32 maxLength)
{
    if (text == nullptr) {
        return;
    }
    // strnlen keeps the search within maxLength and before the terminator.
    char *dot = static_cast<char *>(std::memchr(text, '.', strnlen(text, maxLength)));
    if (dot != nullptr) {
        *dot = '\0';
    }
}

// Copies the record, so the caller's own may go out of scope afterwards. A null argument leaves
// the stored one as it was.
u32 AudDynLibrarySetAdaptLoadInfo(const AudAdaptLoadInfo *record)
{
    if (record == nullptr) {
        return AUD_ADAPT_LOAD_ERR_NULL;
    }
    g_adaptLoadInfo = *record;
    return 0;
}

// Hands out a copy, so changes the caller makes to it do not reach the stored record.
u32 AudDynLibraryGetAdaptLoadInfo(AudAdaptLoadInfo *recordOut)
{
    if (recordOut == nullptr) {
        return AUD_ADAPT_LOAD_ERR_NULL;
    }
    *recordOut = g_adaptLoadInfo;
    return 0;
}
