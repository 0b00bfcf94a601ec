/*
 * Loading of the video link library and resolution of its exports for the
 * bound callables of os_vid_vlink_bind.h.
 */
#include "os_vid_vlink_bind.h"

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "os_dlibrary.h"
#include "os_file.h"
#include "os_vid_internal.h"

namespace {

// The handle once loaded; until then a failed load is tried again at most
// once a second (g_failedAtMs: the run time of the last failure, 0 none yet).
constexpr u32 kRetryMs = 1000;
std::atomic<void *> g_soHandle{nullptr};
std::atomic<u32> g_failedAtMs{0};
std::atomic<bool> g_failed{false};
std::mutex g_loadLock;  // one load at a time
// A leaf lock: a callable lists itself from any thread, under any lock of its caller.
std::mutex g_forgetLock;
std::vector<void (*)(void)> g_forgets;  // guarded by g_forgetLock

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
    void *handle = g_soHandle.load(std::memory_order_acquire);
    if (handle != nullptr) {
        return handle;
    }
    if (g_failed.load(std::memory_order_acquire) &&
        JVQV_CLK_getltime() - g_failedAtMs.load(std::memory_order_acquire) < kRetryMs) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(g_loadLock);
    handle = g_soHandle.load(std::memory_order_relaxed);
    if (handle != nullptr ||
        (g_failed.load(std::memory_order_relaxed) &&
         JVQV_CLK_getltime() - g_failedAtMs.load(std::memory_order_relaxed) < kRetryMs)) {
        return handle;
    }
    std::string path = VlinkLibraryPath();
    handle = path.empty() ? nullptr : OsDLibraryOpen(path.c_str());
    if (handle == nullptr) {
        const char *error = path.empty() ? "library folder unknown" : OsDLibraryError();
        OSV_ERR_TRACE("load %s failed: %s", path.empty() ? NUVI_VIDEO_VLINK_LIBRARY : path.c_str(),
                      error != nullptr ? error : "");
        g_failedAtMs.store(JVQV_CLK_getltime(), std::memory_order_release);
        g_failed.store(true, std::memory_order_release);
        return nullptr;
    }
    g_soHandle.store(handle, std::memory_order_release);
    return handle;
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

extern "C" void OsvVlinkForgetAtUnload(void (*forget)(void))
{
    std::lock_guard<std::mutex> hold(g_forgetLock);
    g_forgets.push_back(forget);
}

extern "C" void OsvVlinkUnload(void)
{
    std::lock_guard<std::mutex> hold(g_loadLock);
    {
        std::lock_guard<std::mutex> forgets(g_forgetLock);
        for (void (*forget)(void) : g_forgets) {
            forget();
        }
    }
    void *handle = g_soHandle.exchange(nullptr, std::memory_order_acq_rel);
    g_failed.store(false, std::memory_order_release);
    if (handle != nullptr && OsDLibraryClose(handle) != 0) {
        const char *error = OsDLibraryError();
        OSV_ERR_TRACE("unload %s failed: %s", NUVI_VIDEO_VLINK_LIBRARY, error != nullptr ? error : "");
    }
}
