/*
 * Loads the OpenCV wrapper library on first use and looks up its entries by name. The path is
 * built from the folder of the binary that contains this code. Each call object in vlinkcv carries
 * its entry's name, and VlinkOpencvResolve turns a name into an address, or null when the library
 * or the entry is absent.
 */
#include "nuvi_video_vlink_opencv.h"

#include <climits>
#include <mutex>
#include <string>

#include "nuvi_video_vlink_trace.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

std::once_flag g_loadOnce;
void *g_handle = nullptr;  // written once under g_loadOnce

// The wrapper's file name; the hook of platforms that rename libraries.
std::string ReplaceLibSuffix(const std::string &name)
{
    return name;
}

void Load()
{
    const std::string path = VlinkLibraryPath(ReplaceLibSuffix(VLINK_OPENCV_LIBRARY).c_str());
    if (path.empty()) {
        VLINK_ERR("load %s failed: library folder unknown", VLINK_OPENCV_LIBRARY);
        return;
    }
    g_handle = OsDLibraryOpen(path.c_str());
    if (g_handle == nullptr) {
        const char *error = OsDLibraryError();
        VLINK_ERR("load %s failed: %s", path.c_str(), error != nullptr ? error : "");
    }
}

}  // namespace

std::string VlinkLibraryPath(const char *file)
{
    char folder[PATH_MAX];
    if (OsDLibraryFolderOf(reinterpret_cast<const void *>(&g_loadOnce), folder, sizeof(folder)) != 0) {
        return std::string();
    }
    // A folder of "/" already ends in the separator; "/usr/lib" needs one added.
    return std::string(folder) + (std::string(folder) == "/" ? "" : "/") + file;
}

void *GetOpencvHandle()
{
    // Load returns normally even when it fails, so a failed load is not tried again and later
    // calls get null.
    std::call_once(g_loadOnce, Load);
    return g_handle;
}

void *VlinkOpencvResolve(const char *name)
{
    void *handle = GetOpencvHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    void *addr = OsDLibrarySym(handle, name);
    if (addr == nullptr) {
        VLINK_ERR("the image wrapper has no %s", name);
    }
    return addr;
}

namespace vlinkcv {
#define VLINK_OPENCV_DEFINE(name, sig) const CVCall<sig> name(#name);
VLINK_OPENCV_ENTRIES(VLINK_OPENCV_DEFINE)
#undef VLINK_OPENCV_DEFINE
}  // namespace vlinkcv
