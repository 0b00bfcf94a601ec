/*
 * MediaModules: opens module libraries through one table of entry points,
 * refuses a library whose types another loaded module provides, and unloads
 * them again. A bare name resolves inside the install's library folder (the
 * folder of this library), never through the loader's search path or the
 * working directory. A library is closed only once no media it registered
 * is left in the registry.
 */
#include "media_modules.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "media_logger.h"
#include "media_parameters.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

// The slot numbers index kEntries, kMissingText and the entries array in RegisterModule, so a new
// entry point must take the same position in both tables and stand before ENTRY_COUNT.
enum EntrySlot { ENTRY_QUERY = 0, ENTRY_LOAD, ENTRY_UNLOAD, ENTRY_COUNT };

// The number after the name tells whether the entry is required: query and load are, while a
// module without unload is accepted and its unload pointer stays null.
const OsDLibraryEntry kEntries[ENTRY_COUNT] = {
    {MEDIA_MODULE_QUERY_ENTRY, 1},
    {MEDIA_MODULE_LOAD_ENTRY, 1},
    {MEDIA_MODULE_UNLOAD_ENTRY, 0},
};

/* logged when a required entry is missing */
const char* const kMissingText[ENTRY_COUNT] = {"unkown query", "unkown load", nullptr};


} // namespace

std::string MediaLibraryFolder()
{
    // The library does not move while it is loaded: resolved once.
    static const std::string kFolder = [] {
        // The address of a function in this library tells the helper which loaded library to look
        // up. A failure is remembered as an empty string for good, and from then on ResolvePath
        // refuses bare names.
        char folder[PATH_MAX];
        return OsDLibraryFolderOf(reinterpret_cast<const void*>(&MediaStartInitializer), folder, sizeof(folder)) == 0
                   ? std::string(folder)
                   : std::string();
    }();
    return kFolder;
}

ModuleInterface::ModuleInterface()
    : queryName(MEDIA_MODULE_QUERY_ENTRY), loadName(MEDIA_MODULE_LOAD_ENTRY), unloadName(MEDIA_MODULE_UNLOAD_ENTRY)
{
}

ModuleInterface::~ModuleInterface() = default;

MediaModules::MediaModules(const std::string& shmServer, const std::string& procName)
    : Media(MEDIA_MODULE_MANAGER_ID, MEDIA_MODULE_MANAGER_NAME), shmServer_(shmServer), procName_(procName)
{
}

// May follow OnDeregisterMedia, which has already done the same work; the module list is empty by
// then and the second call does nothing.
MediaModules::~MediaModules() { UnregisterModule(); }

MediaInterface::AsInterface* MediaModules::Interfaces() { return static_cast<ModuleInterface*>(this); }

void MediaModules::OnDeregisterMedia() { UnregisterModule(); }

std::string MediaModules::ShmServer() { return shmServer_; }

// Searches the modules opened from libraries. Those started by RegisterModuleByStaticLib are not
// entered in modules_, so their types are not found here.
bool MediaModules::CheckModule(int type)
{
    for (const Module& module : modules_) {
        if (std::find(module.types.begin(), module.types.end(), type) != module.types.end()) {
            return true;
        }
    }
    return false;
}

/* An absolute path as given; a bare name inside the library folder; "" for
 * anything else (a relative path would resolve against the working folder). */
std::string MediaModules::ResolvePath(const std::string& path)
{
    // With the folder "/usr/lib", "libx.so" becomes "/usr/lib/libx.so", "/opt/libx.so" stays as it
    // is, and "sub/libx.so" gives "".
    if (path[0] == '/') {
        return path;
    }
    if (path.find('/') != std::string::npos || path == "." || path == "..") {
        return std::string();
    }
    std::string folder = MediaLibraryFolder();
    if (folder.empty()) {
        return std::string();
    }
    // The root folder already ends in a slash; joining it the usual way would give "//libx.so".
    return folder == "/" ? "/" + path : folder + "/" + path;
}

// Opens the library, asks for its types, checks them for clashes, and only then lets it load and
// records it. Each failure after the open closes the handle before returning -1, so a refused
// module leaves no entry in modules_.
int MediaModules::RegisterModule(std::string path)
{
    if (path.empty()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__, "empty path ");
        return -1;
    }
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "RegisterModule", "MediaModules", __LINE__,
                          "open module [%s] begin", path.c_str());
    std::string fullPath = ResolvePath(path);
    if (fullPath.empty()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__,
                              "open module error[%s]!, path[%s]", "not an absolute path or a library name",
                              path.c_str());
        return -1;
    }
    /* every entry is resolved at open; a missing required one refuses the module */
    const OsDLibraryTable table = {kEntries, ENTRY_COUNT, nullptr, nullptr};
    void* entries[ENTRY_COUNT] = {nullptr, nullptr, nullptr};
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    void* handle = OsDLibraryOpenTable(fullPath.c_str(), &table, entries, &missing);
    // A null handle has two causes. If missing was changed, the library lacks a required entry and
    // the value is its slot, so 1 logs "unkown load"; otherwise the loader itself failed and its
    // own error text is logged below.
    if (handle == nullptr && missing != OS_DLIBRARY_NONE_MISSING) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__, "%s",
                              kMissingText[missing]);
        return -1;
    }
    if (handle == nullptr) {
        // Fetched before logging, and replaced by "" when null, because the text goes to a %s.
        const char* error = OsDLibraryError();
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__,
                              "open module error[%s]!, path[%s]", error != nullptr ? error : "", path.c_str());
        return -1;
    }
    Module module;
    module.query = OsDLibraryFunction<MediaModuleQueryFunc>(entries[ENTRY_QUERY]);
    module.load = OsDLibraryFunction<MediaModuleLoadFunc>(entries[ENTRY_LOAD]);
    module.unload = entries[ENTRY_UNLOAD] != nullptr ? OsDLibraryFunction<MediaModuleUnloadFunc>(entries[ENTRY_UNLOAD]) : nullptr;
    module.handle = handle;

    // Query comes before load so that a clash of types is found while the module's load function
    // has not yet run.
    ModuleInterface::ModuleInf query;
    (void)module.query(version_.c_str(), &query);
    for (int type : query.types) {
        if (CheckModule(type)) {
            (void)OsDLibraryClose(handle);
            MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__,
                                  "already exist type=%x", static_cast<unsigned>(type));
            return -1;
        }
    }
    ModuleInterface::LoadInf load;
    load.shmServer = shmServer_;
    load.path = fullPath;
    if (module.load(&load) != 0) {
        (void)OsDLibraryClose(handle);
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__,
                              "load return error");
        return -1;
    }
    // The types reported by load are the ones recorded, not those from query. One that an earlier
    // module already has is logged and skipped, so it keeps its first owner; the new module is not
    // in modules_ yet and cannot clash with itself.
    for (int type : load.types) {
        if (CheckModule(type)) {
            MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModule", "MediaModules", __LINE__,
                                  "Suspiciously loaded type=%x", static_cast<unsigned>(type));
            continue;
        }
        module.types.push_back(type);
    }
    // From here the list holds the handle, and UnregisterModule() decides whether to close it.
    modules_.push_back(module);
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "RegisterModule", "MediaModules", __LINE__,
                          "open module [%s] success", path.c_str());
    return 0;
}

// There is no library to open or close: the name selects functions held by MediaRegisterManager
// and also takes the place of the path in the load data. An unknown name ends in the -1 from Load.
int MediaModules::RegisterModuleByStaticLib(std::string name)
{
    if (name.empty()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "RegisterModuleByStaticLib", "MediaModules", __LINE__,
                              "err name");
        return -1;
    }
    ModuleInterface::ModuleInf query;
    MediaRegisterManager::GetInstance().Query(name, version_.c_str(), &query);
    ModuleInterface::LoadInf load;
    load.shmServer = shmServer_;
    load.path = name;
    return MediaRegisterManager::GetInstance().Load(name, &load);
}

// Asks the owning module to unload one type and stops at the first match. The library stays open
// and the type stays in the module's list; closing is left to the overload without arguments. An
// unknown type is ignored.
void MediaModules::UnregisterModule(int type)
{
    for (Module& module : modules_) {
        if (std::find(module.types.begin(), module.types.end(), type) != module.types.end()) {
            if (module.unload != nullptr) {
                module.unload(type);
            }
            return;
        }
    }
}

// Works in two passes: all modules unload their types before any library is closed, so the check
// for living media sees the result of every unload.
void MediaModules::UnregisterModule()
{
    for (Module& module : modules_) {
        if (module.unload == nullptr) {
            continue;
        }
        for (int type : module.types) {
            module.unload(type);
        }
    }
    for (Module& module : modules_) {
        /* A media that outlived its unload (no unload entry, or controls
           still open, so its release waits for the last one) runs the
           module's code when it goes: the library stays loaded. */
        int living = 0;
        if (HasLivingMedia(module, &living)) {
            MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "UnregisterModule", "MediaModules", __LINE__,
                                  "type=%x still registered, its module stays loaded", static_cast<unsigned>(living));
            continue;
        }
        (void)OsDLibraryClose(module.handle);
    }
    // Entries are dropped even for modules left loaded; their handles are forgotten, so this class
    // will not close them later.
    modules_.clear();
}

// Stops at the first type still registered and writes it to *type for the log; on false, *type is
// left alone.
bool MediaModules::HasLivingMedia(const Module& module, int* type)
{
    for (int candidate : module.types) {
        if (Media::GetRegisterMedia(candidate) != nullptr) {
            *type = candidate;
            return true;
        }
    }
    return false;
}

MediaRegisterManager& MediaRegisterManager::GetInstance()
{
    // Built on first use, so it is ready even when another static initializer calls it before
    // main.
    static MediaRegisterManager instance;
    return instance;
}

// An unknown name, or one without a query function, leaves info as the caller made it, and nothing
// is reported.
void MediaRegisterManager::Query(const std::string& name, const char* version, ModuleInterface::ModuleInf* info)
{
    auto it = modules_.find(name);
    if (it != modules_.end() && it->second.query) {
        it->second.query(version, info);
    }
}

int MediaRegisterManager::Load(const std::string& name, ModuleInterface::LoadInf* info)
{
    auto it = modules_.find(name);
    if (it == modules_.end() || !it->second.load) {
        return -1;
    }
    return it->second.load(info);
}

// Creates the one module manager; a second call while it is registered returns -1 and leaves the
// existing one in place.
int MediaStartInitializer(InitParameters& parameters)
{
    if (Media::GetRegisterMedia(MEDIA_MODULE_MANAGER_ID) != nullptr) {
        return -1;
    }
    // Null names become "", since constructing a std::string from a null pointer is undefined.
    MediaModules* manager = new (std::nothrow) MediaModules(
        parameters.shmServer != nullptr ? parameters.shmServer : "", parameters.procName != nullptr ? parameters.procName : "");
    if (manager == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    return 0;
}

void MediaStartUnInitializer()
{
    // Found again by its id because no pointer is kept at start; without a registered manager the
    // call does nothing.
    Media* manager = Media::GetRegisterMedia(MEDIA_MODULE_MANAGER_ID);
    if (manager != nullptr) {
        manager->Shutdown();
    }
}
