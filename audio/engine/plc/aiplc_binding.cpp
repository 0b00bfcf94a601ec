/*
 * The AI concealment library's binding. The library is opened from the
 * folder of the library that holds this code (the engine's library
 * folder) on first need and kept once open; a failed open is tried again
 * at the next call and traced the first time only. Each entry point is
 * resolved on first use and kept. The binding state is process-wide;
 * opening and resolving hold one lock, so decode sites on several threads
 * may meet there, while the calls into the library run outside it.
 */
#include "aiplc_binding.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "aud_log.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

enum AiEntry { kAiCreate, kAiInit, kAiApply, kAiDestroy, kAiLog, kAiEntries };
const char *const kEntryNames[kAiEntries] = {"AiPlcCreate", "AiPlcAsyncInit", "AiPlcApply", "AiPlcAsyncDestroy",
                                             "AiplcRegLog"};

// Guards the library handle, the entry points and the trace flag.
std::mutex g_bindingMutex;
void *g_library = nullptr;
void *g_entries[kAiEntries] = {nullptr, nullptr, nullptr, nullptr, nullptr};
bool g_openTraced = false;

void *Library()
{
    if (g_library != nullptr) {
        return g_library;
    }
    char folder[PATH_MAX] = {0};
    char path[PATH_MAX] = {0};
    const char *error = "no library folder";
    if (OsDLibraryFolderOf(static_cast<const void *>(g_entries), folder, sizeof(folder)) == 0) {
        const int n = snprintf(path, sizeof(path), "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, AIPLC_LIBRARY_NAME);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
            error = "path too long";
        } else {
            g_library = OsDLibraryOpen(path);
            const char *text = g_library == nullptr ? OsDLibraryError() : nullptr;
            error = text != nullptr ? text : "";
        }
    }
    if (g_library == nullptr && !g_openTraced) {
        g_openTraced = true;
        AudioLog(AUD_LOG_WARNING, __FILE__, __LINE__, "load %s failed, err:%s; Falling back to opus PLC",
                 AIPLC_LIBRARY_NAME, error);
    }
    return g_library;
}

// The entry point, or null when the library or the symbol is missing;
// *opened tells which.
template <typename F> F Entry(AiEntry entry, bool *opened = nullptr)
{
    std::lock_guard<std::mutex> lock(g_bindingMutex);
    void *library = Library();
    if (opened != nullptr) {
        *opened = library != nullptr;
    }
    if (library == nullptr) {
        return nullptr;
    }
    if (g_entries[entry] == nullptr) {
        g_entries[entry] = OsDLibrarySym(library, kEntryNames[entry]);
    }
    return g_entries[entry] != nullptr ? OsDLibraryFunction<F>(g_entries[entry]) : nullptr;
}

using CreateFn = i32 (*)(void **, void *);
using InitFn = i32 (*)(void *, i32);
using ApplyFn = i32 (*)(void *, void *, u16);
using DestroyFn = i32 (*)(void *);
using RegLogFn = i32 (*)(AiPlcLogFn);

}  // namespace

i32 AudioAiPlcCreate(void **handle, void *memory)
{
    const CreateFn fn = Entry<CreateFn>(kAiCreate);
    return fn != nullptr ? fn(handle, memory) : AIPLC_ERR_MISSING;
}

i32 AudioAiPlcAsyncInit(void *handle, u16 mode)
{
    const InitFn fn = Entry<InitFn>(kAiInit);
    return fn != nullptr ? fn(handle, static_cast<i32>(static_cast<i16>(mode))) : AIPLC_ERR_MISSING;
}

i32 AudioAiPlcApply(void *pcmState, void *decContext, u16 channel)
{
    const ApplyFn fn = Entry<ApplyFn>(kAiApply);
    return fn != nullptr ? fn(pcmState, decContext, channel) : AIPLC_ERR_MISSING;
}

i32 AudioAiPlcAsyncDestroy(void *handle)
{
    const DestroyFn fn = Entry<DestroyFn>(kAiDestroy);
    return fn != nullptr ? fn(handle) : AIPLC_ERR_MISSING;
}

i32 AudioAiplcRegLog(AiPlcLogFn log)
{
    bool opened = false;
    const RegLogFn fn = Entry<RegLogFn>(kAiLog, &opened);
    if (fn == nullptr) {
        return opened ? 0 : AIPLC_ERR_MISSING;
    }
    return fn(log);
}
