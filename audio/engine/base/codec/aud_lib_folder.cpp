// The engine's library folder (see aud_lib_folder.h).
#include "aud_lib_folder.h"

#include <limits.h>

#include <mutex>

#include "os_dlibrary.h"
#include "secbnd.h"

namespace {

// Keeps one process-wide folder text under a mutex: the setter stores an absolute path or empties
// the text, and the getter copies it out or, while it is empty, asks for the folder of the library
// that holds this code.
const u32 kFolderErr = 0xFFFFFFFFu;

// The folder a test set; empty: the engine library's own folder.
std::mutex g_folderMutex;
char g_libraryFolder[PATH_MAX] = {0};  // guarded by g_folderMutex

}  // namespace

u32 AudCtrlSetLibraryFolder(const char *folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (folder == nullptr || folder[0] == '\0') {
        g_libraryFolder[0] = '\0';
        return 0;
    }
    if (folder[0] != '/' || strcpy_s(g_libraryFolder, sizeof(g_libraryFolder), folder) != 0) {
        g_libraryFolder[0] = '\0';
        return kFolderErr;
    }
    return 0;
}

u32 AudCtrlGetLibraryFolder(char *folder, u32 size)
{
    if (folder == nullptr || size == 0) {
        return kFolderErr;
    }
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (g_libraryFolder[0] != '\0') {
            return strcpy_s(folder, size, g_libraryFolder) == 0 ? 0u : kFolderErr;
        }
    }
    // The getter's own address picks the library to look up. The lock is already released here, as
    // the lookup needs no shared text.
    return OsDLibraryFolderOf(reinterpret_cast<const void *>(&AudCtrlGetLibraryFolder), folder, size) == 0 ? 0u
                                                                                                              : kFolderErr;
}
