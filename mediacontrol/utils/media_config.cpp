/*
 * Configuration access of media control (see media_config.h): text reads
 * and writes through the configuration client, integer reads checked
 * against the built-in range table, and the listener table with its value
 * cache, fed by the client's change callback on the media-control server
 * task.
 *
 * Lock: one recursive mutex (State.lock) guards the listener table and the
 * value cache. It is held across the watch calls to the configuration
 * service and while listeners run; reads and writes hold it only around the
 * cache. The dispatcher takes it inside the SyncCallback mutex, so code
 * holding it must not run or destroy a SyncCallback. The range table is
 * built once and only read.
 */
#include "media_config.h"

#include <assert.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "media_int_text_internal.h"
#include "media_sync_callback.h"
#include "nuvi_om_config.h"
#include "om_log_client.h"

#define CONFIG_SOURCE "ConfigListener"
#define CONFIG_LOG(level, ...)                                                                                \
    NuviOmLogModuleLogRecord((level), g_logId.load(), CONFIG_SOURCE, (u8)(sizeof(CONFIG_SOURCE) - 1), __LINE__, \
                             __VA_ARGS__)

namespace {

std::atomic<uint16_t> g_logId{ 0 };

/* ---- range table ---- */

struct KeyRange {
    int32_t min;
    int32_t max;
    int32_t def;
};

typedef std::map<std::string, KeyRange> RangeTable;

struct RangeEntry {
    const char* prefix; /* whole key when there is no index */
    const char* suffix; /* after the index; null for a key without index */
    uint32_t indexes;   /* 0..indexes-1 */
    KeyRange range;
};

const RangeEntry kRanges[] = {
    { "DEVM.OPS.USEMODE", nullptr, 0, { 0, 1, 1 } },
    { "DEVM.OPS.OPSMODE", nullptr, 0, { 0, 25, 0 } },
    { "DEVM.LCD.MONITORMODE", nullptr, 0, { 0, 4, 0 } },
    { "DEVM.LCD.ENABLEPQ", nullptr, 0, { 0, 1, 1 } },
    { "MEDIACTRL.OPS.DOVI.USB.CHANNEL", nullptr, 0, { 0, 2, 0 } },
    { "MEDIACTRL.KEYTONEMODE", nullptr, 0, { 0, 1, 1 } },
    { "SECURITY.ENABLEUVAC", nullptr, 0, { 0, 1, 1 } },
    { "SECURITY.AUTHUVAC", nullptr, 0, { 0, 1, 0 } },
    { "AUDIO.MUTE", nullptr, 0, { 0, 1, 0 } },
    { "AUDIO.QUIET", nullptr, 0, { 0, 1, 0 } },
    { "UI.USERCONTROLMODE", nullptr, 0, { 0, 3, 0 } },
    { "MEDIACTRL.VI.MAINSTREAMSRC", nullptr, 0, { 0, 255, 5 } },
    { "MEDIACTRL.VISOURCESTATE", nullptr, 0, { 0, 1, 1 } },
    { "MEDIACTRL.VI.VIPORT", ".CAMSPEED", 16, { 0, 2, 1 } },
    { "MEDIACTRL.VI.VIPORT", ".ADAPTMODE", 16, { 0, 1, 0 } },
    { "MEDIACTRL.VI.VIPORT", ".RESETPREPOS", 16, { 0, 1, 0 } },
    { "MEDIACTRL.VI.VIPORT", ".ISMIRROR", 16, { 0, 1, 0 } },
    { "MEDIACTRL.VI.VIPORT", ".INPUTSRC", 16, { 0, 255, 255 } },
    { "MEDIACTRL.VI.VIPORT.ENABLE.", "", 16, { 0, 1, 1 } },
    { "MEDIACTRL.VO.DOUBLESCREENPOLICY", nullptr, 0, { 0, 4, 1 } },
    { "MEDIACTRL.VO.UILOCATION", nullptr, 0, { 0, 15, 1 } },
    { "MEDIACTRL.VO.PRIMARYVO", nullptr, 0, { 0, 15, 1 } },
    { "MEDIACTRL.VO.ASSISTVO", nullptr, 0, { 0, 15, 1 } },
    { "MEDIACTRL.VO.AUTODISMODE", nullptr, 0, { 0, 255, 1 } },
    { "MEDIACTRL.VO.PIPPOSITION", nullptr, 0, { 0, 3, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".EXTENDMODE", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".WIDTH", 8, { 0, 3840, 3840 } },
    { "MEDIACTRL.VO.VOPORT", ".HEIGHT", 8, { 0, 2160, 2160 } },
    { "MEDIACTRL.VO.VOPORT", ".ISPROGRESSIVE", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".FRAMERATE", 8, { 1, 120, 60 } },
    { "MEDIACTRL.VO.VOPORT", ".OUTPUTAUDIO", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".ISLOCALMAIN", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".ISREMOTEMAIN", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".ISAUX", 8, { 0, 1, 1 } },
    { "MEDIACTRL.VO.VOPORT", ".OUTPUTMODE", 8, { 0, 9, 0 } },
    { "MEDIACTRL.VO.LAYOUTMODE", nullptr, 0, { 0, 1, 0 } },
    { "MEDIACTRL.VO.VOPORT.ENABLE.", "", 6, { 0, 1, 1 } },
};

const RangeTable& Ranges()
{
    static const RangeTable* table = [] {
        RangeTable* t = new RangeTable();
        for (const RangeEntry& e : kRanges) {
            if (e.suffix == nullptr) {
                (*t)[e.prefix] = e.range;
                continue;
            }
            for (uint32_t i = 0; i < e.indexes; i++) {
                (*t)[std::string(e.prefix) + std::to_string(i) + e.suffix] = e.range;
            }
        }
        assert(t->size() == 202);
        return t;
    }();
    return *table;
}

/* ---- listener table and value cache ---- */

struct State {
    std::recursive_mutex lock;
    /* guarded by lock: key -> its listeners, each once; a key is here only
     * while its list is not empty and the key is watched */
    std::unordered_map<std::string, std::vector<ConfigListener*>> listeners;
    /* guarded by lock: one entry per key of listeners */
    std::unordered_map<std::string, std::string> cache;
};

/* Never freed: listeners with static storage leave it while the process exits. */
State& TheState()
{
    static State* state = new State();
    return *state;
}

/* A record for the client, zero-filled; key and value cut at 127 and 1023 bytes. */
NuviOmConfigItem MakeItem(const std::string& key, const std::string& value = std::string())
{
    NuviOmConfigItem item;
    memset(&item, 0, sizeof(item));
    size_t keyLength = std::min<size_t>(key.size(), NUVI_OM_CONFIG_KEY_SIZE - 1);
    memcpy(item.key.name, key.data(), keyLength);
    item.key.length = static_cast<u8>(keyLength);
    size_t valueLength = std::min<size_t>(value.size(), NUVI_OM_CONFIG_VAL_SIZE - 1);
    memcpy(item.value.text, value.data(), valueLength);
    item.value.length = static_cast<u32>(valueLength);
    return item;
}

/* Text of a value record: its length, but never past the field or its first NUL. */
std::string ValueText(const NuviOmConfigVal& value)
{
    size_t length = std::min<size_t>(value.length, NUVI_OM_CONFIG_VAL_SIZE);
    return std::string(value.text, strnlen(value.text, length));
}

int32_t CheckRange(const std::string& key, int32_t value, bool rangeError)
{
    const RangeTable& ranges = Ranges();
    auto it = ranges.find(key);
    if (it == ranges.end()) {
        return value;
    }
    const KeyRange& r = it->second;
    if (value < r.min || value > r.max || rangeError) {
        CONFIG_LOG(NUVI_OM_LOG_LEVEL_ERROR, "Get isErr:%d, key:%s, value:%d is error!", rangeError ? 1 : 0,
                   key.c_str(), value);
        return r.def;
    }
    return value;
}

uint32_t Watch(const std::string& key)
{
    return NuviOmConfigWatch(key.c_str(), static_cast<u32>(key.size()), MEDIA_CONFIG_WATCH_MODULE);
}

/* Server task: hands the changed values to the listeners of their keys. */
void DispatchChange(uint32_t msgId, uint32_t, uint32_t, void* data)
{
    if (msgId != MEDIA_CONFIG_NOTIFY_MSG || data == nullptr) {
        return;
    }
    const NuviOmConfigCollections* change = static_cast<const NuviOmConfigCollections*>(data);
    if (change->entries == nullptr) {
        return;
    }
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    /* listeners in the order they first appear, each with its pairs in notification order */
    std::vector<std::pair<ConfigListener*, std::vector<std::pair<std::string, std::string>>>> calls;
    for (u32 i = 0; i < change->count; i++) {
        const NuviOmConfigCollection& entry = change->entries[i];
        size_t keyLength = std::min<size_t>(entry.length, NUVI_OM_CONFIG_KEY_SIZE);
        std::string key(entry.name, strnlen(entry.name, keyLength));
        auto listened = state.listeners.find(key);
        if (listened == state.listeners.end() || entry.values == nullptr || entry.valueCount == 0) {
            continue;
        }
        std::string value = ValueText(entry.values[0].value);
        auto cached = state.cache.find(key);
        if (cached != state.cache.end()) {
            cached->second = value;
        }
        for (ConfigListener* listener : listened->second) {
            auto call = std::find_if(calls.begin(), calls.end(),
                                     [listener](const decltype(calls)::value_type& c) { return c.first == listener; });
            if (call == calls.end()) {
                calls.emplace_back(listener, std::vector<std::pair<std::string, std::string>>());
                call = calls.end() - 1;
            }
            call->second.emplace_back(key, value);
        }
    }
    for (auto& call : calls) {
        if (call.second.size() == 1) {
            call.first->OnValueChange(call.second[0].first, call.second[0].second);
        } else {
            call.first->OnMultiValueChange(std::move(call.second));
        }
    }
}

/* The client's thread: the change is handled on the server task. */
void OnConfigNotify(u32 msgId, u32 param1, u32 param2, void* data)
{
    SyncCallback callback;
    callback.SetCallback(DispatchChange, msgId, param1, param2, data);
    (void)callback.Run();
}

} /* namespace */

/* ---- ConfigListener ---- */

ConfigListener::ConfigListener()
    : voPortPrefix_("MEDIACTRL.VO.VOPORT"),
      voExtendMode_(".EXTENDMODE"),
      voWidth_(".WIDTH"),
      voHeight_(".HEIGHT"),
      voFrameRate_(".FRAMERATE"),
      voIsProgressive_(".ISPROGRESSIVE"),
      viPortPrefix_("MEDIACTRL.VI.VIPORT"),
      viCamSpeed_(".CAMSPEED"),
      viAdaptMode_(".ADAPTMODE"),
      viResetPrePos_(".RESETPREPOS"),
      viIsMirror_(".ISMIRROR")
{
}

void ConfigListener::OnValueChange(std::string, std::string) {}

void ConfigListener::OnMultiValueChange(std::vector<std::pair<std::string, std::string>>) {}

ConfigListener::~ConfigListener() { MediaConfigRemoveListener(*this); }

/* ---- access ---- */

uint32_t MediaConfigInit(const char* procName, const char* moduleName, uint16_t logId)
{
    g_logId.store(logId);
    u32 ret = NuviOmConfigInit(0, procName, moduleName);
    if (ret == 0) {
        NuviOmConfigNotifyCallback(OnConfigNotify, moduleName);
    }
    return ret;
}

std::string MediaConfigGetValue(const std::string& key)
{
    {
        State& state = TheState();
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        auto it = state.cache.find(key);
        if (it != state.cache.end()) {
            return it->second;
        }
    }
    NuviOmConfigItem item = MakeItem(key);
    if (NuviOmConfigStringGet(&item) != 0) {
        return std::string();
    }
    return ValueText(item.value);
}

int32_t MediaConfigGetIntValue(const std::string& key)
{
    std::string text = MediaConfigGetValue(key);
    bool rangeError = false;
    int32_t value = MediaIntFromText(text.c_str(), &rangeError);
    return CheckRange(key, value, rangeError);
}

int32_t MediaConfigGetDefaultValue(const std::string& key)
{
    NuviOmConfigItem item = MakeItem(key);
    u32 ret = NuviOmConfigStringGetDefault(&item);
    if (ret != 0) {
        CONFIG_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmConfigStringGetDefault failed! %d", static_cast<int>(ret));
        return -1;
    }
    std::string text = ValueText(item.value);
    return CheckRange(key, MediaIntFromText(text.c_str(), nullptr), false);
}

uint32_t MediaConfigSetValue(const std::string& key, const std::string& value)
{
    NuviOmConfigItem item = MakeItem(key, value);
    std::string written = ValueText(item.value);
    u32 ret = NuviOmConfigStringSet(&item);
    if (ret == 0) {
        State& state = TheState();
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        auto it = state.cache.find(key);
        if (it != state.cache.end()) {
            it->second = written;
        }
    }
    return ret;
}

void MediaConfigAddValueListener(std::string key, ConfigListener& listener)
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    auto it = state.listeners.find(key);
    if (it != state.listeners.end()) {
        if (std::find(it->second.begin(), it->second.end(), &listener) == it->second.end()) {
            it->second.push_back(&listener);
        }
        return;
    }
    if (Watch(key) != 0) {
        return;
    }
    state.listeners[key].push_back(&listener);
    state.cache[key] = MediaConfigGetValue(key);
}

void MediaConfigRemoveListener(ConfigListener& listener)
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.listeners.begin(); it != state.listeners.end();) {
        std::vector<ConfigListener*>& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), &listener), list.end());
        if (!list.empty()) {
            ++it;
            continue;
        }
        const std::string& key = it->first;
        (void)NuviOmConfigUnwatch(key.c_str(), static_cast<u32>(key.size()), MEDIA_CONFIG_WATCH_MODULE);
        state.cache.erase(key);
        it = state.listeners.erase(it);
    }
}

void MediaConfigReWatchValue()
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (const auto& entry : state.listeners) {
        if (Watch(entry.first) != 0) {
            return;
        }
    }
}

static_assert(sizeof(NuviOmConfigItem) == 1160, "configuration record is 1160 bytes");
