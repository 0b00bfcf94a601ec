/*
 * Capabilities (see media_capability.h): the built-in defaults, the one load
 * of "mediacontrol/capability/capability.xml" under the configuration root,
 * and the run-time overrides of the settable names.
 *
 * Lock: State.lock guards the map; a load runs under it (file read and log
 * lines included), so two starts cannot both load and readers never see a
 * half-filled map.
 */
#include "media_capability.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include <tinyxml2.h>

#include "media_int_text_internal.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "os_file.h"

#define CAPABILITY_SOURCE "MediaCapability"
#define CAPABILITY_LOG(level, ...)                                                                      \
    NuviOmLogModuleLogRecord((level), g_logId.load(), CAPABILITY_SOURCE, (u8)(sizeof(CAPABILITY_SOURCE) - 1), \
                             __LINE__, __VA_ARGS__)

#define CAPABILITY_ATTRIBUTE "capability"
#define CAPABILITY_INNER_CAMERA "is_external_import_inner_camera"
#define CAPABILITY_SLAVE_CHIP_READY "is_slave_chip_ready"

namespace {

std::atomic<uint16_t> g_logId{ 0 };

struct State {
    std::mutex lock;
    /* guarded by lock */
    std::unordered_map<std::string, int32_t> values{ { "is_support_ai", 1 },
                                                     { "is_support_main_source_auto", 1 },
                                                     { "is_support_videocallback", 0 } };
    /* the names MediaSetCapability may change, with their values before a load */
    const std::unordered_map<std::string, int32_t> settable{ { CAPABILITY_SLAVE_CHIP_READY, 1 } };
    bool loaded = false; /* guarded by lock */
};

/* Never freed: modules may still ask while the process exits. */
State& TheState()
{
    static State* state = new State();
    return *state;
}

/* The file's path under the root, with slashes only. */
std::string CapabilityPath(std::string root)
{
    for (char& c : root) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (root.back() != '/') {
        root += '/';
    }
    return root + MEDIA_CAPABILITY_FILE;
}

/* One load attempt, with state.lock held. */
bool LoadLocked(State& state, int cfgType)
{
    if (state.loaded) {
        return false;
    }
    for (const auto& entry : state.settable) {
        state.values[entry.first] = entry.second;
    }
    const char* root = NuviOmCustUtilGetCfgPath();
    /* an unset root is "": the file is never looked for outside the install */
    if (root == nullptr || root[0] == '\0') {
        CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmCustUtilGetCfgPath error");
        return false;
    }
    std::string path = CapabilityPath(root);
    tinyxml2::XMLDocument* doc = new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc == nullptr) {
        CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_ERROR, "new XMLDocument failed");
        return false;
    }
    bool loaded = false;
    FILE* file = OsFopen(path.c_str(), "rb");
    if (file != nullptr) {
        tinyxml2::XMLError parsed = doc->LoadFile(file);
        (void)fclose(file);
        const tinyxml2::XMLElement* top = nullptr;
        if (parsed != tinyxml2::XML_SUCCESS) {
            CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_ERROR, "load %s failed, ret:%#x", path.c_str(),
                           static_cast<unsigned>(parsed));
        } else {
            CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_INFO, "load succeed, cfgType:%d", cfgType);
            top = doc->RootElement();
            if (top == nullptr) {
                CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_ERROR, "get root element failed");
            }
        }
        if (top != nullptr) {
            for (const tinyxml2::XMLElement* e = top->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
                const char* text = e->Attribute(CAPABILITY_ATTRIBUTE);
                if (text == nullptr) {
                    continue;
                }
                int32_t value = MediaIntFromText(text, nullptr);
                state.values[e->Name()] = value;
                CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_INFO, "%s : %d", e->Name(), value);
            }
            auto inner = state.values.find(CAPABILITY_INNER_CAMERA);
            if (inner != state.values.end()) {
                state.values[CAPABILITY_SLAVE_CHIP_READY] = inner->second == 1 ? 1 : 0;
            }
            CAPABILITY_LOG(NUVI_OM_LOG_LEVEL_INFO, "Media xml parser succeed.");
            state.loaded = true;
            loaded = true;
        }
    }
    delete doc;
    return loaded;
}

} /* namespace */

bool MediaCapabilityInit(uint16_t logId)
{
    g_logId.store(logId);
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    return LoadLocked(state, 0) || LoadLocked(state, 1);
}

int32_t MediaGetCapability(const std::string& name)
{
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.values.find(name);
    return it != state.values.end() ? it->second : 0;
}

void MediaSetCapability(const std::string& name, int32_t value)
{
    State& state = TheState();
    if (state.settable.count(name) == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(state.lock);
    state.values[name] = value;
}
