/*
 * The module manager: the media object (id 0x1800000, "ModuleManager") that
 * loads media-control module libraries, refuses one whose types another
 * loaded module provides, remembers which library provides which types and
 * unloads them again. Runs on the media-control server task; no lock.
 *
 * A module is opened by absolute path; a bare name is resolved inside the
 * install's library folder (the folder of this library).
 */
#ifndef MEDIA_MODULES_H
#define MEDIA_MODULES_H

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "media.h"
#include "nuvi_base.h"

#define MEDIA_CORE_API_VERSION "media_core_api_1_0"
#define MEDIA_MODULE_QUERY_ENTRY "nuvi_mediacontrol_module_query"
#define MEDIA_MODULE_LOAD_ENTRY "nuvi_mediacontrol_module_load"
#define MEDIA_MODULE_UNLOAD_ENTRY "nuvi_mediacontrol_module_unload"
#define MEDIA_MODULE_MANAGER_NAME "ModuleManager"

class NUVI_API ModuleInterface : public MediaInterface::AsInterface {
public:
    struct ModuleInf {
        std::vector<int> types;
    };
    struct LoadInf {
        std::string shmServer;
        std::string path;
        std::vector<int> types; /* filled by the module */
    };

    ModuleInterface();
    ~ModuleInterface() override;

    virtual int RegisterModule(std::string path) = 0;
    virtual int RegisterModuleByStaticLib(std::string name) = 0;
    virtual void UnregisterModule(int type) = 0;
    virtual void UnregisterModule() = 0;
    virtual std::string ShmServer() = 0;

    const char* const queryName;
    const char* const loadName;
    const char* const unloadName;
};

/* The entry points every module exports with C linkage. */
typedef int (*MediaModuleQueryFunc)(const char* version, ModuleInterface::ModuleInf* info);
typedef int (*MediaModuleLoadFunc)(ModuleInterface::LoadInf* info);
typedef void (*MediaModuleUnloadFunc)(int type);

struct InitParameters {
    const char* procName;
    const char* shmServer;
};

class NUVI_API MediaModules : public ModuleInterface, public Media {
public:
    struct Module {
        std::vector<int> types;
        MediaModuleQueryFunc query = nullptr;
        MediaModuleLoadFunc load = nullptr;
        MediaModuleUnloadFunc unload = nullptr; /* optional */
        void* handle = nullptr;
    };

    MediaModules(const std::string& shmServer, const std::string& procName);
    ~MediaModules() override;

    MediaInterface::AsInterface* Interfaces() override;
    void OnDeregisterMedia() override;

    /* 0, or -1 with the library closed again. */
    int RegisterModule(std::string path) override;
    int RegisterModuleByStaticLib(std::string name) override;
    void UnregisterModule(int type) override;
    void UnregisterModule() override;
    std::string ShmServer() override;
    bool CheckModule(int type);

private:
    std::string ResolvePath(const std::string& path);
    /* Whether a media of the module's types is still registered; *type gets its type. */
    static bool HasLivingMedia(const Module& module, int* type);

    std::string shmServer_;
    std::string procName_;
    std::list<Module> modules_; /* loading order */
    const std::string version_ = MEDIA_CORE_API_VERSION;
};

class NUVI_API MediaRegisterManager {
public:
    struct LoadFuncs {
        std::function<int(ModuleInterface::LoadInf*)> load;
        std::function<void(int)> unload;
        std::function<void(const char*, ModuleInterface::ModuleInf*)> query;
    };

    static MediaRegisterManager& GetInstance();
    void Query(const std::string& name, const char* version, ModuleInterface::ModuleInf* info);
    int Load(const std::string& name, ModuleInterface::LoadInf* info);

private:
    MediaRegisterManager() = default;
    std::map<std::string, LoadFuncs> modules_;
};

/* The install's library folder (the folder of the media-control libraries),
 * absolute; "" when it cannot be found. */
NUVI_API std::string MediaLibraryFolder();

/* 0, or -1 when the manager is registered already or cannot be made. */
NUVI_API int MediaStartInitializer(InitParameters& parameters);
NUVI_API void MediaStartUnInitializer();

#endif /* MEDIA_MODULES_H */
