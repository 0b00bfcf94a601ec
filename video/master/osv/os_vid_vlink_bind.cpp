/*
 * Loading of the video link library and resolution of its exports for the
 * bound callables of os_vid_vlink_bind.h.
 */
#include "os_vid_vlink_bind.h"

#include <climits>
#include <mutex>
#include <string>

#include "os_dlibrary.h"
#include "os_file.h"
#include "os_vid_internal.h"

namespace {

// The handle, once the load was tried; g_loadTried says whether it was.
std::atomic<void *> g_soHandle{nullptr};
std::atomic<bool> g_loadTried{false};
std::mutex g_loadLock;  // makes the load happen once

// The library's file name; the hook of platforms that rename libraries.
std::string ReplaceLibSuffix(const std::string &name)
{
    return name;
}

// The absolute path of the library beside the engine's own; empty when the
// engine's folder is unknown.
std::string VlinkLibraryPath()
{
    char folder[PATH_MAX];
    if (OsDLibraryFolderOf(reinterpret_cast<const void *>(&g_soHandle), folder, sizeof(folder)) != 0) {
        return std::string();
    }
    return std::string(folder) + "/" + ReplaceLibSuffix(NUVI_VIDEO_VLINK_LIBRARY);
}

}  // namespace

extern "C" void *GetSoHandle(void)
{
    if (g_loadTried.load(std::memory_order_acquire)) {
        return g_soHandle.load(std::memory_order_acquire);
    }
    std::lock_guard<std::mutex> hold(g_loadLock);
    if (!g_loadTried.load(std::memory_order_relaxed)) {
        std::string path = VlinkLibraryPath();
        void *handle = path.empty() ? nullptr : OsDLibraryOpen(path.c_str());
        if (handle == nullptr) {
            const char *error = path.empty() ? "library folder unknown" : OsDLibraryError();
            OSV_ERR_TRACE("load %s failed: %s", path.empty() ? NUVI_VIDEO_VLINK_LIBRARY : path.c_str(),
                          error != nullptr ? error : "");
        }
        g_soHandle.store(handle, std::memory_order_release);
        g_loadTried.store(true, std::memory_order_release);
    }
    return g_soHandle.load(std::memory_order_acquire);
}

extern "C" void *OsvVlinkResolve(const char *name)
{
    void *handle = GetSoHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    void *address = OsDLibrarySym(handle, name);
    if (address == nullptr) {
        OSV_ERR_TRACE("%s is not exported", name);
    }
    return address;
}
